/*
 * Takes single values out of nested variant maps without relying on Qt's loose conversions. Each
 * reader fetches its value through valueOf, compares the stored type and only then converts, so
 * the text "12" is not read as the number 12. Relations return plain maps again, which can be
 * handed back to the same readers to go one level deeper.
 */
#include "KvMergeObjectReader.h"

namespace KvMergeObjectReader {

namespace {

// A missing key and an object that is no map both give an invalid variant. Its type fails each
// reader's check, so the readers need no test of their own for absence.
QVariant valueOf(const QVariant& object, const QString& key) {
  if (object.metaType() != QMetaType::fromType<QVariantMap>()) return {};
  return object.toMap().value(key);
}

}  // namespace

std::optional<QVariantMap> dictionary(const QVariant& object) {
  if (object.metaType() != QMetaType::fromType<QVariantMap>()) return std::nullopt;
  return object.toMap();
}

QString objectClass(const QVariant& object) {
  return text(object, QStringLiteral("ObjectClass")).value_or(QString());
}

bool isText(const QVariant& value) { return value.metaType() == QMetaType::fromType<QString>(); }

bool isImage(const QVariant& value) { return value.metaType() == QMetaType::fromType<QImage>(); }

bool isNumber(const QVariant& value) {
  // Booleans count as numbers, so number() reads true as 1 and boolean() accepts a stored 1. Types
  // outside this list, such as QMetaType::Long, read as no number.
  switch (value.metaType().id()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Short:
    case QMetaType::UShort:
      return true;
    default:
      return false;
  }
}

std::optional<QString> text(const QVariant& object, const QString& key) {
  const QVariant value = valueOf(object, key);
  if (!isText(value)) return std::nullopt;
  return value.toString();
}

std::optional<double> number(const QVariant& object, const QString& key) {
  const QVariant value = valueOf(object, key);
  if (!isNumber(value)) return std::nullopt;
  return value.toDouble();
}

std::optional<qint64> integer(const QVariant& object, const QString& key) {
  const QVariant value = valueOf(object, key);
  if (!isNumber(value)) return std::nullopt;
  if (value.metaType().id() == QMetaType::Double || value.metaType().id() == QMetaType::Float) {
    // The range is tested in the positive and then negated because comparisons with NaN are false,
    // which makes NaN fail too. The limit lies below the largest qint64, about 9.22e18, so the
    // cast below stays defined: 1e19 reads as missing.
    const double d = value.toDouble();
    // Out-of-range or not-a-number values from another device read as missing.
    if (!(d >= -9.0e18 && d <= 9.0e18)) return std::nullopt;
    // The cast cuts towards zero: 3.7 becomes 3 and -3.7 becomes -3.
    return qint64(d);
  }
  return value.toLongLong();
}

std::optional<bool> boolean(const QVariant& object, const QString& key) {
  const QVariant value = valueOf(object, key);
  if (!isNumber(value)) return std::nullopt;
  // Any number but zero is true, 0.5 and -1 included.
  return value.toDouble() != 0.0;
}

std::optional<QDateTime> date(const QVariant& object, const QString& key) {
  const QVariant value = valueOf(object, key);
  if (value.metaType() != QMetaType::fromType<QDateTime>()) return std::nullopt;
  const QDateTime result = value.toDateTime();
  // A QDateTime can have the right type and still hold no date; that counts as missing as well.
  if (!result.isValid()) return std::nullopt;
  return result;
}

std::optional<QByteArray> data(const QVariant& object, const QString& key) {
  const QVariant value = valueOf(object, key);
  if (value.metaType() != QMetaType::fromType<QByteArray>()) return std::nullopt;
  return value.toByteArray();
}

std::optional<kvp::Decimal> decimal(const QVariant& object, const QString& key) {
  const QVariant value = valueOf(object, key);
  if (value.metaType() != QMetaType::fromType<kvp::Decimal>()) return std::nullopt;
  const kvp::Decimal result = value.value<kvp::Decimal>();
  // NaN is dropped here so that it cannot spread through a caller's sums.
  if (result.isNaN()) return std::nullopt;
  return result;
}

std::optional<QImage> image(const QVariant& object, const QString& key) {
  const QVariant value = valueOf(object, key);
  if (!isImage(value)) return std::nullopt;
  const QImage result = value.value<QImage>();
  if (result.isNull()) return std::nullopt;
  return result;
}

std::optional<QVariantMap> relation(const QVariant& object, const QString& key) {
  return dictionary(valueOf(object, key));
}

std::optional<QList<QVariantMap>> relations(const QVariant& object, const QString& key) {
  const QVariant value = valueOf(object, key);
  if (value.metaType() != QMetaType::fromType<QVariantList>()) return std::nullopt;
  QList<QVariantMap> result;
  // Skipped members close up, so an index in the result need not match the stored list. A list
  // without any dictionary gives an empty result, not none.
  for (const QVariant& member : value.toList())
    if (auto dict = dictionary(member)) result << *dict;
  return result;
}

std::optional<QStringList> texts(const QVariant& object, const QString& key) {
  const QVariant value = valueOf(object, key);
  QStringList result;
  // QStringList and QVariantList are different types to QVariant, so both forms of a text list are
  // accepted.
  if (value.metaType() == QMetaType::fromType<QStringList>()) return value.toStringList();
  if (value.metaType() != QMetaType::fromType<QVariantList>()) return std::nullopt;
  for (const QVariant& member : value.toList())
    if (isText(member)) result << member.toString();
  return result;
}

std::optional<KvColor> color(const QVariant& object, const QString& key) {
  const auto bytes = data(object, key);
  // The length is checked first, so data of any other size never reaches the colour's decoding.
  if (!bytes || bytes->size() != 16) return std::nullopt;
  return KvColor::initWithData(*bytes);
}

}  // namespace KvMergeObjectReader
