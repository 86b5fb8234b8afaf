/*
 * Checks transaction and balance records of MT940 bank statements: how a booking date gets its
 * year, when two transactions count as equal, what their descriptions print, and whether fields
 * survive storage and archiving. Two helpers feed the tests: one builds a transaction from its two
 * dates, the other archives a transaction and decodes it again. The archive test also hands the
 * same bytes to a Python reader, so a mistake shared by archiver and unarchiver would still show
 * up. Each test builds its own records, so they can run in any order.
 */
#include <gtest/gtest.h>

#include "QtPrinting.h"

#include "KeyedArchiver.h"
#include "KeyedUnarchiver.h"
#include "KvMT940Balance.h"
#include "KvMT940Transaction.h"
#include "PythonOracle.h"

#include <QtCore/QJsonArray>

namespace {

// A null argument leaves that date unset, which differs from setting an empty text.
std::shared_ptr<KvMT940Transaction> dated(const char* booking, const char* valuta) {
  auto t = std::make_shared<KvMT940Transaction>();
  if (booking) t->setBooking_date(QString::fromLatin1(booking));
  if (valuta) t->setValuta_date(QString::fromLatin1(valuta));
  return t;
}

// Returns null when the decoded root is not a KvMT940Transaction, so callers assert the result
// before using it. The raw bytes go to the optional second argument for further checks.
std::shared_ptr<KvMT940Transaction> roundTrip(const KvMT940Transaction& t,
                                              QByteArray* archive = nullptr) {
  // The aliasing constructor with an empty owner gives a pointer that owns nothing, so the
  // caller's object is not deleted here. It must outlive this call. The const_cast is needed only
  // because the pointer type is non-const.
  const kvp::ArchivableObject self(kvp::ArchivableObject(), const_cast<KvMT940Transaction*>(&t));
  const QByteArray data = kvp::KeyedArchiver::archivedDataWithRootObject(self);
  if (archive) *archive = data;
  kvp::KeyedUnarchiver coder(data);
  // The class has to be known to the coder before the root object is decoded.
  KvMT940Transaction::registerArchiveClass(coder);
  const QVariant root = coder.decodeTopLevelObject({QStringLiteral("KvMT940Transaction")});
  return std::dynamic_pointer_cast<KvMT940Transaction>(root.value<kvp::ArchivableObject>());
}

}  // namespace

TEST(KvMT940Transaction, CompleteBookingDate) {
  struct Row {
    const char* booking;
    const char* valuta;
    const char* expected;  // nullptr: none
  };
  // Booking dates are MMDD, valuta dates YYMMDD, and the year comes from the valuta date. A gap of
  // six months already moves it: 0315 against 150910 gives 160315, although 150315 is nearer in
  // days (179 against 187). Results outside the two-digit years, such as 0105 after 991229, give
  // none. A missing or three-character booking date falls back to the valuta date, provided that
  // one is complete.
  const Row rows[] = {
      {"1230", "150102", "141230"},  {"0102", "141231", "150102"}, {"0915", "150310", "140915"},
      {"0315", "150910", "160315"},  {"0615", "150610", "150615"}, {"0105", "991229", nullptr},
      {"1231", "000102", nullptr},   {"0105", "091229", "100105"}, {"1231", "100102", "091231"},
      {nullptr, "150104", "150104"}, {nullptr, "1501", nullptr},   {"012", "150104", "150104"},
  };
  for (const Row& row : rows) {
    // The booking text may be null, and std::string must not be built from a null pointer, hence
    // the dash.
    SCOPED_TRACE(std::string(row.booking ? row.booking : "-") + "/" + row.valuta);
    const QString day = KvMT940Transaction::completeBookingDateFromMT940Transaction(
        *dated(row.booking, row.valuta));
    if (row.expected)
      EXPECT_EQ(day, QLatin1String(row.expected));
    else
      EXPECT_TRUE(day.isNull()) << day.toStdString();
  }
  // Without a booking date, opening and closing saldo dates that agree take precedence over the
  // valuta date: 150105 wins over 150104.
  auto t = dated(nullptr, "150104");
  t->setOpening_saldo_date(QStringLiteral("150105"));
  t->setClosing_saldo_date(QStringLiteral("150105"));
  EXPECT_EQ(KvMT940Transaction::completeBookingDateFromMT940Transaction(*t),
            QStringLiteral("150105"));
}

TEST(KvMT940Transaction, RawData) {
  KvMT940Transaction t;
  // Empty data or a null key stores nothing, so the dictionary stays unset rather than becoming an
  // empty one.
  t.addMT940DataForMT940Key(QByteArray(), QStringLiteral("61"));
  t.addMT940DataForMT940Key(QByteArray("x"), QString());
  EXPECT_FALSE(t.mt940_data_dict().has_value());
  t.addMT940DataForMT940Key("a", QStringLiteral("61"));
  // A second value under the same key replaces the first; it is not appended.
  t.addMT940DataForMT940Key("b", QStringLiteral("61"));
  t.addMT940DataForMT940Key("c", QStringLiteral("other"));
  const QMap<QString, QByteArray> expected{{QStringLiteral("61"), "b"},
                                           {QStringLiteral("other"), "c"}};
  EXPECT_EQ(t.mt940_data_dict(), expected);
}

TEST(KvMT940Transaction, Equality) {
  auto a = dated("0102", "150102");
  auto b = dated("0102", "150102");
  EXPECT_FALSE(a->isEqualToMT940Transaction(b.get()));  // no amounts
  // 15 × 10^-1 and 150 × 10^-2 are both 1.5, so amounts compare by value and not by their digits
  // and exponent.
  a->setAmount(kvp::Decimal(15, -1, false));
  b->setAmount(kvp::Decimal(150, -2, false));
  EXPECT_TRUE(a->isEqualToMT940Transaction(b.get()));
  EXPECT_FALSE(a->isEqualToMT940Transaction(nullptr));
  b->setBank_id(QStringLiteral("X"));  // set on one side only
  EXPECT_TRUE(a->isEqualToMT940Transaction(b.get()));
  a->setUsage_texts(QStringList{QStringLiteral("A")});
  EXPECT_FALSE(a->isEqualToMT940Transaction(b.get()));
  EXPECT_TRUE(b->isEqualToMT940Transaction(a.get()));  // only this side's list is compared
  b->setUsage_texts(QStringList{QStringLiteral("A")});
  EXPECT_TRUE(a->isEqualToMT940Transaction(b.get()));
  b->setIs_storno(true);
  EXPECT_FALSE(a->isEqualToMT940Transaction(b.get()));
}

TEST(KvMT940Transaction, Descriptions) {
  KvMT940Transaction t;
  t.setBank_id(QStringLiteral("B"));
  t.setValuta_date(QStringLiteral("150102"));
  t.setBooking_date(QStringLiteral("0102"));
  t.setAmount(kvp::Decimal(125, -1, true));
  t.setCurrency(QStringLiteral("EUR"));
  // Usage texts are joined without a separator (AB), partner names with an apostrophe
  // (Max'Muster). The partner's bank id is unset, so nothing stands before the dash in (-123).
  t.setUsage_texts(QStringList{QStringLiteral("A"), QStringLiteral("B")});
  t.setNames_of_transfer_partner(QStringList{QStringLiteral("Max"), QStringLiteral("Muster")});
  t.setAccount_id_of_transfer_partner(QStringLiteral("123"));
  t.addMT940DataForMT940Key("61data", QStringLiteral("61"));
  // A lone 0xff byte is not valid UTF-8; the expected description has no line for this entry.
  t.addMT940DataForMT940Key("\xff", QStringLiteral("86"));
  EXPECT_EQ(t.description(),
            QStringLiteral(
                "MT940Transaction Bank:B ValutaDate:150102 (BookingDate:0102) "
                "Amount:-12.5EUR Text:AB TransferPartner:'Max'Muster'(-123)MT940 Data:\n61data\n"));
  // An unset amount drops its whole part from the text, while an unset count is printed as
  // unknown.
  KvMT940Balance balance;
  balance.setMt940_type(QStringLiteral("62F"));
  balance.setDate(QStringLiteral("150102"));
  EXPECT_EQ(balance.description(),
            QStringLiteral("MT940Balance Typ:62F Date:150102 CountOfTransactions:unknown"));
  balance.setCountOfTransactions(3);
  balance.setAmount(kvp::Decimal(1));
  balance.setCurrency(QStringLiteral("EUR"));
  EXPECT_EQ(balance.description(),
            QStringLiteral("MT940Balance Typ:62F Date:150102 Amount:1EUR CountOfTransactions:3"));
}

TEST(KvMT940Transaction, ArchiveReadByPlistlib) {
  KvMT940Transaction full;
  full.setOpening_saldo_date(QStringLiteral("150101"));
  full.setClosing_saldo_date(QStringLiteral("150102"));
  full.setValuta_date(QStringLiteral("150102"));
  full.setBooking_date(QStringLiteral("0102"));
  full.setAmount(kvp::Decimal(12345, -2, true));
  full.setCurrency(QStringLiteral("EUR"));
  full.setIs_storno(true);
  full.setBank_id(QStringLiteral("10020030"));
  full.setAccount_id(QStringLiteral("1234567"));
  full.setBooking_text(QStringLiteral("GUTSCHRIFT"));
  full.setPrimanota(QStringLiteral("931"));
  // The null first entry checks that a list with a gap can be archived.
  full.setUsage_texts(QStringList{QString(), QStringLiteral("Miete")});
  full.setBank_id_of_transfer_partner(QStringLiteral("TESTDEFF"));
  full.setAccount_id_of_transfer_partner(QStringLiteral("DE00"));
  full.setNames_of_transfer_partner(QStringList{QStringLiteral("Müller")});
  full.addMT940DataForMT940Key("150102C1,NMSC", QStringLiteral("61"));
  full.setSepa_data(QMap<QString, QString>{{QStringLiteral("EREF"), QStringLiteral("4711")}});
  full.setIndexPositionAtDay(2);
  QByteArray archive;
  const auto back = roundTrip(full, &archive);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->description(), full.description());
  EXPECT_TRUE(back->isEqualToMT940Transaction(&full));
  EXPECT_EQ(back->sepa_data(), full.sepa_data());
  EXPECT_EQ(back->indexPositionAtDay(), 2);
  EXPECT_EQ(back->booking_text(), full.booking_text());

  const QJsonObject read = archiveReadByPlistlib(archive);
  // Stops here if the Python script failed, since the lookups below would otherwise all report
  // missing values.
  ASSERT_FALSE(read.isEmpty());
  EXPECT_EQ(read.value("$class").toString(), QStringLiteral("KvMT940Transaction"));
  EXPECT_EQ(read.value("amount").toObject().value("$decimal").toString(),
            QStringLiteral("-123.45"));
  EXPECT_EQ(read.value("is_storno").toBool(), true);
  EXPECT_EQ(read.value("indexPositionAtDay").toInt(), 2);
  EXPECT_EQ(read.value("names_of_transfer_partner").toArray().first().toString(),
            QStringLiteral("Müller"));
  // The bytes are given as hex: 150102C1 is 3135303130324331 and ,NMSC is 2c4e4d5343. The blank
  // only separates the halves for reading and is removed before comparing.
  EXPECT_EQ(
      read.value("mt940_data_dict").toObject().value("61").toObject().value("$data").toString(),
      QStringLiteral("3135303130324331 2c4e4d5343").remove(QLatin1Char(' ')));
  EXPECT_EQ(read.value("sepa_data").toObject().value("EREF").toString(), QStringLiteral("4711"));
  for (const char* key :
       {"opening_saldo_date", "closing_saldo_date", "valuta_date", "booking_date", "currency",
        "bank_id", "account_id", "booking_text", "primanota", "usage_texts",
        "bank_id_of_transfer_partner", "account_id_of_transfer_partner"})
    EXPECT_TRUE(read.contains(QLatin1String(key))) << key;

  // Unset fields are left out; the storno flag only when YES; the day index always.
  const KvMT940Transaction empty;
  QByteArray emptyArchive;
  const auto emptyBack = roundTrip(empty, &emptyArchive);
  ASSERT_TRUE(emptyBack);
  EXPECT_FALSE(emptyBack->usage_texts().has_value());
  EXPECT_FALSE(emptyBack->is_storno());
  EXPECT_FALSE(emptyBack->amount().has_value());
  // An unset day index is -1, which keeps it apart from index 0.
  EXPECT_EQ(emptyBack->indexPositionAtDay(), -1);
  const QJsonObject emptyRead = archiveReadByPlistlib(emptyArchive);
  QStringList keys = emptyRead.keys();
  keys.sort();
  EXPECT_EQ(keys, (QStringList{QStringLiteral("$class"), QStringLiteral("indexPositionAtDay")}));
  EXPECT_EQ(emptyRead.value("indexPositionAtDay").toInt(), -1);
}

// The compact storage gives back exactly what was set: unset, empty and non-Latin-1 texts,
// replaced and removed values, lists with empty entries.
TEST(KvMT940Transaction, FieldsReadBackAsSet) {
  KvMT940Transaction t;
  EXPECT_TRUE(t.booking_text().isNull());
  t.setBooking_text(QString::fromUtf8("Gebühr 5 €"));
  // Empty but not null: the getter has to keep this apart from an unset text, as checked below.
  t.setPrimanota(QStringLiteral(""));
  t.setUsage_texts(QStringList{QString(), QStringLiteral("a"), QString::fromUtf8("€")});
  t.setNames_of_transfer_partner(QStringList{});
  // The explicit length is needed because the data starts with a zero byte, where a plain C string
  // would end.
  t.addMT940DataForMT940Key(QByteArray("\0\x01\xff", 3), QStringLiteral("86"));
  t.setValuta_date(QStringLiteral("150102"));
  // Replaces a text containing the euro sign, which Latin-1 lacks, with one that fits Latin-1.
  t.setBooking_text(QStringLiteral("Latin-1 again: \xe4"));
  // Grows a field from 6 to 300 characters, more than a one-byte length could express; the other
  // fields must keep their values.
  t.setValuta_date(QString(300, QLatin1Char('x')));
  EXPECT_EQ(t.booking_text(), QStringLiteral("Latin-1 again: \xe4"));
  EXPECT_FALSE(t.primanota().isNull());
  EXPECT_TRUE(t.primanota().isEmpty());
  EXPECT_EQ(t.usage_texts(), (QStringList{QString(), QStringLiteral("a"), QString::fromUtf8("€")}));
  EXPECT_EQ(t.names_of_transfer_partner(), QStringList{});
  EXPECT_EQ(t.mt940Data(QStringLiteral("86")), QByteArray("\0\x01\xff", 3));
  EXPECT_EQ(t.valuta_date(), QString(300, QLatin1Char('x')));
  // Removing two fields must leave the others intact, so the booking text is read once more
  // afterwards.
  t.setUsage_texts(std::nullopt);
  t.setPrimanota(QString());
  EXPECT_FALSE(t.usage_texts().has_value());
  EXPECT_TRUE(t.primanota().isNull());
  EXPECT_EQ(t.booking_text(), QStringLiteral("Latin-1 again: \xe4"));
  EXPECT_EQ(t.sort_date(), t.valuta_date());
}
