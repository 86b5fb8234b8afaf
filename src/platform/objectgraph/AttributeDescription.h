#pragma once

#include "PropertyDescription.h"

#include <QtCore/QVariant>

namespace kvp {

// Value types of attributes. The numbers are the type codes a store may rely on.
enum class AttributeType {
  Integer16 = 100,
  Integer32 = 200,
  Integer64 = 300,
  Decimal = 400,
  Double = 500,
  Float = 600,
  String = 700,
  Boolean = 800,
  Date = 900,
  Binary = 1000,
};

// An attribute of an entity. Values in memory are QVariants: qint64 for the integer types,
// `kvp::Decimal` for decimal, double for double and float, QString, bool, QDateTime (UTC) and
// QByteArray; an invalid QVariant is nil.
class AttributeDescription final : public PropertyDescription {
 public:
  AttributeDescription(QString name, AttributeType type, bool optional, bool indexed,
                       QVariant defaultValue)
      : PropertyDescription(Kind::Attribute, std::move(name), optional),
        m_type(type),
        m_indexed(indexed),
        m_defaultValue(std::move(defaultValue)) {}

  AttributeType attributeType() const { return m_type; }
  bool isIndexed() const { return m_indexed; }
  // The value a newly inserted object starts with (nil when the model gives none).
  const QVariant& defaultValue() const { return m_defaultValue; }

  // Converts `value` to the in-memory form of this attribute's type (an integer given as
  // double becomes qint64, a number for a boolean becomes bool, ...). Nil stays nil; a value
  // that cannot be converted gives nil and `ok` false.
  QVariant coerce(const QVariant& value, bool* ok = nullptr) const;

  static QString typeName(AttributeType type);  // "integer16", ...
  static bool typeFromName(const QString& name, AttributeType* type);

 private:
  AttributeType m_type;
  bool m_indexed = false;
  QVariant m_defaultValue;
};

}  // namespace kvp
