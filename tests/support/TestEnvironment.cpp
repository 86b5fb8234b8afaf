#include "TestEnvironment.h"

#include <QtCore/QAbstractEventDispatcher>
#include <QtCore/QCoreApplication>
#include <QtCore/QCryptographicHash>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QEventLoop>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QSettings>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>

#include <cstdlib>
#include <memory>

namespace kvtest {
namespace {
std::unique_ptr<QTemporaryDir>& homeDir() {
  static std::unique_ptr<QTemporaryDir> dir;
  return dir;
}
}  // namespace

void setUpTemporaryHome() {
  auto& dir = homeDir();
  dir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/kavaro-test-XXXXXX"));
  const QByteArray home = dir->path().toLocal8Bit();
  setenv("HOME", home.constData(), 1);
  const std::pair<const char*, const char*> xdg[] = {{"XDG_CONFIG_HOME", "/.config"},
                                                     {"XDG_DATA_HOME", "/.local/share"},
                                                     {"XDG_CACHE_HOME", "/.cache"},
                                                     {"XDG_STATE_HOME", "/.local/state"},
                                                     {"XDG_RUNTIME_DIR", "/.run"}};
  for (const auto& [name, sub] : xdg) {
    const QByteArray path = home + sub;
    QDir().mkpath(QString::fromLocal8Bit(path));
    setenv(name, path.constData(), 1);
  }
  // The database list makes a demo database once per user; tests start with it already made,
  // so no test finds a database it did not create. The demo tests clear this on purpose. The
  // file is the one the standard user defaults read (configuration folder, "Kavaro/Kavaro.conf"),
  // written directly because no application object exists yet.
  {
    QSettings defaults(QString::fromLocal8Bit(home + "/.config/Kavaro/Kavaro.conf"),
                       QSettings::IniFormat);
    defaults.setValue(QStringLiteral("DemoDatabaseWasCreatedBefore"), true);
    defaults.sync();
  }
  QFile::setPermissions(QString::fromLocal8Bit(home + "/.run"),
                        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  // Tests choose the file keychain explicitly; never a service on the developer's session bus.
  setenv("KAVARO_KEYCHAIN", "file", 1);
  // Every test runs from the source root (the tests' working folder) with the same locale and
  // the checkout's resources, whatever the caller's environment holds.
  setenv("LC_ALL", "C.UTF-8", 1);
  if (qEnvironmentVariableIsEmpty("KAVARO_RESOURCES")) {
    const QByteArray resources =
        QDir::current().absoluteFilePath(QStringLiteral("resources")).toLocal8Bit();
    setenv("KAVARO_RESOURCES", resources.constData(), 1);
  }
  unsetenv("DBUS_SESSION_BUS_ADDRESS");
}

QString temporaryHome() { return homeDir() ? homeDir()->path() : QString(); }

bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
  QDeadlineTimer deadline(timeout);
  // processEvents returns at once when nothing is pending, so a plain loop spins a whole core
  // (most of the processor time of the tests that wait on child processes). The loop sleeps
  // until an event comes instead; the short timer wakes it for conditions that change without
  // one (another thread, a file).
  const bool canSleep = QAbstractEventDispatcher::instance() != nullptr;
  QTimer wake;
  if (canSleep) wake.start(2);
  while (!condition()) {
    if (deadline.hasExpired()) return false;
    if (canSleep)
      QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    else
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QCoreApplication::sendPostedEvents();
  }
  return true;
}

bool copyTestCertificates(const QString& folder) {
  // Made in this run's temporary HOME, so they go with it; every copy has the same keys, which no
  // test tells apart (each server is trusted through the ca.pem beside it).
  static const QString made = [] {
    // A child run of the same program takes its parent's (see childTestEnvironment).
    const QString parents = qEnvironmentVariable("KAVARO_TEST_CERTS");
    if (!parents.isEmpty() && QFileInfo(parents).isDir()) return parents;
    const QString dir = temporaryHome() + QStringLiteral("/test-certs");
    QProcess script;
    script.start(QStringLiteral("/bin/bash"),
                 {QStringLiteral("tests/support/make_test_certs.sh"), dir});
    const bool ok = script.waitForFinished(60000) && script.exitStatus() == QProcess::NormalExit &&
                    script.exitCode() == 0;
    return ok ? dir : QString();
  }();
  if (made.isEmpty() || !QDir().mkpath(folder)) return false;
  const QDir from(made);
  for (const QString& name : from.entryList(QDir::Files)) {
    const QString target = QDir(folder).filePath(name);
    if (!QFile::exists(target) && !QFile::copy(from.filePath(name), target)) return false;
  }
  return true;
}

QProcessEnvironment childTestEnvironment() {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.remove(QStringLiteral("GTEST_TOTAL_SHARDS"));
  environment.remove(QStringLiteral("GTEST_SHARD_INDEX"));
  // The child uses the test certificates made already, when there are any.
  const QString certificates = temporaryHome() + QStringLiteral("/test-certs");
  if (QFileInfo(certificates).isDir())
    environment.insert(QStringLiteral("KAVARO_TEST_CERTS"), certificates);
  return environment;
}

QByteArray packageDigest(const QString& folder) {
  QStringList files;
  QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) files << it.next();
  files.sort();
  QCryptographicHash hash(QCryptographicHash::Sha256);
  for (const QString& path : files) {
    hash.addData(QDir(folder).relativeFilePath(path).toUtf8());
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) hash.addData(file.readAll());
  }
  return hash.result();
}

}  // namespace kvtest
