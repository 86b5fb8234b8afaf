#pragma once

#include "KeyedArchivable.h"
#include "SystemError.h"

#include <QtCore/QByteArray>
#include <QtCore/QMap>
#include <QtCore/QStringList>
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
  // A member of an object of the archive: a scalar, a reference, or a list of references or
  // texts. Objects are kept in this form and written straight into the list: a tree of
  // QVariants per object would cost more than the archive (every imported entry is archived).
  struct Field {
    enum class Kind : quint8 { Scalar, Reference, References, Texts };
    QString key;
    Kind kind = Kind::Scalar;
    QVariant scalar;
    quint64 reference = 0;
    std::vector<quint64> references;
    QStringList texts;
  };
  // An entry of "$objects": a scalar, or a dictionary of fields in key order.
  struct Object {
    QVariant scalar;
    bool dictionary = false;
    std::vector<Field> fields;
  };

  std::vector<Object> objects_;
  // Ordered maps: an archive holds a few dozen objects, and a hash's first block of slots would
  // cost more than the look-ups it saves.
  QMap<QString, quint64> classes_;
  QMap<QByteArray, quint64> scalars_;
  QMap<QString, quint64> strings_;
  QMap<const KeyedArchivable*, quint64> archived_;
  std::vector<std::vector<Field>> current_;
  SystemError error_;
  int depth_ = 0;

  static void setField(std::vector<Field>& fields, Field field);
  static Field referenceField(const QString& key, quint64 reference);
  static Field scalarField(const QString& key, const QVariant& value);
  quint64 reserveObject();
  quint64 reference(const QVariant& value);
  quint64 scalar(const QVariant& value);
  quint64 classReference(const QStringList& chain);
  quint64 decimal(const Decimal& number);
};

}  // namespace kvp
