/*
 * Checks IBAN validation from three sides: against recorded verdicts of an independent tool,
 * against hand-picked edge cases, and step by step. A typed IBAN is first stripped of blanks, then
 * measured against the length for its country, then split and rearranged into one long number
 * whose remainder modulo 97 must be 1. Splitting out the German bank code and account number is
 * tested apart from validity, so incomplete IBANs appear there on purpose. The last test covers
 * the layer that turns a bad verdict into a warning in the caller's error slot.
 */
#include "KvIBANChecker.h"

#include "Localization.h"
#include "TestEnvironment.h"

#include <QtCore/QFile>
#include <QtCore/QTextStream>
#include <gtest/gtest.h>

namespace {

// Verdicts of ibanchk (package ktoblzcheck) on generated IBANs, written by make_ibanchk_fixture.py.
// For countries ibanchk does not know, the file's own arithmetic verdict stands in.
TEST(KvIBANChecker, AgreesWithIbanchk) {
  // Each line has four fields split by tabs: the IBAN, the tool's verdict, its message and the
  // arithmetic verdict. Lines with another number of fields are skipped.
  QFile file(kvtest::fixturePath("ibanchk_verdicts.txt"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text));
  QTextStream in(&file);
  int compared = 0;
  while (!in.atEnd()) {
    const QStringList fields = in.readLine().split(QLatin1Char('\t'));
    if (fields.size() != 4) continue;
    const QString& iban = fields[0];
    const bool ours = KvIBANChecker::isValidIBAN(iban);
    // The tool reports an unknown country as a failure, which says nothing about the check digits.
    // In that case the fourth field decides instead of the second.
    const bool oracleKnowsCountry = fields[2] != QLatin1StringView("unknown IBAN country prefix");
    const bool expected = (oracleKnowsCountry ? fields[1] : fields[3]) == QLatin1StringView("ok");
    EXPECT_EQ(ours, expected) << iban.toStdString() << " (" << fields[2].toStdString() << ")";
    // Lower case changes nothing.
    EXPECT_EQ(KvIBANChecker::isValidIBAN(iban.toLower()), ours) << iban.toStdString();
    ++compared;
  }
  // Guards against a cut-off or reformatted fixture, with which the loop would compare little or
  // nothing and still pass.
  EXPECT_GT(compared, 800);
}

// White space of several kinds is dropped before the check, but a hyphen is not: it stays in the
// text and makes the IBAN invalid. Countries with a known length need exactly that many
// characters, 22 for DE.
TEST(KvIBANChecker, FilteringFormatAndLength) {
  struct Case {
    const char* iban;
    bool valid;
  } const cases[] = {
      {"DE89370400440532013000", true},
      {"DE89 3704 0044 0532 0130 00", true},
      {" DE89\t3704\n0044\r\n0532 0130 00 ", true},
      {"de89370400440532013000", true},
      {"DE89370400440532013001", false},
      {"DE8937040044053201300", false},    // 21 characters
      {"DE893704004405320130000", false},  // 23 characters
      {"DEAB370400440532013000", false},   // check digits are letters
      {"D189370400440532013000", false},   // digit in the country code
      {"DE89-370400440532013000", false},  // not a letter or digit
      {"GB29NWBK60161331926819", true},
      {"GB29 NWBK 6016 1331 9268 19", true},
      {"XK051212012345678906", true},  // no registered length: any length from 5 to 34
      {"ZZ311234567", true},
      {"ZZ30", false},  // 4 characters
      {"", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(KvIBANChecker::isValidIBAN(QString::fromUtf8(c.iban)), c.valid) << c.iban;
  // 35 characters always fail, whatever the check digits.
  const QString bban(31, QLatin1Char('1'));
  bool any = false;
  // The check digits end up as the last two digits of the converted number, so the 100 values are
  // consecutive numbers and at least one of them leaves remainder 1. That IBAN can fail only on
  // its length.
  for (int check = 0; check < 100; ++check) {
    const QString iban = QStringLiteral("ZZ%1").arg(check, 2, 10, QLatin1Char('0')) + bban;
    ASSERT_EQ(iban.size(), 35);
    any = any || KvIBANChecker::isValidIBAN(iban);
  }
  EXPECT_FALSE(any);
}

TEST(KvIBANChecker, StepsOfTheCheck) {
  // The zero-width space is dropped like the blank and the tab; it is easily picked up when
  // copying from a web page and cannot be seen.
  EXPECT_EQ(KvIBANChecker::filteredString(QStringLiteral("DE89 37\u200b04\t00")), "DE89370400");
  // Two characters of country, two of check digits, then everything else. With three characters
  // the check digits are incomplete, and the map comes back empty instead of partly filled.
  const QMap<QString, QString> parts =
      KvIBANChecker::ibanParts(QStringLiteral("DE89370400440532013000"));
  EXPECT_EQ(parts.value("countryCode"), "DE");
  EXPECT_EQ(parts.value("checkSum"), "89");
  EXPECT_EQ(parts.value("accountIdentifier"), "370400440532013000");
  EXPECT_TRUE(KvIBANChecker::ibanParts(QStringLiteral("DE8")).isEmpty());
  // Letters become 10-35; the country letters and check digits move to the end.
  EXPECT_EQ(KvIBANChecker::convertIBAN(QStringLiteral("GB29NWBK60161331926819")),
            "23321120"
            "60161331926819"
            "1611"
            "29");
  // D becomes 13 and E becomes 14, so DE89 moves to the end as 131489. The result is the very
  // number that the modulo test below accepts.
  EXPECT_EQ(KvIBANChecker::convertIBAN(QStringLiteral("DE89370400440532013000")),
            "370400440532013000"
            "1314"
            "89");
  EXPECT_TRUE(KvIBANChecker::isValidModuloValue(QStringLiteral("370400440532013000131489")));
  // "1" and "01" are the same number, but a single digit is refused, so the length of the string
  // counts as well as its value.
  EXPECT_FALSE(KvIBANChecker::isValidModuloValue(QStringLiteral("1")));
  EXPECT_TRUE(KvIBANChecker::isValidModuloValue(QStringLiteral("01")));
  EXPECT_TRUE(KvIBANChecker::isValidModuloValue(QStringLiteral("98")));  // 98 mod 97 = 1
  // The country code may be in lower case. The lengths are 22 characters for DE and, for a country
  // without a known length, at least 5.
  EXPECT_TRUE(KvIBANChecker::isValidIBANLengthForCountryCode(
      QStringLiteral("DE89370400440532013000"), "de"));
  EXPECT_FALSE(KvIBANChecker::isValidIBANLengthForCountryCode(
      QStringLiteral("DE8937040044053201300"), "DE"));
  EXPECT_TRUE(KvIBANChecker::isValidIBANLengthForCountryCode(QStringLiteral("ZZ123"), "ZZ"));
  EXPECT_FALSE(KvIBANChecker::isValidIBANLengthForCountryCode(QStringLiteral("ZZ12"), "ZZ"));
}

// Only German IBANs are split; for others the result is null, not empty, so callers can tell that
// there is nothing to compare.
TEST(KvIBANChecker, SplittingGermanIBANs) {
  EXPECT_EQ(KvIBANChecker::bankIDFromIBAN(QStringLiteral("DE89370400440532013000")), "37040044");
  EXPECT_EQ(KvIBANChecker::bankIDFromIBAN(QStringLiteral("de89370400440532013000")), "37040044");
  EXPECT_EQ(KvIBANChecker::accountIDFromIBAN(QStringLiteral("DE89370400440532013000")),
            "0532013000");
  EXPECT_TRUE(KvIBANChecker::bankIDFromIBAN(QStringLiteral("AT611904300234573201")).isNull());
  EXPECT_TRUE(KvIBANChecker::accountIDFromIBAN(QStringLiteral("AT611904300234573201")).isNull());
  // The bank code takes characters 5 to 12, so 12 characters are enough here and 11 are not. The
  // account number needs all 22. Neither result says that the IBAN is valid.
  EXPECT_EQ(KvIBANChecker::bankIDFromIBAN(QStringLiteral("DE8937040044")), "37040044");
  EXPECT_TRUE(KvIBANChecker::bankIDFromIBAN(QStringLiteral("DE893704004")).isNull());
  EXPECT_TRUE(KvIBANChecker::accountIDFromIBAN(QStringLiteral("DE8937040044053201300")).isNull());
  // The letters keep their case, so a caller that compares country codes has to allow for it. At
  // least three characters are needed: "DE" gives null, "DE8" gives "DE".
  EXPECT_EQ(KvIBANChecker::ibanCountryStringFromIBAN(QStringLiteral("de89370400440532013000")),
            "de");
  EXPECT_TRUE(KvIBANChecker::ibanCountryStringFromIBAN(QStringLiteral("DE")).isNull());
  EXPECT_EQ(KvIBANChecker::ibanCountryStringFromIBAN(QStringLiteral("DE8")), "DE");
}

// An empty IBAN counts as nothing entered and passes here, although isValidIBAN refuses it. The
// typed example carries check digits 88 where 89 would be right.
TEST(KvIBANChecker, WarningForAnInvalidIBAN) {
  const QString typed = QStringLiteral("DE88 3704 0044 0532 0130 00");
  EXPECT_TRUE(KvIBANChecker::isIBANValidError(QString(), nullptr));
  KvErrorPtr error;
  EXPECT_TRUE(KvIBANChecker::isIBANValidError(QString(), &error));
  EXPECT_TRUE(KvIBANChecker::isIBANValidError(QStringLiteral(""), &error));
  EXPECT_TRUE(
      KvIBANChecker::isIBANValidError(QStringLiteral("DE89 3704 0044 0532 0130 00"), &error));
  EXPECT_FALSE(error);
  EXPECT_FALSE(KvIBANChecker::isIBANValidError(typed, nullptr));

  // An empty slot receives the warning, titled with the IBAN as typed and without description.
  EXPECT_FALSE(KvIBANChecker::isIBANValidError(typed, &error));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->type(), KvError::Warning);
  EXPECT_EQ(error->title(), kvp::Localization::localizedStringOrEmpty(
                                "_CONTACT_WARNING_INVALID_IBAN", "KvCoreLocalizable")
                                .arg(typed));
  EXPECT_TRUE(error->title().contains(typed));
  EXPECT_TRUE(error->error_description().isEmpty());

  // An occupied slot keeps its error and gets the warning as a sub-error.
  const KvErrorPtr earlier = error;
  EXPECT_FALSE(KvIBANChecker::isIBANValidError(QStringLiteral("XX"), &error));
  // The slot must still hold the same error, not a new one that wraps it.
  EXPECT_EQ(error, earlier);
  ASSERT_EQ(error->subErrors().size(), 1);
  EXPECT_TRUE(error->subErrors().front()->title().contains(QStringLiteral("XX")));
}

}  // namespace
