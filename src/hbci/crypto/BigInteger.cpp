/*
 * Does signed arithmetic by working out the sign here and leaving the magnitudes to BigUnsigned.
 * Constructors set up the pairing of zero sign and zero magnitude, and the operations restore it
 * before they return, since comparison and conversion decide by the sign alone in several places.
 * The named methods such as add and divideWithRemainder do the work and write into their own
 * object, so they guard against operands that are that same object. The operators are thin
 * wrappers around them, and those that divide add a check for a zero divisor.
 */
#include "BigInteger.h"

#include <limits>
#include <type_traits>

#include "BigIntegerException.h"

// ---- construction and conversion ------------------------------------------------------------

// The sign a constructor stores: zero for a zero magnitude; a sign of zero with a nonzero
// magnitude, or no valid sign at all, is refused with the constructor's own texts.
BigInteger::Sign BigInteger::checkedSign(Sign sign, const char* zeroSignText,
                                         const char* invalidSignText) const {
  // Reads magnitude_, so the constructors must have filled it before they call this.
  switch (sign) {
    case zero:
      if (!magnitude_.isZero()) throw BigIntegerException(zeroSignText);
      return zero;
    case positive:
    case negative:
      return magnitude_.isZero() ? zero : sign;
    default:
      throw BigIntegerException(invalidSignText);
  }
}

// The sign is set in the body because sign_ is declared before magnitude_ and would otherwise be
// computed from a magnitude not yet built.
BigInteger::BigInteger(const BigUnsigned& magnitude, Sign sign) : magnitude_(magnitude) {
  sign_ = checkedSign(sign,
                      "BigInteger::BigInteger(const BigUnsigned &, Sign): "
                      "Cannot use a sign of zero with a nonzero magnitude",
                      "BigInteger::BigInteger(const BigUnsigned &, Sign): Invalid sign");
}

BigInteger::BigInteger(const Blk* blocks, Index count, Sign sign) : magnitude_(blocks, count) {
  sign_ = checkedSign(sign,
                      "BigInteger::BigInteger(const Blk *, Index, Sign): "
                      "Cannot use a sign of zero with a nonzero magnitude",
                      "BigInteger::BigInteger(const Blk *, Index, Sign): Invalid sign");
}

// Tests the parameter and not the member, since sign_ is initialised before magnitude_.
BigInteger::BigInteger(const BigUnsigned& magnitude)
    : sign_(magnitude.isZero() ? zero : positive), magnitude_(magnitude) {}

template <typename X>
void BigInteger::initFromUnsignedPrimitive(X x) {
  magnitude_ = BigUnsigned(x);
  sign_ = x == 0 ? zero : positive;
}

// For a short of -32768 the unsigned subtraction gives 32768, which fits the unsigned type
// although +32768 does not fit a short.
template <typename X>
void BigInteger::initFromSignedPrimitive(X x) {
  using UX = std::make_unsigned_t<X>;
  if (x < 0) {
    // Negating in the unsigned type also covers the type's most negative value.
    magnitude_ = BigUnsigned(static_cast<UX>(UX(0) - static_cast<UX>(x)));
    sign_ = negative;
  } else {
    initFromUnsignedPrimitive(static_cast<UX>(x));
  }
}

BigInteger::BigInteger(unsigned long x) { initFromUnsignedPrimitive(x); }
BigInteger::BigInteger(unsigned int x) { initFromUnsignedPrimitive(x); }
BigInteger::BigInteger(unsigned short x) { initFromUnsignedPrimitive(x); }
BigInteger::BigInteger(long x) { initFromSignedPrimitive(x); }
BigInteger::BigInteger(int x) { initFromSignedPrimitive(x); }
BigInteger::BigInteger(short x) { initFromSignedPrimitive(x); }

template <typename X>
X BigInteger::convertToUnsignedPrimitive() const {
  if (sign_ == negative)
    throw BigIntegerException(
        "BigInteger::to<Primitive>: Cannot convert a negative integer to an unsigned type");
  if constexpr (std::is_same_v<X, unsigned long>)
    return magnitude_.toUnsignedLong();
  else if constexpr (std::is_same_v<X, unsigned int>)
    return magnitude_.toUnsignedInt();
  else
    return magnitude_.toUnsignedShort();
}

template <typename X, typename UX>
X BigInteger::convertToSignedPrimitive() const {
  // Zero must be answered here: it matches neither sign test below and would end in the exception.
  if (sign_ == zero) return 0;
  if (magnitude_.getLength() == 1) {
    const Blk b = magnitude_.getBlock(0);
    // For short the limit is 32767. A magnitude of 32768 is refused when positive, but when
    // negative it becomes -32768 through the unsigned negation.
    const Blk largest = static_cast<Blk>(std::numeric_limits<X>::max());
    if (sign_ == positive && b <= largest) return static_cast<X>(b);
    // The most negative value of X is accepted: its magnitude is one more than the
    // largest positive value.
    if (sign_ == negative && b <= largest + 1)
      return static_cast<X>(static_cast<UX>(UX(0) - static_cast<UX>(b)));
  }
  throw BigIntegerException(
      "BigInteger::to<Primitive>: Value is too big to fit in the requested type");
}

unsigned long BigInteger::toUnsignedLong() const {
  return convertToUnsignedPrimitive<unsigned long>();
}
unsigned int BigInteger::toUnsignedInt() const {
  return convertToUnsignedPrimitive<unsigned int>();
}
unsigned short BigInteger::toUnsignedShort() const {
  return convertToUnsignedPrimitive<unsigned short>();
}
long BigInteger::toLong() const { return convertToSignedPrimitive<long, unsigned long>(); }
int BigInteger::toInt() const { return convertToSignedPrimitive<int, unsigned int>(); }
short BigInteger::toShort() const { return convertToSignedPrimitive<short, unsigned short>(); }

// ---- comparison -----------------------------------------------------------------------------

BigInteger::CmpRes BigInteger::compareTo(const BigInteger& x) const {
  // Works because the enum values -1, 0 and 1 are ordered like the numbers they stand for;
  // magnitudes matter only when the signs agree.
  if (sign_ < x.sign_) return BigUnsigned::less;
  if (sign_ > x.sign_) return BigUnsigned::greater;
  switch (sign_) {
    case zero:
      return BigUnsigned::equal;
    case positive:
      return magnitude_.compareTo(x.magnitude_);
    case negative:
      // Among negative numbers the larger magnitude is the smaller number: -5 against -3 compares
      // 5 with 3 and turns greater into less. This relies on less and greater being opposite
      // values.
      return CmpRes(-magnitude_.compareTo(x.magnitude_));
    default:
      throw BigIntegerException("BigInteger internal error");
  }
}

// ---- arithmetic -----------------------------------------------------------------------------

void BigInteger::add(const BigInteger& a, const BigInteger& b) {
  // The steps below overwrite this object while they still read a and b, so an aliased call
  // computes into a temporary. The inner call cannot alias again, as the temporary is neither
  // operand.
  if (this == &a || this == &b) {
    BigInteger result;
    result.add(a, b);
    *this = result;
    return;
  }
  if (a.sign_ == zero) {
    *this = b;
  } else if (b.sign_ == zero) {
    *this = a;
  } else if (a.sign_ == b.sign_) {
    sign_ = a.sign_;
    magnitude_.add(a.magnitude_, b.magnitude_);
  } else {
    // With opposite signs the smaller magnitude is taken from the larger, because a magnitude
    // cannot go below zero, and the larger one gives the sign: -7 + 3 becomes -(7 - 3) = -4.
    switch (a.magnitude_.compareTo(b.magnitude_)) {
      case BigUnsigned::equal:
        magnitude_ = BigUnsigned();
        sign_ = zero;
        break;
      case BigUnsigned::greater:
        sign_ = a.sign_;
        magnitude_.subtract(a.magnitude_, b.magnitude_);
        break;
      case BigUnsigned::less:
        sign_ = b.sign_;
        magnitude_.subtract(b.magnitude_, a.magnitude_);
        break;
    }
  }
}

void BigInteger::subtract(const BigInteger& a, const BigInteger& b) {
  if (this == &a || this == &b) {
    BigInteger result;
    result.subtract(a, b);
    *this = result;
    return;
  }
  // Computes a + (-b), so that the sign cases are handled in add alone.
  BigInteger negatedB;
  negatedB.negate(b);
  add(a, negatedB);
}

void BigInteger::multiply(const BigInteger& a, const BigInteger& b) {
  if (this == &a || this == &b) {
    BigInteger result;
    result.multiply(a, b);
    *this = result;
    return;
  }
  // A zero factor has to leave early: for 0 * 5 the signs differ, and the rule below would store a
  // negative sign with a zero magnitude.
  if (a.sign_ == zero || b.sign_ == zero) {
    magnitude_ = BigUnsigned();
    sign_ = zero;
    return;
  }
  sign_ = a.sign_ == b.sign_ ? positive : negative;
  magnitude_.multiply(a.magnitude_, b.magnitude_);
}

void BigInteger::divideWithRemainder(const BigInteger& b, BigInteger& q) {
  if (this == &q)
    throw BigIntegerException(
        "BigInteger::divideWithRemainder: Cannot write quotient and remainder into the same "
        "variable");
  // The division overwrites both this object and q, so a divisor that is one of them is copied
  // first.
  if (this == &b || &q == &b) {
    const BigInteger divisor(b);
    divideWithRemainder(divisor, q);
    return;
  }
  // A zero dividend leaves here too, which keeps the decrement below from being applied to a zero
  // magnitude.
  if (b.sign_ == zero || sign_ == zero) {
    q.magnitude_ = BigUnsigned();
    q.sign_ = zero;
    return;
  }

  // For different signs the flooring quotient is one more (in magnitude) than the
  // truncating quotient of (|a| - 1) / |b|, and the remainder is |b| - 1 - that remainder.
  const bool sameSigns = sign_ == b.sign_;
  if (sameSigns) {
    q.sign_ = positive;
  } else {
    q.sign_ = negative;
    --magnitude_;
  }
  magnitude_.divideWithRemainder(b.magnitude_, q.magnitude_);
  // Traced for -7 by 3: 7 - 1 = 6 gives quotient 2 and remainder 0, which become -3 and 3 - 0 - 1
  // = 2, and -3 * 3 + 2 = -7. The exact case -6 by 3 gives 5 = 1 * 3 + 2, which becomes -2 and 0,
  // so nothing is rounded down too far.
  if (!sameSigns) {
    ++q.magnitude_;
    magnitude_.subtract(b.magnitude_, magnitude_);
    --magnitude_;
  }
  sign_ = magnitude_.isZero() ? zero : b.sign_;
  // Needed for equal signs with a small dividend: 2 by 5 has quotient 0, but its sign was set to
  // positive above.
  if (q.magnitude_.isZero()) q.sign_ = zero;
}

// Also works in place, when a is this object; a zero sign stays zero.
void BigInteger::negate(const BigInteger& a) {
  if (this != &a) magnitude_ = a.magnitude_;
  sign_ = Sign(-a.sign_);
}

// ---- operators ------------------------------------------------------------------------------

BigInteger BigInteger::operator+(const BigInteger& x) const {
  BigInteger result;
  result.add(*this, x);
  return result;
}

BigInteger BigInteger::operator-(const BigInteger& x) const {
  BigInteger result;
  result.subtract(*this, x);
  return result;
}

BigInteger BigInteger::operator*(const BigInteger& x) const {
  BigInteger result;
  result.multiply(*this, x);
  return result;
}

BigInteger BigInteger::operator/(const BigInteger& x) const {
  // divideWithRemainder accepts a zero divisor without an error, so the operators have to refuse
  // it themselves.
  if (x.isZero()) throw BigIntegerException("BigInteger::operator /: division by zero");
  BigInteger quotient;
  BigInteger remainder(*this);
  remainder.divideWithRemainder(x, quotient);
  return quotient;
}

BigInteger BigInteger::operator%(const BigInteger& x) const {
  if (x.isZero()) throw BigIntegerException("BigInteger::operator %: division by zero");
  BigInteger quotient;
  // The division replaces its dividend with the remainder, so it runs on a copy and this object
  // stays const.
  BigInteger remainder(*this);
  remainder.divideWithRemainder(x, quotient);
  return remainder;
}

BigInteger BigInteger::operator-() const {
  BigInteger result;
  result.negate(*this);
  return result;
}

// Passing this object as an operand takes the temporary path in add.
BigInteger& BigInteger::operator+=(const BigInteger& x) {
  add(*this, x);
  return *this;
}

BigInteger& BigInteger::operator-=(const BigInteger& x) {
  subtract(*this, x);
  return *this;
}

BigInteger& BigInteger::operator*=(const BigInteger& x) {
  multiply(*this, x);
  return *this;
}

BigInteger& BigInteger::operator/=(const BigInteger& x) {
  if (x.isZero()) throw BigIntegerException("BigInteger::operator /=: division by zero");
  // The quotient needs its own variable, because this object holds the remainder after the
  // division and only then takes the quotient.
  BigInteger quotient;
  divideWithRemainder(x, quotient);
  *this = std::move(quotient);
  return *this;
}

BigInteger& BigInteger::operator%=(const BigInteger& x) {
  if (x.isZero()) throw BigIntegerException("BigInteger::operator %=: division by zero");
  BigInteger quotient;
  divideWithRemainder(x, quotient);
  return *this;
}

BigInteger& BigInteger::operator++() {
  // A negative number moves up by shrinking its magnitude; -1 reaches 0 and must then lose its
  // sign.
  if (sign_ == negative) {
    --magnitude_;
    if (magnitude_.isZero()) sign_ = zero;
  } else {
    ++magnitude_;
    // Also covers the step from 0 to 1, where the sign was zero.
    sign_ = positive;
  }
  return *this;
}

BigInteger BigInteger::operator++(int) {
  BigInteger previous(*this);
  ++*this;
  return previous;
}

BigInteger& BigInteger::operator--() {
  // Mirror image of the increment: 1 drops to 0 and loses its sign, while 0 goes to the other
  // branch and becomes -1.
  if (sign_ == positive) {
    --magnitude_;
    if (magnitude_.isZero()) sign_ = zero;
  } else {
    ++magnitude_;
    sign_ = negative;
  }
  return *this;
}

BigInteger BigInteger::operator--(int) {
  BigInteger previous(*this);
  --*this;
  return previous;
}
