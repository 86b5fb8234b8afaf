#include "FakePCSC.h"
#include "KvPCSCHBCICardDDV.h"
#include "KvPCSCHBCICardRSA.h"
#include "KvPCSCSmartCardReader.h"
#include "KvSmartCardManager.h"

#include <gtest/gtest.h>

namespace {

using Card = KvPCSCHBCICardDDV;

TEST(KvPCSCHBCICardDDVRecords, EncodingAndListing) {
  const QByteArray full = Card::encodeBankRecord({{"Bankname", "Testbank"},
                                                  {"BLZ", "12030000"},
                                                  {"CommunicationService", 2},
                                                  {"CommunicationAddress", "10.0.0.1"},
                                                  {"CommunicationAddressAddition", "ab"},
                                                  {"CountryCode", "280"},
                                                  {"UserID", "user"}});
  ASSERT_EQ(full.size(), 88);
  EXPECT_EQ(full.mid(20, 5).toHex(), "1203000002");
  EXPECT_EQ(full.mid(53, 5), "ab280");
  const auto read = Card::decodeBankRecord(full);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->value("BLZ"), "12030000");
  EXPECT_EQ(read->value("Bankname"), "Testbank");
  EXPECT_EQ(read->value("CommunicationService").toLongLong(), 2);
  EXPECT_EQ(read->value("UserID"), "user");

  // Texts too long, of the wrong length or not ASCII stay blank; a bank code of other than eight
  // digits stays zero.
  const QByteArray blank = Card::encodeBankRecord({{"Bankname", QString(21, 'x')},
                                                   {"BLZ", "1203000"},
                                                   {"CountryCode", "28"},
                                                   {"UserID", QString::fromUtf8("Jürgen")}});
  EXPECT_EQ(blank.left(20), QByteArray(20, ' '));
  EXPECT_EQ(blank.mid(20, 5), QByteArray(5, '\0'));
  EXPECT_EQ(blank.mid(55, 3), "   ");
  EXPECT_EQ(blank.mid(58, 30), QByteArray(30, ' '));
  // Zero bank code and blank texts: not listed; with a user ID it is.
  EXPECT_FALSE(Card::decodeBankRecord(blank));
  EXPECT_TRUE(Card::decodeBankRecord(Card::encodeBankRecord({{"UserID", "u"}})));
  EXPECT_FALSE(Card::decodeBankRecord(QByteArray(88, ' ')));  // bank code "20202020"
  EXPECT_FALSE(Card::decodeBankRecord(full.left(87)));        // short record
}

}  // namespace

namespace {

TEST(KvPCSCHBCICardRSASecurityData, SeparateCertificatesFollowTheKeyObject) {
  const struct {
    const char* hex;
    bool separate;
    qint64 limit;
  } rows[] = {
      {"AA04"
       "8702201C",
       true, 0},
      {"AA04"
       "8702501C",
       false, 0},
      {"AA05"
       "870320"
       "1C00",
       false, 0},  // not two bytes: unchanged
      {"A005"
       "5F2F020105",
       false, 5},
      {"A004"
       "5F2F0101",
       false, 0},  // one byte: no limit
      {"AA04"
       "8702201C"
       "0485",
       true, 0},  // a broken object after it keeps what came before
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.hex);
    FakePCSC pcsc;
    KvPCSCHBCICardRSA card(nullptr, &pcsc);
    card.parseSecurityData(QByteArray::fromHex(row.hex));
    EXPECT_EQ(card.differentCertificatesForSKCHAUTAndSKCHKE(), row.separate);
    EXPECT_EQ(card.maxSignaturesAfterUserAuthentication(), row.limit);
  }
}

}  // namespace

namespace {

class RsaCardCommands : public testing::Test {
 protected:
  void SetUp() override {
    pcsc.readers = {"R"};
    reader.name = "R";
    card = std::make_unique<KvPCSCHBCICardRSA>(&reader, &pcsc);
    ASSERT_GT(card->cardManager()->ConnectToCard("R"), 0);
    pcsc.transmitted.clear();
  }
  FakePCSC pcsc;
  KvPCSCSmartCardReader reader;
  std::unique_ptr<KvPCSCHBCICardRSA> card;
};

TEST_F(RsaCardCommands, DesKeyDrawsAgainForWeakKeysButNotForever) {
  const QByteArray weak = QByteArray::fromHex("01010101010101019000");
  const QByteArray good = QByteArray::fromHex("12345678ABCDEF019000");
  pcsc.transmitAnswers = {weak, good, good, good};
  const auto key = card->getDESencryptionKey();
  ASSERT_TRUE(key);
  EXPECT_EQ(key->toHex(), "13345779abcdef0113345779abcdef01");
  EXPECT_EQ(pcsc.transmitted.size(), 4);
  pcsc.transmitted.clear();
  pcsc.transmitAnswers = QList<QByteArray>(100, weak);
  EXPECT_FALSE(card->getDESencryptionKey());
  EXPECT_EQ(pcsc.transmitted.size(), 2 * KvPCSCHBCICardRSA::kMaxWeakKeyRetries);
}

TEST_F(RsaCardCommands, HashOnTheCardInBlocks) {
  pcsc.transmitAnswers = QList<QByteArray>(5, QByteArray::fromHex("9000"));
  pcsc.transmitAnswers.append(QByteArray::fromHex("AABB9000"));
  const auto hash = card->computeHashWithMethodForData(0x10, QByteArray(400, 'd'));
  ASSERT_TRUE(hash);
  EXPECT_EQ(hash->toHex(), "aabb");
  QStringList heads;
  for (const QByteArray& apdu : pcsc.transmitted)
    heads << QString::fromLatin1(apdu.left(8).toHex());
  EXPECT_EQ(heads, (QStringList{"00a4040c06d27600", "002241aa03800110", "102a90a002900000",
                                "102a90a0c38081c0", "102a90a0c38081c0", "002a90a012801064"}));
  // A failing block gives no hash.
  pcsc.transmitAnswers = {QByteArray::fromHex("9000"), QByteArray::fromHex("9000"),
                          QByteArray::fromHex("9000"), QByteArray::fromHex("6581")};
  EXPECT_FALSE(card->computeHashWithMethodForData(0x10, QByteArray(400, 'd')));
}

TEST(KvPCSCHBCICardRSADigestInfo, StandardPrefixes) {
  EXPECT_EQ(KvPCSCHBCICardRSA::digestInfo(QByteArray(20, 'h'), 0x10).left(15).toHex(),
            "3021300906052b0e03021a05000414");
  EXPECT_EQ(KvPCSCHBCICardRSA::digestInfo(QByteArray(32, 'h'), 0x30).left(19).toHex(),
            "3031300d060960864801650304020105000420");
  EXPECT_EQ(KvPCSCHBCICardRSA::digestInfo(QByteArray(20, 'h'), 0x20).size(), 35);
}

}  // namespace
