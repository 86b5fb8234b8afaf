#pragma once

#include "BigInteger.h"
#include "BigUnsigned.h"

// Number theory on big integers for RSA.

// The greatest common divisor; gcd with 0 is the other number.
BigUnsigned gcd(BigUnsigned a, BigUnsigned b);

// g, r and s with r·m + s·n = g, g being a greatest common divisor of m and n up to its sign
// (the gcd itself for non-negative m and n). The three outputs must be distinct objects.
void extendedEuclidean(BigInteger m, BigInteger n, BigInteger& g, BigInteger& r, BigInteger& s);

// y in [0, n) with x·y ≡ 1 (mod n); throws when x and n have a common factor.
BigUnsigned modinv(const BigInteger& x, const BigUnsigned& n);

// base^exponent mod modulus; throws for a zero modulus.
BigUnsigned modexp(const BigInteger& base, const BigUnsigned& exponent, const BigUnsigned& modulus);
