/*
 * Computes DES and triple DES over buffers of 8-byte blocks. A buffer operation checks the length
 * and whatever key rules it has, fills one schedule slot per key through computeRoundKeys, and
 * then hands processBlocks a lambda that sends a block through encryptBlock or decryptBlock on
 * those slots. The schedules in roundKeys are the state these steps share, so a slot has to be
 * filled before a block function uses it. The bit permutations and the round function work from
 * lookup tables built at compile time.
 */
#include "BRDES.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <cstdlib>

namespace {

// A bit permutation given by a table of 1-based input bit positions (counted from the most
// significant of `InBits`), entry j giving output bit j (counted from the most significant of
// the table's length). It is turned at compile time into one lookup table per input byte, so
// applying it costs InBits / 8 lookups.
template <std::size_t InBits, std::size_t OutBits>
class BitPermutation {
 public:
  // The input is consumed in whole bytes, and both sides must fit the 64-bit values that carry
  // them.
  static_assert(InBits % 8 == 0 && InBits <= 64 && OutBits <= 64);

  // Spreads each table entry over the 128 byte values that have its input bit set. For a first
  // entry of 58 in a 64-bit table, inBit is 57, chunk 7 and shift 6, and outMask is the top bit.
  // An input position may occur twice, as in the expansion, or not at all, as with the parity bits
  // of a key.
  constexpr explicit BitPermutation(const std::array<std::uint8_t, OutBits>& table) {
    for (std::size_t j = 0; j < OutBits; ++j) {
      const std::size_t inBit = table[j] - 1u;
      const std::size_t chunk = inBit / 8;
      const std::size_t shift = 7 - inBit % 8;
      const std::uint64_t outMask = std::uint64_t{1} << (OutBits - 1 - j);
      for (std::size_t v = 0; v < 256; ++v) {
        if ((v >> shift) & 1u) {
          m_lookup[chunk][v] |= outMask;
        }
      }
    }
  }

  constexpr std::uint64_t apply(std::uint64_t value) const {
    std::uint64_t result = 0;
    for (std::size_t chunk = 0; chunk < kChunks; ++chunk) {
      // Chunk 0 is the most significant input byte: for 64 input bits its shift is 56, and the
      // last chunk's is 0. OR is enough to combine the parts because each output bit is fed by one
      // table entry, hence by one chunk. Bits of `value` above InBits are masked away.
      result |= m_lookup[chunk][(value >> (InBits - 8 * (chunk + 1))) & 0xFFu];
    }
    return result;
  }

 private:
  static constexpr std::size_t kChunks = InBits / 8;
  // Must start as zeros, because the constructor only ORs bits in.
  std::array<std::array<std::uint64_t, 256>, kChunks> m_lookup{};
};

// Rotates a 28-bit value left within 28 bits.
constexpr std::uint32_t rotate28(std::uint32_t value, unsigned by) {
  // Expects a value below 2^28 and `by` from 1 to 27. The mask removes the bits that have wrapped
  // round to the bottom: 0x8000001 rotated by 1 becomes 0x10000003 and, masked, 0x0000003.
  return ((value << by) | (value >> (28 - by))) & 0x0FFFFFFFu;
}

constexpr bool hasOddParity(std::uint8_t byte) {
  unsigned ones = 0;
  for (unsigned bit = 0; bit < 8; ++bit) {
    ones += (byte >> bit) & 1u;
  }
  return (ones & 1u) != 0;
}

// Assembles the value byte by byte, first byte most significant, so the result does not depend on
// the platform's byte order and `bytes` needs no alignment.
std::uint64_t readBlock(const std::uint8_t* bytes) {
  std::uint64_t value = 0;
  for (int i = 0; i < 8; ++i) {
    value = (value << 8) | bytes[i];
  }
  return value;
}

// The inverse of readBlock; it fills from the last byte because the low byte of `value` belongs
// there.
void writeBlock(std::uint64_t value, std::uint8_t* bytes) {
  for (int i = 7; i >= 0; --i) {
    bytes[i] = static_cast<std::uint8_t>(value & 0xFFu);
    value >>= 8;
  }
}

// A slot indexes roundKeys directly, so the methods that take one test it before any access.
bool validSlot(int slot) { return slot >= 0 && slot < 3; }

}  // namespace

BRDES::~BRDES() {
  // The schedules are key material: leave nothing of them in freed memory.
  OPENSSL_cleanse(roundKeys.data(), sizeof(roundKeys));
}

// --- Key checks -------------------------------------------------------------------------------

bool BRDES::isWeakKey(std::uint64_t key) {
  return std::find(BRCryptoDES::weakDESKeys.begin(), BRCryptoDES::weakDESKeys.end(), key) !=
         BRCryptoDES::weakDESKeys.end();
}

bool BRDES::checkKeyParityBits(std::uint64_t key) {
  // Each of the eight bytes carries its own parity, so a single even byte rejects the whole key.
  for (int i = 0; i < 8; ++i) {
    if (!hasOddParity(static_cast<std::uint8_t>(key >> (8 * i)))) {
      return false;
    }
  }
  return true;
}

std::uint64_t BRDES::setKeyParityBits(std::uint64_t key) {
  std::uint64_t result = 0;
  for (int i = 7; i >= 0; --i) {
    // Clears the lowest bit, then sets it only if the other seven hold an even number of ones:
    // 0x00 becomes 0x01, while 0x03 becomes 0x02. An existing parity bit therefore has no
    // influence on the result.
    auto byte = static_cast<std::uint8_t>((key >> (8 * i)) & 0xFEu);
    if (!hasOddParity(byte)) {
      byte |= 0x01u;
    }
    result = (result << 8) | byte;
  }
  return result;
}

std::uint64_t BRDES::get64BitRand() {
  // Two separate statements fix which draw lands in the high half; within one expression the order
  // of the calls would be unspecified.
  const std::uint64_t high = arc4random();
  const std::uint64_t low = arc4random();
  return (high << 32) | low;
}

// --- Permutations and the round function ------------------------------------------------------

std::uint64_t BRDES::initialPermutation(std::uint64_t value) {
  static constexpr std::array<std::uint8_t, 64> InitialPermutationTable = {
      58, 50, 42, 34, 26, 18, 10, 2,  60, 52, 44, 36, 28, 20, 12, 4,  62, 54, 46, 38, 30, 22,
      14, 6,  64, 56, 48, 40, 32, 24, 16, 8,  57, 49, 41, 33, 25, 17, 9,  1,  59, 51, 43, 35,
      27, 19, 11, 3,  61, 53, 45, 37, 29, 21, 13, 5,  63, 55, 47, 39, 31, 23, 15, 7};
  static constexpr BitPermutation<64, 64> permutation(InitialPermutationTable);
  return permutation.apply(value);
}

// Undoes initialPermutation: that one moves input bit 58 to position 1, and entry 58 of this table
// is 1, which moves it back. The block functions rely on the two cancelling out.
std::uint64_t BRDES::reverseInitialPermutation(std::uint64_t value) {
  static constexpr std::array<std::uint8_t, 64> ReverseInitialPermutationTable = {
      40, 8,  48, 16, 56, 24, 64, 32, 39, 7,  47, 15, 55, 23, 63, 31, 38, 6,  46, 14, 54, 22,
      62, 30, 37, 5,  45, 13, 53, 21, 61, 29, 36, 4,  44, 12, 52, 20, 60, 28, 35, 3,  43, 11,
      51, 19, 59, 27, 34, 2,  42, 10, 50, 18, 58, 26, 33, 1,  41, 9,  49, 17, 57, 25};
  static constexpr BitPermutation<64, 64> permutation(ReverseInitialPermutationTable);
  return permutation.apply(value);
}

namespace {

// The S-boxes followed by P, as one table per S-box: entry v is P applied to the 4-bit output
// of S-box n for the 6-bit group v, placed where S-box n writes.
struct SubstitutionPermutation {
  std::array<std::array<std::uint32_t, 64>, 8> table{};
};

constexpr SubstitutionPermutation makeSubstitutionPermutation(
    const std::array<std::array<std::uint8_t, 64>, 8>& sBoxes,
    const BitPermutation<32, 32>& permutation) {
  SubstitutionPermutation result;
  for (std::size_t n = 0; n < 8; ++n) {
    for (std::uint32_t group = 0; group < 64; ++group) {
      // The outer two bits of the group select the row and the inner four the column. Group 27
      // (binary 011011) gives row 1 and column 13, so it reads entry 1 * 16 + 13 = 29, which is 5
      // in S1.
      const std::uint32_t row = ((group >> 4) & 0x2u) | (group & 0x1u);
      const std::uint32_t column = (group >> 1) & 0xFu;
      const std::uint32_t output = sBoxes[n][row * 16 + column];
      // Places the 4-bit output in the n-th nibble from the top, shift 28 for n = 0 and 0 for n =
      // 7, before the permutation scatters it. Doing this per entry lets f skip a separate
      // permutation step.
      result.table[n][group] =
          static_cast<std::uint32_t>(permutation.apply(output << (28 - 4 * n)));
    }
  }
  return result;
}

}  // namespace

std::uint32_t BRDES::f(std::uint32_t r, std::uint64_t roundKey) {
  // Read in groups of six, neighbouring groups share two input bits: the first takes bits 32 and 1
  // to 5, the second 4 to 9. That is how 32 bits become 48.
  static constexpr std::array<std::uint8_t, 48> ExpandTable = {
      32, 1,  2,  3,  4,  5,  4,  5,  6,  7,  8,  9,  8,  9,  10, 11,
      12, 13, 12, 13, 14, 15, 16, 17, 16, 17, 18, 19, 20, 21, 20, 21,
      22, 23, 24, 25, 24, 25, 26, 27, 28, 29, 28, 29, 30, 31, 32, 1};
  static constexpr std::array<std::uint8_t, 32> PermutationTable = {
      16, 7, 20, 21, 29, 12, 28, 17, 1,  15, 23, 26, 5,  18, 31, 10,
      2,  8, 24, 14, 32, 27, 3,  9,  19, 13, 30, 6,  22, 11, 4,  25};
  static constexpr std::array<std::uint8_t, 64> S1 = {
      14, 4,  13, 1, 2,  15, 11, 8, 3, 10, 6, 12, 5,  9,  0,  7,  0,  15, 7,  4,  14, 2,
      13, 1,  10, 6, 12, 11, 9,  5, 3, 8,  4, 1,  14, 8,  13, 6,  2,  11, 15, 12, 9,  7,
      3,  10, 5,  0, 15, 12, 8,  2, 4, 9,  1, 7,  5,  11, 3,  14, 10, 0,  6,  13};
  static constexpr std::array<std::uint8_t, 64> S2 = {
      15, 1,  8,  14, 6,  11, 3,  4, 9,  7,  2, 13, 12, 0,  5,  10, 3,  13, 4,  7, 15, 2,
      8,  14, 12, 0,  1,  10, 6,  9, 11, 5,  0, 14, 7,  11, 10, 4,  13, 1,  5,  8, 12, 6,
      9,  3,  2,  15, 13, 8,  10, 1, 3,  15, 4, 2,  11, 6,  7,  12, 0,  5,  14, 9};
  static constexpr std::array<std::uint8_t, 64> S3 = {
      10, 0,  9,  14, 6, 3,  15, 5,  1,  13, 12, 7, 11, 4,  2,  8,  13, 7, 0,  9, 3, 4,
      6,  10, 2,  8,  5, 14, 12, 11, 15, 1,  13, 6, 4,  9,  8,  15, 3,  0, 11, 1, 2, 12,
      5,  10, 14, 7,  1, 10, 13, 0,  6,  9,  8,  7, 4,  15, 14, 3,  11, 5, 2,  12};
  static constexpr std::array<std::uint8_t, 64> S4 = {
      7, 13, 14, 3, 0, 6,  9, 10, 1,  2, 8,  5, 11, 12, 4,  15, 13, 8,  11, 5, 6, 15,
      0, 3,  4,  7, 2, 12, 1, 10, 14, 9, 10, 6, 9,  0,  12, 11, 7,  13, 15, 1, 3, 14,
      5, 2,  8,  4, 3, 15, 0, 6,  10, 1, 13, 8, 9,  4,  5,  11, 12, 7,  2,  14};
  static constexpr std::array<std::uint8_t, 64> S5 = {
      2,  12, 4, 1,  7,  10, 11, 6, 8, 5,  3, 15, 13, 0,  14, 9,  14, 11, 2,  12, 4,  7,
      13, 1,  5, 0,  15, 10, 3,  9, 8, 6,  4, 2,  1,  11, 10, 13, 7,  8,  15, 9,  12, 5,
      6,  3,  0, 14, 11, 8,  12, 7, 1, 14, 2, 13, 6,  15, 0,  9,  10, 4,  5,  3};
  static constexpr std::array<std::uint8_t, 64> S6 = {
      12, 1,  10, 15, 9,  2,  6, 8,  0, 13, 3,  4,  14, 7,  5, 11, 10, 15, 4, 2, 7, 12,
      9,  5,  6,  1,  13, 14, 0, 11, 3, 8,  9,  14, 15, 5,  2, 8,  12, 3,  7, 0, 4, 10,
      1,  13, 11, 6,  4,  3,  2, 12, 9, 5,  15, 10, 11, 14, 1, 7,  6,  0,  8, 13};
  static constexpr std::array<std::uint8_t, 64> S7 = {
      4, 11, 2,  14, 15, 0,  8,  13, 3, 12, 9,  7, 5,  10, 6,  1,  13, 0,  11, 7,  4, 9,
      1, 10, 14, 3,  5,  12, 2,  15, 8, 6,  1,  4, 11, 13, 12, 3,  7,  14, 10, 15, 6, 8,
      0, 5,  9,  2,  6,  11, 13, 8,  1, 4,  10, 7, 9,  5,  0,  15, 14, 2,  3,  12};
  static constexpr std::array<std::uint8_t, 64> S8 = {
      13, 2, 8,  4, 6, 15, 11, 1,  10, 9,  3, 14, 5,  0,  12, 7,  1,  15, 13, 8, 10, 3,
      7,  4, 12, 5, 6, 11, 0,  14, 9,  2,  7, 11, 4,  1,  9,  12, 14, 2,  0,  6, 10, 13,
      15, 3, 5,  8, 2, 1,  14, 7,  4,  10, 8, 13, 15, 12, 9,  0,  3,  5,  6,  11};

  static constexpr BitPermutation<32, 48> expansion(ExpandTable);
  // The order of the S-boxes in this list matters: the index decides which six bits a box reads
  // and which nibble it writes.
  static constexpr SubstitutionPermutation substitution = makeSubstitutionPermutation(
      {S1, S2, S3, S4, S5, S6, S7, S8}, BitPermutation<32, 32>(PermutationTable));

  const std::uint64_t mixed = expansion.apply(r) ^ (roundKey & 0xFFFFFFFFFFFFULL);
  std::uint32_t result = 0;
  for (std::size_t n = 0; n < 8; ++n) {
    // Group 0 is in the top six bits, so the shifts run 42, 36, down to 0. Each box owns its own
    // four output bits, so OR joins the results without overlap.
    result |= substitution.table[n][(mixed >> (42 - 6 * n)) & 0x3Fu];
  }
  return result;
}

// --- Key schedule -----------------------------------------------------------------------------

void BRDES::PC1(std::uint64_t key, std::uint32_t& c, std::uint32_t& d) {
  // Positions 8, 16 and so on up to 64, the parity bits, appear in neither table. Keys that differ
  // only in parity therefore produce the same schedule, and the parity tests decide only whether a
  // key is accepted.
  static constexpr std::array<std::uint8_t, 28> PC1TableC = {57, 49, 41, 33, 25, 17, 9,  1,  58, 50,
                                                             42, 34, 26, 18, 10, 2,  59, 51, 43, 35,
                                                             27, 19, 11, 3,  60, 52, 44, 36};
  static constexpr std::array<std::uint8_t, 28> PC1TableD = {63, 55, 47, 39, 31, 23, 15, 7,  62, 54,
                                                             46, 38, 30, 22, 14, 6,  61, 53, 45, 37,
                                                             29, 21, 13, 5,  28, 20, 12, 4};
  static constexpr BitPermutation<64, 28> choiceC(PC1TableC);
  static constexpr BitPermutation<64, 28> choiceD(PC1TableD);
  c = static_cast<std::uint32_t>(choiceC.apply(key));
  d = static_cast<std::uint32_t>(choiceD.apply(key));
}

std::uint64_t BRDES::PC2(std::uint32_t c, std::uint32_t d) {
  static constexpr std::array<std::uint8_t, 48> PC2Table = {
      14, 17, 11, 24, 1,  5,  3,  28, 15, 6,  21, 10, 23, 19, 12, 4,
      26, 8,  16, 7,  27, 20, 13, 2,  41, 52, 31, 37, 47, 55, 30, 40,
      51, 45, 33, 48, 44, 49, 39, 56, 34, 53, 46, 42, 50, 36, 29, 32};
  static constexpr BitPermutation<56, 48> choice(PC2Table);
  // PC2Table counts positions across the joined halves: C supplies 1 to 28 and D 29 to 56. The
  // masks keep stray high bits of one half out of the other.
  const std::uint64_t cd = (std::uint64_t{c & 0x0FFFFFFFu} << 28) | (d & 0x0FFFFFFFu);
  return choice.apply(cd);
}

void BRDES::computeRoundKeys(std::uint64_t key, int slot) {
  if (!validSlot(slot)) {
    return;
  }
  // The shifts add up to 28, so both halves are back at their starting value after round 16.
  static constexpr std::array<std::uint8_t, 16> shifts = {1, 1, 2, 2, 2, 2, 2, 2,
                                                          1, 2, 2, 2, 2, 2, 2, 1};
  std::uint32_t c = 0;
  std::uint32_t d = 0;
  PC1(key, c, d);
  for (std::size_t round = 0; round < 16; ++round) {
    // The rotations accumulate: each round continues from the halves the previous one left, so
    // round keys cannot be computed out of order this way.
    c = rotate28(c, shifts[round]);
    d = rotate28(d, shifts[round]);
    roundKeys[slot][round] = PC2(c, d);
  }
}

// --- Blocks -----------------------------------------------------------------------------------

std::uint64_t BRDES::encryptBlock(std::uint64_t block, int slot) const {
  // A slot outside 0 to 2 hands the block back unchanged. A valid slot that was not filled holds
  // zeros as round keys.
  if (!validSlot(slot)) {
    return block;
  }
  const std::uint64_t permuted = initialPermutation(block);
  auto left = static_cast<std::uint32_t>(permuted >> 32);
  auto right = static_cast<std::uint32_t>(permuted);
  for (std::size_t round = 0; round < 16; ++round) {
    // Kept in a temporary because the old right half is still needed as the new left half.
    const std::uint32_t next = left ^ f(right, roundKeys[slot][round]);
    left = right;
    right = next;
  }
  // The halves go in swapped, right half on top. This cancels the exchange made by the last round,
  // so decryptBlock can run the same steps with only the key order reversed.
  return reverseInitialPermutation((std::uint64_t{right} << 32) | left);
}

std::uint64_t BRDES::decryptBlock(std::uint64_t block, int slot) const {
  if (!validSlot(slot)) {
    return block;
  }
  const std::uint64_t permuted = initialPermutation(block);
  auto left = static_cast<std::uint32_t>(permuted >> 32);
  auto right = static_cast<std::uint32_t>(permuted);
  // The condition compares first and then decrements, so the body sees 15 down to 0. Writing it as
  // round >= 0 would never end, since the counter is unsigned.
  for (std::size_t round = 16; round-- > 0;) {
    const std::uint32_t next = left ^ f(right, roundKeys[slot][round]);
    left = right;
    right = next;
  }
  return reverseInitialPermutation((std::uint64_t{right} << 32) | left);
}

// --- Buffers ----------------------------------------------------------------------------------

template <typename Transform>
void BRDES::processBlocks(const std::uint8_t* input, std::uint64_t length, std::int32_t mode,
                          std::uint64_t iv, bool encrypting, std::uint8_t* output,
                          Transform transform) {
  // Holds what the next block is XORed with in CBC: the IV at first, afterwards the previous
  // ciphertext block. ECB ignores it, and with it the IV. The callers have checked that `length`
  // is a multiple of 8; a length of 0 runs no iteration.
  std::uint64_t chain = iv;
  for (std::uint64_t offset = 0; offset < length; offset += 8) {
    // Read before writing: `output` may be `input`.
    const std::uint64_t in = readBlock(input + offset);
    std::uint64_t out = 0;
    if (mode != kModeCBC) {
      out = transform(in);
    } else if (encrypting) {
      // Encryption mixes the chain in before the cipher and then chains on its own output, so each
      // block depends on all the blocks before it.
      out = transform(in ^ chain);
      chain = out;
    } else {
      // Decryption removes the chain after the cipher and chains on the ciphertext it read. That
      // has to come from `in`, because an in-place write replaces the block in the buffer.
      out = transform(in) ^ chain;
      chain = in;
    }
    writeBlock(out, output + offset);
  }
}

bool BRDES::encrypt(const std::uint8_t* input, std::uint64_t length, std::uint64_t key,
                    std::int32_t mode, std::uint64_t iv, std::uint8_t* output) {
  // The weak-key list holds odd-parity forms only. Because wrong parity is refused first, a weak
  // key with altered parity bits does not get past this test either. An empty input with an
  // acceptable key succeeds and writes nothing.
  if (length % 8 != 0 || !checkKeyParityBits(key) || isWeakKey(key)) {
    return false;
  }
  computeRoundKeys(key, 0);
  processBlocks(input, length, mode, iv, true, output,
                [this](std::uint64_t block) { return encryptBlock(block, 0); });
  return true;
}

bool BRDES::decrypt(const std::uint8_t* input, std::uint64_t length, std::uint64_t key,
                    std::int32_t mode, std::uint64_t iv, std::uint8_t* output) {
  // Weak keys are accepted here, so data already encrypted under one can still be read.
  if (length % 8 != 0 || !checkKeyParityBits(key)) {
    return false;
  }
  computeRoundKeys(key, 0);
  processBlocks(input, length, mode, iv, false, output,
                [this](std::uint64_t block) { return decryptBlock(block, 0); });
  return true;
}

bool BRDES::twoKeyTripleDESencrypt(const std::uint8_t* input, std::uint64_t length,
                                   std::uint64_t key1, std::uint64_t key2, std::int32_t mode,
                                   std::uint64_t iv, std::uint8_t* output) {
  // Equal keys are refused because the middle decryption would undo the first encryption and leave
  // single DES.
  if (length % 8 != 0 || isWeakKey(key1) || isWeakKey(key2) || key1 == key2) {
    return false;
  }
  computeRoundKeys(key1, 0);
  computeRoundKeys(key2, 1);
  processBlocks(input, length, mode, iv, true, output, [this](std::uint64_t block) {
    // The three passes form one transform, so in CBC the chain is applied once around all of them
    // and not between them.
    return encryptBlock(decryptBlock(encryptBlock(block, 0), 1), 0);
  });
  return true;
}

bool BRDES::twoKeyTripleDESdecrypt(const std::uint8_t* input, std::uint64_t length,
                                   std::uint64_t key1, std::uint64_t key2, std::int32_t mode,
                                   std::uint64_t iv, std::uint8_t* output) {
  if (length % 8 != 0) {
    return false;
  }
  computeRoundKeys(key1, 0);
  computeRoundKeys(key2, 1);
  processBlocks(input, length, mode, iv, false, output, [this](std::uint64_t block) {
    // Undoes the encryption from the outside in: the last pass used slot 0, so slot 0 is reversed
    // first, then slot 1, then slot 0 again.
    return decryptBlock(encryptBlock(decryptBlock(block, 0), 1), 0);
  });
  return true;
}

bool BRDES::threeKeyTripleDESencrypt(const std::uint8_t* input, std::uint64_t length,
                                     std::uint64_t key1, std::uint64_t key2, std::uint64_t key3,
                                     std::int32_t mode, std::uint64_t iv, std::uint8_t* output) {
  // If key2 equals key1 or key3, two neighbouring passes cancel and single DES remains; if key1
  // equals key3, only the two-key scheme is left. Since parity has already been checked, keys that
  // agree in their 56 effective bits are also equal as 64-bit values, so plain comparison finds
  // them.
  if (length % 8 != 0 || !checkKeyParityBits(key1) || !checkKeyParityBits(key2) ||
      !checkKeyParityBits(key3) || isWeakKey(key1) || isWeakKey(key2) || isWeakKey(key3) ||
      key1 == key2 || key1 == key3 || key2 == key3) {
    return false;
  }
  computeRoundKeys(key1, 0);
  computeRoundKeys(key2, 1);
  computeRoundKeys(key3, 2);
  processBlocks(input, length, mode, iv, true, output, [this](std::uint64_t block) {
    // Each pass has its own slot, so all three schedules must be in place before the first block.
    return encryptBlock(decryptBlock(encryptBlock(block, 0), 1), 2);
  });
  return true;
}

bool BRDES::threeKeyTripleDESdecrypt(const std::uint8_t* input, std::uint64_t length,
                                     std::uint64_t key1, std::uint64_t key2, std::uint64_t key3,
                                     std::int32_t mode, std::uint64_t iv, std::uint8_t* output) {
  if (length % 8 != 0) {
    return false;
  }
  computeRoundKeys(key1, 0);
  computeRoundKeys(key2, 1);
  computeRoundKeys(key3, 2);
  processBlocks(input, length, mode, iv, false, output, [this](std::uint64_t block) {
    // The slots run 2, 1, 0, the reverse of encryption, with each pass replaced by its opposite.
    return decryptBlock(encryptBlock(decryptBlock(block, 2), 1), 0);
  });
  return true;
}
