#include "FakePCSC.h"
#include "KvPCSCHBCICardDDV.h"
#include "KvPCSCHBCICardRSA.h"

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
