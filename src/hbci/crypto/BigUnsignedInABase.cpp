/*
 * Converts between BigUnsigned, digit arrays in a chosen base, and text. Digits are stored least
 * significant first while text runs the other way, so both text conversions reverse the order.
 * Numbers become digits by repeated division and are rebuilt by repeated multiplication and
 * addition. Going from text to a number or back therefore passes through a digit object.
 */
#include "BigUnsignedInABase.h"

#include <limits>

#include "BigIntegerException.h"

BigUnsignedInABase::BigUnsignedInABase(const Digit* digits, Index count, Base base)
    : digits_(digits, count), base_(base) {
  if (base < 2)
    throw BigIntegerException(
        "BigUnsignedInABase::BigUnsignedInABase(const Digit *, Index, Base): The base must be at "
        "least 2");
  for (Index i = 0; i < count; ++i) {
    // Each digit must be below the base, otherwise one number could have several digit forms and
    // equality would fail.
    if (digits_[i] >= base)
      throw BigIntegerException(
          "BigUnsignedInABase::BigUnsignedInABase(const Digit *, Index, Base): A digit "
          "is too large for the specified base");
  }
  zapLeadingZeros();
}

BigUnsignedInABase::BigUnsignedInABase(const BigUnsigned& x, Base base) : base_(base) {
  if (base < 2)
    throw BigIntegerException("BigUnsignedInABase(BigUnsigned, Base): The base must be at least 2");

  // Each digit carries at least floor(log2 base) bits, which bounds the number of digits.
  unsigned int bitsPerDigit = 0;
  // Base 10 halves through 5 and 2 to 1, giving 3 bits per digit. A one-block number then reserves
  // (64 + 2) / 3 = 22 digits, enough for the 20 that 2^64 - 1 needs.
  for (Base rest = base; rest > 1; rest /= 2) ++bitsPerDigit;
  const std::uint64_t maxBits = std::uint64_t(BigUnsigned::N) * x.getLength();
  const std::uint64_t maxDigits = (maxBits + bitsPerDigit - 1) / bitsPerDigit;
  if (maxDigits > std::numeric_limits<Index>::max())
    throw BigIntegerException(
        "BigUnsignedInABase(BigUnsigned, Base): The number is too large to convert");
  digits_.allocate(static_cast<Index>(maxDigits));

  BigUnsigned rest(x);
  const BigUnsigned bigBase(base);
  Index count = 0;
  while (!rest.isZero()) {
    BigUnsigned digit(rest);
    // digit enters as a copy of rest and leaves as the remainder, while rest receives the
    // quotient. 123 in base 10 yields 3, 2, 1. The last remainder is non-zero, so no trim is
    // needed.
    digit.divideWithRemainder(bigBase, rest);
    digits_[count] = digit.toUnsignedShort();
    ++count;
  }
  digits_.setLength(count);
}

BigUnsignedInABase::BigUnsignedInABase(const std::string& text, Base base) : base_(base) {
  if (base > 36)
    throw BigIntegerException(
        "BigUnsignedInABase(std::string, Base): The default string conversion routines use the "
        "symbol set "
        "0-9, "
        "A-Z and therefore support only up to base 36.  You tried a conversion with a base over "
        "36; write "
        "your "
        "own string conversion routine.");
  if (text.size() > std::numeric_limits<Index>::max())
    throw BigIntegerException(
        "BigUnsignedInABase(std::string, Base): The text is too long to convert");
  const Index count = static_cast<Index>(text.size());
  digits_.allocate(count);
  for (Index i = 0; i < count; ++i) {
    // Reads from the end of the text: "1F" in base 16 stores 15, then 1.
    const char symbol = text[count - 1 - i];
    Digit digit;
    if (symbol >= '0' && symbol <= '9')
      digit = Digit(symbol - '0');
    else if (symbol >= 'A' && symbol <= 'Z')
      digit = Digit(symbol - 'A' + 10);
    else if (symbol >= 'a' && symbol <= 'z')
      digit = Digit(symbol - 'a' + 10);
    else
      throw BigIntegerException(
          "BigUnsignedInABase(std::string, Base): Bad symbol in input.  Only 0-9, A-Z, a-z are "
          "accepted.");
    if (digit >= base)
      throw BigIntegerException(
          "BigUnsignedInABase::BigUnsignedInABase(const Digit *, Index, Base): A digit "
          "is too large for the specified base");
    digits_[i] = digit;
  }
  digits_.setLength(count);
  // Leading zeros in the text, as in "007", are dropped here.
  zapLeadingZeros();
}

void BigUnsignedInABase::zapLeadingZeros() {
  Index length = digits_.length();
  while (length > 0 && digits_[length - 1] == 0) --length;
  digits_.setLength(length);
}

BigUnsignedInABase::operator BigUnsigned() const {
  BigUnsigned value;
  const BigUnsigned bigBase(base_);
  // Works from the most significant digit down: digits 3, 2, 1 in base 10 give 1, then 12, then
  // 123.
  for (Index i = digits_.length(); i > 0; --i) {
    // The base as first factor keeps the bit-serial product cheap.
    value.multiply(bigBase, value);
    value.add(value, BigUnsigned(digits_[i - 1]));
  }
  return value;
}

BigUnsignedInABase::operator std::string() const {
  if (base_ > 36)
    throw BigIntegerException(
        "BigUnsignedInABase ==> std::string: The default string conversion routines use the symbol "
        "set 0-9, "
        "A-Z "
        "and therefore support only up to base 36.  You tried a conversion with a base over 36; "
        "write your "
        "own "
        "string conversion routine.");
  // Zero has no digits, so it needs its own text.
  if (digits_.isEmpty()) return "0";
  std::string text(digits_.length(), '0');
  for (Index i = 0; i < digits_.length(); ++i) {
    // Text position 0 takes the highest stored digit.
    const Digit digit = digits_[digits_.length() - 1 - i];
    text[i] = digit < 10 ? char('0' + digit) : char('A' + digit - 10);
  }
  return text;
}
