#include <gtest/gtest.h>

#include <QtCore/QStringList>

#include "KvPaymentCodes.h"

namespace {

// A GiroCode text from its lines joined by `separator`.
QString giro(const QStringList& lines, const QString& separator = QStringLiteral("\n")) {
  // Separators go between the lines only, so the text does not end with one and twelve entries
  // give exactly twelve lines.
  return lines.join(separator);
}

QStringList standardLines() {
  return {QStringLiteral("BCD"),
          QStringLiteral("001"),
          QStringLiteral("1"),
          QStringLiteral("SCT"),
          QStringLiteral("BFSWDE33BER"),
          QStringLiteral("Wikimedia Foerdergesellschaft"),
          QStringLiteral("DE33100205000001194700"),
          QStringLiteral("EUR123.45"),
          QString(),
          QString(),
          QStringLiteral("Spende fuer Wikipedia"),
          QStringLiteral("Danke")};
}

// Works on its own copy, so the caller's list stays as it was and calls can be nested to change
// two lines. The index must already exist, because this replaces a line and cannot append one.
QStringList with(QStringList lines, int index, const QString& value) {
  lines[index] = value;
  return lines;
}

struct GiroCase {
  const char* name;
  QString text;
  // Expected dictionary; nullopt when the reading must refuse the text.
  std::optional<QVariantMap> expected;
};

// The amount line "EUR123.45" is split into Currency "EUR" and Amount "123.45", and the amount
// stays text.
QVariantMap standardDictionary() {
  return {{QStringLiteral("GiroCode"), true},
          {QStringLiteral("BIC"), QStringLiteral("BFSWDE33BER")},
          {QStringLiteral("Receiver"), QStringLiteral("Wikimedia Foerdergesellschaft")},
          {QStringLiteral("IBAN"), QStringLiteral("DE33100205000001194700")},
          {QStringLiteral("Amount"), QStringLiteral("123.45")},
          {QStringLiteral("Currency"), QStringLiteral("EUR")},
          {QStringLiteral("UsagePurpose"), QStringLiteral("Spende fuer Wikipedia")},
          {QStringLiteral("UserHint"), QStringLiteral("Danke")}};
}

// An invalid QVariant() removes the key. A QVariant holding a null QString is valid and would be
// inserted, so it cannot be used for removal.
QVariantMap changed(QVariantMap map, const QString& key, const QVariant& value) {
  if (value.isValid())
    map.insert(key, value);
  else
    map.remove(key);
  return map;
}

TEST(KvPaymentCodesTest, ReadsGiroCodeTexts) {
  const QStringList lines = standardLines();
  const QVariantMap full = standardDictionary();
  // Without its twelfth line the text loses only the hint, and without the eleventh the purpose
  // text as well. Missing lines are read as empty ones, which leaves their keys out. Nine lines
  // are too few for that and thirteen too many.
  QStringList eleven = lines.mid(0, 11);
  QStringList ten = lines.mid(0, 10);
  QVariantMap short11 = changed(full, QStringLiteral("UserHint"), QVariant());
  QVariantMap short10 = changed(short11, QStringLiteral("UsagePurpose"), QVariant());
  // Both umlauts exist in ISO 8859-1, so the name survives code 2. Codes 0, 9 and an empty one are
  // treated as UTF-8, which keeps it too.
  const QString latin1Name = QString::fromLatin1("M\xfcller & S\xf6hne");
  const GiroCase cases[] = {
      {"twelve lines", giro(lines), full},
      {"CR LF between lines", giro(lines, QStringLiteral("\r\n")), full},
      {"eleven lines read as padded", giro(eleven), short11},
      {"ten lines read as padded", giro(ten), short10},
      {"nine lines refused", giro(lines.mid(0, 9)), std::nullopt},
      {"thirteen lines refused", giro(lines + QStringList{QStringLiteral("x")}), std::nullopt},
      {"lower-case bcd refused", giro(with(lines, 0, QStringLiteral("bcd"))), std::nullopt},
      {"version 002", giro(with(lines, 1, QStringLiteral("002"))), full},
      {"version of two characters", giro(with(lines, 1, QStringLiteral("01"))), std::nullopt},
      {"version of four characters", giro(with(lines, 1, QStringLiteral("0001"))), std::nullopt},
      {"identification not SCT", giro(with(lines, 3, QStringLiteral("SCX"))), std::nullopt},
      {"empty BIC in version 001", giro(with(lines, 4, QString())), std::nullopt},
      {"empty BIC in version 002", giro(with(with(lines, 1, QStringLiteral("002")), 4, QString())),
       changed(full, QStringLiteral("BIC"), QVariant())},
      {"empty name", giro(with(lines, 5, QString())), std::nullopt},
      {"empty IBAN", giro(with(lines, 6, QString())), std::nullopt},
      {"amount EUR only", giro(with(lines, 7, QStringLiteral("EUR"))),
       changed(changed(full, QStringLiteral("Amount"), QVariant()), QStringLiteral("Currency"),
               QVariant())},
      {"amount EUR12.50", giro(with(lines, 7, QStringLiteral("EUR12.50"))),
       changed(full, QStringLiteral("Amount"), QStringLiteral("12.50"))},
      {"empty amount line", giro(with(lines, 7, QString())),
       changed(changed(full, QStringLiteral("Amount"), QVariant()), QStringLiteral("Currency"),
               QVariant())},
      {"other currency refused", giro(with(lines, 7, QStringLiteral("USD1.00"))), std::nullopt},
      {"malformed amount refused", giro(with(lines, 7, QStringLiteral("EUR1.2.3"))), std::nullopt},
      {"amount with decimal comma refused", giro(with(lines, 7, QStringLiteral("EUR1,50"))),
       std::nullopt},
      {"amount of two characters refused", giro(with(lines, 7, QStringLiteral("EU"))),
       std::nullopt},
      {"ten-digit amount refused", giro(with(lines, 7, QStringLiteral("EUR1234567890"))),
       std::nullopt},
      {"purpose code", giro(with(lines, 8, QStringLiteral("CHAR"))),
       changed(full, QStringLiteral("BusinessCode"), QStringLiteral("CHAR"))},
      {"reference wins over purpose", giro(with(lines, 9, QStringLiteral("RF18539007547034"))),
       changed(changed(full, QStringLiteral("UsagePurpose"), QVariant()),
               QStringLiteral("PaymentReference"), QStringLiteral("RF18539007547034"))},
      {"Latin-1 text with code 2", giro(with(with(lines, 2, QStringLiteral("2")), 5, latin1Name)),
       changed(full, QStringLiteral("Receiver"), latin1Name)},
      {"Latin-1 text with code 0", giro(with(with(lines, 2, QStringLiteral("0")), 5, latin1Name)),
       changed(full, QStringLiteral("Receiver"), latin1Name)},
      {"Latin-1 text with code 9", giro(with(with(lines, 2, QStringLiteral("9")), 5, latin1Name)),
       changed(full, QStringLiteral("Receiver"), latin1Name)},
      {"Latin-1 text with empty code", giro(with(with(lines, 2, QString()), 5, latin1Name)),
       changed(full, QStringLiteral("Receiver"), latin1Name)},
      // The euro sign is not in ISO 8859-1: it is replaced, the reading goes on.
      {"unrepresentable character",
       giro(with(with(lines, 2, QStringLiteral("2")), 5, QStringLiteral("Euro \u20ac Club"))),
       changed(full, QStringLiteral("Receiver"), QStringLiteral("Euro \ufffd Club"))},
      {"too long text refused",
       giro(with(lines, 11, QString(KvPaymentCodes::kMaximumTextBytes, QLatin1Char('x')))),
       std::nullopt},
  };
  for (const GiroCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<QVariantMap> read =
        KvPaymentCodes::giroCodeInformationDictionaryFromString(c.text);
    // A mismatch must end the test here, since the comparison below dereferences both optionals.
    ASSERT_EQ(read.has_value(), c.expected.has_value());
    if (read) {
      EXPECT_EQ(*read, *c.expected);
    }
  }
  EXPECT_FALSE(KvPaymentCodes::giroCodeInformationDictionaryFromString(QString()));
}

// Recognition looks at the first line alone and ignores case, so it is looser than the reading,
// which refuses "bcd". A text can therefore be recognised and still give no dictionary.
TEST(KvPaymentCodesTest, RecognisesGiroCodeTexts) {
  EXPECT_TRUE(KvPaymentCodes::isGiroCodeString(QStringLiteral("BCD\n001")));
  EXPECT_TRUE(KvPaymentCodes::isGiroCodeString(QStringLiteral("bcd\r\nx")));
  EXPECT_TRUE(KvPaymentCodes::isGiroCodeString(QStringLiteral("BcD")));
  // The first line has to equal the marker; starting with it is not enough.
  EXPECT_FALSE(KvPaymentCodes::isGiroCodeString(QStringLiteral("BCDE\n")));
  EXPECT_FALSE(KvPaymentCodes::isGiroCodeString(QStringLiteral("bank://x")));
  EXPECT_FALSE(KvPaymentCodes::isGiroCodeString(QString()));
}

TEST(KvPaymentCodesTest, MapsCharacterSetCodes) {
  // The code is not the part number of the ISO standard: 6 stands for 8859-7, 7 for 8859-10 and 8
  // for 8859-15. Codes outside 1 to 8, the empty one included, fall back to UTF-8.
  const std::pair<QString, const char*> cases[] = {
      {QStringLiteral("1"), "UTF-8"},
      {QStringLiteral("2"), "ISO-8859-1"},
      {QStringLiteral("3"), "ISO-8859-2"},
      {QStringLiteral("4"), "ISO-8859-4"},
      {QStringLiteral("5"), "ISO-8859-5"},
      {QStringLiteral("6"), "ISO-8859-7"},
      {QStringLiteral("7"), "ISO-8859-10"},
      {QStringLiteral("8"), "ISO-8859-15"},
      {QStringLiteral("0"), "UTF-8"},
      {QStringLiteral("9"), "UTF-8"},
      {QString(), "UTF-8"},
      {QStringLiteral("x"), "UTF-8"},
  };
  for (const auto& [code, name] : cases)
    EXPECT_EQ(KvPaymentCodes::stringEncodingForEncodingIdentifier(code), QByteArray(name))
        << code.toStdString();
}

TEST(KvPaymentCodesTest, ConvertsThroughCharacterSets) {
  // Five Greek letters. ISO 8859-7 has all of them, ISO 8859-1 has none, so the second conversion
  // gives five replacement characters.
  const QString greek = QStringLiteral("\u0391\u03b8\u03ae\u03bd\u03b1");
  EXPECT_EQ(KvPaymentCodes::stringFromStringWithEncoding(greek, "ISO-8859-7"), greek);
  EXPECT_EQ(KvPaymentCodes::stringFromStringWithEncoding(greek, "ISO-8859-1"),
            QString(5, QChar(QChar::ReplacementCharacter)));
  // ISO 8859-15 contains the euro sign, unlike ISO 8859-1.
  EXPECT_EQ(KvPaymentCodes::stringFromStringWithEncoding(QStringLiteral("\u20ac5"), "ISO-8859-15"),
            QStringLiteral("\u20ac5"));
  EXPECT_EQ(KvPaymentCodes::stringFromStringWithEncoding(QStringLiteral("a\U0001F600b"), "UTF-8"),
            QStringLiteral("a\U0001F600b"));
  // The emoji takes two UTF-16 units in a QString but is lost as one character, so a single
  // replacement stands between a and b.
  EXPECT_EQ(
      KvPaymentCodes::stringFromStringWithEncoding(QStringLiteral("a\U0001F600b"), "ISO-8859-1"),
      QStringLiteral("a\ufffdb"));
  // A null string has to stay null, not merely become empty.
  EXPECT_TRUE(KvPaymentCodes::stringFromStringWithEncoding(QString(), "UTF-8").isNull());
}

struct UrlCase {
  const char* name;
  QString text;
  std::optional<QVariantMap> expected;
};

TEST(KvPaymentCodesTest, ReadsPaymentUrls) {
  // Scheme and host share one map with the query's own keys, under these two names.
  const auto scheme = QStringLiteral("URL_SCHEME");
  const auto host = QStringLiteral("URL_HOST");
  // The query is split at & and = before the escapes are decoded, so "A%26B%3DC" arrives as
  // "A&B=C" in one value. Escapes that cannot be decoded stay as written: "%zz" has no hex digits,
  // and "%FF" is no valid UTF-8. In "a=1&a=2=3" the second a replaces the first, and its value
  // ends at the next =, which leaves "2". Scheme and host keep their case, which QUrl would lower.
  const UrlCase cases[] = {
      {"SEPA payment",
       QStringLiteral("bank://singlepaymentsepa?name=Max%20Muster&iban=DE02120300000000202051"
                      "&bic=BYLADEM1001&amount=1,50"),
       QVariantMap{{scheme, QStringLiteral("bank")},
                   {host, QStringLiteral("singlepaymentsepa")},
                   {QStringLiteral("name"), QStringLiteral("Max Muster")},
                   {QStringLiteral("iban"), QStringLiteral("DE02120300000000202051")},
                   {QStringLiteral("bic"), QStringLiteral("BYLADEM1001")},
                   {QStringLiteral("amount"), QStringLiteral("1,50")}}},
      {"scheme and host as written", QStringLiteral("Bank://SinglePayment?a=1"),
       QVariantMap{{scheme, QStringLiteral("Bank")},
                   {host, QStringLiteral("SinglePayment")},
                   {QStringLiteral("a"), QStringLiteral("1")}}},
      {"other scheme", QStringLiteral("https://example.org/pay?x=y"),
       QVariantMap{{scheme, QStringLiteral("https")},
                   {host, QStringLiteral("example.org")},
                   {QStringLiteral("x"), QStringLiteral("y")}}},
      {"no query", QStringLiteral("bank://contact_v2"),
       QVariantMap{{scheme, QStringLiteral("bank")}, {host, QStringLiteral("contact_v2")}}},
      {"escaped & and = stay in the value",
       QStringLiteral("bank://singlepayment?name=A%26B%3DC&amount=2"),
       QVariantMap{{scheme, QStringLiteral("bank")},
                   {host, QStringLiteral("singlepayment")},
                   {QStringLiteral("name"), QStringLiteral("A&B=C")},
                   {QStringLiteral("amount"), QStringLiteral("2")}}},
      {"UTF-8 escapes", QStringLiteral("bank://singlepayment?name=J%C3%A4ger"),
       QVariantMap{{scheme, QStringLiteral("bank")},
                   {host, QStringLiteral("singlepayment")},
                   {QStringLiteral("name"), QStringLiteral("J\u00e4ger")}}},
      {"part without = skipped", QStringLiteral("bank://singlepayment?name=A&broken&amount=3"),
       QVariantMap{{scheme, QStringLiteral("bank")},
                   {host, QStringLiteral("singlepayment")},
                   {QStringLiteral("name"), QStringLiteral("A")},
                   {QStringLiteral("amount"), QStringLiteral("3")}}},
      {"invalid escapes kept raw", QStringLiteral("bank://singlepayment?name=100%zz&r=%FF"),
       QVariantMap{{scheme, QStringLiteral("bank")},
                   {host, QStringLiteral("singlepayment")},
                   {QStringLiteral("name"), QStringLiteral("100%zz")},
                   {QStringLiteral("r"), QStringLiteral("%FF")}}},
      {"later key wins, text after a second = dropped",
       QStringLiteral("bank://singlepayment?a=1&a=2=3"),
       QVariantMap{{scheme, QStringLiteral("bank")},
                   {host, QStringLiteral("singlepayment")},
                   {QStringLiteral("a"), QStringLiteral("2")}}},
      {"no host", QStringLiteral("mailto:someone@example.org"), std::nullopt},
      {"plain word", QStringLiteral("hello"), std::nullopt},
      {"empty", QString(), std::nullopt},
  };
  for (const UrlCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<QVariantMap> read =
        KvPaymentCodes::urlInformationDictionaryFromString(c.text);
    // The scheme is not restricted here: an https address gives a dictionary too. What is refused
    // is a text without a host, such as a mailto address.
    ASSERT_EQ(read.has_value(), c.expected.has_value());
    if (read) {
      EXPECT_EQ(*read, *c.expected);
    }
  }
}

TEST(KvPaymentCodesTest, AssemblesTheResultDictionary) {
  const QString giroText = giro(standardLines());
  QVariantMap giroResult = standardDictionary();
  // The joined result carries this key in addition to the "GiroCode" key that the reading itself
  // sets.
  giroResult.insert(QStringLiteral("IsGiroCode"), true);
  const QVariantMap url{{QStringLiteral("URL_SCHEME"), QStringLiteral("bank")}};
  // The URL reading of a GiroCode text is ignored.
  EXPECT_EQ(KvPaymentCodes::resultDictionaryForString(giroText, url), giroResult);
  // The text is recognised as a GiroCode but cannot be read. The result is an empty map: the URL
  // reading does not step in, and IsPaymentCode is not set either.
  EXPECT_EQ(KvPaymentCodes::resultDictionaryForString(QStringLiteral("bcd\nbroken"), url),
            QVariantMap());
  QVariantMap urlResult = url;
  urlResult.insert(QStringLiteral("IsPaymentCode"), true);
  // The URL reading is taken as it was passed in. The text has the host "x", yet the result has no
  // URL_HOST, because the map handed over had none.
  EXPECT_EQ(KvPaymentCodes::resultDictionaryForString(QStringLiteral("bank://x"), url), urlResult);
  // With no reading at all the map holds IsPaymentCode as false, so callers can tell this from the
  // empty map of a broken GiroCode.
  EXPECT_EQ(KvPaymentCodes::resultDictionaryForString(QStringLiteral("hello"), std::nullopt),
            (QVariantMap{{QStringLiteral("IsPaymentCode"), false}}));
}

}  // namespace
