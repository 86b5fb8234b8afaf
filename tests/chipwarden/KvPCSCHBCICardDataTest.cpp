/*
 * Checks the card classes for DDV and RSA cards and the parser for notepad records, byte by byte.
 * The static encoders and parsers are called directly, while the card commands run against
 * FakePCSC: a test queues the card's answers, calls one method and compares both its result and
 * the exact APDUs sent. The fixtures connect first and then clear the record, so that only the
 * commands of the tested method are compared. In the scripts the last two bytes of an answer are
 * the status word, with 9000 for success.
 */
#include "FakePCSC.h"
#include "KvHBCIBankRecord.h"
#include "KvPCSCHBCICardDDV.h"
#include "KvPCSCHBCICardRSA.h"
#include "KvPCSCSmartCardReader.h"
#include "KvSmartCardManager.h"

#include <gtest/gtest.h>

namespace {

using Card = KvPCSCHBCICardDDV;

// The record has 88 bytes: bank name at 0 (20 bytes), bank code at 20 (4), service at 24 (1),
// address at 25 (28), its addition at 53 (2), country code at 55 (3) and user ID at 58 (30).
// Encoding and decoding must agree on these offsets.
TEST(KvPCSCHBCICardDDVRecords, EncodingAndListing) {
  const QByteArray full = Card::encodeBankRecord({{"Bankname", "Testbank"},
                                                  {"BLZ", "12030000"},
                                                  {"CommunicationService", 2},
                                                  {"CommunicationAddress", "10.0.0.1"},
                                                  {"CommunicationAddressAddition", "ab"},
                                                  {"CountryCode", "280"},
                                                  {"UserID", "user"}});
  ASSERT_EQ(full.size(), 88);
  // The eight digits are packed two to a byte, 12 03 00 00, and the service number follows as 02.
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
  // One character more than the field holds leaves the whole name blank; it is not cut to 20.
  EXPECT_EQ(blank.left(20), QByteArray(20, ' '));
  EXPECT_EQ(blank.mid(20, 5), QByteArray(5, '\0'));
  EXPECT_EQ(blank.mid(55, 3), "   ");
  EXPECT_EQ(blank.mid(58, 30), QByteArray(30, ' '));
  // Zero bank code and blank texts: not listed; with a user ID it is.
  EXPECT_FALSE(Card::decodeBankRecord(blank));
  // A user ID alone is enough, although the bank code is zero here.
  EXPECT_TRUE(Card::decodeBankRecord(Card::encodeBankRecord({{"UserID", "u"}})));
  EXPECT_FALSE(Card::decodeBankRecord(QByteArray(88, ' ')));  // bank code "20202020"
  EXPECT_FALSE(Card::decodeBankRecord(full.left(87)));        // short record
}

// A bank code is eight half-bytes read as '0' plus their value; those above 9 read as the
// characters after '9' and must be written back unchanged, not as zeros.
TEST(KvPCSCHBCICardDDVRecords, BankCodeHalfBytesSurviveReadAndWrite) {
  for (const QByteArray hex : {"12030000", "1203ffff", "a0b1c2d3", "fedcba98", "20202020"}) {
    SCOPED_TRACE(hex.constData());
    QByteArray bytes(88, ' ');
    bytes.replace(20, 4, QByteArray::fromHex(hex));
    // Without this the service byte would be a space, which is the number 32.
    bytes[24] = '\0';
    bytes.replace(58, 4, "user");
    const auto read = Card::decodeBankRecord(bytes);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->value("BLZ").toString().size(), 8);
    EXPECT_EQ(Card::encodeBankRecord(*read).mid(20, 4).toHex(), hex);
  }
  // Characters no half-byte reads as still leave the code zero.
  for (const char* blz : {"1203000A", "1203 000", "1203000\u00e4"}) {
    // All three texts have eight characters, so it is not the length that rejects them: 'A' lies
    // 17 above '0', beyond a half-byte, the space lies below '0', and the last one is not ASCII.
    SCOPED_TRACE(blz);
    EXPECT_EQ(Card::encodeBankRecord({{"BLZ", QString::fromUtf8(blz)}}).mid(20, 4),
              QByteArray(4, '\0'));
  }
}

}  // namespace

namespace {

// The data are nested objects of tag, length and value. In AA04 8702201C the template AA holds
// object 87 with the two bytes 20 1C, which means separate certificates; 50 1C does not. In A005
// 5F2F020105 the object 5F2F has the two bytes 01 05, and the second one is the limit, 5.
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
    // Parsing works on the bytes alone, so no reader is needed here.
    KvPCSCHBCICardRSA card(nullptr, &pcsc);
    card.parseSecurityData(QByteArray::fromHex(row.hex));
    EXPECT_EQ(card.differentCertificatesForSKCHAUTAndSKCHKE(), row.separate);
    EXPECT_EQ(card.maxSignaturesAfterUserAuthentication(), row.limit);
  }
}

}  // namespace

namespace {

// An RSA card connected through the fake in reader "R". The card holds pointers to reader and
// pcsc, so it is declared after them and destroyed before them.
class RsaCardCommands : public testing::Test {
 protected:
  void SetUp() override {
    pcsc.readers = {"R"};
    reader.name = "R";
    card = std::make_unique<KvPCSCHBCICardRSA>(&reader, &pcsc);
    ASSERT_GT(card->cardManager()->ConnectToCard("R"), 0);
    // Drops whatever connecting sent, so that the tests can compare the list from its first entry.
    pcsc.transmitted.clear();
  }
  FakePCSC pcsc;
  KvPCSCSmartCardReader reader;
  std::unique_ptr<KvPCSCHBCICardRSA> card;
};

TEST_F(RsaCardCommands, DesKeyDrawsAgainForWeakKeysButNotForever) {
  // Eight key bytes followed by the status 9000.
  const QByteArray weak = QByteArray::fromHex("01010101010101019000");
  const QByteArray good = QByteArray::fromHex("12345678ABCDEF019000");
  pcsc.transmitAnswers = {weak, good, good, good};
  const auto key = card->getDESencryptionKey();
  ASSERT_TRUE(key);
  // Each byte is given odd parity through its lowest bit: 12 becomes 13, 56 becomes 57 and 78
  // becomes 79, while 34 already has three bits set and stays.
  EXPECT_EQ(key->toHex(), "13345779abcdef0113345779abcdef01");
  // The key has two halves of eight bytes. A weak half discards the pair, so weak and good are
  // thrown away and two more are drawn.
  EXPECT_EQ(pcsc.transmitted.size(), 4);
  pcsc.transmitted.clear();
  // More weak answers than the retries can use up; if they ran out, the fake's 6F00 would end the
  // drawing for another reason.
  pcsc.transmitAnswers = QList<QByteArray>(100, weak);
  EXPECT_FALSE(card->getDESencryptionKey());
  // Each try draws both halves, hence two commands per try.
  EXPECT_EQ(pcsc.transmitted.size(), 2 * KvPCSCHBCICardRSA::kMaxWeakKeyRetries);
}

TEST_F(RsaCardCommands, HashOnTheCardInBlocks) {
  // Five commands return only a status; the sixth, with the last block, returns the hash.
  pcsc.transmitAnswers = QList<QByteArray>(5, QByteArray::fromHex("9000"));
  pcsc.transmitAnswers.append(QByteArray::fromHex("AABB9000"));
  const auto hash = card->computeHashWithMethodForData(0x10, QByteArray(400, 'd'));
  ASSERT_TRUE(hash);
  EXPECT_EQ(hash->toHex(), "aabb");
  // The first eight bytes are enough to tell the commands and block sizes apart.
  QStringList heads;
  for (const QByteArray& apdu : pcsc.transmitted)
    heads << QString::fromLatin1(apdu.left(8).toHex());
  // The 400 bytes go out as 192 + 192 + 16. A full block has the length byte c3, which is 195: tag
  // 80, the length 81 c0 and 192 bytes. The last has 12, which is 18: tag 80, length 10 and 16
  // bytes. Class byte 10 marks a command that is continued, 00 the last of the chain.
  EXPECT_EQ(heads, (QStringList{"00a4040c06d27600", "002241aa03800110", "102a90a002900000",
                                "102a90a0c38081c0", "102a90a0c38081c0", "002a90a012801064"}));
  // A failing block gives no hash.
  pcsc.transmitAnswers = {QByteArray::fromHex("9000"), QByteArray::fromHex("9000"),
                          QByteArray::fromHex("9000"), QByteArray::fromHex("6581")};
  // The fourth answer, 6581, belongs to the first data block after the three preparing commands.
  EXPECT_FALSE(card->computeHashWithMethodForData(0x10, QByteArray(400, 'd')));
}

TEST(KvPCSCHBCICardRSADigestInfo, StandardPrefixes) {
  // The prefix is the DER header of a DigestInfo. It ends in 04 14, an octet string of 20 bytes,
  // and so depends on the hash length as well as on the method.
  EXPECT_EQ(KvPCSCHBCICardRSA::digestInfo(QByteArray(20, 'h'), 0x10).left(15).toHex(),
            "3021300906052b0e03021a05000414");
  EXPECT_EQ(KvPCSCHBCICardRSA::digestInfo(QByteArray(32, 'h'), 0x30).left(19).toHex(),
            "3031300d060960864801650304020105000420");
  // 15 bytes of prefix and 20 of hash.
  EXPECT_EQ(KvPCSCHBCICardRSA::digestInfo(QByteArray(20, 'h'), 0x20).size(), 35);
}

}  // namespace

namespace {

// Tells a missing result, "none", from an empty one, which gives an empty text.
QString hexOf(const std::optional<QByteArray>& data) {
  return data ? QString::fromLatin1(data->toHex()) : QStringLiteral("none");
}

// Each ZKA command: the APDUs it sends and what it makes of the card's answers, also when a
// command fails.
TEST_F(RsaCardCommands, ZkaCommandsSendTheirApdusAndReadTheAnswers) {
  // Selects DF_SIG. Most commands send it first, and if it is refused nothing further is sent.
  const QString sig = "00a4040c06d27600006601";
  const struct {
    const char* name;
    // One answer per expected command; a row in which a command fails ends with that answer.
    QStringList answers;
    // Turns each result into text, so that numbers and byte strings fit one table.
    std::function<QString(KvPCSCHBCICardRSA&)> run;
    // The usage counter is stored inverted behind 91 02: fffa gives ffff - fffa = 5, and fffe
    // gives 1; without the object it is 0. The PIN retries are the second byte of the record, so
    // 03 05 gives 5 and the lone 03 gives -1. Key information is the first byte, 7 for 07 00. A
    // PIN state that cannot be read counts as initialised.
    QString result;
    // The record number depends on the counter: kind 0 reads record 1, kind 2 record 2, and kind 4
    // record 3 when there is one certificate. In the authentication row the length byte 23 is 35,
    // the size of the digest info.
    QStringList apdus;
  } rows[] = {
      {"signature PIN retries",
       {"9000", "9000", "03059000"},
       [](auto& c) { return QString::number(c.getFBZ_Signature_PIN()); },
       "5",
       {sig, "00a4020c020016", "00b2010400"}},
      {"signature PIN retries, short record",
       {"9000", "9000", "039000"},
       [](auto& c) { return QString::number(c.getFBZ_Signature_PIN()); },
       "-1",
       {sig, "00a4020c020016", "00b2010400"}},
      {"signature PIN retries, no DF_SIG",
       {"6a82"},
       [](auto& c) { return QString::number(c.getFBZ_Signature_PIN()); },
       "-1",
       {sig}},
      {"key usage counter of kind 4, one certificate",
       {"9000", "9000", "00029102fffa9000"},
       [](auto& c) { return QString::number(c.readKeyUsageCounter(4)); },
       "5",
       {sig, "00a4020c020013", "00b2030400"}},
      {"key usage counter of kind 0",
       {"9000", "9000", "9102fffe9000"},
       [](auto& c) { return QString::number(c.readKeyUsageCounter(0)); },
       "1",
       {sig, "00a4020c020013", "00b2010400"}},
      {"key usage counter without 91",
       {"9000", "9000", "80029000"},
       [](auto& c) { return QString::number(c.readKeyUsageCounter(2)); },
       "0",
       {sig, "00a4020c020013", "00b2020400"}},
      {"key information of key 5",
       {"9000", "07009000"},
       [](auto& c) { return QString::number(c.getKeyInfo(5)); },
       "7",
       {sig, "b0ee000500"}},
      {"key information of key 2",
       {"9000", "6a88"},
       [](auto& c) { return QString::number(c.getKeyInfo(2)); },
       "-1",
       {sig, "b0ee9f0200"}},
      {"CSA PIN initialised",
       {"9000", "63c3"},
       [](auto& c) { return QString::number(c.is_CSA_PIN_initialized()); },
       "1",
       {sig, "0020000300"}},
      {"signature PIN not initialised",
       {"9000", "62d3"},
       [](auto& c) { return QString::number(c.is_Signature_PIN_initialized()); },
       "0",
       {sig, "0020008100"}},
      {"PIN state without DF_SIG",
       {"6a82"},
       [](auto& c) { return QString::number(c.is_CSA_PIN_initialized()); },
       "1",
       {sig}},
      {"initialisation information",
       {"9000", "9000", "aabb9000"},
       [](auto& c) { return hexOf(c.getInitInfo()); },
       "aabb",
       {"00a4000c023f00", "00a4020c020102", "00b0000000"}},
      {"protocol data",
       {"01029000"},
       [](auto& c) { return hexOf(c.getProtocolData()); },
       "0102",
       {"00cadf2000"}},
      {"protocol data refused",
       {"6d00"},
       [](auto& c) { return hexOf(c.getProtocolData()); },
       "none",
       {"00cadf2000"}},
      {"decipher",
       {"9000", "9000", "cafe9000"},
       [](auto& c) { return hexOf(c.decrypt(QByteArray::fromHex("1122"))); },
       "cafe",
       {sig, "002241b806830183800110",
        "002a8083038111220"
        "0"}},
      {"decipher without DF_SIG",
       {"6a82"},
       [](auto& c) { return hexOf(c.decrypt(QByteArray::fromHex("1122"))); },
       "none",
       {sig}},
      {"authentication",
       {"9000", "9000", "51519000"},
       [](auto& c) { return hexOf(c.csAuthenticationWithHash(QByteArray(20, '\x01'), 0x20)); },
       "5151",
       {sig, "002241a406830181800110",
        "0088008223" +
            QString::fromLatin1(
                KvPCSCHBCICardRSA::digestInfo(QByteArray(20, '\x01'), 0x20).toHex()) +
            "00"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Two templates, A1 and AA, each with a ready command in object 80. The authentication row
    // sends the 41a4 command and the decipher row the 41b8 command just as they stand here.
    card->parseSecurityData(
        QByteArray::fromHex("A10D800B002241A406830181800110AA0D800B002241B806830183800110"));
    pcsc.transmitted.clear();
    // Answers left over from a failed row would otherwise be served to the next one.
    pcsc.transmitAnswers.clear();
    for (const QString& answer : row.answers)
      pcsc.transmitAnswers << QByteArray::fromHex(answer.toLatin1());
    EXPECT_EQ(row.run(*card), row.result);
    QStringList sent;
    for (const QByteArray& apdu : pcsc.transmitted) sent << QString::fromLatin1(apdu.toHex());
    EXPECT_EQ(sent, row.apdus);
  }
}

// The notepad: needs the PIN first (no PIN pad here: empty, nothing sent); then the records of
// file A611 up to "record not found", the unreadable ones left out, read once.
TEST_F(RsaCardCommands, NotepadRecords) {
  // Nothing is queued here, and the empty list of sent commands shows that the PIN check comes
  // before the first select.
  EXPECT_TRUE(card->readNotepad().isEmpty());
  EXPECT_TRUE(pcsc.transmitted.isEmpty());

  // The card says its PIN is verified.
  pcsc.transmitAnswers = {QByteArray::fromHex("9000")};
  // That the state was taken over shows below, where the records are read without a PIN pad.
  EXPECT_FALSE(card->refreshCardVerfificationStatus());
  pcsc.transmitted.clear();
  // Template F0 with version object C0 = 1 and bank data E1, which holds one object: tag 80,
  // length 1, value 41, the letter A.
  const QByteArray record = QByteArray::fromHex("F008C00101E103800141");
  // Two selects, then record 1 is good, record 2 is empty, record 3 lacks the template F0, and
  // 6a83 for record 4 ends the reading.
  pcsc.transmitAnswers = {QByteArray::fromHex("9000"),
                          QByteArray::fromHex("9000"),
                          record + QByteArray::fromHex("9000"),
                          QByteArray::fromHex("9000"),
                          QByteArray::fromHex("C00101") + QByteArray::fromHex("9000"),
                          QByteArray::fromHex("6a83")};
  const auto& records = card->bankRecords();
  ASSERT_EQ(records.size(), 1);
  EXPECT_EQ(records.first().version(), 1);
  EXPECT_EQ(records.first().bankData().value(0x80), "A");
  QStringList sent;
  for (const QByteArray& apdu : pcsc.transmitted) sent << QString::fromLatin1(apdu.toHex());
  // Unreadable records do not stop the loop: the third byte of the read commands runs from 01 to
  // 04.
  EXPECT_EQ(sent, (QStringList{"00a4040c09d2760000254e500100", "00a4020c02a611", "00b2010400",
                               "00b2020400", "00b2030400", "00b2040400"}));
  // Read once.
  pcsc.transmitted.clear();
  EXPECT_EQ(card->bankRecords().size(), 1);
  // The earlier answers are used up, so a second reading would show both here and in the number of
  // records.
  EXPECT_TRUE(pcsc.transmitted.isEmpty());

  // Nine records at most, however many the card has.
  pcsc.transmitAnswers = {QByteArray::fromHex("9000"), QByteArray::fromHex("9000")};
  // Twelve good records, more than the limit, and no "record not found" to end the loop early.
  for (int i = 0; i < 12; ++i) pcsc.transmitAnswers << record + QByteArray::fromHex("9000");
  // readNotepad goes to the card again, whereas bankRecords keeps its first result.
  EXPECT_EQ(card->readNotepad().size(), KvPCSCHBCICardRSA::kMaxNotepadRecords);
  // No notepad application: empty.
  pcsc.transmitAnswers = {QByteArray::fromHex("6a82")};
  EXPECT_TRUE(card->readNotepad().isEmpty());
  // What the card object does not offer says so.
  EXPECT_FALSE(card->digitalSignature(QByteArray(20, 'h')));
  EXPECT_FALSE(card->readCertificate());
  EXPECT_FALSE(card->readPublicKey(1));
  EXPECT_EQ(KvPCSCHBCICardRSA::cardName(), "HBCI Chipkarte (RSA)");
}

TEST(KvHBCIBankRecordParse, TemplateF0WithVersionAndBankData) {
  const struct {
    const char* hex;
    // -2 is used only by this table; -1 is what a parsed record reports when it has no version
    // object.
    int version;  // -2: no record
    // In F008 E106 800142 810143 the bank data hold two objects, 80 and 81, so two items.
    int items;
  } rows[] = {
      {"", -2, 0},
      {"C00101", -2, 0},                // not the template F0
      {"F0FF", -2, 0},                  // cut short
      {"F003C00102", 2, 0},             // no bank data
      {"F008C00101E103800141", 1, 1},   // one data object
      {"F008E106800142810143", -1, 2},  // no version
  };
  // An empty hex text stands for empty input, which must give no record.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.hex);
    const auto record = KvHBCIBankRecord::parseRecordFromData(QByteArray::fromHex(row.hex));
    if (row.version == -2) {
      EXPECT_FALSE(record);
      continue;
    }
    ASSERT_TRUE(record);
    EXPECT_EQ(record->version(), row.version);
    EXPECT_EQ(record->bankData().size(), row.items);
  }
}

}  // namespace

namespace {

// Makes DDV cards of a chosen version on the fake. The cards belong to the tests and are gone
// before reader and pcsc, to which they point.
class DdvCardCommands : public testing::Test {
 protected:
  std::unique_ptr<KvPCSCHBCICardDDV> cardOfVersion(int version) {
    pcsc.readers = {"R"};
    reader.name = "R";
    auto card = std::make_unique<KvPCSCHBCICardDDV>(&reader, version, &pcsc);
    // EXPECT and not ASSERT, because ASSERT returns without a value and does not compile in a
    // function that returns one.
    EXPECT_GT(card->cardManager()->ConnectToCard("R"), 0);
    pcsc.transmitted.clear();
    return card;
  }
  QStringList sent() const {
    QStringList apdus;
    for (const QByteArray& apdu : pcsc.transmitted) apdus << QString::fromLatin1(apdu.toHex());
    return apdus;
  }
  FakePCSC pcsc;
  KvPCSCSmartCardReader reader;
};

// Key versions: from records 0013/0014 on version 0 cards, from GET KEY INFO on version 1; a
// failed or short answer gives 0.
TEST_F(DdvCardCommands, KeyVersions) {
  // On version 0 the signing key's version is the fifth byte of record 2 in 0013, so 00 01 02 03
  // 04 gives 4 and four bytes give 0. For the other key, record 1 of 0014 ends in 0d, which gives
  // 13. On version 1 it is the first byte of the answer, 5 for 05 01.
  const struct {
    int version;
    bool sign;
    QStringList answers;
    int expected;
    QStringList apdus;
  } rows[] = {
      {0, true, {"9000", "00010203049000"}, 4, {"00a4020c020013", "00b2020400"}},
      {0, false, {"9000", "0a0b0c0d9000"}, 13, {"00a4020c020014", "00b2010400"}},
      {0, true, {"9000", "000102039000"}, 0, {"00a4020c020013", "00b2020400"}},
      {0, false, {"6a82"}, 0, {"00a4020c020014"}},
      {1, true, {"079000"}, 7, {"b0ee800200"}},
      {1, false, {"05019000"}, 5, {"b0ee800300"}},
      {1, false, {"6a88"}, 0, {"b0ee800300"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.apdus.join(' ').toStdString());
    auto card = cardOfVersion(row.version);
    // The queue is not cleared between rows, so each row must list just as many answers as
    // commands, or the next row starts with a leftover.
    for (const QString& answer : row.answers)
      pcsc.transmitAnswers << QByteArray::fromHex(answer.toLatin1());
    EXPECT_EQ(row.sign ? card->signKeyVersion() : card->cryptKeyVersion(), row.expected);
    EXPECT_EQ(sent(), row.apdus);
  }
  // These numbers are also the last parameter byte of the version 1 commands above, 8002 and 8003.
  EXPECT_EQ(KvPCSCHBCICardDDV::signKeyNumber(), 2);
  EXPECT_EQ(KvPCSCHBCICardDDV::cryptKeyNumber(), 3);
}

// Deleting writes five records of spaces with a zero bank code and service byte; a record the
// card refuses ends it with failure.
TEST_F(DdvCardCommands, DeleteBankRecords) {
  auto card = cardOfVersion(1);
  // One select and five writes.
  pcsc.transmitAnswers = QList<QByteArray>(6, QByteArray::fromHex("9000"));
  EXPECT_TRUE(card->deleteBankRecords());
  // The same bytes as an encoded record without any usable field, which decoding does not list.
  QByteArray empty(88, ' ');
  empty.replace(20, 5, QByteArray(5, '\0'));
  QStringList expected{"00a4020c020301"};
  // The record number is the third byte, written as 0 and one digit, which works up to 9. The
  // length byte 58 is 88, the record size.
  for (int record = 1; record <= 5; ++record)
    expected << "00dc0" + QString::number(record) + "0458" + QString::fromLatin1(empty.toHex());
  EXPECT_EQ(sent(), expected);

  pcsc.transmitted.clear();
  // The select and record 1 succeed and record 2 is refused.
  pcsc.transmitAnswers = {QByteArray::fromHex("9000"), QByteArray::fromHex("9000"),
                          QByteArray::fromHex("6581")};
  EXPECT_FALSE(card->deleteBankRecords());
  // Records 3 to 5 are not tried after the refusal, so they keep their contents.
  EXPECT_EQ(sent().size(), 3);
}

}  // namespace
