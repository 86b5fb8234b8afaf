#pragma once

#include <iosfwd>
#include <string>

#include "BigInteger.h"
#include "BigUnsigned.h"

// Base-10 text of big integers and stream output in the stream's number base.

std::string bigUnsignedToString(const BigUnsigned& x);
// "-" and the magnitude for a negative value.
std::string bigIntegerToString(const BigInteger& x);
BigUnsigned stringToBigUnsigned(const std::string& text);
// An optional leading '+' or '-' gives the sign.
BigInteger stringToBigInteger(const std::string& text);

// Decimal, hexadecimal ("0x" with showbase) or octal ("0" with showbase) after the stream's
// flags, decimal winning; upper-case digits.
std::ostream& operator<<(std::ostream& os, const BigUnsigned& x);
std::ostream& operator<<(std::ostream& os, const BigInteger& x);
