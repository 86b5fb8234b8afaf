// Runs inside tests/support/with_virtual_pcscd.sh (see CMakeLists.txt): pcscd with vpcd's two
// readers and tests/chipwarden/vcard/vcard.py as the card.
#include "KvHBCICardDDV.h"
#include "KvHBCICardRSA.h"
#include "KvPCSCHBCICardRSA.h"
#include "KvPCSCSmartCardReader.h"
#include "KvHBCICardDDVProtocol.h"
#include "KvSmartCardController.h"
#include "KvSmartCardManager.h"
#include "KvSmartCardReader.h"
#include "KvServiceLink.h"
#include "TestEnvironment.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QMap>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>

#include <fcntl.h>
#include <unistd.h>

namespace {

class VirtualPcsc : public testing::Test {
 protected:
  void SetUp() override {
    if (qgetenv("KV_VIRTUAL_PCSCD_INSIDE").isEmpty())
      GTEST_SKIP() << "runs inside tests/support/with_virtual_pcscd.sh";
  }
  void TearDown() override {
    if (card.state() != QProcess::NotRunning) {
      card.terminate();
      card.waitForFinished(5000);
      // The next card must not be mistaken for this one: wait until PC/SC saw it go.
      waitForReader(false);
    }
  }

  // The first reader whose card presence is `present`, once PC/SC reports it (bounded).
  static QString waitForReader(bool present) {
    KvSmartCardManager watcher;
    watcher.RefreshCardReaders();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
      watcher.GetStatusChange(100);
      const auto states = KvSmartCardManager::GetReaderStates();
      for (auto it = states.cbegin(); it != states.cend(); ++it) {
        const DWORD state = it.value().currentState;
        if (state == SCARD_STATE_UNAWARE) continue;
        if (bool(state & SCARD_STATE_PRESENT) == present && it.key().endsWith(" 00 00"))
          return it.key();
      }
    }
    return {};
  }

  // Inserts a card of `kind` into the first virtual reader and returns that reader's name once
  // PC/SC reports the card present.
  QString insert(const QString& kind, const QStringList& faults = {}) {
    QStringList arguments{kvtest::fixturePath("vcard/vcard.py"), "--kind", kind, "--log",
                          dir.filePath("apdus.json")};
    for (const QString& fault : faults) arguments << "--fault" << fault;
    card.setProcessChannelMode(QProcess::ForwardedChannels);
    card.start("/usr/bin/python3", arguments);
    if (!card.waitForStarted(10000)) return {};
    return waitForReader(true);
  }

  QList<QJsonObject> transcript() {
    QFile file(dir.filePath("apdus.json"));
    QList<QJsonObject> lines;
    if (!file.open(QIODevice::ReadOnly)) return lines;
    for (const QByteArray& line : file.readAll().split('\n'))
      if (!line.isEmpty()) lines.append(QJsonDocument::fromJson(line).object());
    return lines;
  }

  // The application's controller with the real service; its first card once connected.
  std::shared_ptr<KvSmartCard> startApplicationSide() {
    using namespace std::chrono_literals;
    KvSmartCardController::tearDown();
    KvSmartCardController::Options options;
    options.startDelay = 1ms;
    options.restartDelay = 1h;
    options.useCardReaderDetector = false;
    options.servicePath = QDir(QCoreApplication::applicationDirPath())
                              .absoluteFilePath(QStringLiteral("../../src/app/chipwarden"));
    controller = &KvSmartCardController::createSharedSmartCardController(options);
    controller->cardReaderFound();
    if (!kvtest::waitUntil([&] { return !controller->chipcards().isEmpty(); }, 30s)) return {};
    return controller->chipcards().first();
  }

  static QByteArray tripleDES(const QByteArray& data) {
    QProcess openssl;
    openssl.start("openssl", {"enc", "-des-ede-cbc", "-K", "0123456789abcdeffedcba9876543210",
                              "-iv", "0000000000000000", "-nopad"});
    openssl.write(data);
    openssl.closeWriteChannel();
    openssl.waitForFinished(10000);
    return openssl.readAllStandardOutput();
  }

  QTemporaryDir dir;
  QProcess card;
  KvSmartCardController* controller = nullptr;
};

// Records the answers of a DDV card.
struct DdvAnswers : KvHBCICardDDVProtocol {
  QStringList calls;
  quint64 counter = 0;
  QList<QByteArray> keys;
  QByteArray mac, decrypted;
  void ddvCardCurrentSequenceCounter(KvHBCICardDDV*, quint64 value) override {
    counter = value;
    calls << "counter";
  }
  void ddvCardDidCreateEncryptedKeyAndMAC(KvHBCICardDDV*, const QList<QByteArray>& k,
                                          const QByteArray& m) override {
    keys = k;
    mac = m;
    calls << "keyAndMac";
  }
  void ddvCardDidDecryptKey(KvHBCICardDDV*, const QByteArray& key) override {
    decrypted = key;
    calls << "decrypted";
  }
  void ddvCardFinishedBankRecordReadWriteOperationSuccessfully(KvHBCICardDDV*, bool ok) override {
    calls << (ok ? "recordsOk" : "recordsFailed");
  }
  void ddvCardRequestFailedWithError(KvHBCICardDDV*, const QString&) override { calls << "failed"; }
  void ddvCardCanceledPinVerification(KvHBCICardDDV*) override { calls << "canceledPin"; }
};

TEST_F(VirtualPcsc, ReadersCardsAndSelections) {
  KvSmartCardManager manager;
  ASSERT_TRUE(manager.HasContext());
  const QStringList readers = manager.RefreshCardReaders();
  ASSERT_EQ(readers.size(), 2) << readers.join(", ").toStdString();
  EXPECT_TRUE(readers.at(0).endsWith(" 00 00"));
  EXPECT_TRUE(readers.at(1).endsWith(" 00 01"));

  const QString reader = insert("ddv1");
  ASSERT_FALSE(reader.isEmpty());
  ASSERT_GT(manager.ConnectToCard(reader), 0);
  // vpcd answers the feature request with "not supported": no PIN pad.
  EXPECT_TRUE(KvSmartCardManager::GetFeatureNamesForReader(reader).isEmpty());
  EXPECT_FALSE(KvSmartCardManager::readerCanVerifyPIN(reader));
  EXPECT_TRUE(manager.SelectMF());
  EXPECT_FALSE(manager.SelectFileByAID(0x0C, QByteArray::fromHex("D27600002548420100")));
  EXPECT_TRUE(manager.SelectFileByAID(0x0C, QByteArray::fromHex("D27600002548420200")));
  EXPECT_TRUE(manager.SelectFile(0x02, 0x0003));
  QByteArray record;
  ASSERT_TRUE(manager.ReadRecord(1, &record));
  EXPECT_EQ(record.size(), 22);
  EXPECT_EQ(record.right(2), QByteArray::fromHex("9000"));
  const auto challenge = manager.GetChallenge();
  ASSERT_TRUE(challenge);
  EXPECT_EQ(challenge->size(), 8);
  manager.DisconnectCard();

  const auto apdus = transcript();
  ASSERT_GE(apdus.size(), 6);
  EXPECT_EQ(apdus.at(0).value("apdu").toString(), "00a4000c023f00");
  EXPECT_EQ(apdus.at(1).value("answer").toString(), "6a82");
}

TEST_F(VirtualPcsc, InjectedFaultsFailTheCommands) {
  const QString reader = insert("ddv0", {"6a82", "short"});
  ASSERT_FALSE(reader.isEmpty());
  KvSmartCardManager manager;
  ASSERT_GT(manager.ConnectToCard(reader), 0);
  EXPECT_FALSE(manager.SelectMF());
  QByteArray record;
  EXPECT_FALSE(manager.ReadRecord(1, &record));
}

// The application's controller starts the real service, which finds the virtual reader, connects
// the card, tells its type and identification data, and reports its removal.
TEST_F(VirtualPcsc, TheApplicationSeesReadersAndCardsThroughTheService) {
  const QString reader = insert("ddv1");
  ASSERT_FALSE(reader.isEmpty());
  using namespace std::chrono_literals;
  KvSmartCardController::tearDown();
  KvSmartCardController::Options options;
  options.startDelay = 1ms;
  options.restartDelay = 1h;
  options.useCardReaderDetector = false;
  options.servicePath = QDir(QCoreApplication::applicationDirPath())
                            .absoluteFilePath(QStringLiteral("../../src/app/chipwarden"));
  auto& controller = KvSmartCardController::createSharedSmartCardController(options);
  controller.cardReaderFound();
  ASSERT_TRUE(kvtest::waitUntil([&] { return !controller.chipcards().isEmpty(); }, 30s));
  EXPECT_EQ(controller.cardReaders().size(), 2);
  {
    const auto card = std::dynamic_pointer_cast<KvHBCICardDDV>(controller.chipcards().first());
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->cardReader()->name(), reader);
    EXPECT_EQ(controller.getReaderWithName(reader)->state(), "KVREADERSTATE_PRESENT");
    EXPECT_EQ(card->CID().toHex(), "6712030000001234567817091503070280455552");
    EXPECT_EQ(card->shortBankID(), "12030000");
    EXPECT_EQ(card->cardID().size(), 36);
    EXPECT_FALSE(card->readerCanVerifyPIN());  // vpcd has no PIN pad
  }

  // Pulling the card: the service sees it and the card leaves the application's table.
  this->card.terminate();
  ASSERT_TRUE(this->card.waitForFinished(10000));
  ASSERT_TRUE(kvtest::waitUntil([&] { return controller.chipcards().isEmpty(); }, 30s));
  ASSERT_TRUE(kvtest::waitUntil(
      [&] {
        const auto r = controller.getReaderWithName(reader);
        return r && r->state() == "KVREADERSTATE_EMPTY";
      },
      30s));
  KvSmartCardController::tearDown();
}

// The DDV operations of a version 0 and a version 1 card, from the application through the
// service to the card; keys and MAC checked with openssl against the card's key.
TEST_F(VirtualPcsc, DdvOperationsThroughTheService) {
  using namespace std::chrono_literals;
  for (const QString kind : {"ddv1", "ddv0"}) {
    SCOPED_TRACE(kind.toStdString());
    TearDown();
    QFile::remove(dir.filePath("apdus.json"));
    ASSERT_FALSE(insert(kind).isEmpty());
    const auto card = std::dynamic_pointer_cast<KvHBCICardDDV>(startApplicationSide());
    ASSERT_NE(card, nullptr);
    ASSERT_EQ(card->bankRecordDicts().size(), 1);
    EXPECT_EQ(card->bankRecordDicts().first().value("Bankname"), "Testbank");
    EXPECT_EQ(controller->findFirstMatchingHBCICardForBankCode("12030000"), card);
    DdvAnswers answers;
    card->setDdvDelegate(&answers);
    auto next = [&](const char* call) {
      return kvtest::waitUntil([&] { return answers.calls.contains(call); });
    };
    card->getSequenceCounterAndIncrement();
    ASSERT_TRUE(next("counter"));
    EXPECT_EQ(answers.counter, 41u);
    answers.calls.clear();
    card->getSequenceCounterAndIncrement();
    ASSERT_TRUE(next("counter"));
    EXPECT_EQ(answers.counter, 42u);

    const QByteArray hash = QByteArray::fromHex("00112233445566778899aabbccddeeff01234567");
    card->createCryptedKeyAndMacFromHash(hash);
    ASSERT_TRUE(next("keyAndMac"));
    ASSERT_EQ(answers.keys.size(), 2);
    EXPECT_EQ(answers.keys.at(1).left(8), tripleDES(answers.keys.at(0).left(8)));
    EXPECT_EQ(answers.keys.at(1).mid(8), tripleDES(answers.keys.at(0).mid(8)));
    EXPECT_EQ(answers.mac, tripleDES(hash + QByteArray(4, '\0')).right(8));

    card->decryptKey(answers.keys.at(1));
    ASSERT_TRUE(next("decrypted"));
    EXPECT_EQ(answers.decrypted,
              tripleDES(answers.keys.at(1).left(8)) + tripleDES(answers.keys.at(1).mid(8)));

    QVariantMap record{{"Bankname", "Neue Bank"},  {"BLZ", "10020030"},
                       {"UserID", "u1"},           {"CommunicationAddress", "bank.example"},
                       {"CountryCode", "280"},     {"CommunicationAddressAddition", "  "},
                       {"CommunicationService", 2}};
    card->writeBankRecordDicts({record});
    ASSERT_TRUE(next("recordsOk"));
    // Six records are refused, and nothing is written.
    card->writeBankRecordDicts(QList<QVariantMap>(6, record));
    ASSERT_TRUE(next("recordsFailed"));
    // A PIN entry without PIN pad is cancelled.
    card->verifyPIN();
    ASSERT_TRUE(next("canceledPin"));
    EXPECT_FALSE(answers.calls.contains("failed"));
    card->setDdvDelegate(nullptr);
    KvSmartCardController::tearDown();

    // Both versions put the hash's right 12 bytes into file 0302 first.
    const auto apdus = transcript();
    qsizetype select0302 = -1;
    for (qsizetype i = 0; i < apdus.size(); ++i)
      if (apdus[i].value("apdu").toString() == "00a4020c020302") select0302 = i;
    ASSERT_GE(select0302, 0);
    EXPECT_EQ(apdus.at(select0302 + 1).value("apdu").toString(),
              "00dc01040c" + QString::fromLatin1(hash.mid(8).toHex()));
    EXPECT_TRUE(apdus.at(select0302 + 2)
                    .value("apdu")
                    .toString()
                    .startsWith(kind == "ddv1" ? "08b201dc11ba0cb40a8708" : "00da010008"));
  }
}

// Card faults end each request with the failure answer, never a hang or made-up bytes.
TEST_F(VirtualPcsc, CardFaultsGiveFailureAnswers) {
  using namespace std::chrono_literals;
  const struct {
    const char* fault;
    std::function<void(KvHBCICardDDV*)> request;
  } rows[] = {
      {"auth", [](KvHBCICardDDV* c) { c->createCryptedKeyAndMacFromHash(QByteArray(20, 'h')); }},
      {"auth", [](KvHBCICardDDV* c) { c->decryptKey(QByteArray(16, 'k')); }},
      {"update", [](KvHBCICardDDV* c) { c->getSequenceCounterAndIncrement(); }},
      {"update", [](KvHBCICardDDV* c) { c->createCryptedKeyAndMacFromHash(QByteArray(20, 'h')); }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.fault);
    TearDown();
    ASSERT_FALSE(insert("ddv1", {row.fault}).isEmpty());
    const auto card = std::dynamic_pointer_cast<KvHBCICardDDV>(startApplicationSide());
    ASSERT_NE(card, nullptr);
    DdvAnswers answers;
    card->setDdvDelegate(&answers);
    row.request(card.get());
    ASSERT_TRUE(kvtest::waitUntil([&] { return !answers.calls.isEmpty(); }));
    EXPECT_EQ(answers.calls, QStringList{"failed"});
    card->setDdvDelegate(nullptr);
    KvSmartCardController::tearDown();
  }
}

// A ZKA card: the service reads its serial number, account search, security data (300 bytes: two
// READ BINARY commands) and the CSA PIN's retry counter; the application sees an RSA card.
TEST_F(VirtualPcsc, ZkaCard) {
  const QString readerName = insert("zka");
  ASSERT_FALSE(readerName.isEmpty());
  {
    KvPCSCSmartCardReader reader;
    reader.name = readerName;
    const auto card = KvPCSCHBCICardRSA::create(&reader);
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->xpcCommDict().value("xpcCommCardType"), "KvSmartCardTypeHbciZKA");
    EXPECT_EQ(card->ef_id().size(), 20);
    EXPECT_EQ(card->ef_sn().toHex(), "5a0a6712030000001234567f");
    EXPECT_TRUE(card->isAccountConnected());
    EXPECT_EQ(card->ef_ssd().size(), 300);
    EXPECT_EQ(card->maxSignaturesAfterUserAuthentication(), 5);
    EXPECT_TRUE(card->differentCertificatesForSKCHAUTAndSKCHKE());
    EXPECT_EQ(card->SET_command_authenticate().toHex(), "002241a406830181800110");
    EXPECT_EQ(card->SET_command_decipher().toHex(), "002241b806830183800110");
    EXPECT_EQ(card->xpcCommDict().value("xpcCommCardHbciPinRetryCounter").toLongLong(), 5);
  }
  QStringList reads;
  for (const auto& line : transcript())
    if (line.value("apdu").toString().startsWith("00b0")) reads << line.value("apdu").toString();
  EXPECT_TRUE(reads.contains("00b0010000")) << reads.join(' ').toStdString();

  const auto card = startApplicationSide();
  ASSERT_NE(card, nullptr);
  EXPECT_NE(std::dynamic_pointer_cast<KvHBCICardRSA>(card), nullptr);
  KvSmartCardController::tearDown();
}

TEST_F(VirtualPcsc, PurseAndHealthCards) {
  ASSERT_FALSE(insert("purse").isEmpty());
  auto card = startApplicationSide();
  ASSERT_NE(card, nullptr);
  EXPECT_EQ(card->cardType(), "KvSmartCardTypeGeneric");
  EXPECT_TRUE(card->hasElectronicPurseApplication());
  EXPECT_EQ(card->electronicPurseAmount(), 1000u);
  EXPECT_EQ(card->electronicPurseMaxAmount(), 20000u);
  EXPECT_EQ(card->electronicPurseMaxTransactionAmount(), 20000u);
  EXPECT_EQ(card->electronicPurseMaxDebitAmountWithoutMAC(), 2000u);
  EXPECT_FALSE(card->isGesundheitskarte());
  KvSmartCardController::tearDown();
  TearDown();
  ASSERT_FALSE(insert("health").isEmpty());
  card = startApplicationSide();
  ASSERT_NE(card, nullptr);
  EXPECT_TRUE(card->isGesundheitskarte());
  EXPECT_FALSE(card->hasElectronicPurseApplication());
  KvSmartCardController::tearDown();
}

}  // namespace

namespace {

// hbci4java's DDV card services on a fresh card (tests/chipwarden/oracle/DdvOracle.java), one
// JVM inside the same private pcscd: its answers by name, or nothing when java or the jar is
// missing.
std::optional<QMap<QString, QString>> hbci4javaDdvAnswers(const QString& reader,
                                                          const QString& kind,
                                                          const QByteArray& hash,
                                                          const QByteArray& key) {
  const QString java = QStringLiteral("/usr/lib/jvm/java-17-openjdk-amd64/bin/java");
  const QString jar = QStringLiteral("/usr/share/java/hbci4j-core.jar");
  if (!QFile::exists(java) || !QFile::exists(jar)) return std::nullopt;
  QProcess oracle;
  oracle.start(
      java, {"-Dsun.security.smartcardio.library=/usr/lib/x86_64-linux-gnu/libpcsclite.so.1", "-cp",
             jar, kvtest::fixturePath("oracle/DdvOracle.java"), reader, kind,
             QString::fromLatin1(hash.toHex()), QString::fromLatin1(key.toHex())});
  if (!oracle.waitForFinished(120000) || oracle.exitCode() != 0) {
    ADD_FAILURE() << oracle.readAllStandardError().toStdString();
    return QMap<QString, QString>();
  }
  QMap<QString, QString> answers;
  for (const QByteArray& line : oracle.readAllStandardOutput().split('\n')) {
    const qsizetype equals = line.indexOf('=');
    if (equals > 0)
      answers.insert(QString::fromLatin1(line.left(equals)),
                     QString::fromLatin1(line.mid(equals + 1)));
  }
  return answers;
}

}  // namespace

// The same fresh card (same seed, so the same challenges) read by hbci4java and by our service
// gives the same CID, bank record, counter, MAC, message keys and deciphered key.
// The transcripts differ only in the way they get there: hbci4java reads the identification,
// bank record and counter files by short file identifier (READ RECORD with P2 = SFI << 3 | 4)
// after selecting the DDV application, and writes the hash into EF_MAC the same way; our service
// selects each file first (SELECT 02 0C) and reads or writes the selected file, reads all five
// bank records when the card connects, and increments the counter (UPDATE RECORD) when it reads
// it, where hbci4java only reads it.
TEST_F(VirtualPcsc, DdvAnswersMatchHbci4java) {
  using namespace std::chrono_literals;
  const QByteArray hash = QByteArray::fromHex("00112233445566778899aabbccddeeff01234567");
  const QByteArray key = QByteArray::fromHex("8899aabbccddeeff0011223344556677");
  for (const QString kind : {"ddv1", "ddv0"}) {
    SCOPED_TRACE(kind.toStdString());
    TearDown();
    const QString reader = insert(kind);
    ASSERT_FALSE(reader.isEmpty());
    const auto expected = hbci4javaDdvAnswers(reader, kind, hash, key);
    if (!expected) GTEST_SKIP() << "java 17 or /usr/share/java/hbci4j-core.jar is missing";
    ASSERT_EQ(expected->size(), 7) << QStringList(expected->keys()).join(' ').toStdString();
    TearDown();
    ASSERT_FALSE(insert(kind).isEmpty());  // a fresh card: same seed, counter 41 again
    const auto card = std::dynamic_pointer_cast<KvHBCICardDDV>(startApplicationSide());
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(QString::fromLatin1(card->CID().toHex()), expected->value("cid"));
    ASSERT_FALSE(card->bankRecordDicts().isEmpty());
    const QVariantMap record = card->bankRecordDicts().first();
    EXPECT_EQ(
        QStringList({record.value("Bankname").toString().trimmed(), record.value("BLZ").toString(),
                     record.value("CommunicationAddress").toString().trimmed(),
                     record.value("CountryCode").toString(),
                     record.value("UserID").toString().trimmed(),
                     record.value("CommunicationService").toString()})
            .join('|'),
        expected->value("bank"));
    DdvAnswers answers;
    card->setDdvDelegate(&answers);
    auto next = [&](const char* call) {
      return kvtest::waitUntil([&] { return answers.calls.contains(call); });
    };
    card->getSequenceCounterAndIncrement();
    ASSERT_TRUE(next("counter"));
    EXPECT_EQ(QString::number(answers.counter), expected->value("counter"));
    card->createCryptedKeyAndMacFromHash(hash);
    ASSERT_TRUE(next("keyAndMac"));
    ASSERT_EQ(answers.keys.size(), 2);
    EXPECT_EQ(QString::fromLatin1(answers.mac.toHex()), expected->value("mac"));
    EXPECT_EQ(QString::fromLatin1(answers.keys.at(0).toHex()), expected->value("plain"));
    EXPECT_EQ(QString::fromLatin1(answers.keys.at(1).toHex()), expected->value("crypted"));
    card->decryptKey(key);
    ASSERT_TRUE(next("decrypted"));
    EXPECT_EQ(QString::fromLatin1(answers.decrypted.toHex()), expected->value("decrypted"));
    EXPECT_FALSE(answers.calls.contains("failed"));
    card->setDdvDelegate(nullptr);
    KvSmartCardController::tearDown();
  }
}

namespace {

// The real service on its own link, with the events it sends.
class WatchedService {
 public:
  WatchedService() {
    int fds[2];
    if (!KvServiceLink::makeSocketPair(fds)) return;
    const int childEnd = fds[1];
    process.setProgram(QDir(QCoreApplication::applicationDirPath())
                           .absoluteFilePath(QStringLiteral("../../src/app/chipwarden")));
    process.setArguments({"--ipc-fd", QString::number(childEnd)});
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.setChildProcessModifier([childEnd] { ::fcntl(childEnd, F_SETFD, 0); });
    process.start();
    ::close(childEnd);
    link = std::make_unique<KvServiceLink>(fds[0]);
    link->setHandler([this](const QVariantMap& message) { received.append(message); });
  }
  ~WatchedService() {
    if (link) link->close();
    if (process.state() != QProcess::NotRunning && !process.waitForFinished(10000)) process.kill();
  }
  QVariantMap connectedCard() const {
    for (const QVariantMap& message : received)
      if (message.contains("xpcCommCardConnected"))
        return message.value("xpcCommCardConnected").toMap();
    return {};
  }
  QProcess process;
  std::unique_ptr<KvServiceLink> link;
  QList<QVariantMap> received;
};

}  // namespace

// The watchdog in the real process: a main thread stuck in a card command (a reader that hangs
// while the new card is examined) ends the service with status 0; a long card command on the
// request thread leaves it running and answering.
TEST_F(VirtualPcsc, WatchdogEndsAStuckServiceButNotABusyOne) {
  using namespace std::chrono_literals;
  ASSERT_FALSE(insert("ddv1", {"slowselect"}).isEmpty());
  {
    WatchedService stuck;
    ASSERT_TRUE(stuck.link && stuck.link->isOpen());
    ASSERT_TRUE(
        kvtest::waitUntil([&] { return stuck.process.state() == QProcess::NotRunning; }, 30s))
        << "the service kept running with its main thread stuck";
    EXPECT_EQ(stuck.process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(stuck.process.exitCode(), 0);
    EXPECT_TRUE(stuck.connectedCard().isEmpty());
  }
  TearDown();
  ASSERT_FALSE(insert("ddv1", {"slowauth"}).isEmpty());
  WatchedService busy;
  ASSERT_TRUE(busy.link && busy.link->isOpen());
  ASSERT_TRUE(kvtest::waitUntil([&] { return !busy.connectedCard().isEmpty(); }, 30s));
  const QString id = busy.connectedCard().value("xpcCommCardID").toString();
  busy.link->send(
      {{"action", "xpcCommGetDDVKeyAndMAC"}, {"xpcCommCardID", id}, {"hash", QByteArray(20, 'h')}});
  // Two INTERNAL AUTHENTICATE commands of 6 s each: four watchdog periods.
  ASSERT_TRUE(kvtest::waitUntil(
      [&] {
        return std::any_of(busy.received.cbegin(), busy.received.cend(), [](const QVariantMap& m) {
          return m.value("action") == "xpcCommReturnDDVKeyAndMAC" ||
                 m.contains("xpcCommCardRequestFailed");
        });
      },
      60s));
  EXPECT_EQ(busy.process.state(), QProcess::Running);
  bool answered = false;
  for (const QVariantMap& message : busy.received)
    answered = answered || message.value("action") == "xpcCommReturnDDVKeyAndMAC";
  EXPECT_TRUE(answered);
  busy.link->send({{"action", "connectionWillBeClosed"}});
  ASSERT_TRUE(kvtest::waitUntil([&] { return busy.process.state() == QProcess::NotRunning; }));
  EXPECT_EQ(busy.process.exitCode(), 0);
}

// The notepad of a ZKA card whose PIN needs no verification: its two bank records, read once.
TEST_F(VirtualPcsc, ZkaNotepad) {
  const QString readerName = insert("zka", {"pinverified"});
  ASSERT_FALSE(readerName.isEmpty());
  KvPCSCSmartCardReader reader;
  reader.name = readerName;
  const auto card = KvPCSCHBCICardRSA::create(&reader);
  ASSERT_NE(card, nullptr);
  EXPECT_FALSE(card->cardRequiresVerification());
  const auto& records = card->bankRecords();
  ASSERT_EQ(records.size(), 2);
  EXPECT_EQ(records.at(0).version(), 1);
  EXPECT_EQ(records.at(0).bankData().value(0x80), "Testbank");
  EXPECT_EQ(records.at(0).bankData().value(0x81), "12030000");
  EXPECT_EQ(records.at(1).bankData().value(0x80), "Zweitbank");
  EXPECT_EQ(card->bankRecords().size(), 2);  // from the cache
  int reads = 0;
  bool inNotepad = false;
  for (const auto& line : transcript()) {
    const QString apdu = line.value("apdu").toString();
    if (apdu.startsWith("00a4")) inNotepad = apdu == "00a4020c02a611";
    if (inNotepad && apdu.startsWith("00b2")) ++reads;
  }
  EXPECT_EQ(reads, 3);  // two records and "record not found", once
}
