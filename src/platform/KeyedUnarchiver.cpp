/*
 * Checks a keyed archive and rebuilds values from it, starting at an entry of the top dictionary
 * and following UIDs. The constructor parses the list and fills objects_ and top_; decoders must
 * be registered next, before decodeTopLevelObject() is called. From there decodeIndex() checks
 * index, cycles, depth and class, and decodeInstance() builds the value, going back to
 * decodeReference() for members. A registered decoder runs with its object's fields on top of
 * current_, where the methods that decode by key read them. The first failure stays in error_ and
 * ends later decoding of objects.
 */
#include "KeyedUnarchiver.h"

#include "Decimal.h"
#include "PropertyListUID.h"
#include "Utf8Text.h"

#include <QtCore/QDateTime>

#include <cmath>

namespace kvp {
namespace {

// Applied to the names the caller allows and to those in the archive, so a mutable class and its
// base count as the same on both sides, and decodeInstance() has to know just the base names.
QString baseClassName(const QString& name) {
  if (name == QLatin1String("NSMutableArray")) return QStringLiteral("NSArray");
  if (name == QLatin1String("NSMutableDictionary")) return QStringLiteral("NSDictionary");
  if (name == QLatin1String("NSMutableString")) return QStringLiteral("NSString");
  if (name == QLatin1String("NSMutableData")) return QStringLiteral("NSData");
  return name;
}

bool isUid(const QVariant& value) {
  return value.metaType() == QMetaType::fromType<PropertyListUID>();
}

}  // namespace

SystemError KeyedUnarchiver::readError(const QString& reason) {
  return SystemError::withDescription(
      SystemError::CocoaErrorDomain, SystemError::CoderReadCorruptError,
      QStringLiteral("The archive couldn\u2019t be read: %1").arg(reason));
}

KeyedUnarchiver::KeyedUnarchiver(const QByteArray& data, const Limits& limits) : limits_(limits) {
  PropertyList::Limits plistLimits;
  plistLimits.maxBytes = limits.maxBytes;
  // One archived object can take several objects of the list (a dictionary, its keys and values),
  // so the parser gets a wider limit; the size of "$objects" itself is checked below.
  plistLimits.maxObjects = limits.maxObjects * 4;
  plistLimits.maxDepth = 16;  // an archive is flat: its nesting lives in UID references
  SystemError plistError;
  const QVariantMap archive =
      PropertyList::propertyListFromData(data, nullptr, &plistError, plistLimits).toMap();
  if (!plistError.isNull()) {
    error_ = readError(plistError.localizedDescription());
    return;
  }
  if (archive.value(QStringLiteral("$archiver")).toString() != QLatin1String("NSKeyedArchiver") ||
      archive.value(QStringLiteral("$version")).toLongLong() != 100000) {
    error_ = readError(QStringLiteral("not a keyed archive"));
    return;
  }
  objects_ = archive.value(QStringLiteral("$objects")).toList();
  top_ = archive.value(QStringLiteral("$top")).toMap();
  if (objects_.isEmpty() || objects_.size() > limits.maxObjects) {
    error_ = readError(QStringLiteral("bad object count"));
    objects_.clear();
    return;
  }
  // Three tables parallel to objects_. decodeIndex() checks an index against objects_ alone, so
  // their sizes must stay the same.
  decoded_.assign(size_t(objects_.size()), std::nullopt);
  decodedClass_.assign(size_t(objects_.size()), QString());
  busy_.assign(size_t(objects_.size()), false);
}

// The name is looked up after baseClassName() and after the built-in classes, so a decoder
// registered as "NSArray" or "NSMutableArray" is not reached.
void KeyedUnarchiver::registerClass(const QString& className, const Decoder& decoder) {
  decoders_.insert(className, decoder);
}

void KeyedUnarchiver::failWithError(const SystemError& error) {
  if (error_.isNull()) error_ = error;
}

void KeyedUnarchiver::failWithReason(const QString& reason) { failWithError(readError(reason)); }

QSet<QString> KeyedUnarchiver::allowedSet(const QStringList& classes) const {
  QSet<QString> set;
  for (const QString& name : classes) set.insert(baseClassName(name));
  return set;
}

// A nil object also gives an invalid QVariant, so the error is what tells it from a failure.
// error_ is not cleared: a call after a failed one reports the same error.
QVariant KeyedUnarchiver::decodeTopLevelObject(const QStringList& allowedClasses,
                                               SystemError* error, const QString& key) {
  QVariant result;
  if (error_.isNull()) {
    const QVariant ref = top_.value(key);
    if (!isUid(ref))
      failWithReason(QStringLiteral("no top object \"%1\"").arg(key));
    else
      result = decodeReference(ref, allowedSet(allowedClasses));
  }
  if (!error_.isNull()) {
    if (error) *error = error_;
    return QVariant();
  }
  return result;
}

// No decoder is registered here, so this reads the built-in classes alone; for classes of our own,
// a KeyedUnarchiver has to be set up by hand.
QVariant KeyedUnarchiver::unarchivedObjectOfClasses(const QStringList& allowedClasses,
                                                    const QByteArray& data, SystemError* error) {
  KeyedUnarchiver unarchiver(data);
  return unarchiver.decodeTopLevelObject(allowedClasses, error);
}

bool KeyedUnarchiver::containsValueForKey(const QString& key) const {
  return !current_.empty() && current_.back()->contains(key);
}

// A missing key gives an invalid QVariant without failing, so a decoder can treat values as
// optional. A value that is present but no UID fails the archive.
QVariant KeyedUnarchiver::decodeObjectForKey(const QString& key,
                                             const QStringList& allowedClasses) {
  if (current_.empty() || hasFailed()) return QVariant();
  const QVariant ref = current_.back()->value(key);
  if (!ref.isValid()) return QVariant();
  if (!isUid(ref)) {
    failWithReason(QStringLiteral("value of \"%1\" is no object reference").arg(key));
    return QVariant();
  }
  return decodeReference(ref, allowedSet(allowedClasses));
}

qint64 KeyedUnarchiver::decodeIntForKey(const QString& key) {
  if (current_.empty()) return 0;
  const QVariant value = current_.back()->value(key);
  const PropertyList::Kind kind = PropertyList::kindOf(value);
  if (kind == PropertyList::Kind::Integer || kind == PropertyList::Kind::Boolean)
    return value.toLongLong();
  if (kind == PropertyList::Kind::Real) {
    const double d = value.toDouble();
    // Fractions are cut towards zero, 2.9 to 2. The bound lies just below 2^63 (about 9.22e18),
    // past which the conversion to qint64 is undefined.
    return std::isfinite(d) && std::fabs(d) < 9.0e18 ? qint64(d) : 0;
  }
  return 0;
}

bool KeyedUnarchiver::decodeBoolForKey(const QString& key) {
  if (current_.empty()) return false;
  const QVariant value = current_.back()->value(key);
  const PropertyList::Kind kind = PropertyList::kindOf(value);
  if (kind == PropertyList::Kind::Boolean || kind == PropertyList::Kind::Integer)
    return value.toLongLong() != 0;
  return false;
}

double KeyedUnarchiver::decodeDoubleForKey(const QString& key) {
  if (current_.empty()) return 0.0;
  const QVariant value = current_.back()->value(key);
  const PropertyList::Kind kind = PropertyList::kindOf(value);
  if (kind == PropertyList::Kind::Real || kind == PropertyList::Kind::Integer)
    return value.toDouble();
  return 0.0;
}

QByteArray KeyedUnarchiver::decodeBytesForKey(const QString& key) {
  if (current_.empty()) return QByteArray();
  const QVariant value = current_.back()->value(key);
  return PropertyList::kindOf(value) == PropertyList::Kind::Data ? value.toByteArray()
                                                                 : QByteArray();
}

QVariant KeyedUnarchiver::decodeReference(const QVariant& ref, const QSet<QString>& allowed) {
  if (!isUid(ref)) {
    failWithReason(QStringLiteral("object reference expected"));
    return QVariant();
  }
  return decodeIndex(ref.value<PropertyListUID>().value, allowed);
}

QVariant KeyedUnarchiver::decodeIndex(quint64 index, const QSet<QString>& allowed) {
  if (hasFailed()) return QVariant();
  // Nil is accepted whatever the allowed classes are, and entry 0 itself is not looked at.
  if (index == 0) return QVariant();  // "$null"
  if (index >= quint64(objects_.size())) {
    failWithReason(QStringLiteral("reference out of range"));
    return QVariant();
  }
  const qsizetype i = qsizetype(index);
  // Values are read once; a shared value is handed out again only to a caller that allows the
  // classes it was made of.
  if (++steps_ > limits_.maxObjects) {
    failWithReason(QStringLiteral("too many objects"));
    return QVariant();
  }
  if (decoded_[size_t(i)]) {
    if (!allowed.contains(decodedClass_[size_t(i)])) {
      failWithReason(QStringLiteral("class %1 is not allowed here").arg(decodedClass_[size_t(i)]));
      return QVariant();
    }
    return *decoded_[size_t(i)];
  }
  // busy_ marks the objects being read further up the call stack. Meeting one again is a cycle,
  // which has no finished value to hand out. Two references side by side are fine, as the mark is
  // gone by the second.
  if (busy_[size_t(i)]) {
    failWithReason(QStringLiteral("an object contains itself"));
    return QVariant();
  }
  if (depth_ >= limits_.maxDepth) {
    failWithReason(QStringLiteral("nested too deep"));
    return QVariant();
  }
  const QVariant& entry = objects_[i];
  QString className;
  // Bare entries get the class name they stand for, so the same check of allowed classes covers
  // them. Dates and arrays come as dictionaries with a "$class" and are refused in bare form.
  switch (PropertyList::kindOf(entry)) {
    case PropertyList::Kind::String:
      className = QStringLiteral("NSString");
      break;
    case PropertyList::Kind::Integer:
    case PropertyList::Kind::Real:
    case PropertyList::Kind::Boolean:
      className = QStringLiteral("NSNumber");
      break;
    case PropertyList::Kind::Data:
      className = QStringLiteral("NSData");
      break;
    case PropertyList::Kind::Dictionary:
      break;
    default:
      failWithReason(QStringLiteral("unexpected object"));
      return QVariant();
  }
  if (!className.isEmpty()) {
    if (!allowed.contains(className)) {
      failWithReason(QStringLiteral("class %1 is not allowed here").arg(className));
      return QVariant();
    }
    // Scalars carry no classes inside them and are safe to share.
    decoded_[size_t(i)] = entry;
    decodedClass_[size_t(i)] = className;
    return entry;
  }
  const QVariantMap fields = entry.toMap();
  const QVariant classRef = fields.value(QStringLiteral("$class"));
  if (!isUid(classRef) || classRef.value<PropertyListUID>().value >= quint64(objects_.size())) {
    failWithReason(QStringLiteral("object without class"));
    return QVariant();
  }
  const QVariantMap classEntry =
      objects_[qsizetype(classRef.value<PropertyListUID>().value)].toMap();
  // The superclasses in "$classes" are not consulted, so allowing a superclass does not let its
  // subclasses in. A class entry that is no dictionary gives an empty name and fails next.
  className = baseClassName(classEntry.value(QStringLiteral("$classname")).toString());
  if (className.isEmpty()) {
    failWithReason(QStringLiteral("class without name"));
    return QVariant();
  }
  if (!allowed.contains(className)) {
    failWithReason(QStringLiteral("class %1 is not allowed here").arg(className));
    return QVariant();
  }
  busy_[size_t(i)] = true;
  ++depth_;
  QVariant value = decodeInstance(fields, className, allowed);
  --depth_;
  busy_[size_t(i)] = false;
  if (hasFailed()) return QVariant();
  // Containers are not shared between references: a later reference may allow other classes,
  // so it is read again; the step count bounds the work.
  if (className != QLatin1String("NSArray") && className != QLatin1String("NSDictionary")) {
    // For an object of our own the decoder thus runs once, and later references get the same
    // shared object.
    decoded_[size_t(i)] = value;
    decodedClass_[size_t(i)] = className;
  }
  return value;
}

// Members of arrays and dictionaries are read with the same allowed set as the container. An array
// of texts needs both NSArray and NSString in it; with NSArray alone its first text fails.
QVariant KeyedUnarchiver::decodeInstance(const QVariantMap& fields, const QString& className,
                                         const QSet<QString>& allowed) {
  if (className == QLatin1String("NSString")) {
    const QVariant text = fields.value(QStringLiteral("NS.string"));
    if (PropertyList::kindOf(text) == PropertyList::Kind::String) return text;
    // Some writers store the text as UTF-8 bytes.
    const QVariant bytes = fields.value(QStringLiteral("NS.bytes"));
    if (PropertyList::kindOf(bytes) == PropertyList::Kind::Data)
      return Utf8Text::decode(bytes.toByteArray());
    failWithReason(QStringLiteral("string without text"));
    return QVariant();
  }
  if (className == QLatin1String("NSData")) {
    const QVariant data = fields.value(QStringLiteral("NS.data"));
    if (PropertyList::kindOf(data) == PropertyList::Kind::Data) return data;
    failWithReason(QStringLiteral("data without bytes"));
    return QVariant();
  }
  if (className == QLatin1String("NSDate")) {
    const QVariant time = fields.value(QStringLiteral("NS.time"));
    const PropertyList::Kind kind = PropertyList::kindOf(time);
    const double seconds = time.toDouble();
    // Adding the offset to a fraction can miss the exact value by a little, so the result is
    // rounded to whole milliseconds. The limit of 1.0e17 keeps the later cast to qint64 in range.
    const double ms = std::round((seconds + double(PropertyList::kReferenceDateOffset)) * 1000.0);
    if ((kind != PropertyList::Kind::Real && kind != PropertyList::Kind::Integer) ||
        !std::isfinite(ms) || std::fabs(ms) > 1.0e17) {
      failWithReason(QStringLiteral("bad date"));
      return QVariant();
    }
    return QDateTime::fromMSecsSinceEpoch(qint64(ms), Qt::UTC);
  }
  if (className == QLatin1String("NSArray")) {
    const QVariant refs = fields.value(QStringLiteral("NS.objects"));
    if (PropertyList::kindOf(refs) != PropertyList::Kind::Array) {
      failWithReason(QStringLiteral("array without members"));
      return QVariant();
    }
    QVariantList list;
    for (const QVariant& ref : refs.toList()) {
      list.append(decodeReference(ref, allowed));
      if (hasFailed()) return QVariant();
    }
    return list;
  }
  if (className == QLatin1String("NSDictionary")) {
    const QVariant keys = fields.value(QStringLiteral("NS.keys"));
    const QVariant values = fields.value(QStringLiteral("NS.objects"));
    if (PropertyList::kindOf(keys) != PropertyList::Kind::Array ||
        PropertyList::kindOf(values) != PropertyList::Kind::Array ||
        keys.toList().size() != values.toList().size()) {
      failWithReason(QStringLiteral("dictionary with unmatched keys"));
      return QVariant();
    }
    const QVariantList keyList = keys.toList();
    const QVariantList valueList = values.toList();
    QVariantMap map;
    // Keys must be texts whatever the caller allows, so NSString need not be allowed for them.
    QSet<QString> keyClasses{QStringLiteral("NSString")};
    for (qsizetype k = 0; k < keyList.size(); ++k) {
      const QVariant key = decodeReference(keyList[k], keyClasses);
      if (hasFailed()) return QVariant();
      // A nil key gets through decodeReference() without a failure and is caught here.
      if (key.metaType().id() != QMetaType::QString) {
        failWithReason(QStringLiteral("dictionary key is no text"));
        return QVariant();
      }
      map.insert(key.toString(), decodeReference(valueList[k], allowed));
      if (hasFailed()) return QVariant();
    }
    return map;
  }
  if (className == QLatin1String("NSDecimalNumber")) return decodeDecimal(fields);
  const auto decoder = decoders_.constFind(className);
  if (decoder == decoders_.constEnd() || !*decoder) {
    failWithReason(QStringLiteral("class %1 cannot be read").arg(className));
    return QVariant();
  }
  // current_ holds a plain pointer to fields, which belongs to the caller; the pop right after the
  // call keeps the pointer from outliving it. Decoders that read inner objects push theirs on top.
  current_.push_back(&fields);
  ArchivableObject object = (*decoder)(*this);
  current_.pop_back();
  if (!object) {
    failWithReason(QStringLiteral("%1 could not be read").arg(className));
    return QVariant();
  }
  return QVariant::fromValue(object);
}

}  // namespace kvp

namespace kvp {

// Reverses KeyedArchiver::decimal() by building a text such as "-15e-1" for Decimal::fromString().
// Absent fields read as 0 or false; "NS.compact" is not used.
QVariant KeyedUnarchiver::decodeDecimal(const QVariantMap& fields) {
  const qint64 length = fields.value(QStringLiteral("NS.length")).toLongLong();
  const qint64 exponent = fields.value(QStringLiteral("NS.exponent")).toLongLong();
  const bool negative = fields.value(QStringLiteral("NS.negative")).toBool();
  const qint64 byteOrder = fields.value(QStringLiteral("NS.mantissa.bo")).toLongLong();
  const QByteArray bytes = fields.value(QStringLiteral("NS.mantissa")).toByteArray();
  // Checked before a byte is read: eight words are the most that fit 128 bits, and the data must
  // hold two bytes per word.
  if (length < 0 || length > 8 || bytes.size() < 2 * length || exponent < Decimal::minExponent ||
      exponent > Decimal::maxExponent) {
    failWithReason(QStringLiteral("bad decimal number"));
    return QVariant();
  }
  if (length == 0) return QVariant::fromValue(negative ? Decimal::notANumber() : Decimal());
  unsigned __int128 mantissa = 0;
  // Starts at the most significant word. The hex bytes 70 11 01 00 with length 2 and byte order 1
  // give the hex words 1 and 1170, joined to 11170, which is 70000.
  for (qint64 word = length - 1; word >= 0; --word) {
    const quint8 first = quint8(bytes[qsizetype(2 * word)]);
    const quint8 second = quint8(bytes[qsizetype(2 * word + 1)]);
    // Byte order 1 is little-endian, anything else big-endian.
    const quint16 value =
        byteOrder == 1 ? quint16(first | (second << 8)) : quint16((first << 8) | second);
    mantissa = (mantissa << 16) | value;
  }
  QString digits;
  // The loop runs once even for a mantissa of 0, so the text has at least the digit 0.
  do {
    digits.prepend(QChar(u'0' + int(mantissa % 10)));
    mantissa /= 10;
  } while (mantissa != 0);
  const QString text =
      (negative ? QStringLiteral("-") : QString()) + digits + QStringLiteral("e%1").arg(exponent);
  bool ok = false;
  const Decimal number = Decimal::fromString(text, &ok);
  if (!ok) {
    failWithReason(QStringLiteral("bad decimal number"));
    return QVariant();
  }
  return QVariant::fromValue(number);
}

}  // namespace kvp
