/*
 * Checks the text, digit and stream conversions of the big integers and the number-theory
 * functions on small values that can mostly be followed by hand. Failing calls run as lambdas
 * through thrownText, which returns the message of the BigIntegerException or an empty text, so a
 * comparison with the expected message also proves that the call threw. The number-theory calls
 * mostly pass plain integers, which convert to the big types on the way in.
 */
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>

#include "BigInteger.h"
#include "BigIntegerAlgorithms.h"
#include "BigIntegerException.h"
#include "BigIntegerUtils.h"
#include "BigUnsigned.h"
#include "BigUnsignedInABase.h"

namespace {

std::string thrownText(const std::function<void()>& operation) {
  try {
    operation();
  } catch (const BigIntegerException& e) {
    return e.what();
  }
  return "";
}

const std::string kDigitTooLarge =
    "BigUnsignedInABase::BigUnsignedInABase(const Digit *, Index, Base): A digit is too large for "
    "the "
    "specified base";

TEST(BigUnsignedInABase, TextConversion) {
  EXPECT_EQ(BigUnsigned(BigUnsignedInABase("000123", 10)), BigUnsigned(123));
  EXPECT_EQ(std::string(BigUnsignedInABase(BigUnsigned(123), 10)), "123");
  EXPECT_EQ(std::string(BigUnsignedInABase(BigUnsigned(), 10)), "0");
  EXPECT_TRUE(BigUnsigned(BigUnsignedInABase("", 10)).isZero());
  // With z standing for 35, "zz" is 35 * 36 + 35 = 1295.
  EXPECT_EQ(BigUnsigned(BigUnsignedInABase("zz", 36)), BigUnsigned(1295));
  EXPECT_EQ(std::string(BigUnsignedInABase(BigUnsigned(1295), 36)), "ZZ");
  // Base 1 lets only zero digits through; they are dropped as leading zeros.
  EXPECT_TRUE(BigUnsignedInABase("000", 1).isZero());

  EXPECT_EQ(thrownText([] { BigUnsignedInABase("19", 8); }), kDigitTooLarge);
  // No digit is smaller than base 0, so even a single 1 is too large for it.
  EXPECT_EQ(thrownText([] { BigUnsignedInABase("1", 0); }), kDigitTooLarge);
  EXPECT_EQ(thrownText([] { BigUnsignedInABase("1 2", 10); }),
            "BigUnsignedInABase(std::string, Base): Bad symbol in input.  Only 0-9, A-Z, a-z are "
            "accepted.");
  EXPECT_EQ(thrownText([] { BigUnsignedInABase("1", 37); }),
            "BigUnsignedInABase(std::string, Base): The default string conversion routines use the "
            "symbol set "
            "0-9, A-Z and therefore support only up to base 36.  You tried a conversion with a "
            "base over 36; "
            "write your own string conversion routine.");
  EXPECT_EQ(thrownText([] { (void)std::string(BigUnsignedInABase(BigUnsigned(5), 37)); }),
            "BigUnsignedInABase ==> std::string: The default string conversion routines use the "
            "symbol set 0-9, "
            "A-Z and therefore support only up to base 36.  You tried a conversion with a base "
            "over 36; write "
            "your own string conversion routine.");
}

TEST(BigUnsignedInABase, Digits) {
  const BigUnsignedInABase five(BigUnsigned(5), 2);
  // 5 is 101 in base 2, and digit 0 is the lowest one.
  ASSERT_EQ(five.getLength(), 3u);
  EXPECT_EQ(five.getDigit(0), 1);
  EXPECT_EQ(five.getDigit(1), 0);
  EXPECT_EQ(five.getDigit(2), 1);

  // Large bases hold whole 16-bit digits.
  const BigUnsignedInABase big(BigUnsigned(65535UL * 65535UL), 65535);
  // 65535 * 65535 is 1 followed by two zero digits in base 65535, so the length is 3.
  EXPECT_EQ(big.getLength(), 3u);
  EXPECT_EQ(BigUnsigned(big), BigUnsigned(65535UL * 65535UL));

  // Digits come lowest first: 3 + 2 * 10 = 23, and the two zeros above them are dropped.
  const BigUnsignedInABase::Digit digits[] = {3, 2, 0, 0};
  const BigUnsignedInABase fromDigits(digits, 4, 10);
  EXPECT_EQ(fromDigits.getLength(), 2u);
  EXPECT_EQ(BigUnsigned(fromDigits), BigUnsigned(23));

  EXPECT_EQ(thrownText([] { BigUnsignedInABase(BigUnsigned(5), 1); }),
            "BigUnsignedInABase(BigUnsigned, Base): The base must be at least 2");
  EXPECT_EQ(thrownText([&] { BigUnsignedInABase(digits, 4, 1); }),
            "BigUnsignedInABase::BigUnsignedInABase(const Digit *, Index, Base): The base must be "
            "at least 2");
  // The lowest digit is 3, one more than base 3 allows.
  EXPECT_EQ(thrownText([&] { BigUnsignedInABase(digits, 4, 3); }), kDigitTooLarge);
}

TEST(BigIntegerText, SignedTextAndStreams) {
  // A minus sign before zero must not leave a negative zero.
  EXPECT_EQ(stringToBigInteger("-0").getSign(), BigInteger::zero);
  EXPECT_EQ(stringToBigInteger("+42"), BigInteger(42));
  EXPECT_EQ(stringToBigInteger("-42"), BigInteger(-42));
  EXPECT_EQ(stringToBigInteger("0").getSign(), BigInteger::zero);
  EXPECT_EQ(bigIntegerToString(BigInteger(-42)), "-42");
  // 2^64 is the first number that needs a second block.
  EXPECT_EQ(bigUnsignedToString(stringToBigUnsigned("18446744073709551616")),
            "18446744073709551616");

  struct Row {
    std::ios_base::fmtflags flags;
    const char* expected;
  };
  // With dec and hex both set dec wins, and showbase adds the prefix for hex and octal.
  const Row rows[] = {
      {std::ios_base::hex | std::ios_base::showbase, "0xFF"},
      {std::ios_base::oct | std::ios_base::showbase, "0377"},
      {std::ios_base::dec, "255"},
      {std::ios_base::hex, "FF"},
      {std::ios_base::dec | std::ios_base::hex, "255"},
  };
  for (const Row& row : rows) {
    std::ostringstream out;
    out.flags(row.flags);
    out << BigUnsigned(255);
    EXPECT_EQ(out.str(), row.expected);
  }
  std::ostringstream negative;
  negative << BigInteger(-255);
  EXPECT_EQ(negative.str(), "-255");

  std::ostringstream noBase;
  // Clearing the flags removes the default dec, so no base is left to choose.
  noBase.flags(std::ios_base::fmtflags());
  EXPECT_EQ(
      thrownText([&] { noBase << BigUnsigned(1); }),
      "std::ostream << BigUnsigned: Could not determine the desired base from output-stream flags");
}

TEST(NumberTheory, KnownValues) {
  EXPECT_EQ(gcd(12, 18), BigUnsigned(6));
  EXPECT_EQ(gcd(0, 7), BigUnsigned(7));
  EXPECT_EQ(gcd(7, 0), BigUnsigned(7));

  BigInteger g, r, s;
  extendedEuclidean(240, 46, g, r, s);
  EXPECT_EQ(g, BigInteger(2));
  // Checked by inserting r and s, since other pairs satisfy the same equation.
  EXPECT_EQ(r * BigInteger(240) + s * BigInteger(46), BigInteger(2));
  // With g passed twice one result would overwrite another, so the call is refused.
  EXPECT_EQ(thrownText([&] { extendedEuclidean(240, 46, g, g, s); }),
            "BigInteger extendedEuclidean: Outputs are aliased");

  // 3 * 5 = 15, which is 1 modulo 7. In the next line -3 counts as 4, and 4 * 2 = 8 is 1 modulo 7
  // as well.
  EXPECT_EQ(modinv(3, 7), BigUnsigned(5));
  EXPECT_EQ(modinv(-3, 7), BigUnsigned(2));
  EXPECT_EQ(thrownText([] { modinv(2, 4); }), "BigInteger modinv: x and n have a common factor");
  EXPECT_EQ(thrownText([] { modinv(1, BigUnsigned()); }),
            "BigInteger::operator %: division by zero");

  EXPECT_EQ(modexp(4, 13, 497), BigUnsigned(445));
  // (-2)^3 = -8, which is 2 modulo 5.
  EXPECT_EQ(modexp(-2, 3, 5), BigUnsigned(2));
  // An exponent of 0 gives 1 without a reduction, even for modulus 1.
  EXPECT_EQ(modexp(12345, 0, 1), BigUnsigned(1));
  EXPECT_EQ(thrownText([] { modexp(4, 13, BigUnsigned()); }),
            "BigInteger::operator %: division by zero");
}

}  // namespace
