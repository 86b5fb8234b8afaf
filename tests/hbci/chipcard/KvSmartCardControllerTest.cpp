/*
 * Tests the shared smart-card controller against a fake service at the other end of a socket pair.
 * The fixture gives the controller a connect function, so that each start opens a new link to the
 * fake, and the tests send reports and answers through it as the real service would. The fake's
 * thread collects what the controller sends, while the controller's own work and the card
 * callbacks run in the Qt event loop. A test therefore waits for a request to arrive before it
 * answers, and then waits for the callback. Covered are the tables of readers and cards, the DDV
 * requests with their failures, restarts and malformed frames.
 */
#include "FakeChipService.h"
#include "KvHBCICardDDV.h"
#include "KvHBCICardDDVProtocol.h"
#include "KvHBCICardRSA.h"
#include "KvHBCIChipcardProtocol.h"
#include "KvSmartCardController.h"
#include "KvSmartCardReader.h"
#include "BinaryPropertyListWriter.h"
#include "NotificationCenter.h"
#include "TestEnvironment.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QtEndian>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// Two readers that differ only in the last digits, so a lookup has to compare the whole name.
const QString kReader = QStringLiteral("Reader A 00 00");
const QString kReaderB = QStringLiteral("Reader A 00 01");
const QString kCard = QStringLiteral("card-1");

// Every callback a DDV card and the chip-card delegate can make, in order.
class CallLog : public KvHBCICardDDVProtocol, public KvHBCIChipcardProtocol {
 public:
  // The names of the callbacks as they come in. Comparing the whole list shows a wrong order and a
  // repeated callback as well as a missing one.
  QStringList calls;
  QList<QByteArray> keys;
  QByteArray mac;
  QByteArray decrypted;
  quint64 counter = 0;

  void ddvCardFinishedPinVerification(KvHBCICardDDV*) override { calls << "finishedPin"; }
  void ddvCardCanceledPinVerification(KvHBCICardDDV*) override { calls << "canceledPin"; }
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
  void chipCardWillStartRequestingPIN(KvSmartCard*) override { calls << "willRequestPin"; }
  void chipCardDidStopRequestingPIN(KvSmartCard*) override { calls << "didStopPin"; }
};

// Gives all readers the same state; the tests need no mixture.
QVariantMap readerList(const QStringList& names, const QString& state) {
  QVariantList readers;
  for (const QString& name : names)
    readers.append(QVariantMap{{"xpcCommReaderName", name}, {"xpcCommReaderState", state}});
  return {{"xpcCommReaderListChanged", readers}};
}

// The card has two bank records, and the tests search for the second one, 12030000. The records
// are there whatever the type, so a card of another type can show that the type counts too.
QVariantMap cardDict(const QString& id, const QString& type, const QString& reader = kReader) {
  return {{"xpcCommCardID", id},
          {"xpcCommCardType", type},
          {"xpcCommCardReaderName", reader},
          {"xpcCommFeaturesArray", QVariantList{"FEATURE_VERIFY_PIN_DIRECT"}},
          {"xpcCommCardHbciCID", QByteArray(20, '\x11')},
          {"xpcCommCardHbciPinRetryCounter", 3},
          {"xpcCommCardHbciDDVBankRecordsArray",
           QVariantList{QVariantMap{{"BLZ", "10000000"}}, QVariantMap{{"BLZ", "12030000"}}}}};
}

// Sets up a controller with very short delays, a fake service and a count of status notifications.
// The tests that go through a table of rows call TearDown and SetUp themselves, to give each row a
// new controller and link.
class KvSmartCardControllerTest : public testing::Test {
 protected:
  void SetUp() override {
    // A shared controller from an earlier test would keep its own options, so it goes first.
    KvSmartCardController::tearDown();
    KvSmartCardController::Options options;
    options.startDelay = 1ms;
    options.restartDelay = 5ms;
    options.useCardReaderDetector = false;
    // Called for each start and each restart. The fake drops its previous link and its received
    // messages then, so receivedCount covers the current link only, while connections keeps
    // counting.
    options.connectService = [this](QString*) { return service.connect(); };
    controller = &KvSmartCardController::createSharedSmartCardController(options);
    token = kvp::NotificationCenter::defaultCenter().addObserver(
        KvSmartCardController::kStatusChangedNotification, nullptr,
        [this](const kvp::Notification&) { ++notifications; });
  }
  void TearDown() override {
    // The order matters: the observer goes first so that the shutdown isn't counted, and the
    // controller goes before the service. A controller still alive would take the stop for a
    // broken link and could ask for a new one.
    kvp::NotificationCenter::defaultCenter().removeObserver(token);
    KvSmartCardController::tearDown();
    service.stop();
  }

  // Handles the events that are pending, for 20 ms at most, and doesn't wait for new ones.
  void drain() { QCoreApplication::processEvents(QEventLoop::AllEvents, 20); }
  // The messages are counted on the fake's thread, so the count is polled until it gets there.
  bool receivedAtLeast(qsizetype n) {
    return kvtest::waitUntil([&] { return service.receivedCount() >= n; });
  }

  // Connects, reports one reader with a DDV card and gives that card a delegate.
  std::shared_ptr<KvHBCICardDDV> connectWithDDVCard() {
    controller->cardReaderFound();
    // EXPECT and not ASSERT, because ASSERT returns without a value and can't be used in a
    // function that returns one. The callers check the pointer instead.
    EXPECT_TRUE(receivedAtLeast(1));
    // The readers have to be known first, since a card reported for an unknown reader is not taken
    // up.
    service.send(readerList({kReader, kReaderB}, "KVREADERSTATE_PRESENT"));
    service.send({{"xpcCommCardConnected", cardDict(kCard, "KvSmartCardTypeHbciDDV")}});
    EXPECT_TRUE(kvtest::waitUntil([&] { return controller->cardWithID(kCard) != nullptr; }));
    auto card = std::dynamic_pointer_cast<KvHBCICardDDV>(controller->cardWithID(kCard));
    if (card) {
      // Requests answer to one delegate and PIN notices go to the other. With the same log as
      // both, their order relative to each other can be checked.
      card->setDdvDelegate(&log);
      card->setDelegate(&log);
    }
    return card;
  }

  FakeChipService service;
  KvSmartCardController* controller = nullptr;
  CallLog log;
  kvp::NotificationCenter::Token token = 0;
  int notifications = 0;
};

TEST_F(KvSmartCardControllerTest, WithoutReaderNothingIsStarted) {
  controller->noCardReadersFound();
  // Gives a start that was wrongly scheduled a chance to show.
  drain();
  EXPECT_FALSE(controller->isConnected());
  EXPECT_EQ(service.connections(), 0);
  EXPECT_TRUE(controller->cardReaders().isEmpty());
}

TEST_F(KvSmartCardControllerTest, ReaderFoundStartsServiceWithStartMessage) {
  controller->cardReaderFound();
  EXPECT_FALSE(controller->isConnected());  // only after the delay
  ASSERT_TRUE(receivedAtLeast(1));
  EXPECT_TRUE(controller->isConnected());
  EXPECT_EQ(service.received().first(), (QVariantMap{{"action", "start"}}));
  controller->cardReaderFound();  // connected: nothing more
  drain();
  EXPECT_EQ(service.connections(), 1);
}

TEST_F(KvSmartCardControllerTest, ReadersAndCardsFollowTheServiceReports) {
  controller->cardReaderFound();
  ASSERT_TRUE(receivedAtLeast(1));
  service.send(readerList({kReader, kReaderB}, "KVREADERSTATE_PRESENT"));
  // One reported card and the class it should become. A null class means that the card must not
  // appear in the table.
  struct Row {
    QString id, type, reader;
    const char* expectedClass;
  };
  // A type the controller doesn't know becomes a plain KvSmartCard, just like the generic one.
  // Three cards name the same reader and all are still found afterwards, because the table goes by
  // card ID.
  const Row rows[] = {
      {"c-ddv", "KvSmartCardTypeHbciDDV", kReader, typeid(KvHBCICardDDV).name()},
      {"c-zka", "KvSmartCardTypeHbciZKA", kReaderB, typeid(KvHBCICardRSA).name()},
      {"c-gen", "KvSmartCardTypeGeneric", kReaderB, typeid(KvSmartCard).name()},
      {"c-odd", "SomethingElse", kReaderB, typeid(KvSmartCard).name()},
      {"c-lost", "KvSmartCardTypeHbciDDV", "No such reader", nullptr},
  };
  for (const Row& row : rows)
    service.send({{"xpcCommCardConnected", cardDict(row.id, row.type, row.reader)}});
  // This is the last card that is accepted. The one with the unknown reader is sent after it, so
  // the events are drained before the table is checked.
  ASSERT_TRUE(kvtest::waitUntil([&] { return controller->cardWithID("c-odd") != nullptr; }));
  drain();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.id.toStdString());
    const auto card = controller->cardWithID(row.id);
    if (!row.expectedClass) {
      EXPECT_EQ(card, nullptr);
      continue;
    }
    ASSERT_NE(card, nullptr);
    // Applied to a reference to the object, typeid gives the class it really has, and not the
    // declared KvSmartCard.
    const auto& cardObject = *card;
    EXPECT_STREQ(typeid(cardObject).name(), row.expectedClass);
    EXPECT_EQ(card->cardReader()->name(), row.reader);
  }
  // The link goes both ways: the reader knows its card, and the card its reader.
  EXPECT_EQ(controller->getReaderWithName(kReader)->smartCard(), controller->cardWithID("c-ddv"));
  EXPECT_EQ(controller->cardWithID("c-zka")->cardType(), "KvSmartCardTypeHbciZKA");
  EXPECT_EQ(controller->cardReaders().size(), 2);
  EXPECT_EQ(controller->getReaderWithName(kReader)->state(), "KVREADERSTATE_PRESENT");
  // One reader list and four cards.
  EXPECT_TRUE(kvtest::waitUntil([&] { return notifications >= 5; }));

  // A new reader list replaces the readers; the card stays and follows the reader's name.
  const auto card = controller->cardWithID("c-ddv");
  // A state the controller doesn't know is turned into KVREADERSTATE_UNAWARE instead of being
  // passed on.
  service.send(readerList({kReader}, "WEIRD"));
  ASSERT_TRUE(kvtest::waitUntil([&] { return controller->cardReaders().size() == 1; }));
  const auto reader = controller->getReaderWithName(kReader);
  EXPECT_EQ(reader->smartCard(), nullptr);
  EXPECT_EQ(reader->state(), "KVREADERSTATE_UNAWARE");
  EXPECT_EQ(controller->cardWithID("c-ddv"), card);
  EXPECT_EQ(card->cardReader(), reader);

  // Removal by the reader's name also reaches a card whose reader object was replaced.
  service.send({{"xpcCommCardDisconnected", kReader}});
  ASSERT_TRUE(kvtest::waitUntil([&] { return controller->cardWithID("c-ddv") == nullptr; }));
  // Its reader was missing from the new list, yet the card stays until its own removal is
  // reported.
  EXPECT_NE(controller->cardWithID("c-zka"), nullptr);
}

TEST_F(KvSmartCardControllerTest, FindsTheDDVCardByAnyBankRecord) {
  KvSmartCardController::SearchFailure failure{};
  // Nothing is connected yet. The reason tells this case apart from having readers whose cards
  // don't match.
  EXPECT_EQ(controller->findFirstMatchingHBCICardForBankCode("12030000", &failure), nullptr);
  EXPECT_EQ(failure, KvSmartCardController::SearchFailure::NoReaders);
  controller->cardReaderFound();
  ASSERT_TRUE(receivedAtLeast(1));
  service.send(readerList({kReader, kReaderB}, "KVREADERSTATE_PRESENT"));
  // This card carries a record for 12030000 as well, but it isn't a DDV card and so must not be
  // found.
  service.send({{"xpcCommCardConnected", cardDict("rsa", "KvSmartCardTypeHbciZKA", kReaderB)}});
  ASSERT_TRUE(kvtest::waitUntil([&] { return controller->cardWithID("rsa") != nullptr; }));
  EXPECT_EQ(controller->findFirstMatchingHBCICardForBankCode("12030000", &failure), nullptr);
  EXPECT_EQ(failure, KvSmartCardController::SearchFailure::NoMatchingCard);
  service.send({{"xpcCommCardConnected", cardDict("ddv", "KvSmartCardTypeHbciDDV")}});
  ASSERT_TRUE(kvtest::waitUntil([&] { return controller->cardWithID("ddv") != nullptr; }));
  // The match is the second record of the card, so the search can't stop at the first.
  EXPECT_EQ(controller->findFirstMatchingHBCICardForBankCode("12030000", &failure),
            controller->cardWithID("ddv"));
  EXPECT_EQ(failure, KvSmartCardController::SearchFailure::None);
  EXPECT_EQ(controller->findFirstMatchingHBCICardForBankCode("", &failure), nullptr);
}

TEST_F(KvSmartCardControllerTest, DdvRequestsAndAnswers) {
  const auto card = connectWithDDVCard();
  ASSERT_NE(card, nullptr);
  EXPECT_EQ(card->fehlbedienungszaehler(), 3);
  EXPECT_TRUE(card->cardRequiresVerification());
  // Each value has its own fill byte, so a mix-up of key, hash and MAC would show in the
  // comparisons.
  const QByteArray hash(20, 'h');
  const QByteArray plain(16, 'p'), crypted(16, 'c'), mac(8, 'm');
  const QVariantMap record{{"BLZ", "12030000"}, {"Bankname", "Test"}};

  // One exchange: the call on the card, the message the service has to get for it, the answer sent
  // back, and the callbacks expected from it in order.
  struct Step {
    std::function<void()> request;
    QVariantMap expectedRequest;
    QVariantMap answer;
    QStringList expectedCalls;
  };
  const Step steps[] = {
      {[&] { card->verifyPIN(); },
       {{"xpcCommDDVStartPinVerification", kCard}},
       {{"xpcCommFinishedDDVPinVerification", 2}, {"xpcCommCardID", kCard}},
       {"willRequestPin", "didStopPin", "finishedPin"}},
      {[&] { card->verifyPIN(); },
       {{"xpcCommDDVStartPinVerification", kCard}},
       // Matched by the value itself, not by a card-ID key.
       {{"xpcCommCanceledDDVPinVerification", kCard}, {"xpcCommCardID", "other"}},
       {"willRequestPin", "didStopPin", "canceledPin"}},
      {[&] { card->getSequenceCounterAndIncrement(); },
       {{"xpcCommGetSequenceCounter", kCard}},
       {{"xpcCommReturnSequenceCounter", 65535}, {"xpcCommCardID", kCard}},
       {"counter"}},
      {[&] { card->createCryptedKeyAndMacFromHash(hash); },
       {{"action", "xpcCommGetDDVKeyAndMAC"}, {"xpcCommCardID", kCard}, {"hash", hash}},
       {{"action", "xpcCommReturnDDVKeyAndMAC"},
        {"xpcCommCardID", kCard},
        {"MAC", mac},
        {"key", QVariantList{plain, crypted}}},
       {"keyAndMac"}},
      {[&] { card->decryptKey(crypted); },
       {{"action", "xpcCommDecryptDDVKey"}, {"xpcCommCardID", kCard}, {"key", crypted}},
       {{"action", "xpcCommReturnDDVDecryptedKey"}, {"xpcCommCardID", kCard}, {"key", plain}},
       {"decrypted"}},
      {[&] { card->writeBankRecordDicts({record}); },
       {{"xpcCommWriteDDVBankRecords", QVariantList{record}}, {"xpcCommCardID", kCard}},
       {{"xpcCommReturnDDVBankRecords", QVariantList{record}}, {"xpcCommCardID", kCard}},
       {"recordsOk"}},
      {[&] { card->writeBankRecordDicts({record}); },
       {{"xpcCommWriteDDVBankRecords", QVariantList{record}}, {"xpcCommCardID", kCard}},
       {{"xpcCommReturnDDVBankRecords", ""}, {"xpcCommCardID", kCard}},
       {"recordsFailed"}},
  };
  // Starts from the messages already there, such as the start message. Each step adds exactly one,
  // so the last message received is the request of that step.
  qsizetype sent = service.receivedCount();
  for (const Step& step : steps) {
    SCOPED_TRACE(step.expectedRequest.firstKey().toStdString());
    log.calls.clear();
    step.request();
    ASSERT_TRUE(receivedAtLeast(++sent));
    EXPECT_EQ(service.received().last(), step.expectedRequest);
    service.send(step.answer);
    // Waits until enough callbacks have come, then drains, so that one too many also fails the
    // comparison.
    ASSERT_TRUE(kvtest::waitUntil([&] { return log.calls.size() >= step.expectedCalls.size(); }));
    drain();
    EXPECT_EQ(log.calls, step.expectedCalls);
  }
  // The first step's PIN success still holds after the canceled second one, and so does the 2 it
  // brought as the new retry counter.
  EXPECT_FALSE(card->cardRequiresVerification());
  EXPECT_EQ(card->fehlbedienungszaehler(), 2);
  // The largest counter accepted; the failure test below sends 65536 and has it refused.
  EXPECT_EQ(log.counter, 65535u);
  EXPECT_EQ(log.keys, (QList<QByteArray>{plain, crypted}));
  EXPECT_EQ(log.mac, mac);
  EXPECT_EQ(log.decrypted, plain);
  // The card's own records are not replaced by a write.
  EXPECT_EQ(card->bankRecordDicts().size(), 2);

  // An answer nobody asked for is ignored.
  log.calls.clear();
  service.send({{"xpcCommReturnSequenceCounter", 5}, {"xpcCommCardID", kCard}});
  // Drained twice, to let the message arrive and then let a callback it might have queued run.
  drain();
  drain();
  EXPECT_TRUE(log.calls.isEmpty());
}

// Every way a request can fail ends it with exactly one failure answer and nothing else.
TEST_F(KvSmartCardControllerTest, EveryFailedRequestEndsWithOneFailure) {
  const QByteArray k16(16, 'k');
  // The outcome works on the fake service and not on the card, so a row can send an answer, send
  // raw bytes or break the link.
  struct Row {
    const char* name;
    std::function<void(KvHBCICardDDV*)> request;
    std::function<void(FakeChipService&)> outcome;  // null: nothing comes back
    QStringList expectedCalls;
  };
  // The message is captured by value, since the function it returns is called long after this one
  // has ended.
  auto answer = [](QVariantMap m) { return [m](FakeChipService& s) { s.send(m); }; };
  auto counter = [](KvHBCICardDDV* c) { c->getSequenceCounterAndIncrement(); };
  auto keyAndMac = [](KvHBCICardDDV* c) { c->createCryptedKeyAndMacFromHash(QByteArray(20, 'h')); };
  auto decrypt = [](KvHBCICardDDV* c) { c->decryptKey(QByteArray(16, 'x')); };
  const QVariantMap macAnswer{{"action", "xpcCommReturnDDVKeyAndMAC"}, {"xpcCommCardID", kCard}};
  // An invalid QVariant leaves its entry out altogether, which is how the row without a MAC is
  // made.
  auto withKeys = [&](QVariant keys, QVariant mac) {
    QVariantMap m = macAnswer;
    if (keys.isValid()) m.insert("key", keys);
    if (mac.isValid()) m.insert("MAC", mac);
    return m;
  };
  // Most rows miss a rule by one: a counter of 65536, a MAC of 7 bytes instead of 8, a key of 15
  // instead of 16, one or three keys instead of two. For the PIN rows didStopPin still comes
  // before the failure, so whoever shows a PIN prompt can close it. The bad frame announces 4
  // bytes of content and brings "junk"; its length of 8 is given because the text starts with zero
  // bytes.
  const Row rows[] = {
      {"link dropped", counter, [](FakeChipService& s) { s.hangUp(); }, {"failed"}},
      {"card removed", counter, answer({{"xpcCommCardDisconnected", kReader}}), {"failed"}},
      {"card replaced",
       counter,
       answer({{"xpcCommCardConnected", cardDict(kCard, "KvSmartCardTypeHbciDDV")}}),
       {"failed"}},
      {"pin link dropped",
       [](KvHBCICardDDV* c) { c->verifyPIN(); },
       [](FakeChipService& s) { s.hangUp(); },
       {"willRequestPin", "didStopPin", "failed"}},
      {"pin without counter",
       [](KvHBCICardDDV* c) { c->verifyPIN(); },
       answer({{"xpcCommFinishedDDVPinVerification", "3"}, {"xpcCommCardID", kCard}}),
       {"willRequestPin", "didStopPin", "failed"}},
      {"service failure",
       decrypt,
       answer({{"xpcCommCardRequestFailed", kCard}, {"request", "xpcCommDecryptDDVKey"}}),
       {"failed"}},
      {"counter too large",
       counter,
       answer({{"xpcCommReturnSequenceCounter", 65536}, {"xpcCommCardID", kCard}}),
       {"failed"}},
      {"counter negative",
       counter,
       answer({{"xpcCommReturnSequenceCounter", -1}, {"xpcCommCardID", kCard}}),
       {"failed"}},
      {"counter as text",
       counter,
       answer({{"xpcCommReturnSequenceCounter", "7"}, {"xpcCommCardID", kCard}}),
       {"failed"}},
      {"MAC missing", keyAndMac, answer(withKeys(QVariantList{k16, k16}, {})), {"failed"}},
      {"MAC short",
       keyAndMac,
       answer(withKeys(QVariantList{k16, k16}, QByteArray(7, 'm'))),
       {"failed"}},
      {"one key", keyAndMac, answer(withKeys(QVariantList{k16}, QByteArray(8, 'm'))), {"failed"}},
      {"three keys",
       keyAndMac,
       answer(withKeys(QVariantList{k16, k16, k16}, QByteArray(8, 'm'))),
       {"failed"}},
      {"key of 15 bytes",
       keyAndMac,
       answer(withKeys(QVariantList{k16, QByteArray(15, 'k')}, QByteArray(8, 'm'))),
       {"failed"}},
      {"key as text",
       keyAndMac,
       answer(withKeys(QVariantList{k16, "k"}, QByteArray(8, 'm'))),
       {"failed"}},
      {"decrypted key short",
       decrypt,
       answer({{"action", "xpcCommReturnDDVDecryptedKey"},
               {"xpcCommCardID", kCard},
               {"key", QByteArray(15, 'k')}}),
       {"failed"}},
      {"records of another type",
       [](KvHBCICardDDV* c) { c->writeBankRecordDicts({}); },
       answer({{"xpcCommReturnDDVBankRecords", 1}, {"xpcCommCardID", kCard}}),
       {"failed"}},
      {"bad frame",
       counter,
       [](FakeChipService& s) { s.sendRaw(QByteArray("\0\0\0\4junk", 8)); },
       {"failed"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A row may break the link or replace the card, so each starts afresh. The last SetUp is
    // matched by the TearDown the test framework calls. The log belongs to the fixture and is
    // cleared separately.
    TearDown();
    SetUp();
    log.calls.clear();
    const auto card = connectWithDDVCard();
    ASSERT_NE(card, nullptr);
    const qsizetype before = service.receivedCount();
    row.request(card.get());
    // The request has to be with the service before the outcome, or the row would test a request
    // that was never sent.
    ASSERT_TRUE(receivedAtLeast(before + 1));
    row.outcome(service);
    ASSERT_TRUE(kvtest::waitUntil([&] { return log.calls.contains("failed"); }));
    // More rounds of events after the failure, since a second answer would only arrive now.
    drain();
    drain();
    EXPECT_EQ(log.calls, row.expectedCalls);
  }
}

TEST_F(KvSmartCardControllerTest, RequestWithoutLinkFailsLater) {
  const auto card = connectWithDDVCard();
  ASSERT_NE(card, nullptr);
  service.hangUp();
  // The break is noticed in the event loop, so the request below is made only once the controller
  // has dropped the link.
  ASSERT_TRUE(kvtest::waitUntil([&] { return !controller->isConnected(); }));
  log.calls.clear();
  // The tables are empty now; a card kept by its user still gets its one answer.
  card->verifyPIN();
  EXPECT_TRUE(log.calls.isEmpty());  // never inside the call
  ASSERT_TRUE(kvtest::waitUntil([&] { return !log.calls.isEmpty(); }));
  drain();
  // There is no willRequestPin either, as the request never got to a service that could ask for
  // the PIN.
  EXPECT_EQ(log.calls, QStringList{"failed"});
}

TEST_F(KvSmartCardControllerTest, LinkErrorsRestartTwiceThenWaitForAReader) {
  controller->cardReaderFound();
  ASSERT_TRUE(receivedAtLeast(1));
  service.send(readerList({kReader}, "KVREADERSTATE_EMPTY"));
  ASSERT_TRUE(kvtest::waitUntil([&] { return !controller->cardReaders().isEmpty(); }));
  // The one notification so far is that of the reader list, which gives the counts below a fixed
  // start.
  ASSERT_TRUE(kvtest::waitUntil([&] { return notifications == 1; }));
  // With a reader in the table the break is announced.
  service.hangUp();
  ASSERT_TRUE(kvtest::waitUntil([&] { return notifications == 2; }));
  EXPECT_TRUE(controller->cardReaders().isEmpty());
  // The first break has counted as failure 1 and led to connection 2. Breaking connections 2 and 3
  // brings the count to 3, and after that no further start is pending.
  for (int attempt = 2; attempt <= 3; ++attempt) {
    ASSERT_TRUE(kvtest::waitUntil([&] { return service.connections() == attempt; }));
    // The fake counts a connection while it is still being made, so the test also waits until the
    // controller has it before breaking it.
    ASSERT_TRUE(kvtest::waitUntil([&] { return controller->isConnected(); }));
    service.hangUp();
    ASSERT_TRUE(kvtest::waitUntil([&] { return !controller->isConnected(); }));
  }
  EXPECT_EQ(controller->xpcStartFails(), 3u);
  drain();
  EXPECT_FALSE(controller->isStartPending());
  EXPECT_EQ(notifications, 2);  // breaks with empty tables are silent
  EXPECT_EQ(service.connections(), 3);
  // A reader plugged in afterwards resets the count and starts again.
  controller->cardReaderFound();
  ASSERT_TRUE(kvtest::waitUntil([&] { return service.connections() == 4; }));
  EXPECT_EQ(controller->xpcStartFails(), 0u);
}

// Frames that break the rules end the link; nothing crashes and the tables empty.
TEST_F(KvSmartCardControllerTest, BadFramesEndTheLink) {
  // Builds a frame by hand, without the codec's checks: the length as 4 bytes, highest first, then
  // the content. A content of 100 bytes starts with 00 00 00 64.
  auto frame = [](const QByteArray& payload) {
    QByteArray bytes(4, '\0');
    qToBigEndian(quint32(payload.size()), bytes.data());
    return bytes + payload;
  };
  // One list wrapped 40 times makes 41 levels, inside a dictionary. It is written with the
  // property list writer, so only the depth is wrong with it.
  QVariant deep = QVariantList{1};
  for (int i = 0; i < 40; ++i) deep = QVariantList{deep};
  const QByteArray tooDeep = kvp::BinaryPropertyListWriter::write(QVariantMap{{"x", deep}});
  // The prefix announces one byte more than allowed while just 64 bytes follow, so the refusal has
  // to come from the length alone, without waiting for the rest.
  QByteArray oversized(4, '\0');
  qToBigEndian(quint32(KvServiceLinkCodec::kMaxFrameBytes + 1), oversized.data());
  // The truncated frame is 50 of 104 bytes, the prefix and 46 bytes of content. By itself that
  // only means waiting for more, so this row has to hang up to end the link; the others end it by
  // their content.
  const struct {
    const char* name;
    QByteArray bytes;
    bool hangUp;
  } rows[] = {
      {"over 1 MiB", oversized + QByteArray(64, 'x'), false},
      {"truncated", frame(QByteArray(100, 'x')).left(50), true},
      {"nested too deep", frame(tooDeep), false},
      {"root not a dictionary", frame(kvp::BinaryPropertyListWriter::write(QVariantList{"a"})),
       false},
      {"not a property list", frame("bplist00 nonsense"), false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    TearDown();
    SetUp();
    controller->cardReaderFound();
    ASSERT_TRUE(receivedAtLeast(1));
    // Puts a reader into the table first, so that its emptying can be seen afterwards.
    service.send(readerList({kReader}, "KVREADERSTATE_EMPTY"));
    ASSERT_TRUE(kvtest::waitUntil([&] { return !controller->cardReaders().isEmpty(); }));
    service.sendRaw(row.bytes);
    if (row.hangUp) service.hangUp();
    // The controller is new in each row, so a count of 1 stands for this one bad frame.
    ASSERT_TRUE(kvtest::waitUntil([&] { return controller->xpcStartFails() == 1; }));
    EXPECT_TRUE(controller->cardReaders().isEmpty());
  }
}

}  // namespace
