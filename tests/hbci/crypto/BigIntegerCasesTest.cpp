// Checks the big-integer arithmetic, number theory and radix conversion against a table of
// results computed with Python's integers (make_bigint_cases.py writes bigint_cases.txt).

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "BigInteger.h"
#include "BigIntegerAlgorithms.h"
#include "BigIntegerException.h"
#include "BigIntegerTestSupport.h"
#include "BigUnsigned.h"
#include "BigUnsignedInABase.h"
#include "TestEnvironment.h"

using bigtest::hexToBigInteger;
using bigtest::hexToBigUnsigned;
using bigtest::toHex;

namespace {

// One row of the table, split at white space and kept as text. The expected values come after the
// operands, and an expected value of "!" in the sub and modinv rows means that the operation must
// throw. The line number is only used to name the row when a check fails.
struct Case {
  int line;
  std::vector<std::string> fields;  // operation name first
};

// A file that cannot be opened yields no lines and so an empty list, without an error here;
// FixtureIsPresent and the minimum counts in forEachCase turn that into a failure.
std::vector<Case> loadCases() {
  std::ifstream in(kvtest::fixturePath(QStringLiteral("bigint_cases.txt")).toStdString());
  std::vector<Case> cases;
  std::string text;
  for (int line = 1; std::getline(in, text); ++line) {
    std::istringstream fields(text);
    Case c{line, {}};
    for (std::string field; fields >> field;) c.fields.push_back(field);
    if (!c.fields.empty()) cases.push_back(std::move(c));
  }
  return cases;
}

const std::vector<Case>& allCases() {
  // Read at first use and kept for the whole run, so the tests share one parse of the file and may
  // hold references into it.
  static const std::vector<Case> cases = loadCases();
  return cases;
}

// Runs `check` on every case of the operation; at least `minimum` cases must exist.
template <typename Check>
void forEachCase(const std::string& operation, int minimum, Check check) {
  // Counting the rows keeps a misspelt or missing operation from passing unnoticed, because a loop
  // that finds nothing would otherwise check nothing.
  int count = 0;
  for (const Case& c : allCases()) {
    if (c.fields[0] != operation) continue;
    SCOPED_TRACE("bigint_cases.txt line " + std::to_string(c.line));
    check(c.fields);
    ++count;
  }
  EXPECT_GE(count, minimum) << "too few cases of " << operation;
}

TEST(BigIntegerCases, FixtureIsPresent) { EXPECT_GT(allCases().size(), 1000u); }

TEST(BigIntegerCases, UnsignedAddSubtractMultiply) {
  forEachCase("add", 50, [](const auto& f) {
    const BigUnsigned a = hexToBigUnsigned(f[1]), b = hexToBigUnsigned(f[2]);
    EXPECT_EQ(toHex(a + b), f[3]);
    // The result object aliasing an operand.
    BigUnsigned x = a;
    x.add(x, b);
    EXPECT_EQ(toHex(x), f[3]);
  });
  forEachCase("sub", 50, [](const auto& f) {
    const BigUnsigned a = hexToBigUnsigned(f[1]), b = hexToBigUnsigned(f[2]);
    if (f[3] == "!") {
      EXPECT_THROW(a - b, BigIntegerException);
      BigUnsigned x = a;
      EXPECT_THROW(x.subtract(x, b), BigIntegerException);
      EXPECT_EQ(x, a) << "a failed subtraction into an operand changed it";
    } else {
      EXPECT_EQ(toHex(a - b), f[3]);
      // The subtrahend is the result object this time: writing the low blocks too early would
      // destroy digits still to be subtracted.
      BigUnsigned x = b;
      x.subtract(a, x);
      EXPECT_EQ(toHex(x), f[3]);
    }
  });
  forEachCase("mul", 50, [](const auto& f) {
    const BigUnsigned a = hexToBigUnsigned(f[1]), b = hexToBigUnsigned(f[2]);
    EXPECT_EQ(toHex(a * b), f[3]);
    EXPECT_EQ(toHex(b * a), f[3]);
    BigUnsigned x = a;
    // Both factors and the result are one object, so the product cannot be built in place over the
    // factors.
    x.multiply(x, x);
    EXPECT_EQ(x, a * a);
  });
}

TEST(BigIntegerCases, UnsignedDivision) {
  forEachCase("divmod", 100, [](const auto& f) {
    const BigUnsigned a = hexToBigUnsigned(f[1]), b = hexToBigUnsigned(f[2]);
    // The dividend goes in through remainder and is replaced by the remainder. The quotient starts
    // at 77 so that a call which forgets to set it, as could happen on division by zero, is
    // caught.
    BigUnsigned remainder = a, quotient(77);
    remainder.divideWithRemainder(b, quotient);
    EXPECT_EQ(toHex(quotient), f[3]);
    EXPECT_EQ(toHex(remainder), f[4]);
    // The % operator throws on a zero divisor while divideWithRemainder does not, so rows with b =
    // 0 check the method alone.
    if (!b.isZero()) {
      EXPECT_EQ(toHex(a / b), f[3]);
      EXPECT_EQ(toHex(a % b), f[4]);
    }
  });
}

TEST(BigIntegerCases, UnsignedBitOperationsAndComparison) {
  const std::map<std::string, BigUnsigned (*)(const BigUnsigned&, const BigUnsigned&)> operations{
      {"and", [](const BigUnsigned& a, const BigUnsigned& b) { return a & b; }},
      {"or", [](const BigUnsigned& a, const BigUnsigned& b) { return a | b; }},
      {"xor", [](const BigUnsigned& a, const BigUnsigned& b) { return a ^ b; }},
  };
  for (const auto& [name, operation] : operations) {
    SCOPED_TRACE(name);
    forEachCase(name, 50, [&operation = operation](const auto& f) {
      const BigUnsigned result = operation(hexToBigUnsigned(f[1]), hexToBigUnsigned(f[2]));
      EXPECT_EQ(toHex(result), f[3]);
      // Normalised: no zero block on top.
      if (!result.isZero()) {
        EXPECT_NE(result.getBlock(result.getLength() - 1), 0u);
      }
    });
  }
  forEachCase("cmp", 50, [](const auto& f) {
    const BigUnsigned a = hexToBigUnsigned(f[1]), b = hexToBigUnsigned(f[2]);
    // The numeric value of the result is compared, so the table relies on the numbers behind the
    // enumerators and not just on their order.
    EXPECT_EQ(int(a.compareTo(b)), std::stoi(f[3]));
  });
  forEachCase("bitlen", 20, [](const auto& f) {
    EXPECT_EQ(hexToBigUnsigned(f[1]).bitLength(), std::stoul(f[2]));
  });
}

TEST(BigIntegerCases, Shifts) {
  forEachCase("shl", 50, [](const auto& f) {
    const BigUnsigned a = hexToBigUnsigned(f[1]);
    const int n = std::stoi(f[2]);
    EXPECT_EQ(toHex(a << n), f[3]);
    BigUnsigned x = a;
    x.bitShiftLeft(x, n);
    EXPECT_EQ(toHex(x), f[3]);
  });
  forEachCase("shr", 20, [](const auto& f) {
    const BigUnsigned a = hexToBigUnsigned(f[1]);
    const int n = std::stoi(f[2]);
    EXPECT_EQ(toHex(a >> n), f[3]);
    // A negative count reverses the direction: shifting left by -3 must equal shifting right by 3.
    EXPECT_EQ(toHex(a << -n), f[3]);
  });
}

TEST(BigIntegerCases, SignedArithmetic) {
  forEachCase("iadd", 30, [](const auto& f) {
    EXPECT_EQ(toHex(hexToBigInteger(f[1]) + hexToBigInteger(f[2])), f[3]);
  });
  forEachCase("isub", 30, [](const auto& f) {
    const BigInteger a = hexToBigInteger(f[1]), b = hexToBigInteger(f[2]);
    EXPECT_EQ(toHex(a - b), f[3]);
    BigInteger x = b;
    x.subtract(a, x);
    EXPECT_EQ(toHex(x), f[3]);
  });
  forEachCase("imul", 30, [](const auto& f) {
    const BigInteger product = hexToBigInteger(f[1]) * hexToBigInteger(f[2]);
    EXPECT_EQ(toHex(product), f[3]);
    // Sign and magnitude are reported apart, so a product such as -5 * 0 must not end up as a
    // negative zero.
    EXPECT_EQ(product.getSign() == BigInteger::zero, product.getMagnitude().isZero());
  });
  forEachCase("idivmod", 30, [](const auto& f) {
    BigInteger remainder = hexToBigInteger(f[1]), quotient;
    remainder.divideWithRemainder(hexToBigInteger(f[2]), quotient);
    EXPECT_EQ(toHex(quotient), f[3]);
    EXPECT_EQ(toHex(remainder), f[4]);
    EXPECT_EQ(remainder.getSign() == BigInteger::zero, remainder.getMagnitude().isZero());
    EXPECT_EQ(quotient.getSign() == BigInteger::zero, quotient.getMagnitude().isZero());
  });
  forEachCase("icmp", 30, [](const auto& f) {
    EXPECT_EQ(int(hexToBigInteger(f[1]).compareTo(hexToBigInteger(f[2]))), std::stoi(f[3]));
  });
}

TEST(BigIntegerCases, NumberTheory) {
  forEachCase("gcd", 20, [](const auto& f) {
    EXPECT_EQ(toHex(gcd(hexToBigUnsigned(f[1]), hexToBigUnsigned(f[2]))), f[3]);
  });
  forEachCase("egcd", 20, [](const auto& f) {
    const BigInteger m = hexToBigInteger(f[1]), n = hexToBigInteger(f[2]);
    BigInteger g, r, s;
    extendedEuclidean(m, n, g, r, s);
    EXPECT_EQ(toHex(g.getMagnitude()), f[3]);
    // Many pairs r, s satisfy the identity for the same m and n, so the table gives only the
    // divisor and the coefficients are checked by inserting them.
    EXPECT_EQ(r * m + s * n, g);
  });
  forEachCase("modinv", 20, [](const auto& f) {
    const BigInteger x = hexToBigInteger(f[1]);
    const BigUnsigned n = hexToBigUnsigned(f[2]);
    if (f[3] == "!")
      EXPECT_THROW(modinv(x, n), BigIntegerException);
    else
      EXPECT_EQ(toHex(modinv(x, n)), f[3]);
  });
  forEachCase("modexp", 20, [](const auto& f) {
    EXPECT_EQ(toHex(modexp(hexToBigInteger(f[1]), hexToBigUnsigned(f[2]), hexToBigUnsigned(f[3]))),
              f[4]);
  });
}

TEST(BigIntegerCases, RadixConversionInEveryBase) {
  // Bases 2 to 36 are 35 bases, and five numbers for each make 175 rows. The minimum is on the
  // total, not on the rows of one base.
  forEachCase("radix", 35 * 5, [](const auto& f) {
    const auto base = static_cast<BigUnsignedInABase::Base>(std::stoi(f[1]));
    const BigUnsigned x = hexToBigUnsigned(f[2]);
    EXPECT_EQ(std::string(BigUnsignedInABase(x, base)), f[3]);
    EXPECT_EQ(BigUnsigned(BigUnsignedInABase(f[3], base)), x);
    // Output uses capitals while input takes both cases, so the lower-case text must give the same
    // number.
    std::string lower = f[3];
    for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(BigUnsigned(BigUnsignedInABase(lower, base)), x);
  });
}

}  // namespace
