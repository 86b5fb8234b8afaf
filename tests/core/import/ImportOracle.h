#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QProcess>
#include <QtCore/QString>
#include <QtCore/QStringList>

// Runs an independent tool (python3's codecs and csv module, Perl's Encode) and hands back its
// standard output; empty when it failed, with its complaint in `error`.
inline QByteArray runOracle(const QString& program, const QStringList& arguments, QString* error) {
  QProcess process;
  process.start(program, arguments);
  if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit ||
      process.exitCode() != 0) {
    *error = program + QStringLiteral(": ") + QString::fromUtf8(process.readAllStandardError());
    return {};
  }
  return process.readAllStandardOutput();
}

inline QJsonArray runPythonOracle(const QString& script, const QStringList& arguments,
                                  QString* error) {
  const QByteArray out =
      runOracle(QStringLiteral("/usr/bin/python3"),
                QStringList{QStringLiteral(KV_TEST_DATA_DIR "/") + script} + arguments, error);
  return QJsonDocument::fromJson(out).array();
}

// The seed of an oracle run: KV_IMPORT_SEED when set (to replay a failure), otherwise fixed.
inline int oracleSeed() {
  const QByteArray seed = qgetenv("KV_IMPORT_SEED");
  return seed.isEmpty() ? 52 : seed.toInt();
}
