#include "BRDES.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

namespace {

std::uint64_t value(const std::uint8_t* in) {
  std::uint64_t v = 0;
  for (int i = 0; i < 8; ++i) {
    v = (v << 8) | in[i];
  }
  return v;
}

// Single-block known answers from the published DES literature (FIPS 46-3 worked example and
// the NBS validation tables of SP 800-17).
struct SingleBlock {
  std::uint64_t key;
  std::uint64_t plain;
  std::uint64_t cipher;
};

constexpr SingleBlock kSingleBlocks[] = {
    {0x133457799BBCDFF1ULL, 0x0123456789ABCDEFULL, 0x85E813540F0AB405ULL},
    {0x0E329232EA6D0D73ULL, 0x8787878787878787ULL, 0x0000000000000000ULL},
    {0x0123456789ABCDEFULL, 0x4E6F772069732074ULL, 0x3FA40E8A984D4815ULL},
};

TEST(BRDES, SingleBlockKnownAnswers) {
  for (const SingleBlock& row : kSingleBlocks) {
    SCOPED_TRACE(row.key);
    BRDES des;
    des.computeRoundKeys(row.key, 0);
    EXPECT_EQ(des.encryptBlock(row.plain, 0), row.cipher);
    EXPECT_EQ(des.decryptBlock(row.cipher, 0), row.plain);
  }
}

// NIST SP 800-67 sample: three-key TDEA in ECB mode over three blocks.
TEST(BRDES, ThreeKeyKnownAnswer) {
  const std::vector<std::uint8_t> plain = {'T', 'h', 'e', ' ', 'q', 'u', 'f', 'c', 'k', ' ', 'b', 'r',
                                           'o', 'w', 'n', ' ', 'f', 'o', 'x', ' ', 'j', 'u', 'm', 'p'};
  const std::vector<std::uint64_t> expected = {0xA826FD8CE53B855FULL, 0xCCE21C8112256FE6ULL,
                                               0x68D5C05DD9B6B900ULL};
  std::vector<std::uint8_t> out(plain.size());
  BRDES des;
  ASSERT_TRUE(des.threeKeyTripleDESencrypt(plain.data(), plain.size(), 0x0123456789ABCDEFULL,
                                           0x23456789ABCDEF01ULL, 0x456789ABCDEF0123ULL, 0, 0,
                                           out.data()));
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(value(out.data() + 8 * i), expected[i]) << i;
  }
}

}  // namespace
