/*
 * Does base-ten arithmetic on values held as a mantissa below 10^38, a power-of-ten exponent, a
 * sign and a NaN flag. Cheap cases are settled in 128 bits; the rest are built in BigUInt, exactly
 * or with a last digit that only records a non-zero rest, and go to DecimalAccess::finish, which
 * settles rounding, exponent range and error code. The static operations write a result and return
 * a CalculationError. The methods taking a DecimalHandler pass both through applyHandler, which
 * rounds to the handler's scale and then returns a value or throws. Operators and conversions drop
 * the error code, so an overflow shows there only as NaN.
 */
#include "Decimal.h"

#include <QtCore/QDataStream>
#include <QtCore/QDebug>
#include <QtCore/QHashFunctions>

#include <algorithm>
#include <array>
#include <charconv>
#include <climits>
#include <cmath>
#include <string>
#include <vector>

namespace kvp {

using u128 = unsigned __int128;

namespace {

// Runs at compile time. 10^38 is the last power of ten below 2^128 (about 3.4 × 10^38), which is
// why the table stops at 39 entries.
constexpr std::array<u128, 39> makePowersOf10() {
  std::array<u128, 39> p{};
  p[0] = 1;
  for (size_t i = 1; i < p.size(); ++i) p[i] = p[i - 1] * 10;
  return p;
}
constexpr std::array<u128, 39> kPow10 = makePowersOf10();
// The spare room up to 2^128 matters: two mantissas can be added in a u128 without wrapping, since
// 2 × 10^38 still fits.
constexpr u128 kMantissaLimit = kPow10[38];  // mantissas stay below 10^38

// Zero counts as one digit. The n < 39 test keeps the lookup inside the table, so a value of 10^38
// or more gives 39.
int digitCount(u128 m) {
  int n = 1;
  while (n < 39 && m >= kPow10[n]) ++n;
  return n;
}

// An unsigned integer of any size, little-endian 32-bit limbs. Used only where a result needs
// more than 128 bits before it is rounded back to 38 digits.
class BigUInt {
 public:
  BigUInt() = default;
  // Zero pushes no limb, so it is the empty vector that isZero tests for.
  explicit BigUInt(u128 v) {
    while (v) {
      limbs_.push_back(static_cast<std::uint32_t>(v));
      v >>= 32;
    }
  }

  bool isZero() const { return limbs_.empty(); }
  bool fitsU128() const { return limbs_.size() <= 4; }
  // Only meaningful when fitsU128 holds; with more than four limbs the top ones would be shifted
  // out.
  u128 toU128() const {
    u128 v = 0;
    for (size_t i = limbs_.size(); i-- > 0;) v = (v << 32) | limbs_[i];
    return v;
  }

  void mulSmall(std::uint32_t m) {
    std::uint64_t carry = 0;
    for (auto& limb : limbs_) {
      // Cannot overflow: (2^32 - 1)^2 plus a carry below 2^32 stays under 2^64.
      const std::uint64_t t = std::uint64_t(limb) * m + carry;
      limb = static_cast<std::uint32_t>(t);
      carry = t >> 32;
    }
    if (carry) limbs_.push_back(static_cast<std::uint32_t>(carry));
    // Needed for m == 0, which would otherwise leave zero limbs at the top.
    trim();
  }
  // On an empty number the loop is skipped and the addend itself becomes the first limb; adding 0
  // to zero leaves it empty.
  void addSmall(std::uint32_t a) {
    std::uint64_t carry = a;
    for (size_t i = 0; carry && i < limbs_.size(); ++i) {
      const std::uint64_t t = std::uint64_t(limbs_[i]) + carry;
      limbs_[i] = static_cast<std::uint32_t>(t);
      carry = t >> 32;
    }
    if (carry) limbs_.push_back(static_cast<std::uint32_t>(carry));
  }
  // Goes in steps of 10^9, the largest power of ten that fits a 32-bit limb. For k = 20 that is
  // two steps of 10^9 and a last factor of 100.
  void mulPow10(int k) {
    while (k >= 9) {
      mulSmall(1000000000u);
      k -= 9;
    }
    if (k > 0) mulSmall(static_cast<std::uint32_t>(kPow10[k]));
  }
  // Divides in place; returns the remainder.
  std::uint32_t divSmall(std::uint32_t d) {
    std::uint64_t rem = 0;
    // Long division from the top limb down. The remainder is below d, so cur / d fits in 32 bits.
    for (size_t i = limbs_.size(); i-- > 0;) {
      const std::uint64_t cur = (rem << 32) | limbs_[i];
      limbs_[i] = static_cast<std::uint32_t>(cur / d);
      rem = cur % d;
    }
    trim();
    return static_cast<std::uint32_t>(rem);
  }

  static int compare(const BigUInt& a, const BigUInt& b) {
    // Length alone decides only because numbers carry no zero limbs at the top; an untrimmed
    // operand would compare as too large.
    if (a.limbs_.size() != b.limbs_.size()) return a.limbs_.size() < b.limbs_.size() ? -1 : 1;
    for (size_t i = a.limbs_.size(); i-- > 0;) {
      if (a.limbs_[i] != b.limbs_[i]) return a.limbs_[i] < b.limbs_[i] ? -1 : 1;
    }
    return 0;
  }
  static BigUInt add(const BigUInt& a, const BigUInt& b) {
    BigUInt r;
    const size_t n = std::max(a.limbs_.size(), b.limbs_.size());
    r.limbs_.resize(n);
    std::uint64_t carry = 0;
    for (size_t i = 0; i < n; ++i) {
      const std::uint64_t t = std::uint64_t(a.limb(i)) + b.limb(i) + carry;
      r.limbs_[i] = static_cast<std::uint32_t>(t);
      carry = t >> 32;
    }
    if (carry) r.limbs_.push_back(static_cast<std::uint32_t>(carry));
    return r;
  }
  // a - b with a >= b.
  static BigUInt sub(const BigUInt& a, const BigUInt& b) {
    BigUInt r;
    r.limbs_.resize(a.limbs_.size());
    std::int64_t borrow = 0;
    for (size_t i = 0; i < a.limbs_.size(); ++i) {
      // limb() yields 0 past the end of b, so b may be shorter. A negative difference borrows 2^32
      // from the next limb.
      std::int64_t t = std::int64_t(a.limbs_[i]) - b.limb(i) - borrow;
      borrow = t < 0 ? 1 : 0;
      if (t < 0) t += (std::int64_t(1) << 32);
      r.limbs_[i] = static_cast<std::uint32_t>(t);
    }
    // Cancelled top limbs must go, or compare and bitLength would misread the result.
    r.trim();
    return r;
  }
  static BigUInt mul(const BigUInt& a, const BigUInt& b) {
    BigUInt r;
    if (a.isZero() || b.isZero()) return r;
    r.limbs_.assign(a.limbs_.size() + b.limbs_.size(), 0);
    for (size_t i = 0; i < a.limbs_.size(); ++i) {
      std::uint64_t carry = 0;
      for (size_t j = 0; j < b.limbs_.size(); ++j) {
        // The largest possible sum, (2^32 - 1)^2 + 2 × (2^32 - 1), is exactly 2^64 - 1, so it just
        // fits.
        const std::uint64_t t = std::uint64_t(a.limbs_[i]) * b.limbs_[j] + r.limbs_[i + j] + carry;
        r.limbs_[i + j] = static_cast<std::uint32_t>(t);
        carry = t >> 32;
      }
      size_t k = i + b.limbs_.size();
      while (carry) {
        const std::uint64_t t = std::uint64_t(r.limbs_[k]) + carry;
        r.limbs_[k] = static_cast<std::uint32_t>(t);
        carry = t >> 32;
        ++k;
      }
    }
    r.trim();
    return r;
  }
  // Shift-and-subtract division; the operands here have a few hundred bits at most.
  static void divMod(const BigUInt& a, const BigUInt& b, BigUInt& q, BigUInt& r) {
    // The outputs are cleared before the inputs are read, so q and r must not be the same objects
    // as a or b. The divisor must not be zero: divide tests for that first, and finish passes a
    // power of ten.
    q = BigUInt();
    r = BigUInt();
    const size_t bits = a.bitLength();
    q.limbs_.assign((bits + 31) / 32, 0);
    // Brings down one bit of a at a time, from the top, and subtracts b whenever it fits. For 7 /
    // 2 the remainder runs 1, 3 to 1, 3 to 1, which sets quotient bits 1 and 0: quotient 3,
    // remainder 1.
    for (size_t i = bits; i-- > 0;) {
      r.shiftLeft1();
      if (a.bit(i)) {
        // Shifting a zero remainder leaves it without limbs, so one has to exist before its lowest
        // bit can be set.
        if (r.limbs_.empty()) r.limbs_.push_back(0);
        r.limbs_[0] |= 1;
      }
      if (compare(r, b) >= 0) {
        r = sub(r, b);
        q.limbs_[i / 32] |= (std::uint32_t(1) << (i % 32));
      }
    }
    q.trim();
  }

  int decimalDigits() const {
    if (fitsU128()) return digitCount(toU128());
    // Each division by 10^9 removes exactly nine digits. A number over 128 bits has at least 39,
    // so the count stays exact when the rest is handed to digitCount.
    BigUInt t = *this;
    int n = 0;
    while (!t.fitsU128()) {
      t.divSmall(1000000000u);
      n += 9;
    }
    return n + digitCount(t.toU128());
  }

 private:
  // Reading past the top as 0 lets add and sub work on operands of different lengths.
  std::uint32_t limb(size_t i) const { return i < limbs_.size() ? limbs_[i] : 0; }
  void trim() {
    while (!limbs_.empty() && limbs_.back() == 0) limbs_.pop_back();
  }
  size_t bitLength() const {
    if (limbs_.empty()) return 0;
    // The builtin is undefined for 0; the trimmed top limb is non-zero, which makes the call
    // valid.
    return (limbs_.size() - 1) * 32 + (32 - static_cast<size_t>(__builtin_clz(limbs_.back())));
  }
  bool bit(size_t i) const { return (limb(i / 32) >> (i % 32)) & 1; }
  void shiftLeft1() {
    std::uint32_t carry = 0;
    for (auto& limb : limbs_) {
      const std::uint32_t next = limb >> 31;
      limb = (limb << 1) | carry;
      carry = next;
    }
    if (carry) limbs_.push_back(carry);
  }

  // Invariant between calls: the last limb is non-zero, and zero is the empty vector. Methods that
  // can produce zero limbs at the top end with trim().
  std::vector<std::uint32_t> limbs_;
};

BigUInt pow10Big(int k) {
  BigUInt p(1);
  p.mulPow10(k);
  return p;
}

// Treats the numeric order of CalculationError as severity, so reordering the enumerators changes
// which error of a chain of steps is reported.
CalculationError worse(CalculationError a, CalculationError b) {
  return static_cast<int>(a) >= static_cast<int>(b) ? a : b;
}

// Whether dropping the remainder `r` (of a unit `unit`, 0 <= r < unit) from a kept quotient with
// last digit parity `odd` rounds the magnitude up.
bool roundsUp(int cmpHalf, bool remainderNonZero, bool odd, bool negative, RoundingMode mode) {
  // An exact result is left alone in every mode; without this test, Up and Down would move values
  // that need no rounding.
  if (!remainderNonZero) return false;
  switch (mode) {
    // cmpHalf is the sign of twice the remainder compared with the unit, so 0 is a tie. Plain
    // sends ties away from zero: 2.5 becomes 3 and -2.5 becomes -3.
    case RoundingMode::Plain:
      return cmpHalf >= 0;
    // A tie goes to the even neighbour: 2.5 becomes 2, 3.5 becomes 4.
    case RoundingMode::Bankers:
      return cmpHalf > 0 || (cmpHalf == 0 && odd);
    // Down means towards minus infinity, not towards zero, so the magnitude of a negative value
    // grows: -1.21 at one decimal gives -1.3, while 1.29 gives 1.2. Up is the mirror image.
    case RoundingMode::Down:
      return negative;
    case RoundingMode::Up:
      return !negative;
  }
  return false;
}

}  // namespace

// Builds results; private access to Decimal's fields.
struct DecimalAccess {
  // Does no range checks: the caller guarantees a mantissa below 10^38 and an exponent in range.
  // The sign is dropped for a zero mantissa, so no negative zero is built here.
  static Decimal make(u128 mantissa, int exponent, bool negative) {
    Decimal d;
    d.setSigned(mantissa, negative && mantissa != 0);
    d.exponent_ = static_cast<std::int16_t>(exponent);
    return d;
  }

  // Rounds the exact value ±coef × 10^exp to at most 38 digits and an exponent of at least
  // max(minExp, -128), then fits it into the exponent range. `arithmetic` selects whether an
  // inexact tiny result counts as an underflow (not so when rounding to a scale).
  static Decimal finish(BigUInt coef, int exp, bool negative, RoundingMode mode, int minExp,
                        bool arithmetic, CalculationError& error) {
    error = CalculationError::NoError;
    if (coef.isZero()) return fitZero(exp, negative);
    const int digits = coef.decimalDigits();
    // True when the value is so small that 38 digits would need an exponent below the minimum,
    // which means digits are lost to the range and not just to the precision.
    const bool subnormal = digits + exp - Decimal::maxDigits < Decimal::minExponent;
    int drop =
        std::max({0, digits - Decimal::maxDigits, std::max(minExp, Decimal::minExponent) - exp});
    u128 kept = 0;
    bool inexact = false;
    if (drop == 0) {
      kept = coef.toU128();
    } else {
      int cmpHalf = -1;
      bool nonZero = false;
      // With more places to drop than there are digits, the value is under a tenth of the new
      // unit: coefficient 7 with drop 3 is 0.007 units. cmpHalf stays -1, and no huge power of ten
      // has to be built.
      if (drop > digits) {
        // Everything goes; the remainder is below half a unit.
        kept = 0;
        nonZero = true;
      } else {
        BigUInt q = coef;
        BigUInt r;
        // Up to 10^9 the divisor fits one limb, so the fast in-place division does; larger drops
        // need the bitwise divMod.
        if (drop <= 9) {
          r = BigUInt(q.divSmall(static_cast<std::uint32_t>(kPow10[drop])));
        } else {
          BigUInt divisor = pow10Big(drop);
          BigUInt quotient;
          BigUInt::divMod(coef, divisor, quotient, r);
          q = quotient;
        }
        // Fits, because drop is at least digits - 38 and so leaves at most 38 digits.
        kept = q.toU128();
        nonZero = !r.isZero();
        // Comparing twice the remainder with the unit avoids halving: for remainder 5 and drop 1,
        // 10 against 10 is a tie.
        BigUInt twice = BigUInt::add(r, r);
        cmpHalf = BigUInt::compare(twice, pow10Big(drop));
      }
      inexact = nonZero;
      if (roundsUp(cmpHalf, nonZero, kept & 1, negative, mode)) ++kept;
      exp += drop;
      // Rounding up 38 nines gives exactly 10^38, one digit too many; dividing by 10 loses
      // nothing.
      if (kept >= kMantissaLimit) {
        kept /= 10;
        ++exp;
      }
    }
    if (inexact) {
      // An inexact result is still returned; the code only tells the caller about it. An overflow
      // found below replaces it.
      error = (arithmetic && subnormal) ? CalculationError::Underflow
                                        : CalculationError::LossOfPrecision;
    }
    if (kept == 0) return fitZero(exp, negative);
    // Too high an exponent can be traded for trailing zeros while the mantissa has room: 5 with an
    // exponent two above the maximum becomes 500 at the maximum. Stopping at 10^37 keeps the
    // product below 10^38.
    while (exp > Decimal::maxExponent && kept < kPow10[37]) {
      kept *= 10;
      --exp;
    }
    if (exp > Decimal::maxExponent) {
      error = CalculationError::Overflow;
      return Decimal::notANumber();
    }
    return make(kept, exp, negative);
  }

  // A zero has no digits to lose, so its exponent is simply clamped, and no overflow or underflow
  // is reported.
  static Decimal fitZero(int exp, bool negative) {
    return make(0, std::clamp(exp, Decimal::minExponent, Decimal::maxExponent), negative);
  }

  static CalculationError add(Decimal& result, const Decimal& a, const Decimal& b, bool negateB,
                              RoundingMode mode) {
    // A NaN operand passes through as NaN without an error code, so it does not raise a second
    // time further down a chain of calculations.
    if (a.nan_ || b.nan_) {
      result = Decimal::notANumber();
      return CalculationError::NoError;
    }
    const bool negA = a.neg();
    // Subtraction is addition with the sign of b flipped here; b itself is not touched.
    const bool negB = b.neg() != negateB;
    const u128 mA = a.mantissa();
    const u128 mB = b.mantissa();
    // Fast path: equal exponents, the common case of amounts.
    if (a.exponent_ == b.exponent_) {
      if (negA == negB) {
        // Both mantissas are below 10^38, so the sum cannot wrap in 128 bits. If it reaches 10^38
        // it falls through to the BigUInt path, which rounds it.
        const u128 sum = mA + mB;
        if (sum < kMantissaLimit) {
          result = make(sum, a.exponent_, negA);
          return CalculationError::NoError;
        }
      } else {
        // Subtracts the smaller mantissa from the larger, since u128 has no negative values; the
        // larger one gives the sign.
        result = mA >= mB ? make(mA - mB, a.exponent_, negA) : make(mB - mA, a.exponent_, negB);
        return CalculationError::NoError;
      }
    }
    if (mA == 0 && mB == 0) {
      // IEEE-style sign of a zero sum: negative only when both are negative (or rounding down).
      const bool neg = (negA && negB) || (negA != negB && mode == RoundingMode::Down);
      result = fitZero(std::min<int>(a.exponent_, b.exponent_), neg);
      return CalculationError::NoError;
    }
    // Align both to the smaller exponent exactly, unless one lies so far below the other that it
    // only decides the rounding: then it stands in as one unit below the rounding position.
    const Decimal* hi = a.exponent_ >= b.exponent_ ? &a : &b;
    const Decimal* lo = hi == &a ? &b : &a;
    bool negHi = hi == &a ? negA : negB;
    bool negLo = hi == &a ? negB : negA;
    const int diff = hi->exponent_ - lo->exponent_;
    BigUInt big(hi->mantissa());
    BigUInt small(lo->mantissa());
    int exp = lo->exponent_;
    // Returning the other operand as it stands keeps it exact and avoids scaling a zero.
    if (hi->isZero()) {
      result = make(lo->mantissa(), lo->exponent_, negLo);
      return CalculationError::NoError;
    }
    if (diff > 80 && !lo->isZero()) {
      // Brings the larger operand to 40 digits, at least two more than are kept. At this distance
      // the smaller one is under one unit of the last of these, so adding or subtracting 1 yields
      // the same rounding as its true value, without building hundreds of digits.
      const int scale = std::max(0, 40 - digitCount(hi->mantissa()));
      big.mulPow10(scale);
      small = BigUInt(1);
      exp = hi->exponent_ - scale;
    } else {
      // Exact alignment: for 1.5 + 0.25, 15 at exponent -1 becomes 150 at exponent -2, and 150 +
      // 25 gives 175, that is 1.75.
      big.mulPow10(diff);
    }
    BigUInt coef;
    bool neg;
    if (negHi == negLo) {
      coef = BigUInt::add(big, small);
      neg = negHi;
    } else {
      // With opposite signs the larger magnitude must come first, as sub requires a >= b.
      const int c = BigUInt::compare(big, small);
      if (c == 0) {
        result = fitZero(exp, mode == RoundingMode::Down);
        return CalculationError::NoError;
      }
      coef = c > 0 ? BigUInt::sub(big, small) : BigUInt::sub(small, big);
      neg = c > 0 ? negHi : negLo;
    }
    CalculationError error;
    result = finish(coef, exp, neg, mode, Decimal::minExponent, true, error);
    return error;
  }
};

DecimalException::DecimalException(CalculationError error, const char* what)
    : std::runtime_error(what), error_(error) {}

DecimalHandler::DecimalHandler(RoundingMode roundingMode, short scale, bool raiseOnExactness,
                               bool raiseOnOverflow, bool raiseOnUnderflow,
                               bool raiseOnDivideByZero)
    : roundingMode_(roundingMode),
      scale_(scale),
      raiseOnExactness_(raiseOnExactness),
      raiseOnOverflow_(raiseOnOverflow),
      raiseOnUnderflow_(raiseOnUnderflow),
      raiseOnDivideByZero_(raiseOnDivideByZero) {}

const DecimalHandler& DecimalHandler::defaultHandler() {
  // Built once on first use and alive until the program ends, so the returned reference may be
  // kept.
  static const DecimalHandler handler;
  return handler;
}

bool DecimalHandler::raisesOn(CalculationError error) const {
  switch (error) {
    case CalculationError::NoError:
      return false;
    case CalculationError::LossOfPrecision:
      return raiseOnExactness_;
    case CalculationError::Underflow:
      return raiseOnUnderflow_;
    case CalculationError::Overflow:
      return raiseOnOverflow_;
    case CalculationError::DivideByZero:
      return raiseOnDivideByZero_;
  }
  return false;
}

Decimal DecimalHandler::resultForError(CalculationError error, const Decimal& computed) const {
  // The switch throws for each real error. Without a raise flag, lost precision and underflow
  // still return the rounded value, but overflow and division by zero have no usable value and
  // give NaN.
  if (raisesOn(error)) {
    switch (error) {
      case CalculationError::LossOfPrecision:
        throw DecimalException(error, "Decimal calculation lost precision");
      case CalculationError::Underflow:
        throw DecimalException(error, "Decimal calculation underflow");
      case CalculationError::Overflow:
        throw DecimalException(error, "Decimal calculation overflow");
      case CalculationError::DivideByZero:
        throw DecimalException(error, "Decimal division by zero");
      case CalculationError::NoError:
        break;
    }
  }
  if (error == CalculationError::Overflow || error == CalculationError::DivideByZero) {
    return Decimal::notANumber();
  }
  return computed;
}

Decimal::Decimal(int value) : Decimal(static_cast<long long>(value)) {}
Decimal::Decimal(long value) : Decimal(static_cast<long long>(value)) {}
Decimal::Decimal(long long value) {
  // Magnitude without overflowing on the most negative value.
  const unsigned long long magnitude = value < 0 ? 0ull - static_cast<unsigned long long>(value)
                                                 : static_cast<unsigned long long>(value);
  setSigned(magnitude, value < 0);
}
Decimal::Decimal(unsigned int value) : Decimal(static_cast<unsigned long long>(value)) {}
Decimal::Decimal(unsigned long value) : Decimal(static_cast<unsigned long long>(value)) {}
Decimal::Decimal(unsigned long long value) { setSigned(value, false); }

// The error code is discarded: too large a value becomes NaN, and too small a one is rounded,
// possibly to zero.
Decimal::Decimal(unsigned long long mantissa, int exponent, bool negative) {
  CalculationError error;
  *this = DecimalAccess::finish(BigUInt(mantissa), exponent, negative, RoundingMode::Plain,
                                minExponent, true, error);
}

Decimal Decimal::notANumber() {
  Decimal d;
  d.nan_ = true;
  return d;
}

Decimal Decimal::maximum() { return DecimalAccess::make(kMantissaLimit - 1, maxExponent, false); }
// The most negative value, not the smallest positive one.
Decimal Decimal::minimum() { return DecimalAccess::make(kMantissaLimit - 1, maxExponent, true); }

// Accepts optional outer spaces, a sign, ASCII digits with at most one separator, and an exponent;
// anything left over makes the whole text NaN. "5." and ".5" both pass, since one digit on either
// side is enough. ok becomes true only for a usable number, so text that overflows leaves it false
// too.
Decimal Decimal::fromString(QStringView text, bool* ok, QChar decimalSeparator) {
  if (ok) *ok = false;
  qsizetype i = 0;
  const qsizetype n = text.size();
  while (i < n && text[i].isSpace()) ++i;
  bool negative = false;
  if (i < n && (text[i] == u'+' || text[i] == u'-')) {
    negative = text[i] == u'-';
    ++i;
  }
  BigUInt coef;
  int exp = 0;
  int digitsSeen = 0;
  int significant = 0;
  bool dropped = false;  // digits beyond what we keep exactly, for the rounding below
  int droppedExp = 0;
  bool droppedNonZero = false;
  BigUInt tail;
  auto takeDigit = [&](int digit, bool afterSeparator) {
    ++digitsSeen;
    // Leading zeros do not use up the 80-digit allowance, but after the separator they still shift
    // the value: "0.0012" ends with coefficient 12 and exponent -4.
    if (significant == 0 && digit == 0) {
      if (afterSeparator) --exp;
      return;
    }
    // Keep up to 80 significant digits exactly; beyond that only whether any was non-zero.
    if (significant < 80) {
      coef.mulSmall(10);
      coef.addSmall(static_cast<std::uint32_t>(digit));
      ++significant;
      if (afterSeparator) --exp;
    } else {
      dropped = true;
      if (digit != 0) droppedNonZero = true;
      // A dropped digit before the separator still makes the number ten times larger, so it has to
      // be counted. One after the separator changes neither exponent nor coefficient.
      if (!afterSeparator) ++droppedExp;
    }
  };
  // isDigit also accepts digits of other scripts, for which subtracting '0' would give nonsense;
  // the limit of 128 keeps to ASCII.
  while (i < n && text[i].isDigit() && text[i].unicode() < 128)
    takeDigit(text[i++].unicode() - '0', false);
  if (i < n && text[i] == decimalSeparator) {
    ++i;
    while (i < n && text[i].isDigit() && text[i].unicode() < 128)
      takeDigit(text[i++].unicode() - '0', true);
  }
  if (digitsSeen == 0) return notANumber();
  if (i < n && (text[i] == u'e' || text[i] == u'E')) {
    ++i;
    bool expNegative = false;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) {
      expNegative = text[i] == u'-';
      ++i;
    }
    const qsizetype expStart = i;
    long long e = 0;
    while (i < n && text[i].isDigit() && text[i].unicode() < 128) {
      // Stops growing after six digits, so a long exponent cannot overflow, while the rest of its
      // digits are still consumed. The capped value is far out of range anyway.
      if (e < 100000) e = e * 10 + (text[i].unicode() - '0');
      ++i;
    }
    if (i == expStart) return notANumber();
    exp += static_cast<int>(expNegative ? -e : e);
  }
  while (i < n && text[i].isSpace()) ++i;
  if (i != n) return notANumber();
  if (dropped) {
    // A sticky digit one place below the kept ones keeps the rounding right.
    exp += droppedExp;
    coef.mulSmall(10);
    --exp;
    // The extra 1 matters for a tie: if the digits past the 38th are a 5 and then zeros, a
    // non-zero digit beyond the 80th must push the value above one half.
    if (droppedNonZero) coef.addSmall(1);
  }
  CalculationError error;
  Decimal result =
      DecimalAccess::finish(coef, exp, negative, RoundingMode::Plain, minExponent, true, error);
  if (result.isNaN()) return result;
  if (ok) *ok = true;
  return result;
}

Decimal Decimal::fromDouble(double value) {
  if (!std::isfinite(value)) return notANumber();
  char buffer[64];
  // Without a format argument to_chars writes the shortest text that reads back as the same
  // double, so 0.1 becomes 1 at exponent -1 and not its long binary expansion.
  const auto res = std::to_chars(buffer, buffer + sizeof buffer, value);
  // Stored amounts are read this way row by row, so the shortest text is taken apart here
  // rather than through a QString: the digits form the mantissa, each digit after the point
  // lowers the exponent by one, as `fromString` reads them. Texts whose number `fromString`
  // would round or clamp go through it.
  const char* c = buffer;
  const bool negative = c < res.ptr && *c == '-';
  if (negative) ++c;
  u128 mantissa = 0;
  int digits = 0;
  int exponent = 0;
  bool afterPoint = false;
  // For "1.5e+20" this gives mantissa 15 and exponent -1; the part after the 'e' then adds 20, for
  // 15 at exponent 19.
  for (; c < res.ptr && *c != 'e'; ++c) {
    if (*c == '.') {
      afterPoint = true;
      continue;
    }
    mantissa = mantissa * 10 + u128(*c - '0');
    ++digits;
    if (afterPoint) --exponent;
  }
  if (c < res.ptr) {
    int shift = 0;
    // from_chars reads a minus sign but rejects a plus, so the plus is stepped over.
    std::from_chars(c + 1 + (c[1] == '+' ? 1 : 0), res.ptr, shift);
    exponent += shift;
  }
  if (digits > 0 && digits <= maxDigits && exponent >= minExponent && exponent <= maxExponent)
    return DecimalAccess::make(mantissa, exponent, negative);
  return fromString(QString::fromLatin1(buffer, res.ptr - buffer));
}

// Writes plain notation without an exponent. Trailing zeros of the fraction are gone after
// normalized(), so 1.50 prints as "1.5".
QString Decimal::toString(QChar decimalSeparator) const {
  if (nan_) return QStringLiteral("NaN");
  const Decimal n = normalized();
  u128 m = n.mantissa();
  std::string digits;
  do {
    digits.push_back(static_cast<char>('0' + static_cast<int>(m % 10)));
    m /= 10;
  } while (m);
  std::reverse(digits.begin(), digits.end());
  QString out;
  if (n.neg()) out += u'-';
  const int exp = n.exponent_;
  if (exp >= 0) {
    out += QString::fromLatin1(digits.c_str());
    // Zeros are appended for a positive exponent: 15 at exponent 3 prints as "15000".
    if (!n.isZero()) out += QString(exp, u'0');
  } else {
    const int fraction = -exp;
    const int len = static_cast<int>(digits.size());
    // The separator falls inside the digits only when there are more digits than decimals: 1234
    // with two decimals gives "12.34". Otherwise zeros fill the gap, and 12 with four decimals
    // gives "0.0012".
    if (len > fraction) {
      out += QString::fromLatin1(digits.substr(0, len - fraction).c_str());
      out += decimalSeparator;
      out += QString::fromLatin1(digits.substr(len - fraction).c_str());
    } else {
      out += u'0';
      out += decimalSeparator;
      out += QString(fraction - len, u'0');
      out += QString::fromLatin1(digits.c_str());
    }
  }
  return out;
}

// Goes through text such as "15e-1" so that from_chars rounds once, to the nearest double.
// Multiplying by a power of ten in floating point could round twice.
double Decimal::toDouble() const {
  if (nan_) return std::nan("");
  std::string text = neg() ? "-" : "";
  u128 m = mantissa();
  std::string digits;
  do {
    digits.push_back(static_cast<char>('0' + static_cast<int>(m % 10)));
    m /= 10;
  } while (m);
  std::reverse(digits.begin(), digits.end());
  text += digits + "e" + std::to_string(exponent_);
  double value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

// Cuts the fraction off towards zero, so -1.9 gives -1, and saturates at the limits of long long.
// NaN gives 0, so a caller who must tell them apart has to test isNaN first.
long long Decimal::toLongLong() const {
  if (nan_ || isZero()) return 0;
  u128 m = mantissa();
  int exp = exponent_;
  while (exp < 0 && m) {
    m /= 10;
    ++exp;
  }
  // The negative side reaches one further, to 2^63.
  const u128 limit = neg() ? u128(LLONG_MAX) + 1 : u128(LLONG_MAX);
  // Stops as soon as the limit is passed, which also keeps m × 10 well inside 128 bits.
  while (exp > 0 && m <= limit) {
    m *= 10;
    --exp;
  }
  if (m > limit) return neg() ? LLONG_MIN : LLONG_MAX;
  // A magnitude of 2^63 has no positive long long to negate, so it is returned directly.
  if (neg()) return m == u128(LLONG_MAX) + 1 ? LLONG_MIN : -static_cast<long long>(m);
  return static_cast<long long>(m);
}

int Decimal::toInt() const {
  return static_cast<int>(std::clamp<long long>(toLongLong(), INT_MIN, INT_MAX));
}

// NaN gives 0, just as zero does.
int Decimal::sign() const {
  if (nan_ || isZero()) return 0;
  return neg() ? -1 : 1;
}

// Gives equal values one representation, which qHash relies on: 150 at exponent -2 and 15 at
// exponent -1 both become the latter. Zeros of any exponent collapse to the default Decimal.
Decimal Decimal::normalized() const {
  if (nan_) return *this;
  if (isZero()) return Decimal();
  u128 m = mantissa();
  int exp = exponent_;
  while (m % 10 == 0 && exp < maxExponent) {
    m /= 10;
    ++exp;
  }
  return DecimalAccess::make(m, exp, neg());
}

// A total order in which NaN equals NaN and sorts below every number, so sorting stays consistent.
int Decimal::compare(const Decimal& other) const {
  if (nan_ || other.nan_) {
    if (nan_ && other.nan_) return 0;
    return nan_ ? -1 : 1;
  }
  const int sa = sign();
  const int sb = other.sign();
  if (sa != sb) return sa < sb ? -1 : 1;
  if (sa == 0) return 0;
  u128 ma = mantissa();
  u128 mb = other.mantissa();
  int magnitude;
  if (exponent_ == other.exponent_) {
    magnitude = ma == mb ? 0 : (ma < mb ? -1 : 1);
  } else {
    // Digit count plus exponent places the leading digit, so differing sums decide at once: 12 at
    // exponent 1 gives 3 and 99 at exponent 0 gives 2, hence 120 > 99.
    const int adjA = digitCount(ma) + exponent_;
    const int adjB = digitCount(mb) + other.exponent_;
    if (adjA != adjB) {
      magnitude = adjA < adjB ? -1 : 1;
    } else {
      // Same number of digits before the point: the one with the larger exponent scales up
      // without leaving 128 bits.
      if (exponent_ > other.exponent_) {
        // With equal sums, the exponents differ by as much as the digit counts, so the scaled
        // mantissa has no more digits than the other one, at most 38. For 1.5 and 1.50, 15 becomes
        // 150 and they are equal.
        ma *= kPow10[exponent_ - other.exponent_];
      } else {
        mb *= kPow10[other.exponent_ - exponent_];
      }
      magnitude = ma == mb ? 0 : (ma < mb ? -1 : 1);
    }
  }
  return sa > 0 ? magnitude : -magnitude;
}

CalculationError Decimal::add(Decimal& result, const Decimal& a, const Decimal& b,
                              RoundingMode mode) {
  return DecimalAccess::add(result, a, b, false, mode);
}

// The error code is dropped; an overflow shows only as NaN.
Decimal Decimal::sumOf(Decimal a, Decimal b, bool negateB) {
  Decimal r;
  DecimalAccess::add(r, a, b, negateB, RoundingMode::Plain);
  return r;
}

CalculationError Decimal::subtract(Decimal& result, const Decimal& a, const Decimal& b,
                                   RoundingMode mode) {
  return DecimalAccess::add(result, a, b, true, mode);
}

// The operands are read before result is written, so result may be one of them, as power does with
// acc and base.
CalculationError Decimal::multiply(Decimal& result, const Decimal& a, const Decimal& b,
                                   RoundingMode mode) {
  if (a.nan_ || b.nan_) {
    result = notANumber();
    return CalculationError::NoError;
  }
  const bool negative = a.neg() != b.neg();
  const int exp = a.exponent_ + b.exponent_;
  const u128 ma = a.mantissa();
  const u128 mb = b.mantissa();
  // Fast path: the product fits and needs no rounding.
  if (ma == 0 || mb == 0) {
    result = DecimalAccess::fitZero(exp, negative);
    return CalculationError::NoError;
  }
  if ((ma >> 64) == 0 && (mb >> 64) == 0) {
    const u128 p = ma * mb;  // both below 2^64: no overflow
    if (p < kMantissaLimit && exp >= minExponent && exp <= maxExponent) {
      result = DecimalAccess::make(p, exp, negative);
      return CalculationError::NoError;
    }
  }
  CalculationError error;
  // The exact product has up to 76 digits; finish rounds it once.
  result = DecimalAccess::finish(BigUInt::mul(BigUInt(ma), BigUInt(mb)), exp, negative, mode,
                                 minExponent, true, error);
  return error;
}

CalculationError Decimal::divide(Decimal& result, const Decimal& a, const Decimal& b,
                                 RoundingMode mode) {
  if (a.nan_ || b.nan_) {
    result = notANumber();
    return CalculationError::NoError;
  }
  // Tested before the zero dividend, so 0 / 0 also counts as a division by zero.
  if (b.isZero()) {
    result = notANumber();
    return CalculationError::DivideByZero;
  }
  const bool negative = a.neg() != b.neg();
  const int idealExp = a.exponent_ - b.exponent_;
  if (a.isZero()) {
    result = DecimalAccess::fitZero(idealExp, negative);
    return CalculationError::NoError;
  }
  const u128 ma = a.mantissa();
  const u128 mb = b.mantissa();
  // Scale the dividend so that the quotient has at least 40 digits; a non-zero remainder then
  // becomes a sticky last digit below the rounding position.
  const int shift = std::max(0, 40 + digitCount(mb) - digitCount(ma));
  BigUInt dividend(ma);
  dividend.mulPow10(shift);
  BigUInt q;
  BigUInt r;
  BigUInt::divMod(dividend, BigUInt(mb), q, r);
  int exp = idealExp - shift;
  if (!r.isZero()) {
    q.mulSmall(10);
    q.addSmall(1);
    --exp;
  } else {
    // Exact: give the plainest form, without the zeros the scaling added.
    while (exp < idealExp) {
      BigUInt t = q;
      if (t.divSmall(10) != 0) break;
      q = t;
      ++exp;
    }
  }
  CalculationError error;
  result = DecimalAccess::finish(q, exp, negative, mode, minExponent, true, error);
  return error;
}

CalculationError Decimal::multiplyByPowerOf10(Decimal& result, const Decimal& a, int power,
                                              RoundingMode mode) {
  if (a.nan_) {
    result = a;
    return CalculationError::NoError;
  }
  CalculationError error;
  // Adding in long long and clamping keeps the later int arithmetic from overflowing. The bounds
  // lie far outside what the 16-bit exponent holds, so finish still meets an out-of-range value.
  const long long exp =
      std::clamp<long long>(static_cast<long long>(a.exponent_) + power, -100000, 100000);
  result = DecimalAccess::finish(BigUInt(a.mantissa()), static_cast<int>(exp), a.neg(), mode,
                                 minExponent, true, error);
  return error;
}

// Squares and multiplies along the bits of the power: for 13 (binary 1101) acc becomes a, a^5,
// a^13. Each step rounds to 38 digits, and the worst error of all steps is returned. Power 0 gives
// 1, even for NaN.
CalculationError Decimal::power(Decimal& result, const Decimal& a, unsigned int power,
                                RoundingMode mode) {
  Decimal acc = Decimal(1);
  Decimal base = a;
  CalculationError error = CalculationError::NoError;
  while (power) {
    if (power & 1) error = worse(error, multiply(acc, acc, base, mode));
    power >>= 1;
    // Skipped after the last bit, as a square nobody uses could still overflow and report a false
    // error.
    if (power) error = worse(error, multiply(base, base, base, mode));
    if (acc.isNaN()) break;
  }
  result = acc;
  return error;
}

CalculationError Decimal::round(Decimal& result, const Decimal& a, int scale, RoundingMode mode) {
  // A value with no more decimals than asked for is returned as it is, without padding zeros. A
  // negative scale rounds before the point: 1250 at scale -2 gives 1300 with Plain and 1200 with
  // Bankers.
  if (a.nan_ || a.exponent_ >= -scale) {
    result = a;
    return CalculationError::NoError;
  }
  CalculationError error;
  // Passing -scale as the lowest exponent makes finish drop the extra decimals: 1.005 at scale 2
  // is 1005 at exponent -3, drops one digit and gives 1.01.
  result = DecimalAccess::finish(BigUInt(a.mantissa()), a.exponent_, a.neg(), mode, -scale, false,
                                 error);
  // Rounding to a scale loses digits on purpose; only an overflow is worth reporting.
  return error == CalculationError::Overflow ? error : CalculationError::NoError;
}

namespace {

Decimal applyHandler(Decimal computed, CalculationError error, const DecimalHandler& handler) {
  // A NaN is not rounded and keeps its error. Otherwise the value, already rounded to 38 digits,
  // is rounded again to the scale, and an error from the calculation is still reported afterwards.
  if (!computed.isNaN() && handler.scale() != DecimalHandler::noScale) {
    error =
        worse(error, Decimal::round(computed, computed, handler.scale(), handler.roundingMode()));
  }
  if (error == CalculationError::NoError) return computed;
  return handler.resultForError(error, computed);
}

}  // namespace

Decimal Decimal::adding(const Decimal& other, const DecimalHandler& handler) const {
  Decimal r;
  const CalculationError e = add(r, *this, other, handler.roundingMode());
  return applyHandler(r, e, handler);
}

Decimal Decimal::subtracting(const Decimal& other, const DecimalHandler& handler) const {
  Decimal r;
  const CalculationError e = subtract(r, *this, other, handler.roundingMode());
  return applyHandler(r, e, handler);
}

Decimal Decimal::multiplyingBy(const Decimal& other, const DecimalHandler& handler) const {
  Decimal r;
  const CalculationError e = multiply(r, *this, other, handler.roundingMode());
  return applyHandler(r, e, handler);
}

Decimal Decimal::dividingBy(const Decimal& other, const DecimalHandler& handler) const {
  Decimal r;
  const CalculationError e = divide(r, *this, other, handler.roundingMode());
  return applyHandler(r, e, handler);
}

Decimal Decimal::multiplyingByPowerOf10(int power, const DecimalHandler& handler) const {
  Decimal r;
  const CalculationError e = multiplyByPowerOf10(r, *this, power, handler.roundingMode());
  return applyHandler(r, e, handler);
}

Decimal Decimal::raisingToPower(unsigned int p, const DecimalHandler& handler) const {
  Decimal r;
  const CalculationError e = power(r, *this, p, handler.roundingMode());
  return applyHandler(r, e, handler);
}

// Starts from NoError, so only an overflow while rounding to the scale can reach the handler.
Decimal Decimal::roundingAccordingToBehavior(const DecimalHandler& handler) const {
  return applyHandler(*this, CalculationError::NoError, handler);
}

Decimal Decimal::rounded(int scale, RoundingMode mode) const {
  Decimal r;
  round(r, *this, scale, mode);
  return r;
}

Decimal Decimal::negated() const {
  if (nan_) return *this;
  Decimal r = *this;
  // Zero keeps a positive sign, in line with DecimalAccess::make.
  r.setSigned(mantissa(), !neg() && !isZero());
  return r;
}

Decimal Decimal::abs() const {
  Decimal r = *this;
  if (!nan_) r.setSigned(mantissa(), false);
  return r;
}

Decimal operator*(const Decimal& a, const Decimal& b) {
  Decimal r;
  Decimal::multiply(r, a, b, RoundingMode::Plain);
  return r;
}

Decimal operator/(const Decimal& a, const Decimal& b) {
  Decimal r;
  Decimal::divide(r, a, b, RoundingMode::Plain);
  return r;
}

// Hashes the normalized form because compare treats 1.5 and 1.50 as equal, and equal keys must
// hash alike. NaN gets one fixed hash for the same reason.
size_t qHash(const Decimal& value, size_t seed) {
  if (value.isNaN()) return ::qHash(-1, seed);
  const Decimal n = value.normalized();
  const u128 m = n.mantissa();
  return qHashMulti(seed, static_cast<quint64>(m), static_cast<quint64>(m >> 64), n.exponent(),
                    n.isNegative());
}

QDebug operator<<(QDebug debug, const Decimal& value) {
  QDebugStateSaver saver(debug);
  debug.nospace() << "Decimal(" << value.toString() << ')';
  return debug;
}

// Stored as text, which normalizes: 1.50 comes back as 1.5. The number itself survives, since its
// at most 38 significant digits fit the 80 that fromString keeps. Changing toString changes the
// stored format.
QDataStream& operator<<(QDataStream& stream, const Decimal& value) {
  return stream << value.toString();
}

QDataStream& operator>>(QDataStream& stream, Decimal& value) {
  QString text;
  stream >> text;
  // Text that does not parse also ends as NaN, and the stream status is not changed for it.
  value = text == QLatin1String("NaN") ? Decimal::notANumber() : Decimal::fromString(text);
  return stream;
}

}  // namespace kvp
