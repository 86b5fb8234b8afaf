/*
 * Checks the digests of BRCrypto against fixture files and its conversion between bytes and hex
 * text against fixed cases. The digest tests also cover absent data and a caller's own start value
 * for RIPEMD-160, where a value of the wrong length falls back to the standard one. The hex tests
 * fix the output format and how text that is not clean hex is read, and end with a round trip
 * through both conversions.
 */
#include <gtest/gtest.h>

#include <optional>

#include "BRCrypto.h"
#include "FixtureLines.h"
#include "TestValues.h"

namespace {

using kvtest::hex;

// The designers' published RIPEMD-160 vectors.
TEST(BRCryptoDigest, RIPEMD160AuthorsVectors) {
  // Separated by tabs because the messages themselves contain spaces.
  const auto rows =
      kvtest::fixtureRows(QStringLiteral("ripemd160_authors_vectors.txt"), QLatin1Char('\t'));
  ASSERT_EQ(rows.size(), 9u);
  for (const QStringList& row : rows) {
    SCOPED_TRACE(row.at(0).left(30).toStdString());
    // One row describes its message instead of containing it, so it is expanded to a million
    // letters here; the other messages are used as they stand.
    const QByteArray message =
        row.at(0) == QLatin1String("1000000 x a") ? QByteArray(1000000, 'a') : row.at(0).toLatin1();
    EXPECT_EQ(BRCrypto::RIPEMD160(message)->toHex(), row.at(1).toLatin1());
  }
}

// RIPEMD-160 and the SHA digests of messages around the block limits, made with openssl.
TEST(BRCryptoDigest, MatchesOpensslVectors) {
  const auto rows = kvtest::fixtureRows(QStringLiteral("digest_vectors.txt"));
  ASSERT_EQ(rows.size(), 15u);
  for (const QStringList& row : rows) {
    const QByteArray message = kvtest::fixtureBytes(row.at(0));
    SCOPED_TRACE(message.size());
    EXPECT_EQ(BRCrypto::RIPEMD160(message), kvtest::fixtureBytes(row.at(1)));
    // Without a start value the result has to equal the plain RIPEMD-160 digest.
    EXPECT_EQ(BRCrypto::RIPEMD160InitVector(message, std::nullopt),
              kvtest::fixtureBytes(row.at(1)));
    EXPECT_EQ(BRCrypto::SHA1(message), kvtest::fixtureBytes(row.at(2)));
    EXPECT_EQ(BRCrypto::SHA256(message), kvtest::fixtureBytes(row.at(3)));
    EXPECT_EQ(BRCrypto::SHA512(message), kvtest::fixtureBytes(row.at(4)));
  }
}

TEST(BRCryptoDigest, MissingDataGivesNoDigest) {
  EXPECT_FALSE(BRCrypto::RIPEMD160(std::nullopt));
  EXPECT_FALSE(BRCrypto::SHA1(std::nullopt));
  EXPECT_FALSE(BRCrypto::SHA256(std::nullopt));
  EXPECT_FALSE(BRCrypto::SHA512(std::nullopt));
  // With a start value parameter, absent data is hashed like an empty message, and this is the
  // well-known digest of that. The function returns bytes directly, so it has no way to say "no
  // digest".
  EXPECT_EQ(BRCrypto::RIPEMD160InitVector(std::nullopt, std::nullopt),
            hex("9c1185a5c5e9fc54612808977ee8f548b2258d31"));
}

TEST(BRCryptoDigest, RIPEMD160InitVector) {
  const QByteArray abc("abc");
  const QByteArray standard = *BRCrypto::RIPEMD160(abc);
  // The standard's initial value written as a digest: five words, least significant byte first.
  const QByteArray initial = hex("0123456789ABCDEFFEDCBA9876543210F0E1D2C3");
  EXPECT_EQ(BRCrypto::RIPEMD160InitVector(abc, initial), standard);
  // Only a value of exactly 20 bytes is used. With 19 or 21 bytes the standard start applies and
  // no error is given.
  EXPECT_EQ(BRCrypto::RIPEMD160InitVector(abc, initial.left(19)), standard);
  EXPECT_EQ(BRCrypto::RIPEMD160InitVector(abc, initial + hex("00")), standard);

  // A chaining value of one's own changes the digest, and continuing from a digest differs
  // from hashing with the standard start.
  const QByteArray chained = BRCrypto::RIPEMD160InitVector(abc, standard);
  EXPECT_EQ(chained.size(), 20);
  EXPECT_NE(chained, standard);
  EXPECT_EQ(BRCrypto::RIPEMD160InitVector(abc, standard), chained);
  // Flips the lowest bit of the last byte, C3 to C2, to show that the start value is read to its
  // end.
  QByteArray changed = initial;
  changed[19] = static_cast<char>(changed[19] ^ 0x01);
  EXPECT_NE(BRCrypto::RIPEMD160InitVector(abc, changed), standard);
}

// Bytes become upper-case pairs with single spaces between them. QString() compares equal to any
// empty string, so the empty cases do not tell null from empty.
TEST(BRCryptoHex, DataToHexString) {
  EXPECT_EQ(BRCrypto::dataToHexString(hex("00AB0F")), QStringLiteral("00 AB 0F"));
  EXPECT_EQ(BRCrypto::dataToHexString(hex("7F")), QStringLiteral("7F"));
  EXPECT_EQ(BRCrypto::dataToHexString(QByteArray("")), QString());
  EXPECT_EQ(BRCrypto::dataToHexString(std::nullopt), QString());
  EXPECT_EQ(BRCrypto::dataToHexString(hex("0123456789abcdef")),
            QStringLiteral("01 23 45 67 89 AB CD EF"));
}

// Separators are skipped before digits are paired, and a last digit without a partner is dropped:
// "ABC" gives AB. A letter such as G counts as the digit 0, so "1G" gives 10, while the line break
// and the accented letter are skipped.
TEST(BRCryptoHex, HexStringToData) {
  struct Case {
    QString text;
    QByteArray bytes;
  };
  const Case cases[] = {
      {QStringLiteral("0a:B1 ff"), hex("0AB1FF")},
      {QStringLiteral("ABC"), hex("AB")},
      {QStringLiteral("G0"), hex("00")},
      {QStringLiteral("1G"), hex("10")},
      {QStringLiteral("00 00 00 00 00 00 00 00"), QByteArray(8, '\0')},
      {QStringLiteral("0\n1\u00e9 2"), hex("01")},
      {QStringLiteral("01 23 45 67 89 AB CD EF"), hex("0123456789ABCDEF")},
      {QString(), QByteArray()},
      {QStringLiteral(""), QByteArray()},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BRCrypto::hexStringToData(c.text).toHex(), c.bytes.toHex()) << c.text.toStdString();
  }
  // Round trip of every byte value.
  QByteArray all;
  for (int i = 0; i < 256; ++i) {
    all.append(static_cast<char>(i));
  }
  EXPECT_EQ(BRCrypto::hexStringToData(BRCrypto::dataToHexString(all)), all);
}

}  // namespace
