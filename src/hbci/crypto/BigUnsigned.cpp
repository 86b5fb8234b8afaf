/*
 * Implements the arithmetic, bit access, comparison and conversion of BigUnsigned. Comparison,
 * zero tests and bit length rely on a non-zero top block, so an operation that can leave zeros on
 * top trims the length before it returns. The binary operators hand a fresh result object to the
 * named methods, while compound ones such as += pass *this as both target and operand and so take
 * those methods' temporary-result branch. Division and remainder share divideWithRemainder, which
 * turns the dividend into the remainder in place. Blocks are written only after storage is
 * reserved, and allocate may discard the old content.
 */
#include "BigUnsigned.h"

#include <climits>
#include <limits>
#include <type_traits>

#include "BigIntegerException.h"

// ---- construction and conversion ------------------------------------------------------------

BigUnsigned::BigUnsigned(const Blk* blocks, Index count) : blocks_(blocks, count) {
  // Callers may pass zero blocks on top. Untrimmed, {5, 0} would have length 2 and compare greater
  // than 5.
  zapLeadingZeros();
}

template <typename X>
void BigUnsigned::initFromPrimitive(X x) {
  // Zero has to become length 0, not one block holding 0, because isZero looks at the length
  // alone.
  if (x == 0) {
    blocks_.setLength(0);
    return;
  }
  blocks_.allocate(1);
  blocks_[0] = Blk(x);
  blocks_.setLength(1);
}

template <typename X>
void BigUnsigned::initFromSignedPrimitive(X x) {
  // The check must come before the unsigned cast, which would turn -1 into a large positive value.
  if (x < 0)
    throw BigIntegerException(
        "BigUnsigned constructor: Cannot construct a BigUnsigned from a negative number");
  initFromPrimitive(std::make_unsigned_t<X>(x));
}

BigUnsigned::BigUnsigned(unsigned long x) { initFromPrimitive(x); }
BigUnsigned::BigUnsigned(unsigned int x) { initFromPrimitive(x); }
BigUnsigned::BigUnsigned(unsigned short x) { initFromPrimitive(x); }
BigUnsigned::BigUnsigned(long x) { initFromSignedPrimitive(x); }
BigUnsigned::BigUnsigned(int x) { initFromSignedPrimitive(x); }
BigUnsigned::BigUnsigned(short x) { initFromSignedPrimitive(x); }

// Succeeds when the number has at most one block and that block survives narrowing to X. For
// unsigned short, 65535 passes, but 65536 narrows to 0, differs from the block and throws.
template <typename X>
X BigUnsigned::convertToPrimitive() const {
  if (isZero()) return 0;
  if (getLength() == 1) {
    // The block fits when it survives the round trip through X (sign-extended back for
    // signed X).
    const X x = X(blocks_[0]);
    if (Blk(x) == blocks_[0]) return x;
  }
  throw BigIntegerException(
      "BigUnsigned::to<Primitive>: Value is too big to fit in the requested type");
}

// The round trip alone is not enough for a signed X: a block with all 64 bits set becomes -1,
// which sign-extends back to the same block. The sign test rejects that case.
template <typename X>
X BigUnsigned::convertToSignedPrimitive() const {
  const X x = convertToPrimitive<X>();
  if (x >= 0) return x;
  throw BigIntegerException(
      "BigUnsigned::to(Primitive): Value is too big to fit in the requested type");
}

unsigned long BigUnsigned::toUnsignedLong() const { return convertToPrimitive<unsigned long>(); }
unsigned int BigUnsigned::toUnsignedInt() const { return convertToPrimitive<unsigned int>(); }
unsigned short BigUnsigned::toUnsignedShort() const { return convertToPrimitive<unsigned short>(); }
long BigUnsigned::toLong() const { return convertToSignedPrimitive<long>(); }
int BigUnsigned::toInt() const { return convertToSignedPrimitive<int>(); }
short BigUnsigned::toShort() const { return convertToSignedPrimitive<short>(); }

// ---- blocks and bits ------------------------------------------------------------------------

void BigUnsigned::zapLeadingZeros() {
  // Only the length changes; the storage stays allocated for reuse. Content that is all zero ends
  // at length 0.
  Index length = blocks_.length();
  while (length > 0 && blocks_[length - 1] == 0) --length;
  blocks_.setLength(length);
}

void BigUnsigned::setBlock(Index i, Blk newBlock) {
  const Index length = getLength();
  // Writing zero does not grow the array, since blocks past the length already read as 0. Clearing
  // the top block may expose more zero blocks beneath it, hence the trim.
  if (newBlock == 0) {
    if (i < length) {
      blocks_[i] = 0;
      zapLeadingZeros();
    }
    return;
  }
  if (i >= length) {
    // i + 1 blocks must be countable.
    if (i == std::numeric_limits<Index>::max())
      throw BigIntegerException("BigUnsigned::setBlock: Block index too large");
    // The lower blocks must survive the growth, so plain allocate would not do here.
    blocks_.allocateAndCopy(i + 1);
    // Blocks between the old top and i hold unspecified values. Setting block 3 of a one-block
    // number clears blocks 1 and 2 first.
    for (Index j = length; j < i; ++j) blocks_[j] = 0;
    blocks_.setLength(i + 1);
  }
  blocks_[i] = newBlock;
}

// Blocks below the top count 64 bits each, and the loop adds the bits used in the top one. For
// blocks {0, 5} the result is 64 + 3 = 67.
BigUnsigned::Index BigUnsigned::bitLength() const {
  if (isZero()) return 0;
  const Blk top = blocks_[getLength() - 1];
  Index topBits = 0;
  for (Blk rest = top; rest != 0; rest >>= 1) ++topBits;
  return (getLength() - 1) * N + topBits;
}

// Bit 70 is bit 6 of block 1. Positions beyond the length read as false because getBlock returns 0
// there. The 1 is widened to Blk so that the shift works across all 64 positions.
bool BigUnsigned::getBit(Index bitIndex) const {
  return (getBlock(bitIndex / N) & (Blk(1) << (bitIndex % N))) != 0;
}

void BigUnsigned::setBit(Index bitIndex, bool value) {
  const Index blockIndex = bitIndex / N;
  const Blk mask = Blk(1) << (bitIndex % N);
  const Blk block = getBlock(blockIndex);
  // Going through setBlock keeps the length right: setting a high bit grows the number, clearing
  // its highest bit trims it.
  setBlock(blockIndex, value ? (block | mask) : (block & ~mask));
}

// With no zero blocks on top, the longer number is the greater one. At equal length the highest
// differing block decides, so the scan runs from the top down.
BigUnsigned::CmpRes BigUnsigned::compareTo(const BigUnsigned& x) const {
  if (getLength() < x.getLength()) return less;
  if (getLength() > x.getLength()) return greater;
  for (Index i = getLength(); i > 0; --i) {
    if (blocks_[i - 1] == x.blocks_[i - 1]) continue;
    return blocks_[i - 1] > x.blocks_[i - 1] ? greater : less;
  }
  return equal;
}

// Callers run i up to and including the length of x, where only the bits pushed out of the top
// block remain. With the highest bit of the top block set and a shift of 1, that extra index
// yields 1. A shift of 0 is a separate case because shifting a 64-bit value right by 64 is
// undefined.
BigUnsigned::Blk BigUnsigned::getShiftedBlock(const BigUnsigned& x, Index i, unsigned int bits) {
  const Blk part1 = (i == 0 || bits == 0) ? 0 : (x.getBlock(i - 1) >> (N - bits));
  const Blk part2 = x.getBlock(i) << bits;
  return part1 | part2;
}

// ---- arithmetic -----------------------------------------------------------------------------

void BigUnsigned::add(const BigUnsigned& a, const BigUnsigned& b) {
  // Reserving room in the target could discard blocks that an operand still needs, so an aliased
  // call works on a temporary.
  if (this == &a || this == &b) {
    BigUnsigned result;
    result.add(a, b);
    *this = result;
    return;
  }
  if (a.isZero()) {
    *this = b;
    return;
  }
  if (b.isZero()) {
    *this = a;
    return;
  }
  const BigUnsigned& longer = a.getLength() >= b.getLength() ? a : b;
  const BigUnsigned& shorter = a.getLength() >= b.getLength() ? b : a;
  // The extra block takes a carry out of the top.
  blocks_.allocate(longer.getLength() + 1);
  bool carry = false;
  Index i = 0;
  for (; i < shorter.getLength(); ++i) {
    Blk sum = longer.blocks_[i] + shorter.blocks_[i];
    // Unsigned addition wraps, so a sum smaller than one of its operands means a carry.
    bool carryOut = sum < longer.blocks_[i];
    if (carry) {
      ++sum;
      // A wrapped sum is at most 2^64 - 2, so adding the carry cannot wrap it a second time; the
      // carry out stays 0 or 1.
      carryOut |= (sum == 0);
    }
    blocks_[i] = sum;
    carry = carryOut;
  }
  for (; i < longer.getLength(); ++i) {
    const Blk sum = longer.blocks_[i] + (carry ? 1 : 0);
    // The carry passes on only through blocks that were all ones.
    carry = carry && sum == 0;
    blocks_[i] = sum;
  }
  // Adding 1 to 2^64 - 1 ends here: block 0 became 0 and the new block 1 holds the carry.
  if (carry) {
    blocks_[i] = 1;
    blocks_.setLength(longer.getLength() + 1);
  } else {
    blocks_.setLength(longer.getLength());
  }
}

void BigUnsigned::subtract(const BigUnsigned& a, const BigUnsigned& b) {
  // Because an aliased call computes into a temporary, a throw for a negative result leaves the
  // target as it was.
  if (this == &a || this == &b) {
    BigUnsigned result;
    result.subtract(a, b);
    *this = result;
    return;
  }
  if (b.isZero()) {
    *this = a;
    return;
  }
  // Fewer blocks mean a smaller number, so this case is refused before the target is touched.
  if (a.getLength() < b.getLength())
    throw BigIntegerException("BigUnsigned::subtract: Negative result in unsigned calculation");
  blocks_.allocate(a.getLength());
  bool borrow = false;
  Index i = 0;
  for (; i < b.getLength(); ++i) {
    Blk difference = a.blocks_[i] - b.blocks_[i];
    // A difference larger than the minuend block shows that the subtraction wrapped.
    bool borrowOut = difference > a.blocks_[i];
    if (borrow) {
      // Must be tested before the decrement: taking the borrow from a difference of 0 wraps to all
      // ones.
      borrowOut |= (difference == 0);
      --difference;
    }
    blocks_[i] = difference;
    borrow = borrowOut;
  }
  for (; i < a.getLength(); ++i) {
    const Blk difference = a.blocks_[i] - (borrow ? 1 : 0);
    borrow = borrow && a.blocks_[i] == 0;
    blocks_[i] = difference;
  }
  // A borrow left after the top block means b > a. The blocks already hold the wrapped difference,
  // so the target is reset to zero before the throw.
  if (borrow) {
    blocks_.setLength(0);
    throw BigIntegerException("BigUnsigned::subtract: Negative result in unsigned calculation");
  }
  blocks_.setLength(a.getLength());
  // High blocks can cancel: {0, 1} minus 1 gives {2^64 - 1, 0}, which has to shrink to one block.
  zapLeadingZeros();
}

void BigUnsigned::multiply(const BigUnsigned& a, const BigUnsigned& b) {
  if (this == &a || this == &b) {
    BigUnsigned result;
    result.multiply(a, b);
    *this = result;
    return;
  }
  if (a.isZero() || b.isZero()) {
    blocks_.setLength(0);
    return;
  }
  // A product of m and n blocks needs m + n blocks or one fewer, so a single test of the top block
  // at the end is enough to trim it.
  const Index length = a.getLength() + b.getLength();
  blocks_.allocate(length);
  blocks_.setLength(length);
  for (Index i = 0; i < length; ++i) blocks_[i] = 0;
  // One shifted addition of b per set bit of a. The partial sums never exceed the final
  // product, so the carry always stops inside the result.
  for (Index i = 0; i < a.getLength(); ++i) {
    // For a = 5, bits 0 and 2 are set, so b and b shifted left by 2 are added, giving b + 4b.
    for (unsigned int bit = 0; bit < N; ++bit) {
      if ((a.blocks_[i] & (Blk(1) << bit)) == 0) continue;
      bool carry = false;
      Index k = i;
      // The extra round with j equal to b's length adds the bits shifted out of b's top block. k
      // reaches at most a.getLength() - 1 + b.getLength(), the last block of the result.
      for (Index j = 0; j <= b.getLength(); ++j, ++k) {
        Blk sum = blocks_[k] + getShiftedBlock(b, j, bit);
        bool carryOut = sum < blocks_[k];
        if (carry) {
          ++sum;
          carryOut |= (sum == 0);
        }
        blocks_[k] = sum;
        carry = carryOut;
      }
      for (; carry && k < length; ++k) {
        ++blocks_[k];
        carry = blocks_[k] == 0;
      }
    }
  }
  if (blocks_[length - 1] == 0) blocks_.setLength(length - 1);
}

void BigUnsigned::divideWithRemainder(const BigUnsigned& b, BigUnsigned& q) {
  // Both results are built at the same time, so they need separate objects.
  if (this == &q)
    throw BigIntegerException(
        "BigUnsigned::divideWithRemainder: Cannot write quotient and remainder into the same "
        "variable");
  // The divisor is read throughout the loop while this object and q are being overwritten, so it
  // is copied if it is either of them.
  if (this == &b || &q == &b) {
    const BigUnsigned divisor(b);
    divideWithRemainder(divisor, q);
    return;
  }
  // A dividend with fewer blocks than b is already the remainder, with quotient 0.
  if (b.isZero() || getLength() < b.getLength()) {
    q.blocks_.setLength(0);
    return;
  }

  // Shift-and-subtract, one trial subtraction per quotient bit. The dividend gets a zero
  // block on top so that the shifted divisor always fits under it.
  const Index originalLength = getLength();
  blocks_.allocateAndCopy(originalLength + 1);
  blocks_[originalLength] = 0;
  blocks_.setLength(originalLength + 1);

  // Trial differences go here first, so a subtraction that turns out too large leaves the dividend
  // intact.
  NumberlikeArray<Blk> scratch(originalLength + 1);
  const Index quotientLength = originalLength - b.getLength() + 1;
  q.blocks_.allocate(quotientLength);
  q.blocks_.setLength(quotientLength);
  for (Index i = 0; i < quotientLength; ++i) q.blocks_[i] = 0;

  // Quotient bits are found from the highest down. For 7 / 2 the first fit is 2 << 1 = 4, leaving
  // 3 and setting bit 1; then 2 fits, leaving 1 and setting bit 0. The quotient is 3, the
  // remainder 1.
  for (Index i = quotientLength; i > 0;) {
    --i;
    for (unsigned int bit = N; bit > 0;) {
      --bit;
      // Subtract b << (64 i + bit) from the window starting at block i.
      bool borrow = false;
      Index k = i;
      for (Index j = 0; j <= b.getLength(); ++j, ++k) {
        Blk difference = blocks_[k] - getShiftedBlock(b, j, bit);
        bool borrowOut = difference > blocks_[k];
        if (borrow) {
          borrowOut |= (difference == 0);
          --difference;
        }
        scratch[k] = difference;
        borrow = borrowOut;
      }
      // Carries the borrow into the blocks above the window and stops once it is absorbed; blocks
      // beyond k do not change.
      for (; k < originalLength + 1 && borrow; ++k) {
        borrow = blocks_[k] == 0;
        scratch[k] = blocks_[k] - 1;
      }
      // No borrow left means the shifted divisor fitted. The quotient bit is set and exactly the
      // blocks computed in scratch, i up to k - 1, are copied back.
      if (!borrow) {
        q.blocks_[i] |= Blk(1) << bit;
        while (k > i) {
          --k;
          blocks_[k] = scratch[k];
        }
      }
    }
  }
  // The quotient has at most one zero block on top, whereas the remainder may have many and needs
  // the full trim.
  if (q.blocks_[quotientLength - 1] == 0) q.blocks_.setLength(quotientLength - 1);
  zapLeadingZeros();
}

void BigUnsigned::bitAnd(const BigUnsigned& a, const BigUnsigned& b) {
  if (this == &a || this == &b) {
    BigUnsigned result;
    result.bitAnd(a, b);
    *this = result;
    return;
  }
  // Blocks past the shorter operand would be ANDed with zero, so they are left out.
  const Index length = a.getLength() < b.getLength() ? a.getLength() : b.getLength();
  blocks_.allocate(length);
  for (Index i = 0; i < length; ++i) blocks_[i] = a.blocks_[i] & b.blocks_[i];
  blocks_.setLength(length);
  zapLeadingZeros();
}

// Or and xor run over the longer operand: blocks past the shorter one combine with zero.
template <typename Combine>
void BigUnsigned::combineOverLonger(const BigUnsigned& a, const BigUnsigned& b, Combine combine) {
  const BigUnsigned& longer = a.getLength() >= b.getLength() ? a : b;
  const BigUnsigned& shorter = a.getLength() >= b.getLength() ? b : a;
  blocks_.allocate(longer.getLength());
  Index i = 0;
  for (; i < shorter.getLength(); ++i) blocks_[i] = combine(longer.blocks_[i], shorter.blocks_[i]);
  for (; i < longer.getLength(); ++i) blocks_[i] = longer.blocks_[i];
  blocks_.setLength(longer.getLength());
  // Xor can cancel the top blocks, down to length 0 for equal operands.
  zapLeadingZeros();
}

void BigUnsigned::bitOr(const BigUnsigned& a, const BigUnsigned& b) {
  if (this == &a || this == &b) {
    BigUnsigned result;
    result.bitOr(a, b);
    *this = result;
    return;
  }
  combineOverLonger(a, b, [](Blk x, Blk y) { return Blk(x | y); });
}

void BigUnsigned::bitXor(const BigUnsigned& a, const BigUnsigned& b) {
  if (this == &a || this == &b) {
    BigUnsigned result;
    result.bitXor(a, b);
    *this = result;
    return;
  }
  combineOverLonger(a, b, [](Blk x, Blk y) { return Blk(x ^ y); });
}

void BigUnsigned::bitShiftLeft(const BigUnsigned& a, int b) {
  // -INT_MIN does not fit in an int, so this amount cannot be negated below.
  if (b == INT_MIN)
    throw BigIntegerException(
        "BigUnsigned::bitShiftLeft: Pathological shift amount not implemented");
  if (b < 0)
    shiftRightBy(a, static_cast<unsigned int>(-b));
  else
    shiftLeftBy(a, static_cast<unsigned int>(b));
}

void BigUnsigned::bitShiftRight(const BigUnsigned& a, int b) {
  if (b == INT_MIN)
    throw BigIntegerException(
        "BigUnsigned::bitShiftRight: Pathological shift amount not implemented");
  if (b < 0)
    shiftLeftBy(a, static_cast<unsigned int>(-b));
  else
    shiftRightBy(a, static_cast<unsigned int>(b));
}

void BigUnsigned::shiftLeftBy(const BigUnsigned& a, unsigned int b) {
  if (this == &a) {
    BigUnsigned result;
    result.shiftLeftBy(a, b);
    *this = result;
    return;
  }
  if (a.isZero()) {
    blocks_.setLength(0);
    return;
  }
  const Index blockShift = b / N;
  const unsigned int bitShift = b % N;
  // One block more than a plus the whole-block shift, for bits pushed out of the top. A shift by
  // 70 moves one whole block and 6 bits.
  const Index length = a.getLength() + blockShift + 1;
  blocks_.allocate(length);
  for (Index i = 0; i < blockShift; ++i) blocks_[i] = 0;
  for (Index j = 0; j <= a.getLength(); ++j)
    blocks_[blockShift + j] = getShiftedBlock(a, j, bitShift);
  // Since a's top block is non-zero, at most the spill block can be empty.
  blocks_.setLength(blocks_[length - 1] == 0 ? length - 1 : length);
}

void BigUnsigned::shiftRightBy(const BigUnsigned& a, unsigned int b) {
  if (this == &a) {
    BigUnsigned result;
    result.shiftRightBy(a, b);
    *this = result;
    return;
  }
  const Index blockShift = b / N;
  const unsigned int bitShift = b % N;
  // Every block is shifted out; a zero operand also ends here.
  if (blockShift >= a.getLength()) {
    blocks_.setLength(0);
    return;
  }
  const Index length = a.getLength() - blockShift;
  blocks_.allocate(length);
  for (Index i = 0; i < length; ++i) {
    const Blk low = a.blocks_[i + blockShift] >> bitShift;
    // Fills the upper bits from the next block, which reads as 0 above a's top. A bit shift of 0
    // is kept apart because a shift by 64 is undefined.
    const Blk high = bitShift == 0 ? 0 : (a.getBlock(i + blockShift + 1) << (N - bitShift));
    blocks_[i] = low | high;
  }
  blocks_.setLength(length);
  zapLeadingZeros();
}

// ---- operators ------------------------------------------------------------------------------

BigUnsigned BigUnsigned::operator+(const BigUnsigned& x) const {
  BigUnsigned result;
  result.add(*this, x);
  return result;
}

BigUnsigned BigUnsigned::operator-(const BigUnsigned& x) const {
  BigUnsigned result;
  result.subtract(*this, x);
  return result;
}

BigUnsigned BigUnsigned::operator*(const BigUnsigned& x) const {
  BigUnsigned result;
  result.multiply(*this, x);
  return result;
}

BigUnsigned BigUnsigned::operator/(const BigUnsigned& x) const {
  // divideWithRemainder accepts a zero divisor without throwing, so the division and remainder
  // operators check for it themselves.
  if (x.isZero()) throw BigIntegerException("BigUnsigned::operator /: division by zero");
  BigUnsigned quotient;
  BigUnsigned remainder(*this);
  remainder.divideWithRemainder(x, quotient);
  return quotient;
}

BigUnsigned BigUnsigned::operator%(const BigUnsigned& x) const {
  if (x.isZero()) throw BigIntegerException("BigUnsigned::operator %: division by zero");
  BigUnsigned quotient;
  BigUnsigned remainder(*this);
  remainder.divideWithRemainder(x, quotient);
  return remainder;
}

BigUnsigned BigUnsigned::operator&(const BigUnsigned& x) const {
  BigUnsigned result;
  result.bitAnd(*this, x);
  return result;
}

BigUnsigned BigUnsigned::operator|(const BigUnsigned& x) const {
  BigUnsigned result;
  result.bitOr(*this, x);
  return result;
}

BigUnsigned BigUnsigned::operator^(const BigUnsigned& x) const {
  BigUnsigned result;
  result.bitXor(*this, x);
  return result;
}

BigUnsigned BigUnsigned::operator<<(int b) const {
  BigUnsigned result;
  result.bitShiftLeft(*this, b);
  return result;
}

BigUnsigned BigUnsigned::operator>>(int b) const {
  BigUnsigned result;
  result.bitShiftRight(*this, b);
  return result;
}

BigUnsigned& BigUnsigned::operator+=(const BigUnsigned& x) {
  add(*this, x);
  return *this;
}

BigUnsigned& BigUnsigned::operator-=(const BigUnsigned& x) {
  subtract(*this, x);
  return *this;
}

BigUnsigned& BigUnsigned::operator*=(const BigUnsigned& x) {
  multiply(*this, x);
  return *this;
}

BigUnsigned& BigUnsigned::operator/=(const BigUnsigned& x) {
  if (x.isZero()) throw BigIntegerException("BigUnsigned::operator /=: division by zero");
  BigUnsigned quotient;
  // This leaves the remainder in *this, which the quotient then replaces.
  divideWithRemainder(x, quotient);
  *this = std::move(quotient);
  return *this;
}

BigUnsigned& BigUnsigned::operator%=(const BigUnsigned& x) {
  if (x.isZero()) throw BigIntegerException("BigUnsigned::operator %=: division by zero");
  BigUnsigned quotient;
  divideWithRemainder(x, quotient);
  return *this;
}

BigUnsigned& BigUnsigned::operator&=(const BigUnsigned& x) {
  bitAnd(*this, x);
  return *this;
}

BigUnsigned& BigUnsigned::operator|=(const BigUnsigned& x) {
  bitOr(*this, x);
  return *this;
}

BigUnsigned& BigUnsigned::operator^=(const BigUnsigned& x) {
  bitXor(*this, x);
  return *this;
}

BigUnsigned& BigUnsigned::operator<<=(int b) {
  bitShiftLeft(*this, b);
  return *this;
}

BigUnsigned& BigUnsigned::operator>>=(int b) {
  bitShiftRight(*this, b);
  return *this;
}

BigUnsigned& BigUnsigned::operator++() {
  Index i = 0;
  bool carry = true;
  // Stops at the first block that does not wrap to 0.
  for (; i < getLength() && carry; ++i) {
    ++blocks_[i];
    carry = blocks_[i] == 0;
  }
  if (carry) {
    // Either the value was zero or every block overflowed: a new top block of 1.
    blocks_.allocateAndCopy(getLength() + 1);
    blocks_[getLength()] = 1;
    blocks_.setLength(getLength() + 1);
  }
  return *this;
}

BigUnsigned BigUnsigned::operator++(int) {
  BigUnsigned previous(*this);
  ++*this;
  return previous;
}

BigUnsigned& BigUnsigned::operator--() {
  if (isZero())
    throw BigIntegerException("BigUnsigned::operator --(): Cannot decrement an unsigned zero");
  bool borrow = true;
  // Needs no length check: a non-zero number has a non-zero block, and the borrow stops there.
  for (Index i = 0; borrow; ++i) {
    borrow = blocks_[i] == 0;
    --blocks_[i];
  }
  // Only a top block that was 1 can become 0. Decrementing {0, 1} gives {2^64 - 1, 0}, cut to one
  // block.
  if (blocks_[getLength() - 1] == 0) blocks_.setLength(getLength() - 1);
  return *this;
}

BigUnsigned BigUnsigned::operator--(int) {
  BigUnsigned previous(*this);
  --*this;
  return previous;
}
