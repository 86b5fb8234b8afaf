/*
 * Builds the modular inverse and modular power on the division of the big integer classes. modinv
 * takes its result from extendedEuclidean, while modexp reduces after each multiplication so that
 * intermediate values stay small.
 */
#include "BigIntegerAlgorithms.h"

#include "BigIntegerException.h"

// The two copies take turns as dividend and divisor: 12 and 18 become 12 and 6, then 0 and 6, and
// the answer is 6.
BigUnsigned gcd(BigUnsigned a, BigUnsigned b) {
  BigUnsigned quotient;
  while (true) {
    if (b.isZero()) return a;
    a.divideWithRemainder(b, quotient);
    if (a.isZero()) return b;
    b.divideWithRemainder(a, quotient);
  }
}

void extendedEuclidean(BigInteger m, BigInteger n, BigInteger& g, BigInteger& r, BigInteger& s) {
  if (&g == &r || &g == &s || &r == &s)
    throw BigIntegerException("BigInteger extendedEuclidean: Outputs are aliased");

  // Throughout: r1·m0 + s1·n0 = m and r2·m0 + s2·n0 = n for the arguments m0, n0.
  BigInteger r1(1), s1(0), r2(0), s2(1), q;
  while (true) {
    if (n.isZero()) {
      g = m;
      r = r1;
      s = s1;
      return;
    }
    m.divideWithRemainder(n, q);
    r1 -= q * r2;
    s1 -= q * s2;
    if (m.isZero()) {
      g = n;
      r = r2;
      s = s2;
      return;
    }
    n.divideWithRemainder(m, q);
    r2 -= q * r1;
    s2 -= q * s1;
  }
}

BigUnsigned modinv(const BigInteger& x, const BigUnsigned& n) {
  BigInteger g, r, s;
  extendedEuclidean(x, BigInteger(n), g, r, s);
  if (g != BigInteger(1))
    throw BigIntegerException("BigInteger modinv: x and n have a common factor");
  // The flooring remainder of a positive modulus lies in [0, n).
  r = r % BigInteger(n);
  return r.getMagnitude();
}

BigUnsigned modexp(const BigInteger& base, const BigUnsigned& exponent,
                   const BigUnsigned& modulus) {
  // The flooring remainder also brings a negative base into the range from 0 to modulus - 1.
  const BigUnsigned reducedBase = (base % BigInteger(modulus)).getMagnitude();
  BigUnsigned result(1);
  // Goes from the top bit down, squaring each time: exponent 5, binary 101, gives base, base^2,
  // then base^4 * base.
  for (BigUnsigned::Index i = exponent.bitLength(); i > 0;) {
    --i;
    result.multiply(result, result);
    result %= modulus;
    if (exponent.getBit(i)) {
      result.multiply(result, reducedBase);
      result %= modulus;
    }
  }
  return result;
}
