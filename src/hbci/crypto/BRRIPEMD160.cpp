/*
 * Runs the RIPEMD-160 block step and the final padding on a state that the caller owns and keeps
 * between calls. A caller sets the state with one of the two init functions, passes each full
 * 64-byte block to compress in message order, and ends with one MDfinish call for what is left.
 * The digest is then the five words in the state. The tables drive compress, which runs two
 * separate 80-step lines over the same block and folds both into the old state.
 */
#include "BRRIPEMD160.h"

#include <bit>

namespace BRRIPEMD160 {

namespace {

constexpr std::uint32_t f1(std::uint32_t x, std::uint32_t y, std::uint32_t z) { return x ^ y ^ z; }
constexpr std::uint32_t f2(std::uint32_t x, std::uint32_t y, std::uint32_t z) {
  return (x & y) | (~x & z);
}
constexpr std::uint32_t f3(std::uint32_t x, std::uint32_t y, std::uint32_t z) {
  return (x | ~y) ^ z;
}
constexpr std::uint32_t f4(std::uint32_t x, std::uint32_t y, std::uint32_t z) {
  return (x & z) | (y & ~z);
}
constexpr std::uint32_t f5(std::uint32_t x, std::uint32_t y, std::uint32_t z) {
  return x ^ (y | ~z);
}

// The selection function of round `round` (0..4) of a line; the right line runs them backwards.
constexpr std::uint32_t select(unsigned round, std::uint32_t x, std::uint32_t y, std::uint32_t z) {
  switch (round) {
    case 0:
      return f1(x, y, z);
    case 1:
      return f2(x, y, z);
    case 2:
      return f3(x, y, z);
    case 3:
      return f4(x, y, z);
    default:
      return f5(x, y, z);
  }
}

// Message word read at each step, for the left and then the right line. Each row is one round and
// holds every index from 0 to 15 once, so a round uses the whole block.
constexpr std::array<std::uint8_t, 80> kWordLeft = {
    0, 1,  2,  3,  4,  5,  6,  7,  8,  9, 10, 11, 12, 13, 14, 15,  //
    7, 4,  13, 1,  10, 6,  15, 3,  12, 0, 9,  5,  2,  14, 11, 8,   //
    3, 10, 14, 4,  9,  15, 8,  1,  2,  7, 0,  6,  13, 11, 5,  12,  //
    1, 9,  11, 10, 0,  8,  12, 4,  13, 3, 7,  15, 14, 5,  6,  2,   //
    4, 0,  5,  9,  7,  12, 2,  10, 14, 1, 3,  8,  11, 6,  15, 13};
constexpr std::array<std::uint8_t, 80> kWordRight = {
    5,  14, 7,  0, 9, 2,  11, 4,  13, 6,  15, 8,  1,  10, 3,  12,  //
    6,  11, 3,  7, 0, 13, 5,  10, 14, 15, 8,  12, 4,  9,  1,  2,   //
    15, 5,  1,  3, 7, 14, 6,  9,  11, 8,  12, 2,  10, 0,  4,  13,  //
    8,  6,  4,  1, 3, 11, 15, 0,  5,  12, 2,  13, 9,  7,  10, 14,  //
    12, 15, 10, 4, 1, 5,  8,  7,  6,  2,  13, 14, 0,  3,  9,  11};
// Left rotation for each step, in the same row layout; the values stay between 5 and 15.
constexpr std::array<std::uint8_t, 80> kShiftLeft = {
    11, 14, 15, 12, 5,  8,  7,  9,  11, 13, 14, 15, 6,  7,  9,  8,   //
    7,  6,  8,  13, 11, 9,  7,  15, 7,  12, 15, 9,  11, 7,  13, 12,  //
    11, 13, 6,  7,  14, 9,  13, 15, 14, 8,  13, 6,  5,  12, 7,  5,   //
    11, 12, 14, 15, 14, 15, 9,  8,  9,  14, 5,  6,  8,  6,  5,  12,  //
    9,  15, 5,  11, 6,  8,  13, 12, 5,  12, 13, 14, 11, 8,  5,  6};
constexpr std::array<std::uint8_t, 80> kShiftRight = {
    8,  9,  9,  11, 13, 15, 15, 5,  7,  7,  8,  11, 14, 14, 12, 6,   //
    9,  13, 15, 7,  12, 8,  9,  11, 7,  7,  12, 7,  6,  15, 13, 11,  //
    9,  7,  15, 11, 8,  6,  6,  14, 12, 13, 5,  14, 13, 13, 7,  5,   //
    15, 5,  8,  11, 14, 14, 6,  14, 6,  9,  12, 9,  12, 5,  15, 8,   //
    8,  5,  12, 9,  12, 5,  14, 6,  8,  13, 6,  5,  15, 13, 11, 11};
constexpr std::array<std::uint32_t, 5> kConstantLeft = {0x00000000u, 0x5A827999u, 0x6ED9EBA1u,
                                                        0x8F1BBCDCu, 0xA953FD4Eu};
constexpr std::array<std::uint32_t, 5> kConstantRight = {0x50A28BE6u, 0x5C4DD124u, 0x6D703EF3u,
                                                         0x7A6D76E9u, 0x00000000u};

}  // namespace

void MDinit(State& state) {
  state = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u, 0xC3D2E1F0u};
}

void MDinitWithIV(State& state, std::uint32_t h0, std::uint32_t h1, std::uint32_t h2,
                  std::uint32_t h3, std::uint32_t h4) {
  state = {h0, h1, h2, h3, h4};
}

void compress(State& state, const Block& block) {
  std::uint32_t al = state[0], bl = state[1], cl = state[2], dl = state[3], el = state[4];
  // Both lines start from the same chaining value. The state itself stays untouched until the end,
  // because the final mixing still needs its old words.
  std::uint32_t ar = al, br = bl, cr = cl, dr = dl, er = el;
  for (unsigned step = 0; step < 80; ++step) {
    // Step 20 gives round 1: the left line then uses f2 and the right line, through 4 - 1 = 3,
    // uses f4.
    const unsigned round = step / 16;
    std::uint32_t t =
        std::rotl(al + select(round, bl, cl, dl) + block[kWordLeft[step]] + kConstantLeft[round],
                  kShiftLeft[step]) +
        el;
    // The order of these moves matters: each variable is read before it is overwritten.
    al = el;
    el = dl;
    dl = std::rotl(cl, 10);
    cl = bl;
    bl = t;

    t = std::rotl(
            ar + select(4 - round, br, cr, dr) + block[kWordRight[step]] + kConstantRight[round],
            kShiftRight[step]) +
        er;
    ar = er;
    er = dr;
    dr = std::rotl(cr, 10);
    cr = br;
    br = t;
  }
  // The new first word waits in t, since the old state[0] is still needed for state[4].
  const std::uint32_t t = state[1] + cl + dr;
  state[1] = state[2] + dl + er;
  state[2] = state[3] + el + ar;
  state[3] = state[4] + al + br;
  state[4] = state[0] + bl + cr;
  state[0] = t;
}

// Must be called even when the length is a multiple of 64: tail is then not read, but a padding
// block still follows.
void MDfinish(State& state, const std::uint8_t* tail, std::uint32_t lengthLow,
              std::uint32_t lengthHigh) {
  Block block{};
  const std::uint32_t tailLength = lengthLow & 63u;
  for (std::uint32_t i = 0; i < tailLength; ++i) {
    // Byte 5, for example, lands in word 1, shifted left by 8.
    block[i >> 2] ^= std::uint32_t{tail[i]} << (8 * (i & 3u));
  }
  // The 1 bit that ends the message.
  block[(lengthLow >> 2) & 15u] ^= std::uint32_t{1} << (8 * (lengthLow & 3u) + 7);
  // Up to 55 bytes plus the marker byte fill at most words 0 to 13. With 56 the marker already
  // falls into word 14, where the length belongs.
  if (tailLength > 55) {
    // No room for the length in this block: it goes into one more.
    compress(state, block);
    block = {};
  }
  // The length is stored in bits as a 64-bit number, low word first. The three bits that the shift
  // pushes out of lengthLow move into word 15: 0x20000000 bytes give word 14 = 0 and word 15 = 1
  // when lengthHigh is 0.
  block[14] = lengthLow << 3;
  block[15] = (lengthLow >> 29) | (lengthHigh << 3);
  compress(state, block);
}

}  // namespace BRRIPEMD160
