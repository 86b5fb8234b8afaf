/*
 * Checks how a parsed credit card entry becomes a transaction object, how two such objects
 * compare, and whether an object survives archiving. The tests start from the same complete
 * dictionary and remove or replace single values to separate required from optional ones. The
 * archive is read twice: by Python's plistlib, to pin the stored keys and value forms
 * independently, and by the program's own unarchiver for the round trip.
 */
#include <gtest/gtest.h>

#include "QtPrinting.h"

#include "KeyedArchiver.h"
#include "KeyedUnarchiver.h"
#include "KvHBCIDKKKUTransaction.h"
#include "PythonOracle.h"

namespace {

// A null argument leaves its key out of the dictionary, which lets a case test a missing value
// rather than an empty one.
QVariantMap amountDict(const char* value, const char* currency, const char* mark) {
  QVariantMap d;
  if (value) d.insert(QStringLiteral("Betrag_Wert"), QString::fromLatin1(value));
  if (currency) d.insert(QStringLiteral("Betrag_Waehrung"), QString::fromLatin1(currency));
  if (mark) d.insert(QStringLiteral("Betrag_SollHabenKennzeichen"), QString::fromLatin1(mark));
  return d;
}

// One DIKKU transaction as the FinTS parser hands it over.
QVariantMap cardEntry() {
  // Receipt, booking and value date differ on purpose, so a mix-up of the three shows in the
  // assertions. The second description has an addition but no base text.
  return QVariantMap{
      {QStringLiteral("DIKKU_Umsatz_GetaetigtVon"), QStringLiteral("MAX MUSTER")},
      {QStringLiteral("DIKKU_Umsatz_Belegdatum"), QStringLiteral("20150102")},
      {QStringLiteral("DIKKU_Umsatz_Buchungsdatum"), QStringLiteral("20150104")},
      {QStringLiteral("DIKKU_Umsatz_Wertstellungsdatum"), QStringLiteral("20150105")},
      {QStringLiteral("DIKKU_Umsatz_BuchungsbetragDict"), amountDict("12,50", "EUR", "D")},
      {QStringLiteral("DIKKU_Umsatz_OriginalBetragDict"), amountDict("13,6", "USD", "D")},
      {QStringLiteral("DIKKU_Umsatz_Umrechnungskurs"), QStringLiteral("1,0875")},
      {QStringLiteral("DIKKU_Umsatz_Transaktionbeschreibung_Grundtext_1"), QStringLiteral("HOTEL")},
      {QStringLiteral("DIKKU_Umsatz_Transaktionbeschreibung_Zusatz_1"), QStringLiteral("PARIS")},
      {QStringLiteral("DIKKU_Umsatz_Transaktionbeschreibung_Zusatz_2"), QStringLiteral("FR")},
      {QStringLiteral("DIKKU_Umsatz_Laenderkennzeichen"), QStringLiteral("FR")},
      {QStringLiteral("DIKKU_Umsatz_Abgerechnet"), true},
      {QStringLiteral("DIKKU_Umsatz_Buchungsreferenz"), QStringLiteral("REF1")},
      {QStringLiteral("DIKKU_Umsatz_Gebuehrenschluessel"), QStringLiteral("G1")},
      {QStringLiteral("DIKKU_Umsatz_Abrechnungskennzeichen"), QStringLiteral("A1")},
      {QStringLiteral("DIKKU_Umsatz_GAA_BAR_Entgeld_Buchungsreferenz"), QStringLiteral("GAA1")},
      {QStringLiteral("DIKKU_Umsatz_AEE_Buchungsreferenz"), QStringLiteral("AEE1")},
      {QStringLiteral("DIKKU_Umsatz_Original_Data"), QByteArray("raw+bytes")},
  };
}

}  // namespace

TEST(KvHBCIDKKKUTransaction, FromDictionary) {
  const auto t = KvHBCIDKKKUTransaction::createDkkkuTransactionFromDict(cardEntry());
  ASSERT_TRUE(t);
  // The mark supplies the sign: "12,50" with "D" becomes -12.5, and with "C" it becomes 12.5.
  EXPECT_EQ(t->buchungsBetrag()->toString(), QStringLiteral("-12.5"));
  EXPECT_EQ(t->buchungsBetragWaehrung(), QStringLiteral("EUR"));
  EXPECT_EQ(t->originalBetrag()->toString(), QStringLiteral("-13.6"));
  EXPECT_EQ(t->originalBetragWaehrung(), QStringLiteral("USD"));
  EXPECT_FLOAT_EQ(t->umrechnungskurs(), 1.0875f);
  // Base text and addition of the same number are joined by a space. Number 2 has only its
  // addition, so "FR" stands alone; the title then joins the entries to "HOTEL PARIS FR".
  EXPECT_EQ(t->transaktionsbeschreibungen(),
            (QStringList{QStringLiteral("HOTEL PARIS"), QStringLiteral("FR")}));
  EXPECT_EQ(t->title(), QStringLiteral("HOTEL PARIS FR"));
  // Sorting uses the booking date, not the earlier receipt date 20150102.
  EXPECT_EQ(t->sort_date(), QStringLiteral("20150104"));
  EXPECT_EQ(t->wertstellungsdatum(), QStringLiteral("20150105"));
  EXPECT_EQ(t->laenderkennzeichen(), QStringLiteral("FR"));
  EXPECT_TRUE(t->umsatzAbgerechnet());
  EXPECT_EQ(t->umsatzAEEBuchungsreferenz(), QStringLiteral("AEE1"));
  EXPECT_EQ(t->data(), QByteArray("raw+bytes"));
  // The source dictionary is kept whole, including values that also have their own field.
  EXPECT_EQ(t->originalDKKUImportDict(), cardEntry());
  EXPECT_EQ(t->description(),
            QStringLiteral("Date:20150104 Amount:-12.5[EUR] Title:HOTEL PARIS FR"));
}

TEST(KvHBCIDKKKUTransaction, OptionalAndMissingValues) {
  struct Row {
    const char* name;
    // Edits a fresh copy of the full entry, so each row differs from a valid record in one respect
    // only.
    std::function<void(QVariantMap&)> change;
    // False means the factory must return null: receipt date, booking date, a readable booking
    // amount and its currency are all required.
    bool made;
  };
  const Row rows[] = {
      {"no receipt date",
       [](QVariantMap& d) { d.remove(QStringLiteral("DIKKU_Umsatz_Belegdatum")); }, false},
      {"no booking date",
       [](QVariantMap& d) { d.remove(QStringLiteral("DIKKU_Umsatz_Buchungsdatum")); }, false},
      {"unreadable amount",
       [](QVariantMap& d) {
         d.insert(QStringLiteral("DIKKU_Umsatz_BuchungsbetragDict"), amountDict("x", "EUR", "C"));
       },
       false},
      {"no currency",
       [](QVariantMap& d) {
         d.insert(QStringLiteral("DIKKU_Umsatz_BuchungsbetragDict"),
                  amountDict("1,", nullptr, "C"));
       },
       false},
      {"credit",
       [](QVariantMap& d) {
         d.insert(QStringLiteral("DIKKU_Umsatz_BuchungsbetragDict"),
                  amountDict("12,50", "EUR", "C"));
       },
       true},
  };
  for (const Row& row : rows) {
    QVariantMap d = cardEntry();
    row.change(d);
    EXPECT_EQ(KvHBCIDKKKUTransaction::createDkkkuTransactionFromDict(d) != nullptr, row.made)
        << row.name;
  }
  // An empty dictionary must also give null instead of an empty transaction.
  EXPECT_FALSE(KvHBCIDKKKUTransaction::createDkkkuTransactionFromDict(QVariantMap()));

  // This entry lacks optional values only, so a transaction must still be made.
  QVariantMap d = cardEntry();
  d.insert(QStringLiteral("DIKKU_Umsatz_BuchungsbetragDict"), amountDict("12,50", "EUR", "C"));
  // A number that ends in its decimal comma is accepted: "1," reads as 1.0.
  d.insert(QStringLiteral("DIKKU_Umsatz_Umrechnungskurs"), QStringLiteral("1,"));
  // Unlike the booking amount, an original amount without currency does not reject the record.
  // Amount and currency are then both left unset.
  d.insert(QStringLiteral("DIKKU_Umsatz_OriginalBetragDict"), amountDict("13,6", nullptr, "D"));
  // Removes the numbered texts 1 to 4, after which the list is absent rather than empty and the
  // title has no characters.
  for (int n = 1; n <= 4; ++n) {
    d.remove(QStringLiteral("DIKKU_Umsatz_Transaktionbeschreibung_Grundtext_%1").arg(n));
    d.remove(QStringLiteral("DIKKU_Umsatz_Transaktionbeschreibung_Zusatz_%1").arg(n));
  }
  d.remove(QStringLiteral("DIKKU_Umsatz_Abgerechnet"));
  const auto t = KvHBCIDKKKUTransaction::createDkkkuTransactionFromDict(d);
  ASSERT_TRUE(t);
  EXPECT_EQ(t->buchungsBetrag()->toString(), QStringLiteral("12.5"));
  EXPECT_EQ(t->umrechnungskurs(), 1.0f);
  EXPECT_FALSE(t->originalBetrag().has_value());
  EXPECT_TRUE(t->originalBetragWaehrung().isNull());
  EXPECT_FALSE(t->transaktionsbeschreibungen().has_value());
  EXPECT_EQ(t->title(), QString());
  EXPECT_FALSE(t->umsatzAbgerechnet());
}

TEST(KvHBCIDKKKUTransaction, Equality) {
  const auto a = KvHBCIDKKKUTransaction::createDkkkuTransactionFromDict(cardEntry());
  const auto b = KvHBCIDKKKUTransaction::createDkkkuTransactionFromDict(cardEntry());
  EXPECT_TRUE(a->isEqualToDKKKUTransaction(b.get()));
  EXPECT_FALSE(a->isEqualToDKKKUTransaction(nullptr));
  b->setUmrechnungskurs(2.0f);  // not compared
  EXPECT_TRUE(a->isEqualToDKKKUTransaction(b.get()));
  b->setBuchungsreferenz(QStringLiteral("OTHER"));
  EXPECT_FALSE(a->isEqualToDKKKUTransaction(b.get()));
  // Comparison is not symmetric. A value that is unset in the object being asked is skipped, so b,
  // now without reference and descriptions, accepts a, while a still has both and rejects b.
  // Callers must mind which side they ask.
  b->setBuchungsreferenz(QString());
  b->setTransaktionsbeschreibungen(std::nullopt);
  EXPECT_FALSE(a->isEqualToDKKKUTransaction(b.get()));
  EXPECT_TRUE(b->isEqualToDKKKUTransaction(a.get()));
}

TEST(KvHBCIDKKKUTransaction, ArchiveReadByPlistlib) {
  const auto t = KvHBCIDKKKUTransaction::createDkkkuTransactionFromDict(cardEntry());
  const QByteArray archive =
      kvp::KeyedArchiver::archivedDataWithRootObject(kvp::ArchivableObject(t));
  ASSERT_FALSE(archive.isEmpty());
  // The short key names checked below are the stored format; renaming one would make existing
  // archives unreadable for that field.
  const QJsonObject read = archiveReadByPlistlib(archive);
  EXPECT_EQ(read.value("$class").toString(), QStringLiteral("KvHBCIDKKKUTransaction"));
  // Amounts are stored as decimal objects, which keeps -12.5 exact.
  EXPECT_EQ(read.value("bB").toObject().value("$decimal").toString(), QStringLiteral("-12.5"));
  EXPECT_EQ(read.value("oBW").toString(), QStringLiteral("USD"));
  // The rate is a float, so reading it as a double needs a tolerance.
  EXPECT_NEAR(read.value("uk").toDouble(), 1.0875, 1e-6);
  EXPECT_EQ(read.value("uA").toBool(), true);
  EXPECT_EQ(read.value("wD").toString(), QStringLiteral("20150105"));
  EXPECT_EQ(read.value("lk").toString(), QStringLiteral("FR"));
  EXPECT_EQ(read.value("uGAABAREBr").toString(), QStringLiteral("GAA1"));
  EXPECT_EQ(read.value("uAEEBr").toString(), QStringLiteral("AEE1"));
  EXPECT_EQ(read.value("data").toObject().value("$data").toString(),
            QString::fromLatin1(QByteArray("raw+bytes").toHex()));
  EXPECT_EQ(read.value("oDKKKUID").toObject().value("DIKKU_Umsatz_Buchungsreferenz").toString(),
            QStringLiteral("REF1"));

  kvp::KeyedUnarchiver coder(archive);
  // The class is registered with the coder before decoding, so that the archived class name can be
  // resolved to a C++ type.
  KvHBCIDKKKUTransaction::registerArchiveClass(coder);
  // The cast gives null when the decoded root is of another class, which the assertion below
  // catches.
  const auto back = std::dynamic_pointer_cast<KvHBCIDKKKUTransaction>(
      coder.decodeTopLevelObject({QStringLiteral("KvHBCIDKKKUTransaction")})
          .value<kvp::ArchivableObject>());
  ASSERT_TRUE(back);
  EXPECT_TRUE(back->isEqualToDKKKUTransaction(t.get()));
  EXPECT_EQ(back->description(), t->description());
  // Equality ignores the exchange rate, so the round trip has to check it separately.
  EXPECT_EQ(back->umrechnungskurs(), t->umrechnungskurs());
  EXPECT_EQ(back->data(), t->data());
  EXPECT_EQ(back->originalDKKUImportDict(), t->originalDKKUImportDict());

  // A minimal record: only the always-written keys besides the set ones.
  KvHBCIDKKKUTransaction empty;
  // The inner pointer owns nothing and merely refers to the stack object, so releasing it deletes
  // nothing. The object must therefore outlive the archiving call.
  const QJsonObject emptyRead =
      archiveReadByPlistlib(kvp::KeyedArchiver::archivedDataWithRootObject(
          kvp::ArchivableObject(kvp::ArchivableObject(), &empty)));
  QStringList keys = emptyRead.keys();
  keys.sort();
  // The settled flag and the rate are plain values without an unset state, so they are written
  // even here; unset texts, dates and amounts leave no key.
  EXPECT_EQ(keys,
            (QStringList{QStringLiteral("$class"), QStringLiteral("uA"), QStringLiteral("uk")}));
}
