#pragma once

#include <string>

#include "BigInteger.h"
#include "BigUnsigned.h"

// Hexadecimal conversions for tests, built on block access only so that they do not depend
// on the radix conversion under test.
namespace bigtest {

BigUnsigned hexToBigUnsigned(const std::string& hex);
// A leading '-' makes the value negative.
BigInteger hexToBigInteger(const std::string& hex);
std::string toHex(const BigUnsigned& x);
std::string toHex(const BigInteger& x);

}  // namespace bigtest
