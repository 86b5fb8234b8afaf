#include <gtest/gtest.h>

#include <QtGui/QImage>

#include "KvPaymentCodes.h"
#include "KvQREncode.h"

namespace {

// The bank code goes in under "blz" but appears in the built text as "bnc".
QVariantMap national() {
  return {{QStringLiteral("name"), QStringLiteral("Anna")},
          {QStringLiteral("account"), QStringLiteral("1234567890")},
          {QStringLiteral("blz"), QStringLiteral("12030000")},
          {QStringLiteral("amount"), QStringLiteral("9.99")}};
}

// An existing key is overwritten, so plus(sepa, "bic", QString()) blanks the BIC and leaves its
// key in the map. The map is a copy, which lets calls be nested.
QVariantMap plus(QVariantMap map, const char* key, const QVariant& value) {
  map.insert(QLatin1String(key), value);
  return map;
}

struct BuildCase {
  const char* name;
  // 0 is a SEPA payment, 1 a transfer, 2 a debit, 3 a periodic payment, 4 a contact and 5 plain
  // text. The test uses 6 as a number without a meaning.
  int type;
  QVariantMap information;
  QString expected;  // null: no text
};

TEST(KvQREncodeTest, BuildsPaymentTexts) {
  const QVariantMap sepa{{QStringLiteral("name"), QStringLiteral("Max")},
                         {QStringLiteral("iban"), QStringLiteral("DE02120300000000202051")},
                         {QStringLiteral("bic"), QStringLiteral("BYLADEM1001")},
                         {QStringLiteral("amount"), QStringLiteral("1,50")}};
  // The parts follow the builder's own order, not that of the map, since a QVariantMap sorts its
  // keys and would put the amount first. The comma of "1,50" is escaped as %2C.
  const QString sepaQuery =
      QStringLiteral("name=Max&iban=DE02120300000000202051&bic=BYLADEM1001&amount=1%2C50");
  const QString nationalQuery =
      QStringLiteral("name=Anna&account=1234567890&bnc=12030000&amount=9.99");
  // Optional parts have fixed places: the currency comes last in a transfer but before the
  // execution date in a SEPA payment. The entries of reasonN are numbered from 1 and follow the
  // plain reason. A contact needs a complete pair, either account and bank code or IBAN and BIC;
  // the refused row has an account without a bank code and an IBAN without a BIC. Type 5 returns
  // its text without any escaping.
  const BuildCase cases[] = {
      {"transfer", 1, national(), QStringLiteral("bank://singlepayment?") + nationalQuery},
      {"transfer with currency last", 1,
       plus(plus(national(), "currency", QStringLiteral("EUR")), "postingkey",
            QStringLiteral("51")),
       QStringLiteral("bank://singlepayment?") + nationalQuery +
           QStringLiteral("&postingkey=51&currency=EUR")},
      {"debit", 2, national(), QStringLiteral("bank://singledirectdebit?") + nationalQuery},
      {"SEPA", 0, sepa, QStringLiteral("bank://singlepaymentsepa?") + sepaQuery},
      {"SEPA without BIC", 0, plus(sepa, "bic", QString()), QString()},
      {"SEPA optional parts in order", 0,
       plus(plus(plus(sepa, "separeference", QStringLiteral("E2E")), "executiondate",
                 QStringLiteral("31122015")),
            "currency", QStringLiteral("EUR")),
       QStringLiteral("bank://singlepaymentsepa?") + sepaQuery +
           QStringLiteral("&currency=EUR&executiondate=31122015&separeference=E2E")},
      {"reason and numbered reasons", 0,
       plus(plus(sepa, "reason", QStringLiteral("R")), "reasonN",
            QVariantList{QStringLiteral("one"), QStringLiteral("two")}),
       QStringLiteral("bank://singlepaymentsepa?") + sepaQuery +
           QStringLiteral("&reason=R&reason1=one&reason2=two")},
      {"periodic", 3,
       plus(plus(plus(national(), "periodictimeunit", QStringLiteral("M")),
                 "periodictimeunitrotation", QStringLiteral("3")),
            "periodiclastexecutiondate", QStringLiteral("01012030")),
       QStringLiteral("bank://periodicsinglepayment?") + nationalQuery +
           QStringLiteral("&periodictimeunit=M&periodictimeunitrotation=3"
                          "&periodiclastexecutiondate=01012030")},
      {"periodic without unit", 3, national(), QString()},
      {"contact with IBAN and BIC only", 4,
       plus(plus(plus(plus(QVariantMap(), "name", QStringLiteral("Max")), "amount",
                      QStringLiteral("1")),
                 "iban", QStringLiteral("DE02120300000000202051")),
            "bic", QStringLiteral("BYLADEM1001")),
       QStringLiteral("bank://contact_v2?name=Max&amount=1&iban=DE02120300000000202051"
                      "&bic=BYLADEM1001")},
      {"contact with all four", 4,
       plus(plus(national(), "iban", QStringLiteral("DE02")), "bic", QStringLiteral("BYLADEM1")),
       QStringLiteral("bank://contact_v2?") + nationalQuery +
           QStringLiteral("&iban=DE02&bic=BYLADEM1")},
      {"contact with account only", 4, national(),
       QStringLiteral("bank://contact_v2?") + nationalQuery},
      {"contact with IBAN but no BIC nor bank code", 4,
       plus(plus(national(), "blz", QString()), "iban", QStringLiteral("DE02")), QString()},
      {"normal text unchanged",
       5,
       {{QStringLiteral("text"), QStringLiteral("a&b=c")}},
       QStringLiteral("a&b=c")},
      {"unknown type", 6, national(), QString()},
      {"empty information", 1, QVariantMap(), QString()},
  };
  for (const BuildCase& c : cases) {
    SCOPED_TRACE(c.name);
    const QString built =
        KvQREncode::buildStringForQRCodeTypeWithInformation(c.type, c.information);
    EXPECT_EQ(built, c.expected);
    // Qt treats a null and an empty QString as equal, so the comparison above cannot tell a
    // refusal from an empty text.
    EXPECT_EQ(built.isNull(), c.expected.isNull());
    EXPECT_EQ(KvQREncode::qrImageForQRCodeTypeWithInformation(c.type, c.information).isNull(),
              c.expected.isEmpty());
  }
}

TEST(KvQREncodeTest, BuiltTextsReadBackWithTheirValues) {
  // Holds the characters that would break a query if written raw: & would end the value, = would
  // cut it and # would start a fragment. The umlaut tests the UTF-8 escapes.
  const QString tricky = QStringLiteral("A&B = J\u00e4ger #1");
  // One map serves all five types; each takes the fields it needs and finds its mandatory ones
  // here.
  const QVariantMap information{{QStringLiteral("name"), tricky},
                                {QStringLiteral("account"), QStringLiteral("1234567890")},
                                {QStringLiteral("blz"), QStringLiteral("12030000")},
                                {QStringLiteral("iban"), QStringLiteral("DE02120300000000202051")},
                                {QStringLiteral("bic"), QStringLiteral("BYLADEM1001")},
                                {QStringLiteral("amount"), QStringLiteral("1.234,56")},
                                {QStringLiteral("reason"), tricky},
                                {QStringLiteral("periodictimeunit"), QStringLiteral("w")},
                                {QStringLiteral("periodictimeunitrotation"), QStringLiteral("2")}};
  const std::pair<int, const char*> kinds[] = {{0, "singlepaymentsepa"},
                                               {1, "singlepayment"},
                                               {2, "singledirectdebit"},
                                               {3, "periodicsinglepayment"},
                                               {4, "contact_v2"}};
  for (const auto& [type, host] : kinds) {
    SCOPED_TRACE(host);
    // The name is split off while its & is still written as %26 and is decoded only then, which is
    // why it comes back whole.
    const QString text = KvQREncode::buildStringForQRCodeTypeWithInformation(type, information);
    const std::optional<QVariantMap> read =
        KvPaymentCodes::urlInformationDictionaryFromString(text);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->value(QStringLiteral("URL_SCHEME")), QStringLiteral("bank"));
    EXPECT_EQ(read->value(QStringLiteral("URL_HOST")), QLatin1String(host));
    EXPECT_EQ(read->value(QStringLiteral("name")), tricky);
    EXPECT_EQ(read->value(QStringLiteral("reason")), tricky);
    EXPECT_EQ(read->value(QStringLiteral("amount")), QStringLiteral("1.234,56"));
  }
}

struct GiroWriteCase {
  const char* name;
  // The rows list the BIC before the name, while the functions under test take the name first. All
  // are strings, so swapping them would still compile.
  QString bic, remittee, iban, amount, purpose;
  QString expected;  // null: refused
};

TEST(KvQREncodeTest, WritesGiroCodeTexts) {
  const QString bic = QStringLiteral("BYLADEM1001");
  const QString iban = QStringLiteral("DE02120300000000202051");
  // The written version is always 001, the one in which the reader demands a BIC; the 1 announces
  // UTF-8.
  const QString head = QStringLiteral("BCD\n001\n1\nSCT\n");
  // The full text has two blank lines after the amount, for purpose code and reference, and its
  // final line break makes an empty twelfth line. Without a purpose that break is missing and
  // eleven lines remain, which the reader also accepts. "1234567.89" has ten characters, which the
  // reader would refuse, so the writer leaves the amount out and still writes the rest. A BIC of 7
  // or 12 characters, a name of 71 or an IBAN of 35 refuses the whole text.
  const GiroWriteCase cases[] = {
      {"full", bic, QStringLiteral("Max"), iban, QStringLiteral("12.50"), QStringLiteral("Miete"),
       head + bic + QStringLiteral("\nMax\n") + iban + QStringLiteral("\nEUR12.50\n\n\nMiete\n")},
      {"no amount, no purpose", bic, QStringLiteral("Max"), iban, QString(), QString(),
       head + bic + QStringLiteral("\nMax\n") + iban + QStringLiteral("\n\n\n\n")},
      {"amount of ten characters left out", bic, QStringLiteral("Max"), iban,
       QStringLiteral("1234567.89"), QString(),
       head + bic + QStringLiteral("\nMax\n") + iban + QStringLiteral("\n\n\n\n")},
      {"BIC of 8", QStringLiteral("BYLADEM1"), QStringLiteral("Max"), iban, QString(), QString(),
       head + QStringLiteral("BYLADEM1\nMax\n") + iban + QStringLiteral("\n\n\n\n")},
      {"BIC of 7", QStringLiteral("BYLADEM"), QStringLiteral("Max"), iban, {}, {}, QString()},
      {"BIC of 12", QStringLiteral("BYLADEM10011"), QStringLiteral("Max"), iban, {}, {}, QString()},
      {"name of 71", bic, QString(71, QLatin1Char('n')), iban, {}, {}, QString()},
      {"IBAN of 35", bic, QStringLiteral("Max"), QString(35, QLatin1Char('1')), {}, {}, QString()},
      {"empty name", bic, QString(), iban, {}, {}, QString()},
      {"empty IBAN", bic, QStringLiteral("Max"), QString(), {}, {}, QString()},
  };
  for (const GiroWriteCase& c : cases) {
    SCOPED_TRACE(c.name);
    const QString text =
        KvQREncode::giroCodeStringWithMandatoryRemitteeNameBICIBANAndOptionalAmountUsagePurpose(
            c.remittee, c.bic, c.iban, c.amount, c.purpose);
    EXPECT_EQ(text, c.expected);
    // The image must be missing exactly when the text is null, including the rows refused for a
    // wrong length.
    EXPECT_EQ(
        KvQREncode::giroCodeImageWithMandatoryRemitteeNameBICIBANAndOptionalAmountUsagePurpose(
            c.remittee, c.bic, c.iban, c.amount, c.purpose)
            .isNull(),
        c.expected.isNull());
  }
}

TEST(KvQREncodeTest, GiroCodesReadBackWithAndWithoutPurpose) {
  // GiroCode values are separated by line breaks, so & and = are written without escapes.
  const QString name = QStringLiteral("J\u00e4ger & S\u00f6hne = 1");
  for (const QString& purpose : {QStringLiteral("Rechnung 4711"), QString()}) {
    const QString text =
        KvQREncode::giroCodeStringWithMandatoryRemitteeNameBICIBANAndOptionalAmountUsagePurpose(
            name, QStringLiteral("BYLADEM1001"), QStringLiteral("DE02120300000000202051"),
            QStringLiteral("12.50"), purpose);
    const std::optional<QVariantMap> read =
        KvPaymentCodes::giroCodeInformationDictionaryFromString(text);
    ASSERT_TRUE(read) << purpose.toStdString();
    EXPECT_EQ(read->value(QStringLiteral("Receiver")), name);
    EXPECT_EQ(read->value(QStringLiteral("BIC")), QStringLiteral("BYLADEM1001"));
    EXPECT_EQ(read->value(QStringLiteral("IBAN")), QStringLiteral("DE02120300000000202051"));
    EXPECT_EQ(read->value(QStringLiteral("Amount")), QStringLiteral("12.50"));
    // Without a purpose the reader sets no key. The invalid QVariant then turns into an empty
    // string, which equals the null purpose.
    EXPECT_EQ(read->value(QStringLiteral("UsagePurpose")).toString(), purpose);
  }
}

TEST(KvQREncodeTest, RendersModulesWithQuietZone) {
  // An empty text gives no image at all, not a blank one.
  EXPECT_TRUE(KvQREncode::encodeWithText(QString()).isNull());
  const QImage image = KvQREncode::encodeWithText(QStringLiteral("hello"));
  // Version 1 (21 modules) plus 4 quiet modules on each side.
  ASSERT_EQ(image.size(), QSize(29, 29));
  // One pixel stands for one module. Pixels 0 to 3 belong to the quiet zone, so (3, 3) is its last
  // module on the diagonal and (4, 4) the first of the symbol.
  EXPECT_EQ(image.pixelColor(0, 0), QColor(Qt::white));
  EXPECT_EQ(image.pixelColor(3, 3), QColor(Qt::white));
  // The top-left finder pattern: dark ring, light ring, dark centre.
  EXPECT_EQ(image.pixelColor(4, 4), QColor(Qt::black));
  EXPECT_EQ(image.pixelColor(5, 5), QColor(Qt::white));
  // The finder pattern is seven modules wide and covers pixels 4 to 10, so its middle is at 4 + 3
  // = 7.
  EXPECT_EQ(image.pixelColor(7, 7), QColor(Qt::black));
  // More than a version-40 code holds at level M.
  EXPECT_TRUE(KvQREncode::encodeWithText(QString(2400, QLatin1Char('\x7f'))).isNull());
}

}  // namespace
