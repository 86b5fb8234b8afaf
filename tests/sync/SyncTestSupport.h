#pragma once

#include "TestEnvironment.h"

#include <QtCore/QByteArray>
#include <QtCore/QFile>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QProcess>
#include <QtCore/QString>
#include <QtCore/QStringList>

namespace synctest {

inline bool writeFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// What python3's plistlib reads in the archive at `path` (after `skip` header bytes, printed as
// a UUID under "identifier"), as JSON; an empty object when the reader failed.
inline QJsonObject readArchiveWithPython(const QString& path, int skip, QString* failure) {
  QProcess python;
  QStringList arguments{kvtest::fixturePath(QStringLiteral("oracle/read_archive.py")), path};
  if (skip) arguments << QString::number(skip);
  python.start(QStringLiteral("/usr/bin/python3"), arguments);
  if (!python.waitForFinished(60000) || python.exitCode() != 0) {
    if (failure) *failure = QString::fromUtf8(python.readAllStandardError());
    return {};
  }
  return QJsonDocument::fromJson(python.readAllStandardOutput()).object();
}

}  // namespace synctest
