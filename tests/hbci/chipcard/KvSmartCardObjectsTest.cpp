/*
 * Builds chip-card and reader objects in memory and compares their getters with expected values,
 * with no real card involved. Cards get their contents from a dictionary of string keys or from a
 * setter, and entries of the wrong type or with too few bytes are expected to read as absent
 * instead of failing. The tests share one piece of state, the delegate registered in a static
 * holder, which the last test sets and clears again.
 */
#include "KvChipcardDelegateHolder.h"
#include "KvHBCICardDDV.h"
#include "KvHBCICardRSA.h"
#include "KvHBCIChipcardProtocol.h"
#include "KvSmartCardReader.h"

#include <gtest/gtest.h>

namespace {

// The bodies stay empty because the delegate test compares addresses and never expects a callback.
struct NullChipcardDelegate : KvHBCIChipcardProtocol {
  void chipCardWillStartRequestingPIN(KvSmartCard*) override {}
  void chipCardDidStopRequestingPIN(KvSmartCard*) override {}
};

// Sets nothing but the name, so state and inserted card stay as the constructor left them.
std::shared_ptr<KvSmartCardReader> readerNamed(const QString& name) {
  auto reader = std::make_shared<KvSmartCardReader>();
  reader->setName(name);
  return reader;
}

// Bank code 12030000, card number 0012345678, expiry 1709, activation 150307, country 0280, EUR.
const QByteArray kCid = QByteArray::fromHex("67120300000012345678") +
                        QByteArray::fromHex(
                            "1709150307"
                            "0280") +
                        QByteArray("EUR");

TEST(KvSmartCardObjects, ReaderStartsUnaware) {
  const KvSmartCardReader reader;
  EXPECT_EQ(reader.name(), "unkown card reader");
  EXPECT_EQ(reader.state(), "KVREADERSTATE_UNAWARE");
  EXPECT_EQ(reader.smartCard(), nullptr);
}

TEST(KvSmartCardObjects, CardFieldsFromTheDictionaryAreTypeChecked) {
  const auto reader = readerNamed("R");
  // Right and wrong types are mixed on purpose. The number 5 is dropped from the feature list
  // while the string beside it stays, and both int and qint64 amounts are accepted. The text "7"
  // is not converted to 7 but reads as 0, and "yes" does not count as true.
  const KvSmartCard card(reader, {{"xpcCommCardID", "id-1"},
                                  {"xpcCommCardType", "KvSmartCardTypeGeneric"},
                                  {"xpcCommFeaturesArray", QVariantList{"FEATURE_X", 5}},
                                  {"xpcCommCardHasElectronicPurseApplication", true},
                                  {"xpcCommCardElectronicPurseAmount", 1234},
                                  {"xpcCommCardElectronicPurseMaxAmount", qint64(200000)},
                                  {"xpcCommCardElectronicPurseMaxTransactionAmount", "7"},
                                  {"xpcCommCardElectronicPurseMaxDebitAmountWithoutMAC", -5},
                                  {"xpcCommCardIsHealthCareCard", "yes"}});
  EXPECT_EQ(card.cardID(), "id-1");
  EXPECT_EQ(card.cardReader(), reader);
  EXPECT_EQ(card.readerFeatures(), QStringList{"FEATURE_X"});
  EXPECT_FALSE(card.readerCanVerifyPIN());
  EXPECT_TRUE(card.hasElectronicPurseApplication());
  EXPECT_EQ(card.electronicPurseAmount(), 1234u);
  EXPECT_EQ(card.electronicPurseMaxAmount(), 200000u);
  EXPECT_EQ(card.electronicPurseMaxTransactionAmount(), 0u);      // text: missing
  EXPECT_EQ(card.electronicPurseMaxDebitAmountWithoutMAC(), 0u);  // negative: missing
  EXPECT_FALSE(card.isGesundheitskarte());
  EXPECT_EQ(card.cardName(), "Unknown chip card");
  const KvSmartCard health(reader, {{"xpcCommCardIsHealthCareCard", true}});
  EXPECT_EQ(health.cardName(), "Health insurance card");
  const KvSmartCard pinPad(
      reader, {{"xpcCommFeaturesArray",
                QVariantList{"FEATURE_MODIFY_PIN_DIRECT", "FEATURE_VERIFY_PIN_DIRECT"}}});
  EXPECT_TRUE(pinPad.readerCanVerifyPIN());
}

TEST(KvSmartCardObjects, CidDecoding) {
  struct Row {
    QByteArray cid;
    QString shortBankID, cardNumber, expiration, activation, country, currency;
  };
  // The shortened rows cut the 20 bytes at field borders: 5 bytes end right after the bank code,
  // 12 right after the expiry, and 19 lose the last letter of the currency. That last row expects
  // an empty currency, not "EU", so a field is either complete or empty.
  const Row rows[] = {
      {kCid, "12030000", "0000123456", "1709", "150307", "0280", "EUR"},
      {QByteArray(), "", "", "", "", "", ""},
      {kCid.left(5), "12030000", "", "", "", "", ""},
      {kCid.left(19), "12030000", "0000123456", "1709", "150307", "0280", ""},
      {kCid.left(12), "12030000", "0000123456", "1709", "", "", ""},
  };
  for (const Row& row : rows) {
    // The byte count is enough to identify a failing row, since the sizes 20, 0, 5, 19 and 12 all
    // differ.
    SCOPED_TRACE(row.cid.size());
    const KvHBCICardDDV card(readerNamed("R"), {{"xpcCommCardHbciCID", row.cid}});
    EXPECT_EQ(card.CID(), row.cid);
    EXPECT_EQ(card.shortBankID(), row.shortBankID);
    EXPECT_EQ(card.cardNumber(), row.cardNumber);
    EXPECT_EQ(card.expirationDate(), row.expiration);
    EXPECT_EQ(card.activationDate(), row.activation);
    EXPECT_EQ(card.countryCode(), row.country);
    EXPECT_EQ(card.currency(), row.currency);
  }
  // Half-bytes above 9 become the characters after '9', as the conversion defines it.
  KvHBCICardDDV card;
  // The bank code starts at the second byte, so AB CD EF 01 is decoded. Each half-byte is added to
  // the character '0': A gives ':' and F gives '?', while 0 and 1 stay digits.
  card.setCID(QByteArray::fromHex("00ABCDEF01") + QByteArray(15, '\0'));
  EXPECT_EQ(card.shortBankID(), ":;<=>?01");
}

TEST(KvSmartCardObjects, BankingCards) {
  const auto reader = readerNamed("R");
  // The string "junk" is not a map and is left out of the records, so one remains and supplies the
  // bank code from its BLZ entry. With no retry counter in the dictionary, this card type reports
  // 0.
  const KvHBCICardDDV ddv(reader, {{"xpcCommCardType", "KvSmartCardTypeHbciDDV"},
                                   {"xpcCommCardHbciDDVBankRecordsArray",
                                    QVariantList{QVariantMap{{"BLZ", "1"}}, "junk"}}});
  EXPECT_TRUE(ddv.cardRequiresVerification());
  EXPECT_EQ(ddv.fehlbedienungszaehler(), 0);
  EXPECT_EQ(ddv.bankRecordDicts().size(), 1);
  EXPECT_EQ(ddv.bankCode(), "1");
  EXPECT_EQ(ddv.cardName(), "HBCI Chipkarte (DDV)");
  const KvHBCICardDDV counted(reader, {{"xpcCommCardHbciPinRetryCounter", 2}});
  EXPECT_EQ(counted.fehlbedienungszaehler(), 2);

  // The dictionary names the DDV type, yet the RSA class must report its own. A missing retry
  // counter reads as -1 here, unlike the 0 of a DDV card, and the card operations below must
  // answer false or 0.
  KvHBCICardRSA rsa(reader, {{"xpcCommCardType", "KvSmartCardTypeHbciDDV"}});
  EXPECT_EQ(rsa.cardType(), "KvSmartCardTypeHbciZKA");
  EXPECT_EQ(rsa.fehlbedienungszaehler(), -1);
  EXPECT_EQ(rsa.cardName(), "HBCI Chipkarte (RSA)");
  EXPECT_FALSE(rsa.verifyCSA_PIN());
  EXPECT_EQ(rsa.readKeyUsageCounter(1), 0u);
  EXPECT_FALSE(rsa.getDESencryptionKey());
  EXPECT_FALSE(rsa.computeHashWithMethodForData(1, "x"));
  EXPECT_FALSE(rsa.csAuthenticationWithHashAndSecurityProfile("x", nullptr));
}

TEST(KvSmartCardObjects, DelegateFallsBackToTheFrontControllers) {
  // Both delegates are declared before the card and therefore outlive it, as locals are destroyed
  // in reverse order.
  NullChipcardDelegate own, front;
  KvHBCICardDDV card;
  // The holder keeps its value between tests, so it is emptied first to make the null case
  // independent of what ran before.
  KvChipcardDelegateHolder::setChipcardDelegate(nullptr);
  EXPECT_EQ(card.delegate(), nullptr);
  KvChipcardDelegateHolder::setChipcardDelegate(&front);
  EXPECT_EQ(card.delegate(), &front);
  card.setDelegate(&own);
  EXPECT_EQ(card.delegate(), &own);
  // The front delegate is a local object, and the holder would otherwise keep its address after
  // the test returns. The checks above use EXPECT, which does not leave the function on failure,
  // so this reset is still reached.
  KvChipcardDelegateHolder::setChipcardDelegate(nullptr);
}

}  // namespace
