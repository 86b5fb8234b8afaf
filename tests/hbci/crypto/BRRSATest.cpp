/*
 * Tests the integer side of RSA: conversions between bytes and big numbers, random bytes and odd
 * numbers, primality testing, and key generation. Two helpers serve as independent judges.
 * isPrimeByFixedBases is first compared with a fixture and then applied to generated primes, while
 * factorFromKey recovers a prime from a finished key, since generateKeys hands out only N, E and
 * D. Across the BRRSA tests, a zero result or a false return means that a request could not be
 * met.
 */
#include <gtest/gtest.h>

#include <QtCore/QFile>
#include <QtCore/QString>
#include <array>
#include <string>
#include <vector>

#include "BRRSA.h"
#include "BigInteger.h"
#include "BigIntegerAlgorithms.h"
#include "BigIntegerTestSupport.h"
#include "BigUnsigned.h"
#include "RSAIntegerConversions.h"
#include "TestEnvironment.h"

using bigtest::hexToBigUnsigned;
using bigtest::toHex;

namespace {

// Miller-Rabin with the fixed bases 2..71, independent of BRRSA's random bases; checked
// against the Python-made prime fixture below before it judges generated primes.
bool isPrimeByFixedBases(const BigUnsigned& n) {
  const unsigned int bases[] = {2,  3,  5,  7,  11, 13, 17, 19, 23, 29,
                                31, 37, 41, 43, 47, 53, 59, 61, 67, 71};
  // Has to come first: for n = 1 the value d below would be 0, and the loop that looks for a set
  // bit would never end.
  if (n < BigUnsigned(2)) return false;
  for (unsigned int p : bases) {
    // Equality is tested before divisibility, otherwise each of the small primes would be rejected
    // as a multiple of itself.
    if (n == BigUnsigned(p)) return true;
    if ((n % BigUnsigned(p)).isZero()) return false;
  }
  const BigUnsigned nMinusOne = n - BigUnsigned(1);
  BigUnsigned d = nMinusOne;
  unsigned int s = 0;
  // Splits n - 1 into 2^s * d with d odd. For n = 73 this gives 72 = 2^3 * 9, so s = 3 and d = 9.
  // The division by 2 above has already removed even n, so s is at least 1.
  while (!d.getBit(0)) {
    d >>= 1;
    ++s;
  }
  for (unsigned int a : bases) {
    BigUnsigned x = modexp(BigInteger(a), d, n);
    if (x == BigUnsigned(1) || x == nMinusOne) continue;
    bool composite = true;
    // Squares at most s - 1 times, looking for n - 1. With n = 73 and base 5, x starts at 5^9 mod
    // 73 = 10, then becomes 27 and then 72, which is n - 1, so this base does not show 73 to be
    // composite.
    for (unsigned int i = 1; i < s && composite; ++i) {
      x = x * x % n;
      if (x == nMinusOne) composite = false;
    }
    if (composite) return false;
  }
  return true;
}

struct PrimeCase {
  BigUnsigned n;
  bool prime;
};

std::vector<PrimeCase> loadPrimeCases() {
  QFile file(kvtest::fixturePath(QStringLiteral("prime_cases.txt")));
  // ASSERT cannot be used in a function that returns a value. A failed open is recorded here, and
  // the size check in the calling test then stops it.
  EXPECT_TRUE(file.open(QIODevice::ReadOnly));
  std::vector<PrimeCase> cases;
  while (!file.atEnd()) {
    const QList<QByteArray> fields = file.readLine().trimmed().split(' ');
    if (fields.size() == 3 && fields[0] == "prime")
      cases.push_back({hexToBigUnsigned(fields[1].toStdString()), fields[2] == "1"});
  }
  return cases;
}

// Finds a prime factor of N from a key pair (N, E, D): D·E − 1 is a multiple of the group
// order, which yields a non-trivial square root of 1 for most bases.
BigUnsigned factorFromKey(const BigUnsigned& N, const BigUnsigned& E, const BigUnsigned& D) {
  const BigUnsigned k = D * E - BigUnsigned(1);
  BigUnsigned r = k;
  unsigned int t = 0;
  while (!r.getBit(0)) {
    r >>= 1;
    ++t;
  }
  const BigUnsigned one(1), nMinusOne = N - one;
  for (unsigned int g = 2; g < 200; ++g) {
    BigUnsigned x = modexp(BigInteger(g), r, N);
    for (unsigned int i = 0; i < t; ++i) {
      const BigUnsigned y = x * x % N;
      // If x * x is 1 modulo N but x is neither 1 nor N - 1, then N divides (x - 1)(x + 1) without
      // dividing either factor, so the gcd is a proper divisor. For N = 15 and x = 4, 16 mod 15 is
      // 1 and gcd(3, 15) is 3. The test must precede x = y, as it needs the value before squaring.
      if (y == one && x != one && x != nMinusOne) return gcd(x - one, N);
      x = y;
    }
  }
  return BigUnsigned();
}

TEST(RSAIntegerConversions, OS2IPAndPow) {
  const unsigned char oneZero[] = {0x01, 0x00};
  const unsigned char zeroZeroOne[] = {0x00, 0x00, 0x01};
  EXPECT_EQ(OS2IP(oneZero, 2), BigUnsigned(256));
  EXPECT_EQ(OS2IP(zeroZeroOne, 3), BigUnsigned(1));
  EXPECT_TRUE(OS2IP(nullptr, 0).isZero());
  // Nine bytes need more than 64 bits, so the value cannot fit into a single 64-bit word.
  const unsigned char nine[] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09};
  EXPECT_EQ(toHex(OS2IP(nine, 9)), "10203040506070809");

  EXPECT_EQ(pow(BigUnsigned(3), BigUnsigned(0)), BigUnsigned(1));
  EXPECT_EQ(pow(BigUnsigned(3), BigUnsigned(1)), BigUnsigned(3));
  EXPECT_EQ(pow(BigUnsigned(3), BigUnsigned(5)), BigUnsigned(243));
  // 256^9 is 2^(8 * 9), which a shift can state independently of pow.
  EXPECT_EQ(pow(BigUnsigned(256), BigUnsigned(9)), BigUnsigned(1) << 72);
}

TEST(RSAIntegerConversions, DataToBigIntegerReadsLeastSignificantFirst) {
  // The order is the reverse of OS2IP: the first byte is the lowest. The final 00 is therefore the
  // highest byte and adds nothing to the number.
  const unsigned char bytes[] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x00};
  const BigInteger x = dataToBigInteger(bytes, 10, BigInteger::positive);
  EXPECT_EQ(x.getSign(), BigInteger::positive);
  EXPECT_EQ(toHex(x), "90807060504030201");
  EXPECT_EQ(toHex(dataToBigInteger(bytes, 3, BigInteger::negative)), "-30201");
  const unsigned char zeros[] = {0, 0, 0};
  // A zero magnitude overrides the requested sign.
  EXPECT_EQ(dataToBigInteger(zeros, 3, BigInteger::positive).getSign(), BigInteger::zero);
}

TEST(RSAIntegerConversions, RandomBytesAreNeverZero) {
  std::array<unsigned char, 9> buffer;
  buffer.fill(0xAA);
  my_arc4random_buf(buffer.data(), 0);
  for (unsigned char byte : buffer) EXPECT_EQ(byte, 0xAA) << "a length of 0 writes nothing";

  for (int draw = 0; draw < 200; ++draw) {
    // Clearing the buffer makes a byte that was not written show up as zero, and lets byte 7
    // reveal a write past the length. The 200 draws check 1400 bytes; uniformly random bytes would
    // include a zero with a probability of about 99.6 percent.
    buffer.fill(0);
    my_arc4random_buf(buffer.data(), 7);
    for (int i = 0; i < 7; ++i) ASSERT_NE(buffer[i], 0) << "byte " << i;
    ASSERT_EQ(buffer[7], 0) << "nothing beyond the length";
    const std::uint32_t value = arc4randomWithoutZeroBytes();
    for (int i = 0; i < 4; ++i) ASSERT_NE((value >> (8 * i)) & 0xFF, 0u);
  }
  // A fixed result would mean the source is not random at all.
  std::array<unsigned char, 16> first, second;
  my_arc4random_buf(first.data(), first.size());
  my_arc4random_buf(second.data(), second.size());
  EXPECT_NE(first, second);
}

TEST(BRRSA, RandomOddNumbers) {
  const BRRSA rsa;
  // Lengths that are not a positive multiple of 8 give zero, which cannot be mistaken for a result
  // because a real one is odd.
  EXPECT_TRUE(rsa.getRandomOddNumber(12).isZero());
  EXPECT_TRUE(rsa.getRandomOddNumber(4).isZero());
  EXPECT_TRUE(rsa.getRandomOddNumber(0).isZero());
  EXPECT_TRUE(rsa.getRandomOddNumber(-8).isZero());
  for (int draw = 0; draw < 50; ++draw) {
    const unsigned long x = rsa.getRandomOddNumber(16).toUnsignedLong();
    // The top bit must be set, so a 16-bit request lies between 32768 and 65535 and really has the
    // requested length.
    EXPECT_GE(x, 1u << 15);
    EXPECT_LT(x, 1u << 16);
    EXPECT_EQ(x % 2, 1u);
    EXPECT_NE(x & 0xFF, 0u);
  }
  const BigUnsigned big = rsa.getRandomOddNumber(256);
  EXPECT_EQ(big.bitLength(), 256u);
  EXPECT_TRUE(big.getBit(0));
}

TEST(BRRSA, PrimalityAgainstPythonFixture) {
  const std::vector<PrimeCase> cases = loadPrimeCases();
  ASSERT_GT(cases.size(), 50u);
  const BRRSA rsa;
  for (const PrimeCase& c : cases) {
    SCOPED_TRACE(toHex(c.n));
    EXPECT_EQ(isPrimeByFixedBases(c.n), c.prime) << "the test's own check disagrees with Python";
    // The small primes up to 71 count as composite (trial division). A prime passes every
    // round; 40 rounds make a false "prime" for a composite less likely than 2^-80.
    const bool expected = c.prime && c.n > BigUnsigned(71);
    EXPECT_EQ(rsa.isProbablePrime(c.n, c.prime ? 3 : 40), expected);
  }
}

TEST(BRRSA, PrimalityEdgeCases) {
  const BRRSA rsa;
  EXPECT_FALSE(rsa.isProbablePrime(7, 3));
  // With no rounds only the trial division decides, and 73 is the first prime beyond its list.
  EXPECT_TRUE(rsa.isProbablePrime(73, 0));
  EXPECT_FALSE(rsa.isProbablePrime(91, 3));
  EXPECT_FALSE(rsa.isProbablePrime(561, 3));
  EXPECT_FALSE(rsa.isProbablePrime(0, 3));
  EXPECT_FALSE(rsa.isProbablePrime(1, 3));
  // 2047 = 23 · 89 passes the round with base 2 (a strong pseudoprime) but not with base 3.
  EXPECT_FALSE(rsa.witness(2, 2047));
  EXPECT_TRUE(rsa.witness(3, 2047));
  EXPECT_FALSE(rsa.witness(5, 73));
}

TEST(BRRSA, NextPrimeKeepsTheBitLength) {
  const BRRSA rsa;
  EXPECT_EQ(rsa.nextPrime(BigUnsigned(241)), BigUnsigned(241));
  // The search includes its starting value, as 241 shows. From 243 it passes 245, 247 = 13 * 19
  // and 249 = 3 * 83 before it reaches 251.
  EXPECT_EQ(rsa.nextPrime(BigUnsigned(243)), BigUnsigned(251));
  // No prime between 253 and 255: the next candidate has 9 bits.
  EXPECT_TRUE(rsa.nextPrime(BigUnsigned(253)).isZero());
  EXPECT_TRUE(isPrimeByFixedBases(rsa.getPrime(64)));
  EXPECT_TRUE(rsa.getPrime(12).isZero());
}

TEST(BRRSA, GeneratedKeysAreSoundRSAKeys) {
  const BRRSA rsa;
  BigUnsigned N, E, D;
  ASSERT_TRUE(rsa.generateKeys(512, N, E, D));
  EXPECT_EQ(E, BigUnsigned(65537));
  // The product of two 256-bit primes lies between 2^510 and 2^512, so N may be one bit shorter
  // than requested.
  EXPECT_GE(N.bitLength(), 511u);
  EXPECT_LE(N.bitLength(), 512u);

  const BigUnsigned p = factorFromKey(N, E, D);
  ASSERT_FALSE(p.isZero()) << "D does not invert E modulo the group order of N";
  const BigUnsigned q = N / p;
  EXPECT_EQ(p * q, N);
  EXPECT_EQ(p.bitLength(), 256u);
  EXPECT_EQ(q.bitLength(), 256u);
  EXPECT_TRUE(isPrimeByFixedBases(p));
  EXPECT_TRUE(isPrimeByFixedBases(q));
  EXPECT_EQ(D * E % ((p - BigUnsigned(1)) * (q - BigUnsigned(1))), BigUnsigned(1));

  // The message must be smaller than N, because decryption recovers it only modulo N.
  const BigUnsigned message(0x123456789ABCDEFUL);
  EXPECT_EQ(rsa.decrypt(rsa.encrypt(message, N, E), N, D), message);
}

TEST(BRRSA, KeyLengthsThatCannotBeMade) {
  const BRRSA rsa;
  for (const std::int32_t bits : {1001, 24, 8, 0, -16}) {
    // The preset 7 shows that a refused length leaves the outputs alone, unlike
    // BRCrypto::generateRSAkeysWithBitLengthNED, which leaves them empty.
    BigUnsigned N(7), E(7), D(7);
    EXPECT_FALSE(rsa.generateKeys(bits, N, E, D)) << bits;
    EXPECT_EQ(N, BigUnsigned(7));
    EXPECT_EQ(E, BigUnsigned(7));
    EXPECT_EQ(D, BigUnsigned(7));
  }
  // The shortest length that can be made: two 8-bit primes, never the same one twice.
  BigUnsigned N, E, D;
  ASSERT_TRUE(rsa.generateKeys(16, N, E, D));
  const BigUnsigned p = factorFromKey(N, E, D);
  ASSERT_FALSE(p.isZero());
  // If both primes were the same p, N would be p * p.
  EXPECT_NE(p * p, N);
}

}  // namespace
