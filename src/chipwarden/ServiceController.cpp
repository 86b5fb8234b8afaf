/*
 * Connects one client socket with the chip cards in the PC/SC readers. A message from the link is
 * deferred by a zero timer, queued to the request thread and matched there by handleRequest; table
 * lookups hop back to the main thread and wait, while the DDV card commands stay on the request
 * thread. Answers go through sendMessage, which queues the write on the main thread. USB events
 * and the status thread both lead to refreshCardReaderList, which brings the reader and card
 * tables in line with PC/SC and reports the differences. Once ending_ is set, new messages,
 * refreshes and answers are dropped.
 */
#include "ServiceController.h"

#include "KvPCSCHBCICardDDV.h"
#include "KvPCSCHBCICardRSA.h"
#include "KvPCSCSmartCardReader.h"
#include "KvServiceLink.h"
#include "KvServiceWatchdog.h"
#include "KvSmartCard.h"
#include "KvSmartCardManager.h"
#include "KvSmartCardStatusDetectionThread.h"
#include "KvSmartCardUSBHelper.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QPointer>
#include <QtCore/QThread>
#include <QtCore/QTimer>

#include <cstdio>
#include <cstdlib>

namespace {

const QString kAction = QStringLiteral("action");
const QString kCardID = QStringLiteral("xpcCommCardID");

QString textOf(const QVariantMap& message, const QString& key) {
  return KvSmartCard::stringValue(message, key);
}

// The card-type table: DDV versions 0 and 1, then two ZKA applications.
const QByteArray kCardTypeAIDs[] = {QByteArray::fromHex("D27600002548420100"),
                                    QByteArray::fromHex("D27600002548420200"),
                                    QByteArray::fromHex("D27600007448420110"),
                                    QByteArray::fromHex("D276000025"
                                                        "4E500100")};

}  // namespace

ServiceController::ServiceController(int ipcFd, const Options& options)
    : options_(options),
      mainContext_(std::make_unique<QObject>()),
      requestThread_(std::make_unique<QThread>()),
      requestContext_(std::make_unique<QObject>()),
      link_(std::make_unique<KvServiceLink>(ipcFd)),
      renewTimer_(std::make_unique<QTimer>()) {
  // Filled in before the watchdog is built, whose callback calls it. _Exit runs no destructors or
  // exit handlers, so a hanging main thread cannot hold up the exit; the output buffers are
  // flushed by hand because _Exit need not do it.
  if (!options_.terminateProcess) {
    options_.terminateProcess = [](int status) {
      std::fflush(nullptr);
      std::_Exit(status);
    };
  }
  requestThread_->setObjectName(QStringLiteral("ChipwardenRequests"));
  // Calls queued to this object run on the request thread. Those posted before run() starts the
  // thread wait in its queue.
  requestContext_->moveToThread(requestThread_.get());
  watchdog_ = std::make_unique<KvServiceWatchdog>(options_.watchdogPeriod,
                                                  [this] { options_.terminateProcess(0); });
  link_->setHandler([this](const QVariantMap& message) {
    // Never inside the link's own callback.
    QTimer::singleShot(0, mainContext_.get(), [this, message] { receive(message); });
  });
  scMgr_ = std::make_unique<KvSmartCardManager>(options_.pcsc);
  renewTimer_->setInterval(options_.renewInterval);
  QObject::connect(renewTimer_.get(), &QTimer::timeout, mainContext_.get(),
                   [this] { watchdog_->renew(); });
}

ServiceController::~ServiceController() {
  // The sources of new events stop first, so nothing starts a refresh or a status thread while the
  // rest is taken down.
  if (usbHelper_) usbHelper_->Shutdown();
  stopStatusThread();
  // Must come before the wait below: the main thread does not renew the flag while it waits up to
  // 5000 ms, and the default watchdog period is 3000 ms.
  watchdog_->stop();
  requestThread_->quit();
  // A card command that does not return must not keep the process alive.
  if (!requestThread_->wait(5000)) {
    std::fflush(nullptr);
    std::_Exit(0);
  }
  if (link_) link_->close();
}

int ServiceController::run() {
  requestThread_->start();
  watchdog_->start();
  renewTimer_->start();
  if (!link_->isOpen()) return 0;  // no client: nothing to serve
  // A new reader needs a moment before PC/SC lists it; a removal is looked at at once. Starting
  // the watch counts as an arrival, so the readers present at start are found too.
  usbHelper_ = std::make_unique<KvSmartCardUSBHelper>();
  usbHelper_->Init(
      [this] {
        // With mainContext_ as the context, a timer still pending when the controller is destroyed
        // does not fire; one that fires after end() is stopped by the check of ending_ in
        // usbDevicesChanged.
        QTimer::singleShot(options_.firstRefreshDelay, mainContext_.get(),
                           [this] { usbDevicesChanged(); });
      },
      [this] { usbDevicesChanged(); });
  return QCoreApplication::exec();
}

void ServiceController::sendMessage(const QVariantMap& message) {
  // Queued even when the caller is on the main thread, so that messages leave in the order they
  // were posted. ending_ is read inside the work, on the main thread where it is also written, and
  // so needs no lock.
  QMetaObject::invokeMethod(
      mainContext_.get(),
      [this, message] {
        if (link_ && !ending_) link_->send(message);
      },
      Qt::QueuedConnection);
}

void ServiceController::receive(const QVariantMap& message) {
  if (ending_) return;
  // A broken link needs no ordering: the client is gone.
  if (message.contains(QStringLiteral("ERROR"))) return end();
  QMetaObject::invokeMethod(
      requestContext_.get(), [this, message] { handleRequest(message); }, Qt::QueuedConnection);
}

// The first test that matches handles the message and returns, so the order of the blocks decides
// what happens to a message with several keys. A message that matches none of them gets no answer.
void ServiceController::handleRequest(const QVariantMap& message) {
  const QString action = textOf(message, kAction);
  if (action == QStringLiteral("connectionWillBeClosed") ||
      message.contains(QStringLiteral("ERROR"))) {
    // Queued behind the answers that earlier requests have already posted to mainContext_, so
    // those are written before end() closes the link.
    QMetaObject::invokeMethod(
        mainContext_.get(), [this] { end(); }, Qt::QueuedConnection);
    return;
  }
  if (message.contains(QStringLiteral("xpcCommConnectCardInReader"))) {
    const QString name = textOf(message, QStringLiteral("xpcCommConnectCardInReader"));
    QVariantMap dict;
    // The card is reached through a raw pointer that a later refresh may invalidate, so its
    // description is copied while still on the main thread. An unknown reader or a failed
    // connection leaves dict empty, and then nothing is sent.
    onMainThread([&] {
      const auto reader = cardReaderDict_.find(name);
      if (reader == cardReaderDict_.end()) return;
      if (const auto* card = connectToCardInReader(reader->second.get()))
        dict = card->xpcCommDict();
    });
    if (!dict.isEmpty()) sendMessage({{QStringLiteral("xpcCommCardConnected"), dict}});
    return;
  }
  if (message.contains(QStringLiteral("xpcCommDisconnectCardInReader"))) {
    const QString name = textOf(message, QStringLiteral("xpcCommDisconnectCardInReader"));
    onMainThread([&] {
      const auto reader = cardReaderDict_.find(name);
      if (reader != cardReaderDict_.end() && reader->second->smartCard)
        disconnectCard(reader->second->smartCard, true);
    });
    return;
  }
  const QString cardID = textOf(message, kCardID);
  // The card stays alive while its commands run, even when it is pulled meanwhile.
  auto ddvCard = [&](const QString& id) {
    // Stays null for an unknown id and for a card of another type, so one null check covers both.
    std::shared_ptr<KvPCSCHBCICardDDV> card;
    onMainThread([&] {
      const auto found = chipcards_.find(id);
      if (found != chipcards_.end())
        card = std::dynamic_pointer_cast<KvPCSCHBCICardDDV>(found->second);
    });
    return card;
  };
  if (action == QStringLiteral("xpcCommGetDDVKeyAndMAC") ||
      action == QLatin1String(KvServiceLink::kDecryptDDVKeyAction)) {
    const bool mac = action == QStringLiteral("xpcCommGetDDVKeyAndMAC");
    const QString parameter = mac ? QStringLiteral("hash") : QStringLiteral("key");
    // A request without a card id or its parameter is dropped without an answer; data that is too
    // short is answered with a failure below.
    if (cardID.isEmpty() || !message.contains(parameter)) return;
    const QByteArray data = KvSmartCard::dataValue(message, parameter);
    const auto card = ddvCard(cardID);
    // A hash needs 20 bytes, passed on as the first 8 and the following 12; a key needs 16. Longer
    // data is cut: of 24 key bytes, the first 16 are used.
    if (!card || data.size() < (mac ? 20 : 16)) return answerFailure(cardID, action);
    if (mac) {
      // The MAC first, then the message key, as the card expects.
      const auto code = card->MACwithHashLHashR(data.left(8), data.mid(8, 12));
      const auto key = code ? card->getCryptedKeyAndPlainKey() : std::nullopt;
      if (!code || !key) return answerFailure(cardID, action);
      // The two entries of "key" are told apart by position alone: plain first, crypted second.
      sendMessage({{kAction, QStringLiteral("xpcCommReturnDDVKeyAndMAC")},
                   {kCardID, cardID},
                   {QStringLiteral("MAC"), *code},
                   {QStringLiteral("key"), QVariantList{key->plain, key->crypted}}});
    } else {
      const auto plain = card->decryptKey(data.left(16));
      if (!plain) return answerFailure(cardID, action);
      sendMessage({{kAction, QLatin1String(KvServiceLink::kDecryptedDDVKeyAnswer)},
                   {kCardID, cardID},
                   {QStringLiteral("key"), *plain}});
    }
    return;
  }
  if (message.contains(QStringLiteral("xpcCommGetSequenceCounter"))) {
    const QString id = textOf(message, QStringLiteral("xpcCommGetSequenceCounter"));
    if (id.isEmpty()) return;
    const auto card = ddvCard(id);
    const auto counter = card ? card->getSequenceCounterAndIncrement() : std::nullopt;
    if (!counter) return answerFailure(id, QStringLiteral("xpcCommGetSequenceCounter"));
    sendMessage(
        {{QStringLiteral("xpcCommReturnSequenceCounter"), qint64(*counter)}, {kCardID, id}});
    return;
  }
  if (message.contains(QStringLiteral("xpcCommDDVStartPinVerification"))) {
    const QString id = textOf(message, QStringLiteral("xpcCommDDVStartPinVerification"));
    if (id.isEmpty()) return;
    const auto card = ddvCard(id);
    // A missing card and a failed verification give the same message. It carries the card id as
    // its value, whereas the success message carries the counter there and the id in its own
    // field.
    if (card && card->verifyPIN()) {
      sendMessage(
          {{QStringLiteral("xpcCommFinishedDDVPinVerification"), card->fehlbedienungszaehler()},
           {kCardID, id}});
    } else {
      sendMessage({{QStringLiteral("xpcCommCanceledDDVPinVerification"), id}});
    }
    return;
  }
  // Writing is tested first, so a message with both keys is handled as a write. A write also ends
  // in the reload below, so the answer shows what the card holds and not what the client sent.
  for (const QString& key : {QStringLiteral("xpcCommWriteDDVBankRecords"),
                             QStringLiteral("xpcCommReadDDVBankRecords")}) {
    if (!message.contains(key) || cardID.isEmpty()) continue;
    const auto card = ddvCard(cardID);
    bool ok = card != nullptr;
    if (ok && key == QStringLiteral("xpcCommWriteDDVBankRecords")) {
      const QVariant value = message.value(key);
      QList<QVariantMap> records;
      ok = value.typeId() == QMetaType::QVariantList;
      for (const QVariant& record : value.toList()) {
        // One entry that is not a map spoils the whole request: ok stays false and no record is
        // written.
        ok = ok && record.typeId() == QMetaType::QVariantMap;
        records.append(record.toMap());
      }
      ok = ok && card->writeBankRecordDicts(records);
    }
    ok = ok && card->reloadBankRecordDicts();
    // Failure is answered with an empty string in place of the list; a card without records still
    // gives a list, an empty one.
    QVariant answer = QString();
    if (ok) {
      QVariantList list;
      for (const QVariantMap& record : card->bankRecordDicts()) list.append(record);
      answer = list;
    }
    sendMessage({{QStringLiteral("xpcCommReturnDDVBankRecords"), answer}, {kCardID, cardID}});
    return;
  }
}

void ServiceController::answerFailure(const QString& cardID, const QString& requestKey) {
  // The client's request must end: it hears the failure instead of silence.
  sendMessage({{QStringLiteral("xpcCommCardRequestFailed"), cardID},
               {QStringLiteral("request"), requestKey}});
}

void ServiceController::end() {
  if (ending_) return;
  // Set before anything is taken down, so that refreshes and messages already queued do nothing
  // when their turn comes. It also makes a second call harmless, for instance a link error after
  // the client's goodbye.
  ending_ = true;
  renewTimer_->stop();
  // The watchdog still runs here, so it can end the process should stopping the status thread
  // hang.
  stopStatusThread();
  watchdog_->stop();
  if (link_) link_->close();
  if (scMgr_->HasContext()) scMgr_->ReleaseContext();
  QCoreApplication::exit(0);
}

// Called on the main thread itself this would deadlock, because the caller would wait for its own
// event loop. As the caller waits, work may capture its local variables by reference.
void ServiceController::onMainThread(const std::function<void()>& work) {
  QMetaObject::invokeMethod(mainContext_.get(), work, Qt::BlockingQueuedConnection);
}

void ServiceController::usbDevicesChanged() {
  if (ending_) return;
  // The refresh comes first because the decisions below rest on the updated table: the status
  // thread exists only while there is a reader to watch.
  refreshCardReaderList();
  if (!cardReaderDict_.empty() && !statusThread_) startStatusThread();
  if (cardReaderDict_.empty() && statusThread_) stopStatusThread();
  if (statusThread_) statusThread_->updateReaderList();
}

void ServiceController::startStatusThread() {
  QPointer<QObject> context(mainContext_.get());
  statusThread_ = std::make_unique<KvSmartCardStatusDetectionThread>(
      options_.pcsc,
      [this, context] {
        // The refresh works on tables of the main thread, so the callback only posts it there.
        if (context)
          QMetaObject::invokeMethod(
              context.data(), [this] { refreshCardReaderList(); }, Qt::QueuedConnection);
      },
      nullptr);
  statusThread_->start();
}

void ServiceController::stopStatusThread() {
  if (!statusThread_) return;
  statusThread_->stop();
  statusThread_.reset();
}

void ServiceController::refreshCardReaderList() {
  if (ending_) return;
  // Without a PC/SC context the tables stay as they are; the next refresh tries again.
  if (!scMgr_->HasContext() && !scMgr_->EstablishContext()) return;
  const QStringList names = scMgr_->RefreshCardReaders();
  bool changed = false;
  QList<KvPCSCSmartCardReader*> connected;
  for (auto it = cardReaderDict_.begin(); it != cardReaderDict_.end();) {
    if (names.contains(it->first)) {
      ++it;
      continue;
    }
    // The reader is gone: its card goes without an event.
    if (auto* card = it->second->smartCard) chipcards_.erase(card->cardID());
    it = cardReaderDict_.erase(it);
    changed = true;
  }
  scMgr_->GetStatusChange(1);
  const auto states = KvSmartCardManager::GetReaderStates();
  for (const QString& name : names) {
    // A new name gets an empty slot here, which is filled at once, so no slot is left without a
    // reader.
    auto& slot = cardReaderDict_[name];
    if (!slot) {
      slot = std::make_unique<KvPCSCSmartCardReader>();
      slot->name = name;
    }
    KvPCSCSmartCardReader* reader = slot.get();
    const QString before = reader->state;
    const DWORD flags = states.value(name).currentState;
    // The flags are a bit set, so PRESENT together with other bits such as SCARD_STATE_INUSE still
    // counts as present. Neither bit set gives UNKNOWN, which below drops a connected card just as
    // EMPTY does.
    reader->state = flags & SCARD_STATE_EMPTY     ? QStringLiteral("KVREADERSTATE_EMPTY")
                    : flags & SCARD_STATE_PRESENT ? QStringLiteral("KVREADERSTATE_PRESENT")
                                                  : QStringLiteral("KVREADERSTATE_UNKNOWN");
    if (!reader->smartCard && reader->state == QStringLiteral("KVREADERSTATE_PRESENT")) {
      // When the connection fails, smartCard stays null and the next refresh tries again.
      if (connectToCardInReader(reader)) connected.append(reader);
    } else if (reader->smartCard && reader->state != QStringLiteral("KVREADERSTATE_PRESENT")) {
      disconnectCard(reader->smartCard, true);
    }
    if (reader->state != before) changed = true;
  }
  if (changed) {
    QVariantList entries;
    for (const auto& [name, reader] : cardReaderDict_)
      entries.append(QVariantMap{{QStringLiteral("xpcCommReaderName"), name},
                                 {QStringLiteral("xpcCommReaderState"), reader->state}});
    sendMessage({{QStringLiteral("xpcCommReaderListChanged"), entries}});
  }
  // Sent after the reader list, so that the client knows a reader and its state before it hears of
  // the card in it.
  for (auto* reader : connected)
    if (reader->smartCard)
      sendMessage({{QStringLiteral("xpcCommCardConnected"), reader->smartCard->xpcCommDict()}});
}

KvPCSCSmartCard* ServiceController::connectToCardInReader(KvPCSCSmartCardReader* reader) {
  if (reader->smartCard) return reader->smartCard;
  int version = -1;
  const QString type = determineHbciCardTypeInReader(reader->name, &version);
  std::shared_ptr<KvPCSCSmartCard> card;
  if (type == KvSmartCard::kTypeHbciDDV)
    card = KvPCSCHBCICardDDV::create(reader, version, options_.pcsc);
  else if (type == KvSmartCard::kTypeHbciZKA)
    card = KvPCSCHBCICardRSA::create(reader, options_.pcsc);
  else
    card = KvPCSCSmartCard::create(reader, options_.pcsc);
  if (!card) return nullptr;
  // The reader holds only a plain pointer; chipcards_ owns the card. Both are set together here
  // and must be cleared together, as disconnectCard does.
  reader->smartCard = card.get();
  chipcards_[card->cardID()] = card;
  return card.get();
}

QString ServiceController::determineHbciCardTypeInReader(const QString& reader,
                                                         int* ddvCardVersion) {
  scMgr_->DisconnectCard();
  if (scMgr_->ConnectToCard(reader) < 0) return KvSmartCard::kTypeGeneric;
  for (int index = 0; index < int(std::size(kCardTypeAIDs)); ++index) {
    // Each attempt starts again from the master file, so a failed selection does not influence the
    // next one.
    scMgr_->SelectMF();
    if (!scMgr_->SelectFileByAID(0x0C, kCardTypeAIDs[index])) continue;
    // The index in the table is the DDV version: a match on the second entry gives version 1.
    // Entries 2 and 3 are the ZKA ones, so inserting an entry shifts both meanings.
    if (index <= 1) {
      if (ddvCardVersion) *ddvCardVersion = index;
      return KvSmartCard::kTypeHbciDDV;
    }
    return KvSmartCard::kTypeHbciZKA;
  }
  return KvSmartCard::kTypeGeneric;
}

void ServiceController::disconnectCard(KvPCSCSmartCard* card, bool announce) {
  // Copied first, because the erase below may destroy the card, after which it must not be
  // touched.
  const QString readerName = card->cardReader() ? card->cardReader()->name : QString();
  if (card->cardReader()) card->cardReader()->smartCard = nullptr;
  // A request still running on the card keeps it alive until it ends.
  chipcards_.erase(card->cardID());
  if (announce && !readerName.isEmpty())
    sendMessage({{QStringLiteral("xpcCommCardDisconnected"), readerName}});
}
