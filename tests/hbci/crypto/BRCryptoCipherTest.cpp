/*
 * Checks the DES, triple DES and AES operations of BRCrypto against openssl vectors and against
 * edge cases written out by hand. Fixture rows become CipherVector values, and encrypt() and
 * decrypt() choose the operation from the row's cipher name. The other tests call the operations
 * directly and tell four outcomes apart: bytes, an empty value, no result with an error, and no
 * result with the error left null. DES and triple DES decryption leave the padding in place, so
 * the expected values there spell it out, while AES decryption removes it.
 */
#include <gtest/gtest.h>

#include <optional>

#include "BRCrypto.h"
#include "BRCryptoData.h"
#include "FixtureLines.h"
#include "TestValues.h"

namespace {

using Bytes = std::optional<QByteArray>;

using kvtest::hex;

// The three keys differ from each other and each of their bytes has an odd number of one bits, so
// no test fails on key checks unless it swaps in another key.
const QByteArray kKey1 = hex("0123456789ABCDEF");
const QByteArray kKey2 = hex("FEDCBA9876543210");
const QByteArray kKey3 = hex("89ABCDEF01234567");
// Built by size, as the DES operations want exactly 8 bytes. In CBC mode a zero vector leaves the
// first block unchanged before it is encrypted.
const QByteArray kZeroIV(8, '\0');

// One row of cipher_vectors.txt, made with the openssl command line.
struct CipherVector {
  // "des" and "tdes2" are matched by name; any other text is treated as three-key triple DES.
  QString cipher;
  int mode = 0;
  // Has to hold as many keys as the cipher uses, because encrypt() and decrypt() index it without
  // a check.
  QList<QByteArray> keys;
  QByteArray iv;
  int padding = 0;
  QByteArray plain;
  // The plain bytes with their padding, which is what decryption has to return.
  QByteArray padded;
  QByteArray cipherText;
  QString label;
};

// Reads the columns in fixed order: cipher, mode, keys, vector, padding, plain, padded and
// encrypted bytes. A mode or padding that is not a number would silently become 0, since toInt()
// returns 0 on failure.
std::vector<CipherVector> cipherVectors() {
  std::vector<CipherVector> vectors;
  for (const QStringList& row : kvtest::fixtureRows(QStringLiteral("cipher_vectors.txt"))) {
    CipherVector v;
    v.cipher = row.at(0);
    v.mode = row.at(1).toInt();
    // The keys share one column, separated by commas, in the order in which the operation takes
    // them.
    for (const QString& key : row.at(2).split(QLatin1Char(','))) {
      v.keys.append(kvtest::fixtureBytes(key));
    }
    v.iv = kvtest::fixtureBytes(row.at(3));
    v.padding = row.at(4).toInt();
    v.plain = kvtest::fixtureBytes(row.at(5));
    v.padded = kvtest::fixtureBytes(row.at(6));
    v.cipherText = kvtest::fixtureBytes(row.at(7));
    // Cut to 80 characters to keep failure messages short; long rows may share the same label.
    v.label = row.join(QLatin1Char(' ')).left(80);
    vectors.push_back(v);
  }
  return vectors;
}

// Passes the row's values on unchanged, so whatever the operation reports ends up in the caller's
// error.
Bytes encrypt(const CipherVector& v, BRCryptoError* error) {
  if (v.cipher == QLatin1String("des")) {
    return BRCrypto::DESencryptDataUsingKeyModeOfOperationInitVectorPaddingMode(
        v.plain, v.keys[0], v.mode, v.iv, v.padding, error);
  }
  if (v.cipher == QLatin1String("tdes2")) {
    return BRCrypto::TripleDESencryptDataUsingKey1Key2ModeOfOperationInitVectorPaddingMode(
        v.plain, v.keys[0], v.keys[1], v.mode, v.iv, v.padding, error);
  }
  return BRCrypto::TripleDESencryptDataUsingKey1Key2Key3ModeOfOperationInitVectorPaddingMode(
      v.plain, v.keys[0], v.keys[1], v.keys[2], v.mode, v.iv, v.padding, error);
}

// Starts from the encrypted bytes of the file, not from the output of encrypt(). A mistake made in
// both directions therefore cannot cancel itself out.
Bytes decrypt(const CipherVector& v, BRCryptoError* error) {
  if (v.cipher == QLatin1String("des")) {
    return BRCrypto::DESdecryptDataUsingKeyModeOfOperationInitVectorPaddingMode(
        v.cipherText, v.keys[0], v.mode, v.iv, v.padding, error);
  }
  if (v.cipher == QLatin1String("tdes2")) {
    return BRCrypto::TripleDESdecryptDataUsingKey1Key2ModeOfOperationInitVectorPaddingMode(
        v.cipherText, v.keys[0], v.keys[1], v.mode, v.iv, v.padding, error);
  }
  return BRCrypto::TripleDESdecryptDataUsingKey1Key2Key3ModeOfOperationInitVectorPaddingMode(
      v.cipherText, v.keys[0], v.keys[1], v.keys[2], v.mode, v.iv, v.padding, error);
}

TEST(BRCryptoCipher, MatchesOpensslVectors) {
  const std::vector<CipherVector> vectors = cipherVectors();
  // The loop would pass without a single check if the fixture were empty or cut short, so a
  // minimum number of rows is required first.
  ASSERT_GT(vectors.size(), 500u);
  for (const CipherVector& v : vectors) {
    SCOPED_TRACE(v.label.toStdString());
    // One error object serves both directions of a row, so the check for null at the end of the
    // loop covers encryption as well.
    BRCryptoError error;
    const Bytes encrypted = encrypt(v, &error);
    ASSERT_TRUE(encrypted.has_value()) << error.description().toStdString();
    // Compared as hex so that a failure prints readable text.
    EXPECT_EQ(encrypted->toHex(), v.cipherText.toHex());
    // An empty plain text with zero padding encrypts to nothing. Triple DES decryption gives no
    // result for empty input, so going on would fail the assertion below.
    if (v.cipherText.isEmpty()) {
      continue;  // nothing to decrypt
    }
    // Decryption keeps the padding, whatever padding mode it is given.
    const Bytes decrypted = decrypt(v, &error);
    ASSERT_TRUE(decrypted.has_value()) << error.description().toStdString();
    EXPECT_EQ(decrypted->toHex(), v.padded.toHex());
    EXPECT_TRUE(error.isNull());
  }
}

// Mode 0 supplies the reference and the other values have to match it. The vector is deliberately
// not zero: a mode that chained blocks would mix it into the first block and give different bytes.
TEST(BRCryptoCipher, ModesOtherThanOneAreECB) {
  const QByteArray data = hex("00112233445566778899AABBCCDDEEFF");
  const QByteArray iv = hex("0102030405060708");
  const Bytes ecb = BRCrypto::TripleDESencryptDataUsingKey1Key2ModeOfOperationInitVectorPaddingMode(
      data, kKey1, kKey2, 0, iv, 1);
  ASSERT_TRUE(ecb);
  for (int mode : {2, -1, 100}) {
    EXPECT_EQ(BRCrypto::TripleDESencryptDataUsingKey1Key2ModeOfOperationInitVectorPaddingMode(
                  data, kKey1, kKey2, mode, iv, 1),
              ecb)
        << mode;
  }
}

TEST(BRCryptoCipher, TwoKeyPaddingsAsTheEnvelopeUsesThem) {
  // Five bytes leave three to fill in a block of eight, which makes the padding styles easy to
  // tell apart.
  const QByteArray five = hex("0102030405");
  const Bytes x923 =
      BRCrypto::TripleDESencryptDataUsingKey1Key2ModeOfOperationInitVectorPaddingMode(
          five, kKey1, kKey2, BRCrypto::kModeCBC, kZeroIV, BRCrypto::kPaddingANSIX923);
  ASSERT_TRUE(x923);
  ASSERT_EQ(x923->size(), 8);
  // The padding is 00 00 03: zeros and then the count of added bytes. Asking for PKCS7 here
  // changes nothing, because decryption does not use the mode to strip or check padding.
  EXPECT_EQ(BRCrypto::TripleDESdecryptDataUsingKey1Key2ModeOfOperationInitVectorPaddingMode(
                x923, kKey1, kKey2, BRCrypto::kModeCBC, kZeroIV, BRCrypto::kPaddingPKCS7),
            hex("0102030405000003"));

  // Zero padding carries no count, so the result ends in 00 00 00 and the original length cannot
  // be read back from it. If encryption gave no result, the comparison below would fail too.
  const Bytes zero =
      BRCrypto::TripleDESencryptDataUsingKey1Key2ModeOfOperationInitVectorPaddingMode(
          five, kKey1, kKey2, BRCrypto::kModeCBC, kZeroIV, BRCrypto::kPaddingZero);
  EXPECT_EQ(BRCrypto::TripleDESdecryptDataUsingKey1Key2ModeOfOperationInitVectorPaddingMode(
                zero, kKey1, kKey2, BRCrypto::kModeCBC, kZeroIV, 0),
            hex("0102030405000000"));

  // Two full blocks show the boundary case: PKCS7 adds a whole block of eight 08 bytes, 16 + 8 =
  // 24.
  const QByteArray sixteen(16, 'x');
  const Bytes pkcs =
      BRCrypto::TripleDESencryptDataUsingKey1Key2ModeOfOperationInitVectorPaddingMode(
          sixteen, kKey1, kKey2, BRCrypto::kModeCBC, kZeroIV, BRCrypto::kPaddingPKCS7);
  ASSERT_TRUE(pkcs);
  EXPECT_EQ(pkcs->size(), 24);
  EXPECT_EQ(BRCrypto::TripleDESdecryptDataUsingKey1Key2ModeOfOperationInitVectorPaddingMode(
                pkcs, kKey1, kKey2, BRCrypto::kModeCBC, kZeroIV, 0),
            sixteen + QByteArray(8, '\x08'));
  // Zero padding adds nothing to full blocks, so the size stays at 16.
  EXPECT_EQ(BRCrypto::TripleDESencryptDataUsingKey1Key2ModeOfOperationInitVectorPaddingMode(
                sixteen, kKey1, kKey2, BRCrypto::kModeCBC, kZeroIV, BRCrypto::kPaddingZero)
                ->size(),
            16);
}

// Three data bytes need five more: four random ones and the count 05 in the last place. Only bytes
// 0 to 2 and byte 7 can be compared, as bytes 3 to 6 change from call to call.
TEST(BRCryptoCipher, RandomPaddingDecryptsToCountByte) {
  const QByteArray three = hex("AABBCC");
  const Bytes encrypted =
      BRCrypto::TripleDESencryptDataUsingKey1Key2Key3ModeOfOperationInitVectorPaddingMode(
          three, kKey1, kKey2, kKey3, BRCrypto::kModeCBC, kZeroIV, BRCrypto::kPaddingISO10126);
  ASSERT_TRUE(encrypted);
  const Bytes plain =
      BRCrypto::TripleDESdecryptDataUsingKey1Key2Key3ModeOfOperationInitVectorPaddingMode(
          encrypted, kKey1, kKey2, kKey3, BRCrypto::kModeCBC, kZeroIV, 3);
  ASSERT_TRUE(plain);
  ASSERT_EQ(plain->size(), 8);
  EXPECT_EQ(plain->left(3), three);
  EXPECT_EQ(plain->at(7), '\x05');
}

// Missing or empty input where an operation gives no result, and nothing is reported.
TEST(BRCryptoCipher, MissingInputGivesNoResult) {
  // An absent value and a present value of length zero are different inputs, and the two-key
  // encryption below has to give no result for either.
  const Bytes none;
  const QByteArray empty("");
  // A full block of valid data, so that in the cases using it the missing key or vector is the
  // only reason for having no result.
  const QByteArray block(8, 'a');
  // Holds the finished result, so the operations run while the table is being built and not in the
  // loop.
  struct Case {
    const char* name;
    Bytes result;
  };
  // Shared by all the calls in the table and therefore declared before it. A single reported error
  // would make the last check fail, and its description would say what was reported.
  BRCryptoError error;
  const Case cases[] = {
      {"tdes2 enc none",
       BRCrypto::TripleDESencryptDataUsingKey1Key2ModeOfOperationInitVectorPaddingMode(
           none, kKey1, kKey2, 1, kZeroIV, 2, &error)},
      {"tdes2 enc empty",
       BRCrypto::TripleDESencryptDataUsingKey1Key2ModeOfOperationInitVectorPaddingMode(
           empty, kKey1, kKey2, 1, kZeroIV, 2, &error)},
      {"tdes2 enc no key",
       BRCrypto::TripleDESencryptDataUsingKey1Key2ModeOfOperationInitVectorPaddingMode(
           block, none, kKey2, 1, kZeroIV, 2, &error)},
      {"tdes2 enc no iv",
       BRCrypto::TripleDESencryptDataUsingKey1Key2ModeOfOperationInitVectorPaddingMode(
           block, kKey1, kKey2, 1, none, 2, &error)},
      {"tdes2 dec empty",
       BRCrypto::TripleDESdecryptDataUsingKey1Key2ModeOfOperationInitVectorPaddingMode(
           empty, kKey1, kKey2, 1, kZeroIV, 2, &error)},
      {"tdes2 dec no key",
       BRCrypto::TripleDESdecryptDataUsingKey1Key2ModeOfOperationInitVectorPaddingMode(
           block, kKey1, none, 1, kZeroIV, 2, &error)},
      {"des dec none", BRCrypto::DESdecryptDataUsingKeyModeOfOperationInitVectorPaddingMode(
                           none, kKey1, 1, kZeroIV, 0, &error)},
      {"des dec no iv", BRCrypto::DESdecryptDataUsingKeyModeOfOperationInitVectorPaddingMode(
                            block, kKey1, 1, none, 0, &error)},
      {"tdes3 dec empty",
       BRCrypto::TripleDESdecryptDataUsingKey1Key2Key3ModeOfOperationInitVectorPaddingMode(
           empty, kKey1, kKey2, kKey3, 1, kZeroIV, 0, &error)},
      {"tdes3 dec no key3",
       BRCrypto::TripleDESdecryptDataUsingKey1Key2Key3ModeOfOperationInitVectorPaddingMode(
           block, kKey1, kKey2, none, 1, kZeroIV, 0, &error)},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(c.result.has_value()) << c.name;
  }
  EXPECT_TRUE(error.isNull()) << error.description().toStdString();
}

// DES and three-key encryption take absent or empty data as a message of length zero and pad it to
// one block. Two-key encryption differs: the test above expects no result from it for the same
// input.
TEST(BRCryptoCipher, EmptyInputOfOperationsWithoutTestIsPadded) {
  const Bytes des = BRCrypto::DESencryptDataUsingKeyModeOfOperationInitVectorPaddingMode(
      std::nullopt, kKey1, 1, kZeroIV, 0);
  ASSERT_TRUE(des);
  EXPECT_EQ(des->size(), 8);
  // The padding fills the whole block here: seven zeros and the count 08.
  const Bytes three =
      BRCrypto::TripleDESencryptDataUsingKey1Key2Key3ModeOfOperationInitVectorPaddingMode(
          QByteArray(), kKey1, kKey2, kKey3, 1, kZeroIV, BRCrypto::kPaddingANSIX923);
  ASSERT_TRUE(three);
  EXPECT_EQ(three->size(), 8);
  // Zero padding adds nothing to an empty input: the result is empty, not missing.
  const Bytes nothing =
      BRCrypto::TripleDESencryptDataUsingKey1Key2Key3ModeOfOperationInitVectorPaddingMode(
          QByteArray(), kKey1, kKey2, kKey3, 1, kZeroIV, BRCrypto::kPaddingZero);
  ASSERT_TRUE(nothing);
  EXPECT_TRUE(nothing->isEmpty());
}

// Bad arguments: an error with the name and reason, and no result.
TEST(BRCryptoCipher, BadArgumentsReportErrors) {
  const QByteArray block(8, 'a');
  // One byte short of the required 8, while the value below is one byte too long, so both sides of
  // the limit are covered.
  const QByteArray seven = hex("01020407080B0D");
  const QByteArray nine = hex("000000000000000000");
  // Keys and initialization vectors share this text. The tests compare it in full, so rewording
  // the message in BRCrypto breaks them.
  const QString lengthReason =
      QStringLiteral("Invalid key or initialization vector length. Length must be 8 Bytes.");
  const QString dataReason = QStringLiteral("Byte length of input data is not a multiple of 8.");
  struct Case {
    const char* label;
    // Stored as a function because the loop runs each case twice, with and without an error slot.
    // The lambdas capture locals by reference and must not outlive this test.
    std::function<Bytes(BRCryptoError*)> call;
    const char* name;
    QString reason;
  };
  // Each case has one fault and is otherwise valid, so the expected name can come only from that
  // fault. For AES an absent key is a NullPointerException, but a present key of length zero
  // counts as a wrong size.
  const std::vector<Case> cases = {
      {"des enc 7-byte key",
       [&](BRCryptoError* e) {
         return BRCrypto::DESencryptDataUsingKeyModeOfOperationInitVectorPaddingMode(
             block, seven, 1, kZeroIV, 0, e);
       },
       "InvalidLength", lengthReason},
      {"des enc no key",
       [&](BRCryptoError* e) {
         // DES encryption reports an absent key as a wrong length, whereas two-key encryption
         // passes over it without an error.
         return BRCrypto::DESencryptDataUsingKeyModeOfOperationInitVectorPaddingMode(
             block, std::nullopt, 1, kZeroIV, 0, e);
       },
       "InvalidLength", lengthReason},
      {"tdes2 enc 9-byte iv",
       [&](BRCryptoError* e) {
         return BRCrypto::TripleDESencryptDataUsingKey1Key2ModeOfOperationInitVectorPaddingMode(
             block, kKey1, kKey2, 1, nine, 0, e);
       },
       "InvalidLength", lengthReason},
      {"tdes3 enc no key",
       [&](BRCryptoError* e) {
         return BRCrypto::TripleDESencryptDataUsingKey1Key2Key3ModeOfOperationInitVectorPaddingMode(
             block, kKey1, std::nullopt, kKey3, 1, kZeroIV, 0, e);
       },
       "InvalidLength", lengthReason},
      {"tdes3 dec 7-byte key",
       [&](BRCryptoError* e) {
         // A third key that is too short is reported, while an absent one in the same decryption
         // gives no result and no error.
         return BRCrypto::TripleDESdecryptDataUsingKey1Key2Key3ModeOfOperationInitVectorPaddingMode(
             block, kKey1, kKey2, seven, 1, kZeroIV, 0, e);
       },
       "InvalidLength", lengthReason},
      {"des dec 12 bytes",
       [&](BRCryptoError* e) {
         // 12 is one block and a half. Encryption pads its input to full blocks, so this error
         // belongs to decryption, and its name differs from that for keys and vectors.
         return BRCrypto::DESdecryptDataUsingKeyModeOfOperationInitVectorPaddingMode(
             QByteArray(12, 'a'), kKey1, 1, kZeroIV, 0, e);
       },
       "InvalidDataLength", dataReason},
      {"tdes2 dec 12 bytes",
       [&](BRCryptoError* e) {
         return BRCrypto::TripleDESdecryptDataUsingKey1Key2ModeOfOperationInitVectorPaddingMode(
             QByteArray(12, 'a'), kKey1, kKey2, 1, kZeroIV, 0, e);
       },
       "InvalidDataLength", dataReason},
      {"tdes3 dec 12 bytes",
       [&](BRCryptoError* e) {
         return BRCrypto::TripleDESdecryptDataUsingKey1Key2Key3ModeOfOperationInitVectorPaddingMode(
             QByteArray(12, 'a'), kKey1, kKey2, kKey3, 1, kZeroIV, 0, e);
       },
       "InvalidDataLength", dataReason},
      {"tdes2 enc equal keys",
       [&](BRCryptoError* e) {
         // Triple DES encrypts with key 1, decrypts with key 2 and encrypts with key 1 again. With
         // equal keys the first two steps cancel and only single DES is left, so encryption
         // refuses the pair.
         return BRCrypto::TripleDESencryptDataUsingKey1Key2ModeOfOperationInitVectorPaddingMode(
             block, kKey1, kKey1, 1, kZeroIV, 0, e);
       },
       "InvalidKeyPair", QStringLiteral("The two keys are equal.")},
      {"tdes3 enc keys 1 and 3 equal",
       [&](BRCryptoError* e) {
         // Equal outer keys would reduce the three-key operation to two-key triple DES, which it
         // rejects as well.
         return BRCrypto::TripleDESencryptDataUsingKey1Key2Key3ModeOfOperationInitVectorPaddingMode(
             block, kKey1, kKey2, kKey1, 1, kZeroIV, 0, e);
       },
       "InvalidKeySet", QStringLiteral("At least two keys are equal.")},
      {"tdes3 enc keys 2 and 3 equal",
       [&](BRCryptoError* e) {
         // Here the last two steps would cancel, leaving single DES with key 1.
         return BRCrypto::TripleDESencryptDataUsingKey1Key2Key3ModeOfOperationInitVectorPaddingMode(
             block, kKey1, kKey2, kKey2, 1, kZeroIV, 0, e);
       },
       "InvalidKeySet", QStringLiteral("At least two keys are equal.")},
      {"aes no data",
       [&](BRCryptoError* e) {
         // Two blocks of 8 make a valid 16-byte key, so the absent data is the only fault.
         return BRCrypto::AESencryptDataWithKey(std::nullopt, block + block, e);
       },
       "NullPointerException", QStringLiteral("Input data and key cannot be nil.")},
      {"aes no key",
       [&](BRCryptoError* e) { return BRCrypto::AESdecryptDataWithKey(block, std::nullopt, e); },
       "NullPointerException", QStringLiteral("Input data and key cannot be nil.")},
      {"aes 20-byte key",
       [&](BRCryptoError* e) {
         return BRCrypto::AESencryptDataWithKey(block, QByteArray(20, 'k'), e);
       },
       "InvalidKeySizeException",
       QStringLiteral("Key must be either 128 or 256 bit (16 or 32 byte).")},
      {"aes dec empty key",
       [&](BRCryptoError* e) { return BRCrypto::AESdecryptDataWithKey(block, QByteArray(""), e); },
       "InvalidKeySizeException",
       QStringLiteral("Key must be either 128 or 256 bit (16 or 32 byte).")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // New for each case: a slot that already holds an error keeps it as a sub-error, and the cases
    // would then no longer be independent.
    BRCryptoError error;
    EXPECT_FALSE(c.call(&error).has_value());
    EXPECT_EQ(error.name(), QLatin1String(c.name));
    EXPECT_EQ(error.reason(), c.reason);
    // Without an error slot the operation still fails quietly.
    EXPECT_FALSE(c.call(nullptr).has_value());
  }
}

// Decryption runs key 1, key 2, key 1 with the middle step encrypting, so with equal keys two
// steps cancel and one DES decryption remains. Unlike encryption, decryption accepts such a pair.
TEST(BRCryptoCipher, EqualKeysDecryptAsSingleDES) {
  const QByteArray block = hex("0011223344556677");
  const Bytes triple =
      BRCrypto::TripleDESdecryptDataUsingKey1Key2ModeOfOperationInitVectorPaddingMode(
          block, kKey1, kKey1, 0, kZeroIV, 0);
  ASSERT_TRUE(triple);
  EXPECT_EQ(triple, BRCrypto::DESdecryptDataUsingKeyModeOfOperationInitVectorPaddingMode(
                        block, kKey1, 0, kZeroIV, 0));
}

// Keys that the block cipher refuses give no result and no error.
TEST(BRCryptoCipher, RefusedKeysGiveNoResult) {
  const QByteArray block(8, 'a');
  // Each byte has odd parity, 1F with five one bits and 0E with three, so only the weakness of the
  // key can be the reason for refusing it.
  const QByteArray weak = hex("1F1F1F1F0E0E0E0E");
  // This is kKey1 with its first byte changed from 01 to 00, which leaves that byte without the
  // odd number of one bits.
  const QByteArray badParity = hex("0023456789ABCDEF");
  // Kept across all calls of this test. Refused keys leave it null, so a caller has to test the
  // result and cannot rely on the error.
  BRCryptoError error;
  EXPECT_FALSE(BRCrypto::DESencryptDataUsingKeyModeOfOperationInitVectorPaddingMode(
      block, weak, 1, kZeroIV, 0, &error));
  EXPECT_FALSE(BRCrypto::DESencryptDataUsingKeyModeOfOperationInitVectorPaddingMode(
      block, badParity, 1, kZeroIV, 0, &error));
  EXPECT_FALSE(BRCrypto::DESdecryptDataUsingKeyModeOfOperationInitVectorPaddingMode(
      block, badParity, 1, kZeroIV, 0, &error));
  // The weak key is in second place here and the bad parity in third place below, so the checks
  // have to reach beyond the first key.
  EXPECT_FALSE(BRCrypto::TripleDESencryptDataUsingKey1Key2ModeOfOperationInitVectorPaddingMode(
      block, kKey1, weak, 1, kZeroIV, 0, &error));
  EXPECT_FALSE(BRCrypto::TripleDESencryptDataUsingKey1Key2Key3ModeOfOperationInitVectorPaddingMode(
      block, kKey1, kKey2, badParity, 1, kZeroIV, 0, &error));
  EXPECT_TRUE(error.isNull()) << error.description().toStdString();
  // Two-key triple DES does not look at parity bits.
  EXPECT_TRUE(BRCrypto::TripleDESencryptDataUsingKey1Key2ModeOfOperationInitVectorPaddingMode(
      block, kKey1, badParity, 1, kZeroIV, 0, &error));
  // Decryption makes no key check.
  EXPECT_TRUE(BRCrypto::TripleDESdecryptDataUsingKey1Key2ModeOfOperationInitVectorPaddingMode(
      block, weak, kKey2, 1, kZeroIV, 0, &error));
}

// The BRCryptoData functions have to give the same bytes as the BRCrypto ones and pass errors on.
// Ten bytes need six more, so padding mode 2 ends in five zeros and 06.
TEST(BRCryptoCipher, DataExtensionForwards) {
  const QByteArray data = hex("0102030405060708090A");
  const Bytes two =
      BRCryptoData::encryptWithTripleDESusingKey1Key2ModeOfOperationInitVectorPaddingMode(
          data, kKey1, kKey2, 1, kZeroIV, 2);
  EXPECT_EQ(two, BRCrypto::TripleDESencryptDataUsingKey1Key2ModeOfOperationInitVectorPaddingMode(
                     data, kKey1, kKey2, 1, kZeroIV, 2));
  ASSERT_TRUE(two);
  EXPECT_EQ(BRCryptoData::decryptWithTripleDESusingKey1Key2ModeOfOperationInitVectorPaddingMode(
                *two, kKey1, kKey2, 1, kZeroIV, 2),
            data + hex("000000000006"));
  // Uses mode 0 and padding mode 1 so that a forwarder with fixed values would be noticed; the
  // padding is now six zeros without a count.
  const Bytes three =
      BRCryptoData::encryptWithTripleDESusingKey1Key2Key3ModeOfOperationInitVectorPaddingMode(
          data, kKey1, kKey2, kKey3, 0, kZeroIV, 1);
  ASSERT_TRUE(three);
  EXPECT_EQ(BRCryptoData::decryptWithTripleDESusingKey1Key2Key3ModeOfOperationInitVectorPaddingMode(
                *three, kKey1, kKey2, kKey3, 0, kZeroIV, 1),
            data + hex("000000000000"));
  BRCryptoError error;
  // Equal keys show that the error slot is handed through as well, not just the result.
  EXPECT_FALSE(BRCryptoData::encryptWithTripleDESusingKey1Key2ModeOfOperationInitVectorPaddingMode(
      data, kKey1, kKey1, 1, kZeroIV, 2, &error));
  EXPECT_EQ(error.name(), QLatin1String("InvalidKeyPair"));
}

// AES rows of aes_vectors.txt, made with the openssl command line.
TEST(BRCryptoCipher, AESMatchesOpensslVectors) {
  const auto rows = kvtest::fixtureRows(QStringLiteral("aes_vectors.txt"));
  // The exact count guards against a truncated file and has to be changed when rows are added.
  ASSERT_EQ(rows.size(), 21u);
  for (const QStringList& row : rows) {
    SCOPED_TRACE(row.join(QLatin1Char(' ')).left(100).toStdString());
    const QByteArray key = kvtest::fixtureBytes(row.at(0));
    const QByteArray plain = kvtest::fixtureBytes(row.at(1));
    const QByteArray expected = kvtest::fixtureBytes(row.at(2));
    EXPECT_EQ(BRCrypto::AESencryptDataWithKey(plain, key), expected);
    // AES decryption returns the plain bytes without padding, so this round trip compares with the
    // input itself.
    EXPECT_EQ(BRCrypto::AESdecryptDataWithKey(expected, key), plain);
  }
}

TEST(BRCryptoCipher, AESWithTwentyFourByteKeyAndFailedDecryption) {
  // A 24-byte key is accepted as well, and the round trip below has to work with it.
  const QByteArray key(24, '\x5A');
  const QByteArray plain(16, 'p');
  const Bytes encrypted = BRCrypto::AESencryptDataWithKey(plain, key);
  ASSERT_TRUE(encrypted);
  // A plain text of one full block still gets a whole block of padding, 16 + 16 = 32.
  EXPECT_EQ(encrypted->size(), 32);
  EXPECT_EQ(BRCrypto::AESdecryptDataWithKey(encrypted, key), plain);

  // A wrong key or damaged data: no result, no stray bytes, no error.
  BRCryptoError error;
  const QByteArray otherKey(24, '\x5B');
  // Whether this fails depends on the last decrypted bytes, so a result is allowed. At least one
  // of the 32 bytes is then removed as padding, which limits it to 31.
  const Bytes wrong = BRCrypto::AESdecryptDataWithKey(encrypted, otherKey, &error);
  if (wrong) {
    // One in 256 wrong keys happens to end in valid padding; then the bytes are cipher output.
    EXPECT_LE(wrong->size(), 31);
  }
  // 20 bytes are not a multiple of the 16-byte AES block. There is no result and, in contrast to
  // the DES operations, no error about the length.
  EXPECT_FALSE(BRCrypto::AESdecryptDataWithKey(encrypted->left(20), key, &error));
  EXPECT_FALSE(BRCrypto::AESdecryptDataWithKey(QByteArray(""), key, &error));
  EXPECT_TRUE(error.isNull());
}

}  // namespace
