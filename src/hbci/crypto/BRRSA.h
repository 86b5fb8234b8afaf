#pragma once

#include <cstdint>

#include "BigUnsigned.h"

// RSA on big integers: key generation (random odd numbers, trial division and Miller-Rabin,
// public exponent 65537) and the raw RSA function. No state; each use makes an instance and
// discards it. Random numbers come from the system's cryptographic random source.
class BRRSA {
 public:
  // The small primes used for trial division; the first kTrialPrimes (2 to 71) are tried.
  static const std::uint32_t primes[];
  static constexpr int kTrialPrimes = 20;

  // Fills N, E and D with a key of about `bits` bits (N has bits - 1 or bits bits). Only a
  // positive multiple of 16 can be made; for any other length N, E and D stay unchanged and
  // the answer is false. Integer failures throw a BigIntegerException.
  bool generateKeys(std::int32_t bits, BigUnsigned& N, BigUnsigned& E, BigUnsigned& D) const;

  // A random odd number of exactly `bits` bits, all of whose bytes are non-zero; zero when
  // `bits` is below 8 or not a multiple of 8.
  BigUnsigned getRandomOddNumber(std::int32_t bits) const;

  // The first probable prime from `n` on in steps of 2 that keeps the bit length of `n`, or
  // zero when there is none.
  BigUnsigned nextPrime(BigUnsigned n) const;

  // A probable prime of `bits` bits made from fresh random odd numbers.
  BigUnsigned getPrime(std::int32_t bits) const;

  // Trial division by the small primes (which therefore count as composite), then `rounds`
  // Miller-Rabin rounds with random bases.
  bool isProbablePrime(const BigUnsigned& n, std::int32_t rounds) const;

  // One Miller-Rabin round: true when `a` proves the odd number `n` composite.
  bool witness(const BigUnsigned& a, const BigUnsigned& n) const;

  // m^e mod n and c^d mod n.
  BigUnsigned encrypt(const BigUnsigned& m, const BigUnsigned& n, const BigUnsigned& e) const;
  BigUnsigned decrypt(const BigUnsigned& c, const BigUnsigned& n, const BigUnsigned& d) const;
};
