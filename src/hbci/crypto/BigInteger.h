#pragma once

#include "BigUnsigned.h"

// A signed integer of any size: a sign and a BigUnsigned magnitude. The sign is `zero`
// exactly when the magnitude is zero. Division floors (the remainder takes the divisor's
// sign). Failures throw a BigIntegerException with a fixed text.
class BigInteger {
 public:
  using Blk = BigUnsigned::Blk;
  using Index = BigUnsigned::Index;
  using CmpRes = BigUnsigned::CmpRes;

  // A fixed underlying type: any int converts to a Sign, so a caller's invalid value reaches the
  // check that refuses it instead of being undefined.
  enum Sign : int { negative = -1, zero = 0, positive = 1 };

  BigInteger() = default;
  BigInteger(const BigUnsigned& magnitude, Sign sign);
  BigInteger(const Blk* blocks, Index count, Sign sign);
  // The value of a non-negative magnitude.
  BigInteger(const BigUnsigned& magnitude);

  BigInteger(unsigned long x);
  BigInteger(unsigned int x);
  BigInteger(unsigned short x);
  BigInteger(long x);
  BigInteger(int x);
  BigInteger(short x);

  unsigned long toUnsignedLong() const;
  unsigned int toUnsignedInt() const;
  unsigned short toUnsignedShort() const;
  long toLong() const;
  int toInt() const;
  short toShort() const;

  Sign getSign() const { return sign_; }
  const BigUnsigned& getMagnitude() const { return magnitude_; }
  bool isZero() const { return sign_ == zero; }

  CmpRes compareTo(const BigInteger& x) const;
  bool operator==(const BigInteger& x) const {
    return sign_ == x.sign_ && magnitude_ == x.magnitude_;
  }
  bool operator!=(const BigInteger& x) const { return !(*this == x); }
  bool operator<(const BigInteger& x) const { return compareTo(x) == BigUnsigned::less; }
  bool operator<=(const BigInteger& x) const { return compareTo(x) != BigUnsigned::greater; }
  bool operator>=(const BigInteger& x) const { return compareTo(x) != BigUnsigned::less; }
  bool operator>(const BigInteger& x) const { return compareTo(x) == BigUnsigned::greater; }

  void add(const BigInteger& a, const BigInteger& b);
  void subtract(const BigInteger& a, const BigInteger& b);
  void multiply(const BigInteger& a, const BigInteger& b);
  // Flooring division of this object by b: afterwards this object holds the remainder
  // (sign of b, or zero) and q the quotient. Dividing by zero leaves this object unchanged
  // and q zero.
  void divideWithRemainder(const BigInteger& b, BigInteger& q);
  void negate(const BigInteger& a);

  BigInteger operator+(const BigInteger& x) const;
  BigInteger operator-(const BigInteger& x) const;
  BigInteger operator*(const BigInteger& x) const;
  BigInteger operator/(const BigInteger& x) const;
  BigInteger operator%(const BigInteger& x) const;
  BigInteger operator-() const;

  BigInteger& operator+=(const BigInteger& x);
  BigInteger& operator-=(const BigInteger& x);
  BigInteger& operator*=(const BigInteger& x);
  BigInteger& operator/=(const BigInteger& x);
  BigInteger& operator%=(const BigInteger& x);

  BigInteger& operator++();
  BigInteger operator++(int);
  BigInteger& operator--();
  BigInteger operator--(int);

 private:
  Sign checkedSign(Sign sign, const char* zeroSignText, const char* invalidSignText) const;
  template <typename X>
  void initFromUnsignedPrimitive(X x);
  template <typename X>
  void initFromSignedPrimitive(X x);
  template <typename X>
  X convertToUnsignedPrimitive() const;
  template <typename X, typename UX>
  X convertToSignedPrimitive() const;

  Sign sign_ = zero;
  BigUnsigned magnitude_;
};
