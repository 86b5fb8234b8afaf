/*
 * Converts big integers to and from text, with BigUnsignedInABase doing the digit work. The string
 * functions use base 10, while the stream operators follow the stream's base flags; the signed
 * versions handle the sign and pass the magnitude on.
 */
#include "BigIntegerUtils.h"

#include <ostream>

#include "BigIntegerException.h"
#include "BigUnsignedInABase.h"

std::string bigUnsignedToString(const BigUnsigned& x) {
  return std::string(BigUnsignedInABase(x, 10));
}

std::string bigIntegerToString(const BigInteger& x) {
  const std::string magnitude = bigUnsignedToString(x.getMagnitude());
  return x.getSign() == BigInteger::negative ? "-" + magnitude : magnitude;
}

BigUnsigned stringToBigUnsigned(const std::string& text) {
  return BigUnsigned(BigUnsignedInABase(text, 10));
}

BigInteger stringToBigInteger(const std::string& text) {
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    const BigUnsigned magnitude = stringToBigUnsigned(text.substr(1));
    // The constructor turns either sign into zero for a zero magnitude, so "-0" reads as plain 0.
    return BigInteger(magnitude, text[0] == '-' ? BigInteger::negative : BigInteger::positive);
  }
  return BigInteger(stringToBigUnsigned(text));
}

std::ostream& operator<<(std::ostream& os, const BigUnsigned& x) {
  const std::ios_base::fmtflags flags = os.flags();
  BigUnsignedInABase::Base base;
  if (flags & std::ios_base::dec) {
    base = 10;
  } else if (flags & std::ios_base::hex) {
    base = 16;
    // Written by hand because the digits go out as a string, to which the stream adds no prefix.
    if (flags & std::ios_base::showbase) os << "0x";
  } else if (flags & std::ios_base::oct) {
    base = 8;
    if (flags & std::ios_base::showbase) os << '0';
  } else {
    throw BigIntegerException(
        "std::ostream << BigUnsigned: Could not determine the desired base from "
        "output-stream flags");
  }
  os << std::string(BigUnsignedInABase(x, base));
  return os;
}

std::ostream& operator<<(std::ostream& os, const BigInteger& x) {
  // The sign comes before any base prefix: -16 in hex with showbase prints as -0x10.
  if (x.getSign() == BigInteger::negative) os << '-';
  os << x.getMagnitude();
  return os;
}
