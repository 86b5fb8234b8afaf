#pragma once

#include <cstdint>

#include "BigInteger.h"
#include "BigUnsigned.h"

// Conversions between byte strings and big integers for RSA, and the random source that
// yields no zero bytes (PKCS #1 v1.5 padding and key generation need non-zero random bytes).
// The random bytes come from the system's cryptographic random source; a failing source
// throws a BRCryptoException ("RandomSourceError").

// A random 32-bit value whose four bytes are all non-zero.
std::uint32_t arc4randomWithoutZeroBytes();

// Fills `buffer` with `length` non-zero random bytes.
void my_arc4random_buf(void* buffer, std::uint64_t length);

// a^b by repeated multiplication.
BigUnsigned pow(const BigUnsigned& a, const BigUnsigned& b);

// The octet-string-to-integer primitive of PKCS #1: `bytes` read most significant first.
BigUnsigned OS2IP(const unsigned char* bytes, std::uint32_t count);

// A BigInteger from `bytes` read least significant first, with the given sign.
BigInteger dataToBigInteger(const unsigned char* bytes, std::uint32_t count, BigInteger::Sign sign);
