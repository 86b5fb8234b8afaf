/*
 * Checks the link to the chip-card service from the codec up to a real child process. The codec
 * tests send messages through Python's plistlib and back, and feed in partial and oversized data.
 * The link tests start programs: one through the controller, which talks to a Python script acting
 * as the service, and one directly, to see how a missing program and an early exit are reported.
 * Answers arrive through the Qt event loop, so the tests wait with waitUntil before they look at
 * results.
 */
#include "KvHBCICardDDV.h"
#include "KvHBCICardDDVProtocol.h"
#include "KvServiceLink.h"
#include "KvServiceLinkCodec.h"
#include "KvSmartCardController.h"
#include "TestEnvironment.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// One script in two roles: called with "roundtrip" it reads our frames and writes its own, and as
// the servicePath of the controller it is the service.
const QString kFramesScript = QStringLiteral("link/plist_frames.py");

// One message of every shape the application and the service exchange.
QList<QVariantMap> everyMessageShape() {
  // The values are text throughout, the country code and the service number included. The record
  // appears on its own and, twice, inside a connected card.
  const QVariantMap record{{"Bankname", "Testbank"},      {"BLZ", "12030000"},
                           {"CommunicationAddress", "x"}, {"CommunicationAddressAddition", ""},
                           {"CountryCode", "280"},        {"UserID", "u"},
                           {"CommunicationService", "2"}};
  // Some values are picked for their encoding: 5000000000 doesn't fit into 32 bits, bytes of 0x80
  // are not valid UTF-8 and have to travel as data, and there are booleans, a zero and nested
  // lists. A new kind of message belongs in this list to be covered by the round trip.
  return {
      {{"action", "start"}},
      {{"action", "keepAlive"}},
      {{"action", "connectionWillBeClosed"}},
      {{"ERROR", "broken"}},
      {{"xpcCommReaderListChanged",
        QVariantList{QVariantMap{{"xpcCommReaderName", "R 00 00"},
                                 {"xpcCommReaderState", "KVREADERSTATE_PRESENT"}},
                     QVariantMap{{"xpcCommReaderName", "R 00 01"},
                                 {"xpcCommReaderState", "KVREADERSTATE_EMPTY"}}}}},
      {{"xpcCommCardConnected",
        QVariantMap{{"xpcCommCardID", "c1"},
                    {"xpcCommCardType", "KvSmartCardTypeHbciDDV"},
                    {"xpcCommCardReaderName", "R 00 00"},
                    {"xpcCommFeaturesArray", QVariantList{"FEATURE_VERIFY_PIN_DIRECT"}},
                    {"xpcCommCardHasElectronicPurseApplication", true},
                    {"xpcCommCardElectronicPurseAmount", qint64(1234)},
                    {"xpcCommCardElectronicPurseMaxAmount", qint64(200000)},
                    {"xpcCommCardElectronicPurseMaxDebitAmountWithoutMAC", qint64(0)},
                    {"xpcCommCardElectronicPurseMaxTransactionAmount", qint64(5000000000)},
                    {"xpcCommCardIsHealthCareCard", false},
                    {"xpcCommCardHbciCID", QByteArray(20, '\x80')},
                    {"xpcCommCardHbciPinRetryCounter", qint64(3)},
                    {"xpcCommCardHbciDDVBankRecordsArray", QVariantList{record, record}}}}},
      {{"xpcCommCardDisconnected", "R 00 00"}},
      {{"xpcCommDDVStartPinVerification", "c1"}},
      {{"xpcCommFinishedDDVPinVerification", qint64(3)}, {"xpcCommCardID", "c1"}},
      {{"xpcCommCanceledDDVPinVerification", "c1"}},
      {{"xpcCommGetSequenceCounter", "c1"}},
      {{"xpcCommReturnSequenceCounter", qint64(65535)}, {"xpcCommCardID", "c1"}},
      {{"action", "xpcCommGetDDVKeyAndMAC"}, {"xpcCommCardID", "c1"}, {"hash", QByteArray(20, 1)}},
      {{"action", "xpcCommReturnDDVKeyAndMAC"},
       {"xpcCommCardID", "c1"},
       {"MAC", QByteArray(8, 2)},
       {"key", QVariantList{QByteArray(16, 3), QByteArray(16, 4)}}},
      {{"action", "xpcCommDecryptDDVKey"}, {"xpcCommCardID", "c1"}, {"key", QByteArray(16, 5)}},
      {{"action", "xpcCommReturnDDVDecryptedKey"}, {"xpcCommCardID", "c1"}, {"key", QByteArray()}},
      {{"xpcCommWriteDDVBankRecords", QVariantList{record}}, {"xpcCommCardID", "c1"}},
      {{"xpcCommReturnDDVBankRecords", QVariantList{record}}, {"xpcCommCardID", "c1"}},
      {{"xpcCommReturnDDVBankRecords", ""}, {"xpcCommCardID", "c1"}},
      {{"xpcCommCardRequestFailed", "c1"}, {"request", "xpcCommGetSequenceCounter"}},
  };
}

TEST(KvServiceLinkCodec, FramesRoundTripThroughPythonsPlistlib) {
  if (!QFile::exists("/usr/bin/python3")) GTEST_SKIP() << "no python3";
  QTemporaryDir dir;
  const QList<QVariantMap> messages = everyMessageShape();
  QByteArray ours;
  // The frames are joined without a separator, so reading them back also shows that each one marks
  // its own end.
  for (const QVariantMap& message : messages) {
    const QByteArray frame = KvServiceLinkCodec::encode(message);
    ASSERT_FALSE(frame.isEmpty());
    ours += frame;
  }
  QFile out(dir.filePath("ours"));
  ASSERT_TRUE(out.open(QIODevice::WriteOnly));
  out.write(ours);
  // Closing flushes the file, which has to be complete before Python opens it.
  out.close();
  QProcess python;
  python.start("/usr/bin/python3", {kvtest::fixturePath(kFramesScript), "roundtrip",
                                    dir.filePath("ours"), dir.filePath("theirs")});
  ASSERT_TRUE(python.waitForFinished(30000));
  ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
  QFile in(dir.filePath("theirs"));
  ASSERT_TRUE(in.open(QIODevice::ReadOnly));
  QByteArray theirs = in.readAll();
  // takeMessage cuts one frame off the front of the buffer at each call, so the messages have to
  // come back in the order they were written, with nothing left over.
  for (const QVariantMap& expected : messages) {
    QVariantMap message;
    QString error;
    ASSERT_EQ(KvServiceLinkCodec::takeMessage(&theirs, &message, &error),
              KvServiceLinkCodec::Status::Message)
        << error.toStdString();
    EXPECT_EQ(message, expected) << expected.firstKey().toStdString();
  }
  EXPECT_TRUE(theirs.isEmpty());
}

TEST(KvServiceLinkCodec, PartialFramesWaitAndOversizedMessagesAreRefused) {
  const QByteArray frame = KvServiceLinkCodec::encode({{"action", "start"}});
  // Tries each length short of the whole frame, from an empty buffer to one missing its last byte.
  // The buffer has to stay as it was, because the reader appends the next bytes to it and asks
  // again.
  for (qsizetype cut = 0; cut < frame.size(); ++cut) {
    QByteArray buffer = frame.left(cut);
    QVariantMap message;
    EXPECT_EQ(KvServiceLinkCodec::takeMessage(&buffer, &message),
              KvServiceLinkCodec::Status::NeedMore);
    EXPECT_EQ(buffer.size(), cut);
  }
  QString error;
  // The data alone is as long as a frame may be, so the dictionary around it takes the message
  // over the limit. An empty result is how encode reports that.
  EXPECT_TRUE(KvServiceLinkCodec::encode(
                  {{"hash", QByteArray(KvServiceLinkCodec::kMaxFrameBytes, 'x')}}, &error)
                  .isEmpty());
  EXPECT_FALSE(error.isEmpty());
}

// Overrides just the one callback the test waits for. The counter starts at 0, so the script's 7
// can't be mistaken for the initial value.
class Recorder : public KvHBCICardDDVProtocol {
 public:
  quint64 counter = 0;
  void ddvCardCurrentSequenceCounter(KvHBCICardDDV*, quint64 value) override { counter = value; }
};

// The controller starts a service program with its end of the link as --ipc-fd, talks to it and
// lets it end by itself.
TEST(KvServiceLink, ControllerStartsTheServiceProgram) {
  if (!QFile::exists("/usr/bin/python3")) GTEST_SKIP() << "no python3";
  // The controller is shared by the whole program, so one left over from another test has to go
  // before new options can apply.
  KvSmartCardController::tearDown();
  KvSmartCardController::Options options;
  options.startDelay = 1ms;
  // Much longer than the test, so a program that ends early isn't started a second time and the
  // failure stays visible.
  options.restartDelay = 1h;
  // No hardware is watched; the test reports the reader itself through cardReaderFound.
  options.useCardReaderDetector = false;
  options.servicePath = kvtest::fixturePath(kFramesScript);
  auto& controller = KvSmartCardController::createSharedSmartCardController(options);
  controller.cardReaderFound();
  ASSERT_TRUE(kvtest::waitUntil([&] { return controller.cardWithID("py-card") != nullptr; }));
  // The table hands out the base class. The cast gives null if the script's card was not made a
  // DDV card.
  const auto card = std::dynamic_pointer_cast<KvHBCICardDDV>(controller.cardWithID("py-card"));
  ASSERT_NE(card, nullptr);
  EXPECT_EQ(card->CID(), QByteArray::fromHex("000102030405060708090a0b0c0d0e0f10111213"));
  EXPECT_TRUE(card->hasElectronicPurseApplication());
  Recorder recorder;
  card->setDdvDelegate(&recorder);
  card->getSequenceCounterAndIncrement();
  ASSERT_TRUE(kvtest::waitUntil([&] { return recorder.counter == 7; }));
  // The recorder is declared after the card and is destroyed before it, so the card must not keep
  // a pointer to it.
  card->setDdvDelegate(nullptr);
  KvSmartCardController::tearDown();  // the program exits with status 0 on the closing message
}

TEST(KvServiceLink, MissingProgramAndExitAreLinkErrors) {
  QString error;
  EXPECT_EQ(KvServiceLink::startProgram("/nonexistent/chipwarden", &error), nullptr);
  EXPECT_FALSE(error.isEmpty());
  // This program starts without trouble and ends at once, so the start succeeds and the error
  // comes later, as a message to the handler.
  auto link = KvServiceLink::startProgram("/bin/true", &error);
  ASSERT_NE(link, nullptr);
  QList<QVariantMap> messages;
  link->setHandler([&](const QVariantMap& message) { messages.append(message); });
  ASSERT_TRUE(kvtest::waitUntil([&] { return !messages.isEmpty(); }));
  // One more round of events, which would bring out a second message. The end of the program has
  // to be reported exactly once.
  QCoreApplication::processEvents();
  ASSERT_EQ(messages.size(), 1);
  EXPECT_TRUE(messages.first().contains("ERROR"));
  EXPECT_FALSE(link->isOpen());
  // After the error the link is closed for good, and send says so by its result.
  EXPECT_FALSE(link->send({{"action", "start"}}));
}

}  // namespace
