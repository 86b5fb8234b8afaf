/*
 * Checks how typed amounts become Decimal values and how values are written back as text. Input
 * may hold arithmetic, brackets, currency signs and grouping separators, and is read under the
 * locale set on the formatter. Most tests are tables of input and expected text, with "none"
 * standing for refused input. Other tests cover rounding, overflow, the error results of the
 * arithmetic formatter, the ready-made notations and parsing from several threads. One test
 * changes the default QLocale of the process, which the standard formatter follows.
 */
#include "AmountInputCases.h"
#include "KvCNumberFormatter.h"

#include <QtCore/QLocale>
#include <gtest/gtest.h>

#include <thread>
#include <vector>

using kvp::Decimal;

namespace {

// Builds values from text, so that 1.005 is exactly that and not the nearest binary fraction.
Decimal dec(const char* text) { return Decimal::fromString(QString::fromLatin1(text)); }

// Maps a missing value to "none", so refused input can stand in the same table column as numbers.
std::string str(const std::optional<Decimal>& d) {
  return d ? d->toString().toStdString() : "none";
}

// Each call makes a new formatter, so a setting changed in one test does not reach another.
std::unique_ptr<KvCNumberFormatter> formatter(const char* locale) {
  auto f = std::make_unique<KvCNumberFormatter>();
  f->setLocale(locale);
  return f;
}

// A number next to a bracket multiplies, as in 2(3+4) = 14 and (1+2)3 = 9, and square and curly
// brackets work like round ones. Multiplication binds tighter, and equal ranks go left to right:
// 10-2*3-1 is 10-6-1 = 3. A sign may open the input or a bracket but not follow an operator, so
// 5*-3 is refused while (-2)*3 gives -6.
TEST(KvCNumberFormatterTest, GermanArithmeticInput) {
  const auto f = formatter("de_DE");
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"12,50", "12.5"},
      {"1.234,56", "1234.56"},
      {"12 345,6", "12345.6"},
      {"2(3+4)", "14"},
      {"(1+2)(3+4)", "21"},
      {"(1+2)3", "9"},
      {"[1+2]*{3}", "9"},
      {"-(3+4)", "-7"},
      {"5-(3+4)", "-2"},
      {"-(-(2))", "2"},
      {"(-2)*3", "-6"},
      {"-5+3", "-2"},
      {"10-2*3-1", "3"},
      {"1-2*3+4", "-1"},
      {"1+2*3", "7"},
      {"10/0,5", "20"},
      {"2+3)", "none"},
      {"+5", "5"},
      {"", "0"},
      {"12,50 €", "12.5"},
      {"100/3", "33.333333333333333333333333333333333333"},
      {"10/0", "none"},
      {"5*-3", "none"},
      {"abc", "none"},
      {"(2+3", "none"},
      {"1,2,3", "none"},
      {",", "none"},
      {"2 3", "none"},
      {"1+", "none"},
      {"*2", "none"},
      {"()", "none"},
      {"1E2", "none"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(str(f->numberFromString(QString::fromUtf8(c.in))), c.out) << c.in;
  // Null and empty input differ: an empty text reads as 0, a null one as no value.
  EXPECT_EQ(str(f->numberFromString(QString())), "none");
}

// The comma is dropped as a grouping separator before the calculation, 1234.5 * 2 = 2469, and a
// leading currency sign is skipped.
TEST(KvCNumberFormatterTest, EnglishSkipsTheCommaInsideANumber) {
  const auto f = formatter("en_US");
  EXPECT_EQ(str(f->numberFromString("1,234.5*2")), "2469");
  EXPECT_EQ(str(f->numberFromString("$12.50")), "12.5");
}

// Every amount field reads through this formatter: a grouping separator stands before exactly
// three digits. A single misplaced one before the last one or two digits, with no decimal
// separator typed, can only be the decimal separator; any other misplaced one is refused.
TEST(KvCNumberFormatterTest, AGroupingSeparatorIsFollowedByExactlyThreeDigits) {
  // The same text can be valid under both locales with different values: "1,234" is 1234 under C
  // but 1.234 in German. A lone separator with four digits after it is read as decimal too, so
  // "1,2345" gives 1.2345 under both.
  struct Case {
    const char* in;
    const char* c;       // "C" (as under LANG=C.UTF-8): "." decimal, "," grouping
    const char* german;  // de_DE: "," decimal, "." grouping
  } cases[] = {
      {"61,75", "61.75", "61.75"},
      {"61,7", "61.7", "61.7"},
      {"1,234", "1234", "1.234"},
      {"1,234.56", "1234.56", "none"},
      {"12,345,678.9", "12345678.9", "none"},
      {"-61,75", "-61.75", "-61.75"},
      {"61,75+1", "62.75", "62.75"},
      {"1,2345", "1.2345", "1.2345"},
      {"1,23,456", "none", "none"},
      {"1,23.45", "none", "none"},
      {"1.234,5", "none", "1234.5"},
      {",75", "0.75", "0.75"},
      {"61.75", "61.75", "61.75"},
      {"1.234", "1.234", "1234"},
      {"1.234.567", "none", "1234567"},
      {"1.23.4", "none", "none"},
      {"1.2345", "1.2345", "1.2345"},
      {"12.345,67", "none", "12345.67"},
      {"12.34,5", "none", "none"},
      {"1 234,5", "1234.5", "1234.5"},
  };
  const auto c = formatter("C");
  const auto german = formatter("de_DE");
  // The expected columns hold only for these separators, so the test stops here if the locale data
  // gives others.
  ASSERT_EQ(c->groupingSeparator(), QStringLiteral(","));
  ASSERT_EQ(german->groupingSeparator(), QStringLiteral("."));
  for (const Case& row : cases) {
    EXPECT_EQ(str(c->numberFromString(QString::fromUtf8(row.in))), row.c) << "C: " << row.in;
    EXPECT_EQ(str(german->numberFromString(QString::fromUtf8(row.in))), row.german)
        << "de_DE: " << row.in;
  }
}

// Lakh grouping where the locale groups so: the last group of three, the others of two, and
// nothing looser; other locales keep to threes.
TEST(KvCNumberFormatterTest, IndianLocalesReadLakhGroups) {
  // "1,00,000.50" reads as 100000.5 here and is refused under C. Groups of three throughout are
  // accepted by both, but mixing a group of three with a later one of two, as in "1,000,00,000",
  // is not.
  const auto indian = formatter("en_IN");
  const auto c = formatter("C");
  ASSERT_EQ(indian->secondaryGroupingSize(), 2);
  const struct {
    const char* in;
    const char* indian;
    const char* c;
  } cases[] = {
      {"1,00,000.50", "100000.5", "none"}, {"12,34,567.00", "1234567", "none"},
      {"-1,50,000.00", "-150000", "none"}, {"1,234,567", "1234567", "1234567"},
      {"1,000,00.00", "none", "none"},     {"1,000,00,000", "none", "none"},
      {"1,00,0000", "none", "none"},
  };
  for (const auto& row : cases) {
    EXPECT_EQ(str(indian->numberFromString(QString::fromUtf8(row.in))), row.indian)
        << "en_IN: " << row.in;
    EXPECT_EQ(str(c->numberFromString(QString::fromUtf8(row.in))), row.c) << "C: " << row.in;
  }
}

// What every amount field reads, under five locales (the table is shared with the fields'
// tests): a grouping separator counts only with exactly three digits after it, a "." or ","
// that cannot group is the decimal separator, and anything else makes the whole input invalid.
TEST(KvCNumberFormatterTest, OneReadingOfSeparatorsUnderEveryLocale) {
  // The index picks both the locale name and the expected column of a row, so the two shared
  // tables must keep the same order.
  for (int i = 0; i < kvtest::kAmountInputLocaleCount; ++i) {
    const char* name = kvtest::kAmountInputLocales[i];
    const auto f = formatter(name);
    for (const kvtest::AmountInputCase& row : kvtest::kAmountInputCases) {
      const char* expected = row.read[i];
      EXPECT_EQ(str(f->numberFromString(QString::fromUtf8(row.in))), expected)
          << name << ": " << row.in;
      // A field that takes one number alone reads it the same way (and no arithmetic).
      if (!kvtest::isArithmetic(row))
        EXPECT_EQ(str(f->plainNumberFromString(QString::fromUtf8(row.in))), expected)
            << name << " (one number): " << row.in;
    }
  }
  // Refused although the full parser would calculate it, which shows that the plain reading takes
  // a single number.
  EXPECT_EQ(str(formatter("de_DE")->plainNumberFromString("1+2")), "none");
}

// A field shows what is stored: both round halves away from zero ("1,005" is 1,01, not 1,00).
TEST(KvCNumberFormatterTest, ShownAmountsRoundAsStoredAmounts) {
  // Most of these values lie exactly halfway between two cents, on both sides of zero. 1.0049 lies
  // just below a half and must go down to 1.00.
  const char* values[] = {"1.005", "-1.005", "2.675",  "0.125",    "1.015",
                          "1.025", "0.005",  "-0.005", "1234.565", "1.0049"};
  const std::unique_ptr<KvCNumberFormatter> shown[] = {
      formatter("de_DE"), formatter("en_US"), KvCNumberFormatter::standard_US_Formatter(),
      KvCNumberFormatter::standard_German_Formatter()};
  for (const char* text : values) {
    const Decimal value = dec(text);
    // The rounding used for storing is the reference, and each formatter must show the same cents
    // without being given the rounded value.
    const Decimal stored =
        value.roundingAccordingToBehavior(KvCNumberFormatter::standardKavaroNumberHandler());
    for (const auto& f : shown) {
      // The array owns its formatters, the ready-made ones included, so changing their digits
      // affects nobody else.
      f->setMinimumFractionDigits(2);
      f->setMaximumFractionDigits(2);
      EXPECT_EQ(f->stringFromNumber(value), f->stringFromNumber(stored))
          << text << " in " << f->locale().toStdString();
      // Reading the text back compares numbers as well, which would catch a text that looks alike
      // for both values but stands for another amount.
      const std::optional<Decimal> reread = f->numberFromString(f->stringFromNumber(value));
      ASSERT_TRUE(reread.has_value()) << text;
      EXPECT_EQ(reread->compare(stored), 0) << text << " in " << f->locale().toStdString();
    }
  }
  const auto german = formatter("de_DE");
  german->setMinimumFractionDigits(2);
  german->setMaximumFractionDigits(2);
  EXPECT_EQ(german->stringFromNumber(german->numberFromString("1,005").value()), "1,01");
}

TEST(KvCNumberFormatterTest, OverflowMakesTheInputInvalidWithoutThrowing) {
  const auto f = formatter("en_US");
  // This makes 38 nines. Five such factors come to about 10 to the power of 190, more than a
  // Decimal takes, and the overflow must end as refused input instead of an exception.
  const QString huge = "9" + QString(37, u'9');
  const QString expression = huge + "*" + huge + "*" + huge + "*" + huge + "*" + huge;
  EXPECT_EQ(str(f->numberFromString(expression)), "none");
  QVariant value;
  // The object variant turns refused input into zero and still returns true. Range and error may
  // both be null.
  EXPECT_TRUE(f->getObjectValueForStringRangeError(&value, expression, nullptr, nullptr));
  EXPECT_EQ(value.value<Decimal>(), Decimal());
}

TEST(KvCNumberFormatterTest, ObjectValueIsZeroForInvalidInputAndNeverAnError) {
  const auto f = formatter("de_DE");
  QVariant value;
  // Filled with other numbers beforehand, so the check for {0, 0} shows that the call resets the
  // range.
  kvp::TextRange range{3, 4};
  kvp::SystemError error;
  EXPECT_TRUE(f->getObjectValueForStringRangeError(&value, "abc", &range, &error));
  EXPECT_EQ(value.value<Decimal>(), Decimal());
  EXPECT_EQ(range, (kvp::TextRange{0, 0}));
  EXPECT_TRUE(error.isNull());
  EXPECT_TRUE(f->getObjectValueForStringRangeError(&value, "+2(3+4)", nullptr, &error));
  EXPECT_EQ(value.value<Decimal>(), Decimal(14));
  // The variant still holds 14 from the call before, so the zero proves that it is overwritten.
  EXPECT_TRUE(f->getObjectValueForStringRangeError(&value, "", nullptr, nullptr));
  EXPECT_EQ(value.value<Decimal>(), Decimal());
}

TEST(KvCNumberFormatterTest, ArithmeticFormatterReportsTheError) {
  KvCArithmeticNumberFormatter f;
  f.setLocale("de_DE");
  QVariant value;
  kvp::SystemError error;
  // The return value is true even on failure. Callers have to look at the error or at the invalid
  // QVariant to notice that nothing was read.
  EXPECT_TRUE(f.getObjectValueForStringRangeError(&value, "1+", nullptr, &error));
  EXPECT_FALSE(value.isValid());
  EXPECT_EQ(error.domain().toStdString(), "Can't convert string to number");
  EXPECT_EQ(error.code(), 1);
  EXPECT_TRUE(error.userInfo().isEmpty());
  EXPECT_EQ(str(f.numberFromString("+5")), "5");  // a sign before a number
  // Unlike KvCNumberFormatter, which reads an empty text as 0, this class gives no value for it.
  EXPECT_EQ(str(f.numberFromString("")), "none");
}

TEST(KvCNumberFormatterTest, InnerParserFollowsSettingsButKeepsItsFractionDigits) {
  KvCArithmeticNumberFormatter f;
  f.setLocale("en_US");
  f.setMaximumFractionDigits(2);
  f.setDecimalSeparator(",");
  // The inner formatter keeps 22 fraction digits although the outer one was set to 2, whereas
  // separator and locale are passed on to it. Without this, 1,125+1 would lose its third digit
  // before the addition.
  EXPECT_EQ(f.stdNumberFormatter().maximumFractionDigits(), 22);
  EXPECT_EQ(f.stdNumberFormatter().minimumFractionDigits(), 22);
  EXPECT_EQ(f.stdNumberFormatter().decimalSeparator().toStdString(), ",");
  EXPECT_EQ(f.stdNumberFormatter().locale().toStdString(), "en_US");
  EXPECT_EQ(f.decimalSeparators().toStdString(), ",");
  EXPECT_EQ(str(f.numberFromString("1,125+1")), "2.125");  // not cut to 2 digits
  EXPECT_EQ(f.numberStyle(), kvp::NumberFormatter::Style::Decimal);
  EXPECT_EQ(f.stdNumberFormatter().numberStyle(), kvp::NumberFormatter::Style::None);
}

TEST(KvCNumberFormatterTest, SharedFormattersWriteTheirNotations) {
  // The default locale belongs to the whole process. It is changed twice more below and ends as C,
  // so later tests must not count on the value they started with.
  QLocale::setDefault(QLocale("de_DE"));
  const auto us = KvCNumberFormatter::standard_US_Formatter();
  EXPECT_EQ(us->stringFromNumber(dec("1234.5")).toStdString(), "1,234.50");
  EXPECT_EQ(us->stringFromNumber(dec("-0.5")).toStdString(), "-0.50");
  EXPECT_EQ(str(us->numberFromString("1,234.50")), "1234.5");
  const auto de = KvCNumberFormatter::standard_German_Formatter();
  EXPECT_EQ(de->stringFromNumber(dec("1234.5")).toStdString(), "1.234,50");
  // This notation writes the decimal comma even without a fraction, as in "100,", and has no
  // grouping separators.
  const auto hbci = KvCNumberFormatter::standard_HBCI_Formatter();
  EXPECT_EQ(hbci->stringFromNumber(Decimal(100)).toStdString(), "100,");
  EXPECT_EQ(hbci->stringFromNumber(dec("12.5")).toStdString(), "12,5");
  EXPECT_EQ(hbci->stringFromNumber(dec("1234.56")).toStdString(), "1234,56");
  EXPECT_EQ(hbci->stringFromNumber(dec("1234567.8")).toStdString(), "1234567,8");
  // At most six fraction digits, rounded: 12.1234567 becomes 12,123457. Whole numbers get no
  // decimal separator.
  const auto stock = KvCNumberFormatter::stock_Quantity_Formatter();
  EXPECT_EQ(stock->stringFromNumber(dec("12.1234567")).toStdString(), "12,123457");
  EXPECT_EQ(stock->stringFromNumber(Decimal(3)).toStdString(), "3");
  KvCNumberFormatter* standard = KvCNumberFormatter::standardNumberFormatter();
  // The standard formatter is one shared object, so the pointer must be the same on each call.
  EXPECT_EQ(standard, KvCNumberFormatter::standardNumberFormatter());
  EXPECT_EQ(standard->stringFromNumber(dec("1234.5")).toStdString(), "1.234,50");
  QLocale::setDefault(QLocale("en_US"));
  // The same object now writes in the new default locale without being fetched or set up again.
  EXPECT_EQ(standard->stringFromNumber(dec("1234.5")).toStdString(), "1,234.50");
  EXPECT_EQ(str(standard->numberFromString("1,234.5")), "1234.5");
  QLocale::setDefault(QLocale::c());
  // The fixed notations keep their groups in a locale that has none.
  EXPECT_EQ(
      KvCNumberFormatter::standard_US_Formatter()->stringFromNumber(dec("-1234.5")).toStdString(),
      "-1,234.50");
  EXPECT_EQ(KvCNumberFormatter::standard_German_Formatter()
                ->stringFromNumber(dec("1234567.5"))
                .toStdString(),
            "1.234.567,50");
}

// Halves round away from zero on both sides. An inexact quotient such as 10/3 is quietly rounded
// to 3.33, while division by zero throws.
TEST(KvCNumberFormatterTest, HandlerRoundsToCentsAndRaises) {
  const kvp::DecimalHandler& h = KvCNumberFormatter::standardKavaroNumberHandler();
  EXPECT_EQ(h.scale(), 2);
  EXPECT_EQ(dec("2.345").roundingAccordingToBehavior(h).toString().toStdString(), "2.35");
  EXPECT_EQ(dec("-2.345").roundingAccordingToBehavior(h).toString().toStdString(), "-2.35");
  EXPECT_EQ(dec("10").dividingBy(dec("3"), h).toString().toStdString(), "3.33");
  EXPECT_THROW((void)dec("1").dividingBy(Decimal(), h), kvp::DecimalException);
  EXPECT_NO_THROW((void)dec("1").dividingBy(dec("3"), h));
}

TEST(KvCNumberFormatterTest, SharedFormatterParsesFromManyThreads) {
  const auto us = KvCNumberFormatter::standard_US_Formatter();
  // The locale is set before the threads start, so they only read from and write with the shared
  // formatter and do not change its settings.
  us->setLocale("en_US");
  std::vector<std::thread> threads;
  // Threads count their mismatches here instead of using test macros, and the main thread checks
  // the total once.
  std::atomic<int> wrong{0};
  for (int t = 0; t < 4; ++t) {
    // The thread number is captured by value because the loop goes on changing it. Everything else
    // is captured by reference and lives until the threads are joined.
    threads.emplace_back([&, t] {
      for (int i = 0; i < 200; ++i) {
        // For thread 1 and step 3 the text is "1003.25*(2+2)", which gives 4013, the same as 1003
        // * 4 + 1. Each thread has its own range of numbers, so a result mixed up between threads
        // would be noticed.
        const QString text = QString::number(t * 1000 + i) + ".25*(2+2)";
        const auto v = us->numberFromString(text);
        if (!v || *v != Decimal(t * 1000 + i) * Decimal(4) + Decimal(1)) ++wrong;
        if (us->stringFromNumber(Decimal(i)).isEmpty()) ++wrong;
      }
    });
  }
  // Joining comes before the count is read and before the captured locals go out of scope.
  for (auto& th : threads) th.join();
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
