#pragma once

#include <QtCore/QMetaType>
#include <QtCore/QString>
#include <QtCore/QStringView>

#include <cstdint>
#include <stdexcept>

class QDataStream;
class QDebug;

namespace kvp {

// How a result that does not fit is rounded. Plain rounds halves away from zero, Down rounds
// towards negative infinity, Up towards positive infinity, Bankers rounds halves to the even
// neighbour.
enum class RoundingMode { Plain, Down, Up, Bankers };

// What went wrong in one calculation; one value, the most serious first: DivideByZero, Overflow,
// Underflow, LossOfPrecision.
enum class CalculationError { NoError, LossOfPrecision, Underflow, Overflow, DivideByZero };

class Decimal;

namespace detail {
constexpr unsigned __int128 powerOf10(int n) {
  unsigned __int128 p = 1;
  for (int i = 0; i < n; ++i) p *= 10;
  return p;
}
// Mantissas stay below 10^38.
inline constexpr unsigned __int128 kDecimalMantissaLimit = powerOf10(38);
}  // namespace detail

// Thrown by the operations that take a DecimalHandler when the handler raises on the error met.
class DecimalException : public std::runtime_error {
 public:
  DecimalException(CalculationError error, const char* what);
  CalculationError error() const { return error_; }

 private:
  CalculationError error_;
};

// The behaviour of a calculation: the rounding mode, the scale the result is rounded to (digits
// after the decimal point; noScale leaves it as computed) and which errors raise a
// DecimalException. An error that does not raise gives NaN for overflow and division by zero and
// the rounded result for underflow and loss of precision.
class DecimalHandler {
 public:
  static constexpr short noScale = 32767;

  explicit DecimalHandler(RoundingMode roundingMode = RoundingMode::Plain, short scale = noScale,
                          bool raiseOnExactness = false, bool raiseOnOverflow = true,
                          bool raiseOnUnderflow = true, bool raiseOnDivideByZero = true);

  // Plain rounding, no scale, raising on overflow, underflow and division by zero.
  static const DecimalHandler& defaultHandler();

  RoundingMode roundingMode() const { return roundingMode_; }
  short scale() const { return scale_; }
  bool raisesOn(CalculationError error) const;

  // The result to use after `error`; throws DecimalException when the handler raises on it.
  Decimal resultForError(CalculationError error, const Decimal& computed) const;

 private:
  RoundingMode roundingMode_;
  short scale_;
  bool raiseOnExactness_;
  bool raiseOnOverflow_;
  bool raiseOnUnderflow_;
  bool raiseOnDivideByZero_;
};

// An exact base-10 number: a mantissa of at most 38 decimal digits, a sign and an exponent from
// -128 to 127 (value = ±mantissa × 10^exponent), or NaN (not a number: the result of a failed
// calculation or unreadable text). Amounts are always Decimals, never floating point.
//
// Every calculation is exact until the result needs more than 38 digits or leaves the exponent
// range; it is then rounded with the given mode. Two values are equal when their numbers are
// (1.5 == 1.50); the representation keeps trailing zeros until a result is normalised.
//
// The operators (+ − × ÷) never throw: they round plainly and give NaN on overflow and division by
// zero. The *ing operations take a DecimalHandler and raise as it says. NaN in gives NaN out.
//
// A plain value type; safe to copy between threads. Registered as a Qt metatype, so it travels
// in QVariant (QVariant::fromValue(decimal), variant.value<kvp::Decimal>()).
class Decimal {
 public:
  static constexpr int maxDigits = 38;
  static constexpr int minExponent = -128;
  static constexpr int maxExponent = 127;

  Decimal() = default;           // zero
  Decimal(int value);            // NOLINT(google-explicit-constructor): integers convert exactly
  Decimal(long value);           // NOLINT
  Decimal(long long value);      // NOLINT
  Decimal(unsigned int value);   // NOLINT
  Decimal(unsigned long value);  // NOLINT
  Decimal(unsigned long long value);  // NOLINT
  // ±mantissa × 10^exponent; rounded plainly when out of range (NaN on overflow).
  Decimal(unsigned long long mantissa, int exponent, bool negative);

  static Decimal notANumber();
  static Decimal zero() { return Decimal(); }
  static Decimal one() { return Decimal(1); }
  static Decimal maximum();  // (10^38 − 1) × 10^127
  static Decimal minimum();  // −maximum()

  // Reads "[+|-]digits[<sep>digits][(e|E)[+|-]digits]" with optional surrounding white space;
  // anything else gives NaN and *ok false. More than 38 digits are rounded plainly.
  static Decimal fromString(QStringView text, bool* ok = nullptr, QChar decimalSeparator = u'.');
  // The shortest decimal text that reads back as the same double (0.1 gives exactly 0.1);
  // NaN and infinities give NaN.
  static Decimal fromDouble(double value);

  // Plain notation without exponent and without trailing zeros after the separator:
  // "1234.5", "-0.001", "100", "0", "NaN".
  QString toString(QChar decimalSeparator = u'.') const;
  // The nearest double (NaN for NaN).
  double toDouble() const;
  // The integer part (truncated towards zero), clamped to the type's range; 0 for NaN.
  long long toLongLong() const;
  int toInt() const;

  bool isNaN() const { return nan_; }
  bool isZero() const { return !nan_ && lo_ == 0 && hi_ == 0; }
  bool isNegative() const { return !nan_ && neg(); }
  // -1, 0 or 1 (0 for NaN).
  int sign() const;
  int exponent() const { return exponent_; }
  unsigned __int128 mantissa() const { return neg() ? -raw() : raw(); }
  // The same number with the trailing zeros of the mantissa removed (zero has exponent 0).
  Decimal normalized() const;

  // Total order: NaN first (equal to itself), then by number. -1, 0 or 1.
  int compare(const Decimal& other) const;
  friend bool operator==(const Decimal& a, const Decimal& b) { return a.compare(b) == 0; }
  friend bool operator!=(const Decimal& a, const Decimal& b) { return a.compare(b) != 0; }
  friend bool operator<(const Decimal& a, const Decimal& b) { return a.compare(b) < 0; }
  friend bool operator<=(const Decimal& a, const Decimal& b) { return a.compare(b) <= 0; }
  friend bool operator>(const Decimal& a, const Decimal& b) { return a.compare(b) > 0; }
  friend bool operator>=(const Decimal& a, const Decimal& b) { return a.compare(b) >= 0; }

  // The calculations, rounding to 38 digits with `mode`; the result is written even when an error
  // is reported (NaN on overflow and division by zero).
  static CalculationError add(Decimal& result, const Decimal& a, const Decimal& b,
                              RoundingMode mode);
  static CalculationError subtract(Decimal& result, const Decimal& a, const Decimal& b,
                                   RoundingMode mode);
  static CalculationError multiply(Decimal& result, const Decimal& a, const Decimal& b,
                                   RoundingMode mode);
  static CalculationError divide(Decimal& result, const Decimal& a, const Decimal& b,
                                 RoundingMode mode);
  static CalculationError multiplyByPowerOf10(Decimal& result, const Decimal& a, int power,
                                              RoundingMode mode);
  static CalculationError power(Decimal& result, const Decimal& a, unsigned int power,
                                RoundingMode mode);
  // Rounds to `scale` digits after the decimal point (a negative scale rounds to tens, hundreds,
  // …); a value with fewer digits stays as it is.
  static CalculationError round(Decimal& result, const Decimal& a, int scale, RoundingMode mode);

  // The calculations with a handler: rounded with its mode, then to its scale; errors are handled
  // as it says (may throw DecimalException).
  Decimal adding(const Decimal& other,
                 const DecimalHandler& handler = DecimalHandler::defaultHandler()) const;
  Decimal subtracting(const Decimal& other,
                      const DecimalHandler& handler = DecimalHandler::defaultHandler()) const;
  Decimal multiplyingBy(const Decimal& other,
                        const DecimalHandler& handler = DecimalHandler::defaultHandler()) const;
  Decimal dividingBy(const Decimal& other,
                     const DecimalHandler& handler = DecimalHandler::defaultHandler()) const;
  Decimal multiplyingByPowerOf10(
      int power, const DecimalHandler& handler = DecimalHandler::defaultHandler()) const;
  Decimal raisingToPower(unsigned int power,
                         const DecimalHandler& handler = DecimalHandler::defaultHandler()) const;
  Decimal roundingAccordingToBehavior(const DecimalHandler& handler) const;

  // Rounded to `scale` places with `mode`; never throws.
  Decimal rounded(int scale, RoundingMode mode = RoundingMode::Plain) const;
  Decimal negated() const;
  Decimal abs() const;

  friend Decimal operator+(const Decimal& a, const Decimal& b) {
    Decimal r = a;
    r += b;
    return r;
  }
  friend Decimal operator-(const Decimal& a, const Decimal& b) {
    Decimal r = a;
    r -= b;
    return r;
  }
  friend Decimal operator*(const Decimal& a, const Decimal& b);
  friend Decimal operator/(const Decimal& a, const Decimal& b);
  friend Decimal operator-(const Decimal& a) { return a.negated(); }
  Decimal& operator+=(const Decimal& b) {
    if (!addInPlace(b, false)) *this = sumOf(*this, b, false);
    return *this;
  }
  Decimal& operator-=(const Decimal& b) {
    if (!addInPlace(b, true)) *this = sumOf(*this, b, true);
    return *this;
  }
  Decimal& operator*=(const Decimal& b) { return *this = *this * b; }
  Decimal& operator/=(const Decimal& b) { return *this = *this / b; }

 private:
  // The general sum or difference, rounded plainly. Takes copies so that a running sum can stay
  // in registers in the inline fast path.
  static Decimal sumOf(Decimal a, Decimal b, bool negateB);

  // The common case of amounts, inline: both numbers with the same exponent and a result that
  // needs no rounding. False when the general calculation must run.
  bool addInPlace(const Decimal& b, bool negateB) {
    if (nan_ || b.nan_ || exponent_ != b.exponent_) return false;
    // Values below 2^126 in magnitude (the top two bits alike) cannot overflow the signed sum.
    if ((((hi_ ^ (hi_ << 1)) | (b.hi_ ^ (b.hi_ << 1))) >> 63) != 0) return false;
    const auto x = static_cast<__int128>(raw());
    const auto y = static_cast<__int128>(b.raw());
    const __int128 sum = negateB ? x - y : x + y;
    const auto limit = static_cast<__int128>(detail::kDecimalMantissaLimit);
    if (sum >= limit || sum <= -limit) return false;
    setRaw(static_cast<unsigned __int128>(sum));
    return true;
  }
  // The value's sign and mantissa as one two's-complement 128-bit number, so that sums of
  // amounts are plain integer additions.
  unsigned __int128 raw() const { return (static_cast<unsigned __int128>(hi_) << 64) | lo_; }
  void setRaw(unsigned __int128 v) {
    lo_ = static_cast<std::uint64_t>(v);
    hi_ = static_cast<std::uint64_t>(v >> 64);
  }
  bool neg() const { return (hi_ >> 63) != 0; }
  void setSigned(unsigned __int128 magnitude, bool negative) {
    setRaw(negative ? -magnitude : magnitude);
  }

  // 24 bytes: amounts are summed in large arrays.
  std::uint64_t lo_ = 0;
  std::uint64_t hi_ = 0;
  std::int16_t exponent_ = 0;
  bool nan_ = false;

  friend struct DecimalAccess;
};

size_t qHash(const Decimal& value, size_t seed = 0);
QDebug operator<<(QDebug debug, const Decimal& value);
// As its text, so that a Decimal in a QVariant can be saved in settings and streams.
QDataStream& operator<<(QDataStream& stream, const Decimal& value);
QDataStream& operator>>(QDataStream& stream, Decimal& value);

}  // namespace kvp

Q_DECLARE_METATYPE(kvp::Decimal)
Q_DECLARE_METATYPE(kvp::DecimalHandler)
