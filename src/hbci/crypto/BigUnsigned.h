#pragma once

#include <cstdint>

#include "NumberlikeArray.h"

// A non-negative integer of any size: 64-bit blocks, least significant first, with no zero
// block on top (zero is the empty array). The arithmetic is deliberately simple — bit-serial
// multiplication and shift-and-subtract division — and every failure throws a
// BigIntegerException with a fixed text.
//
// Every operation of the form `x.op(a, b)` stores its result in x; x may be a or b, in which
// case the result is computed into a temporary first. A value is not shared between threads
// while one of them changes it.
class BigUnsigned {
 public:
  using Blk = std::uint64_t;
  using Index = std::uint32_t;

  enum CmpRes { less = -1, equal = 0, greater = 1 };

  // Bits per block.
  static constexpr unsigned int N = 64;

  BigUnsigned() = default;
  BigUnsigned(const Blk* blocks, Index count);

  BigUnsigned(unsigned long x);
  BigUnsigned(unsigned int x);
  BigUnsigned(unsigned short x);
  BigUnsigned(long x);
  BigUnsigned(int x);
  BigUnsigned(short x);

  unsigned long toUnsignedLong() const;
  unsigned int toUnsignedInt() const;
  unsigned short toUnsignedShort() const;
  long toLong() const;
  int toInt() const;
  short toShort() const;

  Index getCapacity() const { return blocks_.capacity(); }
  Index getLength() const { return blocks_.length(); }
  bool isZero() const { return blocks_.isEmpty(); }

  // Block i, or 0 beyond the length.
  Blk getBlock(Index i) const { return blocks_.get(i); }
  void setBlock(Index i, Blk newBlock);

  // 0 for zero, otherwise the position of the highest set bit counted from 1.
  Index bitLength() const;
  bool getBit(Index bitIndex) const;
  void setBit(Index bitIndex, bool value);

  CmpRes compareTo(const BigUnsigned& x) const;
  bool operator==(const BigUnsigned& x) const { return blocks_ == x.blocks_; }
  bool operator!=(const BigUnsigned& x) const { return !(*this == x); }
  bool operator<(const BigUnsigned& x) const { return compareTo(x) == less; }
  bool operator<=(const BigUnsigned& x) const { return compareTo(x) != greater; }
  bool operator>=(const BigUnsigned& x) const { return compareTo(x) != less; }
  bool operator>(const BigUnsigned& x) const { return compareTo(x) == greater; }

  void add(const BigUnsigned& a, const BigUnsigned& b);
  // Throws when b > a.
  void subtract(const BigUnsigned& a, const BigUnsigned& b);
  void multiply(const BigUnsigned& a, const BigUnsigned& b);
  void bitAnd(const BigUnsigned& a, const BigUnsigned& b);
  void bitOr(const BigUnsigned& a, const BigUnsigned& b);
  void bitXor(const BigUnsigned& a, const BigUnsigned& b);
  // A negative shift amount shifts the other way.
  void bitShiftLeft(const BigUnsigned& a, int b);
  void bitShiftRight(const BigUnsigned& a, int b);

  // Truncating division of this object by b: afterwards this object holds the remainder
  // and q the quotient. Dividing by zero leaves this object unchanged and q zero.
  void divideWithRemainder(const BigUnsigned& b, BigUnsigned& q);

  BigUnsigned operator+(const BigUnsigned& x) const;
  BigUnsigned operator-(const BigUnsigned& x) const;
  BigUnsigned operator*(const BigUnsigned& x) const;
  BigUnsigned operator/(const BigUnsigned& x) const;
  BigUnsigned operator%(const BigUnsigned& x) const;
  BigUnsigned operator&(const BigUnsigned& x) const;
  BigUnsigned operator|(const BigUnsigned& x) const;
  BigUnsigned operator^(const BigUnsigned& x) const;
  BigUnsigned operator<<(int b) const;
  BigUnsigned operator>>(int b) const;

  BigUnsigned& operator+=(const BigUnsigned& x);
  BigUnsigned& operator-=(const BigUnsigned& x);
  BigUnsigned& operator*=(const BigUnsigned& x);
  BigUnsigned& operator/=(const BigUnsigned& x);
  BigUnsigned& operator%=(const BigUnsigned& x);
  BigUnsigned& operator&=(const BigUnsigned& x);
  BigUnsigned& operator|=(const BigUnsigned& x);
  BigUnsigned& operator^=(const BigUnsigned& x);
  BigUnsigned& operator<<=(int b);
  BigUnsigned& operator>>=(int b);

  BigUnsigned& operator++();
  BigUnsigned operator++(int);
  // Throws on zero.
  BigUnsigned& operator--();
  BigUnsigned operator--(int);

 private:
  template <typename X>
  void initFromPrimitive(X x);
  template <typename X>
  void initFromSignedPrimitive(X x);
  template <typename X>
  X convertToPrimitive() const;
  template <typename X>
  X convertToSignedPrimitive() const;

  void zapLeadingZeros();
  template <typename Combine>
  void combineOverLonger(const BigUnsigned& a, const BigUnsigned& b, Combine combine);
  // Block i of x shifted left by `bits` (0..63), with the spill of the block below.
  static Blk getShiftedBlock(const BigUnsigned& x, Index i, unsigned int bits);
  void shiftLeftBy(const BigUnsigned& a, unsigned int b);
  void shiftRightBy(const BigUnsigned& a, unsigned int b);

  NumberlikeArray<Blk> blocks_;
};
