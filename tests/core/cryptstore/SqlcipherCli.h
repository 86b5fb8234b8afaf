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

  // Feeds `script` on standard input; a key, when given, goes first with the key derivation
  // rounds of files made now, or of older files when the file does not read with those. The
  // cheap test runs make their files with the older rounds, so these go first there.
  static Result run(const QString& file, const QString& script, const QString& key = QString()) {
    if (key.isEmpty()) return runWithKdf(file, script, key, 0);
    const bool cheapRun = qgetenv("KAVARO_TEST_KEY_DERIVATION") == "cheap";
    const Result first = runWithKdf(file, script, key, cheapRun ? 4000 : 256000);
    if (!(first.errors + first.output)
             .contains(QStringLiteral("file is encrypted or is not a database")))
      return first;
    return runWithKdf(file, script, key, cheapRun ? 256000 : 4000);
  }

  static Result runWithKdf(const QString& file, const QString& script, const QString& key,
                           int kdfIterations) {
    QString input;
    if (!key.isEmpty()) {
      QString quoted = key;
      quoted.replace(QLatin1Char('\''), QStringLiteral("''"));
      input +=
          QStringLiteral("PRAGMA key='%1';\nPRAGMA kdf_iter=%2;\n").arg(quoted).arg(kdfIterations);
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
