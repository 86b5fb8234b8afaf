/*
 * Exercises the BRDES cipher from single blocks up to whole buffers. At block level a test loads a
 * round-key slot with computeRoundKeys and then passes the slot number to encryptBlock or
 * decryptBlock. At buffer level one call takes keys, mode, IV, length and output, and reports
 * refusal through its bool result. Results are judged by published vectors, by algebraic
 * properties of DES, by hand-built chaining and by OpenSSL. The random tests use fixed seeds, so a
 * failing round can be repeated.
 */
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <vector>

#include "BRDES.h"
#include "FixtureLines.h"

namespace {

// Reads eight bytes as a big-endian number, so the bytes 01 02 ... 08 give 0x0102030405060708. The
// caller must guarantee eight readable bytes, because no length is passed.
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
    // A fresh object for each row keeps round keys of the previous row from hiding a faulty key
    // schedule. Slot 0 must be filled before the block calls, which receive only the slot number
    // and no key.
    BRDES des;
    des.computeRoundKeys(row.key, 0);
    EXPECT_EQ(des.encryptBlock(row.plain, 0), row.cipher);
    EXPECT_EQ(des.decryptBlock(row.cipher, 0), row.plain);
  }
}

// The variable-plaintext, variable-key and substitution-table tables of the DES validation
// tests (des_kat_vectors.txt): every bit of IP, E, P, PC-1, PC-2 and every S-box row is hit.
TEST(BRDES, ValidationTables) {
  const auto rows = kvtest::fixtureRows(QStringLiteral("des_kat_vectors.txt"));
  // The exact count stops a shortened or empty fixture from passing just because the loop has
  // little or nothing to do.
  ASSERT_EQ(rows.size(), 139u);
  for (const QStringList& row : rows) {
    SCOPED_TRACE(row.join(QLatin1Char(' ')).toStdString());
    // The columns are key, plaintext and ciphertext in hex. toULongLong yields 0 for text it
    // cannot parse, and the null pointer means that such a failure is not reported separately.
    const std::uint64_t key = row.at(0).toULongLong(nullptr, 16);
    const std::uint64_t plain = row.at(1).toULongLong(nullptr, 16);
    const std::uint64_t cipher = row.at(2).toULongLong(nullptr, 16);
    BRDES des;
    des.computeRoundKeys(key, 0);
    EXPECT_EQ(des.encryptBlock(plain, 0), cipher);
    EXPECT_EQ(des.decryptBlock(cipher, 0), plain);
  }
}

// NIST SP 800-67 sample: three-key TDEA in ECB mode over three blocks.
TEST(BRDES, ThreeKeyKnownAnswer) {
  // The spelling "qufck" belongs to the sample. Correcting it would change the first block, which
  // would then no longer match expected[0].
  const std::vector<std::uint8_t> plain = {'T', 'h', 'e', ' ', 'q', 'u', 'f', 'c',
                                           'k', ' ', 'b', 'r', 'o', 'w', 'n', ' ',
                                           'f', 'o', 'x', ' ', 'j', 'u', 'm', 'p'};
  const std::vector<std::uint64_t> expected = {0xA826FD8CE53B855FULL, 0xCCE21C8112256FE6ULL,
                                               0x68D5C05DD9B6B900ULL};
  std::vector<std::uint8_t> out(plain.size());
  BRDES des;
  // Mode 0 is ECB, so each 8-byte block is transformed on its own and can be compared with its own
  // expected value.
  ASSERT_TRUE(des.threeKeyTripleDESencrypt(plain.data(), plain.size(), 0x0123456789ABCDEFULL,
                                           0x23456789ABCDEF01ULL, 0x456789ABCDEF0123ULL, 0, 0,
                                           out.data()));
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(value(out.data() + 8 * i), expected[i]) << i;
  }
}

// These three keys have odd parity in every byte and differ from each other, so all six buffer
// operations accept them. Key 2 is the bitwise complement of key 1, and key 3 is key 1 with its
// halves swapped.
constexpr std::uint64_t kDesKey1 = 0x0123456789ABCDEFULL;
constexpr std::uint64_t kDesKey2 = 0xFEDCBA9876543210ULL;
constexpr std::uint64_t kDesKey3 = 0x89ABCDEF01234567ULL;
// Key 1 with its first byte changed from 01 to 00. That byte now has an even number of set bits,
// which is enough to break the parity rule.
constexpr std::uint64_t kWrongParity = 0x0023456789ABCDEFULL;

// The semantic property that makes the listed keys weak: encrypting twice with a weak key, or
// once with each key of a semi-weak pair, gives the plaintext back. This checks the table
// against the cipher rather than against a copy of itself.
TEST(BRDES, WeakKeysAreWeakInEffect) {
  const std::uint64_t plain = 0x4E6F772069732074ULL;
  const auto& keys = BRCryptoDES::weakDESKeys;
  // The table order matters here: entries 0 to 3 are keys that undo themselves, and entries 4 to
  // 15 are pairs stored side by side, hence the step of 2 in the second loop.
  for (std::size_t i = 0; i < 4; ++i) {
    BRDES des;
    des.computeRoundKeys(keys[i], 0);
    EXPECT_EQ(des.encryptBlock(des.encryptBlock(plain, 0), 0), plain) << i;
  }
  for (std::size_t i = 4; i < 16; i += 2) {
    BRDES des;
    des.computeRoundKeys(keys[i], 0);
    // The partner key goes into slot 1 so that both key schedules are available at the same time.
    des.computeRoundKeys(keys[i + 1], 1);
    // Without this check a cipher that returned its input unchanged would also pass the round trip
    // on the next line.
    EXPECT_NE(des.encryptBlock(plain, 0), plain);
    EXPECT_EQ(des.encryptBlock(des.encryptBlock(plain, 0), 1), plain) << i;
    EXPECT_TRUE(BRDES::checkKeyParityBits(keys[i]));
    EXPECT_TRUE(BRDES::checkKeyParityBits(keys[i + 1]));
  }
}

TEST(BRDES, KeyParityAndWeakKeys) {
  EXPECT_FALSE(BRDES::isWeakKey(0));
  EXPECT_TRUE(BRDES::isWeakKey(0x0101010101010101ULL));
  // Parity is made odd through the lowest bit of each byte: 00 has no set bit and becomes 01,
  // while FF has eight and becomes FE with seven.
  EXPECT_EQ(BRDES::setKeyParityBits(0), 0x0101010101010101ULL);
  EXPECT_EQ(BRDES::setKeyParityBits(~std::uint64_t{0}), 0xFEFEFEFEFEFEFEFEULL);
  EXPECT_EQ(BRDES::setKeyParityBits(kDesKey1), kDesKey1);
  EXPECT_TRUE(BRDES::checkKeyParityBits(kDesKey1));
  EXPECT_FALSE(BRDES::checkKeyParityBits(kWrongParity));
  std::mt19937_64 random(7);
  for (int i = 0; i < 1000; ++i) {
    const std::uint64_t key = random();
    const std::uint64_t adjusted = BRDES::setKeyParityBits(key);
    EXPECT_TRUE(BRDES::checkKeyParityBits(adjusted));
    // The mask drops the lowest bit of each byte, the only one setKeyParityBits may change. The
    // other 56 bits must survive.
    EXPECT_EQ(adjusted & 0xFEFEFEFEFEFEFEFEULL, key & 0xFEFEFEFEFEFEFEFEULL);
  }
}

using BufferOperation =
    std::function<bool(BRDES&, const std::uint8_t*, std::uint64_t, std::uint8_t*)>;

// Gives the six buffer operations one common signature, so a test can run them all in a single
// loop and name the one that failed.
struct NamedOperation {
  const char* name;
  BufferOperation run;
};

// Binds keys, mode and a fixed IV into six callables. They capture by value and so stay valid
// after this function returns. The order must match the accepted array in the refusal table, which
// is indexed by position. Single DES uses only k1, and the 2-key operations ignore k3.
std::vector<NamedOperation> operationsWithKeys(std::uint64_t k1, std::uint64_t k2, std::uint64_t k3,
                                               std::int32_t mode) {
  const std::uint64_t iv = 0x1122334455667788ULL;
  return {
      {"encrypt",
       [=](BRDES& d, auto in, auto n, auto out) { return d.encrypt(in, n, k1, mode, iv, out); }},
      {"decrypt",
       [=](BRDES& d, auto in, auto n, auto out) { return d.decrypt(in, n, k1, mode, iv, out); }},
      {"2-key encrypt",
       [=](BRDES& d, auto in, auto n, auto out) {
         return d.twoKeyTripleDESencrypt(in, n, k1, k2, mode, iv, out);
       }},
      {"2-key decrypt",
       [=](BRDES& d, auto in, auto n, auto out) {
         return d.twoKeyTripleDESdecrypt(in, n, k1, k2, mode, iv, out);
       }},
      {"3-key encrypt",
       [=](BRDES& d, auto in, auto n, auto out) {
         return d.threeKeyTripleDESencrypt(in, n, k1, k2, k3, mode, iv, out);
       }},
      {"3-key decrypt",
       [=](BRDES& d, auto in, auto n, auto out) {
         return d.threeKeyTripleDESdecrypt(in, n, k1, k2, k3, mode, iv, out);
       }},
  };
}

TEST(BRDES, LengthsAndRefusalsLeaveOutputUntouched) {
  const std::vector<std::uint8_t> input(16, 0x42);
  for (const NamedOperation& op :
       operationsWithKeys(kDesKey1, kDesKey2, kDesKey3, BRDES::kModeCBC)) {
    SCOPED_TRACE(op.name);
    // 0xEE is a filler that reveals any write to the output of a refused or empty operation.
    std::vector<std::uint8_t> output(16, 0xEE);
    BRDES des;
    // 12 is not a multiple of the 8-byte block and is refused, whereas a length of 0 counts as
    // success and writes nothing.
    EXPECT_FALSE(op.run(des, input.data(), 12, output.data()));
    EXPECT_EQ(output, std::vector<std::uint8_t>(16, 0xEE));
    EXPECT_TRUE(op.run(des, input.data(), 0, output.data()));
    EXPECT_EQ(output, std::vector<std::uint8_t>(16, 0xEE));
    EXPECT_TRUE(op.run(des, input.data(), 16, output.data()));
  }

  // Which operations refuse which keys.
  struct Refusal {
    const char* label;
    std::uint64_t k1, k2, k3;
    std::array<bool, 6> accepted;  // encrypt, decrypt, 2-key enc/dec, 3-key enc/dec
  };
  // Encryption is the strict side: each operation rejects weak keys and equal neighbouring keys
  // among those it uses, and the 3-key form also rejects wrong parity. Decryption still accepts
  // weak or repeated keys; in this table it refuses only wrong parity in single DES.
  const Refusal refusals[] = {
      {"wrong parity", kWrongParity, kDesKey2, kDesKey3, {false, false, true, true, false, true}},
      {"weak key1",
       0x1F1F1F1F0E0E0E0EULL,
       kDesKey2,
       kDesKey3,
       {false, true, false, true, false, true}},
      {"weak key2",
       kDesKey1,
       0xE001E001F101F101ULL,
       kDesKey3,
       {true, true, false, true, false, true}},
      {"weak key3",
       kDesKey1,
       kDesKey2,
       0xFEFEFEFEFEFEFEFEULL,
       {true, true, true, true, false, true}},
      {"key1 = key2", kDesKey1, kDesKey1, kDesKey3, {true, true, false, true, false, true}},
      {"key2 = key3", kDesKey1, kDesKey2, kDesKey2, {true, true, true, true, false, true}},
  };
  for (const Refusal& r : refusals) {
    const auto ops = operationsWithKeys(r.k1, r.k2, r.k3, 0);
    for (std::size_t i = 0; i < ops.size(); ++i) {
      SCOPED_TRACE(::testing::Message() << r.label << ", " << ops[i].name);
      std::vector<std::uint8_t> output(16, 0xEE);
      BRDES des;
      EXPECT_EQ(ops[i].run(des, input.data(), 16, output.data()), r.accepted[i]);
      // A refusal has to come before the first write, so the filler must still be complete.
      if (!r.accepted[i]) {
        EXPECT_EQ(output, std::vector<std::uint8_t>(16, 0xEE));
      }
    }
  }
}

// Two-key decryption is decrypt, encrypt, decrypt. With equal keys the first two steps cancel and
// a single decryption remains. The property is tested on decryption because 2-key encryption
// refuses equal keys.
TEST(BRDES, EqualKeysDecryptLikeSingleDES) {
  const std::vector<std::uint8_t> input = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  std::vector<std::uint8_t> triple(16), single(16);
  BRDES des;
  ASSERT_TRUE(
      des.twoKeyTripleDESdecrypt(input.data(), 16, kDesKey1, kDesKey1, 1, 99, triple.data()));
  ASSERT_TRUE(des.decrypt(input.data(), 16, kDesKey1, 1, 99, single.data()));
  EXPECT_EQ(triple, single);
}

TEST(BRDES, ModesChainAsExpected) {
  // The first two blocks are identical and the third differs in its first byte. Equal blocks must
  // give equal ciphertext in ECB and different ciphertext in CBC.
  std::vector<std::uint8_t> plain(24, 0x5A);
  plain[16] = 0x00;
  const std::uint64_t iv = 0x0F1E2D3C4B5A6978ULL;
  std::vector<std::uint8_t> ecb(24), cbc(24), back(24);
  BRDES des;
  ASSERT_TRUE(des.twoKeyTripleDESencrypt(plain.data(), 24, kDesKey1, kDesKey2, 0, iv, ecb.data()));
  ASSERT_TRUE(des.twoKeyTripleDESencrypt(plain.data(), 24, kDesKey1, kDesKey2, 1, iv, cbc.data()));
  EXPECT_EQ(value(ecb.data()), value(ecb.data() + 8));
  EXPECT_NE(value(cbc.data()), value(cbc.data() + 8));
  // CBC is outer chaining over the whole three-step transform.
  BRDES block;
  block.computeRoundKeys(kDesKey1, 0);
  block.computeRoundKeys(kDesKey2, 1);
  // Rebuilds the 2-key transform from single blocks, with key 1 in slot 0 and key 2 in slot 1, to
  // have a reference that does not go through the buffer code.
  const auto ede = [&](std::uint64_t x) {
    return block.encryptBlock(block.decryptBlock(block.encryptBlock(x, 0), 1), 0);
  };
  // The first block is mixed with the IV, the second with the first ciphertext block.
  EXPECT_EQ(value(cbc.data()), ede(value(plain.data()) ^ iv));
  EXPECT_EQ(value(cbc.data() + 8), ede(value(plain.data() + 8) ^ value(cbc.data())));
  ASSERT_TRUE(des.twoKeyTripleDESdecrypt(cbc.data(), 24, kDesKey1, kDesKey2, 1, iv, back.data()));
  EXPECT_EQ(back, plain);
  // In place, as the chaining reads each block before it is overwritten.
  std::vector<std::uint8_t> inPlace = cbc;
  ASSERT_TRUE(
      des.twoKeyTripleDESdecrypt(inPlace.data(), 24, kDesKey1, kDesKey2, 1, iv, inPlace.data()));
  EXPECT_EQ(inPlace, plain);
}

// Lets unique_ptr release the OpenSSL context even when an ASSERT leaves the test early.
struct CipherContextDeleter {
  void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};

// Random keys and blocks against OpenSSL's triple DES (a second, independent implementation).
TEST(BRDES, AgreesWithOpensslOnRandomKeys) {
  std::mt19937_64 random(20261213);
  for (int i = 0; i < 300; ++i) {
    std::uint64_t k[3];
    for (auto& key : k) {
      // Parity is set before the weak-key check because the listed weak keys carry their parity
      // bits. Weak keys are drawn again, as 3-key encryption would refuse them.
      do {
        key = BRDES::setKeyParityBits(random());
      } while (BRDES::isWeakKey(key));
    }
    // Equal neighbouring keys would be refused and fail the ASSERT below, so a round with any
    // repeated key is skipped.
    if (k[0] == k[1] || k[0] == k[2] || k[1] == k[2]) {
      continue;
    }
    std::vector<std::uint8_t> plain(32);
    for (auto& byte : plain) {
      byte = static_cast<std::uint8_t>(random());
    }
    std::vector<std::uint8_t> ours(32), theirs(32);
    BRDES des;
    ASSERT_TRUE(
        des.threeKeyTripleDESencrypt(plain.data(), 32, k[0], k[1], k[2], 0, 0, ours.data()));

    std::uint8_t keyBytes[24];
    for (int j = 0; j < 24; ++j) {
      // Writes each key most significant byte first, the reverse of value(): j = 0 shifts by 56, j
      // = 7 by 0, and j = 8 starts the second key.
      keyBytes[j] = static_cast<std::uint8_t>(k[j / 8] >> (56 - 8 * (j % 8)));
    }
    const std::unique_ptr<EVP_CIPHER_CTX, CipherContextDeleter> ctx(EVP_CIPHER_CTX_new());
    int written = 0;
    ASSERT_EQ(EVP_EncryptInit_ex(ctx.get(), EVP_des_ede3_ecb(), nullptr, keyBytes, nullptr), 1);
    // The input is exactly four blocks. With padding off no further block belongs to the result,
    // so no final call is needed.
    EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
    ASSERT_EQ(EVP_EncryptUpdate(ctx.get(), theirs.data(), &written, plain.data(), 32), 1);
    ASSERT_EQ(written, 32);
    EXPECT_EQ(ours, theirs) << i;

    // And back.
    std::vector<std::uint8_t> back(32);
    // The same object has just encrypted, so decryption must not depend on round keys left over
    // from that call.
    ASSERT_TRUE(des.threeKeyTripleDESdecrypt(ours.data(), 32, k[0], k[1], k[2], 0, 0, back.data()));
    EXPECT_EQ(back, plain);
  }
}

}  // namespace
