#include "KeyedArchiver.h"

#include "Decimal.h"
#include "PropertyList.h"
#include "PropertyListUID.h"

#include <QtCore/QDateTime>

namespace kvp {
namespace {

// Archives are written from values built in memory; this only guards against runaway nesting.
constexpr int kMaxArchiveDepth = 256;

QVariant uid(quint64 value) { return QVariant::fromValue(PropertyListUID{value}); }

SystemError encodeError(const QString& reason) {
  return SystemError::withDescription(
      SystemError::CocoaErrorDomain, SystemError::PropertyListWriteInvalidError,
      QStringLiteral("The archive couldn\u2019t be written: %1").arg(reason));
}

}  // namespace

KeyedArchiver::KeyedArchiver() { objects_.append(QStringLiteral("$null")); }

QByteArray KeyedArchiver::archivedDataWithRootObject(const QVariant& root, SystemError* error) {
  KeyedArchiver archiver;
  return archiver.finishEncodingRoot(root, error);
}

QByteArray KeyedArchiver::archivedDataWithRootObject(const ArchivableObject& root,
                                                     SystemError* error) {
  return archivedDataWithRootObject(root ? QVariant::fromValue(root) : QVariant(), error);
}

QByteArray KeyedArchiver::archivedDataWithObjectForKey(const QVariant& value, const QString& key,
                                                       SystemError* error) {
  KeyedArchiver archiver;
  return archiver.finishEncodingRoot(value, error, key);
}

QByteArray KeyedArchiver::finishEncodingRoot(const QVariant& value, SystemError* error,
                                             const QString& key) {
  const quint64 root = reference(value);
  if (!error_.isNull()) {
    if (error) *error = error_;
    return QByteArray();
  }
  const QVariantMap archive{
      {QStringLiteral("$archiver"), QStringLiteral("NSKeyedArchiver")},
      {QStringLiteral("$version"), qint64(100000)},
      {QStringLiteral("$top"), QVariantMap{{key, uid(root)}}},
      {QStringLiteral("$objects"), objects_},
  };
  return PropertyList::dataFromPropertyList(archive, PropertyList::Format::Binary, error);
}

void KeyedArchiver::failWithError(const SystemError& error) {
  if (error_.isNull()) error_ = error;
}

void KeyedArchiver::encodeObject(const QVariant& value, const QString& key) {
  if (current_.empty())
    return failWithError(encodeError(QStringLiteral("value outside of an object")));
  const quint64 ref = reference(value);
  current_.back().insert(key, uid(ref));
}

void KeyedArchiver::encodeInt(qint64 value, const QString& key) {
  if (!current_.empty()) current_.back().insert(key, value);
}

void KeyedArchiver::encodeBool(bool value, const QString& key) {
  if (!current_.empty()) current_.back().insert(key, value);
}

void KeyedArchiver::encodeDouble(double value, const QString& key) {
  if (!current_.empty()) current_.back().insert(key, value);
}

void KeyedArchiver::encodeBytes(const QByteArray& bytes, const QString& key) {
  if (!current_.empty()) current_.back().insert(key, bytes);
}

quint64 KeyedArchiver::scalar(const QVariant& value) {
  // Equal texts, numbers and data are stored once, as the format allows. Texts, most of an
  // archive's scalars, are compared as they are rather than through a UTF-8 identity.
  if (value.metaType().id() == QMetaType::QString) {
    const QString text = value.toString();
    const auto it = strings_.constFind(text);
    if (it != strings_.constEnd()) return it.value();
    objects_.append(value);
    const quint64 index = quint64(objects_.size() - 1);
    strings_.insert(text, index);
    return index;
  }
  QByteArray identity = QByteArray::number(value.metaType().id()) + ':';
  if (value.metaType().id() == QMetaType::QByteArray)
    identity += value.toByteArray();
  else
    identity += value.toString().toUtf8();
  const auto it = scalars_.constFind(identity);
  if (it != scalars_.constEnd()) return it.value();
  objects_.append(value);
  const quint64 index = quint64(objects_.size() - 1);
  scalars_.insert(identity, index);
  return index;
}

quint64 KeyedArchiver::classReference(const QStringList& chain) {
  const QString name = chain.value(0);
  const auto it = classes_.constFind(name);
  if (it != classes_.constEnd()) return it.value();
  objects_.append(
      QVariantMap{{QStringLiteral("$classname"), name}, {QStringLiteral("$classes"), chain}});
  const quint64 index = quint64(objects_.size() - 1);
  classes_.insert(name, index);
  return index;
}

quint64 KeyedArchiver::reference(const QVariant& value) {
  if (!error_.isNull() || !value.isValid()) return 0;
  if (depth_ > kMaxArchiveDepth) {
    failWithError(encodeError(QStringLiteral("nested too deep")));
    return 0;
  }
  struct DepthGuard {
    int& depth;
    explicit DepthGuard(int& d) : depth(d) { ++depth; }
    ~DepthGuard() { --depth; }
  } guard(depth_);

  if (value.metaType() == QMetaType::fromType<ArchivableObject>()) {
    const ArchivableObject object = value.value<ArchivableObject>();
    if (!object) return 0;
    // An object met again (also while it is being written) is referenced, not written twice.
    const auto known = archived_.constFind(object.get());
    if (known != archived_.constEnd()) return known.value();
    const quint64 index = quint64(objects_.size());
    objects_.append(QVariant());
    archived_.insert(object.get(), index);
    current_.emplace_back();
    object->encodeWithCoder(*this);
    QVariantMap fields = std::move(current_.back());
    current_.pop_back();
    fields.insert(QStringLiteral("$class"), uid(classReference(object->archiveClassChain())));
    objects_[qsizetype(index)] = fields;
    return index;
  }

  if (value.metaType() == QMetaType::fromType<Decimal>()) return decimal(value.value<Decimal>());

  switch (PropertyList::kindOf(value)) {
    case PropertyList::Kind::String:
    case PropertyList::Kind::Integer:
    case PropertyList::Kind::Real:
    case PropertyList::Kind::Boolean:
    case PropertyList::Kind::Data:
      return scalar(value);
    case PropertyList::Kind::Date: {
      const double seconds = double(value.toDateTime().toMSecsSinceEpoch()) / 1000.0 -
                             double(PropertyList::kReferenceDateOffset);
      const quint64 index = quint64(objects_.size());
      objects_.append(QVariant());
      objects_[qsizetype(index)] = QVariantMap{
          {QStringLiteral("NS.time"), seconds},
          {QStringLiteral("$class"),
           uid(classReference({QStringLiteral("NSDate"), QStringLiteral("NSObject")}))}};
      return index;
    }
    case PropertyList::Kind::Array: {
      const QVariantList list = value.toList();
      const quint64 index = quint64(objects_.size());
      objects_.append(QVariant());
      QVariantList refs;
      refs.reserve(list.size());
      for (const QVariant& member : list) refs.append(uid(reference(member)));
      objects_[qsizetype(index)] = QVariantMap{
          {QStringLiteral("NS.objects"), refs},
          {QStringLiteral("$class"),
           uid(classReference({QStringLiteral("NSArray"), QStringLiteral("NSObject")}))}};
      return index;
    }
    case PropertyList::Kind::Dictionary: {
      QVariantMap map;
      if (value.metaType().id() == QMetaType::QVariantHash) {
        const QVariantHash hash = value.toHash();
        for (auto it = hash.constBegin(); it != hash.constEnd(); ++it)
          map.insert(it.key(), it.value());
      } else {
        map = value.toMap();
      }
      const quint64 index = quint64(objects_.size());
      objects_.append(QVariant());
      QVariantList keys, values;
      for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
        keys.append(uid(reference(it.key())));
        values.append(uid(reference(it.value())));
      }
      objects_[qsizetype(index)] = QVariantMap{
          {QStringLiteral("NS.keys"), keys},
          {QStringLiteral("NS.objects"), values},
          {QStringLiteral("$class"),
           uid(classReference({QStringLiteral("NSDictionary"), QStringLiteral("NSObject")}))}};
      return index;
    }
    default:
      failWithError(encodeError(QStringLiteral("a value of type %1 cannot be archived")
                                    .arg(QString::fromLatin1(value.metaType().name()))));
      return 0;
  }
}

}  // namespace kvp

namespace kvp {

quint64 KeyedArchiver::decimal(const Decimal& number) {
  // NSDecimalNumber: the mantissa as up to eight 16-bit words, least significant first, each
  // little-endian ("NS.mantissa.bo" 1); NaN is length 0 with the sign set.
  QByteArray mantissa(16, '\0');
  int length = 0;
  if (!number.isNaN()) {
    unsigned __int128 m = number.mantissa();
    for (int word = 0; m != 0 && word < 8; ++word) {
      mantissa[2 * word] = char(quint8(m & 0xFF));
      mantissa[2 * word + 1] = char(quint8((m >> 8) & 0xFF));
      m >>= 16;
      length = word + 1;
    }
  }
  const bool compact = length == 0 || number.mantissa() % 10 != 0;
  const quint64 index = quint64(objects_.size());
  objects_.append(QVariant());
  objects_[qsizetype(index)] = QVariantMap{
      {QStringLiteral("NS.exponent"), qint64(length == 0 ? 0 : number.exponent())},
      {QStringLiteral("NS.length"), qint64(length)},
      {QStringLiteral("NS.negative"), number.isNaN() || number.isNegative()},
      {QStringLiteral("NS.compact"), compact},
      {QStringLiteral("NS.mantissa.bo"), qint64(1)},
      {QStringLiteral("NS.mantissa"), mantissa},
      {QStringLiteral("$class"),
       uid(classReference({QStringLiteral("NSDecimalNumber"), QStringLiteral("NSNumber"),
                           QStringLiteral("NSValue"), QStringLiteral("NSObject")}))}};
  return index;
}

}  // namespace kvp
