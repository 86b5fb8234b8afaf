/*
 * Wraps Decimal values in QVariants and unwraps them, so callers can handle decimals without
 * naming the type. Comparison first turns both operands into Decimal with asDecimal and then
 * compares those, which avoids a detour through double for integers.
 */
#include "DecimalSupport.h"

#include "Decimal.h"

namespace kvp::decimal {

bool isDecimal(const QVariant& value) { return value.metaType() == QMetaType::fromType<Decimal>(); }

QVariant fromString(const QString& text) {
  bool ok = false;
  const Decimal d = Decimal::fromString(QStringView(text).trimmed(), &ok);
  return ok ? QVariant::fromValue(d) : QVariant();
}

QVariant fromDouble(double value) { return QVariant::fromValue(Decimal::fromDouble(value)); }

QVariant fromInteger(qint64 value) {
  return QVariant::fromValue(Decimal(static_cast<long long>(value)));
}

double toDouble(const QVariant& value) {
  if (isDecimal(value)) return value.value<Decimal>().toDouble();
  return value.toDouble();
}

// Gives nullopt for types outside the listed ones, text included, even when the text spells a
// number.
static std::optional<Decimal> asDecimal(const QVariant& v) {
  if (isDecimal(v)) return v.value<Decimal>();
  switch (v.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::Long:
      return Decimal(static_cast<long long>(v.toLongLong()));
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
    case QMetaType::ULong:
      // Unsigned values keep their own constructor, because those above the signed 64-bit maximum
      // would turn negative in a long long.
      return Decimal(static_cast<unsigned long long>(v.toULongLong()));
    case QMetaType::Bool:
      return Decimal(v.toBool() ? 1 : 0);
    case QMetaType::Double:
    case QMetaType::Float:
      return Decimal::fromDouble(v.toDouble());
    default:
      return std::nullopt;
  }
}

std::optional<int> compareNumbers(const QVariant& a, const QVariant& b) {
  const std::optional<Decimal> x = asDecimal(a);
  const std::optional<Decimal> y = asDecimal(b);
  // NaN has no place in an ordering, so it gives no result rather than a misleading 0.
  if (!x || !y || x->isNaN() || y->isNaN()) return std::nullopt;
  const int c = x->compare(*y);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

}  // namespace kvp::decimal
