// Readers that vanish, in the service itself on PC/SC in memory: what the client hears when a
// reader holding a card is unplugged.
#include "FakePCSC.h"
#include "KvServiceLink.h"
#include "ServiceController.h"
#include "TestEnvironment.h"

#include <QtCore/QCoreApplication>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

class VanishingReaders : public testing::Test {
 protected:
  void SetUp() override {
    int fds[2];
    ASSERT_TRUE(KvServiceLink::makeSocketPair(fds));
    ServiceController::Options options;
    options.pcsc = &pcsc;
    service = std::make_unique<ServiceController>(fds[1], options);
    client = std::make_unique<KvServiceLink>(fds[0]);
    client->setHandler([this](const QVariantMap& message) { heard.append(message); });
    pcsc.readers = {"Reader A", "Reader B"};
    pcsc.eventStates = {{"Reader A", SCARD_STATE_CHANGED | SCARD_STATE_PRESENT},
                        {"Reader B", SCARD_STATE_CHANGED | SCARD_STATE_EMPTY}};
  }
  void TearDown() override {
    client->close();
    service.reset();
  }
  // The messages heard once `count` have arrived (bounded), then cleared.
  QList<QVariantMap> hear(qsizetype count) {
    kvtest::waitUntil([&] { return heard.size() >= count; });
    QCoreApplication::processEvents();
    QList<QVariantMap> out;
    out.swap(heard);
    return out;
  }
  static QStringList readerList(const QVariantMap& message) {
    QStringList out;
    for (const QVariant& entry : message.value("xpcCommReaderListChanged").toList())
      out << entry.toMap().value("xpcCommReaderName").toString() + "=" +
                 entry.toMap().value("xpcCommReaderState").toString();
    return out;
  }

  FakePCSC pcsc;
  std::unique_ptr<ServiceController> service;
  std::unique_ptr<KvServiceLink> client;
  QList<QVariantMap> heard;
};

// A reader unplugged with its card, and PC/SC no longer lists it: the card goes without an
// event and the reader list lacks the reader.
TEST_F(VanishingReaders, AReaderNoLongerListedTakesItsCardWithoutAnEvent) {
  service->refreshCardReaderList();
  const auto first = hear(2);
  ASSERT_EQ(first.size(), 2);
  EXPECT_EQ(readerList(first.at(0)),
            (QStringList{"Reader A=KVREADERSTATE_PRESENT", "Reader B=KVREADERSTATE_EMPTY"}));
  ASSERT_TRUE(first.at(1).contains("xpcCommCardConnected"));
  EXPECT_EQ(first.at(1).value("xpcCommCardConnected").toMap().value("xpcCommCardReaderName"),
            "Reader A");

  pcsc.readers = {"Reader B"};
  service->refreshCardReaderList();
  const auto second = hear(1);
  ASSERT_EQ(second.size(), 1);
  EXPECT_EQ(readerList(second.at(0)), QStringList{"Reader B=KVREADERSTATE_EMPTY"});
}

// A reader still listed but in another state than empty or present: its card is disconnected
// with the event, and the reader stays listed as unknown.
TEST_F(VanishingReaders, AReaderInAnUnknownStateDisconnectsItsCard) {
  service->refreshCardReaderList();
  ASSERT_EQ(hear(2).size(), 2);
  pcsc.eventStates["Reader A"] = SCARD_STATE_CHANGED | SCARD_STATE_UNKNOWN;
  service->refreshCardReaderList();
  const auto heardNow = hear(2);
  QStringList keys;
  for (const QVariantMap& message : heardNow) keys << message.keys();
  EXPECT_TRUE(keys.contains("xpcCommCardDisconnected")) << keys.join(' ').toStdString();
  for (const QVariantMap& message : heardNow)
    if (message.contains("xpcCommReaderListChanged")) {
      EXPECT_TRUE(readerList(message).contains("Reader A=KVREADERSTATE_UNKNOWN"))
          << readerList(message).join(' ').toStdString();
    }
}

}  // namespace
