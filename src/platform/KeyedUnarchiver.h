#pragma once

#include "KeyedArchivable.h"
#include "PropertyList.h"
#include "SystemError.h"

#include <QtCore/QByteArray>
#include <QtCore/QHash>
#include <QtCore/QSet>
#include <QtCore/QStringList>
#include <QtCore/QVariant>

#include <functional>
#include <optional>
#include <vector>

namespace kvp {

// Bounds for archives from outside (other devices, imported files).
struct KeyedUnarchiverLimits {
  qint64 maxBytes = 32 * 1024 * 1024;
  qint64 maxObjects = 200 * 1000;
  int maxDepth = 64;
};

// Reads keyed archives (see KeyedArchiver) defensively. The caller names the classes it
// expects at each step; anything else, a broken reference, a cycle, or an archive beyond the
// limits fails with an error in the Cocoa domain (CoderReadCorruptError) and an invalid value,
// never a crash. Platform classes known here: NSString, NSNumber, NSData, NSDate, NSArray,
// NSDictionary (and their mutable kinds), NSDecimalNumber. Classes of our own are made by
// decoders registered under their class name. Not thread-safe; one reader per archive.
class KeyedUnarchiver {
 public:
  using Limits = KeyedUnarchiverLimits;
  // Makes an object from the values of the current archive object; returns null after calling
  // failWithError (or when a decode call of the unarchiver failed).
  using Decoder = std::function<ArchivableObject(KeyedUnarchiver& coder)>;

  explicit KeyedUnarchiver(const QByteArray& data, const Limits& limits = Limits());

  // Accepts objects of class `className` (and lets `allowedClasses` name it).
  void registerClass(const QString& className, const Decoder& decoder);

  // The object under `key` of "$top" ("root" for archives of one root object), when its class
  // and the classes of everything inside it are among `allowedClasses`.
  QVariant decodeTopLevelObject(const QStringList& allowedClasses, SystemError* error = nullptr,
                                const QString& key = QStringLiteral("root"));

  // Shorthand for archives of plain values.
  static QVariant unarchivedObjectOfClasses(const QStringList& allowedClasses,
                                            const QByteArray& data, SystemError* error = nullptr);

  // For decoders: the values of the object being read.
  bool containsValueForKey(const QString& key) const;
  QVariant decodeObjectForKey(const QString& key, const QStringList& allowedClasses);
  qint64 decodeIntForKey(const QString& key);
  bool decodeBoolForKey(const QString& key);
  double decodeDoubleForKey(const QString& key);
  QByteArray decodeBytesForKey(const QString& key);

  void failWithError(const SystemError& error);
  void failWithReason(const QString& reason);
  bool hasFailed() const { return !error_.isNull(); }
  const SystemError& error() const { return error_; }

  static SystemError readError(const QString& reason);

 private:
  QVariantList objects_;
  QVariantMap top_;
  Limits limits_;
  SystemError error_;
  QHash<QString, Decoder> decoders_;
  std::vector<std::optional<QVariant>> decoded_;
  std::vector<QString> decodedClass_;
  std::vector<bool> busy_;
  qint64 steps_ = 0;
  std::vector<const QVariantMap*> current_;
  int depth_ = 0;

  QVariant decodeReference(const QVariant& ref, const QSet<QString>& allowed);
  QVariant decodeIndex(quint64 index, const QSet<QString>& allowed);
  QVariant decodeInstance(const QVariantMap& fields, const QString& className,
                          const QSet<QString>& allowed);
  QSet<QString> allowedSet(const QStringList& classes) const;
  QVariant decodeDecimal(const QVariantMap& fields);
};

}  // namespace kvp
