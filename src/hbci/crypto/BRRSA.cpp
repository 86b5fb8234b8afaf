#include "BRRSA.h"

#include <iostream>
#include <vector>

#include "BigInteger.h"
#include "BigIntegerAlgorithms.h"
#include "RSAIntegerConversions.h"

const std::uint32_t BRRSA::primes[] = {2,  3,  5,  7,  11, 13, 17, 19, 23, 29,
                                       31, 37, 41, 43, 47, 53, 59, 61, 67, 71};

bool BRRSA::generateKeys(std::int32_t bits, BigUnsigned& N, BigUnsigned& E, BigUnsigned& D) const {
  // Each prime takes half the bits, and random numbers come in whole bytes: any other length
  // would never yield a prime candidate.
  if (bits <= 0 || bits % 16 != 0) return false;

  BigUnsigned p;
  while (p.isZero()) p = nextPrime(getRandomOddNumber(bits / 2));
  // Equal primes would make a modulus whose totient is not (p-1)(q-1): the key would not
  // decrypt. Only very short keys ever draw the same prime twice.
  BigUnsigned q;
  while (q.isZero() || q == p) q = nextPrime(getRandomOddNumber(bits / 2));

  const BigUnsigned n = p * q;
  const BigUnsigned phi = (p - BigUnsigned(1)) * (q - BigUnsigned(1));
  const BigUnsigned e(65537);
  if (gcd(phi, e) != BigUnsigned(1)) std::cout << "ERROR: gcd(phi_N, e) != 1" << std::flush;
  // Throws when e and phi share a factor; N, E and D are then left as they were.
  const BigUnsigned d = modinv(BigInteger(e), phi);

  N = n;
  E = e;
  D = d;
  return true;
}

BigUnsigned BRRSA::getRandomOddNumber(std::int32_t bits) const {
  if (bits < 8 || bits % 8 != 0) return BigUnsigned();
  const auto byteCount = static_cast<std::uint32_t>(bits / 8);
  std::vector<unsigned char> bytes(byteCount);
  my_arc4random_buf(bytes.data(), byteCount);
  BigUnsigned x = dataToBigInteger(bytes.data(), byteCount, BigInteger::positive).getMagnitude();
  x.setBit(0, true);
  x.setBit(static_cast<BigUnsigned::Index>(bits - 1), true);
  return x;
}

BigUnsigned BRRSA::nextPrime(BigUnsigned n) const {
  const BigUnsigned::Index bitLength = n.bitLength();
  unsigned long count = 1;
  const BigUnsigned two(2);
  while (true) {
    // The length is checked before the test, so that a prime one bit longer than asked for
    // never comes back (it would make the modulus longer than the key length).
    if (n.bitLength() != bitLength) {
      std::cout << "Bit length changed.. return 0" << std::endl;
      return BigUnsigned();
    }
    if (isProbablePrime(n, 3)) {
      std::cout << "Numbers tested: " << count << std::endl;
      return n;
    }
    n.add(n, two);
    ++count;
  }
}

BigUnsigned BRRSA::getPrime(std::int32_t bits) const {
  BigUnsigned n = getRandomOddNumber(bits);
  unsigned long count = 1;
  // Without a candidate (a bit count that is not a whole number of bytes) nothing is prime.
  if (n.isZero()) return n;
  while (!isProbablePrime(n, 3)) {
    n = getRandomOddNumber(bits);
    ++count;
  }
  std::cout << "Numbers tested: " << count << std::endl;
  return n;
}

bool BRRSA::isProbablePrime(const BigUnsigned& n, std::int32_t rounds) const {
  for (int i = 0; i < kTrialPrimes; ++i) {
    if ((n % BigUnsigned(primes[i])).isZero()) return false;
  }
  // 1 is not prime (and has no Miller-Rabin decomposition).
  if (n < BigUnsigned(2)) return false;
  if (rounds < 1) return true;

  // Random numbers come in whole bytes: the base is drawn with the bit length of n rounded up
  // to a multiple of 8 (without that, an n of any other bit length would get the base 0 and
  // count as composite even when prime).
  const BigUnsigned::Index baseBits = (n.bitLength() + 7) / 8 * 8;
  for (std::int32_t round = 0; round < rounds; ++round) {
    // A random base below n: clear bits from the top until it is smaller.
    BigUnsigned a = getRandomOddNumber(static_cast<std::int32_t>(baseBits));
    for (BigUnsigned::Index position = baseBits; a >= n; --position) a.setBit(position, false);
    if (witness(a, n)) return false;
  }
  return true;
}

bool BRRSA::witness(const BigUnsigned& a, const BigUnsigned& n) const {
  // 0 and 1 are not prime; n - 1 = 0 would have no decomposition.
  if (n < BigUnsigned(2)) return true;
  const BigUnsigned nMinusOne = n - BigUnsigned(1);
  // n - 1 = 2^s * d with d odd.
  BigUnsigned d = nMinusOne;
  unsigned int s = 0;
  while (!d.getBit(0)) {
    d.bitShiftRight(d, 1);
    ++s;
  }
  BigUnsigned x = modexp(BigInteger(a), d, n);
  const BigUnsigned one(1);
  for (unsigned int i = 0; i < s; ++i) {
    BigUnsigned y = x * x;
    y %= n;
    if (y == one && x != one && x != nMinusOne) return true;
    x = y;
  }
  return x != one;
}

BigUnsigned BRRSA::encrypt(const BigUnsigned& m, const BigUnsigned& n, const BigUnsigned& e) const {
  return modexp(BigInteger(m), e, n);
}

BigUnsigned BRRSA::decrypt(const BigUnsigned& c, const BigUnsigned& n, const BigUnsigned& d) const {
  return modexp(BigInteger(c), d, n);
}
