/*
 * Checks BIC validation as a whole, then its parts (length, country code table, country code
 * extraction), and last the error object built for a rejected BIC. The parts are tested on input
 * that would fail as a whole BIC, which shows that each looks only at its own rule.
 */
#include "KvBICChecker.h"

#include "Localization.h"

#include <gtest/gtest.h>

namespace {

TEST(KvBICChecker, Validity) {
  struct Case {
    const char* bic;
    bool valid;
  } const cases[] = {
      {"DEUTDEFF", true},
      {"deutdeff", true},
      {"DEUTDEFF500", true},
      {"deutdeffabc", true},  // lower-case location and branch codes
      {"DEUTDEFF50", false},  // 10 characters
      {"DEUTDEF", false},
      {"DEUTDEFF5000", false},
      {"DEU1DEFF", false},  // digit in the bank code
      {"DEUTCWFF", false},  // country code not in the table
      {"DEUTYUFF", true},   // withdrawn code still in the table
      {"DEUTDE F", false},  // blank inside
      {"DEUTDEF!", false},
      {"DEUTDEFF5 0", false},
      {"\u00c4EUTDEFF", true},  // an accented capital is an upper-case letter
      {"", false},
  };
  // The accented capital takes two bytes in UTF-8 but one QChar once decoded, so that BIC has the
  // required 8 characters.
  for (const Case& c : cases)
    EXPECT_EQ(KvBICChecker::isValidBIC(QString::fromUtf8(c.bic)), c.valid) << c.bic;
}

TEST(KvBICChecker, Parts) {
  EXPECT_TRUE(KvBICChecker::isValidBICLength("DEUTDEFF"));
  EXPECT_TRUE(KvBICChecker::isValidBICLength("DEUTDEFF500"));
  EXPECT_FALSE(KvBICChecker::isValidBICLength("DEUTDEFF50"));
  // Only characters 5 and 6 matter here, in either case; six characters are enough.
  EXPECT_TRUE(KvBICChecker::isValidCountryCode("xxxxde"));
  EXPECT_FALSE(KvBICChecker::isValidCountryCode("xxxxSS"));
  EXPECT_EQ(KvBICChecker::getValidCountryCode().size(), 255);
  for (const char* code : {"AC", "AN", "CP", "DG", "EA", "EU", "EX", "FX", "IC", "TA", "YU"})
    EXPECT_TRUE(KvBICChecker::getValidCountryCode().contains(code)) << code;
  for (const char* code : {"CW", "SX", "BQ", "SS", "CX"})
    EXPECT_FALSE(KvBICChecker::getValidCountryCode().contains(code)) << code;
  EXPECT_EQ(KvBICChecker::countryCodeFromBIC("deutdeff"), "DE");
  EXPECT_EQ(KvBICChecker::countryCodeFromBIC("1234CW78"), "CW");  // nothing else is tested
  // Characters 5 and 6 would read "DE", but seven characters are no BIC length, so the result is
  // null.
  EXPECT_TRUE(KvBICChecker::countryCodeFromBIC("DEUTDEF").isNull());
  EXPECT_TRUE(KvBICChecker::countryCodeFromBIC(QString()).isNull());
}

TEST(KvBICChecker, WarningForAnInvalidBIC) {
  KvErrorPtr error;
  // Null and empty input count as nothing entered and raise no warning, although isValidBIC
  // rejects an empty string.
  EXPECT_TRUE(KvBICChecker::isBICValidError(QString(), &error));
  EXPECT_TRUE(KvBICChecker::isBICValidError(QStringLiteral(""), &error));
  EXPECT_TRUE(KvBICChecker::isBICValidError(QStringLiteral("DEUTDEFF"), &error));
  EXPECT_FALSE(error);
  // The error argument is optional: with nullptr the verdict is the same and no warning is handed
  // out.
  EXPECT_FALSE(KvBICChecker::isBICValidError(QStringLiteral("DEUTDEFF50"), nullptr));

  EXPECT_FALSE(KvBICChecker::isBICValidError(QStringLiteral("DEUTDEFF50"), &error));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->type(), KvError::Warning);
  EXPECT_EQ(error->title(), kvp::Localization::localizedStringOrEmpty(
                                "_CONTACT_WARNING_INVALID_BIC", "KvCoreLocalizable")
                                .arg(QStringLiteral("DEUTDEFF50")));
  EXPECT_TRUE(error->error_description().isEmpty());

  // When the pointer already holds an error, that object is kept and the new warning is added to
  // it as a sub-error.
  const KvErrorPtr earlier = error;
  EXPECT_FALSE(KvBICChecker::isBICValidError(QStringLiteral("DEUT DEFF"), &error));
  EXPECT_EQ(error, earlier);
  ASSERT_EQ(error->subErrors().size(), 1);
  EXPECT_TRUE(error->subErrors().front()->title().contains(QStringLiteral("DEUT DEFF")));
}

}  // namespace
