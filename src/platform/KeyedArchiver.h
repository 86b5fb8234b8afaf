#pragma once

#include "KeyedArchivable.h"
#include "SystemError.h"

#include <QtCore/QByteArray>
#include <QtCore/QMap>
#include <QtCore/QVariant>

#include <vector>

namespace kvp {

class Decimal;

// Writes keyed archives in the platform's own format: a binary property list
//   { "$archiver" = "NSKeyedArchiver"; "$version" = 100000; "$top" = { root = UID };
//     "$objects" = ( "$null", … ) }
// in which every object is an entry of "$objects" and references are UIDs. Values given as
// QVariants map to the platform classes:
//   QString → string, bool/integers/double → number, QByteArray → data, QDateTime → NSDate,
//   QVariantList/QStringList → NSArray, QVariantMap/QVariantHash → NSDictionary,
//   kvp::Decimal → NSDecimalNumber, kvp::ArchivableObject → the object's own class,
//   an invalid QVariant → nil.
// Any other value makes the archive fail with an error. Not thread-safe; one archive per object.
class KeyedArchiver {
 public:
  KeyedArchiver();

  // The archive of `root` (under the top key "root"); empty data and an error when a value
  // cannot be archived.
  static QByteArray archivedDataWithRootObject(const QVariant& root, SystemError* error = nullptr);
  static QByteArray archivedDataWithRootObject(const ArchivableObject& root,
                                               SystemError* error = nullptr);
  // The archive of `value` under the top key `key` (caches name their archives' contents).
  static QByteArray archivedDataWithObjectForKey(const QVariant& value, const QString& key,
                                                 SystemError* error = nullptr);

  // For encodeWithCoder of archivable classes: values of the object being written.
  void encodeObject(const QVariant& value, const QString& key);
  void encodeInt(qint64 value, const QString& key);
  void encodeBool(bool value, const QString& key);
  void encodeDouble(double value, const QString& key);
  void encodeBytes(const QByteArray& bytes, const QString& key);

  // Records a failure (stops the archive); archivable classes call it for values they refuse.
  void failWithError(const SystemError& error);

  // Encodes `value` under `key` of the top dictionary and returns the finished archive.
  QByteArray finishEncodingRoot(const QVariant& value, SystemError* error = nullptr,
                                const QString& key = QStringLiteral("root"));

 private:
  QVariantList objects_;
  // Ordered maps: an archive holds a few dozen objects, and a hash's first block of slots would
  // cost more than the look-ups it saves (every imported entry is archived).
  QMap<QString, quint64> classes_;
  QMap<QByteArray, quint64> scalars_;
  QMap<QString, quint64> strings_;
  QMap<const KeyedArchivable*, quint64> archived_;
  std::vector<QVariantMap> current_;
  SystemError error_;
  int depth_ = 0;

  quint64 reference(const QVariant& value);
  quint64 scalar(const QVariant& value);
  quint64 classReference(const QStringList& chain);
  quint64 decimal(const Decimal& number);
};

}  // namespace kvp
