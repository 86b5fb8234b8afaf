#pragma once

#include "AttributeDescription.h"
#include "ObjectID.h"

#include <QtCore/QVariant>

class CryptStoreSchema;
class CryptStoreStatement;

namespace kvp {
class PropertyDescription;
}

// How values go into the store's columns and come back: integers as 64-bit integers, decimals
// as doubles (read back as the shortest decimal that gives the same double), doubles, UTF-8
// text, booleans as 0 and 1, dates as seconds since 1970, binary data as blobs; nil as NULL.
// A to-one relationship is the related row's primary key (0 while the object has a temporary
// ID), followed, when the destination entity has sub-entities, by the related object's entity ID.
class CryptStoreValueCoder {
 public:
  // `schema` is not owned and must outlive the coder.
  explicit CryptStoreValueCoder(const CryptStoreSchema* schema) : m_schema(schema) {}

  // Binds `value` of `property` to parameter `index` + `*offset`; a to-one relationship to a
  // destination with sub-entities fills two parameters and raises `*offset` by one.
  void bindProperty(const kvp::PropertyDescription* property, const QVariant& value,
                    CryptStoreStatement& statement, int index, int* offset) const;

  static void bindAttributeValue(kvp::AttributeType type, const QVariant& value,
                                 CryptStoreStatement& statement, int parameter);
  // The column's value as the attribute's in-memory type; nil for NULL.
  static QVariant valueForAttribute(const kvp::AttributeDescription* attribute,
                                    const CryptStoreStatement& statement, int column);
  // The same for a column known not to be NULL (a fetched row's values are checked once).
  static QVariant valueForPresentColumn(const kvp::AttributeDescription* attribute,
                                        const CryptStoreStatement& statement, int column);

  // Primary key of a related object given as ManagedObject* or ObjectID (0 for none or a
  // temporary ID).
  static qint64 primaryKeyOfObjectValue(const QVariant& value);
  // The object ID inside a ManagedObject* or ObjectID value (null for anything else).
  static kvp::ObjectID objectIDOfValue(const QVariant& value);

  static double secondsSince1970(const QDateTime& date);
  static QDateTime dateFromSecondsSince1970(double seconds);

 private:
  const CryptStoreSchema* m_schema;  // not owned
};
