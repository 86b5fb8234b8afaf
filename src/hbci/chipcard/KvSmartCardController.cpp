/*
 * Runs the application's side of the chip-card service: it starts the service program, turns its
 * messages into reader and card objects and matches its answers to the requests of the cards.
 * Starts go through startTimer_ to startService, and incoming messages are queued to
 * handleEventMessage with the number of their link, so those of a replaced link are dropped.
 * sendRequest notes each sent request in pending_ under the card ID, and handleAnswer takes it off
 * before a delegate hears the result. Losing the link, or removing or replacing a card, fails what
 * is still pending.
 */
#include "KvSmartCardController.h"

#include "KvCardReaderDetector.h"
#include "KvHBCICardDDV.h"
#include "KvHBCICardDDVProtocol.h"
#include "KvHBCICardRSA.h"
#include "KvHBCIChipcardProtocol.h"
#include "KvServiceLink.h"
#include "KvSmartCardReader.h"

#include "NotificationCenter.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDebug>
#include <QtCore/QDir>
#include <QtCore/QPointer>
#include <QtCore/QTimer>

#include <mutex>
#include <typeinfo>

namespace {

const QString kAction = QStringLiteral("action");
const QString kCardID = QStringLiteral("xpcCommCardID");
// The five request names from here to kWriteRecords serve twice: in the messages to the service
// and as the entries of pending_. A failure message names its request with the same text, so both
// uses must stay equal.
const QString kStartPin = QStringLiteral("xpcCommDDVStartPinVerification");
const QString kGetCounter = QStringLiteral("xpcCommGetSequenceCounter");
const QString kGetKeyAndMac = QStringLiteral("xpcCommGetDDVKeyAndMAC");
const QString kDecryptKey = QString::fromLatin1(KvServiceLink::kDecryptDDVKeyAction);
const QString kWriteRecords = QStringLiteral("xpcCommWriteDDVBankRecords");
const QString kRequestFailed = QStringLiteral("xpcCommCardRequestFailed");

// Guards only the pointer gShared, not the controller's tables.
std::mutex gSharedMutex;
std::unique_ptr<KvSmartCardController> gShared;

QString stringOf(const QVariantMap& dict, const QString& key) {
  return KvSmartCard::stringValue(dict, key);
}

QByteArray dataOf(const QVariantMap& dict, const QString& key) {
  return KvSmartCard::dataValue(dict, key);
}

}  // namespace

KvSmartCardController& KvSmartCardController::sharedSmartCardController() {
  {
    // The lock ends with this block because createSharedSmartCardController takes the same mutex,
    // which is not recursive.
    std::lock_guard lock(gSharedMutex);
    if (gShared) return *gShared;
  }
  return createSharedSmartCardController(Options());
}

KvSmartCardController& KvSmartCardController::createSharedSmartCardController(
    const Options& options) {
  KvSmartCardController* created = nullptr;
  {
    std::lock_guard lock(gSharedMutex);
    // A second creation ends the process. Because sharedSmartCardController creates the instance
    // with default options on first use, a caller with its own options must come before that.
    if (gShared) qFatal("Attempted to allocate a second instance of a singleton.");
    gShared.reset(new KvSmartCardController(options));
    created = gShared.get();
  }
  // Outside the lock: becoming the detector's delegate searches at once and may call back.
  if (options.useCardReaderDetector) KvCardReaderDetector::sharedInstance().setDelegate(created);
  return *created;
}

bool KvSmartCardController::hasSharedSmartCardController() {
  std::lock_guard lock(gSharedMutex);
  return gShared != nullptr;
}

void KvSmartCardController::tearDown() {
  // The instance is moved out under the lock but closed after it. Closing fails pending requests
  // and so calls delegates, and one that asks for the shared controller must not block on the
  // mutex.
  std::unique_ptr<KvSmartCardController> released;
  {
    std::lock_guard lock(gSharedMutex);
    released = std::move(gShared);
  }
  if (!released) return;
  released->startTimer_->stop();
  released->closeServiceConnection();
}

KvSmartCardController::KvSmartCardController(const Options& options)
    : options_(options),
      context_(std::make_unique<QObject>()),
      startTimer_(std::make_unique<QTimer>()) {
  // The single-shot timer is the one way to startService. The queued calls in this class use
  // context_ as their receiver, so they are dropped once it is destroyed and do not run on a dead
  // controller.
  startTimer_->setSingleShot(true);
  QObject::connect(startTimer_.get(), &QTimer::timeout, context_.get(), [this] { startService(); });
}

KvSmartCardController::~KvSmartCardController() {
  // Steps down only when this object is still the delegate, so a registration made by another
  // object in the meantime stays.
  if (options_.useCardReaderDetector && KvCardReaderDetector::sharedInstance().delegate() == this)
    KvCardReaderDetector::sharedInstance().setDelegate(nullptr);
  startTimer_->stop();
  if (link_) link_->setHandler(nullptr);
}

QList<std::shared_ptr<KvSmartCardReader>> KvSmartCardController::cardReaders() const {
  return cardReaderDict_.values();
}

std::shared_ptr<KvSmartCardReader> KvSmartCardController::getReaderWithName(
    const QString& name) const {
  return cardReaderDict_.value(name);
}

QList<std::shared_ptr<KvSmartCard>> KvSmartCardController::chipcards() const {
  return chipcards_.values();
}

std::shared_ptr<KvSmartCard> KvSmartCardController::cardWithID(const QString& cardID) const {
  return chipcards_.value(cardID);
}

std::shared_ptr<KvHBCICard> KvSmartCardController::findFirstMatchingHBCICardForBankCode(
    const QString& bankCode, SearchFailure* failure) const {
  // The reader test comes first, so the caller can tell a missing reader from a missing card.
  if (cardReaderDict_.isEmpty()) {
    if (failure) *failure = SearchFailure::NoReaders;
    return nullptr;
  }
  for (const auto& card : chipcards_) {
    // Only a DDV card carries bank records; RSA and other cards never match.
    if (!card) continue;
    const KvSmartCard& cardObject = *card;
    // An exact type test: a subclass of KvHBCICardDDV does not match either. It also makes the
    // static cast below valid.
    if (typeid(cardObject) != typeid(KvHBCICardDDV)) continue;
    const auto ddv = std::static_pointer_cast<KvHBCICardDDV>(card);
    for (const QVariantMap& record : ddv->bankRecordDicts()) {
      // stringOf gives an empty string for a record without "BLZ", so an empty bank code would
      // match such a record if it were not excluded.
      if (stringOf(record, QStringLiteral("BLZ")) == bankCode && !bankCode.isEmpty()) {
        if (failure) *failure = SearchFailure::None;
        return ddv;
      }
    }
  }
  if (failure) *failure = SearchFailure::NoMatchingCard;
  return nullptr;
}

// --- Service start ---------------------------------------------------------------------------

void KvSmartCardController::cardReaderFound() {
  // With a link in place the service is already in use and reports its readers itself. The rest is
  // queued, so the detector's callback returns before anything starts.
  if (link_) return;
  QTimer::singleShot(0, context_.get(), [this] { usbDevicesCardReaderFound(); });
}

void KvSmartCardController::usbDevicesCardReaderFound() {
  // A newly found reader gets a full set of restarts again, even after the limit in
  // handleLinkError was reached.
  xpcStartFails_ = 0;
  delayedStartServiceWithDelay(options_.startDelay);
}

void KvSmartCardController::delayedStartServiceWithDelay(std::chrono::milliseconds delay) {
  // Starting a running timer begins its delay anew, so several readers found in quick succession
  // lead to one start.
  startTimer_->start(delay);
}

bool KvSmartCardController::isStartPending() const { return startTimer_->isActive(); }

void KvSmartCardController::startService() {
  // Any earlier link is closed before the new one is made, and the new number makes its queued
  // messages stale.
  link_.reset();
  const quint64 generation = ++linkGeneration_;
  QString error;
  // A connectService option takes the place of launching a program; without it the path comes from
  // the options or, if that is empty, from the application's own folder.
  if (options_.connectService) {
    link_ = options_.connectService(&error);
  } else {
    const QString path = options_.servicePath.isEmpty()
                             ? QDir(QCoreApplication::applicationDirPath())
                                   .absoluteFilePath(QStringLiteral("chipwarden"))
                             : options_.servicePath;
    link_ = KvServiceLink::startProgram(path, &error);
  }
  if (!link_) {
    qWarning().noquote() << "Chip-card service:" << error;
    // Counts as a broken link: the restart limit applies.
    QTimer::singleShot(0, context_.get(), [this, generation, error] {
      // Carries the number of this attempt, so the failure is ignored if another start has
      // happened before it is handled.
      handleEventMessage(QVariantMap{{QStringLiteral("ERROR"), error}}, generation);
    });
    return;
  }
  QPointer<QObject> context(context_.get());
  // The handler keeps a guarded pointer to context_ and tests it before touching this, because the
  // controller may be gone when a message comes in.
  link_->setHandler([this, context, generation](const QVariantMap& message) {
    // One message at a time, in arrival order, never inside the link's own callback.
    if (!context) return;
    QTimer::singleShot(0, context.data(),
                       [this, message, generation] { handleEventMessage(message, generation); });
  });
  // Sent after the handler is in place, so the service's first messages find a receiver.
  link_->send(QVariantMap{{kAction, QStringLiteral("start")}});
}

void KvSmartCardController::closeServiceConnection() {
  if (!link_) return;
  // send only queues the frame; the close below flushes it before the socket is aborted.
  link_->send(QVariantMap{{kAction, QStringLiteral("connectionWillBeClosed")}});
  link_->setHandler(nullptr);
  link_->close();
  link_.reset();
  // Messages already queued from this link carry the old number and are dropped when their turn
  // comes.
  ++linkGeneration_;
  // Runs with link_ already empty, so a delegate that answers the failure with a new request gets
  // a failure for it too, and no new entry lands in pending_.
  failAllPendingRequests(QStringLiteral("The link to the chip-card service was closed."));
}

// --- Receiving -------------------------------------------------------------------------------

void KvSmartCardController::handleEventMessage(const QVariantMap& message, quint64 generation) {
  // Every message carries the number of the link it came from; one from a link closed or replaced
  // since then must not change the tables.
  if (generation != linkGeneration_) return;
  if (message.contains(QStringLiteral("ERROR"))) handleLinkError();
  // One message may carry several of these keys. The reader list is handled before a connected
  // card, since a card whose reader is not in the table is dropped.
  if (message.contains(QStringLiteral("xpcCommReaderListChanged")))
    handleReaderList(message.value(QStringLiteral("xpcCommReaderListChanged")));
  if (message.contains(QStringLiteral("xpcCommCardConnected")))
    createCardObjectFromXpcDict(message.value(QStringLiteral("xpcCommCardConnected")));
  if (message.contains(QStringLiteral("xpcCommCardDisconnected"))) {
    const QString reader = stringOf(message, QStringLiteral("xpcCommCardDisconnected"));
    if (!reader.isEmpty()) cardDisconnectedFromReader(reader);
  }
  // Two answers are named by the value of "action"; the five below are recognised by a key of
  // their own in the message.
  const QString action = stringOf(message, kAction);
  if (action == QStringLiteral("xpcCommReturnDDVKeyAndMAC") ||
      action == QLatin1String(KvServiceLink::kDecryptedDDVKeyAnswer))
    handleAnswer(action, message);
  for (const QString& key : {QStringLiteral("xpcCommReturnSequenceCounter"),
                             QStringLiteral("xpcCommFinishedDDVPinVerification"),
                             QStringLiteral("xpcCommCanceledDDVPinVerification"),
                             QStringLiteral("xpcCommReturnDDVBankRecords"), kRequestFailed}) {
    if (message.contains(key)) handleAnswer(key, message);
  }
}

void KvSmartCardController::handleLinkError() {
  // Counts failed starts and links that broke later alike.
  ++xpcStartFails_;
  if (link_) link_->setHandler(nullptr);
  link_.reset();
  ++linkGeneration_;
  // Must come before the card table is cleared: failPendingRequests finds the card to notify in
  // chipcards_, and with an empty table the delegates would hear nothing.
  failAllPendingRequests(QStringLiteral("The link to the chip-card service broke."));
  if (!cardReaderDict_.isEmpty() || !chipcards_.isEmpty()) {
    cardReaderDict_.clear();
    chipcards_.clear();
    postStatusChangeNotification();
  }
  // The first and second failure schedule a restart, the third does not. That makes three attempts
  // in a row, until usbDevicesCardReaderFound sets the count back to 0.
  if (xpcStartFails_ <= 2)
    QTimer::singleShot(0, context_.get(),
                       [this] { delayedStartServiceWithDelay(options_.restartDelay); });
}

void KvSmartCardController::handleReaderList(const QVariant& value) {
  if (value.typeId() != QMetaType::QVariantList) return;
  // The list replaces the whole table, so a reader it does not name is gone. A value that is no
  // list has left the table as it was, and of two entries with the same name the later one stays.
  cardReaderDict_.clear();
  for (const QVariant& entry : value.toList()) {
    if (entry.typeId() != QMetaType::QVariantMap) continue;
    const QVariantMap dict = entry.toMap();
    const QString name = stringOf(dict, QStringLiteral("xpcCommReaderName"));
    if (name.isEmpty()) continue;
    auto reader = std::make_shared<KvSmartCardReader>();
    reader->setName(name);
    const QString state = stringOf(dict, QStringLiteral("xpcCommReaderState"));
    // A state other than present or empty, a missing one included, is stored as unaware.
    reader->setState(state == KvSmartCardReader::kStatePresent ||
                             state == KvSmartCardReader::kStateEmpty
                         ? state
                         : KvSmartCardReader::kStateUnaware);
    cardReaderDict_.insert(name, reader);
  }
  // A connected card follows its reader to the new object of the same name.
  for (const auto& card : std::as_const(chipcards_)) {
    // A card whose reader is not in the new list keeps its old reader object, so
    // cardDisconnectedFromReader can still find it by the reader's name.
    if (!card->cardReader()) continue;
    if (auto reader = cardReaderDict_.value(card->cardReader()->name()))
      card->setCardReader(reader);
  }
  postStatusChangeNotification();
}

void KvSmartCardController::createCardObjectFromXpcDict(const QVariant& value) {
  if (value.typeId() != QMetaType::QVariantMap) return;
  const QVariantMap dict = value.toMap();
  const auto reader = getReaderWithName(stringOf(dict, QStringLiteral("xpcCommCardReaderName")));
  const QString cardID = stringOf(dict, kCardID);
  // A card that cannot be addressed or has no known reader is dropped.
  if (!reader || cardID.isEmpty()) return;
  const QString type = stringOf(dict, QStringLiteral("xpcCommCardType"));
  std::shared_ptr<KvSmartCard> card;
  // The type text picks the class, and with it the operations: only KvHBCICardDDV objects can send
  // requests or receive answers here. An unknown type still gives a plain card.
  if (type == KvSmartCard::kTypeHbciDDV)
    card = std::make_shared<KvHBCICardDDV>(reader, dict);
  else if (type == KvSmartCard::kTypeHbciZKA)
    card = std::make_shared<KvHBCICardRSA>(reader, dict);
  else
    card = std::make_shared<KvSmartCard>(reader, dict);
  // Done while the old card is still in the table, because failPendingRequests looks the card up
  // by ID. After the insert the failures would go to the new card, which never asked.
  if (chipcards_.contains(cardID))
    failPendingRequests(cardID, QStringLiteral("The chip card was replaced."));
  reader->setSmartCard(card);
  chipcards_.insert(cardID, card);
  postStatusChangeNotification();
}

void KvSmartCardController::cardDisconnectedFromReader(const QString& readerName) {
  // Also a card whose reader object was replaced by a later reader list: it must not stay.
  QStringList gone;
  // The IDs are collected first and removed in a second pass, since removing inside the loop would
  // disturb the iterator, and failing a request calls delegates.
  for (auto it = chipcards_.cbegin(); it != chipcards_.cend(); ++it) {
    const auto& reader = it.value()->cardReader();
    if (reader && reader->name() == readerName) gone.append(it.key());
  }
  if (const auto reader = getReaderWithName(readerName)) {
    // The card the reader itself holds is added unless the search above has found it, so no ID is
    // handled twice.
    if (const auto card = reader->smartCard(); card && !gone.contains(card->cardID()))
      gone.append(card->cardID());
    reader->setSmartCard(nullptr);
  }
  for (const QString& cardID : gone) {
    // Fails before removing, as the delegate is reached through the card's entry in the table.
    failPendingRequests(cardID, QStringLiteral("The chip card was removed."));
    chipcards_.remove(cardID);
  }
  postStatusChangeNotification();
}

void KvSmartCardController::handleAnswer(const QString& key, const QVariantMap& message) {
  const bool canceled = key == QStringLiteral("xpcCommCanceledDDVPinVerification");
  const bool failed = key == kRequestFailed;
  // Cancel and failure messages carry the card ID as the value of their own key, while the other
  // answers carry it under "xpcCommCardID".
  const QString cardID = canceled || failed ? stringOf(message, key) : stringOf(message, kCardID);
  // A card of another class gives null here and its answer is dropped. The shared pointer also
  // keeps the card alive through the delegate calls below, even if one of them leads to its
  // removal.
  const auto card = std::dynamic_pointer_cast<KvHBCICardDDV>(cardWithID(cardID));
  if (!card) return;  // unknown card: nothing to route the answer to

  // Translates the answer's name back to the name its request was noted under. A failure without a
  // "request" text gives an empty name, which is never pending, so it is dropped below.
  QString requestKey;
  if (failed)
    requestKey = stringOf(message, QStringLiteral("request"));
  else if (key == QStringLiteral("xpcCommReturnDDVKeyAndMAC"))
    requestKey = kGetKeyAndMac;
  else if (key == QLatin1String(KvServiceLink::kDecryptedDDVKeyAnswer))
    requestKey = kDecryptKey;
  else if (key == QStringLiteral("xpcCommReturnSequenceCounter"))
    requestKey = kGetCounter;
  else if (key == QStringLiteral("xpcCommReturnDDVBankRecords"))
    requestKey = kWriteRecords;
  else
    requestKey = kStartPin;
  // An answer nobody asked for would reach a dialog at the wrong moment.
  if (!takePending(cardID, requestKey)) {
    qWarning().noquote() << "Chip-card service: an answer without request:" << key;
    return;
  }
  // The pending entry is already gone at this point, so each branch below must end in one answer
  // or one failure; nothing later would report the request again.
  if (failed)
    return failRequest(card, requestKey, QStringLiteral("The chip card refused the operation."));

  auto* ddvDelegate = card->ddvDelegate();
  if (key == QStringLiteral("xpcCommReturnDDVKeyAndMAC")) {
    const QByteArray mac = dataOf(message, QStringLiteral("MAC"));
    const QVariant keyValue = message.value(QStringLiteral("key"));
    QList<QByteArray> keys;
    if (keyValue.typeId() == QMetaType::QVariantList) {
      for (const QVariant& part : keyValue.toList())
        if (part.typeId() == QMetaType::QByteArray && part.toByteArray().size() == 16)
          keys.append(part.toByteArray());
    }
    // The last test counts the raw list, because the loop has skipped unfit entries: two 16-byte
    // parts and one of 5 bytes leave two keys but three entries, and the answer is refused.
    if (mac.size() != 8 || keys.size() != 2 || keyValue.toList().size() != 2)
      return failRequest(card, requestKey, QStringLiteral("The card gave no usable key and MAC."));
    if (ddvDelegate) ddvDelegate->ddvCardDidCreateEncryptedKeyAndMAC(card.get(), keys, mac);
  } else if (key == QLatin1String(KvServiceLink::kDecryptedDDVKeyAnswer)) {
    const QByteArray decrypted = dataOf(message, QStringLiteral("key"));
    if (decrypted.size() != 16)
      return failRequest(card, requestKey, QStringLiteral("The card gave no usable key."));
    if (ddvDelegate) ddvDelegate->ddvCardDidDecryptKey(card.get(), decrypted);
  } else if (key == QStringLiteral("xpcCommReturnSequenceCounter")) {
    const auto counter = KvSmartCard::integerValue(message, key);
    // Both ends of the range are accepted: 0 and 65535 pass, 65536 and -1 fail the request.
    if (!counter || *counter < 0 || *counter > 65535)
      return failRequest(card, requestKey, QStringLiteral("The card gave no usable counter."));
    if (ddvDelegate) ddvDelegate->ddvCardCurrentSequenceCounter(card.get(), quint64(*counter));
  } else if (key == QStringLiteral("xpcCommFinishedDDVPinVerification")) {
    // The value under the key is the retry counter after the verification; anything but an integer
    // fails the request.
    const auto retries = KvSmartCard::integerValue(message, key);
    if (!retries)
      return failRequest(card, requestKey, QStringLiteral("The PIN verification gave no answer."));
    // The card is updated before anyone is told, so both delegates already read the new state from
    // it.
    card->setCardRequiresVerification(false);
    card->setFehlbedienungszaehler(*retries);
    if (auto* chipcardDelegate = card->delegate())
      chipcardDelegate->chipCardDidStopRequestingPIN(card.get());
    // The DDV delegate is read again here instead of using the copy from above, since the
    // chip-card delegate called just before may have changed it.
    if (auto* current = card->ddvDelegate()) current->ddvCardFinishedPinVerification(card.get());
  } else if (canceled) {
    // A cancelled entry leaves the card's retry counter and its need for verification as they
    // were.
    if (auto* chipcardDelegate = card->delegate())
      chipcardDelegate->chipCardDidStopRequestingPIN(card.get());
    if (auto* current = card->ddvDelegate()) current->ddvCardCanceledPinVerification(card.get());
  } else if (key == QStringLiteral("xpcCommReturnDDVBankRecords")) {
    // A list means the operation succeeded and a string that it did not; both reach the delegate
    // as a finished operation. A value of any other type becomes a failed request.
    const QVariant value = message.value(key);
    bool success = false;
    if (value.typeId() == QMetaType::QVariantList) {
      success = true;
    } else if (value.typeId() != QMetaType::QString) {
      return failRequest(card, requestKey, QStringLiteral("The bank records gave no answer."));
    }
    if (ddvDelegate)
      ddvDelegate->ddvCardFinishedBankRecordReadWriteOperationSuccessfully(card.get(), success);
  }
}

void KvSmartCardController::postStatusChangeNotification() {
  // Always queued, so that observers never run inside the controller's own table work.
  QTimer::singleShot(0, context_.get(), [this] {
    kvp::NotificationCenter::defaultCenter().post(kStatusChangedNotification, this);
  });
}

// --- Requests --------------------------------------------------------------------------------

void KvSmartCardController::startPinVerificationForDDVCard(KvHBCICardDDV* card) {
  // The same two conditions come first in sendRequest, so a request they would stop is not
  // announced to the user interface. Comparing the pointer also rules out another object with the
  // same card ID.
  if (card && link_ && cardWithID(card->cardID()).get() == card) {
    if (auto* chipcardDelegate = card->delegate())
      chipcardDelegate->chipCardWillStartRequestingPIN(card);
  }
  // The message is built before sendRequest can test for null, hence the check here. For a null
  // card nothing is sent and no one is notified.
  sendRequest(card, kStartPin, QVariantMap{{kStartPin, card ? card->cardID() : QString()}});
}

void KvSmartCardController::getSequenceCounterForDDVCard(KvHBCICardDDV* card) {
  // Like the PIN request, this one names itself by a key whose value is the card ID; the key and
  // MAC requests use "action" with a separate card ID.
  sendRequest(card, kGetCounter, QVariantMap{{kGetCounter, card ? card->cardID() : QString()}});
}

void KvSmartCardController::createCryptedKeyAndMACForHashForDDVCard(const QByteArray& hash,
                                                                    KvHBCICardDDV* card) {
  sendRequest(card, kGetKeyAndMac,
              QVariantMap{{kAction, kGetKeyAndMac},
                          {kCardID, card ? card->cardID() : QString()},
                          {QStringLiteral("hash"), hash}});
}

void KvSmartCardController::decryptKeyForDDVCard(const QByteArray& key, KvHBCICardDDV* card) {
  sendRequest(card, kDecryptKey,
              QVariantMap{{kAction, kDecryptKey},
                          {kCardID, card ? card->cardID() : QString()},
                          {QStringLiteral("key"), key}});
}

void KvSmartCardController::writeBankRecordsToDDVCard(const QList<QVariantMap>& records,
                                                      KvHBCICardDDV* card) {
  // Copied into a QVariantList because a QVariant made from QList<QVariantMap> would have a
  // different type, which a check for QVariantList does not recognise.
  QVariantList list;
  for (const QVariantMap& record : records) list.append(record);
  sendRequest(card, kWriteRecords,
              QVariantMap{{kWriteRecords, list}, {kCardID, card ? card->cardID() : QString()}});
}

void KvSmartCardController::sendRequest(KvHBCICardDDV* card, const QString& requestKey,
                                        const QVariantMap& message) {
  if (!card) return;
  // The request must come from the object in the table, not just from one with the same ID,
  // because the answer is routed to the table's object.
  const auto owned = std::dynamic_pointer_cast<KvHBCICardDDV>(cardWithID(card->cardID()));
  QString error;
  if (!link_)
    error = QStringLiteral("The chip-card service is not running.");
  else if (owned.get() != card)
    error = QStringLiteral("The chip card is no longer connected.");
  else if (!link_->send(message))
    error = QStringLiteral("The request could not be sent to the chip-card service.");
  if (error.isEmpty()) {
    // Noting the request after sending loses no answer, since answers are handled from the event
    // loop later. The same name may be listed more than once: after two counter requests the first
    // answer removes one entry and the second still finds its own.
    pending_[card->cardID()].append(requestKey);
    return;
  }
  // The caller hears the failure later, as it would any answer.
  std::weak_ptr<KvSmartCard> weak = card->weak_from_this();
  // A card not held by a shared pointer cannot be watched for its end, so it hears the failure at
  // once, inside its own call.
  if (weak.expired()) {
    if (auto* delegate = card->ddvDelegate()) delegate->ddvCardRequestFailedWithError(card, error);
    return;
  }
  // The PIN was announced only when the request could go out.
  QTimer::singleShot(0, context_.get(), [this, weak, requestKey, error] {
    // The weak pointer does not keep the card alive; if it is gone by then, no one is left to
    // tell.
    if (const auto alive = std::dynamic_pointer_cast<KvHBCICardDDV>(weak.lock()))
      failRequest(alive, requestKey, error, false);
  });
}

bool KvSmartCardController::takePending(const QString& cardID, const QString& requestKey) {
  auto it = pending_.find(cardID);
  // Takes off one entry only and reports whether there was one, which is how handleAnswer
  // recognises an answer without a request.
  if (it == pending_.end() || !it->removeOne(requestKey)) return false;
  // An emptied list is erased, so the keys of pending_ are just the cards with open requests.
  if (it->isEmpty()) pending_.erase(it);
  return true;
}

void KvSmartCardController::failRequest(const std::shared_ptr<KvHBCICardDDV>& card,
                                        const QString& requestKey, const QString& error,
                                        bool pinAnnounced) {
  qWarning().noquote() << "Chip card:" << requestKey << "failed:" << error;
  // The PIN window must not stay open.
  if (requestKey == kStartPin && pinAnnounced) {
    if (auto* chipcardDelegate = card->delegate())
      chipcardDelegate->chipCardDidStopRequestingPIN(card.get());
  }
  // Comes after the chip-card delegate and reads the DDV delegate only now, so a change made in
  // that call is respected.
  if (auto* delegate = card->ddvDelegate())
    delegate->ddvCardRequestFailedWithError(card.get(), error);
}

void KvSmartCardController::failPendingRequests(const QString& cardID, const QString& error) {
  // Takes the whole list out before any delegate runs. A request made from within a failure
  // callback therefore starts a new list and is not failed by this loop.
  const QStringList keys = pending_.take(cardID);
  const auto card = std::dynamic_pointer_cast<KvHBCICardDDV>(cardWithID(cardID));
  // Without a DDV card under this ID the entries are dropped silently, so callers must run this
  // while the card is still in the table.
  if (!card) return;
  for (const QString& key : keys) failRequest(card, key, error);
}

void KvSmartCardController::failAllPendingRequests(const QString& error) {
  // Works on a copy of the IDs, because each call below removes its entry from pending_.
  const QStringList cardIDs = pending_.keys();
  for (const QString& cardID : cardIDs) failPendingRequests(cardID, error);
  // Both callers have reset link_ by now, so sendRequest cannot have added an entry meanwhile that
  // this would discard.
  pending_.clear();
}
