/*
 * Pins down the behaviour of the block-based numbers at their edges: storage growth, carries
 * between 64-bit blocks, limits of the conversions and the exact texts of the exceptions. Expected
 * failures run as lambdas through failureText, which gives back the exception's message, so that
 * one EXPECT_EQ checks both that something was thrown and what. Numbers of more than one block
 * mostly come from powerOfTwo, which sets a single bit. The tests share no state.
 */
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>

#include "BigInteger.h"
#include "BigIntegerException.h"
#include "BigUnsigned.h"
#include "NumberlikeArray.h"

namespace {

// The largest value of one block, so adding 1 to it must carry into a second block.
constexpr BigUnsigned::Blk kMax = ~BigUnsigned::Blk(0);

// Runs `operation` and returns the text of the BigIntegerException it throws ("" if none).
std::string failureText(const std::function<void()>& operation) {
  try {
    operation();
  } catch (const BigIntegerException& e) {
    return e.what();
  }
  return "";
}

BigUnsigned powerOfTwo(BigUnsigned::Index n) {
  // Setting one bit in a zero number makes it grow as needed: n = 64 gives two blocks, 0 and 1.
  BigUnsigned x;
  x.setBit(n, true);
  return x;
}

TEST(NumberlikeArray, StorageGrowsExactlyAndNeverShrinks) {
  NumberlikeArray<std::uint16_t> a;
  EXPECT_EQ(a.capacity(), 0u);
  EXPECT_EQ(a.length(), 0u);

  const std::uint16_t digits[] = {1, 2, 3};
  NumberlikeArray<std::uint16_t> b(digits, 3);
  EXPECT_EQ(b.capacity(), 3u);
  // Growing to room for five keeps the three digits and the length; only the capacity changes.
  b.allocateAndCopy(5);
  EXPECT_EQ(b.capacity(), 5u);
  EXPECT_EQ(b.length(), 3u);
  EXPECT_EQ(b[2], 3);

  a = b;
  // The copy takes room for the three elements in use, not the five that b has reserved.
  EXPECT_EQ(a.capacity(), 3u);
  EXPECT_TRUE(a == b);
  a.allocate(2);
  EXPECT_EQ(a.capacity(), 3u) << "capacity never shrinks";
  // Self-assignment through a second name must not free the elements before they are copied.
  const auto& same = a;
  a = same;
  EXPECT_EQ(a.get(1), 2);
  EXPECT_EQ(a.get(7), 0) << "elements beyond the length read as zero";
}

TEST(BigUnsigned, CarryAndBorrowAcrossBlocks) {
  BigUnsigned x(kMax);
  // The block wraps to 0 and the carry makes a second block of 1. Taking 1 off again borrows from
  // that block, and the length must fall back to 1 because the top block is now zero.
  ++x;
  ASSERT_EQ(x.getLength(), 2u);
  EXPECT_EQ(x.getBlock(0), 0u);
  EXPECT_EQ(x.getBlock(1), 1u);
  --x;
  EXPECT_EQ(x.getLength(), 1u);
  EXPECT_EQ(x.getBlock(0), kMax);

  EXPECT_EQ(BigUnsigned(7) - BigUnsigned(5), BigUnsigned(2));
  const BigUnsigned big = powerOfTwo(64);
  EXPECT_TRUE((big - big).isZero());
  EXPECT_EQ((big - big).getLength(), 0u);

  BigUnsigned zero;
  ++zero;
  EXPECT_EQ(zero, BigUnsigned(1));
  BigUnsigned post(5);
  // The postfix forms return the old value: 5 while post becomes 6, then 6 while it becomes 5.
  EXPECT_EQ(post++, BigUnsigned(5));
  EXPECT_EQ(post--, BigUnsigned(6));
  EXPECT_EQ(post, BigUnsigned(5));
}

TEST(BigUnsigned, FailuresCarryTheirFixedTexts) {
  const std::string negative = "BigUnsigned::subtract: Negative result in unsigned calculation";
  // Both numbers fit in one block, so the failure shows as a borrow left over at the top and not
  // as a difference in length.
  EXPECT_EQ(failureText([] { BigUnsigned(5) - BigUnsigned(7); }), negative);

  // A separate result object is left zero when the borrow shows only after computing; a
  // shorter minuend fails before anything changes.
  BigUnsigned result(99);
  EXPECT_EQ(failureText([&] { result.subtract(BigUnsigned(5), BigUnsigned(7)); }), negative);
  EXPECT_TRUE(result.isZero());
  result = BigUnsigned(99);
  // 2^70 takes two blocks against one for 5, so the length alone shows a negative result and the
  // old 99 stays.
  EXPECT_EQ(failureText([&] { result.subtract(BigUnsigned(5), powerOfTwo(70)); }), negative);
  EXPECT_EQ(result, BigUnsigned(99));

  EXPECT_EQ(failureText([] {
              BigUnsigned x;
              --x;
            }),
            "BigUnsigned::operator --(): Cannot decrement an unsigned zero");
  EXPECT_EQ(failureText([] { BigUnsigned(-1); }),
            "BigUnsigned constructor: Cannot construct a BigUnsigned from a negative number");
  EXPECT_EQ(failureText([] { BigUnsigned(short(-1)); }),
            "BigUnsigned constructor: Cannot construct a BigUnsigned from a negative number");
  EXPECT_EQ(failureText([] {
              BigUnsigned x(3);
              x.divideWithRemainder(BigUnsigned(2), x);
            }),
            "BigUnsigned::divideWithRemainder: Cannot write quotient and remainder into the same "
            "variable");
  EXPECT_EQ(failureText([] { BigUnsigned(3) % BigUnsigned(); }),
            "BigUnsigned::operator %: division by zero");
  EXPECT_EQ(failureText([] {
              BigUnsigned x(3);
              x %= BigUnsigned();
            }),
            "BigUnsigned::operator %=: division by zero");
  // INT_MIN has no positive counterpart in int, so it cannot be turned into a shift the other way.
  EXPECT_EQ(failureText([] { BigUnsigned(3) << INT_MIN; }),
            "BigUnsigned::bitShiftLeft: Pathological shift amount not implemented");
  EXPECT_EQ(failureText([] { BigUnsigned(3) >> INT_MIN; }),
            "BigUnsigned::bitShiftRight: Pathological shift amount not implemented");
}

TEST(BigUnsigned, DivisionByZeroOrByALargerNumber) {
  BigUnsigned remainder(7), quotient(5);
  // Division by zero does not throw here: the dividend stays as the remainder and the quotient
  // becomes 0. The % operators report it instead.
  remainder.divideWithRemainder(BigUnsigned(), quotient);
  EXPECT_EQ(remainder, BigUnsigned(7));
  EXPECT_TRUE(quotient.isZero());

  quotient = BigUnsigned(5);
  remainder.divideWithRemainder(BigUnsigned(9), quotient);
  EXPECT_EQ(remainder, BigUnsigned(7));
  EXPECT_TRUE(quotient.isZero());

  // The divisor being the quotient object is read before the quotient is written.
  BigUnsigned dividend(100), divisorAndQuotient(7);
  dividend.divideWithRemainder(divisorAndQuotient, divisorAndQuotient);
  // 100 = 14 * 7 + 2, with 7 read from the object that then receives 14.
  EXPECT_EQ(dividend, BigUnsigned(2));
  EXPECT_EQ(divisorAndQuotient, BigUnsigned(14));
}

TEST(BigUnsigned, Conversions) {
  EXPECT_EQ(BigUnsigned().toUnsignedLong(), 0u);
  EXPECT_EQ(BigUnsigned(65535).toUnsignedShort(), 65535);
  EXPECT_EQ(BigUnsigned(kMax).toUnsignedLong(), kMax);
  EXPECT_EQ(BigUnsigned(0x7fffffffL).toInt(), 0x7fffffff);
  EXPECT_EQ(BigUnsigned(12).toShort(), 12);

  const std::string angle =
      "BigUnsigned::to<Primitive>: Value is too big to fit in the requested type";
  const std::string round =
      "BigUnsigned::to(Primitive): Value is too big to fit in the requested type";
  // 65536 becomes 0 in 16 bits and no longer equals the block, which gives the first text.
  EXPECT_EQ(failureText([] { BigUnsigned(65536).toUnsignedShort(); }), angle);
  EXPECT_EQ(failureText([] { powerOfTwo(64).toUnsignedLong(); }), angle);
  EXPECT_EQ(failureText([] { powerOfTwo(31).toInt(); }), angle);
  // 2^63 turns into LONG_MIN and back without loss, so only the check for a negative result
  // refuses it.
  EXPECT_EQ(failureText([] { powerOfTwo(63).toLong(); }), round);
  // The all-ones block survives the round trip through int as -1, hence the other text.
  EXPECT_EQ(failureText([] { BigUnsigned(kMax).toInt(); }), round);
}

TEST(BigUnsigned, BlocksAndBits) {
  EXPECT_EQ(BigUnsigned(1).bitLength(), 1u);
  EXPECT_EQ(powerOfTwo(64).bitLength(), 65u);
  EXPECT_EQ(BigUnsigned().bitLength(), 0u);

  BigUnsigned x;
  x.setBit(130, true);
  // Bit 130 lies in the third block, as 130 = 2 * 64 + 2, and the two blocks below it are filled
  // with zeros.
  EXPECT_EQ(x.getLength(), 3u);
  EXPECT_TRUE(x.getBit(130));
  EXPECT_FALSE(x.getBit(129));
  EXPECT_FALSE(x.getBit(1000));
  x.setBit(130, false);
  EXPECT_TRUE(x.isZero());

  x.setBlock(3, 0);
  EXPECT_TRUE(x.isZero()) << "a zero block beyond the length changes nothing";
  x.setBlock(2, 5);
  x.setBlock(0, 1);
  EXPECT_EQ(x.getLength(), 3u);
  EXPECT_EQ(x.getBlock(1), 0u);
  // The blocks are 1, 0 and 5 at this point. Without the 5 the top would be a zero block, which
  // the length must not count.
  x.setBlock(2, 0);
  EXPECT_EQ(x.getLength(), 1u) << "clearing the top block drops the zero blocks under it too";

  // This index would need a length of 2^32, which no longer fits in 32 bits.
  EXPECT_EQ(failureText([&] { x.setBlock(0xFFFFFFFFu, 1); }),
            "BigUnsigned::setBlock: Block index too large");
  EXPECT_EQ(x.getLength(), 1u);

  const BigUnsigned::Blk blocks[] = {4, 0, 0};
  EXPECT_EQ(BigUnsigned(blocks, 3).getLength(), 1u);
}

TEST(BigUnsigned, Shifts) {
  const BigUnsigned x = powerOfTwo(70);
  EXPECT_EQ(x >> 70, BigUnsigned(1));
  EXPECT_TRUE((x >> 71).isZero());
  EXPECT_EQ(BigUnsigned(80) << -3, BigUnsigned(80) >> 3);
  EXPECT_EQ((BigUnsigned() << 200).getLength(), 0u);
}

TEST(BigInteger, FlooringDivision) {
  struct Row {
    int a, b, quotient, remainder;
  };
  // The quotient rounds down and the remainder takes the divisor's sign: -7 / 2 gives -4 and 1, as
  // -4 * 2 + 1 = -7, and 7 / -2 gives -4 and -1.
  const Row rows[] = {{-7, 2, -4, 1}, {7, -2, -4, -1}, {-7, -2, 3, -1},
                      {6, -3, -2, 0}, {7, 2, 3, 1},    {0, 5, 0, 0}};
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.a) + " / " + std::to_string(row.b));
    BigInteger remainder(row.a), quotient;
    remainder.divideWithRemainder(BigInteger(row.b), quotient);
    EXPECT_EQ(quotient.toInt(), row.quotient);
    EXPECT_EQ(remainder.toInt(), row.remainder);
    EXPECT_EQ(remainder.getSign() == BigInteger::zero, row.remainder == 0);
    EXPECT_EQ(quotient.getSign() == BigInteger::zero, row.quotient == 0);
  }
  BigInteger unchanged(-9), quotient(4);
  unchanged.divideWithRemainder(BigInteger(), quotient);
  EXPECT_EQ(unchanged, BigInteger(-9));
  EXPECT_TRUE(quotient.isZero());
}

TEST(BigInteger, SignsAndConversions) {
  BigInteger minusOne(-1);
  ++minusOne;
  EXPECT_EQ(minusOne.getSign(), BigInteger::zero);
  --minusOne;
  EXPECT_EQ(minusOne.getSign(), BigInteger::negative);

  // The magnitude 2^63 is one more than the largest long, so the conversion back needs the
  // negative limit and not the positive one.
  EXPECT_EQ(BigInteger(LONG_MIN).toLong(), LONG_MIN);
  EXPECT_EQ(BigInteger(INT_MIN).toInt(), INT_MIN);
  EXPECT_EQ(BigInteger(short(SHRT_MIN)).toShort(), SHRT_MIN);
  EXPECT_EQ(BigInteger(LONG_MIN).getMagnitude(), powerOfTwo(63));
  EXPECT_EQ(BigInteger(BigUnsigned(5), BigInteger::negative).toInt(), -5);
  // Zero has one form: a negative sign given with a zero magnitude is replaced by the sign zero.
  EXPECT_EQ(BigInteger(BigUnsigned(), BigInteger::negative).getSign(), BigInteger::zero);
  EXPECT_EQ(BigInteger(40000u).toUnsignedShort(), 40000);

  EXPECT_EQ(failureText([] { BigInteger(-3).toUnsignedInt(); }),
            "BigInteger::to<Primitive>: Cannot convert a negative integer to an unsigned type");
  EXPECT_EQ(
      failureText([] { BigInteger(BigUnsigned(powerOfTwo(31)), BigInteger::positive).toInt(); }),
      "BigInteger::to<Primitive>: Value is too big to fit in the requested type");
  EXPECT_EQ(failureText(
                [] { BigInteger(BigUnsigned(powerOfTwo(31) + 1), BigInteger::negative).toInt(); }),
            "BigInteger::to<Primitive>: Value is too big to fit in the requested type");
  EXPECT_EQ(
      failureText([] { BigInteger(BigUnsigned(3), BigInteger::zero); }),
      "BigInteger::BigInteger(const BigUnsigned &, Sign): Cannot use a sign of zero with a nonzero "
      "magnitude");
  EXPECT_EQ(failureText([] { BigInteger(BigUnsigned(3), BigInteger::Sign(2)); }),
            "BigInteger::BigInteger(const BigUnsigned &, Sign): Invalid sign");
  const BigUnsigned::Blk blocks[] = {3, 0};
  EXPECT_EQ(failureText([&] { BigInteger(blocks, 2, BigInteger::zero); }),
            "BigInteger::BigInteger(const Blk *, Index, Sign): Cannot use a sign of zero with a "
            "nonzero magnitude");
  EXPECT_EQ(failureText([&] { BigInteger(blocks, 2, BigInteger::Sign(-2)); }),
            "BigInteger::BigInteger(const Blk *, Index, Sign): Invalid sign");
  EXPECT_EQ(BigInteger(blocks, 2, BigInteger::negative).getMagnitude().getLength(), 1u);
  EXPECT_EQ(failureText([] { BigInteger(3) % BigInteger(); }),
            "BigInteger::operator %: division by zero");
  EXPECT_EQ(failureText([] {
              BigInteger x(3);
              x.divideWithRemainder(BigInteger(2), x);
            }),
            "BigInteger::divideWithRemainder: Cannot write quotient and remainder into the same "
            "variable");
}

TEST(BigInteger, OrderingAcrossSigns) {
  EXPECT_LT(BigInteger(-5), BigInteger(-4));
  EXPECT_LT(BigInteger(-1), BigInteger(0));
  EXPECT_LT(BigInteger(0), BigInteger(1));
  // For negative numbers the larger magnitude is the smaller value.
  EXPECT_GT(BigInteger(BigUnsigned(powerOfTwo(80)), BigInteger::negative),
            BigInteger(BigUnsigned(powerOfTwo(90)), BigInteger::negative));
  EXPECT_EQ(BigInteger(3) - BigInteger(3), BigInteger());
  EXPECT_EQ((BigInteger(3) - BigInteger(3)).getSign(), BigInteger::zero);
}

}  // namespace
