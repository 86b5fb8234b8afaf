// Compares every check-digit method with libktoblzcheck, an independent implementation of the
// Bundesbank's published methods, over generated account numbers (fixed seed). Where our rules
// knowingly differ from the oracle, the disagreement must fall inside the listed input class.
#include "KvIBANAccountNumberChecker.h"

#include <gtest/gtest.h>
#include <ktoblzcheck.h>

#include <array>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

using Digits = std::array<int, 11>;  // 1-based: d[1] … d[10]

// Needs the ten-character form with leading zeros. Element 0 stays 0 and unused, so that an index
// equals the digit's place.
Digits digitsOf(const std::string& kto) {
  Digits d{};
  for (int i = 1; i <= 10; ++i) d[i] = kto[i - 1] - '0';
  return d;
}

// Needs 64 bits: ten digits reach 9999999999, beyond a 32-bit int.
std::int64_t valueOf(const Digits& d) {
  std::int64_t v = 0;
  for (int i = 1; i <= 10; ++i) v = v * 10 + d[i];
  return v;
}

// Plain weighted sum of digits from..to, the first weight on digit `to`.
int plainSum(const Digits& d, int from, int to, std::vector<int> w) {
  // The weights are not bounds-checked, so w needs at least to - from + 1 entries. For digits 1 to
  // 9, digit 9 takes w[0] and digit 1 takes w[8].
  int s = 0;
  for (int i = to, k = 0; i >= from; --i, ++k) s += d[i] * w[k];
  return s;
}

// An explained difference: the input class where our rule and the oracle's differ, and why.
struct Deviation {
  // For the reader only; the test does not print it.
  const char* reason;
  // Receives our verdict as well, so that an entry can excuse one direction only: with !ours in
  // the condition, a number that we accept and the oracle rejects still fails.
  std::function<bool(const Digits&, bool ours)> applies;
};

struct MethodCase {
  const char* code;
  // An empty list demands the same verdict as the oracle for every generated number.
  std::vector<Deviation> deviations;
};

std::vector<MethodCase> methodCases() {
  return {
      {"00", {}},
      {"01", {}},
      {"02", {}},
      {"03", {}},
      {"04", {}},
      {"05", {}},
      {"06", {}},
      {"07", {}},
      {"08",
       {{"the oracle does not apply the lower bound of 60000",
         [](const Digits& d, bool ours) { return !ours && valueOf(d) < 60000; }}}},
      {"10", {}},
      {"11", {}},
      {"13",
       {{"we retry shifted only for values of 100000-9999999; the oracle for any value",
         [](const Digits& d, bool ours) {
           // The range covers exactly the six- and seven-digit values, so 99999 and 10000000 are
           // both listed when we reject them.
           const auto v = valueOf(d);
           return !ours && (v < 100000 || v > 9999999);
         }}}},
      {"14", {}},
      {"15", {}},
      {"16",
       {{"remainder 1 with check digit 0: the oracle also accepts it",
         [](const Digits& d, bool ours) {
           // Remainder 1 would call for check digit 11 - 1 = 10, which is no single digit; only
           // the oracle lets 0 stand for it.
           return !ours && plainSum(d, 1, 9, {2, 3, 4, 5, 6, 7, 2, 3, 4}) % 11 == 1 && d[10] == 0;
         }}}},
      {"17",
       {{"digits 2-7 all zero: we take (0 - 1) mod 11 as 10 (check digit 0); the oracle rejects",
         [](const Digits& d, bool) { return d[2] + d[3] + d[4] + d[5] + d[6] + d[7] == 0; }}}},
      {"18", {}},
      {"19", {}},
      {"20", {}},
      {"21",
       {{"digits 1-9 all zero: our sum 0 gives check digit 0; the oracle rejects",
         [](const Digits& d, bool) { return valueOf(d) < 10; }}}},
      {"22", {}},
      {"23", {}},
      {"24",
       {{"nine zeros after the first-digit rule are invalid here; the oracle accepts",
         [](const Digits& d, bool ours) {
           // Repeats the first-digit rule on a copy: a leading 3 to 6 is cleared, a leading 9
           // clears digits 1 to 3. 9990000005 is thus left with the sum 0 and is listed.
           Digits n = d;
           if (n[1] >= 3 && n[1] <= 6) n[1] = 0;
           if (n[1] == 9) n[1] = n[2] = n[3] = 0;
           int s = 0;
           for (int i = 1; i <= 9; ++i) s += n[i];
           return !ours && s == 0;
         }}}},
      {"27", {}},
      {"28", {}},
      {"29", {}},
      {"32", {}},
      {"33", {}},
      {"34", {}},
      {"38", {}},
      {"41", {}},
      {"44", {}},
      {"51",
       {{"digit 3 is 9: we accept remainder 0/1 with check digit 0 and otherwise fall back to "
         "variants A-D; the oracle uses its own two Sachkonto variants only",
         [](const Digits& d, bool) { return d[3] == 9; }}}},
      {"60", {}},
      {"61", {}},
      {"63", {}},
      {"65", {}},
      {"68",
       {{"numbers beginning with 00000 are invalid here; the oracle tests them",
         [](const Digits& d, bool ours) { return !ours && valueOf(d) < 100000; }}}},
      {"75",
       {{"only 6-, 7- and 9-digit numbers are tested here; the oracle tests others too",
         [](const Digits& d, bool ours) {
           // An eight-digit value such as 12345678 lies between the two ranges and is therefore
           // listed.
           const auto v = valueOf(d);
           return !ours && !(v >= 100000 && v <= 9999999) && !(v >= 100000000 && v <= 999999999);
         }}}},
      {"76", {}},
      {"88", {}},
      {"93", {}},
      {"95", {}},
      {"96", {}},
      {"99", {}},
      {"A2", {}},
      {"A3", {}},
      {"A4", {}},
      {"B0", {}},
      {"B3", {}},
      {"B8", {}},
      {"C5", {}},
      {"C7", {}},
      {"C8", {}},
      {"D9", {}},
  };
}

// Random numbers of 1–10 digits, some with a 9 in digits 2–5 (many methods branch there), each
// with every value of the check-digit places 10, 8, 7 and 6.
std::vector<std::string> generatedAccountNumbers() {
  // The standard fixes the output of mt19937 for a given seed, and reducing it with % avoids the
  // distribution classes, whose results differ between libraries. A failing number therefore turns
  // up again on another platform.
  std::mt19937 rng(20261213u);
  std::vector<std::string> numbers;
  for (int base = 0; base < 150; ++base) {
    std::string n(10, '0');
    const int length = 1 + int(rng() % 10);
    // Places before the chosen length keep their '0', which gives the padded form that digitsOf
    // needs.
    for (int i = 10 - length; i < 10; ++i) n[i] = char('0' + rng() % 10);
    if (rng() % 4 == 0) n[1 + rng() % 4] = '9';
    for (int place : {10, 8, 7, 6})
      for (char v = '0'; v <= '9'; ++v) {
        // Starts from the base number again, so only one place differs from it. In all 150 x 4 x
        // 10 = 6000 numbers result, with repeats where v is the digit already there.
        std::string m = n;
        m[place - 1] = v;
        numbers.push_back(m);
      }
  }
  return numbers;
}

// Runs the same numbers through both implementations for each method. Equal verdicts pass, and a
// difference passes only if one of the method's deviations applies to that number.
TEST(KvIBANAccountNumberCheckerOracle, AgreesWithLibktoblzcheckOrDeviationIsListed) {
  const AccountNumberCheck oracle;
  const std::vector<std::string> numbers = generatedAccountNumbers();
  for (const MethodCase& method : methodCases()) {
    const int number =
        KvIBANAccountNumberChecker::methodNumberForCode(QString::fromLatin1(method.code));
    // Stops at once on an unknown code, which would otherwise produce a failure for each account
    // number.
    ASSERT_GE(number, 0) << method.code;
    int unexplained = 0;
    int explained = 0;
    for (const std::string& kto : numbers) {
      int returnValue = -1;
      const QString accepted =
          KvIBANAccountNumberChecker::isCorrectAccountNumberForCheckValueCalculationReturnValue(
              QString::fromStdString(kto), number, &returnValue);
      const bool ours = !accepted.isNull();
      // The return value must match the returned string. Starting from -1 shows that it was
      // written, and any code other than 0 or 1, such as one for a method not in use, ends the
      // test.
      ASSERT_EQ(returnValue, ours ? 1 : 0) << method.code << " " << kto;
      // The bank code is the same throughout, so verdicts vary only with account number and
      // method.
      const AccountNumberCheck::Result result = oracle.check("12345678", kto, method.code);
      ASSERT_NE(result, AccountNumberCheck::UNKNOWN) << "oracle lacks method " << method.code;
      const bool theirs = result == AccountNumberCheck::OK;
      if (ours == theirs) continue;
      const Digits d = digitsOf(kto);
      bool listed = false;
      for (const Deviation& deviation : method.deviations)
        listed = listed || deviation.applies(d, ours);
      if (listed) {
        ++explained;
      } else if (++unexplained <= 5) {
        // Only the first five differences of a method are printed, but the condition goes on
        // counting, so the check after the loop sees the full number.
        ADD_FAILURE() << "method " << method.code << ", account " << kto << ": ours " << ours
                      << ", oracle " << theirs;
      }
    }
    // EXPECT rather than ASSERT lets the remaining methods run after one has failed.
    EXPECT_EQ(unexplained, 0) << "method " << method.code << " (" << explained
                              << " listed differences)";
  }
}

}  // namespace
