#pragma once

#include <QtCore/QProcess>
#include <QtCore/QString>

// Runs the independent `sqlcipher` command-line shell (installed by scripts/setup) on a file.
struct SqlcipherCli {
  struct Result {
    bool started = false;
    int exitCode = -1;
    QString output;
    QString errors;
  };

  // Feeds `script` on standard input; a key, when given, goes first with the file format's
  // key derivation rounds.
  static Result run(const QString& file, const QString& script, const QString& key = QString()) {
    QString input;
    if (!key.isEmpty()) {
      QString quoted = key;
      quoted.replace(QLatin1Char('\''), QStringLiteral("''"));
      input += QStringLiteral("PRAGMA key='%1';\nPRAGMA kdf_iter=4000;\n").arg(quoted);
    }
    input += script + QLatin1Char('\n');
    QProcess process;
    process.start(QStringLiteral("sqlcipher"), {QStringLiteral("-batch"), file});
    Result result;
    result.started = process.waitForStarted(10000);
    if (!result.started) return result;
    process.write(input.toUtf8());
    process.closeWriteChannel();
    process.waitForFinished(30000);
    result.exitCode = process.exitCode();
    result.output = QString::fromUtf8(process.readAllStandardOutput());
    result.errors = QString::fromUtf8(process.readAllStandardError());
    return result;
  }
};
