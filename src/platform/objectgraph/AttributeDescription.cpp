/*
 * Maps attribute types to their names and back through one table, and brings loosely typed values
 * into the single in-memory form of an attribute's type. coerce first settles nil, then branches
 * on the attribute's type: a value already in the right form is returned as it is, a convertible
 * one is converted, and the rest is refused through one shared failure path.
 */
#include "AttributeDescription.h"

#include "DecimalSupport.h"

#include <QtCore/QDateTime>

#include <cmath>

namespace kvp {

namespace {
struct TypeName {
  AttributeType type;
  const char* name;
};
// Both look-ups scan this table, so a new type needs an entry here as well as a case in coerce;
// without the entry typeName gives an empty string.
constexpr TypeName typeNames[] = {
    {AttributeType::Integer16, "integer16"}, {AttributeType::Integer32, "integer32"},
    {AttributeType::Integer64, "integer64"}, {AttributeType::Decimal, "decimal"},
    {AttributeType::Double, "double"},       {AttributeType::Float, "float"},
    {AttributeType::String, "string"},       {AttributeType::Boolean, "boolean"},
    {AttributeType::Date, "date"},           {AttributeType::Binary, "binary"},
};

// Bool counts as a number here, so true coerces to 1 for an integer, decimal or double attribute.
// Decimals do not count and are tested for separately.
bool isNumber(const QVariant& v) {
  switch (v.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Bool:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
      return true;
    default:
      return false;
  }
}
}  // namespace

QString AttributeDescription::typeName(AttributeType type) {
  for (const auto& entry : typeNames)
    if (entry.type == type) return QString::fromLatin1(entry.name);
  return {};
}

// On an unknown name `type` is left untouched. The comparison is exact, case included.
bool AttributeDescription::typeFromName(const QString& name, AttributeType* type) {
  for (const auto& entry : typeNames) {
    if (name == QLatin1String(entry.name)) {
      *type = entry.type;
      return true;
    }
  }
  return false;
}

QVariant AttributeDescription::coerce(const QVariant& value, bool* ok) const {
  if (ok) *ok = true;
  // Nil is a success, not a failure: `ok` stays true, and a null that still carries a type comes
  // back as a plain invalid QVariant.
  if (!value.isValid() || value.isNull()) return {};
  auto fail = [ok]() {
    if (ok) *ok = false;
    return QVariant();
  };
  switch (m_type) {
    case AttributeType::Integer16:
    case AttributeType::Integer32:
    case AttributeType::Integer64:
      if (value.metaType().id() == QMetaType::LongLong) return value;
      if (isNumber(value)) {
        // Floating values round to the nearest integer with halves away from zero: 2.5 gives 3 and
        // -2.5 gives -3.
        if (value.metaType().id() == QMetaType::Double || value.metaType().id() == QMetaType::Float)
          return qint64(std::llround(value.toDouble()));
        return value.toLongLong();
      }
      if (decimal::isDecimal(value)) return qint64(std::llround(decimal::toDouble(value)));
      return fail();
    case AttributeType::Decimal:
      if (decimal::isDecimal(value)) return value;
      if (isNumber(value)) {
        // Floating values need their own path, since toLongLong would drop the fraction of 1.25.
        if (value.metaType().id() == QMetaType::Double || value.metaType().id() == QMetaType::Float)
          return decimal::fromDouble(value.toDouble());
        return decimal::fromInteger(value.toLongLong());
      }
      if (value.metaType().id() == QMetaType::QString) return decimal::fromString(value.toString());
      return fail();
    case AttributeType::Double:
    case AttributeType::Float:
      if (value.metaType().id() == QMetaType::Double) return value;
      // A Float lands here and widens, so both floating attribute types hold a double in memory.
      if (isNumber(value)) return value.toDouble();
      if (decimal::isDecimal(value)) return decimal::toDouble(value);
      return fail();
    case AttributeType::String:
      if (value.metaType().id() == QMetaType::QString) return value;
      // QVariant could turn a number into text, so numbers are excluded explicitly: 5 for a string
      // attribute fails instead of becoming "5".
      if (value.canConvert<QString>() && !isNumber(value)) return value.toString();
      return fail();
    case AttributeType::Boolean:
      if (value.metaType().id() == QMetaType::Bool) return value;
      if (isNumber(value)) return value.toLongLong() != 0;
      return fail();
    case AttributeType::Date:
      // The instant stays the same; only its representation moves to UTC.
      if (value.metaType().id() == QMetaType::QDateTime) return value.toDateTime().toUTC();
      return fail();
    case AttributeType::Binary:
      if (value.metaType().id() == QMetaType::QByteArray) return value;
      return fail();
  }
  return fail();
}

}  // namespace kvp
