#include "KvHBCIDialogNetworkBase.h"

#include "SecureBuffer.h"

#include "../syntax/KvHBCIJobValues.h"

#include <QtCore/QIODevice>
#include <QtCore/QObject>
#include <QtCore/QUrl>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QNetworkRequest>
#include <QtNetwork/QSslError>
#include <QtNetwork/QTcpSocket>

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

KvHBCIErrorPtr networkError(const QString& description) {
  return KvHBCIError::errorWithTitleDescription(QStringLiteral("Network error"), description);
}

KvHBCIErrorPtr connectionError(const QString& description) {
  return KvHBCIError::errorWithTitleDescription(QStringLiteral("Connection error"), description);
}

// The body of one POST, readable once from the start and never rewound. The HTTP layer resends
// a request whose connection the server closed before answering, which for a FinTS message can
// mean an order carried out twice; it resends only what it can rewind, so with this device the
// request fails instead ("content resend" error) and the dialog reports it.
class OneShotUploadDevice : public QIODevice {
 public:
  explicit OneShotUploadDevice(QByteArray data, QObject* parent)
      : QIODevice(parent), data_(std::move(data)) {
    // Unbuffered: no copy of the body (it carries the PIN) in the device's own buffer.
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
  }
  // The sender let its copy go; the body's last holder wipes it.
  ~OneShotUploadDevice() override { kvp::SecureBuffer::wipe(data_); }
  bool isSequential() const override { return true; }
  qint64 bytesAvailable() const override {
    return data_.size() - position_ + QIODevice::bytesAvailable();
  }
  qint64 size() const override { return data_.size(); }
  bool reset() override { return false; }

 protected:
  qint64 readData(char* out, qint64 maxSize) override {
    const qint64 count = std::min<qint64>(maxSize, data_.size() - position_);
    if (count <= 0) return -1;
    std::memcpy(out, data_.constData() + position_, size_t(count));
    position_ += count;
    return count;
  }
  qint64 writeData(const char*, qint64) override { return -1; }

 private:
  QByteArray data_;
  qint64 position_ = 0;
};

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
  context_.reset();
  if (httpConnection_) {
    httpConnection_->abort();  // deleted with the access manager
  }
  for (auto* socket : {&tcp_, &retiredTcp_}) {
    if (*socket) {
      (*socket)->disconnect();
      (*socket)->abort();
      socket->reset();
    }
  }
}

bool KvHBCIDialogNetworkBase::httpRequestRunning() const { return !httpConnection_.isNull(); }

// --- HTTPS ---

void KvHBCIDialogNetworkBase::sendDataHTTPToHostUseBase64(const QByteArray& data,
                                                          const QString& serverURL,
                                                          bool /*useBase64*/) {
  const QUrl url(serverURL, QUrl::StrictMode);
  // The PIN travels inside the message: never to a plain or host-less address.
  if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty()) {
    handleError(connectionError(
        QStringLiteral("The bank's address is not an https address with a host; nothing was "
                       "sent.")));
    return;
  }
  if (httpConnection_) {
    handleError(connectionError(QStringLiteral("A request to the bank is still running.")));
    return;
  }
  if (!network_) network_ = std::make_unique<QNetworkAccessManager>();
  QNetworkRequest request(url);
  request.setTransferTimeout(int(transferTimeout_.count()));
  request.setHeader(QNetworkRequest::ContentTypeHeader,
                    QStringLiteral("application/x-www-form-urlencoded"));
  request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
  // Read straight from the one-shot body, so that it can never be sent a second time.
  request.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
  request.setHeader(QNetworkRequest::ContentLengthHeader, data.size());
  transport_.applyToRequest(request);
  receivedData_.clear();
  sslFaults_.clear();
  secured_ = false;
  auto body = std::make_unique<OneShotUploadDevice>(data, nullptr);
  QNetworkReply* reply = network_->post(request, body.get());
  body.release()->setParent(reply);  // the reply owns its body
  httpConnection_ = reply;
  QObject::connect(reply, &QNetworkReply::sslErrors, context_.get(),
                   [this](const QList<QSslError>& errors) {
                     // Recorded to name the fault; the handshake fails without ignoreSslErrors.
                     for (const QSslError& e : errors) sslFaults_.append(e.errorString());
                   });
  // A reused keep-alive connection is secured without a new handshake and never reports
  // `encrypted`: a request that went out went out over a secured connection.
  QObject::connect(reply, &QNetworkReply::encrypted, context_.get(), [this] { secured_ = true; });
  QObject::connect(reply, &QNetworkReply::requestSent, context_.get(), [this] { secured_ = true; });
  QObject::connect(reply, &QNetworkReply::uploadProgress, context_.get(),
                   [this](qint64 sent, qint64) {
                     if (sent > 0) secured_ = true;
                   });
  QObject::connect(reply, &QNetworkReply::readyRead, context_.get(), [this, reply] {
    // The reply keeps the bytes until the end; only their amount is watched here.
    if (reply != httpConnection_ || reply->bytesAvailable() <= kMaxAnswerBytes) return;
    httpConnection_ = nullptr;
    receivedData_.clear();
    reply->disconnect(context_.get());
    reply->abort();
    reply->deleteLater();
    handleError(connectionError(tooLarge()));
  });
  QObject::connect(reply, &QNetworkReply::finished, context_.get(),
                   [this, reply] { httpFinished(reply); });
}

void KvHBCIDialogNetworkBase::httpFinished(QNetworkReply* reply) {
  reply->deleteLater();
  if (reply != httpConnection_) return;
  httpConnection_ = nullptr;
  if (reply->error() != QNetworkReply::NoError) {
    receivedData_.clear();
    QString description;
    if (reply->error() == QNetworkReply::ContentReSendError) {
      description = QStringLiteral(
          "The bank closed the connection without answering; the message was not sent again.");
    } else if (reply->error() == QNetworkReply::OperationCanceledError) {
      // Only the transfer time-out ends a reply this way: every abort of our own disconnects
      // first. The reply's own text ("Operation canceled") would not tell the user what happened.
      description = KvHBCIJobValues::withArguments(
          KvHBCIJobValues::localized(secured_ ? "_BANK_DID_NOT_ANSWER_IN_TIME"
                                              : "_BANK_DID_NOT_SECURE_CONNECTION_IN_TIME"),
          {seconds(transferTimeout_)});
    } else {
      description = reply->errorString();
    }
    if (!sslFaults_.isEmpty())
      description +=
          QStringLiteral(" (") + sslFaults_.join(QStringLiteral("; ")) + QLatin1Char(')');
    auto error = connectionError(description);
    error->setDomain(QStringLiteral("NSURLErrorDomain"));
    handleError(error);
    return;
  }
  receivedData_.append(reply->readAll());
  QByteArray answer;
  answer.swap(receivedData_);
  if (answer.isEmpty()) {
    handleError(connectionError(QStringLiteral("The bank sent an empty answer.")));
    return;
  }
  analyseAnswer(answer);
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
  if (!dialogIsFinished_) handleError(networkError(description));
}

void KvHBCIDialogNetworkBase::closeTcp() {
  if (!tcp_) return;
  retiredTcp_ = std::move(tcp_);
  retiredTcp_->disconnect(context_.get());
  retiredTcp_->abort();
}

void KvHBCIDialogNetworkBase::cancelDialog() {
  dialogIsFinished_ = true;
  if (httpConnection_) {
    QNetworkReply* reply = httpConnection_;
    httpConnection_ = nullptr;
    reply->disconnect(context_.get());
    reply->abort();
    reply->deleteLater();  // a child of the access manager at worst
  }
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
