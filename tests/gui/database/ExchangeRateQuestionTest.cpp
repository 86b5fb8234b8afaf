// The rate the user types into the exchange-rate question is read as every amount field reads
// one number, under five locales.
#include "AmountInputCases.h"
#include "KvCNumberFormatter.h"
#include "KvExchangeRateQuestion.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

TEST(KvExchangeRateQuestionTest, TypedRatesFollowTheAmountInputTable) {
  KvCNumberFormatter* formatter = KvCNumberFormatter::standardNumberFormatter();
  const QString savedLocale = formatter->locale();
  for (int i = 0; i < kvtest::kAmountInputLocaleCount; ++i) {
    formatter->setLocale(QString::fromLatin1(kvtest::kAmountInputLocales[i]));
    for (const kvtest::AmountInputCase& row : kvtest::kAmountInputCases) {
      if (kvtest::isArithmetic(row)) continue;
      SCOPED_TRACE(std::string(kvtest::kAmountInputLocales[i]) + ": " + row.in);
      const std::optional<kvp::Decimal> rate =
          KvExchangeRateQuestion::rateFromText(QString::fromUtf8(row.in));
      const std::string_view expected = row.read[i];
      // A rate is above zero: a negative number is none either.
      if (expected == "none" || expected.front() == '-')
        EXPECT_FALSE(rate.has_value()) << rate->toString().toStdString();
      else
        EXPECT_EQ(rate ? rate->toString().toStdString() : "none", expected);
    }
  }
  formatter->setLocale(savedLocale);
  EXPECT_FALSE(KvExchangeRateQuestion::rateFromText(QStringLiteral("0")).has_value());
  EXPECT_FALSE(KvExchangeRateQuestion::rateFromText(QStringLiteral("1.1*2")).has_value());
  EXPECT_FALSE(KvExchangeRateQuestion::rateFromText(QString()).has_value());
}
