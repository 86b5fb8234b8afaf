/*
 * Converts between hexadecimal text and big integers by reading and writing 64-bit blocks
 * directly, sixteen digits to a block with the lowest block at the end of the text.
 */
#include "BigIntegerTestSupport.h"

#include <cstdio>
#include <stdexcept>

namespace bigtest {

BigUnsigned hexToBigUnsigned(const std::string& hex) {
  BigUnsigned x;
  BigUnsigned::Index block = 0;
  // Chunks are cut from the end: 17 digits give a block of 16 and then one of 1. Empty text gives
  // zero.
  for (std::size_t end = hex.size(); end > 0; ++block) {
    const std::size_t start = end >= 16 ? end - 16 : 0;
    const std::string chunk = hex.substr(start, end - start);
    std::size_t used = 0;
    const unsigned long value = std::stoul(chunk, &used, 16);
    if (used != chunk.size()) throw std::invalid_argument("bad hex: " + hex);
    x.setBlock(block, value);
    end = start;
  }
  return x;
}

BigInteger hexToBigInteger(const std::string& hex) {
  if (!hex.empty() && hex[0] == '-')
    return BigInteger(hexToBigUnsigned(hex.substr(1)), BigInteger::negative);
  return BigInteger(hexToBigUnsigned(hex));
}

std::string toHex(const BigUnsigned& x) {
  if (x.isZero()) return "0";
  std::string text;
  char buffer[17];
  for (BigUnsigned::Index i = x.getLength(); i > 0; --i) {
    // Blocks below the top keep their leading zeros, or 2^64 would print as "10".
    std::snprintf(buffer, sizeof buffer, i == x.getLength() ? "%lx" : "%016lx", x.getBlock(i - 1));
    text += buffer;
  }
  return text;
}

std::string toHex(const BigInteger& x) {
  return (x.getSign() == BigInteger::negative ? "-" : "") + toHex(x.getMagnitude());
}

}  // namespace bigtest
