/*
 * Drives the smart card manager against an in-memory PC/SC and checks both what it reports and the
 * exact bytes it sends. A test first loads the fake with readers, feature entries or canned
 * answers, then calls the manager, then reads back the recorded control codes and APDUs. Readers,
 * their states and their features are queried through static functions by reader name, so they are
 * not tied to one manager object; the tests that connect give each reader its own name.
 */
#include "FakePCSC.h"
#include "KvSmartCardManager.h"

#include <gtest/gtest.h>

namespace {

// Builds one six-byte TLV entry: tag, length 4, then the control code with its highest byte first.
// Tag 6 with code 0x42330006 gives 06 04 42 33 00 06.
QByteArray featureEntry(int tag, quint32 code) {
  QByteArray entry(1, char(tag));
  entry.append(char(4));
  for (int shift = 24; shift >= 0; shift -= 8) entry.append(char((code >> shift) & 0xFF));
  return entry;
}

class KvSmartCardManagerTest : public testing::Test {
 protected:
  // Can run several times in a test: each call replaces the manager but keeps the fake and what it
  // has recorded. A failed ASSERT here leaves only this helper, and the test itself goes on.
  void connect(const QString& reader, const QByteArray& features) {
    pcsc.readers = {reader};
    pcsc.featureAnswer = features;
    manager = std::make_unique<KvSmartCardManager>(&pcsc);
    manager->SetLogLevel(KvSmartCardManager::LogErrors);
    ASSERT_EQ(manager->ConnectToCard(reader), 11);
  }
  // Declared before the manager so that it is destroyed after it, because the manager is given a
  // pointer to it.
  FakePCSC pcsc;
  std::unique_ptr<KvSmartCardManager> manager;
};

TEST_F(KvSmartCardManagerTest, ReaderFeatures) {
  connect("Feature reader 1", featureEntry(0x12, 0x42330012) + featureEntry(6, 0x42330006) +
                                  featureEntry(6, 0x99999999));
  // Names come in ascending tag order, not in answer order: 6 precedes 0x12 although 0x12 was sent
  // first. A tag without a known name yields an empty string, and the repeated tag 6 appears once.
  EXPECT_EQ(KvSmartCardManager::GetFeatureNamesForReader("Feature reader 1"),
            (QStringList{"FEATURE_VERIFY_PIN_DIRECT", ""}));
  EXPECT_TRUE(KvSmartCardManager::readerCanVerifyPIN("Feature reader 1"));
  EXPECT_FALSE(KvSmartCardManager::readerCanModifyPIN("Feature reader 1"));
  // The first entry of a tag wins: the pad is reached by its code.
  pcsc.controlAnswers = {QByteArray::fromHex("9000")};
  // An impossible count as a marker: a successful verification must leave the caller's value
  // alone.
  qint64 retries = -5;
  EXPECT_TRUE(manager->VerifyPIN_DDV("Feature reader 1", &retries));
  EXPECT_EQ(pcsc.controlled.last().first, 0x42330006u);
  EXPECT_EQ(retries, -5);

  // 13 bytes: two entries, and the inconsistency is written.
  connect("Feature reader 2", featureEntry(7, 1) + featureEntry(1, 2) + QByteArray(1, 'x'));
  EXPECT_EQ(KvSmartCardManager::GetFeatureNamesForReader("Feature reader 2"),
            (QStringList{"FEATURE_VERIFY_PIN_START", "FEATURE_MODIFY_PIN_DIRECT"}));
  EXPECT_TRUE(manager->log().contains("ERROR: Inconsistent result! Bad TLV values!\n"));
  EXPECT_TRUE(KvSmartCardManager::GetFeatureNamesForReader("Unknown").isEmpty());
}

TEST_F(KvSmartCardManagerTest, PinPadStructuresAndAnswers) {
  connect("Pad reader", featureEntry(6, 0x42000006) + featureEntry(7, 0x42000007));
  struct Row {
    const char* name;
    std::function<bool(qint64*)> call;
    QByteArray answer;
    bool ok;
    qint64 retries;
    DWORD code;
    QByteArray structure;
  };
  // 15 bytes of pad settings, the APDU length as a little-endian 32-bit number (0D000000 is 13),
  // then the APDU: a 5-byte VERIFY header and an 8-byte PIN block.
  const QByteArray ddv = QByteArray::fromHex(
      "000089470408040200000000000000"
      "0D000000"
      "0020008108"
      "20FFFFFFFFFFFFFF");
  // Here the APDU is the bare 4-byte header 00200003, so the length field is 04000000. The last
  // hex digit stands in the second literal; the two join before decoding.
  const QByteArray rsa = QByteArray::fromHex(
      "000002000008050201090400000000040000000020000"
      "3");
  const QByteArray modify =
      QByteArray::fromHex("1E1E0200000000080603020307040001020000000400000000240003");
  ASSERT_EQ(ddv.size(), 32);
  ASSERT_EQ(rsa.size(), 23);
  ASSERT_EQ(modify.size(), 28);
  auto& m = *manager;
  const Row rows[] = {
      {"ddv ok", [&](qint64* r) { return m.VerifyPIN_DDV("Pad reader", r); },
       QByteArray::fromHex("9000"), true, 9, 0x42000006, ddv},
      {"ddv 63C2", [&](qint64* r) { return m.VerifyPIN_DDV("Pad reader", r); },
       QByteArray::fromHex("63C2"), false, 2, 0x42000006, ddv},
      {"ddv cancelled", [&](qint64* r) { return m.VerifyPIN_DDV("Pad reader", r); },
       QByteArray::fromHex("6401"), false, 9, 0x42000006, ddv},
      {"ddv short answer", [&](qint64* r) { return m.VerifyPIN_DDV("Pad reader", r); },
       QByteArray::fromHex("90"), false, 9, 0x42000006, ddv},
      {"rsa", [&](qint64*) { return m.VerifyPIN_RSA("Pad reader"); }, QByteArray::fromHex("9000"),
       true, 9, 0x42000006, rsa},
      {"change", [&](qint64*) { return m.changePIN("Pad reader"); }, QByteArray::fromHex("9000"),
       true, 9, 0x42000007, modify},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    pcsc.controlAnswers = {row.answer};
    // 9 marks an untouched counter. Only 63C2 changes it, to 2, the low digit of the status word;
    // a cancelled entry or a one-byte answer leaves it at 9.
    qint64 retries = 9;
    EXPECT_EQ(row.call(&retries), row.ok);
    EXPECT_EQ(retries, row.retries);
    ASSERT_FALSE(pcsc.controlled.isEmpty());
    EXPECT_EQ(pcsc.controlled.last().first, row.code);
    EXPECT_EQ(pcsc.controlled.last().second.toHex(), row.structure.toHex());
  }
  // Without a pad nothing is sent.
  connect("Plain reader", QByteArray());
  // The fake still holds the commands of the rows above, so the count is compared with this value
  // and not with zero.
  const auto sent = pcsc.controlled.size();
  qint64 retries = 0;
  EXPECT_FALSE(manager->VerifyPIN_DDV("Plain reader", &retries));
  EXPECT_FALSE(manager->changePIN("Plain reader"));
  EXPECT_EQ(pcsc.controlled.size(), sent);
}

TEST_F(KvSmartCardManagerTest, StatusWordsAndPinStatus) {
  connect("Status reader", QByteArray());
  struct Row {
    const char* answer;
    bool ok;
    const char* log;
  };
  // A null log means the log is not checked for that row. 63C3 counts as success although 6283,
  // also a warning, fails; 6F00 has no known text, so its line ends after the space.
  const Row rows[] = {
      {"9000", true, nullptr},
      {"6110", true, nullptr},
      {"63C3", true, nullptr},
      {"6A82", false, "SW: 6A82 (Error) File or application not found\n"},
      {"6283", false, "SW: 6283 (Warning) Selected file deactivated\n"},
      {"6F00", false, "SW: 6F00 \n"},
      {"90", false, nullptr},
      {"", false, nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.answer);
    pcsc.transmitAnswers = {QByteArray::fromHex(row.answer)};
    EXPECT_EQ(manager->SelectMF(), row.ok);
    EXPECT_EQ(pcsc.transmitted.last().toHex(), "00a4000c023f00");
    if (row.log) {
      EXPECT_EQ(manager->log().last(), row.log);
    }
  }
  // Only an answer of exactly 9000 lifts the need for a PIN: 009000 ends in the same bytes but is
  // one too long. Just 63C2 sets the counter; the other rows keep the 7.
  const struct {
    const char* answer;
    bool required;
    qint64 retries;
  } pinRows[] = {
      {"9000", false, 7}, {"63C2", true, 2},   {"9001", true, 7},
      {"6983", true, 7},  {"009000", true, 7}, {"", true, 7},
  };
  for (const auto& row : pinRows) {
    SCOPED_TRACE(row.answer);
    pcsc.transmitAnswers = {QByteArray::fromHex(row.answer)};
    qint64 retries = 7;
    EXPECT_EQ(manager->cardRequiresVerification(&retries), row.required);
    EXPECT_EQ(retries, row.retries);
    // A VERIFY header without data asks for the state of the PIN and presents none.
    EXPECT_EQ(pcsc.transmitted.last().toHex(), "00200081");
  }
  // A challenge answer too short to hold 8 bytes gives none.
  pcsc.transmitAnswers = {QByteArray::fromHex("01029000")};
  EXPECT_FALSE(manager->GetChallenge());
  pcsc.transmitAnswers = {QByteArray::fromHex("01020304050607089000")};
  // The ten-byte answer loses its two status bytes, which leaves the eight of the challenge.
  EXPECT_EQ(manager->GetChallenge(), QByteArray::fromHex("0102030405060708"));
}

TEST_F(KvSmartCardManagerTest, StatusChangeDropsAVanishedReader) {
  pcsc.readers = {"A", "B", "C"};
  // Hides the fixture's manager, which stays null here because connect is not called.
  KvSmartCardManager manager(&pcsc);
  EXPECT_EQ(manager.RefreshCardReaders(), (QStringList{"A", "B", "C"}));
  pcsc.eventStates = {{"A", SCARD_STATE_CHANGED | SCARD_STATE_PRESENT},
                      {"B", SCARD_STATE_CHANGED | SCARD_STATE_UNKNOWN}};
  manager.GetStatusChange(1);
  EXPECT_EQ(KvSmartCardManager::GetCardReaders(), (QStringList{"A", "C"}));
  const auto states = KvSmartCardManager::GetReaderStates();
  // The stored state has lost the CHANGED bit. C had no event and so remains UNAWARE.
  EXPECT_EQ(states.value("A").currentState, DWORD(SCARD_STATE_PRESENT));
  EXPECT_EQ(states.value("C").currentState, DWORD(SCARD_STATE_UNAWARE));
  // A new listing adds only new names.
  pcsc.readers = {"A", "D"};
  // A is already known, so only D is returned. C stays in the list although PC/SC no longer names
  // it: this call adds readers and removes none.
  EXPECT_EQ(manager.GetNewCardReaders(), QStringList{"D"});
  EXPECT_EQ(KvSmartCardManager::GetCardReaders(), (QStringList{"A", "C", "D"}));
}

}  // namespace
