#pragma once

#include <cstdint>
#include <string>

#include "BigUnsigned.h"
#include "NumberlikeArray.h"

// A non-negative integer as digits in a base of at least 2, least significant digit first,
// with no leading zero digits (zero has none). Converts to and from BigUnsigned and, for
// bases up to 36, to and from text with the symbols 0-9 and A-Z. Failures throw a
// BigIntegerException with a fixed text.
class BigUnsignedInABase {
 public:
  using Digit = std::uint16_t;
  using Base = std::uint16_t;
  using Index = NumberlikeArray<Digit>::Index;

  BigUnsignedInABase() = default;
  BigUnsignedInABase(const Digit* digits, Index count, Base base);
  BigUnsignedInABase(const BigUnsigned& x, Base base);
  // The text's last character is the least significant digit; 'a'-'z' count as 'A'-'Z'.
  BigUnsignedInABase(const std::string& text, Base base);

  Base getBase() const { return base_; }
  Index getLength() const { return digits_.length(); }
  // Digit i, or 0 beyond the length.
  Digit getDigit(Index i) const { return digits_.get(i); }
  bool isZero() const { return digits_.isEmpty(); }

  operator BigUnsigned() const;
  // Upper-case digits, most significant first; "0" for zero.
  operator std::string() const;

  bool operator==(const BigUnsignedInABase& x) const {
    return base_ == x.base_ && digits_ == x.digits_;
  }
  bool operator!=(const BigUnsignedInABase& x) const { return !(*this == x); }

 private:
  void zapLeadingZeros();

  NumberlikeArray<Digit> digits_;
  Base base_ = 2;
};
