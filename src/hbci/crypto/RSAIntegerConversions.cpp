/*
 * Draws random words from OpenSSL, rejects those holding a zero byte and cuts the rest into
 * buffers of non-zero bytes. Separately, it builds big integers from bytes in either order, using
 * `pow` for the place values of the most-significant-first form.
 */
#include "RSAIntegerConversions.h"

#include <openssl/rand.h>

#include <QtCore/QString>
#include <cstring>
#include <vector>

#include "BRCryptoException.h"

namespace {

// Four bytes from the system's cryptographic random source, least significant first.
std::uint32_t systemRandom32() {
  unsigned char bytes[4];
  if (RAND_bytes(bytes, sizeof bytes) != 1) {
    throw BRCryptoException(QStringLiteral("RandomSourceError"),
                            QStringLiteral("The system's random source failed."));
  }
  // Each byte is widened before its shift: as a promoted int, a high byte shifted by 24 could
  // reach the sign bit.
  return std::uint32_t(bytes[0]) | std::uint32_t(bytes[1]) << 8 | std::uint32_t(bytes[2]) << 16 |
         std::uint32_t(bytes[3]) << 24;
}

}  // namespace

std::uint32_t arc4randomWithoutZeroBytes() {
  std::uint32_t value;
  // The whole word is redrawn, so 0x12003456 is dropped, not patched; this keeps each byte evenly
  // spread over 1 to 255.
  do {
    value = systemRandom32();
  } while ((value & 0xFF000000u) == 0 || (value & 0x00FF0000u) == 0 || (value & 0x0000FF00u) == 0 ||
           (value & 0x000000FFu) == 0);
  return value;
}

void my_arc4random_buf(void* buffer, std::uint64_t length) {
  auto* bytes = static_cast<unsigned char*>(buffer);
  std::uint64_t position = 0;
  for (; position + 4 <= length; position += 4) {
    const std::uint32_t value = arc4randomWithoutZeroBytes();
    for (int i = 0; i < 4; ++i) bytes[position + i] = static_cast<unsigned char>(value >> (8 * i));
  }
  // One to three bytes remain: for length 6, a fresh word supplies bytes 4 and 5 and its upper
  // half is discarded.
  if (position < length) {
    const std::uint32_t value = arc4randomWithoutZeroBytes();
    for (int i = 0; position < length; ++i, ++position)
      bytes[position] = static_cast<unsigned char>(value >> (8 * i));
  }
}

BigUnsigned pow(const BigUnsigned& a, const BigUnsigned& b) {
  if (b.isZero()) return BigUnsigned(1);
  BigUnsigned product(a);
  // Starts at 1 because `product` already holds a: b = 3 multiplies twice, b = 1 not at all.
  for (BigUnsigned i(1); i < b; ++i) product.multiply(product, a);
  return product;
}

BigUnsigned OS2IP(const unsigned char* bytes, std::uint32_t count) {
  BigUnsigned result;
  const BigUnsigned base(256);
  for (std::uint32_t i = 0; i < count; ++i) {
    // Walks from the last byte, so i is the power of 256: {1, 0} gives 1 * 256^1 = 256.
    const unsigned char byte = bytes[count - 1 - i];
    if (byte == 0) continue;
    result.add(result, BigUnsigned(static_cast<unsigned int>(byte)) * pow(base, BigUnsigned(i)));
  }
  return result;
}

BigInteger dataToBigInteger(const unsigned char* bytes, std::uint32_t count,
                            BigInteger::Sign sign) {
  constexpr std::uint32_t kBytesPerBlock = sizeof(BigUnsigned::Blk);
  // Rounds up: with 8-byte blocks, 9 bytes need 2, the ninth in block 1's lowest bits.
  const std::uint32_t blockCount = count / kBytesPerBlock + (count % kBytesPerBlock != 0 ? 1 : 0);
  std::vector<BigUnsigned::Blk> blocks(blockCount, 0);
  for (std::uint32_t i = 0; i < count; ++i)
    blocks[i / kBytesPerBlock] |= BigUnsigned::Blk(bytes[i]) << (8 * (i % kBytesPerBlock));
  return BigInteger(blocks.data(), blockCount, sign);
}
