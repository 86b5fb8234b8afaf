/*
 * Flattens a tree of QVariants into a numbered table and writes that table as a binary property
 * list. reference() is the recursive centre: it finds or adds an entry of objects_ for a value and
 * returns its index, which the parent stores in place of the value. For an archivable object it
 * opens a field list on current_ and calls encodeWithCoder(), which comes back through the encode
 * methods. finishEncodingRoot() runs this pass over the root, then writes the table in index
 * order. The first failure stays in error_, and no archive is then produced.
 */
#include "KeyedArchiver.h"

#include "BinaryPropertyListWriter.h"
#include "Decimal.h"
#include "PropertyList.h"

#include <QtCore/QDateTime>

#include <algorithm>

namespace kvp {
namespace {

// Archives are written from values built in memory; this only guards against runaway nesting.
constexpr int kMaxArchiveDepth = 256;

SystemError encodeError(const QString& reason) {
  return SystemError::withDescription(
      SystemError::CocoaErrorDomain, SystemError::PropertyListWriteInvalidError,
      QStringLiteral("The archive couldn\u2019t be written: %1").arg(reason));
}

}  // namespace

// Entry 0 has to exist before any other, since index 0 stands for nil in reference(). It is not
// entered in strings_, so a real text "$null" gets an entry of its own and does not turn into nil.
KeyedArchiver::KeyedArchiver() { objects_.push_back(Object{QStringLiteral("$null"), false, {}}); }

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
  // The whole tree is flattened first: the loop below walks objects_, which must not grow
  // meanwhile, and a failure deep in the tree is known before anything is laid out.
  const quint64 root = reference(value);
  if (!error_.isNull()) {
    if (error) *error = error_;
    return QByteArray();
  }
  // The list { "$archiver", "$objects", "$top", "$version" } in key order, each object as it
  // is met: a container before its members, a key before its value.
  BinaryPropertyListBuilder list;
  auto field = [&list](const Field& f) -> quint64 {
    switch (f.kind) {
      case Field::Kind::Scalar:
        return list.scalar(f.scalar);
      case Field::Kind::Reference:
        return list.uid(f.reference);
      case Field::Kind::References: {
        const quint64 array = list.beginArray();
        for (const quint64 reference : f.references) list.member(list.uid(reference));
        list.end();
        return array;
      }
      case Field::Kind::Texts: {
        const quint64 array = list.beginArray();
        for (const QString& text : f.texts) list.member(list.string(text));
        list.end();
        return array;
      }
    }
    return 0;
  };
  list.beginDictionary();
  list.member(list.string(u"$archiver"));
  list.member(list.string(u"NSKeyedArchiver"));
  list.member(list.string(u"$objects"));
  const quint64 objects = list.beginArray();
  // Index order is a must: a UID is nothing but the position in this array, so skipping or moving
  // an entry would make references point at other objects.
  for (const Object& object : objects_) {
    if (!object.dictionary) {
      list.member(list.scalar(object.scalar));
      continue;
    }
    const quint64 dictionary = list.beginDictionary();
    for (const Field& f : object.fields) {
      list.member(list.string(f.key));
      list.member(field(f));
    }
    list.end();
    list.member(dictionary);
  }
  list.end();
  list.member(objects);
  list.member(list.string(u"$top"));
  const quint64 top = list.beginDictionary();
  list.member(list.string(key));
  list.member(list.uid(root));
  list.end();
  list.member(top);
  list.member(list.string(u"$version"));
  list.member(list.integer(100000));
  list.end();
  return list.finish(error);
}

void KeyedArchiver::failWithError(const SystemError& error) {
  if (error_.isNull()) error_ = error;
}

void KeyedArchiver::encodeObject(const QVariant& value, const QString& key) {
  if (current_.empty())
    return failWithError(encodeError(QStringLiteral("value outside of an object")));
  // The nested value is encoded before current_.back() is taken. reference() may push field lists
  // for inner objects, and a C++ reference into the vector held across that call could dangle when
  // it grows.
  const quint64 ref = reference(value);
  setField(current_.back(), referenceField(key, ref));
}

// Numbers, flags and bytes sit directly in the object's dictionary, without an entry in "$objects"
// or a UID. Outside of encodeWithCoder() no object is open and the call does nothing.
void KeyedArchiver::encodeInt(qint64 value, const QString& key) {
  if (!current_.empty()) setField(current_.back(), scalarField(key, value));
}

void KeyedArchiver::encodeBool(bool value, const QString& key) {
  if (!current_.empty()) setField(current_.back(), scalarField(key, value));
}

void KeyedArchiver::encodeDouble(double value, const QString& key) {
  if (!current_.empty()) setField(current_.back(), scalarField(key, value));
}

void KeyedArchiver::encodeBytes(const QByteArray& bytes, const QString& key) {
  if (!current_.empty()) setField(current_.back(), scalarField(key, bytes));
}

void KeyedArchiver::setField(std::vector<Field>& fields, Field field) {
  // A key written again replaces its value, as in a dictionary.
  for (Field& known : fields)
    if (known.key == field.key) {
      known = std::move(field);
      return;
    }
  fields.push_back(std::move(field));
}

KeyedArchiver::Field KeyedArchiver::referenceField(const QString& key, quint64 reference) {
  Field field;
  field.key = key;
  field.kind = Field::Kind::Reference;
  field.reference = reference;
  return field;
}

KeyedArchiver::Field KeyedArchiver::scalarField(const QString& key, const QVariant& value) {
  Field field;
  field.key = key;
  field.scalar = value;
  return field;
}

// Takes the next index and leaves an empty entry there to be filled later. Encoding members in
// between may reallocate objects_, so callers keep the index and look the entry up again when they
// fill it.
quint64 KeyedArchiver::reserveObject() {
  objects_.emplace_back();
  return quint64(objects_.size() - 1);
}

quint64 KeyedArchiver::scalar(const QVariant& value) {
  // Equal texts, numbers and data are stored once, as the format allows. Texts, most of an
  // archive's scalars, are compared as they are rather than through a UTF-8 identity.
  if (value.metaType().id() == QMetaType::QString) {
    const QString text = value.toString();
    const auto it = strings_.constFind(text);
    if (it != strings_.constEnd()) return it.value();
    objects_.push_back(Object{value, false, {}});
    const quint64 index = quint64(objects_.size() - 1);
    strings_.insert(text, index);
    return index;
  }
  // The type id keeps values apart whose text is the same: an int 1 has the identity "2:1" and a
  // qint64 1 "4:1", which gives two entries, while a second int 1 gets the index of the first.
  QByteArray identity = QByteArray::number(value.metaType().id()) + ':';
  // Data goes in as raw bytes. Through toString() it would be decoded as UTF-8, and different
  // invalid bytes could end up as the same text and so share an entry.
  if (value.metaType().id() == QMetaType::QByteArray)
    identity += value.toByteArray();
  else
    identity += value.toString().toUtf8();
  const auto it = scalars_.constFind(identity);
  if (it != scalars_.constEnd()) return it.value();
  objects_.push_back(Object{value, false, {}});
  const quint64 index = quint64(objects_.size() - 1);
  scalars_.insert(identity, index);
  return index;
}

// Objects of one class share a single class entry. The look-up uses the first name alone, so the
// chain given with the first object of a class also serves the later ones.
quint64 KeyedArchiver::classReference(const QStringList& chain) {
  const QString name = chain.value(0);
  const auto it = classes_.constFind(name);
  if (it != classes_.constEnd()) return it.value();
  Object object;
  object.dictionary = true;
  Field classes;
  classes.key = QStringLiteral("$classes");
  classes.kind = Field::Kind::Texts;
  classes.texts = chain;
  object.fields.push_back(std::move(classes));
  object.fields.push_back(scalarField(QStringLiteral("$classname"), name));
  objects_.push_back(std::move(object));
  const quint64 index = quint64(objects_.size() - 1);
  classes_.insert(name, index);
  return index;
}

// Returns the index of the entry for a value, adding it and what it contains if needed. 0 means
// nil, but also failure; callers may store it unchecked, because finishEncodingRoot() looks at
// error_ before anything is written.
quint64 KeyedArchiver::reference(const QVariant& value) {
  if (!error_.isNull() || !value.isValid()) return 0;
  // The root is checked with depth_ at 0, so 257 levels pass and the 258th fails.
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
    const quint64 index = reserveObject();
    // Has to happen before encodeWithCoder(): a child that refers back to its parent then gets
    // this index instead of starting the parent again.
    archived_.insert(object.get(), index);
    current_.emplace_back();
    object->encodeWithCoder(*this);
    std::vector<Field> fields = std::move(current_.back());
    current_.pop_back();
    // Set last and through setField(), so it replaces anything the object itself stored under
    // "$class".
    setField(fields,
             referenceField(QStringLiteral("$class"), classReference(object->archiveClassChain())));
    std::sort(fields.begin(), fields.end(),
              [](const Field& a, const Field& b) { return a.key < b.key; });
    Object& written = objects_[size_t(index)];
    written.dictionary = true;
    written.fields = std::move(fields);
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
      const quint64 index = reserveObject();
      const quint64 type = classReference({QStringLiteral("NSDate"), QStringLiteral("NSObject")});
      Object& written = objects_[size_t(index)];
      written.dictionary = true;
      written.fields.reserve(2);
      written.fields.push_back(referenceField(QStringLiteral("$class"), type));
      written.fields.push_back(scalarField(QStringLiteral("NS.time"), seconds));
      return index;
    }
    case PropertyList::Kind::Array: {
      const QVariantList list = value.toList();
      const quint64 index = reserveObject();
      // Members are gathered in a local field, since each reference() call may move objects_. As
      // the root, the list ("a", 7, "a") takes index 1, "a" 2 and 7 3; the references are 2, 3, 2
      // and the class entry follows at 4. An invalid member is kept as 0, so positions hold.
      Field refs;
      refs.key = QStringLiteral("NS.objects");
      refs.kind = Field::Kind::References;
      refs.references.reserve(size_t(list.size()));
      for (const QVariant& member : list) refs.references.push_back(reference(member));
      const quint64 type = classReference({QStringLiteral("NSArray"), QStringLiteral("NSObject")});
      Object& written = objects_[size_t(index)];
      written.dictionary = true;
      written.fields.reserve(2);
      written.fields.push_back(referenceField(QStringLiteral("$class"), type));
      written.fields.push_back(std::move(refs));
      return index;
    }
    case PropertyList::Kind::Dictionary: {
      QVariantMap map;
      // A hash has no stable order between runs. Copying it to a map sorts the keys, so that order
      // does not leak into the archive.
      if (value.metaType().id() == QMetaType::QVariantHash) {
        const QVariantHash hash = value.toHash();
        for (auto it = hash.constBegin(); it != hash.constEnd(); ++it)
          map.insert(it.key(), it.value());
      } else {
        map = value.toMap();
      }
      const quint64 index = reserveObject();
      Field keys, values;
      keys.key = QStringLiteral("NS.keys");
      values.key = QStringLiteral("NS.objects");
      keys.kind = values.kind = Field::Kind::References;
      keys.references.reserve(size_t(map.size()));
      values.references.reserve(size_t(map.size()));
      for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
        // Keys and values are paired by position. For { a = 1; b = 1 } as the root the keys are 2,
        // 4 and the values 3, 3, as the number is stored once.
        keys.references.push_back(reference(it.key()));
        values.references.push_back(reference(it.value()));
      }
      const quint64 type =
          classReference({QStringLiteral("NSDictionary"), QStringLiteral("NSObject")});
      Object& written = objects_[size_t(index)];
      written.dictionary = true;
      written.fields.reserve(3);
      written.fields.push_back(referenceField(QStringLiteral("$class"), type));
      written.fields.push_back(std::move(keys));
      written.fields.push_back(std::move(values));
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

// Adds a new entry on each call; equal decimals are not shared as scalars are. A mantissa of 70000
// (hex 11170) becomes the hex bytes 70 11 01 00, with length 2 and zeros after them.
quint64 KeyedArchiver::decimal(const Decimal& number) {
  // NSDecimalNumber: the mantissa as up to eight 16-bit words, least significant first, each
  // little-endian ("NS.mantissa.bo" 1); NaN is length 0 with the sign set.
  QByteArray mantissa(16, '\0');
  // Stays 0 for NaN and for zero, which has no word to write; "NS.negative" tells them apart when
  // read.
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
  // Compact here means no trailing decimal zero: 15 gives true, 150 false. Zero and NaN count as
  // compact.
  const bool compact = length == 0 || number.mantissa() % 10 != 0;
  const quint64 index = reserveObject();
  const quint64 type =
      classReference({QStringLiteral("NSDecimalNumber"), QStringLiteral("NSNumber"),
                      QStringLiteral("NSValue"), QStringLiteral("NSObject")});
  // In key order, as a dictionary writes them.
  Object& written = objects_[size_t(index)];
  written.dictionary = true;
  written.fields.reserve(7);
  written.fields.push_back(referenceField(QStringLiteral("$class"), type));
  written.fields.push_back(scalarField(QStringLiteral("NS.compact"), compact));
  written.fields.push_back(
      scalarField(QStringLiteral("NS.exponent"), qint64(length == 0 ? 0 : number.exponent())));
  written.fields.push_back(scalarField(QStringLiteral("NS.length"), qint64(length)));
  written.fields.push_back(scalarField(QStringLiteral("NS.mantissa"), mantissa));
  written.fields.push_back(scalarField(QStringLiteral("NS.mantissa.bo"), qint64(1)));
  written.fields.push_back(
      scalarField(QStringLiteral("NS.negative"), number.isNaN() || number.isNegative()));
  return index;
}

}  // namespace kvp
