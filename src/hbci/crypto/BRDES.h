#pragma once

#include <array>
#include <cstdint>

namespace BRCryptoDES {

// The 4 weak keys followed by the 6 pairs of semi-weak keys, in their odd-parity form.
// Membership is exact 64-bit equality, parity bits included.
inline constexpr std::array<std::uint64_t, 16> weakDESKeys = {
    0x0101010101010101ULL, 0xFEFEFEFEFEFEFEFEULL, 0xE0E0E0E0F1F1F1F1ULL, 0x1F1F1F1F0E0E0E0EULL,
    0x011F011F010E010EULL, 0x1F011F010E010E01ULL, 0x01E001E001F101F1ULL, 0xE001E001F101F101ULL,
    0x01FE01FE01FE01FEULL, 0xFE01FE01FE01FE01ULL, 0x1FE01FE00EF10EF1ULL, 0xE01FE01FF10EF10EULL,
    0x1FFE1FFE0EFE0EFEULL, 0xFE1FFE1FFE0EFE0EULL, 0xE0FEE0FEF1FEF1FEULL, 0xFEE0FEE0FEF1FEF1ULL,
};

}  // namespace BRCryptoDES

// DES and triple DES (keying options 1 and 2, encrypt-decrypt-encrypt) over whole 8-byte
// blocks in ECB or CBC mode. Keys, IVs and blocks are 64-bit values whose most significant bit
// is bit 1 of the standard; buffers hold them big-endian.
//
// An object holds the key schedules of one operation. Every buffer operation computes the
// schedules it needs before touching data, so nothing carries over between operations. Use an
// object from one thread only; the tables are constants.
class BRDES {
 public:
  // Mode value that selects CBC; every other value selects ECB.
  static constexpr std::int32_t kModeCBC = 1;

  BRDES() = default;
  ~BRDES();
  BRDES(const BRDES&) = delete;
  BRDES& operator=(const BRDES&) = delete;

  // Buffer operations. `length` must be a multiple of 8 and `output` must hold `length`
  // bytes; it may be the same buffer as `input`. They return false, with nothing written,
  // when the length or a key check fails: see each operation.

  // Refuses a key with wrong parity or a weak key.
  bool encrypt(const std::uint8_t* input, std::uint64_t length, std::uint64_t key,
               std::int32_t mode, std::uint64_t iv, std::uint8_t* output);
  // Refuses a key with wrong parity.
  bool decrypt(const std::uint8_t* input, std::uint64_t length, std::uint64_t key,
               std::int32_t mode, std::uint64_t iv, std::uint8_t* output);
  // Refuses weak keys and equal keys; parity bits are not checked.
  bool twoKeyTripleDESencrypt(const std::uint8_t* input, std::uint64_t length, std::uint64_t key1,
                              std::uint64_t key2, std::int32_t mode, std::uint64_t iv,
                              std::uint8_t* output);
  // Makes no key check.
  bool twoKeyTripleDESdecrypt(const std::uint8_t* input, std::uint64_t length, std::uint64_t key1,
                              std::uint64_t key2, std::int32_t mode, std::uint64_t iv,
                              std::uint8_t* output);
  // Refuses keys with wrong parity, weak keys and keys that are not pairwise distinct.
  bool threeKeyTripleDESencrypt(const std::uint8_t* input, std::uint64_t length, std::uint64_t key1,
                                std::uint64_t key2, std::uint64_t key3, std::int32_t mode,
                                std::uint64_t iv, std::uint8_t* output);
  // Makes no key check.
  bool threeKeyTripleDESdecrypt(const std::uint8_t* input, std::uint64_t length, std::uint64_t key1,
                                std::uint64_t key2, std::uint64_t key3, std::int32_t mode,
                                std::uint64_t iv, std::uint8_t* output);

  static bool isWeakKey(std::uint64_t key);
  static bool checkKeyParityBits(std::uint64_t key);
  static std::uint64_t setKeyParityBits(std::uint64_t key);

  // Fills schedule slot 0, 1 or 2 with the sixteen round keys of `key` (other slots are
  // ignored).
  void computeRoundKeys(std::uint64_t key, int slot);
  std::uint64_t encryptBlock(std::uint64_t block, int slot) const;
  std::uint64_t decryptBlock(std::uint64_t block, int slot) const;

  static std::uint64_t initialPermutation(std::uint64_t value);
  static std::uint64_t reverseInitialPermutation(std::uint64_t value);
  // The round function of the half block `r` under the 48-bit round key `roundKey`.
  static std::uint32_t f(std::uint32_t r, std::uint64_t roundKey);
  // The 28-bit halves C and D of permuted choice 1.
  static void PC1(std::uint64_t key, std::uint32_t& c, std::uint32_t& d);
  // The 48-bit round key of permuted choice 2.
  static std::uint64_t PC2(std::uint32_t c, std::uint32_t d);

  // A random 64-bit value from the system's cryptographic random source: the first 32-bit
  // draw in the high half, the second in the low half.
  static std::uint64_t get64BitRand();

 private:
  template <typename Transform>
  static void processBlocks(const std::uint8_t* input, std::uint64_t length, std::int32_t mode,
                            std::uint64_t iv, bool encrypting, std::uint8_t* output,
                            Transform transform);

  std::array<std::array<std::uint64_t, 16>, 3> roundKeys{};
};
