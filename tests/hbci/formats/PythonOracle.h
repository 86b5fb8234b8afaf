#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QFile>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QProcess>
#include <QtCore/QString>
#include <QtCore/QTemporaryDir>

// Reads a keyed archive with python3's plistlib (tests/hbci/formats/read_keyed_archive.py)
// and answers its root object as JSON; an empty object when the script fails.
inline QJsonObject archiveReadByPlistlib(const QByteArray& archive) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("archive.plist"));
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return {};
  file.write(archive);
  file.close();
  QProcess python;
  python.start(QStringLiteral("/usr/bin/python3"),
               {QStringLiteral(KV_TEST_DATA_DIR "/read_keyed_archive.py"), path});
  if (!python.waitForFinished(30000) || python.exitCode() != 0) return {};
  return QJsonDocument::fromJson(python.readAllStandardOutput()).object();
}
