#pragma once

// The program's sources as text, for tests that check how names are spelled across files. Run
// from the source root.

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

namespace sourcescan {

struct SourceFile {
  QString path;
  QString name;
  QString code;  // the text without `//` comments
};

// The line without its `//` comment; a `//` inside a string literal stays.
inline QString withoutComment(const QString& line) {
  bool inString = false;
  for (qsizetype i = 0; i + 1 < line.size(); ++i) {
    const QChar c = line.at(i);
    if (inString && c == QLatin1Char('\\')) {
      ++i;
    } else if (!inString && c == QLatin1Char('\'')) {
      // A character literal ('"', '\'', '/'): skip it whole.
      i += line.mid(i + 1, 1) == QLatin1String("\\") ? 3 : 2;
    } else if (c == QLatin1Char('"')) {
      inString = !inString;
    } else if (!inString && c == QLatin1Char('/') && line.at(i + 1) == QLatin1Char('/')) {
      return line.left(i);
    }
  }
  return line;
}

inline QList<SourceFile> readSourceFiles() {
  QList<SourceFile> files;
  QDirIterator it(QStringLiteral("src"), {QStringLiteral("*.cpp"), QStringLiteral("*.h")},
                  QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
      ADD_FAILURE() << "cannot read " << path.toStdString();
      continue;
    }
    QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    for (QString& line : lines) line = withoutComment(line);
    files.append({path, QFileInfo(path).fileName(), lines.join(QLatin1Char('\n'))});
  }
  return files;
}

// Read once per test program.
inline const QList<SourceFile>& sourceFiles() {
  static const QList<SourceFile> files = readSourceFiles();
  return files;
}

}  // namespace sourcescan
