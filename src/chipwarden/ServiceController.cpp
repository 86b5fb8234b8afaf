#include "ServiceController.h"

#include "KvServiceLink.h"
#include "KvServiceWatchdog.h"
#include "KvSmartCard.h"

#include <QtCore/QCoreApplication>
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

}  // namespace

ServiceController::ServiceController(int ipcFd, const Options& options)
    : options_(options),
      mainContext_(std::make_unique<QObject>()),
      requestThread_(std::make_unique<QThread>()),
      requestContext_(std::make_unique<QObject>()),
      link_(std::make_unique<KvServiceLink>(ipcFd)),
      renewTimer_(std::make_unique<QTimer>()) {
  if (!options_.terminateProcess) {
    options_.terminateProcess = [](int status) {
      std::fflush(nullptr);
      std::_Exit(status);
    };
  }
  requestThread_->setObjectName(QStringLiteral("ChipwardenRequests"));
  requestContext_->moveToThread(requestThread_.get());
  watchdog_ = std::make_unique<KvServiceWatchdog>(options_.watchdogPeriod,
                                                  [this] { options_.terminateProcess(0); });
  link_->setHandler([this](const QVariantMap& message) {
    // Never inside the link's own callback.
    QTimer::singleShot(0, mainContext_.get(), [this, message] { receive(message); });
  });
  renewTimer_->setInterval(options_.renewInterval);
  QObject::connect(renewTimer_.get(), &QTimer::timeout, mainContext_.get(),
                   [this] { watchdog_->renew(); });
}

ServiceController::~ServiceController() {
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
  return QCoreApplication::exec();
}

void ServiceController::sendMessage(const QVariantMap& message) {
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

void ServiceController::handleRequest(const QVariantMap& message) {
  const QString action = textOf(message, kAction);
  if (action == QStringLiteral("connectionWillBeClosed") ||
      message.contains(QStringLiteral("ERROR"))) {
    QMetaObject::invokeMethod(
        mainContext_.get(), [this] { end(); }, Qt::QueuedConnection);
    return;
  }
  if (message.contains(QStringLiteral("xpcCommConnectCardInReader"))) {
    // No reader is known yet: nothing to connect, nothing to answer.
    return;
  }
  if (message.contains(QStringLiteral("xpcCommDisconnectCardInReader"))) return;
  const QString cardID = textOf(message, kCardID);
  if (action == QStringLiteral("xpcCommGetDDVKeyAndMAC") ||
      action == QStringLiteral("xpcCommDecryptDDVKey")) {
    const QString parameter = action == QStringLiteral("xpcCommGetDDVKeyAndMAC")
                                  ? QStringLiteral("hash")
                                  : QStringLiteral("key");
    if (cardID.isEmpty() || !message.contains(parameter)) return;
    return answerFailure(cardID, action);
  }
  for (const QString& key : {QStringLiteral("xpcCommGetSequenceCounter"),
                             QStringLiteral("xpcCommDDVStartPinVerification")}) {
    if (!message.contains(key)) continue;
    const QString id = textOf(message, key);
    if (id.isEmpty()) return;
    if (key == QStringLiteral("xpcCommDDVStartPinVerification")) {
      sendMessage({{QStringLiteral("xpcCommCanceledDDVPinVerification"), id}});
      return;
    }
    return answerFailure(id, key);
  }
  for (const QString& key : {QStringLiteral("xpcCommWriteDDVBankRecords"),
                             QStringLiteral("xpcCommReadDDVBankRecords")}) {
    if (message.contains(key) && !cardID.isEmpty()) {
      sendMessage({{QStringLiteral("xpcCommReturnDDVBankRecords"), QString()}, {kCardID, cardID}});
      return;
    }
  }
}

void ServiceController::answerFailure(const QString& cardID, const QString& requestKey) {
  // The client's request must end: it hears the failure instead of silence.
  sendMessage({{QStringLiteral("xpcCommCardRequestFailed"), cardID},
               {QStringLiteral("request"), requestKey}});
}

void ServiceController::end() {
  if (ending_) return;
  ending_ = true;
  renewTimer_->stop();
  watchdog_->stop();
  if (link_) link_->close();
  QCoreApplication::exit(0);
}
