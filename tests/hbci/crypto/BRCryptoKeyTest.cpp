/*
 * Checks how BRCrypto reads, tests, corrects and generates DES keys, how it pads data and how it
 * collects errors. The key tests work on both forms in use, eight bytes and a 64-bit number whose
 * top byte is the first byte. The padding tests call the padding function on its own, which allows
 * block sizes other than that of DES. The last two tests show what an error slot holds after
 * repeated failures and after a foreign exception.
 */
#include <gtest/gtest.h>

#include <optional>

#include "BRCrypto.h"
#include "BRCryptoException.h"
#include "BRDES.h"
#include "TestValues.h"

namespace {

using kvtest::hex;

// Bytes after the eighth are ignored, and a shorter key fills the number from the top: FF alone
// gives FF followed by seven zero bytes.
TEST(BRCryptoKeys, ReversedByteOrderReadsFirstByteMostSignificant) {
  EXPECT_EQ(BRCrypto::reversedByteOrderKeyFromData(hex("0123456789ABCDEF")), 0x0123456789ABCDEFULL);
  EXPECT_EQ(BRCrypto::reversedByteOrderKeyFromData(hex("0123456789ABCDEF1122")),
            0x0123456789ABCDEFULL);
  EXPECT_EQ(BRCrypto::reversedByteOrderKeyFromData(hex("FF")), 0xFF00000000000000ULL);
}

// An absent key or one of the wrong length counts as weak, so a caller that rejects weak keys
// rejects these too. The order of the halves matters: 1F1F1F1F0E0E0E0E is listed, its swapped form
// is not.
TEST(BRCryptoKeys, WeakKeyCheck) {
  struct Case {
    std::optional<QByteArray> key;
    bool weak;
  };
  const Case cases[] = {
      {std::nullopt, true},
      {hex("01010101010101"), true},      // 7 bytes
      {hex("010101010101010101"), true},  // 9 bytes
      {hex("1F1F1F1F0E0E0E0E"), true},
      {hex("0E0E0E0E1F1F1F1F"), false},
      {hex("E0FEE0FEF1FEF1FE"), true},
      {hex("0000000000000000"), false},  // weak in effect, but only odd-parity forms are listed
      {hex("0123456789ABCDEF"), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BRCrypto::isWeakDESKey(c.key), c.weak) << (c.key ? c.key->toHex().data() : "none");
  }
  for (std::uint64_t key : BRCryptoDES::weakDESKeys) {
    QByteArray bytes(8, '\0');
    for (int i = 0; i < 8; ++i) {
      // Writes the top byte first, with shifts from 56 down to 0, to match the order in which keys
      // are read.
      bytes[i] = static_cast<char>(key >> (56 - 8 * i));
    }
    EXPECT_TRUE(BRCrypto::isWeakDESKey(bytes)) << bytes.toHex().data();
  }
}

// The lowest bit of each byte is set so that the number of one bits is odd: 00 becomes 01, FF
// becomes FE and 22 becomes 23. Bytes that are already odd stay as they are, and a key that is not
// 8 bytes long gives no result.
TEST(BRCryptoKeys, ParityAdjustment) {
  EXPECT_EQ(BRCrypto::performDESKeyParityAdjustment(QByteArray(8, '\0')), hex("0101010101010101"));
  EXPECT_EQ(BRCrypto::performDESKeyParityAdjustment(hex("FFFFFFFFFFFFFFFF")),
            hex("FEFEFEFEFEFEFEFE"));
  EXPECT_EQ(BRCrypto::performDESKeyParityAdjustment(hex("0123456789ABCDEF")),
            hex("0123456789ABCDEF"));
  EXPECT_EQ(BRCrypto::performDESKeyParityAdjustment(hex("0022446688AACCEE")),
            hex("0123456789ABCDEF"));
  EXPECT_FALSE(BRCrypto::performDESKeyParityAdjustment(QByteArray(9, '\0')));
  EXPECT_FALSE(BRCrypto::performDESKeyParityAdjustment(std::nullopt));
}

TEST(BRCryptoKeys, GeneratedKeysHaveOddParityAndAreNotWeak) {
  // Zero is a usable start, since a key with odd parity in each byte can never be zero.
  std::uint64_t previous = 0;
  for (int i = 0; i < 200; ++i) {
    const std::uint64_t key = BRCrypto::generateDESkey();
    EXPECT_TRUE(BRDES::checkKeyParityBits(key));
    EXPECT_FALSE(BRDES::isWeakKey(key));
    // Compares neighbours only; a repeat further apart would go unnoticed.
    EXPECT_NE(key, previous);
    previous = key;
  }
}

// Padding of every mode for lengths around the block size.
TEST(BRCryptoPadding, Table) {
  struct Case {
    int mode;
    int length;
    const char* padding;  // hex; "R" marks a random byte
  };
  // Modes 0, 2 and 3 end in a count and add a full block when the length is already a multiple of
  // 8. Mode 1 adds nothing then. Unlisted modes such as 9 and -1 fill with zeros like mode 1, but
  // do add a full block at the boundary.
  const Case cases[] = {
      {0, 5, "030303"}, {0, 8, "0808080808080808"}, {0, 0, "0808080808080808"},
      {0, 7, "01"},     {1, 5, "000000"},           {1, 8, ""},
      {1, 0, ""},       {2, 5, "000003"},           {2, 8, "0000000000000008"},
      {2, 15, "01"},    {3, 5, "RRRR03"},           {3, 16, "RRRRRRRRRRRRRR08"},
      {9, 5, "000000"}, {9, 8, "0000000000000000"}, {-1, 0, "0000000000000000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "mode " << c.mode << " length " << c.length);
    const QByteArray data(c.length, 'd');
    const std::optional<QByteArray> padded =
        BRCrypto::performPaddingForDataPaddingModeBlockSize(data, c.mode, 8);
    ASSERT_TRUE(padded);
    const QByteArray expected(c.padding);
    // Two characters stand for one byte, so "RRRR03" means three bytes of padding.
    ASSERT_EQ(padded->size(), data.size() + expected.size() / 2);
    EXPECT_EQ(padded->left(data.size()), data);
    for (qsizetype i = 0; i < expected.size() / 2; ++i) {
      if (expected.at(2 * i) == 'R') {
        continue;
      }
      // Both sides are brought to the range 0 to 255, because char may be signed and a high byte
      // would otherwise compare as negative.
      EXPECT_EQ(static_cast<std::uint8_t>(padded->at(data.size() + i)),
                QByteArray::fromHex(expected.mid(2 * i, 2)).at(0) & 0xFF)
          << "padding byte " << i;
    }
  }
}

TEST(BRCryptoPadding, OtherBlockSizesAndMissingData) {
  // Absent data is padded like empty data and is not an error.
  EXPECT_EQ(BRCrypto::performPaddingForDataPaddingModeBlockSize(std::nullopt, 0, 8),
            QByteArray(8, '\x08'));
  // 20 bytes are 4 past a multiple of 16, so 12 bytes of value 0C are added.
  EXPECT_EQ(BRCrypto::performPaddingForDataPaddingModeBlockSize(QByteArray(20, 'a'), 0, 16),
            QByteArray(20, 'a') + QByteArray(12, '\x0C'));
  // With a block size of 1 each length is a multiple, so a whole block is added: the single count
  // byte 01.
  EXPECT_EQ(BRCrypto::performPaddingForDataPaddingModeBlockSize(QByteArray(3, 'a'), 2, 1),
            QByteArray(3, 'a') + hex("01"));
  // Random padding bytes differ between calls.
  const auto first = BRCrypto::performPaddingForDataPaddingModeBlockSize(QByteArray(), 3, 64);
  const auto second = BRCrypto::performPaddingForDataPaddingModeBlockSize(QByteArray(), 3, 64);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->size(), 64);
  EXPECT_EQ(first->at(63), '\x40');
  EXPECT_NE(first, second);
}

TEST(BRCryptoPadding, UnusableBlockSizeIsAnError) {
  // Covers zero, the first size whose count no longer fits in one byte, and the largest 64-bit
  // value.
  for (std::uint64_t blockSize : {std::uint64_t{0}, std::uint64_t{256}, ~std::uint64_t{0}}) {
    BRCryptoError error;
    EXPECT_FALSE(BRCrypto::performPaddingForDataPaddingModeBlockSize(QByteArray(3, 'a'), 0,
                                                                     blockSize, &error));
    EXPECT_EQ(error.name(), QLatin1String("InvalidBlockSize")) << blockSize;
  }
}

// Both calls fail with the same slot. The later error takes the slot and the earlier one moves
// into its sub-errors, whose reasons also appear in the description.
TEST(BRCryptoErrorSlot, KeepsEarlierErrorAsSubError) {
  BRCryptoError slot;
  BRCrypto::TripleDESencryptDataUsingKey1Key2ModeOfOperationInitVectorPaddingMode(
      QByteArray(8, 'a'), hex("0123456789ABCDEF"), hex("0123456789ABCDEF"), 1, QByteArray(8, '\0'),
      0, &slot);
  BRCrypto::AESencryptDataWithKey(QByteArray(8, 'a'), QByteArray(3, 'k'), &slot);
  EXPECT_EQ(slot.name(), QLatin1String("InvalidKeySizeException"));
  ASSERT_EQ(slot.subErrors().size(), 1u);
  EXPECT_EQ(slot.subErrors().front().name(), QLatin1String("InvalidKeyPair"));
  EXPECT_TRUE(slot.description().contains(QLatin1String("The two keys are equal.")));
}

TEST(BRCryptoErrorSlot, GuardTurnsForeignExceptionsIntoErrors) {
  BRCryptoError error;
  // The lambda only throws, so its return type has to be written out; otherwise it would be void.
  // guard() catches the exception, returns no value and records bad_alloc under its own error
  // name.
  const std::optional<int> result =
      BRCryptoException::guard(&error, []() -> std::optional<int> { throw std::bad_alloc(); });
  EXPECT_FALSE(result);
  EXPECT_EQ(error.name(), QLatin1String("OutOfMemory"));
}

}  // namespace
