// The RSA operations of BRCrypto against the openssl command line: raw RSA results and PKCS #1
// v1.5 ciphertexts made once by make_rsa_fixtures.py, and our PKCS #1 ciphertexts decrypted
// by `openssl pkeyutl` at test time (openssl is installed by scripts/setup).

#include <gtest/gtest.h>

#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QString>
#include <algorithm>
#include <map>
#include <vector>

#include "BRCrypto.h"
#include "BRCryptoError.h"
#include "BigUnsigned.h"
#include "TestEnvironment.h"

namespace {

struct Key {
  QString pemFile;
  QByteArray n, e, d;
};

struct ByteCase {
  QString key;
  QByteArray input, output;
};

struct Fixture {
  std::map<QString, Key> keys;
  std::vector<ByteCase> raw, pkcs1;
};

const Fixture& fixture() {
  static const Fixture loaded = [] {
    Fixture f;
    QFile file(kvtest::fixturePath(QStringLiteral("rsa_cases.txt")));
    if (!file.open(QIODevice::ReadOnly)) return f;
    while (!file.atEnd()) {
      const QList<QByteArray> fields = file.readLine().trimmed().split(' ');
      if (fields.size() < 4) continue;
      const QString key = QString::fromLatin1(fields[1]);
      if (fields[0] == "key" && fields.size() == 5) {
        f.keys[key] = {kvtest::fixturePath(key), QByteArray::fromHex(fields[2]),
                       QByteArray::fromHex(fields[3]), QByteArray::fromHex(fields[4])};
      } else if (fields[0] == "raw") {
        f.raw.push_back({key, QByteArray::fromHex(fields[2]), QByteArray::fromHex(fields[3])});
      } else if (fields[0] == "pkcs1") {
        f.pkcs1.push_back({key, QByteArray::fromHex(fields[2]), QByteArray::fromHex(fields[3])});
      }
    }
    return f;
  }();
  return loaded;
}

const Key& key1024() { return fixture().keys.at(QStringLiteral("rsa1024.pem")); }

// `openssl pkeyutl -decrypt` of a PKCS #1 v1.5 ciphertext; the arguments are fixed, the
// ciphertext goes through standard input.
QByteArray opensslDecrypt(const QString& pemFile, const QByteArray& ciphertext) {
  QProcess openssl;
  openssl.start(QStringLiteral("openssl"),
                {QStringLiteral("pkeyutl"), QStringLiteral("-decrypt"), QStringLiteral("-inkey"),
                 pemFile, QStringLiteral("-pkeyopt"), QStringLiteral("rsa_padding_mode:pkcs1")});
  if (!openssl.waitForStarted()) return "openssl did not start";
  openssl.write(ciphertext);
  openssl.closeWriteChannel();
  if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0)
    return "openssl failed: " + openssl.readAllStandardError();
  return openssl.readAllStandardOutput();
}

QByteArray rsaEncrypt(const Key& key, const QByteArray& data, std::int32_t mode,
                      BRCryptoError* error = nullptr) {
  return BRCrypto::RSAencryptDataWithModulusAndPublicExponentPaddingMode(data, key.n, key.e, mode,
                                                                         error)
      .value_or("(none)");
}

QByteArray rsaDecrypt(const Key& key, const QByteArray& data, std::int32_t mode,
                      BRCryptoError* error = nullptr) {
  return BRCrypto::RSAdecryptDataWithModulusAndPrivateExponentPaddingMode(data, key.n, key.d, mode,
                                                                          error)
      .value_or("(none)");
}

TEST(BRCryptoRSA, FixtureIsPresent) {
  EXPECT_EQ(fixture().keys.size(), 2u);
  EXPECT_GE(fixture().raw.size(), 10u);
  EXPECT_GE(fixture().pkcs1.size(), 6u);
}

TEST(BRCryptoRSA, RawRSAMatchesOpenSSL) {
  std::map<QString, int> privateChecks;
  for (const ByteCase& c : fixture().raw) {
    SCOPED_TRACE(c.key.toStdString() + " " + c.input.toHex().left(16).toStdString());
    const Key& key = fixture().keys.at(c.key);
    // Without padding the data may have at most k - 11 bytes, so the raw function is reached
    // through decryption with the public exponent, which takes a whole k-byte block.
    EXPECT_EQ(
        BRCrypto::RSAdecryptDataWithModulusAndPrivateExponentPaddingMode(c.input, key.n, key.e, 99),
        c.output);
    // The private operation is slow on the bit-serial arithmetic: two cases per key.
    if (privateChecks[c.key]++ < 2) {
      EXPECT_EQ(rsaDecrypt(key, c.output, 99), c.input);
    }
  }
}

TEST(BRCryptoRSA, UnpaddedEncryptionOfShortData) {
  const Key& key = key1024();
  const QByteArray data = QByteArray::fromHex("0102030405");
  const QByteArray ciphertext = rsaEncrypt(key, data, BRCrypto::kRSAPaddingNone);
  ASSERT_EQ(ciphertext.size(), 128);
  // The whole block comes back: the data with leading zero bytes.
  EXPECT_EQ(rsaDecrypt(key, ciphertext, BRCrypto::kRSAPaddingNone), QByteArray(123, '\0') + data);
}

TEST(BRCryptoRSA, OpenSSLCiphertextsDecrypt) {
  // The private operation is slow on the bit-serial arithmetic. The 1024-bit key covers the
  // lengths from one byte to the limit; the 1000-bit key is there for its odd modulus length,
  // which its longest message (the shortest padding) shows as well as any.
  std::map<QString, qsizetype> longest;
  for (const ByteCase& c : fixture().pkcs1)
    longest[c.key] = std::max(longest[c.key], c.input.size());
  for (const ByteCase& c : fixture().pkcs1) {
    if (c.key == QStringLiteral("rsa1000.pem") && c.input.size() != longest[c.key]) continue;
    SCOPED_TRACE(c.key.toStdString() + " " + std::to_string(c.input.size()) + " bytes");
    BRCryptoError error;
    EXPECT_EQ(rsaDecrypt(fixture().keys.at(c.key), c.output, BRCrypto::kRSAPaddingPKCS1, &error),
              c.input);
    EXPECT_TRUE(error.isNull()) << error.description().toStdString();
  }
}

TEST(BRCryptoRSA, OurCiphertextsDecryptWithOpenSSL) {
  for (const auto& [name, key] : fixture().keys) {
    const qsizetype k = key.n.size();
    for (const qsizetype length : {qsizetype(0), qsizetype(16), k - 11}) {
      SCOPED_TRACE(name.toStdString() + " " + std::to_string(length) + " bytes");
      QByteArray data(length, '\0');
      for (qsizetype i = 0; i < length; ++i) data[i] = char(i * 7 + 1);
      const QByteArray ciphertext = rsaEncrypt(key, data, BRCrypto::kRSAPaddingPKCS1);
      EXPECT_EQ(ciphertext.size(), k);
      // Our own decryption of such ciphertexts is checked on openssl's (above) and in
      // PaddingBlockLayout; the slow private operation is not repeated here.
      EXPECT_EQ(opensslDecrypt(key.pemFile, ciphertext), data);
    }
  }
}

TEST(BRCryptoRSA, PaddingBlockLayout) {
  const Key& key = key1024();
  const QByteArray data = QByteArray::fromHex("00112233445566778899AABBCCDDEEFF");
  const QByteArray first = rsaEncrypt(key, data, BRCrypto::kRSAPaddingPKCS1);
  const QByteArray block = rsaDecrypt(key, first, BRCrypto::kRSAPaddingNone);
  ASSERT_EQ(block.size(), 128);
  EXPECT_EQ(block[0], '\0');
  EXPECT_EQ(block[1], '\x02');
  for (int i = 2; i < 111; ++i) ASSERT_NE(block[i], '\0') << "padding byte " << i;
  EXPECT_EQ(block[111], '\0');
  EXPECT_EQ(block.mid(112), data);
  // Fresh random padding every time.
  EXPECT_NE(rsaEncrypt(key, data, BRCrypto::kRSAPaddingPKCS1), first);
}

TEST(BRCryptoRSA, LengthLimitsAndPaddingModes) {
  const Key& key = key1024();
  for (const std::int32_t mode : {BRCrypto::kRSAPaddingPKCS1, BRCrypto::kRSAPaddingNone}) {
    BRCryptoError error;
    EXPECT_EQ(rsaEncrypt(key, QByteArray(117, 'x'), mode, &error).size(), 128);
    EXPECT_TRUE(error.isNull());
    EXPECT_EQ(rsaEncrypt(key, QByteArray(118, 'x'), mode, &error), "(none)");
    EXPECT_EQ(error.name(), "WrongLengthException");
    EXPECT_EQ(error.reason(),
              "Input data is too long. It must be of size x with x <= length(modulus)-11.");
  }

  BRCryptoError error;
  EXPECT_EQ(rsaEncrypt(key, QByteArray(500, 'x'), 1, &error), "(none)");
  EXPECT_EQ(error.name(), "UnsupportetPaddingModeException")
      << "the mode is checked before the length";
  EXPECT_EQ(error.reason(), "The selected padding mode is currently not supportet.");

  error = BRCryptoError();
  EXPECT_EQ(rsaDecrypt(key, QByteArray(127, 'x'), BRCrypto::kRSAPaddingPKCS1, &error), "(none)");
  EXPECT_EQ(error.name(), "WrongLengthException");
  EXPECT_EQ(error.reason(), "Length of modulus and input must be equal.");

  // A block that does not start with 00 02.
  error = BRCryptoError();
  const QByteArray unpadded = rsaEncrypt(key, QByteArray(100, 'x'), BRCrypto::kRSAPaddingNone);
  EXPECT_EQ(rsaDecrypt(key, unpadded, BRCrypto::kRSAPaddingPKCS1, &error), "(none)");
  EXPECT_EQ(error.name(), "DecryptionError");
  EXPECT_EQ(error.reason(), "Error removing padding.");
}

TEST(BRCryptoRSA, IntegerFailuresBecomeErrors) {
  BRCryptoError error;
  // An empty modulus and an empty ciphertext have the same length; the arithmetic refuses the
  // zero modulus.
  EXPECT_FALSE(BRCrypto::RSAdecryptDataWithModulusAndPrivateExponentPaddingMode(
      QByteArray(), QByteArray(), QByteArray("\x01"), 99, &error));
  EXPECT_EQ(error.name(), "BigIntegerException");
  EXPECT_EQ(error.reason(), "BigInteger::operator %: division by zero");

  error = BRCryptoError();
  EXPECT_FALSE(BRCrypto::RSAencryptDataWithModulusAndPublicExponentPaddingMode(
      QByteArray("x"), std::nullopt, QByteArray("\x03"), 4, &error));
  EXPECT_EQ(error.name(), "WrongLengthException");
}

TEST(BRCryptoRSA, ByteConversions) {
  EXPECT_EQ(BRCrypto::dataToBigUnsigned(QByteArray::fromHex("0100")), BigUnsigned(256));
  EXPECT_EQ(BRCrypto::dataToBigUnsigned(QByteArray::fromHex("000001")), BigUnsigned(1));
  EXPECT_TRUE(BRCrypto::dataToBigUnsigned(QByteArray()).isZero());
  EXPECT_EQ(BRCrypto::bigUnsignedToData(BigUnsigned(1)), QByteArray::fromHex("0000000000000001"));
  EXPECT_EQ(BRCrypto::bigUnsignedToData(BigUnsigned()), QByteArray());
  EXPECT_EQ(BRCrypto::bigUnsignedToData(BigUnsigned(1) << 64),
            QByteArray::fromHex("00000000000000010000000000000000"));
  const QByteArray modulus = key1024().n;
  EXPECT_EQ(BRCrypto::bigUnsignedToData(BRCrypto::dataToBigUnsigned(modulus)), modulus);
}

TEST(BRCryptoRSA, GeneratedKeysWork) {
  QByteArray N, E, D;
  BRCryptoError error;
  ASSERT_TRUE(BRCrypto::generateRSAkeysWithBitLengthNED(512, &N, &E, &D, &error))
      << error.description().toStdString();
  EXPECT_EQ(E, QByteArray::fromHex("0000000000010001"));
  EXPECT_EQ(N.size(), 64);
  EXPECT_FALSE(D.isEmpty());

  const QByteArray data = QByteArray::fromHex("0123456789ABCDEFFEDCBA9876543210");
  const auto ciphertext =
      BRCrypto::RSAencryptDataWithModulusAndPublicExponentPaddingMode(data, N, E, 4);
  ASSERT_TRUE(ciphertext);
  EXPECT_EQ(BRCrypto::RSAdecryptDataWithModulusAndPrivateExponentPaddingMode(*ciphertext, N, D, 4),
            data);
}

TEST(BRCryptoRSA, KeyLengthsThatCannotBeMade) {
  for (const std::int64_t bits : {std::int64_t(1001), std::int64_t(0), std::int64_t(24),
                                  std::int64_t(-16), std::int64_t(1) << 33}) {
    QByteArray N("n"), E("e"), D("d");
    BRCryptoError error;
    EXPECT_FALSE(BRCrypto::generateRSAkeysWithBitLengthNED(bits, &N, &E, &D, &error)) << bits;
    EXPECT_EQ(error.name(), "InvalidKeyLength");
    EXPECT_TRUE(N.isEmpty());
    EXPECT_TRUE(E.isEmpty());
    EXPECT_TRUE(D.isEmpty());
  }
}

}  // namespace
