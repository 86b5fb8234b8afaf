/*
 * Tests German account numbers against the check digit of a numbered method. methodNumberForCode()
 * turns a two-character code into that number; the dispatcher refuses unusable input, pads the
 * rest with zeros to ten digits and calls the method. A method typically takes a digit range and a
 * weight list, gets a sum from one of the sum functions (-1 for a non-digit or too few weights),
 * derives the expected check digit and compares. The accepted number comes back, sometimes
 * shifted, or a null string when refused; the verdict goes into the optional out value.
 */
#include "KvIBANAccountNumberChecker.h"

#include <array>
#include <cstdint>

using Checker = KvIBANAccountNumberChecker;

namespace {

using Weights = std::span<const int>;

// Weight lists, w1 first.
constexpr int kW2121[] = {2, 1, 2, 1, 2, 1, 2, 1, 2};
// Used by method 17 with the sum that runs from the left, so here the first weight falls on the
// leftmost digit of the part, not on the rightmost.
constexpr int kW1212[] = {1, 2, 1, 2, 1, 2};
constexpr int kW371[] = {3, 7, 1, 3, 7, 1, 3, 7, 1};
constexpr int kW731[] = {7, 3, 1, 7, 3, 1, 7, 3, 1};
constexpr int kW2to9_2[] = {2, 3, 4, 5, 6, 7, 8, 9, 2};
constexpr int kW2to7_234[] = {2, 3, 4, 5, 6, 7, 2, 3, 4};
constexpr int kW2to10[] = {2, 3, 4, 5, 6, 7, 8, 9, 10};
constexpr int kW3971[] = {3, 9, 7, 1, 3, 9, 7, 1, 3};
constexpr int kW2to9_1[] = {2, 3, 4, 5, 6, 7, 8, 9, 1};
constexpr int kW2to9_3[] = {2, 3, 4, 5, 6, 7, 8, 9, 3};
constexpr int kW3131[] = {3, 1, 3, 1, 3, 1, 3, 1, 3};
constexpr int kW123[] = {1, 2, 3, 1, 2, 3, 1, 2, 3};
constexpr int kW2to8[] = {2, 3, 4, 5, 6, 7, 8};
// The powers of 2 modulo 11: 16 leaves 5, 32 leaves 10, 64 leaves 9 and 128 leaves 7. Method 34
// uses the whole list, method 38 the first six and method 44 the first five.
constexpr int kW248[] = {2, 4, 8, 5, 10, 9, 7};
constexpr int kW2to7[] = {2, 3, 4, 5, 6, 7};
// Rows of the transformation table used by digits 1–9 (methods 27 and 29).
constexpr int kTransformationRows[] = {1, 4, 3, 2, 1, 4, 3, 2, 1};

// Indexed by row number minus 1, then by digit. Each row holds 0 to 9 exactly once, so changing a
// single digit always changes the sum modulo 10 and with it the check digit. Column 0 is 0 in each
// row, so padding zeros add nothing.
constexpr int kTransformation[4][10] = {
    {0, 1, 5, 9, 3, 7, 4, 8, 2, 6},
    {0, 1, 7, 6, 9, 8, 3, 2, 5, 4},
    {0, 1, 8, 4, 6, 2, 9, 5, 7, 3},
    {0, 1, 2, 3, 4, 5, 6, 7, 8, 9},
};

// Taking the array by reference keeps its length, so a count larger than the list is cut to N
// instead of reading past the end. The sum functions refuse a part longer than the span, so the
// count is also the greatest part length accepted.
template <std::size_t N>
Weights weights(const int (&list)[N], std::size_t count = N) {
  return Weights(list, count < N ? count : N);
}

// Accepts ASCII digits alone. QChar::isDigit() would also let digits of other scripts through, for
// which the subtraction below gives no value from 0 to 9.
inline int digitValue(QChar c) {
  const char16_t u = c.unicode();
  return (u >= u'0' && u <= u'9') ? int(u - u'0') : -1;
}

// The precondition of d() and digits(), which index by position without testing the length
// themselves.
bool isTenDigitForm(QStringView kto) {
  if (kto.size() != 10) return false;
  for (QChar c : kto)
    if (digitValue(c) < 0) return false;
  return true;
}

// Digit at 1-based position `position` of a ten-digit form.
inline int d(QStringView kto, int position) { return digitValue(kto[position - 1]); }

// Digits `from`–`to` (1-based, inclusive).
inline QStringView digits(QStringView kto, int from, int to) {
  // For 0123456789, positions 4 to 9 become mid(3, 6), which is 345678. The result is a view into
  // the caller's string and must not outlive it.
  return kto.mid(from - 1, to - from + 1);
}

// Expects digits, since digitValue() would feed -1 into the value. Ten digits reach 9999999999,
// more than 32 bits hold, hence the 64-bit result.
std::int64_t valueOf(QStringView kto) {
  std::int64_t value = 0;
  for (QChar c : kto) value = value * 10 + digitValue(c);
  return value;
}

// Mathematical remainder: never negative.
inline int mod(int value, int modulus) {
  // The C++ remainder takes the sign of the dividend: -1 % 11 is -1, and adding the modulus makes
  // it 10. Method 17 needs this when its sum is 0.
  const int r = value % modulus;
  return r < 0 ? r + modulus : r;
}

// Check-digit rules on a sum; -1 when no digit can match.
inline int m10(int sum) { return sum < 0 ? -1 : (10 - sum % 10) % 10; }
// Modulus 11 where remainder 1 would ask for check digit 10, which is no single digit, so such
// numbers cannot be valid. Sum 25 leaves 3 and gives 8, sum 22 gives 0, sum 23 leaves 1 and gives
// -1.
inline int m11a(int sum) {
  if (sum < 0) return -1;
  const int r = sum % 11;
  if (r == 1) return -1;
  return r == 0 ? 0 : 11 - r;
}
// Differs from m11a() for remainder 1 alone: sum 23 gives check digit 0 here instead of no digit.
inline int m11b(int sum) {
  if (sum < 0) return -1;
  const int r = sum % 11;
  return r <= 1 ? 0 : 11 - r;
}

inline void setReturnValue(int* returnValue, int value) {
  if (returnValue) *returnValue = value;
}

// Common ending of every method: the verdict goes into the out value, the accepted number out.
QString verdict(const QString& accepted, bool valid, int* returnValue) {
  setReturnValue(returnValue, valid ? Checker::kValid : Checker::kInvalid);
  return valid ? accepted : QString();
}

QString invalid(int* returnValue) { return verdict(QString(), false, returnValue); }

// The number shifted two places left with "00" appended (methods 13 and 63).
QString shiftedLeftTwo(const QString& kto) { return kto.mid(2) + QStringLiteral("00"); }

// A null string is the sign of refusal, so methods that try several rules can test a result
// without asking for the out value.
bool isValid(const QString& result) { return !result.isNull(); }

// The modulus-7 variant shared by methods 93, A4: check digit 7 − r, and 0 when nothing remains
// (as the published method says; 7 would reject valid accounts and accept wrong ones).
bool modulus7Check(QStringView part, Weights w, int checkValue) {
  const int sum = Checker::productSumOfStringWithWeights(part, w);
  // A sum of -1 would leave remainder -1 and turn into 8 below, which a real check digit could
  // equal.
  if (sum < 0) return false;
  const int remainder = sum % 7;
  return (remainder == 0 ? 0 : 7 - remainder) == checkValue;
}

}  // namespace

// Two digits give their own value, so 63 becomes 63. A letter A to J in either case starts at 100
// and counts in tens: A2 becomes 102, C5 becomes 125, D9 becomes 139. The dispatcher's case labels
// use the same numbering. Wrong length, a non-digit in second place or a letter beyond J gives -1.
int Checker::methodNumberForCode(QStringView code) {
  if (code.size() != 2) return -1;
  const int second = digitValue(code[1]);
  if (second < 0) return -1;
  const int first = digitValue(code[0]);
  if (first >= 0) return first * 10 + second;
  const char16_t letter = code[0].toUpper().unicode();
  if (letter < u'A' || letter > u'J') return -1;
  return 100 + 10 * int(letter - u'A') + second;
}

// ---- Weighted sums ----------------------------------------------------------------------------

int Checker::productSumOfStringWithWeights(QStringView s, std::span<const int> w) {
  // Too few weights count as failure rather than leaving the leftmost digits out of the sum
  // unnoticed.
  if (std::size_t(s.size()) > w.size()) return -1;
  int sum = 0;
  for (qsizetype i = 0; i < s.size(); ++i) {
    // Counts from the right, so w[0] belongs to the last digit of the part: 123 with weights 2, 3,
    // 4 gives 3*2 + 2*3 + 1*4 = 16.
    const int digit = digitValue(s[s.size() - 1 - i]);
    if (digit < 0) return -1;
    sum += digit * w[i];
  }
  return sum;
}

// Also from the right, but a two-digit product counts with the sum of its digits: 79 with weights
// 2, 1 gives 18, counted as 9, plus 7, so 16 instead of 25.
int Checker::productSumWithDigitSumOfStringWithWeights(QStringView s, std::span<const int> w) {
  if (std::size_t(s.size()) > w.size()) return -1;
  int sum = 0;
  for (qsizetype i = 0; i < s.size(); ++i) {
    const int digit = digitValue(s[s.size() - 1 - i]);
    if (digit < 0) return -1;
    sum += digitSumForValue(digit * w[i]);
  }
  return sum;
}

// The same digit sums, but from the left: 123456 with weights 1, 2, 1, 2, 1, 2 gives 1 + 4 + 3 + 8
// + 5 + 3 = 24, where the last product 12 counts as 3. Which end the weights start from matters as
// soon as the part has an even length.
int Checker::productSumWithDigitSumOfStringReverseWithWeights(QStringView s,
                                                              std::span<const int> w) {
  if (std::size_t(s.size()) > w.size()) return -1;
  int sum = 0;
  for (qsizetype i = 0; i < s.size(); ++i) {
    const int digit = digitValue(s[i]);
    if (digit < 0) return -1;
    sum += digitSumForValue(digit * w[i]);
  }
  return sum;
}

// Keeps just the last digit of a product: 79 with weights 3, 1 gives 27, counted as 7, plus 7, so
// 14. A digit sum would count 27 as 9.
int Checker::productUnitDigitsSumOfStringWithWeights(QStringView s, std::span<const int> w) {
  if (std::size_t(s.size()) > w.size()) return -1;
  int sum = 0;
  for (qsizetype i = 0; i < s.size(); ++i) {
    const int digit = digitValue(s[s.size() - 1 - i]);
    if (digit < 0) return -1;
    sum += (digit * w[i]) % 10;
  }
  return sum;
}

// From the left, with the weight added once more to each product before the remainder by 11 is
// taken: 12 with weights 1, 2 gives 1*2 = 2 and 2*3 = 6, so 8. A zero therefore still adds its
// weight, which is why method 24 removes leading zeros first.
int Checker::productSumOfStringReverseWithWeightAdditionWithWeights(QStringView s,
                                                                    std::span<const int> w) {
  if (std::size_t(s.size()) > w.size()) return -1;
  int sum = 0;
  for (qsizetype i = 0; i < s.size(); ++i) {
    const int digit = digitValue(s[i]);
    if (digit < 0) return -1;
    sum += (w[i] * (digit + 1)) % 11;
  }
  return sum;
}

// Replaces a digit by a table value instead of multiplying it, reading from the left: 12 with rows
// 1, 4 gives 1 from the first row and 2 from the fourth, so 3. The length must fit both the number
// and the row list, and a row outside 1 to 4 fails before the table is read.
int Checker::sumWithTransformationForKtoAndLength(std::span<const int> rows, QStringView kto,
                                                  int length) {
  if (length < 0 || length > kto.size() || std::size_t(length) > rows.size()) return -1;
  int sum = 0;
  for (int k = 0; k < length; ++k) {
    const int digit = digitValue(kto[k]);
    const int row = rows[k];
    if (digit < 0 || row < 1 || row > 4) return -1;
    sum += kTransformation[row - 1][digit];
  }
  return sum;
}

// Adds tens and units, which is the digit sum for values up to 99. The callers stay within that: a
// product is at most 9*2 = 18, and method 21 starts from at most nine times 9, 81.
int Checker::digitSumForValue(int value) { return value / 10 + value % 10; }

// ---- Shared steps -----------------------------------------------------------------------------

bool Checker::checkValueCalculation00ForStringReturnValueWeightsCheckValue(QStringView s,
                                                                           int* returnValue,
                                                                           std::span<const int> w,
                                                                           int checkValue) {
  // A failed sum makes m10() answer -1, and a check digit that is not a digit is -1 as well.
  // Without the second condition those two failures would match and count as valid.
  const bool valid =
      m10(productSumWithDigitSumOfStringWithWeights(s, w)) == checkValue && checkValue >= 0;
  setReturnValue(returnValue, valid ? kValid : kInvalid);
  return valid;
}

// Plain products with modulus 11, where remainder 1 has no valid check digit. Here -1 from m11a()
// can also come from a sound sum, so the test on checkValue matters for that case too.
bool Checker::checkValueCalculation02ForStringReturnValueWeightsCheckValue(QStringView s,
                                                                           int* returnValue,
                                                                           std::span<const int> w,
                                                                           int checkValue) {
  const bool valid = m11a(productSumOfStringWithWeights(s, w)) == checkValue && checkValue >= 0;
  setReturnValue(returnValue, valid ? kValid : kInvalid);
  return valid;
}

// Plain products with modulus 11, where remainder 1 is satisfied by check digit 0. Many methods
// share this step and differ in the digit range, the weights and the place of the check digit.
bool Checker::checkValueCalculation06ForStringReturnValueWeightsCheckValue(QStringView s,
                                                                           int* returnValue,
                                                                           std::span<const int> w,
                                                                           int checkValue) {
  const bool valid = m11b(productSumOfStringWithWeights(s, w)) == checkValue && checkValue >= 0;
  setReturnValue(returnValue, valid ? kValid : kInvalid);
  return valid;
}

// Digits 2 to 7 are summed and digit 8 is the check digit; digits 9 and 10 are not tested. In
// 0123456600 the part 123456 gives 3 + 5 + 8 + 3 + 4 + 1 = 24, so digit 8 must be 6.
QString Checker::checkValueCalculation63AWithStringReturnValue(const QString& kto,
                                                               int* returnValue) {
  if (!isTenDigitForm(kto)) return invalid(returnValue);
  return verdict(kto,
                 checkValueCalculation00ForStringReturnValueWeightsCheckValue(
                     digits(kto, 2, 7), nullptr, weights(kW2121, 6), d(kto, 8)),
                 returnValue);
}

// The same test two places further right, for a number whose last two places were left off:
// 0001234566 has the part 123456 in digits 4 to 9 and its check digit 6 in digit 10.
QString Checker::checkValueCalculation63BWithStringReturnValue(const QString& kto,
                                                               int* returnValue) {
  if (!isTenDigitForm(kto)) return invalid(returnValue);
  return verdict(kto,
                 checkValueCalculation00ForStringReturnValueWeightsCheckValue(
                     digits(kto, 4, 9), nullptr, weights(kW2121, 6), d(kto, 10)),
                 returnValue);
}

namespace {
// Method 76: the remainder itself is the check digit; remainder 10 has no digit.
bool method76Check(QStringView part, int checkValue) {
  // The part 123457 gives 14 + 15 + 16 + 15 + 12 + 7 = 79, which leaves 2, so the check digit is
  // 2; m11b() would ask for 9. A sum of 76 leaves 10 and cannot be matched.
  const int sum = Checker::productSumOfStringWithWeights(part, kW2to7);
  if (sum < 0) return false;
  const int r = sum % 11;
  return r != 10 && r == checkValue;
}
}  // namespace

QString Checker::checkValueCalculation76AWithStringReturnValue(const QString& kto,
                                                               int* returnValue) {
  if (!isTenDigitForm(kto)) return invalid(returnValue);
  return verdict(kto, method76Check(digits(kto, 2, 7), d(kto, 8)), returnValue);
}

QString Checker::checkValueCalculation76BWithStringReturnValue(const QString& kto,
                                                               int* returnValue) {
  if (!isTenDigitForm(kto)) return invalid(returnValue);
  return verdict(kto, method76Check(digits(kto, 4, 9), d(kto, 10)), returnValue);
}

// ---- Dispatch ---------------------------------------------------------------------------------

QString Checker::isCorrectAccountNumberForCheckValueCalculationReturnValue(
    const QString& accountNumber, int method, int* returnValue) {
  // Set first, so that the early returns for over-long or non-digit input need no verdict of their
  // own.
  setReturnValue(returnValue, kInvalid);
  if (accountNumber.isEmpty()) {
    setReturnValue(returnValue, kNoAccountNumber);
    return QString();
  }
  // More than ten characters or anything but digits cannot be a German account number; such
  // input is refused here rather than padded or passed on (method 09 would otherwise accept it).
  if (accountNumber.size() > 10) return QString();
  for (QChar c : accountNumber)
    if (digitValue(c) < 0) return QString();
  // The methods address digits by fixed position, so a short number has to stand at the right end:
  // 12345 becomes 0000012345. Padding comes after the tests above; otherwise a bad character would
  // reach the methods.
  const QString kto = accountNumber.size() == 10
                          ? accountNumber
                          : QString(10 - accountNumber.size(), QLatin1Char('0')) + accountNumber;

  switch (method) {
    case 0:
      return isCorrectAccountForCheckValueCalculation00ReturnValue(kto, returnValue);
    case 1:
      return isCorrectAccountForCheckValueCalculation01ReturnValue(kto, returnValue);
    case 2:
      return isCorrectAccountForCheckValueCalculation02ReturnValue(kto, returnValue);
    case 3:
      return isCorrectAccountForCheckValueCalculation03ReturnValue(kto, returnValue);
    case 4:
      return isCorrectAccountForCheckValueCalculation04ReturnValue(kto, returnValue);
    case 5:
      return isCorrectAccountForCheckValueCalculation05ReturnValue(kto, returnValue);
    case 6:
      return isCorrectAccountForCheckValueCalculation06ReturnValue(kto, returnValue);
    case 7:
      return isCorrectAccountForCheckValueCalculation07ReturnValue(kto, returnValue);
    case 8:
      return isCorrectAccountForCheckValueCalculation08ReturnValue(kto, returnValue);
    // No check digit is tested: whatever passed the input tests above is accepted, in its padded
    // form.
    case 9:
      return verdict(kto, true, returnValue);
    case 10:
      return isCorrectAccountForCheckValueCalculation10ReturnValue(kto, returnValue);
    case 11:
      return isCorrectAccountForCheckValueCalculation11ReturnValue(kto, returnValue);
    case 12:
      setReturnValue(returnValue, kMethodNotInUse);
      return QString();
    case 13:
      return isCorrectAccountForCheckValueCalculation13ReturnValue(kto, returnValue);
    case 14:
      return isCorrectAccountForCheckValueCalculation14ReturnValue(kto, returnValue);
    case 15:
      return isCorrectAccountForCheckValueCalculation15ReturnValue(kto, returnValue);
    case 16:
      return isCorrectAccountForCheckValueCalculation16ReturnValue(kto, returnValue);
    case 17:
      return isCorrectAccountForCheckValueCalculation17ReturnValue(kto, returnValue);
    case 18:
      return isCorrectAccountForCheckValueCalculation18ReturnValue(kto, returnValue);
    case 19:
      return isCorrectAccountForCheckValueCalculation19ReturnValue(kto, returnValue);
    case 20:
      return isCorrectAccountForCheckValueCalculation20ReturnValue(kto, returnValue);
    case 21:
      return isCorrectAccountForCheckValueCalculation21ReturnValue(kto, returnValue);
    case 22:
      return isCorrectAccountForCheckValueCalculation22ReturnValue(kto, returnValue);
    case 23:
      return isCorrectAccountForCheckValueCalculation23ReturnValue(kto, returnValue);
    case 24:
      return isCorrectAccountForCheckValueCalculation24ReturnValue(kto, returnValue);
    case 27:
      return isCorrectAccountForCheckValueCalculation27ReturnValue(kto, returnValue);
    case 28:
      return isCorrectAccountForCheckValueCalculation28ReturnValue(kto, returnValue);
    case 29:
      return isCorrectAccountForCheckValueCalculation29ReturnValue(kto, returnValue);
    case 32:
      return isCorrectAccountForCheckValueCalculation32ReturnValue(kto, returnValue);
    case 33:
      return isCorrectAccountForCheckValueCalculation33ReturnValue(kto, returnValue);
    case 34:
      return isCorrectAccountForCheckValueCalculation34ReturnValue(kto, returnValue);
    case 38:
      return isCorrectAccountForCheckValueCalculation38ReturnValue(kto, returnValue);
    case 41:
      return isCorrectAccountForCheckValueCalculation41ReturnValue(kto, returnValue);
    case 44:
      return isCorrectAccountForCheckValueCalculation44ReturnValue(kto, returnValue);
    case 51:
      return isCorrectAccountForCheckValueCalculation51ReturnValue(kto, returnValue);
    case 60:
      return isCorrectAccountForCheckValueCalculation60ReturnValue(kto, returnValue);
    case 61:
      return isCorrectAccountForCheckValueCalculation61ReturnValue(kto, returnValue);
    case 63:
      return isCorrectAccountForCheckValueCalculation63ReturnValue(kto, returnValue);
    case 65:
      return isCorrectAccountForCheckValueCalculation65ReturnValue(kto, returnValue);
    case 68:
      return isCorrectAccountForCheckValueCalculation68ReturnValue(kto, returnValue);
    case 75:
      return isCorrectAccountForCheckValueCalculation75ReturnValue(kto, returnValue);
    case 76:
      return isCorrectAccountForCheckValueCalculation76ReturnValue(kto, returnValue);
    case 88:
      return isCorrectAccountForCheckValueCalculation88ReturnValue(kto, returnValue);
    case 93:
      return isCorrectAccountForCheckValueCalculation93ReturnValue(kto, returnValue);
    case 95:
      return isCorrectAccountForCheckValueCalculation95ReturnValue(kto, returnValue);
    case 96:
      return isCorrectAccountForCheckValueCalculation96ReturnValue(kto, returnValue);
    case 99:
      return isCorrectAccountForCheckValueCalculation99ReturnValue(kto, returnValue);
    case 102:
      return isCorrectAccountForCheckValueCalculationA2ReturnValue(kto, returnValue);
    case 103:
      return isCorrectAccountForCheckValueCalculationA3ReturnValue(kto, returnValue);
    case 104:
      return isCorrectAccountForCheckValueCalculationA4ReturnValue(kto, returnValue);
    case 110:
      return isCorrectAccountForCheckValueCalculationB0ReturnValue(kto, returnValue);
    case 113:
      return isCorrectAccountForCheckValueCalculationB3ReturnValue(kto, returnValue);
    case 118:
      return isCorrectAccountForCheckValueCalculationB8ReturnValue(kto, returnValue);
    case 125:
      return isCorrectAccountForCheckValueCalculationC5ReturnValue(kto, returnValue);
    case 127:
      return isCorrectAccountForCheckValueCalculationC7ReturnValue(kto, returnValue);
    case 128:
      return isCorrectAccountForCheckValueCalculationC8ReturnValue(kto, returnValue);
    case 139:
      return isCorrectAccountForCheckValueCalculationD9ReturnValue(kto, returnValue);
    case kMethod63DeutscheBank:
      return isCorrectAccountForCheckValueCalculation63DeutscheBankReturnValue(kto, returnValue);
    // A number without a case gets its own answer, so the caller can tell an account that was not
    // tested from one that failed.
    default:
      setReturnValue(returnValue, kMethodNotImplemented);
      return QString();
  }
}

// ---- The methods ------------------------------------------------------------------------------

// Each method first makes sure it got a ten-digit form: they are public and may be called directly.
#define KV_REQUIRE_TEN_DIGITS(kto, returnValue) \
  if (!isTenDigitForm(kto)) return invalid(returnValue)

// With 123456789 in front the products count 9 + 8 + 5 + 6 + 1 + 4 + 6 + 2 + 2 = 43, so the check
// digit is 7 and 1234567897 is valid. Many later methods fall back on this one, or run it first.
QString Checker::isCorrectAccountForCheckValueCalculation00ReturnValue(const QString& kto,
                                                                       int* returnValue) {
  KV_REQUIRE_TEN_DIGITS(kto, returnValue);
  return verdict(kto,
                 checkValueCalculation00ForStringReturnValueWeightsCheckValue(
                     digits(kto, 1, 9), nullptr, kW2121, d(kto, 10)),
                 returnValue);
}

// Plain products with weights 3, 7, 1 from the right: 123456789 gives 171, so the check digit is
// 9.
QString Checker::isCorrectAccountForCheckValueCalculation01ReturnValue(const QString& kto,
                                                                       int* returnValue) {
  KV_REQUIRE_TEN_DIGITS(kto, returnValue);
  return verdict(kto, m10(productSumOfStringWithWeights(digits(kto, 1, 9), kW371)) == d(kto, 10),
                 returnValue);
}

// Weights 2 to 9, then 2 again for digit 1: 123456789 gives 202, which leaves 4 by 11, so the
// check digit is 7. A remainder of 1 makes the number invalid whatever digit 10 is.
QString Checker::isCorrectAccountForCheckValueCalculation02ReturnValue(const QString& kto,
                                                                       int* returnValue) {
  KV_REQUIRE_TEN_DIGITS(kto, returnValue);
  return verdict(kto,
                 checkValueCalculation02ForStringReturnValueWeightsCheckValue(
                     digits(kto, 1, 9), nullptr, kW2to9_2, d(kto, 10)),
                 returnValue);
}

// The weights of method 00, but products are not reduced to digit sums: 123456789 gives 70 instead
// of 43, so the check digit is 0 instead of 7.
QString Checker::isCorrectAccountForCheckValueCalculation03ReturnValue(const QString& kto,
                                                                       int* returnValue) {
  KV_REQUIRE_TEN_DIGITS(kto, returnValue);
  return verdict(kto, m10(productSumOfStringWithWeights(digits(kto, 1, 9), kW2121)) == d(kto, 10),
                 returnValue);
}

// Weights 2 to 7, then 2, 3, 4 for digits 3 to 1: 123456789 gives 174, which leaves 9 by 11, so
// the check digit is 2.
QString Checker::isCorrectAccountForCheckValueCalculation04ReturnValue(const QString& kto,
                                                                       int* returnValue) {
  KV_REQUIRE_TEN_DIGITS(kto, returnValue);
  return verdict(kto,
                 checkValueCalculation02ForStringReturnValueWeightsCheckValue(
                     digits(kto, 1, 9), nullptr, kW2to7_234, d(kto, 10)),
                 returnValue);
}

// Method 01 with the weights in the order 7, 3, 1: 123456789 gives 183, so the check digit is 7.
QString Checker::isCorrectAccountForCheckValueCalculation05ReturnValue(const QString& kto,
                                                                       int* returnValue) {
  KV_REQUIRE_TEN_DIGITS(kto, returnValue);
  return verdict(kto, m10(productSumOfStringWithWeights(digits(kto, 1, 9), kW731)) == d(kto, 10),
                 returnValue);
}

// The sum of method 04, so 1234567892 is valid here too; the two differ when the remainder is 1,
// where this one accepts check digit 0. Several later methods end in this one, so a change here
// reaches them as well.
QString Checker::isCorrectAccountForCheckValueCalculation06ReturnValue(const QString& kto,
                                                                       int* returnValue) {
  KV_REQUIRE_TEN_DIGITS(kto, returnValue);
  return verdict(kto,
                 checkValueCalculation06ForStringReturnValueWeightsCheckValue(
                     digits(kto, 1, 9), nullptr, kW2to7_234, d(kto, 10)),
                 returnValue);
}

// Weights 2 to 10: 123456789 gives 210, which leaves 1 by 11, so no tenth digit makes it valid
// here. Methods 10 and 11 use the same sum and differ in what they do with that remainder.
QString Checker::isCorrectAccountForCheckValueCalculation07ReturnValue(const QString& kto,
                                                                       int* returnValue) {
  KV_REQUIRE_TEN_DIGITS(kto, returnValue);
  return verdict(kto,
                 checkValueCalculation02ForStringReturnValueWeightsCheckValue(
                     digits(kto, 1, 9), nullptr, kW2to10, d(kto, 10)),
                 returnValue);
}

QString Checker::isCorrectAccountForCheckValueCalculation08ReturnValue(const QString& kto,
                                                                       int* returnValue) {
  KV_REQUIRE_TEN_DIGITS(kto, returnValue);
  // Compares the numeric value, so padding does not matter: 59999 is refused even when its check
  // digit would fit, and from 60000 on method 00 decides.
  if (valueOf(kto) < 60000) return invalid(returnValue);
  return isCorrectAccountForCheckValueCalculation00ReturnValue(kto, returnValue);
}

// For the sum 210 of 123456789, which leaves 1, this method expects check digit 0, so 1234567890
// is valid.
QString Checker::isCorrectAccountForCheckValueCalculation10ReturnValue(const QString& kto,
                                                                       int* returnValue) {
  KV_REQUIRE_TEN_DIGITS(kto, returnValue);
  return verdict(kto,
                 checkValueCalculation06ForStringReturnValueWeightsCheckValue(
                     digits(kto, 1, 9), nullptr, kW2to10, d(kto, 10)),
                 returnValue);
}

QString Checker::isCorrectAccountForCheckValueCalculation11ReturnValue(const QString& kto,
                                                                       int* returnValue) {
  KV_REQUIRE_TEN_DIGITS(kto, returnValue);
  const int sum = productSumOfStringWithWeights(digits(kto, 1, 9), kW2to10);
  const int r = sum % 11;
  // Remainder 1 becomes check digit 9 here: the sum 210 of 123456789 makes 1234567899 valid. A
  // remainder of 2 also gives 9, so two remainders share that digit.
  const int check = r == 0 ? 0 : (r == 1 ? 9 : 11 - r);
  return verdict(kto, sum >= 0 && check == d(kto, 10), returnValue);
}

QString Checker::isCorrectAccountForCheckValueCalculation13ReturnValue(const QString& kto,
                                                                       int* returnValue) {
  KV_REQUIRE_TEN_DIGITS(kto, returnValue);
  auto test = [](QStringView number) {
    return checkValueCalculation00ForStringReturnValueWeightsCheckValue(
        digits(number, 2, 7), nullptr, weights(kW2121, 6), d(number, 8));
  };
  if (test(kto)) return verdict(kto, true, returnValue);
  const std::int64_t value = valueOf(kto);
  // Numbers of six or seven digits get a second try with "00" appended, as if those places had
  // been left off. The upper limit guarantees that the two digits cut off in front are zeros. For
  // 0001234566 the first test wants 4 in digit 8 and finds 5; the shifted 0123456600 passes, and
  // that shifted form is what the caller gets back.
  if (value >= 100000 && value <= 9999999) {
    const QString shifted = shiftedLeftTwo(kto);
    if (test(shifted)) return verdict(shifted, true, returnValue);
  }
  return invalid(returnValue);
}

// Digits 1 to 3 take no part. The part 123456 gives 77, which 11 divides, so the last digit must
// be 0; a remainder of 1 is refused.
QString Checker::isCorrectAccountForCheckValueCalculation14ReturnValue(const QString& kto,
                                                                       int* returnValue) {
  KV_REQUIRE_TEN_DIGITS(kto, returnValue);
  return verdict(kto,
                 checkValueCalculation02ForStringReturnValueWeightsCheckValue(
                     digits(kto, 4, 9), nullptr, kW2to7, d(kto, 10)),
                 returnValue);
}

// Just digits 6 to 9 count, with weights 2 to 5: for 1234567890 the part 6789 gives 18 + 24 + 28 +
// 30 = 100, which leaves 1, and check digit 0 fits.
QString Checker::isCorrectAccountForCheckValueCalculation15ReturnValue(const QString& kto,
                                                                       int* returnValue) {
  KV_REQUIRE_TEN_DIGITS(kto, returnValue);
  return verdict(kto,
                 checkValueCalculation06ForStringReturnValueWeightsCheckValue(
                     digits(kto, 6, 9), nullptr, weights(kW2to7, 4), d(kto, 10)),
                 returnValue);
}

QString Checker::isCorrectAccountForCheckValueCalculation16ReturnValue(const QString& kto,
                                                                       int* returnValue) {
  KV_REQUIRE_TEN_DIGITS(kto, returnValue);
  const int sum = productSumOfStringWithWeights(digits(kto, 1, 9), kW2to7_234);
  const int r = sum % 11;
  // Remainder 1 has no check digit of its own here; the number then passes when digits 9 and 10
  // are equal. A sum of 23 leaves 1, so a number ending in 44 would pass and one ending in 45
  // would not.
  bool valid;
  if (r == 0)
    valid = d(kto, 10) == 0;
  else if (r == 1)
    valid = d(kto, 10) == d(kto, 9);
  else
    valid = d(kto, 10) == 11 - r;
  return verdict(kto, valid, returnValue);
}

QString Checker::isCorrectAccountForCheckValueCalculation17ReturnValue(const QString& kto,
                                                                       int* returnValue) {
  KV_REQUIRE_TEN_DIGITS(kto, returnValue);
  const int sum = productSumWithDigitSumOfStringReverseWithWeights(digits(kto, 2, 7), kW1212);
  // The sum is lowered by 1 before the remainder is taken, and a sum of 0 would go negative, hence
  // mod(). For 123456 in digits 2 to 7 the sum is 24, 23 leaves 1, and digit 8 must be 9.
  // Remainders 0 and 10 both give 0.
  const int r = mod(sum - 1, 11);
  return verdict(kto, sum >= 0 && (10 - r) % 10 == d(kto, 8), returnValue);
}

// Weights 3, 9, 7, 1 from the right: 123456789 gives 231, so the check digit is 9.
QString Checker::isCorrectAccountForCheckValueCalculation18ReturnValue(const QString& kto,
                                                                       int* returnValue) {
  KV_REQUIRE_TEN_DIGITS(kto, returnValue);
  return verdict(kto, m10(productSumOfStringWithWeights(digits(kto, 1, 9), kW3971)) == d(kto, 10),
                 returnValue);
}

// Weights 2 to 9, then 1 for digit 1: 123456789 gives 201, which leaves 3, so the check digit is
// 8.
QString Checker::isCorrectAccountForCheckValueCalculation19ReturnValue(const QString& kto,
                                                                       int* returnValue) {
  KV_REQUIRE_TEN_DIGITS(kto, returnValue);
  return verdict(kto,
                 checkValueCalculation06ForStringReturnValueWeightsCheckValue(
                     digits(kto, 1, 9), nullptr, kW2to9_1, d(kto, 10)),
                 returnValue);
}

// As method 19, but digit 1 has weight 3: 123456789 gives 203, which leaves 5, so the check digit
// is 6.
QString Checker::isCorrectAccountForCheckValueCalculation20ReturnValue(const QString& kto,
                                                                       int* returnValue) {
  KV_REQUIRE_TEN_DIGITS(kto, returnValue);
  return verdict(kto,
                 checkValueCalculation06ForStringReturnValueWeightsCheckValue(
                     digits(kto, 1, 9), nullptr, kW2to9_3, d(kto, 10)),
                 returnValue);
}

QString Checker::isCorrectAccountForCheckValueCalculation21ReturnValue(const QString& kto,
                                                                       int* returnValue) {
  KV_REQUIRE_TEN_DIGITS(kto, returnValue);
  // The sum of method 00, reduced until one digit is left: 43 becomes 7, and 10 - 7 asks for check
  // digit 3. Method 00 would ask for 7.
  int sum = productSumWithDigitSumOfStringWithWeights(digits(kto, 1, 9), kW2121);
  while (sum >= 10) sum = digitSumForValue(sum);
  // The sum is 0 when digits 1 to 9 are all zero; without this case the subtraction would give 10.
  const int check = sum == 0 ? 0 : 10 - sum;
  return verdict(kto, check == d(kto, 10), returnValue);
}

QString Checker::isCorrectAccountForCheckValueCalculation22ReturnValue(const QString& kto,
                                                                       int* returnValue) {
  KV_REQUIRE_TEN_DIGITS(kto, returnValue);
  // The check digit is the difference from the next multiple of 10, as the published method
  // says; the sum itself modulo 10 would only agree for 0 and 5.
  const int sum = productUnitDigitsSumOfStringWithWeights(digits(kto, 1, 9), kW3131);
  return verdict(kto, (10 - sum % 10) % 10 == d(kto, 10), returnValue);
}

// The check digit stands in digit 7 and digits 8 to 10 are not tested. With 123456 in front the
// sum is 77, so digit 7 must be 0. When the remainder is 1, digit 7 must repeat digit 6.
QString Checker::isCorrectAccountForCheckValueCalculation23ReturnValue(const QString& kto,
                                                                       int* returnValue) {
  KV_REQUIRE_TEN_DIGITS(kto, returnValue);
  const int sum = productSumOfStringWithWeights(digits(kto, 1, 6), kW2to7);
  const int r = sum % 11;
  bool valid;
  if (r == 0)
    valid = d(kto, 7) == 0;
  else if (r == 1)
    valid = d(kto, 7) == d(kto, 6);
  else
    valid = d(kto, 7) == 11 - r;
  return verdict(kto, valid, returnValue);
}

QString Checker::isCorrectAccountForCheckValueCalculation24ReturnValue(const QString& kto,
                                                                       int* returnValue) {
  KV_REQUIRE_TEN_DIGITS(kto, returnValue);
  // A working copy, because digits are blanked for the sum while the caller gets the number back
  // unchanged.
  std::array<char16_t, 9> nine{};
  for (int i = 0; i < 9; ++i) nine[i] = kto[i].unicode();
  // A leading 3, 4, 5 or 6 does not count, and after a leading 9 the first three digits do not
  // count. Turning them into zeros lets the loop below skip them together with the padding, so
  // weight 1 falls on the first digit left.
  switch (nine[0]) {
    case u'3':
    case u'4':
    case u'5':
    case u'6':
      nine[0] = u'0';
      break;
    case u'9':
      nine[0] = nine[1] = nine[2] = u'0';
      break;
    default:
      break;
  }
  int first = 0;
  while (first < 9 && nine[first] == u'0') ++first;
  // With no digit left the sum would be 0, and a number such as 9000000000 would pass with check
  // digit 0.
  if (first == 9) return invalid(returnValue);
  const QStringView significant(nine.data() + first, 9 - first);
  // For 4123456780 the part is 12345678 and the terms are 2 + 6 + 1 + 5 + 1 + 10 + 8 + 7 = 40. The
  // check digit is the last digit of the sum itself, 0, not the difference to the next ten.
  const int sum = productSumOfStringReverseWithWeightAdditionWithWeights(significant, kW123);
  return verdict(kto, sum % 10 == d(kto, 10), returnValue);
}

QString Checker::isCorrectAccountForCheckValueCalculation27ReturnValue(const QString& kto,
                                                                       int* returnValue) {
  KV_REQUIRE_TEN_DIGITS(kto, returnValue);
  // A first digit of 0 means a value of at most 999999999, which method 00 tests; ten-digit
  // numbers go through the transformation table.
  if (d(kto, 1) == 0)
    return isCorrectAccountForCheckValueCalculation00ReturnValue(kto, returnValue);
  return isCorrectAccountForCheckValueCalculation29ReturnValue(kto, returnValue);
}

// Digit 8 is the check digit and digits 9 and 10 are not tested: 1234567 with weights 2 to 8 gives
// 112, which leaves 2, so digit 8 must be 9.
QString Checker::isCorrectAccountForCheckValueCalculation28ReturnValue(const QString& kto,
                                                                       int* returnValue) {
  KV_REQUIRE_TEN_DIGITS(kto, returnValue);
  return verdict(kto,
                 checkValueCalculation06ForStringReturnValueWeightsCheckValue(
                     digits(kto, 1, 7), nullptr, kW2to8, d(kto, 8)),
                 returnValue);
}

QString Checker::isCorrectAccountForCheckValueCalculation29ReturnValue(const QString& kto,
                                                                       int* returnValue) {
  KV_REQUIRE_TEN_DIGITS(kto, returnValue);
  // For 123456789 the table gives 1 + 2 + 4 + 9 + 7 + 6 + 5 + 5 + 6 = 45, so the check digit is 5.
  const int sum = sumWithTransformationForKtoAndLength(kTransformationRows, kto, 9);
  return verdict(kto, m10(sum) == d(kto, 10), returnValue);
}

// The range and weights of method 14, but remainder 1 is valid with check digit 0 instead of being
// refused.
QString Checker::isCorrectAccountForCheckValueCalculation32ReturnValue(const QString& kto,
                                                                       int* returnValue) {
  KV_REQUIRE_TEN_DIGITS(kto, returnValue);
  return verdict(kto,
                 checkValueCalculation06ForStringReturnValueWeightsCheckValue(
                     digits(kto, 4, 9), nullptr, kW2to7, d(kto, 10)),
                 returnValue);
}

// Digits 1 to 4 take no part: for 1234567892 the part 56789 gives 130, which leaves 9, so the
// check digit is 2. Method 51 reuses this as its variant B.
QString Checker::isCorrectAccountForCheckValueCalculation33ReturnValue(const QString& kto,
                                                                       int* returnValue) {
  KV_REQUIRE_TEN_DIGITS(kto, returnValue);
  return verdict(kto,
                 checkValueCalculation06ForStringReturnValueWeightsCheckValue(
                     digits(kto, 5, 9), nullptr, weights(kW2to7, 5), d(kto, 10)),
                 returnValue);
}

// Digit 8 is the check digit: 1234567 gives 14 + 24 + 40 + 20 + 30 + 18 + 7 = 153, which leaves
// 10, so digit 8 must be 1.
QString Checker::isCorrectAccountForCheckValueCalculation34ReturnValue(const QString& kto,
                                                                       int* returnValue) {
  KV_REQUIRE_TEN_DIGITS(kto, returnValue);
  return verdict(kto,
                 checkValueCalculation06ForStringReturnValueWeightsCheckValue(
                     digits(kto, 1, 7), nullptr, kW248, d(kto, 8)),
                 returnValue);
}

// For 1234567899 the part 456789 gives 18 + 32 + 56 + 30 + 50 + 36 = 222, which leaves 2, so the
// check digit is 9.
QString Checker::isCorrectAccountForCheckValueCalculation38ReturnValue(const QString& kto,
                                                                       int* returnValue) {
  KV_REQUIRE_TEN_DIGITS(kto, returnValue);
  return verdict(kto,
                 checkValueCalculation06ForStringReturnValueWeightsCheckValue(
                     digits(kto, 4, 9), nullptr, weights(kW248, 6), d(kto, 10)),
                 returnValue);
}

QString Checker::isCorrectAccountForCheckValueCalculation41ReturnValue(const QString& kto,
                                                                       int* returnValue) {
  KV_REQUIRE_TEN_DIGITS(kto, returnValue);
  // A 9 in digit 4 takes digits 1 to 3 out of the sum. In 1239567892 the part 956789 gives 38 and
  // check digit 2, whatever the first three digits are.
  if (d(kto, 4) != 9)
    return isCorrectAccountForCheckValueCalculation00ReturnValue(kto, returnValue);
  return verdict(kto,
                 checkValueCalculation00ForStringReturnValueWeightsCheckValue(
                     digits(kto, 4, 9), nullptr, weights(kW2121, 6), d(kto, 10)),
                 returnValue);
}

// For 1234567891 the part 56789 gives 18 + 32 + 56 + 30 + 50 = 186, which leaves 10, so the check
// digit is 1.
QString Checker::isCorrectAccountForCheckValueCalculation44ReturnValue(const QString& kto,
                                                                       int* returnValue) {
  KV_REQUIRE_TEN_DIGITS(kto, returnValue);
  return verdict(kto,
                 checkValueCalculation06ForStringReturnValueWeightsCheckValue(
                     digits(kto, 5, 9), nullptr, weights(kW248, 5), d(kto, 10)),
                 returnValue);
}

QString Checker::isCorrectAccountForCheckValueCalculation51ReturnValue(const QString& kto,
                                                                       int* returnValue) {
  KV_REQUIRE_TEN_DIGITS(kto, returnValue);
  const int check = d(kto, 10);
  // A ledger account that fails this test still goes on to variants A to D, so the 9 in digit 3
  // adds a chance and takes none away.
  if (d(kto, 3) == 9) {
    const int sum = productSumOfStringWithWeights(digits(kto, 3, 9), kW2to8);
    // Ledger accounts: modulus 11, remainders 0 and 1 giving check digit 0.
    if (sum >= 0 && m11b(sum) == check) return verdict(kto, true, returnValue);
  }
  // Variant A.
  if (checkValueCalculation06ForStringReturnValueWeightsCheckValue(digits(kto, 4, 9), nullptr,
                                                                   kW2to7, check))
    return verdict(kto, true, returnValue);
  // Variant B.
  if (isValid(isCorrectAccountForCheckValueCalculation33ReturnValue(kto, nullptr)))
    return verdict(kto, true, returnValue);
  // Variant C.
  if (checkValueCalculation00ForStringReturnValueWeightsCheckValue(digits(kto, 4, 9), nullptr,
                                                                   weights(kW2121, 6), check))
    return verdict(kto, true, returnValue);
  // Variant D.
  if (check != 7 && check != 8 && check != 9) {
    // Modulus 7 yields check digits 0 to 6, so the digits excluded above could not match anyway.
    // The part 56789 gives 130, which leaves 4, so check digit 3 passes.
    const int sum = productSumOfStringWithWeights(digits(kto, 5, 9), weights(kW2to7, 5));
    const int r = sum % 7;
    if (sum >= 0 && (r == 0 ? 0 : 7 - r) == check) return verdict(kto, true, returnValue);
  }
  return invalid(returnValue);
}

// Digits 1 and 2 take no part: for 1234567891 the part 3456789 gives 39, so the check digit is 1.
QString Checker::isCorrectAccountForCheckValueCalculation60ReturnValue(const QString& kto,
                                                                       int* returnValue) {
  KV_REQUIRE_TEN_DIGITS(kto, returnValue);
  return verdict(kto,
                 checkValueCalculation00ForStringReturnValueWeightsCheckValue(
                     digits(kto, 3, 9), nullptr, weights(kW2121, 7), d(kto, 10)),
                 returnValue);
}

namespace {
// Methods 61 and 65: digits 9–10 join the sum when digit 9 is `joiningDigit`; a sum divisible by 10
// wants check digit 0, as in method 00.
bool method61Check(QStringView kto, int joiningDigit) {
  // Digit 8 is the check digit and stays out of the sum, so digits 9 and 10 are copied directly
  // behind digit 7. Method 61 joins them for 8: 1234567789 sums 123456789 to 43 and needs 7 in
  // digit 8. Without joining, 1234567400 sums 1234567 to 26 and needs 4.
  std::array<char16_t, 9> part{};
  qsizetype length = 7;
  for (int i = 0; i < 7; ++i) part[i] = kto[i].unicode();
  if (d(kto, 9) == joiningDigit) {
    part[7] = kto[8].unicode();
    part[8] = kto[9].unicode();
    length = 9;
  }
  // The weights start at the right end, so joining two digits moves them by two places; as the
  // list alternates, digits 1 to 7 keep their weights.
  const int sum =
      Checker::productSumWithDigitSumOfStringWithWeights(QStringView(part.data(), length), kW2121);
  return sum >= 0 && m10(sum) == d(kto, 8);
}
}  // namespace

QString Checker::isCorrectAccountForCheckValueCalculation61ReturnValue(const QString& kto,
                                                                       int* returnValue) {
  KV_REQUIRE_TEN_DIGITS(kto, returnValue);
  return verdict(kto, method61Check(kto, 8), returnValue);
}

QString Checker::isCorrectAccountForCheckValueCalculation63ReturnValue(const QString& kto,
                                                                       int* returnValue) {
  KV_REQUIRE_TEN_DIGITS(kto, returnValue);
  // Numbers that use all ten places are refused. Two more zeros in digits 2 and 3 mean at most
  // seven digits, which are read as a number without its last two places and tested by variant B.
  if (d(kto, 1) != 0) return invalid(returnValue);
  if (d(kto, 2) == 0 && d(kto, 3) == 0)
    return checkValueCalculation63BWithStringReturnValue(kto, returnValue);
  return checkValueCalculation63AWithStringReturnValue(kto, returnValue);
}

QString Checker::isCorrectAccountForCheckValueCalculation63DeutscheBankReturnValue(
    const QString& kto, int* returnValue) {
  KV_REQUIRE_TEN_DIGITS(kto, returnValue);
  const std::int64_t value = valueOf(kto);
  // Ten-digit numbers and values up to 9999 are refused before any shift, so shiftedLeftTwo()
  // below never drops a digit other than 0.
  if (d(kto, 1) != 0 || value <= 9999) return invalid(returnValue);
  // Up to six digits the last two places are taken as left off. 123455 becomes 0012345500, where
  // 012345 gives 15 and digit 8 is the wanted 5. The returned number is the shifted one.
  if (value <= 999999)
    return isCorrectAccountForCheckValueCalculation63ReturnValue(shiftedLeftTwo(kto), returnValue);
  if (value <= 9999999) {
    // Seven digits can be read both ways, so both are tested without touching the out value. For
    // 0001234566 just the shifted 0123456600 passes, and that form is returned.
    const QString shifted = shiftedLeftTwo(kto);
    const bool unshiftedValid =
        isValid(checkValueCalculation63AWithStringReturnValue(kto, nullptr));
    const bool shiftedValid =
        isValid(checkValueCalculation63AWithStringReturnValue(shifted, nullptr));
    // When both readings pass, the check digit cannot decide between them. The shifted form is
    // returned, with a verdict of its own so that the caller can notice the ambiguity.
    if (unshiftedValid && shiftedValid) {
      setReturnValue(returnValue, kValidInBothVariants);
      return shifted;
    }
    if (shiftedValid) return verdict(shifted, true, returnValue);
    if (unshiftedValid) return verdict(kto, true, returnValue);
    return invalid(returnValue);
  }
  return isCorrectAccountForCheckValueCalculation63ReturnValue(kto, returnValue);
}

// Method 61 with another trigger: digits 9 and 10 join the sum when digit 9 is 9.
QString Checker::isCorrectAccountForCheckValueCalculation65ReturnValue(const QString& kto,
                                                                       int* returnValue) {
  KV_REQUIRE_TEN_DIGITS(kto, returnValue);
  return verdict(kto, method61Check(kto, 9), returnValue);
}

QString Checker::isCorrectAccountForCheckValueCalculation68ReturnValue(const QString& kto,
                                                                       int* returnValue) {
  KV_REQUIRE_TEN_DIGITS(kto, returnValue);
  // Values from 400000000 to 499999999 carry no check digit and are accepted untested, before the
  // other rules can refuse them.
  if (d(kto, 1) == 0 && d(kto, 2) == 4) return verdict(kto, true, returnValue);
  // Five zeros in front mean a value below 100000, which this method does not allow.
  if (kto.startsWith(QLatin1StringView("00000"))) return invalid(returnValue);
  const int check = d(kto, 10);
  if (d(kto, 1) == 0) {
    if (checkValueCalculation00ForStringReturnValueWeightsCheckValue(digits(kto, 2, 9), nullptr,
                                                                     weights(kW2121, 8), check))
      return verdict(kto, true, returnValue);
    // The second try leaves out digits 3 and 4. 0123456789 fails the first, where 12345678 gives
    // 38 and asks for 2; without the two digits 145678 gives 31, asks for 9 and passes.
    const char16_t variant2[6] = {kto[1].unicode(), kto[4].unicode(), kto[5].unicode(),
                                  kto[6].unicode(), kto[7].unicode(), kto[8].unicode()};
    return verdict(kto,
                   checkValueCalculation00ForStringReturnValueWeightsCheckValue(
                       QStringView(variant2, 6), nullptr, weights(kW2121, 6), check),
                   returnValue);
  }
  // Ten-digit numbers need a 9 in digit 4, and their digits 1 to 3 stay out of the sum.
  if (d(kto, 4) != 9) return invalid(returnValue);
  return verdict(kto,
                 checkValueCalculation00ForStringReturnValueWeightsCheckValue(
                     digits(kto, 4, 9), nullptr, weights(kW2121, 6), check),
                 returnValue);
}

QString Checker::isCorrectAccountForCheckValueCalculation75ReturnValue(const QString& kto,
                                                                       int* returnValue) {
  KV_REQUIRE_TEN_DIGITS(kto, returnValue);
  const Weights w = weights(kW2121, 5);
  const std::int64_t value = valueOf(kto);
  // The place of the check digit depends on the length. Six and seven digits have it at the end,
  // after digits 5 to 9.
  if (value >= 100000 && value <= 9999999)
    return verdict(kto,
                   checkValueCalculation00ForStringReturnValueWeightsCheckValue(
                       digits(kto, 5, 9), nullptr, w, d(kto, 10)),
                   returnValue);
  // Past this line nine-digit numbers remain; values below 100000, eight digits and ten digits are
  // refused.
  if (d(kto, 1) != 0 || d(kto, 2) == 0) return invalid(returnValue);
  if (d(kto, 2) == 9)
    return verdict(kto,
                   checkValueCalculation00ForStringReturnValueWeightsCheckValue(
                       digits(kto, 3, 7), nullptr, w, d(kto, 8)),
                   returnValue);
  // In 0123455000 the part 12345 gives 15, so digit 7 must be 5. With a leading 9 the part and the
  // check digit lie one place further right, as in the branch above.
  return verdict(kto,
                 checkValueCalculation00ForStringReturnValueWeightsCheckValue(
                     digits(kto, 2, 6), nullptr, w, d(kto, 7)),
                 returnValue);
}

QString Checker::isCorrectAccountForCheckValueCalculation76ReturnValue(const QString& kto,
                                                                       int* returnValue) {
  KV_REQUIRE_TEN_DIGITS(kto, returnValue);
  // The account type (digit 1, or digit 3 when the sub-account was left off and the number
  // moved two places right) must not be 1, 2, 3 or 5.
  const auto typeAllowed = [](int type) {
    return type != 1 && type != 2 && type != 3 && type != 5;
  };
  // A number with a sub-account in digits 9–10 is tested by variant A; a number given without its
  // sub-account "00" has lost those two places, so one beginning with 00 is also tried as variant
  // B.
  if (typeAllowed(d(kto, 1)) &&
      isValid(checkValueCalculation76AWithStringReturnValue(kto, nullptr)))
    return verdict(kto, true, returnValue);
  if (d(kto, 1) == 0 && d(kto, 2) == 0 && typeAllowed(d(kto, 3)))
    return checkValueCalculation76BWithStringReturnValue(kto, returnValue);
  return invalid(returnValue);
}

QString Checker::isCorrectAccountForCheckValueCalculation88ReturnValue(const QString& kto,
                                                                       int* returnValue) {
  KV_REQUIRE_TEN_DIGITS(kto, returnValue);
  // Ledger accounts (digit 3 is 9) take digit 3 into the sum.
  const bool ledger = d(kto, 3) == 9;
  // Digit 9 has weight 2 in both cases, so a ledger account just adds 9*8 = 72 to the ordinary
  // sum.
  return verdict(kto,
                 checkValueCalculation06ForStringReturnValueWeightsCheckValue(
                     ledger ? digits(kto, 3, 9) : digits(kto, 4, 9), nullptr,
                     ledger ? weights(kW2to8, 7) : weights(kW2to7, 6), d(kto, 10)),
                 returnValue);
}

QString Checker::isCorrectAccountForCheckValueCalculation93ReturnValue(const QString& kto,
                                                                       int* returnValue) {
  KV_REQUIRE_TEN_DIGITS(kto, returnValue);
  // Below 1000000 the first four digits are padding, so the tested part sits at the right end;
  // otherwise it is digits 1 to 5 with the check digit in digit 6.
  const bool shortNumber = valueOf(kto) < 1000000;
  const QStringView part = shortNumber ? digits(kto, 5, 9) : digits(kto, 1, 5);
  const int check = shortNumber ? d(kto, 10) : d(kto, 6);
  const Weights w = weights(kW2to7, 5);
  // Modulus 11 is tried first, then modulus 7 on the same sum. For 12345 the sum is 50: modulus 11
  // leaves 6 and wants 5, modulus 7 leaves 1 and wants 6, so either digit passes.
  if (checkValueCalculation06ForStringReturnValueWeightsCheckValue(part, nullptr, w, check))
    return verdict(kto, true, returnValue);
  return verdict(kto, modulus7Check(part, w, check), returnValue);
}

QString Checker::isCorrectAccountForCheckValueCalculation95ReturnValue(const QString& kto,
                                                                       int* returnValue) {
  KV_REQUIRE_TEN_DIGITS(kto, returnValue);
  const std::int64_t v = valueOf(kto);
  // Ranges of numeric value that are accepted without a test; outside them method 06 decides.
  // 1999999 passes untested, while 2000000 gives sum 14, needs check digit 8 and fails.
  if ((v >= 1 && v <= 1999999) || (v >= 9000000 && v <= 25999999) ||
      (v >= 396000000 && v <= 499999999) || (v >= 700000000 && v <= 799999999) ||
      (v >= 910000000 && v <= 989999999))
    return verdict(kto, true, returnValue);
  return isCorrectAccountForCheckValueCalculation06ReturnValue(kto, returnValue);
}

QString Checker::isCorrectAccountForCheckValueCalculation96ReturnValue(const QString& kto,
                                                                       int* returnValue) {
  KV_REQUIRE_TEN_DIGITS(kto, returnValue);
  // The trial calls pass a null out value, so a failed attempt leaves no verdict behind; the last
  // step writes the one that counts.
  if (isValid(isCorrectAccountForCheckValueCalculation19ReturnValue(kto, nullptr)) ||
      isValid(isCorrectAccountForCheckValueCalculation00ReturnValue(kto, nullptr)))
    return verdict(kto, true, returnValue);
  const std::int64_t v = valueOf(kto);
  // Reached when both tests failed: a value from 1300000 to 99399999 is accepted all the same.
  return verdict(kto, v >= 1300000 && v <= 99399999, returnValue);
}

QString Checker::isCorrectAccountForCheckValueCalculation99ReturnValue(const QString& kto,
                                                                       int* returnValue) {
  KV_REQUIRE_TEN_DIGITS(kto, returnValue);
  const std::int64_t v = valueOf(kto);
  // This range is accepted without a test, as in method 95; the other numbers go to method 06.
  if (v >= 396000000 && v <= 499999999) return verdict(kto, true, returnValue);
  return isCorrectAccountForCheckValueCalculation06ReturnValue(kto, returnValue);
}

QString Checker::isCorrectAccountForCheckValueCalculationA2ReturnValue(const QString& kto,
                                                                       int* returnValue) {
  KV_REQUIRE_TEN_DIGITS(kto, returnValue);
  // Passing either method is enough: 1234567897 satisfies method 00 and 1234567892 satisfies
  // method 04. The last method in the chain writes the verdict.
  if (isValid(isCorrectAccountForCheckValueCalculation00ReturnValue(kto, nullptr)))
    return verdict(kto, true, returnValue);
  return isCorrectAccountForCheckValueCalculation04ReturnValue(kto, returnValue);
}

QString Checker::isCorrectAccountForCheckValueCalculationA3ReturnValue(const QString& kto,
                                                                       int* returnValue) {
  KV_REQUIRE_TEN_DIGITS(kto, returnValue);
  // Again one match is enough: 1234567897 passes by method 00 and 1234567890 by method 10.
  if (isValid(isCorrectAccountForCheckValueCalculation00ReturnValue(kto, nullptr)))
    return verdict(kto, true, returnValue);
  return isCorrectAccountForCheckValueCalculation10ReturnValue(kto, returnValue);
}

QString Checker::isCorrectAccountForCheckValueCalculationA4ReturnValue(const QString& kto,
                                                                       int* returnValue) {
  KV_REQUIRE_TEN_DIGITS(kto, returnValue);
  const int check = d(kto, 10);
  // With 99 in digits 3 and 4 these two stay out of the sum and modulus 11 alone is tried.
  // Otherwise digits 4 to 9 are tried with both moduli: 456789 gives 158, which wants check digit
  // 7 by 11 and 3 by 7.
  if (d(kto, 3) == 9 && d(kto, 4) == 9) {
    if (checkValueCalculation06ForStringReturnValueWeightsCheckValue(digits(kto, 5, 9), nullptr,
                                                                     weights(kW2to7, 5), check))
      return verdict(kto, true, returnValue);
  } else {
    if (checkValueCalculation06ForStringReturnValueWeightsCheckValue(digits(kto, 4, 9), nullptr,
                                                                     kW2to7, check))
      return verdict(kto, true, returnValue);
    if (modulus7Check(digits(kto, 4, 9), kW2to7, check)) return verdict(kto, true, returnValue);
  }
  // The last chance in both branches; it can test other digits, because for values from 1000000 on
  // method 93 has its check digit in digit 6.
  return isCorrectAccountForCheckValueCalculation93ReturnValue(kto, returnValue);
}

QString Checker::isCorrectAccountForCheckValueCalculationB0ReturnValue(const QString& kto,
                                                                       int* returnValue) {
  KV_REQUIRE_TEN_DIGITS(kto, returnValue);
  // A 0 in front means fewer than ten digits. Such numbers and those beginning with 8 are refused
  // before digit 8 is looked at.
  if (d(kto, 1) == 0 || d(kto, 1) == 8) return invalid(returnValue);
  // Digit 8 selects the rule: 1, 2, 3 and 6 mark numbers accepted without a test, the other digits
  // lead to method 06.
  switch (d(kto, 8)) {
    case 1:
    case 2:
    case 3:
    case 6:
      return verdict(kto, true, returnValue);
    default:
      return isCorrectAccountForCheckValueCalculation06ReturnValue(kto, returnValue);
  }
}

QString Checker::isCorrectAccountForCheckValueCalculationB3ReturnValue(const QString& kto,
                                                                       int* returnValue) {
  KV_REQUIRE_TEN_DIGITS(kto, returnValue);
  // A leading 9 brings all nine front digits into the sum; otherwise method 32 tests digits 4 to 9
  // and ignores the first three.
  if (d(kto, 1) == 9)
    return isCorrectAccountForCheckValueCalculation06ReturnValue(kto, returnValue);
  return isCorrectAccountForCheckValueCalculation32ReturnValue(kto, returnValue);
}

QString Checker::isCorrectAccountForCheckValueCalculationB8ReturnValue(const QString& kto,
                                                                       int* returnValue) {
  KV_REQUIRE_TEN_DIGITS(kto, returnValue);
  if (isValid(isCorrectAccountForCheckValueCalculation20ReturnValue(kto, nullptr)) ||
      isValid(isCorrectAccountForCheckValueCalculation29ReturnValue(kto, nullptr)))
    return verdict(kto, true, returnValue);
  const std::int64_t value = valueOf(kto);
  // Numbers that failed both tests are still accepted from 9010000000 to 9109999999 and from
  // 5100000000 to 5999999999. These values exceed 32 bits, hence the 64-bit value.
  const bool withoutTest =
      (value >= 9010000000 && value <= 9109999999) || (d(kto, 1) == 5 && d(kto, 2) != 0);
  return verdict(kto, withoutTest, returnValue);
}

QString Checker::isCorrectAccountForCheckValueCalculationC5ReturnValue(const QString& kto,
                                                                       int* returnValue) {
  KV_REQUIRE_TEN_DIGITS(kto, returnValue);
  // The first digit picks the rule. Numbers beginning with 70 or 85 are accepted without a test,
  // those beginning with 2 are refused, and 0 is sorted further by length below.
  switch (d(kto, 1)) {
    case 1:
    case 4:
    case 5:
    case 6:
    case 9:
      return isCorrectAccountForCheckValueCalculation29ReturnValue(kto, returnValue);
    case 3:
      return isCorrectAccountForCheckValueCalculation00ReturnValue(kto, returnValue);
    case 2:
      return invalid(returnValue);
    case 7:
      return verdict(kto, d(kto, 2) == 0, returnValue);
    case 8:
      return verdict(kto, d(kto, 2) == 5, returnValue);
    default:
      break;
  }
  // First digit 0.
  const int second = d(kto, 2);
  // Digit 5 is the first place of a six-digit number, so with four zeros in front the next test
  // covers 100000 to 899999.
  const int fifth = d(kto, 5);
  if (kto.startsWith(QLatin1StringView("0000")) && fifth >= 1 && fifth <= 8)
    return isCorrectAccountForCheckValueCalculation75ReturnValue(kto, returnValue);
  // Eight-digit numbers from 30000000 to 59999999 are accepted without a test. Seven-digit numbers
  // match none of these rules and are refused at the end.
  if (second == 0 && d(kto, 3) >= 3 && d(kto, 3) <= 5) return verdict(kto, true, returnValue);
  // Nine-digit numbers up to 899999999. As 9 is excluded here, method 75 tests digits 2 to 6
  // against digit 7 for them.
  if (second >= 1 && second <= 8)
    return isCorrectAccountForCheckValueCalculation75ReturnValue(kto, returnValue);
  return invalid(returnValue);
}

QString Checker::isCorrectAccountForCheckValueCalculationC7ReturnValue(const QString& kto,
                                                                       int* returnValue) {
  KV_REQUIRE_TEN_DIGITS(kto, returnValue);
  // Method 63 refuses a number whose first digit is not 0, so ten-digit numbers are decided by
  // method 06 alone.
  if (isValid(isCorrectAccountForCheckValueCalculation63ReturnValue(kto, nullptr)))
    return verdict(kto, true, returnValue);
  return isCorrectAccountForCheckValueCalculation06ReturnValue(kto, returnValue);
}

QString Checker::isCorrectAccountForCheckValueCalculationC8ReturnValue(const QString& kto,
                                                                       int* returnValue) {
  KV_REQUIRE_TEN_DIGITS(kto, returnValue);
  // Three methods in turn, one match being enough. For 123456789 method 00 allows a final 7 and
  // method 04 a final 2, while method 07 has no digit to offer because its sum leaves 1.
  if (isValid(isCorrectAccountForCheckValueCalculation00ReturnValue(kto, nullptr)) ||
      isValid(isCorrectAccountForCheckValueCalculation04ReturnValue(kto, nullptr)))
    return verdict(kto, true, returnValue);
  return isCorrectAccountForCheckValueCalculation07ReturnValue(kto, returnValue);
}

QString Checker::isCorrectAccountForCheckValueCalculationD9ReturnValue(const QString& kto,
                                                                       int* returnValue) {
  KV_REQUIRE_TEN_DIGITS(kto, returnValue);
  // For 123456789 the three methods allow three different last digits: 7 by method 00, 0 by method
  // 10 and 9 by method 18.
  if (isValid(isCorrectAccountForCheckValueCalculation00ReturnValue(kto, nullptr)) ||
      isValid(isCorrectAccountForCheckValueCalculation10ReturnValue(kto, nullptr)))
    return verdict(kto, true, returnValue);
  return isCorrectAccountForCheckValueCalculation18ReturnValue(kto, returnValue);
}
