/*
 * Orders and equates variants of mixed types. classify first reduces each value to a class;
 * compare then picks a rule for the pair, by key for objects, by value for numbers, by code point
 * for text and by byte for data, and falls back to a rank when the classes differ. equal builds on
 * compare but is stricter about mixed classes. The options affect only pairs of texts.
 */
#include "ValueComparison.h"

#include "DecimalSupport.h"
#include "ManagedObject.h"
#include "ObjectID.h"
#include "StringMatching.h"

#include <QtCore/QDateTime>

namespace kvp::values {

namespace {

// Accepts both forms of an object value, the pointer and the ID, so the two can be compared with
// each other. A null pointer gives a default ObjectID.
ObjectID objectIDOf(const QVariant& v) {
  if (v.metaType() == QMetaType::fromType<ManagedObject*>()) {
    ManagedObject* object = v.value<ManagedObject*>();
    return object ? object->objectID() : ObjectID();
  }
  return v.value<ObjectID>();
}

// Compares UTF-16 units but yields code point order. U+FF5E against U+1F600 is the unit 0xFF5E
// against 0xD83D, which plain unit order would put the wrong way round; only the second is a
// surrogate, so the result is -1. When one text is a prefix of the other, the shorter sorts first.
int compareCodePoints(const QString& a, const QString& b) {
  const qsizetype n = qMin(a.size(), b.size());
  for (qsizetype i = 0; i < n; ++i) {
    char16_t x = a[i].unicode();
    char16_t y = b[i].unicode();
    if (x == y) continue;
    // Surrogates (code points above U+FFFF) sort after every BMP character, as in UTF-8.
    const bool sx = x >= 0xD800 && x <= 0xDFFF;
    const bool sy = y >= 0xD800 && y <= 0xDFFF;
    if (sx != sy) return sx ? 1 : -1;
    return x < y ? -1 : 1;
  }
  return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

double numberOf(const QVariant& v) {
  if (v.metaType().id() == QMetaType::QDateTime)
    return double(v.toDateTime().toMSecsSinceEpoch()) / 1000.0;
  if (decimal::isDecimal(v)) return decimal::toDouble(v);
  return v.toDouble();
}

bool isInteger(const QVariant& v) {
  switch (v.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Bool:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
      return true;
    default:
      return false;
  }
}

}  // namespace

bool isNull(const QVariant& value) {
  if (!value.isValid() || value.isNull()) return true;
  // A variant can be valid and still hold a null object or a null ID; both must count as null
  // here, or classify would call them objects.
  if (value.metaType() == QMetaType::fromType<ManagedObject*>())
    return value.value<ManagedObject*>() == nullptr;
  if (value.metaType() == QMetaType::fromType<ObjectID>()) return value.value<ObjectID>().isNull();
  return false;
}

ValueClass classify(const QVariant& value) {
  if (isNull(value)) return ValueClass::Null;
  // Tested apart from the switch, which has no case for decimals.
  if (decimal::isDecimal(value)) return ValueClass::Number;
  switch (value.metaType().id()) {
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
    case QMetaType::QDateTime:
      return ValueClass::Number;
    case QMetaType::QString:
      return ValueClass::Text;
    case QMetaType::QByteArray:
      return ValueClass::Blob;
    case QMetaType::QVariantList:
    case QMetaType::QStringList:
      return ValueClass::Collection;
    default:
      break;
  }
  if (value.metaType() == QMetaType::fromType<ManagedObject*>() ||
      value.metaType() == QMetaType::fromType<ObjectID>())
    return ValueClass::Object;
  if (value.metaType() == QMetaType::fromType<QList<ManagedObject*>>())
    return ValueClass::Collection;
  return ValueClass::Other;
}

// Consulted only when the classes differ. Number and Object share a rank, but compare settles that
// pair by key before it gets here.
static int classRank(ValueClass c) {
  switch (c) {
    case ValueClass::Null:
      return 0;
    case ValueClass::Number:
      return 1;
    case ValueClass::Object:
      return 1;  // stored as a key number
    case ValueClass::Text:
      return 2;
    case ValueClass::Blob:
      return 3;
    default:
      return 4;
  }
}

int compare(const QVariant& a, const QVariant& b, int options) {
  const ValueClass ca = classify(a);
  const ValueClass cb = classify(b);
  if (ca == ValueClass::Object && cb == ValueClass::Object) {
    const ObjectID x = objectIDOf(a);
    const ObjectID y = objectIDOf(b);
    if (x == y) return 0;
    // Different objects are ordered by reference number first; the ID's own order only breaks a
    // tie, for instance between equal numbers of different entities.
    if (x.referenceObject() != y.referenceObject())
      return x.referenceObject() < y.referenceObject() ? -1 : 1;
    return x < y ? -1 : 1;
  }
  if (ca != cb) {
    if (ca == ValueClass::Object || cb == ValueClass::Object) {
      // An object against a number compares by its key, as the store binds it.
      const QVariant& obj = ca == ValueClass::Object ? a : b;
      const QVariant& num = ca == ValueClass::Object ? b : a;
      if (classify(num) == ValueClass::Number) {
        const ObjectID id = objectIDOf(obj);
        // A temporary ID counts as key 0.
        const double key = id.isTemporaryID() ? 0.0 : double(id.referenceObject());
        const double n = numberOf(num);
        const int r = key < n ? -1 : (key > n ? 1 : 0);
        // r is computed as object against number, so it is negated when the number came first: key
        // 7 against 7.5 gives -1, and 7.5 against key 7 gives 1.
        return ca == ValueClass::Object ? r : -r;
      }
    }
    const int ra = classRank(ca);
    const int rb = classRank(cb);
    return ra < rb ? -1 : (ra > rb ? 1 : 0);
  }
  switch (ca) {
    case ValueClass::Null:
      return 0;
    case ValueClass::Number: {
      if (decimal::isDecimal(a) || decimal::isDecimal(b)) {
        // Without a result from the decimal comparison, the pair falls through to the double
        // comparison below.
        if (auto r = decimal::compareNumbers(a, b)) return *r;
      }
      // Integers are compared as such because a double is exact only up to 2^53: 9007199254740993
      // and 9007199254740992 would come out equal.
      if (isInteger(a) && isInteger(b)) {
        const qint64 x = a.toLongLong();
        const qint64 y = b.toLongLong();
        return x < y ? -1 : (x > y ? 1 : 0);
      }
      const double x = numberOf(a);
      const double y = numberOf(b);
      return x < y ? -1 : (x > y ? 1 : 0);
    }
    case ValueClass::Text:
      if (options)
        return compareCodePoints(StringMatching::fold(a.toString(), options),
                                 StringMatching::fold(b.toString(), options));
      return compareCodePoints(a.toString(), b.toString());
    case ValueClass::Blob: {
      const QByteArray x = a.toByteArray();
      const QByteArray y = b.toByteArray();
      const int r = x.compare(y);
      // QByteArray::compare promises only a sign, so it is reduced to -1, 0 or 1.
      return r < 0 ? -1 : (r > 0 ? 1 : 0);
    }
    default:
      return 0;
  }
}

bool equal(const QVariant& a, const QVariant& b, int options) {
  const ValueClass ca = classify(a);
  const ValueClass cb = classify(b);
  if (ca == ValueClass::Object && cb == ValueClass::Object) return objectIDOf(a) == objectIDOf(b);
  // An object equals a non-object only if that is a number matching its key: key 7 equals 7 and
  // 7.0 but not the text "7".
  if ((ca == ValueClass::Object) != (cb == ValueClass::Object))
    return compare(a, b, options) == 0 &&
           classify(ca == ValueClass::Object ? b : a) == ValueClass::Number;
  // Needed because compare can return 0 across classes, as for Collection against Other, which
  // share a rank.
  if (ca != cb) return false;
  return compare(a, b, options) == 0;
}

// Gives every supported collection the same shape, one variant per member in the original order.
// Object pointers are wrapped as they are, so the objects must outlive the result.
QVariantList members(const QVariant& collection) {
  if (collection.metaType() == QMetaType::fromType<QList<ManagedObject*>>()) {
    QVariantList result;
    for (ManagedObject* object : collection.value<QList<ManagedObject*>>())
      result.append(QVariant::fromValue(object));
    return result;
  }
  if (collection.metaType().id() == QMetaType::QStringList) {
    QVariantList result;
    for (const QString& s : collection.toStringList()) result.append(s);
    return result;
  }
  return collection.toList();
}

}  // namespace kvp::values
