/*
 * Reads, compares, prints and archives a payee whose nine texts are kept in one table that ties
 * each OFX element to its archive key and member. Parsing, encoding and decoding loop over that
 * table, so a text added there takes part in all three, while the address methods and the
 * comparison name their members directly. Throughout, a null text means the element was absent,
 * which differs from one present but empty.
 */
#include "KvOFXPayee.h"

#include "KeyedArchiver.h"
#include "KeyedUnarchiver.h"

// The second column is the key in stored archives: changing one makes that text unreadable in
// archives already written.
const KvOFXPayee::Field KvOFXPayee::fields[9] = {
    {"NAME", "name", &KvOFXPayee::name_},
    {"ADDR1", "addr1", &KvOFXPayee::addr1_},
    {"ADDR2", "addr2", &KvOFXPayee::addr2_},
    {"ADDR3", "addr3", &KvOFXPayee::addr3_},
    {"CITY", "city", &KvOFXPayee::city_},
    {"STATE", "state", &KvOFXPayee::state_},
    {"POSTALCODE", "pC", &KvOFXPayee::postalCode_},
    {"COUNTRY", "country", &KvOFXPayee::country_},
    {"PHONENUMBER", "pN", &KvOFXPayee::phoneNumber_},
};

KvOFXPayee::KvOFXPayee(const QVariantMap& parseDict) : KvOFXAggregate(parseDict) {
  for (const Field& f : fields)
    if (const auto text = textValue(parseDict, QLatin1String(f.element))) this->*f.member = *text;
  // The OFX standard names the payee's phone PHONE; banks send that element.
  if (phoneNumber_.isNull())
    if (const auto text = textValue(parseDict, QStringLiteral("PHONE"))) phoneNumber_ = *text;
}

QString KvOFXPayee::address() const {
  // Starts as empty rather than null, so a payee without address lines gives "".
  QString text = QStringLiteral("");
  // A flag rather than a test for empty text: an empty but present ADDR1 followed by "Hill Rd"
  // gives "\nHill Rd". With ADDR2 absent, "1 Main St" and "Flat 4" give "1 Main St\nFlat 4".
  bool first = true;
  for (const QString* line : {&addr1_, &addr2_, &addr3_}) {
    if (line->isNull()) continue;
    if (!first) text += QLatin1Char('\n');
    text += *line;
    first = false;
  }
  return text;
}

QStringList KvOFXPayee::addressLines() const {
  QStringList lines;
  for (const QString* line : {&addr1_, &addr2_, &addr3_})
    if (!line->isNull()) lines.append(*line);
  return lines;
}

bool KvOFXPayee::isEqualToOFXPayee(const KvOFXPayee* other) const {
  if (!other) return false;
  // A text missing on either side counts as agreement. Equality is therefore not transitive: a
  // payee without a city matches both one in "Bonn" and one in "Kiel".
  auto differ = [](const QString& a, const QString& b) {
    return !a.isNull() && !b.isNull() && a != b;
  };
  if (differ(name_, other->name_) || differ(city_, other->city_) || differ(state_, other->state_) ||
      differ(postalCode_, other->postalCode_) || differ(country_, other->country_) ||
      differ(phoneNumber_, other->phoneNumber_))
    return false;
  // Stricter than the texts above: an address line present on one side alone makes the payees
  // differ.
  return address() == other->address();
}

QStringList KvOFXPayee::archiveClassChain() const {
  return {QStringLiteral("KvOFXPayee"), QStringLiteral("KvOFXAggregate"),
          QStringLiteral("NSObject")};
}

void KvOFXPayee::encodeWithCoder(kvp::KeyedArchiver& coder) const {
  KvOFXAggregate::encodeWithCoder(coder);
  // Null texts are left out, so their keys are absent from the archive; empty ones are written.
  for (const Field& f : fields)
    if (!(this->*f.member).isNull()) coder.encodeObject(this->*f.member, QLatin1String(f.key));
}

void KvOFXPayee::registerArchiveClass(kvp::KeyedUnarchiver& coder) {
  coder.registerClass(QStringLiteral("KvOFXPayee"),
                      [](kvp::KeyedUnarchiver& c) -> kvp::ArchivableObject {
                        static const QStringList kText{QStringLiteral("NSString")};
                        auto payee = std::make_shared<KvOFXPayee>();
                        payee->decodeBase(c);
                        for (const Field& f : fields) {
                          // Any value that is not a string leaves the member null, as if the
                          // element had been absent.
                          const QVariant v = c.decodeObjectForKey(QLatin1String(f.key), kText);
                          if (v.typeId() == QMetaType::QString) (*payee).*f.member = v.toString();
                        }
                        // Checked once after all reads, so a failure at any key discards the whole
                        // payee.
                        if (c.hasFailed()) return nullptr;
                        return payee;
                      });
}
