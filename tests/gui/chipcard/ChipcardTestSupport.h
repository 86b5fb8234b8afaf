/*
 * Lets tests run the shared chip-card controller without hardware. The free functions build the
 * maps that the service sends, with CardSpec holding the properties of one card and cardDict
 * turning them into a message. FakeChipcardWorld connects the controller to its own fake service;
 * its actions send a message, wait until the controller shows the change and then handle queued
 * events. Because the controller is shared, only one such object can be in use at a time.
 */
#pragma once

// What the chip-card GUI tests share: the shared chip-card controller on the fake service, the
// service's messages for readers and cards, and a card identification (CID) made from its fields.

#include "FakeChipService.h"
#include "KvHBCICardDDV.h"
#include "KvSmartCardController.h"
#include "KvSmartCardReader.h"
#include "TestEnvironment.h"

#include <QtCore/QByteArray>
#include <QtCore/QCoreApplication>
#include <QtCore/QStringList>
#include <QtCore/QVariantMap>

#include <chrono>

namespace chipcardtest {

// Digits packed two to a byte (BCD), as the CID holds them.
inline QByteArray bcd(const QString& digits) {
  QByteArray bytes;
  // The first digit goes into the high half, so "27" becomes 0x27. An odd last digit is dropped,
  // and the characters must be digits because nothing checks them.
  for (qsizetype i = 0; i + 1 < digits.size(); i += 2)
    bytes.append(char(((digits[i].unicode() - u'0') << 4) | (digits[i + 1].unicode() - u'0')));
  return bytes;
}

// A 20-byte CID: card number (10 digits), expiry YYMM, activation YYMMDD, country (4 digits) and
// currency. Fields given as "" are left as zero bytes.
inline QByteArray cid(const QString& number, const QString& expiry, const QString& activation,
                      const QString& country, const QByteArray& currency) {
  QByteArray bytes(20, '\0');
  bytes[0] = char(0x67);
  // Each replacement must be as long as the bytes it replaces, or the later offsets shift. The
  // number therefore needs 10 digits, expiry 4, activation 6 and country 4; byte 9 stays zero.
  bytes.replace(1, 3, bcd(QStringLiteral("123456")));
  if (!number.isEmpty()) bytes.replace(4, 5, bcd(number));
  if (!expiry.isEmpty()) bytes.replace(10, 2, bcd(expiry));
  if (!activation.isEmpty()) bytes.replace(12, 3, bcd(activation));
  if (!country.isEmpty()) bytes.replace(15, 2, bcd(country));
  // Longer text is cut to three bytes; shorter text would make the result shorter than 20.
  if (!currency.isEmpty()) bytes.replace(17, 3, currency.left(3));
  return bytes;
}

// The message carries the whole list, each reader marked as present; no names give an empty list.
inline QVariantMap readerList(const QStringList& names) {
  QVariantList readers;
  for (const QString& name : names)
    readers.append(
        QVariantMap{{"xpcCommReaderName", name}, {"xpcCommReaderState", "KVREADERSTATE_PRESENT"}});
  return {{"xpcCommReaderListChanged", readers}};
}

inline QVariantMap bankRecord(const QString& user, const QString& bank,
                              const QString& address = QString()) {
  QVariantMap record{{"CommunicationAddressAddition", ""},
                     {"CommunicationService", 0},
                     {"CountryCode", "280"},
                     {"Bankname", bank}};
  // A null string leaves the key out, while an empty one sends the key with an empty value, so
  // tests can produce both kinds of record.
  if (!user.isNull()) record.insert("UserID", user);
  if (!bank.isNull()) record.insert("BLZ", bank);
  if (!address.isNull()) record.insert("CommunicationAddress", address);
  return record;
}

struct CardSpec {
  QString id = QStringLiteral("card-1");
  QString type = QStringLiteral("KvSmartCardTypeHbciDDV");
  QString reader = QStringLiteral("Reader 1");
  // The function needs its namespace here because inside the struct the plain name means the
  // member.
  QByteArray cid = chipcardtest::cid(QStringLiteral("0012345678"), QStringLiteral("2703"),
                                     QStringLiteral("150301"), QStringLiteral("0280"), "EUR");
  QList<QVariantMap> records;
  int retries = 3;
  bool purse = false;
  // Sent only when purse is true.
  quint64 balance = 1234, maxBalance = 20000, maxPayment = 5000, maxWithoutMAC = 2500;
  // Not part of the message: insertCard sets it on the card object afterwards.
  bool requiresVerification = false;
};

inline QVariantMap cardDict(const CardSpec& spec) {
  QVariantList records;
  for (const QVariantMap& record : spec.records) records.append(record);
  QVariantMap dict{{"xpcCommCardID", spec.id},
                   {"xpcCommCardType", spec.type},
                   {"xpcCommCardReaderName", spec.reader},
                   {"xpcCommFeaturesArray", QVariantList{}},
                   {"xpcCommCardHbciCID", spec.cid},
                   {"xpcCommCardHbciPinRetryCounter", spec.retries},
                   {"xpcCommCardHbciDDVBankRecordsArray", records}};
  // Without a purse the keys are absent rather than zero.
  if (spec.purse) {
    dict.insert("xpcCommCardHasElectronicPurseApplication", true);
    dict.insert("xpcCommCardElectronicPurseAmount", spec.balance);
    dict.insert("xpcCommCardElectronicPurseMaxAmount", spec.maxBalance);
    dict.insert("xpcCommCardElectronicPurseMaxTransactionAmount", spec.maxPayment);
    dict.insert("xpcCommCardElectronicPurseMaxDebitAmountWithoutMAC", spec.maxWithoutMAC);
  }
  return dict;
}

// The shared chip-card controller talking to a fake service for the life of the object.
class FakeChipcardWorld {
 public:
  FakeChipcardWorld() {
    using namespace std::chrono_literals;
    // Removes a controller that an earlier test may have left behind.
    KvSmartCardController::tearDown();
    KvSmartCardController::Options options;
    options.startDelay = 1ms;
    // Long enough to keep a restart out of a normal test run.
    options.restartDelay = 60s;
    options.useCardReaderDetector = false;
    // Captures this, so the object must stay where it is while the controller lives; copying is
    // deleted below.
    options.connectService = [this](QString*) { return service.connect(); };
    controller = &KvSmartCardController::createSharedSmartCardController(options);
    // With the detector switched off, the reader has to be announced by hand.
    controller->cardReaderFound();
    // Waits for the controller's first message, so that a test does not send before the two are
    // talking.
    kvtest::waitUntil([this] { return service.receivedCount() >= 1; });
  }
  ~FakeChipcardWorld() {
    // The controller goes first, while the service it is connected to still exists.
    KvSmartCardController::tearDown();
    service.stop();
  }
  FakeChipcardWorld(const FakeChipcardWorld&) = delete;
  FakeChipcardWorld& operator=(const FakeChipcardWorld&) = delete;

  // Reports the readers and waits until the controller knows them (and their status change has
  // been posted).
  void setReaders(const QStringList& names) {
    service.send(readerList(names));
    kvtest::waitUntil([&] { return controller->cardReaders().size() == names.size(); });
    settle();
  }
  std::shared_ptr<KvSmartCard> insertCard(const CardSpec& spec) {
    service.send({{"xpcCommCardConnected", cardDict(spec)}});
    kvtest::waitUntil([&] { return controller->cardWithID(spec.id) != nullptr; });
    settle();
    // Null if the wait ran out. The cast then gives null as well, and the caller receives the null
    // pointer.
    auto card = controller->cardWithID(spec.id);
    // For other kinds of card the verification flag has no effect.
    if (auto* banking = dynamic_cast<KvHBCICard*>(card.get()))
      banking->setCardRequiresVerification(spec.requiresVerification);
    return card;
  }
  void removeCard(const QString& reader) {
    service.send({{"xpcCommCardDisconnected", reader}});
    // Removal is reported by reader name, and a reader that has vanished counts as emptied.
    kvtest::waitUntil([&] {
      const auto r = controller->getReaderWithName(reader);
      return !r || !r->smartCard();
    });
    settle();
  }
  // Lets queued notifications arrive.
  static void settle() {
    // Several rounds, because handling one event can queue another.
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  }

  FakeChipService service;
  // Not owned here; it is valid until tearDown.
  KvSmartCardController* controller = nullptr;
};

}  // namespace chipcardtest
