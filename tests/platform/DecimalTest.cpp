/*
 * Checks kvp::Decimal, a number made of a 128-bit mantissa, a decimal exponent and a sign, against
 * a table of precomputed results and against hand-picked edge cases. The table test parses each
 * row, runs the named operation and compares value and error through normalForm, so that two
 * spellings of one number count as equal. The remaining tests cover text, double and integer
 * conversion, equality and hashing, and the two ways of failing: operators answer with NaN, while
 * calls governed by a DecimalHandler may throw DecimalException.
 */
#include "Decimal.h"

#include "TestEnvironment.h"

#include <QtCore/QFile>
#include <QtCore/QHash>
#include <QtCore/QTextStream>
#include <QtCore/QVariant>
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

using kvp::CalculationError;
using kvp::Decimal;
using kvp::DecimalHandler;
using kvp::RoundingMode;

namespace {

// A text that does not parse is reported with its content but does not stop the test, as the check
// is an EXPECT and the value is returned regardless.
Decimal exactDec(const char* text) {
  bool ok = false;
  const Decimal d = Decimal::fromString(QString::fromLatin1(text), &ok);
  EXPECT_TRUE(ok) << text;
  return d;
}

// Any name other than the three tested ones ends up as Plain, so a misspelt mode in the table
// would run with plain rounding instead of being reported.
RoundingMode modeNamed(const QString& name) {
  if (name == "Down") return RoundingMode::Down;
  if (name == "Up") return RoundingMode::Up;
  if (name == "Bankers") return RoundingMode::Bankers;
  return RoundingMode::Plain;
}

// These words have to match the last column of the table letter for letter, as the comparison is
// made on the text.
QString errorName(CalculationError e) {
  switch (e) {
    case CalculationError::NoError:
      return "none";
    case CalculationError::LossOfPrecision:
      return "inexact";
    case CalculationError::Underflow:
      return "underflow";
    case CalculationError::Overflow:
      return "overflow";
    case CalculationError::DivideByZero:
      return "divzero";
  }
  return "?";
}

// The normalised form the fixture writes: <sign><digits>E<exponent>.
QString normalForm(const Decimal& d) {
  if (d.isNaN()) return "NaN";
  const Decimal n = d.normalized();
  // The mantissa can exceed 64 bits, so its digits are taken off one at a time from the right and
  // put in front. The loop tests m at its end so that zero still yields the digit "0" rather than
  // an empty text.
  unsigned __int128 m = n.mantissa();
  QString digits;
  do {
    digits.prepend(QChar('0' + int(m % 10)));
    m /= 10;
  } while (m);
  return (n.isNegative() ? "-" : "") + digits + "E" + QString::number(n.exponent());
}

// Every row of the table computed by python's decimal module (make_decimal_cases.py).
TEST(DecimalOracleTest, MatchesPythonDecimal) {
  QFile file(kvtest::fixturePath("decimal_cases.tsv"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text));
  QTextStream in(&file);
  int rows = 0;
  while (!in.atEnd()) {
    const QString line = in.readLine();
    if (line.isEmpty()) continue;
    const QStringList f = line.split('\t');
    // The columns are operation, rounding mode, first operand, second operand or scale, expected
    // value and expected error. The code below indexes up to f[5] unchecked, so a row of another
    // width ends the test here.
    ASSERT_EQ(f.size(), 6) << line.toStdString();
    ++rows;
    const QString op = f[0];
    const RoundingMode mode = modeNamed(f[1]);
    const QString& expected = f[4];
    const QString& expectedError = f[5];
    const std::string context = line.toStdString();
    if (op == "parse") {
      bool ok = false;
      const Decimal d = Decimal::fromString(f[2], &ok);
      // A refused text has to show twice: ok turns false and the value is NaN.
      EXPECT_EQ(ok, expected != "NaN") << context;
      // The table writes normalised results; compare through our own normalisation.
      if (expected != "NaN")
        EXPECT_EQ(normalForm(d).toStdString(),
                  normalForm(Decimal::fromString(expected)).toStdString())
            << context;
      else
        EXPECT_TRUE(d.isNaN()) << context;
      continue;
    }
    if (op == "fromdouble") {
      // Conversion rows leave the loop through continue, so their error column is not compared.
      const double x = std::strtod(f[2].toLatin1().constData(), nullptr);
      EXPECT_EQ(normalForm(Decimal::fromDouble(x)).toStdString(),
                normalForm(Decimal::fromString(expected)).toStdString())
          << context;
      continue;
    }
    if (op == "todouble") {
      // The double must be the very one strtod reads from the expected text; no tolerance is
      // applied.
      const double want = std::strtod(expected.toLatin1().constData(), nullptr);
      EXPECT_EQ(Decimal::fromString(f[2]).toDouble(), want) << context;
      continue;
    }
    const Decimal a = Decimal::fromString(f[2]);
    ASSERT_FALSE(a.isNaN()) << context;
    if (op == "compare") {
      const Decimal b = Decimal::fromString(f[3]);
      EXPECT_EQ(a.compare(b), expected.toInt()) << context;
      // Swapping the operands must flip the sign of the answer, which catches a comparison that
      // handles only one order correctly.
      EXPECT_EQ(b.compare(a), -expected.toInt()) << context;
      continue;
    }
    Decimal result;
    CalculationError error = CalculationError::NoError;
    if (op == "round") {
      // For this operation the fourth column is a scale, the number of places after the point, and
      // not an operand.
      error = Decimal::round(result, a, f[3].toInt(), mode);
    } else {
      const Decimal b = Decimal::fromString(f[3]);
      ASSERT_FALSE(b.isNaN()) << context;
      if (op == "add")
        error = Decimal::add(result, a, b, mode);
      else if (op == "sub")
        error = Decimal::subtract(result, a, b, mode);
      else if (op == "mul")
        error = Decimal::multiply(result, a, b, mode);
      else if (op == "div")
        error = Decimal::divide(result, a, b, mode);
      else
        FAIL() << "unknown op " << context;
      // The operators take an inline path for equal exponents; they round plainly.
      if ((op == "add" || op == "sub") && mode == RoundingMode::Plain) {
        // The operators and the compound forms return no error code, so their value alone is held
        // against the row, with NaN as the expected sign of failure.
        const Decimal viaOperator = op == "add" ? a + b : a - b;
        Decimal viaCompound = a;
        if (op == "add")
          viaCompound += b;
        else
          viaCompound -= b;
        const std::string want =
            expected == "NaN" ? "NaN" : normalForm(Decimal::fromString(expected)).toStdString();
        EXPECT_EQ(normalForm(viaOperator).toStdString(), want) << context;
        EXPECT_EQ(normalForm(viaCompound).toStdString(), want) << context;
      }
    }
    if (expected == "NaN") {
      EXPECT_TRUE(result.isNaN()) << context;
    } else {
      EXPECT_EQ(normalForm(result).toStdString(),
                normalForm(Decimal::fromString(expected)).toStdString())
          << context;
    }
    // The error is compared for NaN results too, which tells an overflow from a division by zero.
    EXPECT_EQ(errorName(error).toStdString(), expectedError.toStdString()) << context;
  }
  // A loop over an empty or truncated table would pass without checking anything; the lower bound
  // on rows prevents that.
  EXPECT_GT(rows, 800);
}

TEST(DecimalTest, TextConversionIsPlainAndExact) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"12.50", "12.5"},
      {"-0.001", "-0.001"},
      {"100", "100"},
      {"1e3", "1000"},
      {"0.00", "0"},
      {"-0", "0"},
      {"1.5E-2", "0.015"},
      {"007", "7"},
      {"123456789012345678901234567890.12345678", "123456789012345678901234567890.12345678"}};
  // Output never uses an exponent here: 1e3 becomes 1000 and 1.5E-2 becomes 0.015. Trailing and
  // leading zeros are dropped, and negative zero loses its sign.
  for (const auto& c : cases) EXPECT_EQ(exactDec(c.in).toString(), c.out) << c.in;
  EXPECT_EQ(exactDec("1234.5").toString(u','), "1234,5");
  bool ok = true;
  // The separator is a point unless another is passed, and a comma is then no part of a number.
  // The refusal also has to overwrite ok, which starts as true.
  EXPECT_TRUE(Decimal::fromString(u"12,5", &ok).isNaN());
  EXPECT_FALSE(ok);
  EXPECT_EQ(Decimal::fromString(u"12,5", &ok, u','), exactDec("12.5"));
  EXPECT_TRUE(ok);
  EXPECT_EQ(Decimal::notANumber().toString(), "NaN");
}

TEST(DecimalTest, DoublesRoundTripInShortestForm) {
  // The binary double nearest to 0.1 has a far longer decimal expansion; the conversion takes the
  // shortest digits that lead back to the same double.
  EXPECT_EQ(Decimal::fromDouble(0.1).toString(), "0.1");
  EXPECT_EQ(Decimal::fromDouble(1234.56).toString(), "1234.56");
  EXPECT_EQ(Decimal::fromDouble(-19.99).toString(), "-19.99");
  EXPECT_TRUE(Decimal::fromDouble(std::nan("")).isNaN());
  EXPECT_TRUE(Decimal::fromDouble(INFINITY).isNaN());
  for (double x : {0.1, 1234.56, -19.99, 1e-20, 3.141592653589793}) {
    EXPECT_EQ(Decimal::fromDouble(x).toDouble(), x);
  }
}

// Doubles are read without going through a text object; the result must be the very number
// (mantissa, exponent and sign, not only an equal value) that reading the shortest text gives.
TEST(DecimalTest, DoublesReadLikeTheirShortestText) {
  // to_chars without a format picks the shortest text that reads back to the same double. It
  // writes no terminating zero, so the length comes from res.ptr.
  const auto viaText = [](double x) {
    char buffer[64];
    const auto res = std::to_chars(buffer, buffer + sizeof buffer, x);
    return Decimal::fromString(QString::fromLatin1(buffer, res.ptr - buffer));
  };
  // An ASSERT in a lambda returns from the lambda only: a failing value skips its remaining
  // checks, and the callers carry on with the next value.
  const auto expectSame = [&](double x) {
    const Decimal fast = Decimal::fromDouble(x);
    const Decimal general = viaText(x);
    ASSERT_EQ(fast.isNaN(), general.isNaN()) << x;
    ASSERT_TRUE(fast.mantissa() == general.mantissa()) << x;
    ASSERT_EQ(fast.exponent(), general.exponent()) << x;
    ASSERT_EQ(fast.isNegative(), general.isNegative()) << x;
  };
  // Zeros, integers with trailing zeros in plain and exponent notation, more digits than a
  // 64-bit integer holds, and exponents at, inside and beyond the decimal's range.
  for (const double x : {0.0,
                         -0.0,
                         1.0,
                         -1.0,
                         100.0,
                         1e15,
                         1e16,
                         1e21,
                         1e22,
                         1.2345678901234568e20,
                         123456789012345680000.0,
                         18446744073709551615.0,
                         0.001,
                         -0.05,
                         1e-7,
                         1.5e-100,
                         1e-127,
                         1e-128,
                         1.2e-128,
                         1e-129,
                         1.25e-129,
                         1e-140,
                         5e-324,
                         2.2250738585072014e-308,
                         1e127,
                         9.99e127,
                         1e128,
                         1e140,
                         1.7976931348623157e308,
                         -1.7976931348623157e308})
    expectSame(x);
  // Amounts in cents as the store writes them, and doubles of every size from random bits.
  for (int cents = -100000; cents <= 100000; ++cents) expectSame(double(cents) / 100.0);
  // A xorshift generator with a fixed start makes the same sequence on each run, so a failing
  // value can be reproduced. The start must not be zero, since shifts and xors would then give
  // zero forever.
  std::uint64_t state = 0x9E3779B97F4A7C15ULL;
  for (int i = 0; i < 200000; ++i) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    double x = 0;
    static_assert(sizeof x == sizeof state);
    // Copying the bits, instead of converting the integer, reaches all exponents, including
    // subnormal numbers. It also produces infinities and NaNs, which are left out below.
    std::memcpy(&x, &state, sizeof x);
    if (std::isfinite(x)) expectSame(x);
  }
}

TEST(DecimalTest, IntegersConvertBothWays) {
  // The magnitude of LLONG_MIN is one more than LLONG_MAX, so negating it as a signed integer
  // would overflow; both directions have to get by without that.
  EXPECT_EQ(Decimal(LLONG_MIN).toLongLong(), LLONG_MIN);
  EXPECT_EQ(Decimal(LLONG_MAX).toLongLong(), LLONG_MAX);
  EXPECT_EQ(Decimal(ULLONG_MAX).toString(), "18446744073709551615");
  // The fraction is cut towards zero (-12.99 gives -12, not -13), and values beyond the integer
  // type stop at its nearest limit instead of wrapping.
  EXPECT_EQ(exactDec("-12.99").toLongLong(), -12);
  EXPECT_EQ(exactDec("1E30").toLongLong(), LLONG_MAX);
  EXPECT_EQ(exactDec("-1E30").toInt(), INT_MIN);
  // The arguments are mantissa, exponent and sign: 5 times 10^-2, negative.
  EXPECT_EQ(Decimal(5, -2, true).toString(), "-0.05");
}

TEST(DecimalTest, EqualityIgnoresTrailingZerosAndHashesAlike) {
  EXPECT_EQ(exactDec("1.5"), exactDec("1.500"));
  // Equal values have to hash alike although they were written with different numbers of zeros;
  // otherwise the lookup of 2.5 below would miss the key 2.50.
  EXPECT_EQ(qHash(exactDec("1.5")), qHash(exactDec("1.500")));
  EXPECT_EQ(exactDec("0"), exactDec("-0.00"));
  EXPECT_LT(exactDec("-2"), exactDec("-1.99"));
  // NaN has a place in the order, below even -1E100, and equals itself, unlike a NaN double.
  EXPECT_LT(Decimal::notANumber(), exactDec("-1E100"));
  EXPECT_EQ(Decimal::notANumber(), Decimal::notANumber());
  QHash<Decimal, int> map;
  map.insert(exactDec("2.50"), 1);
  EXPECT_EQ(map.value(exactDec("2.5")), 1);
}

TEST(DecimalTest, TravelsInQVariant) {
  const QVariant v = QVariant::fromValue(exactDec("19.99"));
  ASSERT_TRUE(v.canConvert<Decimal>());
  EXPECT_EQ(v.value<Decimal>(), exactDec("19.99"));
  EXPECT_EQ(v.metaType(), QMetaType::fromType<Decimal>());
}

TEST(DecimalTest, OperatorsNeverThrowAndGiveNaNOnFailure) {
  EXPECT_EQ((exactDec("0.1") + exactDec("0.2")).toString(), "0.3");
  EXPECT_EQ((exactDec("10") / exactDec("4")).toString(), "2.5");
  EXPECT_EQ((exactDec("100") / exactDec("3")).toString(),
            "33.333333333333333333333333333333333333");
  // A default-constructed Decimal is zero, so this divides by zero and yields NaN without
  // throwing.
  EXPECT_TRUE((exactDec("1") / Decimal()).isNaN());
  EXPECT_TRUE((Decimal::maximum() * exactDec("10")).isNaN());
  EXPECT_TRUE((Decimal::notANumber() + exactDec("1")).isNaN());
  Decimal sum;
  // A thousand additions of 0.01 give exactly 10; with doubles the binary rounding errors would
  // add up.
  for (int i = 0; i < 1000; ++i) sum += exactDec("0.01");
  EXPECT_EQ(sum, exactDec("10"));
  // Equal exponents with mixed signs, a zero result and mantissas at the edge of the fast path.
  EXPECT_EQ((exactDec("-1.25") + exactDec("1.25")).toString(), "0");
  EXPECT_FALSE((exactDec("-1.25") + exactDec("1.25")).isNegative());
  EXPECT_EQ((exactDec("-1.25") - exactDec("-3.50")).toString(), "2.25");
  EXPECT_EQ((exactDec("1.25") - exactDec("3.50")).toString(), "-2.25");
  const Decimal big = exactDec("99999999999999999999999999999999999999");  // above 2^126
  EXPECT_EQ((big - big).toString(), "0");
  // The sum needs 39 digits when written out, but it is a power of ten and so stays exact.
  EXPECT_EQ((big + exactDec("1")).toString(), "100000000000000000000000000000000000000");
  // Twice the value is 39 digits long: a 1, 37 nines and an 8. Rounded to 38 digits the carry runs
  // through all the nines and leaves a 2 followed by 38 zeros.
  EXPECT_EQ((big + big).toString(), "200000000000000000000000000000000000000");
  EXPECT_EQ((-big - big).toString(), "-200000000000000000000000000000000000000");
}

TEST(DecimalTest, HandlerRoundsToScaleAndRaises) {
  // The first flag after the scale governs inexact results. It is false here, so 10 / 3 is rounded
  // to 3.33 without an exception, whereas the handler named exact below sets it and throws for 1 /
  // 3.
  const DecimalHandler cents(RoundingMode::Plain, 2, false, true, true, true);
  EXPECT_EQ(exactDec("10").dividingBy(exactDec("3"), cents).toString(), "3.33");
  // Plain rounding takes a half away from zero, on the negative side too: -0.005 becomes -0.01.
  EXPECT_EQ(exactDec("-0.005").roundingAccordingToBehavior(cents).toString(), "-0.01");
  EXPECT_EQ(exactDec("1.005").multiplyingBy(exactDec("1"), cents).toString(), "1.01");
  // Written out instead of using EXPECT_THROW because the error carried by the exception is
  // checked as well.
  try {
    (void)exactDec("1").dividingBy(Decimal(), cents);
    ADD_FAILURE() << "division by zero did not raise";
  } catch (const kvp::DecimalException& e) {
    EXPECT_EQ(e.error(), CalculationError::DivideByZero);
  }
  EXPECT_THROW((void)Decimal::maximum().adding(Decimal::maximum(), cents), kvp::DecimalException);
  // The product would be 1E-200, too small for the exponent range, so it raises instead of turning
  // into zero.
  EXPECT_THROW((void)exactDec("1E-100").multiplyingBy(exactDec("1E-100"), cents),
               kvp::DecimalException);
  // Not raising: NaN for overflow and division by zero, the result for the rest.
  const DecimalHandler quiet(RoundingMode::Bankers, DecimalHandler::noScale, false, false, false,
                             false);
  EXPECT_TRUE(exactDec("1").dividingBy(Decimal(), quiet).isNaN());
  EXPECT_TRUE(Decimal::maximum().adding(Decimal::maximum(), quiet).isNaN());
  EXPECT_EQ(exactDec("2").dividingBy(exactDec("3"), quiet).toString(),
            "0.66666666666666666666666666666666666667");
  const DecimalHandler exact(RoundingMode::Plain, DecimalHandler::noScale, true, true, true, true);
  EXPECT_THROW((void)exactDec("1").dividingBy(exactDec("3"), exact), kvp::DecimalException);
  EXPECT_NO_THROW((void)exactDec("1").dividingBy(exactDec("4"), exact));
}

TEST(DecimalTest, RoundingModesOnTheScale) {
  // Down and Up follow the number line, not the magnitude: -1.2345 goes Down to -1.235 and Up to
  // -1.234. Plain sends a half away from zero, and Bankers sends it to the even neighbour, so
  // 1.2345 becomes 1.234 but -1.2355 becomes -1.236.
  struct Case {
    const char* in;
    RoundingMode mode;
    const char* out;
  } cases[] = {
      {"1.2345", RoundingMode::Plain, "1.235"},   {"-1.2345", RoundingMode::Plain, "-1.235"},
      {"1.2345", RoundingMode::Down, "1.234"},    {"-1.2345", RoundingMode::Down, "-1.235"},
      {"1.2345", RoundingMode::Up, "1.235"},      {"-1.2345", RoundingMode::Up, "-1.234"},
      {"1.2345", RoundingMode::Bankers, "1.234"}, {"-1.2355", RoundingMode::Bankers, "-1.236"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(exactDec(c.in).rounded(3, c.mode).toString(), c.out) << c.in;
  // A negative scale rounds to the left of the point: -2 keeps whole hundreds.
  EXPECT_EQ(exactDec("1234.5").rounded(-2).toString(), "1200");
  EXPECT_EQ(exactDec("1.5").rounded(4).exponent(), -1);  // fewer digits stay as they are
}

TEST(DecimalTest, PowersAndPowersOfTen) {
  EXPECT_EQ(exactDec("1.1").raisingToPower(2).toString(), "1.21");
  EXPECT_EQ(exactDec("2").raisingToPower(0).toString(), "1");
  // The result has 31 digits and therefore fits the mantissa exactly.
  EXPECT_EQ(exactDec("2").raisingToPower(100).toString(), "1267650600228229401496703205376");
  EXPECT_EQ(exactDec("1.5").multiplyingByPowerOf10(3).toString(), "1500");
  EXPECT_EQ(exactDec("1.5").multiplyingByPowerOf10(-3).toString(), "0.0015");
  // Moving the exponent out of its range throws even though no handler is passed, unlike the
  // operators, which give NaN.
  EXPECT_THROW((void)exactDec("1").multiplyingByPowerOf10(1000), kvp::DecimalException);
}

}  // namespace
