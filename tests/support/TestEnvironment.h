#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QDir>
#include <QtCore/QString>

class QProcessEnvironment;

#include <chrono>
#include <functional>

namespace kvtest {

// Points HOME and the XDG folders at a fresh temporary folder for the whole test run; its user
// defaults say the demo database was made already.
// Must be called before any Qt application object exists.
void setUpTemporaryHome();

// The temporary HOME of this test run.
QString temporaryHome();

// Runs the Qt event loop until `condition` holds or `timeout` passes; returns whether it held.
// Tests wait for asynchronous work with this, never with a sleep. The default bound only guards
// against a hang: a sanitized program on a machine loaded twice over its cores took more than
// ten seconds for work that takes one when idle. A wait whose condition may rightly stay false
// gives its own short bound.
bool waitUntil(const std::function<bool()>& condition,
               std::chrono::milliseconds timeout = std::chrono::seconds(60));

// Copies the TLS test certificates of tests/support/make_test_certs.sh into `folder` (made when
// missing); returns whether they are there. The script runs once per test program, not once per
// server: its sixteen openssl runs are most of a server's start-up.
bool copyTestCertificates(const QString& folder);

// This process's environment for a child run of the same test program: under ctest's shards
// the child would otherwise run only its own shard's part of its filter.
QProcessEnvironment childTestEnvironment();

// A digest of every file under `folder` (relative names and contents): equal digests show a
// package unchanged.
QByteArray packageDigest(const QString& folder);

// A file among a test's fixtures (the test's source folder). Inline, so that it is compiled
// into each test program with that program's own folder; tests run in the source root.
inline QString fixturePath(const QString& relativePath) {
#ifdef KV_TEST_DATA_DIR
  return QDir(QStringLiteral(KV_TEST_DATA_DIR)).absoluteFilePath(relativePath);
#else
  return QDir::current().absoluteFilePath(relativePath);
#endif
}

}  // namespace kvtest
