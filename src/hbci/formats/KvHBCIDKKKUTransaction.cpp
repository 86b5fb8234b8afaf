/*
 * Builds credit-card transaction records from parsed answer dictionaries, compares them and moves
 * them through keyed archives. The factory checks the required fields before it creates a record;
 * whatever else is missing stays unset. That difference between unset and empty runs through the
 * whole class: the comparison skips unset texts and amounts, encoding leaves their keys out, and
 * decoding turns a missing key back into an unset field. Encoding and decoding have to agree on
 * every key.
 */
#include "KvHBCIDKKKUTransaction.h"

#include "KeyedArchiver.h"
#include "KeyedUnarchiver.h"
#include "KvHBCIFieldComparison.h"
#include "KvHBCIKeys.h"

namespace {

// A text value of the dictionary; null when missing or not text.
QString textFor(const QVariantMap& dict, const QString& key) {
  const auto it = dict.constFind(key);
  if (it == dict.cend() || !it->isValid() || it->isNull()) return QString();
  // Only strings and byte arrays count as text; a number or a nested dictionary gives null. A text
  // that is present but empty is not null, so the isNull tests of the factory ask for presence and
  // not for content.
  if (it->metaType().id() == QMetaType::QString) return it->toString();
  if (it->metaType().id() == QMetaType::QByteArray) return QString::fromLatin1(it->toByteArray());
  return QString();
}

// Amounts of the answer carry a decimal comma.
std::optional<kvp::Decimal> commaNumber(const QString& text) {
  if (text.isEmpty()) return std::nullopt;
  bool ok = false;
  const kvp::Decimal value = kvp::Decimal::fromString(text, &ok, QLatin1Char(','));
  // Both checks turn an unreadable amount into none, so the factory rejects the entry or leaves
  // the field unset instead of storing a wrong number.
  if (!ok || value.isNaN()) return std::nullopt;
  return value;
}

// The signed amount of an amount dictionary (Betrag_Wert, negated for the mark "D").
std::optional<kvp::Decimal> signedAmount(const QVariantMap& amountDict) {
  auto amount = commaNumber(textFor(amountDict, KV_HBCI_KEY(Betrag_Wert)));
  // "12,50" with the mark "D" becomes -12.50; with another mark or none it stays positive.
  if (amount && textFor(amountDict, KV_HBCI_KEY(Betrag_SollHabenKennzeichen)) == QLatin1String("D"))
    amount = amount->negated();
  return amount;
}

}  // namespace

std::shared_ptr<KvHBCIDKKKUTransaction> KvHBCIDKKKUTransaction::createDkkkuTransactionFromDict(
    const QVariantMap& dict) {
  if (dict.isEmpty()) return nullptr;
  const QString receipt = textFor(dict, KV_HBCI_KEY(DIKKU_Umsatz_Belegdatum));
  const QString booking = textFor(dict, KV_HBCI_KEY(DIKKU_Umsatz_Buchungsdatum));
  // A missing entry gives an empty map, from which neither amount nor currency can be read, so the
  // check below rejects it too.
  const QVariantMap bookedDict = dict.value(KV_HBCI_KEY(DIKKU_Umsatz_BuchungsbetragDict)).toMap();
  const std::optional<kvp::Decimal> booked = signedAmount(bookedDict);
  const QString bookedCurrency = textFor(bookedDict, KV_HBCI_KEY(Betrag_Waehrung));
  if (receipt.isNull() || booking.isNull() || !booked || bookedCurrency.isNull()) return nullptr;

  // From here on nothing fails: a missing or unreadable optional field keeps its default.
  auto t = std::make_shared<KvHBCIDKKKUTransaction>();
  t->belegdatum_ = receipt;
  t->buchungsdatum_ = booking;
  t->buchungsBetrag_ = booked;
  t->buchungsBetragWaehrung_ = bookedCurrency;
  t->wertstellungsdatum_ = textFor(dict, KV_HBCI_KEY(DIKKU_Umsatz_Wertstellungsdatum));
  t->umsatzGetaetigtVon_ = textFor(dict, KV_HBCI_KEY(DIKKU_Umsatz_GetaetigtVon));
  const QVariant raw = dict.value(KV_HBCI_KEY(DIKKU_Umsatz_Original_Data));
  if (raw.isValid()) t->data_ = raw.toByteArray();

  const QString rate = textFor(dict, KV_HBCI_KEY(DIKKU_Umsatz_Umrechnungskurs));
  // The rate "1," equals the default of 1.0f, so it needs no parsing, and an unreadable rate keeps
  // that default as well. "1,25" gives 1.25f; the float makes the rate an approximation, unlike
  // the decimal amounts.
  if (!rate.isNull() && rate != QLatin1String("1,")) {
    if (const auto value = commaNumber(rate))
      t->umrechnungskurs_ = static_cast<float>(value->toDouble());
  }

  const auto original = dict.constFind(KV_HBCI_KEY(DIKKU_Umsatz_OriginalBetragDict));
  if (original != dict.cend()) {
    const QVariantMap originalDict = original->toMap();
    const auto amount = signedAmount(originalDict);
    const QString currency = textFor(originalDict, KV_HBCI_KEY(Betrag_Waehrung));
    // Amount and currency are taken only together, so the factory never sets an original amount
    // without its currency. The import dictionary kept below still holds an incomplete pair.
    if (amount && !currency.isNull()) {
      t->originalBetrag_ = amount;
      t->originalBetragWaehrung_ = currency;
    }
  }

  QStringList lines;
  for (int n = 1; n <= KvHBCIKey::DIKKU_DescriptionLines; ++n) {
    const QString base = textFor(dict, KvHBCIKey::DIKKU_DescriptionBaseText(n));
    const QString addition = textFor(dict, KvHBCIKey::DIKKU_DescriptionAddition(n));
    if (!base.isNull() && !addition.isNull())
      lines.append(base + QLatin1Char(' ') + addition);
    else if (!base.isNull())
      lines.append(base);
    else if (!addition.isNull())
      lines.append(addition);
  }
  // Without lines the field stays unset instead of holding an empty list, which makes the
  // comparison ignore descriptions.
  if (!lines.isEmpty()) t->transaktionsbeschreibungen_ = lines;

  t->laenderkennzeichen_ = textFor(dict, KV_HBCI_KEY(DIKKU_Umsatz_Laenderkennzeichen));
  const auto settled = dict.constFind(KV_HBCI_KEY(DIKKU_Umsatz_Abgerechnet));
  // A missing entry leaves the record marked as not settled.
  if (settled != dict.cend()) t->umsatzAbgerechnet_ = settled->toBool();
  t->buchungsreferenz_ = textFor(dict, KV_HBCI_KEY(DIKKU_Umsatz_Buchungsreferenz));
  t->gebuehrenschluessel_ = textFor(dict, KV_HBCI_KEY(DIKKU_Umsatz_Gebuehrenschluessel));
  t->abrechnungskennzeichen_ = textFor(dict, KV_HBCI_KEY(DIKKU_Umsatz_Abrechnungskennzeichen));
  t->umsatzGAABAREntgeldBuchungsreferenz_ =
      textFor(dict, KV_HBCI_KEY(DIKKU_Umsatz_GAA_BAR_Entgeld_Buchungsreferenz));
  t->umsatzAEEBuchungsreferenz_ = textFor(dict, KV_HBCI_KEY(DIKKU_Umsatz_AEE_Buchungsreferenz));
  // The whole entry is kept, including values the factory did not read. The map is implicitly
  // shared, so this does not copy its contents.
  t->originalDKKUImportDict_ = dict;
  return t;
}

QString KvHBCIDKKKUTransaction::title() const {
  return transaktionsbeschreibungen_ ? transaktionsbeschreibungen_->join(QLatin1Char(' '))
                                     : QString(QLatin1String(""));
}

// A tolerant match, not a strict equality: amounts and texts tell two records apart only when both
// sides have them. It is therefore not transitive. A record without a booking reference can match
// one with reference 1 and one with reference 2, though those two differ, so it does not suit keys
// or sets. Exchange rate, settled mark, raw data and import dictionary are not compared.
bool KvHBCIDKKKUTransaction::isEqualToDKKKUTransaction(const KvHBCIDKKKUTransaction* other) const {
  if (!other) return false;
  if (originalBetrag_ && other->originalBetrag_ && *originalBetrag_ != *other->originalBetrag_)
    return false;
  if (buchungsBetrag_ && other->buchungsBetrag_ && *buchungsBetrag_ != *other->buchungsBetrag_)
    return false;
  // Pointers avoid copying the strings. A new text field that should tell records apart has to be
  // added here.
  const std::pair<const QString*, const QString*> texts[] = {
      {&belegdatum_, &other->belegdatum_},
      {&buchungsdatum_, &other->buchungsdatum_},
      {&wertstellungsdatum_, &other->wertstellungsdatum_},
      {&originalBetragWaehrung_, &other->originalBetragWaehrung_},
      {&buchungsBetragWaehrung_, &other->buchungsBetragWaehrung_},
      {&umsatzGetaetigtVon_, &other->umsatzGetaetigtVon_},
      {&laenderkennzeichen_, &other->laenderkennzeichen_},
      {&buchungsreferenz_, &other->buchungsreferenz_},
      {&gebuehrenschluessel_, &other->gebuehrenschluessel_},
      {&abrechnungskennzeichen_, &other->abrechnungskennzeichen_},
      {&umsatzGAABAREntgeldBuchungsreferenz_, &other->umsatzGAABAREntgeldBuchungsreferenz_},
      {&umsatzAEEBuchungsreferenz_, &other->umsatzAEEBuchungsreferenz_},
  };
  for (const auto& [mine, theirs] : texts)
    if (KvHBCIFieldComparison::differsWhenBothSet(*mine, *theirs)) return false;
  // Lines set on this side must match in number, order and content, and unset lines on the other
  // side count as an empty list. Without lines here, those of the other record are not looked at.
  if (!transaktionsbeschreibungen_) return true;
  return *transaktionsbeschreibungen_ == other->transaktionsbeschreibungen_.value_or(QStringList());
}

QString KvHBCIDKKKUTransaction::description() const {
  QString text;
  // Each part brings its own leading blank, so without a booking date the text starts with one.
  if (!buchungsdatum_.isNull()) text += QStringLiteral("Date:") + buchungsdatum_;
  if (buchungsBetrag_) text += QStringLiteral(" Amount:") + buchungsBetrag_->toString();
  if (!buchungsBetragWaehrung_.isNull())
    text += QLatin1Char('[') + buchungsBetragWaehrung_ + QLatin1Char(']');
  if (transaktionsbeschreibungen_) text += QStringLiteral(" Title:") + title();
  return text;
}

QStringList KvHBCIDKKKUTransaction::archiveClassChain() const {
  // The first name has to stay the same as the one given to registerClass below.
  return {QStringLiteral("KvHBCIDKKKUTransaction"), QStringLiteral("NSObject")};
}

void KvHBCIDKKKUTransaction::encodeWithCoder(kvp::KeyedArchiver& coder) const {
  // A null text is stored by leaving its key out, which keeps it distinct from an empty one after
  // reading.
  auto text = [&coder](const QString& value, const char* key) {
    if (!value.isNull()) coder.encodeObject(value, QLatin1String(key));
  };
  text(belegdatum_, "belegD");
  text(buchungsdatum_, "bD");
  text(wertstellungsdatum_, "wD");
  if (originalBetrag_)
    coder.encodeObject(QVariant::fromValue(*originalBetrag_), QStringLiteral("oB"));
  text(originalBetragWaehrung_, "oBW");
  if (buchungsBetrag_)
    coder.encodeObject(QVariant::fromValue(*buchungsBetrag_), QStringLiteral("bB"));
  text(buchungsBetragWaehrung_, "bBW");
  // Rate and settled mark have no unset state and are written every time. The float survives the
  // way through double unchanged.
  coder.encodeDouble(umrechnungskurs_, QStringLiteral("uk"));
  text(umsatzGetaetigtVon_, "uGV");
  if (transaktionsbeschreibungen_)
    coder.encodeObject(*transaktionsbeschreibungen_, QStringLiteral("tb"));
  text(laenderkennzeichen_, "lk");
  coder.encodeBool(umsatzAbgerechnet_, QStringLiteral("uA"));
  text(buchungsreferenz_, "br");
  text(gebuehrenschluessel_, "gs");
  text(abrechnungskennzeichen_, "ak");
  text(umsatzGAABAREntgeldBuchungsreferenz_, "uGAABAREBr");
  text(umsatzAEEBuchungsreferenz_, "uAEEBr");
  if (originalDKKUImportDict_)
    coder.encodeObject(*originalDKKUImportDict_, QStringLiteral("oDKKKUID"));
  if (!data_.isNull()) coder.encodeObject(data_, QStringLiteral("data"));
}

// The registered function reads the same keys that encodeWithCoder writes. Renaming a key on both
// sides would still lose the field in archives already stored. Each object is read with a list of
// the classes accepted for it.
void KvHBCIDKKKUTransaction::registerArchiveClass(kvp::KeyedUnarchiver& coder) {
  coder.registerClass(
      QStringLiteral("KvHBCIDKKKUTransaction"),
      [](kvp::KeyedUnarchiver& c) -> kvp::ArchivableObject {
        static const QStringList kText{QStringLiteral("NSString")};
        // The import dictionary holds nested dictionaries and values of several types, so the
        // classes of its contents are listed along with the container.
        static const QStringList kPlain{
            QStringLiteral("NSDictionary"),   QStringLiteral("NSArray"), QStringLiteral("NSString"),
            QStringLiteral("NSNumber"),       QStringLiteral("NSData"),  QStringLiteral("NSDate"),
            QStringLiteral("NSDecimalNumber")};
        auto t = std::make_shared<KvHBCIDKKKUTransaction>();
        auto text = [&c](const char* key) {
          const QVariant v = c.decodeObjectForKey(QLatin1String(key), kText);
          return v.isValid() ? v.toString() : QString();
        };
        auto decimal = [&c](const char* key) -> std::optional<kvp::Decimal> {
          const QVariant v =
              c.decodeObjectForKey(QLatin1String(key), {QStringLiteral("NSDecimalNumber")});
          // A missing amount stays unset and does not become zero, because the comparison would
          // take zero for a real amount.
          if (!v.isValid()) return std::nullopt;
          return v.value<kvp::Decimal>();
        };
        t->belegdatum_ = text("belegD");
        t->buchungsdatum_ = text("bD");
        t->wertstellungsdatum_ = text("wD");
        t->originalBetrag_ = decimal("oB");
        t->originalBetragWaehrung_ = text("oBW");
        t->buchungsBetrag_ = decimal("bB");
        t->buchungsBetragWaehrung_ = text("bBW");
        t->umrechnungskurs_ = static_cast<float>(c.decodeDoubleForKey(QStringLiteral("uk")));
        t->umsatzGetaetigtVon_ = text("uGV");
        const QVariant lines = c.decodeObjectForKey(
            QStringLiteral("tb"), {QStringLiteral("NSArray"), QStringLiteral("NSString")});
        // A stored empty list stays a set field; only a missing key leaves the descriptions unset.
        if (lines.isValid()) {
          QStringList list;
          for (const QVariant& line : lines.toList()) list.append(line.toString());
          t->transaktionsbeschreibungen_ = list;
        }
        t->laenderkennzeichen_ = text("lk");
        t->umsatzAbgerechnet_ = c.decodeBoolForKey(QStringLiteral("uA"));
        t->buchungsreferenz_ = text("br");
        t->gebuehrenschluessel_ = text("gs");
        t->abrechnungskennzeichen_ = text("ak");
        t->umsatzGAABAREntgeldBuchungsreferenz_ = text("uGAABAREBr");
        t->umsatzAEEBuchungsreferenz_ = text("uAEEBr");
        const QVariant original = c.decodeObjectForKey(QStringLiteral("oDKKKUID"), kPlain);
        // Anything but a map, including the invalid value of a missing key, leaves the field
        // unset.
        if (original.metaType().id() == QMetaType::QVariantMap)
          t->originalDKKUImportDict_ = original.toMap();
        const QVariant data =
            c.decodeObjectForKey(QStringLiteral("data"), {QStringLiteral("NSData")});
        if (data.isValid()) t->data_ = data.toByteArray();
        // The reads above do not check for errors one by one. This single check at the end
        // discards the record if the coder has failed, so no half-read record gets out.
        if (c.hasFailed()) return nullptr;
        return t;
      });
}
