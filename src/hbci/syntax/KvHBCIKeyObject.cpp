/*
 * Holds the fields of one key behind a lock and compares, prints and archives them. The accessors
 * lock for a single field, while the comparisons, the text and the encoder first take a
 * `snapshot()` and then work on that copy without the lock. Null texts and buffers mean absent
 * throughout: they are compared as such, left out of the archive and come back as null when it is
 * read. A field added to `Fields` therefore also needs its place in the accessors, `isEqual`, the
 * encoder and the archive reader.
 */
#include "KvHBCIKeyObject.h"

#include "KeyedArchiver.h"
#include "KeyedUnarchiver.h"

// Generates the reader and writer of a text or buffer field. The reader returns by value, and that
// copy is made before the lock is released, so the caller never holds a reference into a field
// that another thread may replace.
#define KV_KEY_ACCESSORS(Type, name, Setter)        \
  Type KvHBCIKeyObject::name() const {              \
    const std::lock_guard lock(mutex_);             \
    return f_.name;                                 \
  }                                                 \
  void KvHBCIKeyObject::Setter(const Type& value) { \
    const std::lock_guard lock(mutex_);             \
    f_.name = value;                                \
  }

// The same pair for integers, with the new value passed by value.
#define KV_KEY_SCALAR_ACCESSORS(Type, name, Setter) \
  Type KvHBCIKeyObject::name() const {              \
    const std::lock_guard lock(mutex_);             \
    return f_.name;                                 \
  }                                                 \
  void KvHBCIKeyObject::Setter(Type value) {        \
    const std::lock_guard lock(mutex_);             \
    f_.name = value;                                \
  }

KV_KEY_SCALAR_ACCESSORS(qint64, key_number, setKey_number)
KV_KEY_SCALAR_ACCESSORS(qint64, key_version, setKey_version)
KV_KEY_SCALAR_ACCESSORS(qint64, country_code, setCountry_code)
KV_KEY_ACCESSORS(QString, bank_id, setBank_id)
KV_KEY_ACCESSORS(QString, user_id, setUser_id)
KV_KEY_ACCESSORS(QString, key_kind, setKey_kind)
KV_KEY_SCALAR_ACCESSORS(qint32, purpose_of_use, setPurpose_of_use)
KV_KEY_SCALAR_ACCESSORS(qint32, operationmode, setOperationmode)
KV_KEY_SCALAR_ACCESSORS(qint32, user_mode, setUser_mode)
KV_KEY_ACCESSORS(QByteArray, modulus, setModulus)
KV_KEY_ACCESSORS(QByteArray, exponent, setExponent)
KV_KEY_ACCESSORS(QByteArray, certificate, setCertificate)
KV_KEY_SCALAR_ACCESSORS(qint32, certificate_type, setCertificate_type)

#undef KV_KEY_ACCESSORS
#undef KV_KEY_SCALAR_ACCESSORS

KvHBCIKeyObject::Fields KvHBCIKeyObject::snapshot() const {
  // One lock covers the whole copy, so no field changes halfway through it. A caller that sets
  // several fields one by one can still be caught between two setters, for example with the new
  // modulus and the old exponent.
  const std::lock_guard lock(mutex_);
  return f_;
}

namespace {

// Absent on both sides, or both present and equal.
template <typename T>
bool sameOrBothAbsent(const T& a, const T& b) {
  // The null test has to come first because Qt's `==` treats a null and an empty QString or
  // QByteArray as equal. Here null against "" is false, and null against null is true.
  if (a.isNull() || b.isNull()) return a.isNull() && b.isNull();
  return a == b;
}

}  // namespace

bool KvHBCIKeyObject::isEqual(const KvHBCIKeyObject* other) const {
  if (other == this) return true;
  if (!other) return false;
  // The two locks are taken one after the other and never held together, so two threads comparing
  // the same pair in opposite order cannot block each other.
  const Fields a = snapshot();
  const Fields b = other->snapshot();
  return a.key_version == b.key_version && a.key_number == b.key_number &&
         a.country_code == b.country_code && a.purpose_of_use == b.purpose_of_use &&
         a.operationmode == b.operationmode && a.user_mode == b.user_mode &&
         a.certificate_type == b.certificate_type && sameOrBothAbsent(a.key_kind, b.key_kind) &&
         sameOrBothAbsent(a.bank_id, b.bank_id) && sameOrBothAbsent(a.user_id, b.user_id) &&
         sameOrBothAbsent(a.modulus, b.modulus) && sameOrBothAbsent(a.exponent, b.exponent) &&
         sameOrBothAbsent(a.certificate, b.certificate);
}

bool KvHBCIKeyObject::isEqualKeyButMaybeDifferentVersion(const KvHBCIKeyObject* other) const {
  if (!other) return false;
  if (other == this) return true;
  const Fields a = snapshot();
  const Fields b = other->snapshot();
  // With all else equal, a key of number 1, version 2 matches one of number 1, version 3 here,
  // while `isEqual` tells them apart.
  return a.key_number == b.key_number && a.country_code == b.country_code &&
         sameOrBothAbsent(a.bank_id, b.bank_id) && sameOrBothAbsent(a.user_id, b.user_id) &&
         sameOrBothAbsent(a.key_kind, b.key_kind);
}

QString KvHBCIKeyObject::description() const {
  const Fields k = snapshot();
  // Buffers are printed whole in hexadecimal after their length: the bytes 01 00 01 give "{length
  // = 3, bytes = 0x010001}".
  auto bytes = [](const QByteArray& b) {
    return QStringLiteral("{length = %1, bytes = 0x%2}")
        .arg(b.size())
        .arg(QString::fromLatin1(b.toHex()));
  };
  QString text = QStringLiteral("KvHBCIKeyObject(%1").arg(k.country_code);
  text += QStringLiteral(",%1").arg(k.bank_id.isNull() ? QStringLiteral("(null)") : k.bank_id);
  text += QStringLiteral(",%1").arg(k.user_id.isNull() ? QStringLiteral("(null)") : k.user_id);
  text += QStringLiteral("): Num:%1 Version:%2").arg(k.key_number).arg(k.key_version);
  text += QStringLiteral(" KeyKind:%1")
              .arg(k.key_kind.isNull() ? QStringLiteral("(null)") : k.key_kind);
  // Any purpose other than 5 and 6 adds no line to the text.
  if (k.purpose_of_use == 5) text += QStringLiteral("\n   purpose of use: Ciphering");
  if (k.purpose_of_use == 6) text += QStringLiteral("\n   purpose of use: Signing");
  text += QStringLiteral("\n   operationmode: %1").arg(k.operationmode);
  text += QStringLiteral("\n   user mode: %1").arg(k.user_mode);
  text += k.modulus.isNull() ? QStringLiteral("\n   modulus: -")
                             : QStringLiteral("\n   modulus: %1").arg(bytes(k.modulus));
  text += k.exponent.isNull() ? QStringLiteral("\n   exponent: -")
                              : QStringLiteral("\n   exponent: %1").arg(bytes(k.exponent));
  // The certificate type is printed only along with a certificate, although it is compared and
  // archived without one as well.
  if (k.certificate.isNull()) {
    text += QStringLiteral("\n   certificate: -");
  } else {
    text += QStringLiteral("\n   certificate: %1").arg(bytes(k.certificate));
    text += QStringLiteral("\n      certificate_type: %1").arg(k.certificate_type);
  }
  return text;
}

QStringList KvHBCIKeyObject::archiveClassChain() const {
  return {QStringLiteral("KvHBCIKeyObject"), QStringLiteral("NSObject")};
}

void KvHBCIKeyObject::encodeWithCoder(kvp::KeyedArchiver& coder) const {
  // Encoding from a copy keeps the lock free while the archiver runs and writes all fields from
  // one moment.
  const Fields k = snapshot();
  auto object = [&coder](const auto& value, const char* key) {
    // An absent value writes no entry at all, which keeps it distinct from an empty one in the
    // archive. The integers are written in every case, zero included.
    if (!value.isNull()) coder.encodeObject(value, QString::fromLatin1(key));
  };
  coder.encodeInt(k.country_code, QStringLiteral("country_code"));
  object(k.bank_id, "bank_id");
  object(k.user_id, "user_id");
  object(k.key_kind, "key_kind");
  coder.encodeInt(k.key_number, QStringLiteral("key_number"));
  coder.encodeInt(k.key_version, QStringLiteral("key_version"));
  coder.encodeInt(k.purpose_of_use, QStringLiteral("purpose_of_use"));
  coder.encodeInt(k.operationmode, QStringLiteral("operationmode"));
  coder.encodeInt(k.user_mode, QStringLiteral("user_mode"));
  object(k.modulus, "modulus");
  object(k.exponent, "exponent");
  object(k.certificate, "certificate");
  coder.encodeInt(k.certificate_type, QStringLiteral("certificate_type"));
}

// The key names and value types here must match those in `encodeWithCoder`, and the class name
// must match the first entry of `archiveClassChain`.
void KvHBCIKeyObject::registerArchiveClass(kvp::KeyedUnarchiver& coder) {
  coder.registerClass(
      QStringLiteral("KvHBCIKeyObject"), [](kvp::KeyedUnarchiver& c) -> kvp::ArchivableObject {
        auto key = std::make_shared<KvHBCIKeyObject>();
        const QStringList text{QStringLiteral("NSString")};
        const QStringList data{QStringLiteral("NSData")};
        auto str = [&c, &text](const char* name) {
          const QVariant v = c.decodeObjectForKey(QString::fromLatin1(name), text);
          // A missing entry becomes a null QString, the mark for absent.
          return v.isValid() ? v.toString() : QString();
        };
        auto bytes = [&c, &data](const char* name) {
          const QVariant v = c.decodeObjectForKey(QString::fromLatin1(name), data);
          return v.isValid() ? v.toByteArray() : QByteArray();
        };
        // `Fields` starts with a new key's defaults, but each of them is overwritten below. An
        // archive without "key_kind" thus gives a key with no kind, not one of kind "V".
        Fields f;
        f.country_code = c.decodeIntForKey(QStringLiteral("country_code"));
        f.bank_id = str("bank_id");
        f.user_id = str("user_id");
        f.key_kind = str("key_kind");
        f.key_number = c.decodeIntForKey(QStringLiteral("key_number"));
        f.key_version = c.decodeIntForKey(QStringLiteral("key_version"));
        // The 32-bit fields take the low 32 bits, as a 32-bit read of the 64-bit value would.
        f.purpose_of_use = qint32(c.decodeIntForKey(QStringLiteral("purpose_of_use")));
        f.operationmode = qint32(c.decodeIntForKey(QStringLiteral("operationmode")));
        f.user_mode = qint32(c.decodeIntForKey(QStringLiteral("user_mode")));
        f.modulus = bytes("modulus");
        f.exponent = bytes("exponent");
        f.certificate = bytes("certificate");
        f.certificate_type = qint32(c.decodeIntForKey(QStringLiteral("certificate_type")));
        // The coder's failure state is asked once, after the last read, so an error in any field
        // discards the whole key instead of handing out a partly filled one.
        if (c.hasFailed()) return nullptr;
        // No lock is needed, since no other thread can know the new key yet.
        key->f_ = std::move(f);
        return key;
      });
}
