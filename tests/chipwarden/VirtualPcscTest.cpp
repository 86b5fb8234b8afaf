// Runs inside tests/support/with_virtual_pcscd.sh (see CMakeLists.txt): pcscd with vpcd's two
// readers and tests/chipwarden/vcard/vcard.py as the card.
#include "KvHBCICardDDV.h"
#include "KvSmartCardController.h"
#include "KvSmartCardManager.h"
#include "KvSmartCardReader.h"
#include "TestEnvironment.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

#include <chrono>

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
    }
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
    KvSmartCardManager watcher;
    watcher.RefreshCardReaders();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
      watcher.GetStatusChange(100);
      const auto states = KvSmartCardManager::GetReaderStates();
      for (auto it = states.cbegin(); it != states.cend(); ++it)
        if (it.value().currentState & SCARD_STATE_PRESENT) return it.key();
    }
    return {};
  }

  QList<QJsonObject> transcript() {
    QFile file(dir.filePath("apdus.json"));
    QList<QJsonObject> lines;
    if (!file.open(QIODevice::ReadOnly)) return lines;
    for (const QByteArray& line : file.readAll().split('\n'))
      if (!line.isEmpty()) lines.append(QJsonDocument::fromJson(line).object());
    return lines;
  }

  QTemporaryDir dir;
  QProcess card;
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

}  // namespace
