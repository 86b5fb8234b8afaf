/*
 * Keeps the texts, text lists and raw "61" and "86" fields of a statement line in one byte buffer
 * and turns them back into Qt values on request. An entry is a field byte, a flags byte, a
 * variable-length payload size and the payload. Setters encode a value and hand it to `store`,
 * getters look it up with `find` and decode a fresh copy, so repeated reads cost repeated scans.
 * Comparison, description and archiving go through these getters and not through the buffer, which
 * leaves its layout a private matter. Raw fields with other tags lie in a separate map.
 */
#include "KvMT940Transaction.h"

#include "KeyedArchiver.h"
#include "KeyedUnarchiver.h"
#include "KvHBCICharacters.h"
#include "KvHBCIFieldComparison.h"

namespace {

const QString kKey61 = QStringLiteral("61");
const QString kKey86 = QStringLiteral("86");

// The list rule of the comparison: only a list on this side is compared, an absent list on the
// other side counts as empty.
bool listsDiffer(const std::optional<QStringList>& mine, const std::optional<QStringList>& theirs) {
  // The result depends on the side: {"A"} against an absent list differs, while an absent list
  // against {"A"} does not.
  if (!mine) return false;
  const QStringList other = theirs.value_or(QStringList());
  return *mine != other;
}

}  // namespace

namespace {

// The flag covers the whole entry, so all texts of a list share one encoding.
constexpr quint8 kUtf16 = 1;  // the payload holds UTF-16 units, not Latin-1 bytes

// Writes seven bits per byte, lowest first, with the high bit set while more bytes follow: 300
// becomes 0xAC 0x02. Lengths below 128, zero included, take one byte.
void appendLength(QByteArray& out, quint32 length) {
  while (length >= 0x80) {
    out.append(static_cast<char>((length & 0x7F) | 0x80));
    length >>= 7;
  }
  out.append(static_cast<char>(length));
}

// Reads a length at `at`, moving `at` past it; false when the buffer ends inside it.
bool readLength(QByteArrayView data, qsizetype& at, quint32& length) {
  length = 0;
  // Five bytes of seven bits cover 32 bits; a fifth byte that still announces another one also
  // ends in false.
  for (int shift = 0; shift < 35 && at < data.size(); shift += 7) {
    const auto byte = static_cast<quint8>(data[at++]);
    length |= static_cast<quint32>(byte & 0x7F) << shift;
    if ((byte & 0x80) == 0) return true;
  }
  return false;
}

// One text in the payload's encoding: its length in units, then the units.
void appendText(QByteArray& out, QStringView text, bool utf16) {
  appendLength(out, static_cast<quint32>(text.size()));
  // UTF-16 units go in as they lie in memory, and `readText` copies them back the same way. The
  // other branch keeps only the low byte of a character, so callers must first have found the text
  // to be Latin-1.
  if (utf16)
    out.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
  else
    for (const QChar c : text) out.append(static_cast<char>(c.unicode()));
}

// False when the length is unreadable or promises more than the buffer holds; `text` is then
// unchanged, though `at` may already have moved past the length.
bool readText(QByteArrayView data, qsizetype& at, bool utf16, QString& text) {
  quint32 units = 0;
  if (!readLength(data, at, units)) return false;
  const qsizetype bytes = static_cast<qsizetype>(units) * (utf16 ? 2 : 1);
  // Compared with the bytes left, so a damaged length cannot lead the copy past the end of the
  // buffer.
  if (bytes > data.size() - at) return false;
  if (utf16) {
    text.resize(units);
    // Copied as bytes because the units may begin at an odd address, where reading them as 16-bit
    // values would be misaligned.
    memcpy(text.data(), data.data() + at, static_cast<size_t>(bytes));
  } else {
    text = QString::fromLatin1(data.data() + at, bytes);
  }
  at += bytes;
  return true;
}

}  // namespace

// Walks the entries from the front. On success `payload` points into `packed_` and is valid only
// until the buffer next changes; when the field is absent or an entry is damaged, both outputs
// stay as they were.
bool KvMT940Transaction::find(Field field, QByteArrayView* payload, quint8* flags) const {
  const QByteArrayView data(packed_);
  qsizetype at = 0;
  while (at + 2 <= data.size()) {
    const auto entryField = static_cast<quint8>(data[at]);
    const auto entryFlags = static_cast<quint8>(data[at + 1]);
    at += 2;
    quint32 length = 0;
    if (!readLength(data, at, length) || length > static_cast<quint32>(data.size() - at))
      return false;
    if (entryField == field) {
      *payload = data.sliced(at, length);
      *flags = entryFlags;
      return true;
    }
    at += length;
  }
  return false;
}

// Cuts out the field's old entry, if there is one, and appends the new one at the end, so a field
// has at most one entry and the order of entries follows the last writes. A null `payload` only
// removes.
void KvMT940Transaction::store(Field field, quint8 flags, const QByteArray* payload) {
  // The buffer is rebuilt at its exact size: records stay as small as their contents.
  QByteArrayView old;
  quint8 oldFlags = 0;
  const bool had = find(field, &old, &oldFlags);
  qsizetype keepStart = 0, keepEnd = 0;  // the old entry's bytes, header included
  if (had) {
    // `old` points into `packed_`, so the pointer difference is the payload's offset.
    // `constData()` matters here: a detaching access could move the buffer away from under the
    // view.
    keepEnd = old.data() - packed_.constData() + old.size();
    qsizetype at = 0;
    // The header's size varies with its length bytes, so the entry's start cannot be counted back
    // from the payload. A second walk finds the entry that ends at `keepEnd`; `find` has already
    // checked the lengths up to there.
    while (at < packed_.size()) {
      const qsizetype entryStart = at;
      at += 2;
      quint32 length = 0;
      readLength(packed_, at, length);
      if (at + static_cast<qsizetype>(length) == keepEnd) {
        keepStart = entryStart;
        break;
      }
      at += length;
    }
  }
  QByteArray header;
  if (payload) {
    header.append(static_cast<char>(field));
    header.append(static_cast<char>(flags));
    appendLength(header, static_cast<quint32>(payload->size()));
  }
  // Setting "EUR" gives a payload of 4 bytes (length 3 and the letters) behind a header of 3, so 7
  // are added. Replacing it with "1234" removes 7 and adds 8.
  const qsizetype removed = had ? keepEnd - keepStart : 0;
  const qsizetype added = payload ? header.size() + payload->size() : 0;
  QByteArray rebuilt;
  rebuilt.reserve(packed_.size() - removed + added);
  if (had) {
    rebuilt.append(packed_.constData(), keepStart);
    rebuilt.append(packed_.constData() + keepEnd, packed_.size() - keepEnd);
  } else {
    rebuilt.append(packed_);
  }
  if (payload) {
    rebuilt.append(header);
    rebuilt.append(*payload);
  }
  packed_ = rebuilt.isEmpty() ? QByteArray() : rebuilt;
}

// Null means the field is absent or its payload unreadable; a field stored as an empty text comes
// back empty but not null.
QString KvMT940Transaction::text(Field field) const {
  QByteArrayView payload;
  quint8 flags = 0;
  if (!find(field, &payload, &flags)) return QString();
  qsizetype at = 0;
  QString result;
  if (!readText(payload, at, flags & kUtf16, result)) return QString();
  // Keeps a stored empty text apart from an absent one, since `description` and `encodeWithCoder`
  // decide by `isNull()`.
  if (result.isNull()) result = QLatin1String("");
  return result;
}

// A null value deletes the entry, while an empty one is stored as a payload of a single zero
// length byte.
void KvMT940Transaction::setText(Field field, const QString& value) {
  if (value.isNull()) {
    store(field, 0, nullptr);
    return;
  }
  const bool utf16 = !KvHBCICharacters::isLatin1(value);
  QByteArray payload;
  appendText(payload, value, utf16);
  store(field, utf16 ? kUtf16 : 0, &payload);
}

// An absent list gives no value, and an entry with an empty payload gives an empty list. An
// unreadable item ends the list, keeping the items before it.
std::optional<QStringList> KvMT940Transaction::texts(Field field) const {
  QByteArrayView payload;
  quint8 flags = 0;
  if (!find(field, &payload, &flags)) return std::nullopt;
  QStringList list;
  qsizetype at = 0;
  while (at < payload.size()) {
    QString item;
    if (!readText(payload, at, flags & kUtf16, item)) break;
    list.append(item);
  }
  return list;
}

void KvMT940Transaction::setTexts(Field field, const std::optional<QStringList>& value) {
  if (!value) {
    store(field, 0, nullptr);
    return;
  }
  bool utf16 = false;
  // One item outside Latin-1 switches the whole list to UTF-16: {"A", "€"} takes 3 bytes per item,
  // one for the length and two for the unit.
  for (const QString& item : *value) utf16 = utf16 || !KvHBCICharacters::isLatin1(item);
  QByteArray payload;
  for (const QString& item : *value) appendText(payload, item, utf16);
  store(field, utf16 ? kUtf16 : 0, &payload);
}

// Returns a copy, so the result outlasts later changes of the buffer. Null means the field is
// absent.
QByteArray KvMT940Transaction::bytes(Field field) const {
  QByteArrayView payload;
  quint8 flags = 0;
  if (!find(field, &payload, &flags)) return QByteArray();
  return payload.toByteArray();
}

// Puts the map together anew on each call; changing the result does not change the record. No
// value is returned when neither raw field nor other map exists.
std::optional<QMap<QString, QByteArray>> KvMT940Transaction::mt940_data_dict() const {
  const QByteArray data61 = bytes(Raw61);
  const QByteArray data86 = bytes(Raw86);
  if (data61.isNull() && data86.isNull() && !otherData_) return std::nullopt;
  QMap<QString, QByteArray> dict = otherData_ ? *otherData_ : QMap<QString, QByteArray>();
  if (!data61.isNull()) dict.insert(kKey61, data61);
  if (!data86.isNull()) dict.insert(kKey86, data86);
  return dict;
}

QByteArray KvMT940Transaction::mt940Data(const QString& key) const {
  if (key == kKey61) return bytes(Raw61);
  if (key == kKey86) return bytes(Raw86);
  return otherData_ ? otherData_->value(key) : QByteArray();
}

// Empty data is ignored and so cannot clear a field. A second call with the same key replaces the
// earlier data. "61" and "86" go to the packed buffer and never into `otherData_`, which is why
// `mt940Data` looks them up separately.
void KvMT940Transaction::addMT940DataForMT940Key(const QByteArray& data, const QString& key) {
  if (data.isEmpty() || key.isEmpty()) return;
  if (key == kKey61) {
    store(Raw61, 0, &data);
  } else if (key == kKey86) {
    store(Raw86, 0, &data);
  } else {
    if (!otherData_) otherData_ = std::make_unique<QMap<QString, QByteArray>>();
    otherData_->insert(key, data);
  }
}

// Gives the booking day as YYMMDD. The booking date has only MMDD, so its year is taken from the
// value date and corrected around the turn of the year; without a usable pair, other dates of the
// statement stand in, and a null text means none fitted.
QString KvMT940Transaction::completeBookingDateFromMT940Transaction(const KvMT940Transaction& t) {
  const QString booking = t.booking_date();
  const QString valuta = t.valuta_date();
  if (!booking.isEmpty() && !valuta.isEmpty() && booking.size() == 4) {
    // Booking "0102" with value date "231230" has months 1 and 12, so year 23 becomes 24 and the
    // result is "240102". Booking "1230" with "240102" goes the other way and gives "231230".
    const int bookingMonth = booking.left(2).toInt();
    const int valueYear = valuta.left(2).toInt();
    const int valueMonth = valuta.mid(2, 2).toInt();
    int year = valueYear;
    // An entry in January for a value date in autumn lies in the next year, an entry in autumn
    // for a value date in winter in the year before.
    if (valueMonth >= 9 && bookingMonth <= 3)
      year = valueYear + 1;
    else if (valueMonth < 4 && bookingMonth > 8)
      year = valueYear - 1;
    // Two digits cannot hold the year before 00 or after 99. The result is then null at once,
    // without trying the dates below.
    if (year < 0 || year > 99) return QString();
    return QStringLiteral("%1").arg(year, 2, 10, QLatin1Char('0')) + booking;
  }
  // Equal opening and closing dates mean the statement covers a single day, which is then taken as
  // the booking day. Otherwise the value date serves, provided it has all six characters.
  const QString opening = t.opening_saldo_date();
  const QString closing = t.closing_saldo_date();
  if (!opening.isEmpty() && !closing.isEmpty() && opening == closing) return opening;
  if (valuta.size() == 6) return valuta;
  return QString();
}

// Both sides need an amount, so a record without one does not even equal itself. Booking text,
// SEPA data, raw fields and the position within the day are not compared, so records differing
// only there count as equal.
bool KvMT940Transaction::isEqualToMT940Transaction(const KvMT940Transaction* other) const {
  if (!other || !amount_ || !other->amount_) return false;
  if (*amount_ != *other->amount_) return false;
  if (KvHBCIFieldComparison::differsWhenBothSet(booking_date(), other->booking_date()) ||
      KvHBCIFieldComparison::differsWhenBothSet(valuta_date(), other->valuta_date()) ||
      KvHBCIFieldComparison::differsWhenBothSet(opening_saldo_date(),
                                                other->opening_saldo_date()) ||
      KvHBCIFieldComparison::differsWhenBothSet(closing_saldo_date(),
                                                other->closing_saldo_date()) ||
      KvHBCIFieldComparison::differsWhenBothSet(currency(), other->currency()))
    return false;
  if (is_storno_ != other->is_storno_) return false;
  if (KvHBCIFieldComparison::differsWhenBothSet(bank_id(), other->bank_id()) ||
      KvHBCIFieldComparison::differsWhenBothSet(account_id(), other->account_id()) ||
      KvHBCIFieldComparison::differsWhenBothSet(account_id_of_transfer_partner(),
                                                other->account_id_of_transfer_partner()) ||
      KvHBCIFieldComparison::differsWhenBothSet(bank_id_of_transfer_partner(),
                                                other->bank_id_of_transfer_partner()) ||
      KvHBCIFieldComparison::differsWhenBothSet(primanota(), other->primanota()))
    return false;
  // This record's lists decide what is compared, so swapping the two records can change the
  // answer.
  if (listsDiffer(usage_texts(), other->usage_texts())) return false;
  if (listsDiffer(names_of_transfer_partner(), other->names_of_transfer_partner())) return false;
  return true;
}

// Parts appear when set, even if empty, because the checks ask for null. The text includes account
// numbers, partner names and raw statement data, which matters wherever it is written out.
QString KvMT940Transaction::description() const {
  QString text = QStringLiteral("MT940Transaction");
  if (!bank_id().isNull()) text += QStringLiteral(" Bank:") + bank_id();
  if (!account_id().isNull()) text += QStringLiteral(" Account:") + account_id();
  if (!opening_saldo_date().isNull())
    text += QStringLiteral(" OpeningSaldoDate:") + opening_saldo_date();
  if (!closing_saldo_date().isNull())
    text += QStringLiteral(" ClosingSaldoDate:") + closing_saldo_date();
  if (!valuta_date().isNull()) text += QStringLiteral(" ValutaDate:") + valuta_date();
  if (!booking_date().isNull()) text += QStringLiteral(" (BookingDate:%1)").arg(booking_date());
  if (amount_) text += QStringLiteral(" Amount:") + amount_->toString() + currency();
  if (!booking_text().isNull()) text += QStringLiteral(" BookingText:") + booking_text();
  if (!primanota().isNull()) text += QStringLiteral(" Primanota:") + primanota();
  if (const auto lines = usage_texts()) text += QStringLiteral(" Text:") + lines->join(QString());
  const std::optional<QStringList> names = names_of_transfer_partner();
  const bool hasNames = names.has_value();
  const bool hasPartnerAccount =
      !bank_id_of_transfer_partner().isNull() || !account_id_of_transfer_partner().isNull();
  if (hasNames || hasPartnerAccount) {
    text += QStringLiteral(" TransferPartner:");
    if (hasNames) {
      text += QLatin1Char('\'');
      // Neighbouring names share a quote: two names A and B appear as 'A'B'.
      for (const QString& name : *names) text += name + QLatin1Char('\'');
    }
    if (hasPartnerAccount) {
      // With only an account set, the bank part is empty and the result reads like "(-123)".
      text += QLatin1Char('(') + bank_id_of_transfer_partner();
      if (!account_id_of_transfer_partner().isNull())
        text += QLatin1Char('-') + account_id_of_transfer_partner();
      text += QLatin1Char(')');
    }
  }
  if (const auto raw = mt940_data_dict()) {
    text += QStringLiteral("MT940 Data:\n");
    for (const QByteArray& bytes : *raw) {
      // Raw bytes that are not valid UTF-8, such as a Latin-1 umlaut followed by a plain letter,
      // are left out instead of being shown garbled.
      if (bytes.isValidUtf8()) text += QString::fromUtf8(bytes) + QLatin1Char('\n');
    }
  }
  if (sepa_data_ && !sepa_data_->isEmpty()) {
    text += QStringLiteral("SEPA:");
    for (auto it = sepa_data_->cbegin(); it != sepa_data_->cend(); ++it)
      text += QStringLiteral(" [%1, %2]").arg(it.key(), it.value());
  }
  return text;
}

// The first name is the one `registerArchiveClass` registers, so the two must stay alike.
QStringList KvMT940Transaction::archiveClassChain() const {
  return {QStringLiteral("KvMT940Transaction"), QStringLiteral("NSObject")};
}

// Writes decoded values under fixed keys, so the packed layout can change without touching
// existing archives, whereas a renamed key would lose its value on reading. Absent values write no
// key, which keeps them apart from empty ones.
void KvMT940Transaction::encodeWithCoder(kvp::KeyedArchiver& coder) const {
  auto encodeText = [&coder](const QString& text, const char* key) {
    if (!text.isNull()) coder.encodeObject(text, QLatin1String(key));
  };
  encodeText(opening_saldo_date(), "opening_saldo_date");
  encodeText(closing_saldo_date(), "closing_saldo_date");
  encodeText(valuta_date(), "valuta_date");
  encodeText(booking_date(), "booking_date");
  if (amount_) coder.encodeObject(QVariant::fromValue(*amount_), QStringLiteral("amount"));
  encodeText(currency(), "currency");
  if (is_storno_) coder.encodeBool(true, QStringLiteral("is_storno"));
  encodeText(bank_id(), "bank_id");
  encodeText(account_id(), "account_id");
  encodeText(booking_text(), "booking_text");
  encodeText(primanota(), "primanota");
  if (const auto lines = usage_texts()) coder.encodeObject(*lines, QStringLiteral("usage_texts"));
  encodeText(bank_id_of_transfer_partner(), "bank_id_of_transfer_partner");
  encodeText(account_id_of_transfer_partner(), "account_id_of_transfer_partner");
  if (const auto names = names_of_transfer_partner())
    coder.encodeObject(*names, QStringLiteral("names_of_transfer_partner"));
  // The packed fields and the other map are written as one dictionary; reading splits them again
  // through `addMT940DataForMT940Key`.
  if (const auto raw = mt940_data_dict()) {
    QVariantMap dict;
    for (auto it = raw->cbegin(); it != raw->cend(); ++it) dict.insert(it.key(), it.value());
    coder.encodeObject(dict, QStringLiteral("mt940_data_dict"));
  }
  if (sepa_data_) {
    QVariantMap dict;
    for (auto it = sepa_data_->cbegin(); it != sepa_data_->cend(); ++it)
      dict.insert(it.key(), it.value());
    coder.encodeObject(dict, QStringLiteral("sepa_data"));
  }
  coder.encodeInt(indexPositionAtDay_, QStringLiteral("indexPositionAtDay"));
}

// Registers the function that rebuilds a record from the keys `encodeWithCoder` writes; a new
// field has to be added in both places.
void KvMT940Transaction::registerArchiveClass(kvp::KeyedUnarchiver& coder) {
  coder.registerClass(
      QStringLiteral("KvMT940Transaction"), [](kvp::KeyedUnarchiver& c) -> kvp::ArchivableObject {
        static const QStringList kText{QStringLiteral("NSString")};
        static const QStringList kTexts{QStringLiteral("NSArray"), QStringLiteral("NSString")};
        auto t = std::make_shared<KvMT940Transaction>();
        auto text = [&c](const char* key) {
          const QVariant v = c.decodeObjectForKey(QLatin1String(key), kText);
          // A missing text becomes null and not empty, the form that `encodeWithCoder` leaves out
          // when the record is archived again.
          return v.isValid() ? v.toString() : QString();
        };
        auto texts = [&c](const char* key) -> std::optional<QStringList> {
          const QVariant v = c.decodeObjectForKey(QLatin1String(key), kTexts);
          // A missing list stays without a value, while an archived empty list comes back as an
          // empty list.
          if (!v.isValid()) return std::nullopt;
          QStringList list;
          for (const QVariant& item : v.toList()) list.append(item.toString());
          return list;
        };
        t->setOpening_saldo_date(text("opening_saldo_date"));
        t->setClosing_saldo_date(text("closing_saldo_date"));
        t->setValuta_date(text("valuta_date"));
        t->setBooking_date(text("booking_date"));
        const QVariant amount =
            c.decodeObjectForKey(QStringLiteral("amount"), {QStringLiteral("NSDecimalNumber")});
        if (amount.canConvert<kvp::Decimal>() && amount.isValid())
          t->amount_ = amount.value<kvp::Decimal>();
        t->setCurrency(text("currency"));
        t->is_storno_ = c.decodeBoolForKey(QStringLiteral("is_storno"));
        t->setBank_id(text("bank_id"));
        t->setAccount_id(text("account_id"));
        t->setBooking_text(text("booking_text"));
        t->setPrimanota(text("primanota"));
        t->setUsage_texts(texts("usage_texts"));
        t->setBank_id_of_transfer_partner(text("bank_id_of_transfer_partner"));
        t->setAccount_id_of_transfer_partner(text("account_id_of_transfer_partner"));
        t->setNames_of_transfer_partner(texts("names_of_transfer_partner"));
        const QVariant raw =
            c.decodeObjectForKey(QStringLiteral("mt940_data_dict"),
                                 {QStringLiteral("NSDictionary"), QStringLiteral("NSData")});
        // Without an archived dictionary the map is empty and the loop adds nothing.
        const QVariantMap rawMap = raw.toMap();
        for (auto it = rawMap.cbegin(); it != rawMap.cend(); ++it)
          t->addMT940DataForMT940Key(it.value().toByteArray(), it.key());
        const QVariant sepa =
            c.decodeObjectForKey(QStringLiteral("sepa_data"),
                                 {QStringLiteral("NSDictionary"), QStringLiteral("NSString")});
        // An archived empty map is kept as set, so only a missing key leaves `sepa_data_` without
        // a value.
        if (sepa.isValid()) {
          QMap<QString, QString> map;
          const QVariantMap sepaMap = sepa.toMap();
          for (auto it = sepaMap.cbegin(); it != sepaMap.cend(); ++it)
            map.insert(it.key(), it.value().toString());
          t->sepa_data_ = map;
        }
        t->indexPositionAtDay_ = c.decodeIntForKey(QStringLiteral("indexPositionAtDay"));
        // Asked once after the last read: on failure the partly filled record is dropped and null
        // is returned in its place.
        if (c.hasFailed()) return nullptr;
        return t;
      });
}
