/*
 * Translates single values between in-memory variants and SQLite parameters or columns, driven by
 * the attribute's declared type rather than by what the variant holds. On the way in, bindProperty
 * sends attributes to bindAttributeValue and writes to-one relationships itself. On the way out,
 * valueForAttribute filters NULL and valueForPresentColumn decodes the rest. The two type switches
 * mirror each other, so a change to how one type is stored has to be made in both. The schema
 * pointer serves only to look up entity IDs; the other conversions are static and keep no state.
 */
#include "CryptStoreValueCoder.h"

#include "CryptStoreSchema.h"
#include "CryptStoreStatement.h"

#include "Decimal.h"
#include "DecimalSupport.h"
#include "ManagedObject.h"
#include "ObjectGraphTypes.h"
#include "RelationshipDescription.h"

#include <QtCore/QDateTime>

#include <cmath>

using kvp::AttributeType;

// Keeps milliseconds as the fraction: 1500 ms since the epoch becomes 1.5.
double CryptStoreValueCoder::secondsSince1970(const QDateTime& date) {
  return double(date.toMSecsSinceEpoch()) / 1000.0;
}

QDateTime CryptStoreValueCoder::dateFromSecondsSince1970(double seconds) {
  // Rounds instead of truncating, because a product such as 1234.9999 would otherwise lose a
  // millisecond on the way back. The result is in UTC whatever time zone the stored date had.
  return QDateTime::fromMSecsSinceEpoch(std::llround(seconds * 1000.0), Qt::UTC);
}

kvp::ObjectID CryptStoreValueCoder::objectIDOfValue(const QVariant& value) {
  // The types are compared exactly, so a variant holding a pointer to a subclass of ManagedObject
  // does not match and ends as a null ID.
  if (value.metaType() == QMetaType::fromType<kvp::ObjectID>()) return value.value<kvp::ObjectID>();
  if (value.metaType() == QMetaType::fromType<kvp::ManagedObject*>()) {
    const kvp::ManagedObject* object = value.value<kvp::ManagedObject*>();
    return object ? object->objectID() : kvp::ObjectID();
  }
  return {};
}

qint64 CryptStoreValueCoder::primaryKeyOfObjectValue(const QVariant& value) {
  const kvp::ObjectID id = objectIDOfValue(value);
  return id.isNull() || id.isTemporaryID() ? 0 : id.referenceObject();
}

void CryptStoreValueCoder::bindAttributeValue(AttributeType type, const QVariant& value,
                                              CryptStoreStatement& statement, int parameter) {
  // Tested before the type switch, since the conversions below would turn a missing number into 0
  // and a missing text into an empty one.
  if (!value.isValid() || value.isNull()) {
    statement.bindNull(parameter);
    return;
  }
  switch (type) {
    case AttributeType::Integer16:
    case AttributeType::Integer32:
    case AttributeType::Integer64:
      statement.bindInt64(parameter, value.toLongLong());
      return;
    case AttributeType::Decimal:
      // A decimal may arrive as the Decimal class, as another form that isDecimal recognises, or
      // as a plain number; each ends as a double.
      if (value.metaType() == QMetaType::fromType<kvp::Decimal>())
        statement.bindDouble(parameter, value.value<kvp::Decimal>().toDouble());
      else if (kvp::decimal::isDecimal(value))
        statement.bindDouble(parameter, kvp::decimal::toDouble(value));
      else
        statement.bindDouble(parameter, value.toDouble());
      return;
    case AttributeType::Double:
    case AttributeType::Float:
      statement.bindDouble(parameter, value.toDouble());
      return;
    case AttributeType::String:
      statement.bindText(parameter, value.toString());
      return;
    case AttributeType::Boolean:
      statement.bindInt64(parameter, value.toBool() ? 1 : 0);
      return;
    case AttributeType::Date:
      statement.bindDouble(parameter, secondsSince1970(value.toDateTime()));
      return;
    case AttributeType::Binary:
      statement.bindBlob(parameter, value.toByteArray());
      return;
  }
  // Reached only by a type value outside the cases above, which is stored as NULL.
  statement.bindNull(parameter);
}

QVariant CryptStoreValueCoder::valueForAttribute(const kvp::AttributeDescription* attribute,
                                                 const CryptStoreStatement& statement, int column) {
  if (statement.isNull(column)) return {};
  return valueForPresentColumn(attribute, statement, column);
}

QVariant CryptStoreValueCoder::valueForPresentColumn(const kvp::AttributeDescription* attribute,
                                                     const CryptStoreStatement& statement,
                                                     int column) {
  switch (attribute->attributeType()) {
    case AttributeType::Integer16:
    case AttributeType::Integer32:
    case AttributeType::Integer64:
      return QVariant::fromValue<qint64>(statement.columnInt64(column));
    case AttributeType::Decimal:
      // The object graph's decimal value of the double: the shortest decimal that reads back
      // as the same double.
      return kvp::decimal::fromDouble(statement.columnDouble(column));
    case AttributeType::Double:
    case AttributeType::Float:
      return statement.columnDouble(column);
    case AttributeType::String:
      return statement.columnText(column);
    case AttributeType::Boolean:
      // Only the low byte counts: 256 reads as false, 257 as true.
      return (statement.columnInt64(column) & 0xff) != 0;
    case AttributeType::Date:
      return dateFromSecondsSince1970(statement.columnDouble(column));
    case AttributeType::Binary:
      return statement.columnBlob(column);
  }
  return {};
}

void CryptStoreValueCoder::bindProperty(const kvp::PropertyDescription* property,
                                        const QVariant& value, CryptStoreStatement& statement,
                                        int index, int* offset) const {
  // The offset carries the extra entity columns bound so far. With index 3 and offset 1 the key
  // goes to parameter 4; if an entity ID follows in 5, the offset becomes 2 and index 4 lands on
  // 6.
  const int parameter = index + *offset;
  if (property->isAttribute()) {
    bindAttributeValue(static_cast<const kvp::AttributeDescription*>(property)->attributeType(),
                       value, statement, parameter);
    return;
  }
  const auto* relationship = static_cast<const kvp::RelationshipDescription*>(property);
  // A to-many relationship takes no parameter here and leaves the offset alone.
  if (relationship->isToMany()) return;
  const bool withEntityColumn = CryptStoreSchema::hasSubentities(relationship->destinationEntity());
  const kvp::ObjectID related = objectIDOfValue(value);
  // Without a related object both columns are still filled and the offset still rises, otherwise
  // the properties after this one would bind to the wrong parameters.
  if (related.isNull()) {
    statement.bindNull(parameter);
    if (withEntityColumn) {
      statement.bindNull(parameter + 1);
      ++*offset;
    }
    return;
  }
  // A temporary ID gives 0 rather than NULL, so the row still differs from one without a related
  // object.
  statement.bindInt64(parameter, related.isTemporaryID() ? 0 : related.referenceObject());
  if (withEntityColumn) {
    // The ID is that of the related object's own entity, which may be a sub-entity of the declared
    // destination. An ID that is not positive is written as NULL.
    const int entityID = m_schema->entityIDForEntity(related.entity());
    if (entityID > 0)
      statement.bindInt64(parameter + 1, entityID);
    else
      statement.bindNull(parameter + 1);
    ++*offset;
  }
}
