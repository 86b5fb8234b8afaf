/*
 * Cross-checks keyed archives against Python's plistlib and supplies the helpers for building and
 * decoding them in tests. One script helper hands our bytes to Python for checking, the other
 * fetches bytes Python wrote; both pass the data through a file in a temporary directory that is
 * gone when they return. roundTrip and decodeArchive turn bytes into a typed object through
 * KeyedUnarchiver, and PartialArchiveObject gives roundTrip archives that lack keys. The build
 * must define KV_TEST_DATA_DIR as a string literal, since it is joined to the script name at
 * compile time.
 */
#pragma once

#include "KeyedArchiver.h"
#include "KeyedUnarchiver.h"

#include <QtCore/QFile>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>

#include <memory>
#include <utility>

// python3's plistlib over our archives (tests/hbci/parser/check_parameter_archive.py): the
// checked root as JSON and the script's complaint when the layout is wrong.
struct ArchiveCheck {
  bool ok = false;
  QJsonObject root;
  QString complaint;
};

inline ArchiveCheck checkArchiveWithPlistlib(const QByteArray& archive) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("a.plist"));
  QFile file(path);
  ArchiveCheck result;
  if (!file.open(QIODevice::WriteOnly)) return result;
  file.write(archive);
  // Closing flushes the buffered bytes, so the script, a separate process, sees the complete file.
  file.close();
  QProcess python;
  python.start(QStringLiteral("/usr/bin/python3"),
               {QStringLiteral(KV_TEST_DATA_DIR "/check_parameter_archive.py"),
                QStringLiteral("check"), path});
  python.waitForFinished(30000);
  result.ok = python.exitCode() == 0;
  result.complaint = QString::fromUtf8(python.readAllStandardError());
  // Output that is not a JSON object leaves root empty, so later lookups in it yield undefined
  // values.
  result.root = QJsonDocument::fromJson(python.readAllStandardOutput()).object();
  return result;
}

// A hand-made archive of the script ("bpd", "upd", "key").
inline QByteArray archiveWrittenByPlistlib(const QString& kind) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("w.plist"));
  QProcess python;
  python.start(QStringLiteral("/usr/bin/python3"),
               {QStringLiteral(KV_TEST_DATA_DIR "/check_parameter_archive.py"),
                QStringLiteral("write"), kind, path});
  python.waitForFinished(30000);
  QFile file(path);
  if (python.exitCode() != 0 || !file.open(QIODevice::ReadOnly)) return {};
  // The bytes are read into memory before the temporary directory is removed with its file.
  return file.readAll();
}

// An object of a given class name that writes only the values it is given: archives as older
// versions or other writers left them.
class PartialArchiveObject : public kvp::KeyedArchivable {
 public:
  explicit PartialArchiveObject(QString className) : className_(std::move(className)) {}
  // Returns the object itself so that calls can be chained; a repeated key replaces the earlier
  // value.
  PartialArchiveObject& object(const QString& key, const QVariant& value) {
    objects_.insert(key, value);
    return *this;
  }
  PartialArchiveObject& integer(const QString& key, qint64 value) {
    ints_.insert(key, value);
    return *this;
  }
  // The given name goes into the archive in place of this C++ type, so the reader looks for the
  // class registered under that name.
  QStringList archiveClassChain() const override {
    return {className_, QStringLiteral("NSObject")};
  }
  void encodeWithCoder(kvp::KeyedArchiver& coder) const override {
    for (auto it = objects_.constBegin(); it != objects_.constEnd(); ++it)
      coder.encodeObject(it.value(), it.key());
    for (auto it = ints_.constBegin(); it != ints_.constEnd(); ++it)
      coder.encodeInt(it.value(), it.key());
  }

 private:
  QString className_;
  QVariantMap objects_;
  QHash<QString, qint64> ints_;
};

// Archives `object` and reads it back as class T with the classes `registerClasses` registers.
template <typename T, typename Register>
std::shared_ptr<T> roundTrip(const kvp::ArchivableObject& object, Register registerClasses,
                             const QStringList& allowed, QByteArray* archive = nullptr) {
  kvp::SystemError error;
  const QByteArray data = kvp::KeyedArchiver::archivedDataWithRootObject(object, &error);
  // Handed out before decoding, so the caller has the bytes even when reading them back fails.
  if (archive) *archive = data;
  kvp::KeyedUnarchiver reader(data);
  // Classes must be registered before the top-level object is decoded.
  registerClasses(reader);
  const QVariant root = reader.decodeTopLevelObject(allowed, &error);
  return std::dynamic_pointer_cast<T>(root.value<kvp::ArchivableObject>());
}

// The reading half of roundTrip, for bytes that come from elsewhere. The result is null when the
// root holds no archivable object or one of another type than T.
template <typename T, typename Register>
std::shared_ptr<T> decodeArchive(const QByteArray& data, Register registerClasses,
                                 const QStringList& allowed) {
  kvp::SystemError error;
  kvp::KeyedUnarchiver reader(data);
  registerClasses(reader);
  const QVariant root = reader.decodeTopLevelObject(allowed, &error);
  return std::dynamic_pointer_cast<T>(root.value<kvp::ArchivableObject>());
}
