#include "KvHBCIDialogNetworkBase.h"

#include "HttpsPost.h"

#include "../syntax/KvHBCIJobValues.h"

#include <QtCore/QObject>
#include <QtCore/QUrl>
#include <QtNetwork/QTcpSocket>

#include <utility>

namespace {

KvHBCIErrorPtr networkError(const QString& description) {
  return KvHBCIError::errorWithTitleDescription(QStringLiteral("Network error"), description);
}

KvHBCIErrorPtr connectionError(const QString& description) {
  return KvHBCIError::errorWithTitleDescription(QStringLiteral("Connection error"), description);
}

// The transfer time-out as the user reads it: "20", "0.5".
QString seconds(std::chrono::milliseconds timeout) {
  return QString::number(double(timeout.count()) / 1000.0, 'g', 6);
}

QString tooLarge() {
  return QStringLiteral("The bank's answer is larger than %1 MiB.")
      .arg(KvHBCIDialogNetworkBase::kMaxAnswerBytes / (1024 * 1024));
}

}  // namespace

KvHBCIDialogNetworkBase::KvHBCIDialogNetworkBase(const KvCTransportSettings& transport)
    : transport_(transport), context_(std::make_unique<QObject>()) {}

KvHBCIDialogNetworkBase::~KvHBCIDialogNetworkBase() {
  // No callback may reach a half-destroyed object.
  https_.reset();
  context_.reset();
  for (auto* socket : {&tcp_, &retiredTcp_}) {
    if (*socket) {
      (*socket)->disconnect();
      (*socket)->abort();
      socket->reset();
    }
  }
}

bool KvHBCIDialogNetworkBase::httpRequestRunning() const { return https_ && https_->isRunning(); }

// --- HTTPS ---

void KvHBCIDialogNetworkBase::sendDataHTTPToHostUseBase64(const QByteArray& data,
                                                          const QString& serverURL,
                                                          bool /*useBase64*/, bool mayRepeat) {
  const QUrl url(serverURL, QUrl::StrictMode);
  // The PIN travels inside the message: never to a plain or host-less address.
  if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty()) {
    handleError(connectionError(
        QStringLiteral("The bank's address is not an https address with a host; nothing was "
                       "sent.")));
    return;
  }
  if (httpRequestRunning()) {
    handleError(connectionError(QStringLiteral("A request to the bank is still running.")));
    return;
  }
  // Our own TLS: the message carries the PIN, and a network layer of Qt's would keep plain
  // copies of it that nothing wipes. It also never sends a message twice.
  if (!https_)
    https_ =
        std::make_unique<kvp::HttpsPost>(transport_.authorities(), transport_.trustsSystemStore());
  https_->setTimeout(transferTimeout_);
  https_->setMaximumAnswerSize(kMaxAnswerBytes);
  https_->post(
      url, {{"Content-Type", "application/x-www-form-urlencoded"}}, data,
      [this](kvp::HttpsPost::Result result) { httpFinished(std::move(result)); },
      mayRepeat ? kvp::HttpsPost::Repeat::OnKeptConnectionEnd : kvp::HttpsPost::Repeat::Never);
}

void KvHBCIDialogNetworkBase::httpFinished(kvp::HttpsPost::Result result) {
  using Failure = kvp::HttpsPost::Failure;
  QString description;
  switch (result.failure) {
    case Failure::None:
      if (result.status >= 200 && result.status < 300) {
        if (result.body.isEmpty()) {
          handleAnswerLost(connectionError(QStringLiteral("The bank sent an empty answer.")));
        } else {
          analyseAnswer(result.body);
        }
        return;
      }
      description = KvHBCIJobValues::withArguments(
          KvHBCIJobValues::localized("_SERVER_ANSWERED_WITH_HTTP_STATUS"),
          {QString::number(result.status), QString::fromLatin1(result.reasonPhrase)});
      break;
    case Failure::ClosedWithoutAnswer:
      description = QStringLiteral(
          "The bank closed the connection without answering; the message was not sent again.");
      break;
    case Failure::TimedOut:
      // The time-out alone would not tell the user whether the bank ever saw the message.
      description = KvHBCIJobValues::withArguments(
          KvHBCIJobValues::localized(result.secured ? "_BANK_DID_NOT_ANSWER_IN_TIME"
                                                    : "_BANK_DID_NOT_SECURE_CONNECTION_IN_TIME"),
          {seconds(transferTimeout_)});
      break;
    case Failure::AnswerTooLarge:
      handleAnswerLost(connectionError(tooLarge()));
      return;
    default:
      description = result.description;
      break;
  }
  auto error = connectionError(description);
  error->setDomain(kvp::HttpsPost::errorDomain());
  // Once the message went out, only the bank's own answer tells what it did with it: an HTTP
  // error status (a gateway's 504, say) is no such answer, whoever sent it.
  if (result.requestSent || result.failure == Failure::None)
    handleAnswerLost(error);
  else
    handleError(error);
}

// --- TCP ---

void KvHBCIDialogNetworkBase::sendDataTCPToHostUseBase64(const QByteArray& data,
                                                         const QString& host, bool /*useBase64*/) {
  if (!tcp_) {
    if (host.isEmpty()) {
      handleError(networkError(QStringLiteral("Could not create TCP streams.")));
      return;
    }
    tcp_ = std::make_unique<QTcpSocket>();
    receivedData_.clear();
    QTcpSocket* socket = tcp_.get();
    QObject::connect(socket, &QTcpSocket::readyRead, context_.get(), [this] { tcpReadyRead(); });
    // Bytes that reached the network may reach the bank: from then on its answer is owed.
    QObject::connect(socket, &QTcpSocket::bytesWritten, context_.get(),
                     [this] { tcpAnswerOwed_ = true; });
    QObject::connect(socket, &QTcpSocket::errorOccurred, context_.get(), [this, socket] {
      // A peer that closes the connection is reported as such.
      tcpFailed(socket->error() == QAbstractSocket::RemoteHostClosedError
                    ? QStringLiteral("The bank closed the connection.")
                    : socket->errorString());
    });
    socket->connectToHost(host, tcpPort_);
  }
  if (tcp_->write(data) != data.size())
    tcpFailed(QStringLiteral("Unable to send data over tcp stream."));
}

void KvHBCIDialogNetworkBase::tcpReadyRead() {
  if (!tcp_) return;
  receivedData_.append(tcp_->readAll());
  if (isHBCIMessageComplete(receivedData_)) {
    QByteArray answer;
    answer.swap(receivedData_);
    tcpAnswerOwed_ = false;
    analyseAnswer(answer);
  } else if (!isHBCIMessagePrefix(receivedData_)) {
    // Not a FinTS message (an error text, for example): each read hands the text on.
    analyseAnswer(receivedData_);
  } else if (receivedData_.size() > kMaxAnswerBytes) {
    tcpFailed(tooLarge());
  }
}

void KvHBCIDialogNetworkBase::tcpFailed(const QString& description) {
  if (!tcp_) return;
  // The socket may be inside its own signal: it is deleted later.
  retiredTcp_ = std::move(tcp_);
  retiredTcp_->disconnect(context_.get());
  retiredTcp_->abort();
  receivedData_.clear();
  if (dialogIsFinished_) return;
  if (std::exchange(tcpAnswerOwed_, false))
    handleAnswerLost(networkError(description));
  else
    handleError(networkError(description));
}

void KvHBCIDialogNetworkBase::closeTcp() {
  if (!tcp_) return;
  retiredTcp_ = std::move(tcp_);
  retiredTcp_->disconnect(context_.get());
  retiredTcp_->abort();
}

void KvHBCIDialogNetworkBase::cancelDialog() {
  dialogIsFinished_ = true;
  if (https_) https_->abort();
  closeTcp();
}

// --- message ends ---

bool KvHBCIDialogNetworkBase::isHBCIMessagePrefix(const QByteArray& data) {
  return data.size() > 4 && data.startsWith("HNHBK");
}

bool KvHBCIDialogNetworkBase::isHBCIMessageComplete(const QByteArray& data) {
  if (data.size() <= 6 || !data.startsWith("HNHBK:")) return false;
  const qsizetype plus = data.indexOf('+', 6);
  if (plus < 0 || data.size() - plus < 13) return false;
  bool ok = false;
  const qint64 length = QString::fromLatin1(data.mid(plus + 1, 12)).toLongLong(&ok);
  return ok && data.size() >= length;
}
