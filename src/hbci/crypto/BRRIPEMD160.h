#pragma once

#include <array>
#include <cstdint>

// RIPEMD-160 (ISO/IEC 10118-3) as plain functions on a caller-owned chaining state, so that a
// caller may start from a chaining value of its own instead of the standard's initial value.
namespace BRRIPEMD160 {

// Chaining state: the five 32-bit words h0 to h4.
using State = std::array<std::uint32_t, 5>;
// One message block: sixteen 32-bit words, word i made of bytes 4i..4i+3, least significant
// byte first.
using Block = std::array<std::uint32_t, 16>;

// Sets the state to the standard's initial value.
void MDinit(State& state);
// Sets the state to a caller's chaining value.
void MDinitWithIV(State& state, std::uint32_t h0, std::uint32_t h1, std::uint32_t h2,
                  std::uint32_t h3, std::uint32_t h4);
// Applies the compression function to one block.
void compress(State& state, const Block& block);
// Pads and compresses the unprocessed tail of the message. `tail` holds the last
// (lengthLow mod 64) bytes; the total message length in bytes is lengthHigh * 2^32 + lengthLow.
void MDfinish(State& state, const std::uint8_t* tail, std::uint32_t lengthLow,
              std::uint32_t lengthHigh);

}  // namespace BRRIPEMD160
