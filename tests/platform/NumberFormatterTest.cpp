/*
 * Pins how NumberFormatter turns Decimal values into text and reads them back, under different
 * locales, styles, digit limits and symbols. A formatter keeps its settings, so a setter called in
 * the middle of a test changes what all later lines there see, and their order matters. Reading is
 * tested on whole texts with numberFromString and on part of a text with
 * getObjectValueForStringRangeError.
 */
#include "NumberFormatter.h"
#include "TestDecimal.h"
#include "TestValues.h"

#include <gtest/gtest.h>

using kvp::Decimal;
using kvp::NumberFormatter;

namespace {

using kvtest::dec;

using kvtest::str;

// With both fraction limits at 2, 1234.5 is padded to two decimals and 1234567.891 is rounded to
// them.
std::unique_ptr<NumberFormatter> decimalFormatter(const char* locale) {
  auto f = std::make_unique<NumberFormatter>();
  f->setLocale(locale);
  f->setNumberStyle(NumberFormatter::Style::Decimal);
  f->setMinimumFractionDigits(2);
  f->setMaximumFractionDigits(2);
  return f;
}

TEST(NumberFormatterTest, FormatsWithTheLocaleOrExplicitSymbols) {
  auto de = decimalFormatter("de_DE");
  EXPECT_EQ(str(de->stringFromNumber(dec("1234.5"))), "1.234,50");
  // -0.005 lies exactly between -0.00 and -0.01; the even last digit wins, and the minus sign
  // stays although only zeros are left.
  EXPECT_EQ(str(de->stringFromNumber(dec("-0.005"))), "-0,00");  // half-even by default
  EXPECT_EQ(str(de->decimalSeparator()), ",");
  EXPECT_EQ(str(de->groupingSeparator()), ".");
  auto en = decimalFormatter("en_US");
  EXPECT_EQ(str(en->stringFromNumber(dec("1234567.891"))), "1,234,567.89");
  // Explicit symbols take precedence over those of en_US, so the same formatter now writes in the
  // German manner.
  en->setDecimalSeparator(",");
  en->setGroupingSeparator(".");
  EXPECT_EQ(str(en->stringFromNumber(dec("1234.5"))), "1.234,50");
  en->setUsesGroupingSeparator(false);
  EXPECT_EQ(str(en->stringFromNumber(dec("1234.5"))), "1234,50");
}

TEST(NumberFormatterTest, DigitsAndAlwaysShownSeparator) {
  NumberFormatter f;
  f.setLocale("de_DE");
  f.setNumberStyle(NumberFormatter::Style::Decimal);
  f.setUsesGroupingSeparator(false);
  f.setGroupingSeparator("");
  f.setMinimumFractionDigits(0);
  f.setMaximumFractionDigits(2);
  f.setAlwaysShowsDecimalSeparator(true);
  EXPECT_EQ(str(f.stringFromNumber(Decimal(100))), "100,");
  EXPECT_EQ(str(f.stringFromNumber(dec("12.5"))), "12,5");
  EXPECT_EQ(str(f.stringFromNumber(dec("1234.56"))), "1234,56");
  f.setMinimumIntegerDigits(3);
  EXPECT_EQ(str(f.stringFromNumber(dec("1.5"))), "001,5");
  // Exact: 38 digits go through without a detour through double.
  f.setMaximumFractionDigits(20);
  f.setAlwaysShowsDecimalSeparator(false);
  f.setMinimumIntegerDigits(1);
  EXPECT_EQ(str(f.stringFromNumber(dec("12345678901234567890.12345678901234567"))),
            "12345678901234567890,12345678901234567");
}

TEST(NumberFormatterTest, ParsesExactlyAndWholeTextOnly) {
  auto de = decimalFormatter("de_DE");
  EXPECT_EQ(de->numberFromString("1.234,56"), dec("1234.56"));
  // Spaces around the number are accepted, whereas letters after it, as below, make the whole text
  // fail.
  EXPECT_EQ(de->numberFromString(" 12,5 "), dec("12.5"));
  EXPECT_EQ(de->numberFromString("0,1"), dec("0.1"));
  EXPECT_FALSE(de->numberFromString("12,5abc"));
  EXPECT_FALSE(de->numberFromString("abc"));
  EXPECT_FALSE(de->numberFromString(""));
  auto en = decimalFormatter("en_US");
  EXPECT_EQ(en->numberFromString("-1,234.5"), dec("-1234.5"));
}

TEST(NumberFormatterTest, PartialParseReportsTheConsumedRange) {
  auto de = decimalFormatter("de_DE");
  QVariant value;
  // Goes in as the part to read, here the eight characters "12,5 EUR", and comes back as the part
  // used: still from 2, but only the four characters of "12,5".
  kvp::TextRange range{2, 8};
  ASSERT_TRUE(de->getObjectValueForStringRangeError(&value, "x 12,5 EUR", &range, nullptr));
  EXPECT_EQ(value.value<Decimal>(), dec("12.5"));
  EXPECT_EQ(range.location, 2);
  EXPECT_EQ(range.length, 4);
  kvp::SystemError error;
  // Without a range the entire text must be a number, so the trailing " EUR" makes it fail.
  EXPECT_FALSE(de->getObjectValueForStringRangeError(&value, "12,5 EUR", nullptr, &error));
  EXPECT_FALSE(error.isNull());
  // The limit applies to reading too: 12.5 is well formed but above 10.
  de->setMaximum(Decimal(10));
  EXPECT_FALSE(de->getObjectValueForStringRangeError(&value, "12,5", nullptr, nullptr));
}

TEST(NumberFormatterTest, LenientParsingAcceptsLooserText) {
  auto de = decimalFormatter("de_DE");
  // Misplaced grouping separators and a plus sign pass only when lenient.
  EXPECT_FALSE(de->numberFromString("12.34,5"));
  EXPECT_FALSE(de->numberFromString("+5"));
  de->setLenient(true);
  EXPECT_TRUE(de->isLenient());
  // The misplaced grouping point is skipped, leaving 1234 before the comma.
  EXPECT_EQ(de->numberFromString("12.34,5"), dec("1234.5"));
  EXPECT_EQ(de->numberFromString("+5"), dec("5"));
}

TEST(NumberFormatterTest, CurrencyPercentAndSymbols) {
  NumberFormatter f;
  f.setLocale("de_DE");
  f.setNumberStyle(NumberFormatter::Style::Currency);
  f.setCurrencyCode("EUR");
  // The amount and the euro sign are joined by a no-break space, not a plain one.
  EXPECT_EQ(str(f.stringFromNumber(dec("1234.5"))), "1.234,50\u00a0\u20ac");
  NumberFormatter p;
  p.setLocale("en_US");
  p.setNumberStyle(NumberFormatter::Style::Percent);
  EXPECT_EQ(str(p.stringFromNumber(dec("0.25"))), "25%");
  // The percent style scales by 100 both ways: 0.25 is written as 25%, and 25% is read as 0.25.
  EXPECT_EQ(p.numberFromString("25%"), dec("0.25"));
  p.setZeroSymbol("-");
  EXPECT_EQ(str(p.stringFromNumber(Decimal())), "-");
  p.setNotANumberSymbol("n/a");
  EXPECT_EQ(str(p.stringFromNumber(Decimal::notANumber())), "n/a");
  // An invalid variant gives empty text, not the zero symbol set above.
  EXPECT_EQ(str(p.stringForObjectValue(QVariant())), "");
  EXPECT_EQ(str(p.stringForObjectValue(QVariant(0.5))), "50%");
}

}  // namespace
