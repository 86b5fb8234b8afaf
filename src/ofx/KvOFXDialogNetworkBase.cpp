#include "KvOFXDialogNetworkBase.h"

#include "KvOFXParser.h"
#include "SecureBuffer.h"

#include <QtCore/QBuffer>
#include <QtCore/QScopeGuard>
#include <QtCore/QUrl>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QNetworkRequest>
#include <QtNetwork/QSslError>

#include <utility>

namespace {

// The body of one request, read by the network access manager straight from this buffer (a
// buffer device is read without a copy) and wiped when the reply it belongs to goes: it carries
// the password.
class WipedRequestBody : public QBuffer {
 public:
  WipedRequestBody(QByteArray data, QObject* parent) : QBuffer(parent), data_(std::move(data)) {
    setBuffer(&data_);
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
  }
  ~WipedRequestBody() override {
    close();
    setBuffer(nullptr);
    kvp::SecureBuffer::wipe(data_);
  }

 private:
  QByteArray data_;
};

}  // namespace

KvOFXDialogNetworkBase::KvOFXDialogNetworkBase(QNetworkAccessManager* network,
                                               KvCTransportSettings transport,
                                               int transferTimeoutMs)
    : network_(network), transport_(std::move(transport)), transferTimeoutMs_(transferTimeoutMs) {}

KvOFXDialogNetworkBase::~KvOFXDialogNetworkBase() { dropConnection(); }

bool KvOFXDialogNetworkBase::isHTTPSAddress(const QString& url) {
  const QUrl address(url);
  return address.isValid() && address.scheme().compare(u"https", Qt::CaseInsensitive) == 0 &&
         !address.host().isEmpty();
}

KvOFXErrorPtr KvOFXDialogNetworkBase::notHTTPSError(const QString& url) {
  return KvOFXError::errorWithTitleDescription(
      QStringLiteral("Connection error"),
      QStringLiteral("The server address %1 does not use HTTPS.").arg(url));
}

QMap<QByteArray, QByteArray> KvOFXDialogNetworkBase::httpHeader(
    const QMap<QByteArray, QByteArray>& fields) {
  QMap<QByteArray, QByteArray> out = fields;
  out.insert(QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/x-ofx"));
  return out;
}

void KvOFXDialogNetworkBase::sendDataHTTPToHost(std::optional<QByteArray> data,
                                                const QString& url) {
  const auto wipeBody = qScopeGuard([&data] {
    if (data) kvp::SecureBuffer::wipe(*data);
  });
  if (communicationFinished_) return;
  // The password travels in the body: nothing goes out unencrypted.
  if (!isHTTPSAddress(url)) {
    handleNetworkError(notHTTPSError(url));
    return;
  }
  if (!data) {
    handleNetworkError(KvOFXError::errorWithTitleDescription(
        QStringLiteral("OFXDialogError"),
        QStringLiteral("The request holds characters that an OFX message cannot carry.")));
    return;
  }
  dropConnection();
  QNetworkRequest request{QUrl(url)};
  request.setTransferTimeout(transferTimeoutMs_);
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                       QNetworkRequest::ManualRedirectPolicy);
  const auto fields = httpHeader({});
  for (auto it = fields.cbegin(); it != fields.cend(); ++it)
    request.setRawHeader(it.key(), it.value());
  transport_.applyToRequest(request);

  sslErrors_.clear();
  connectionURL_ = url;
  auto* body = new WipedRequestBody(*std::exchange(data, std::nullopt), nullptr);
  QNetworkReply* reply = network_->post(request, body);
  body->setParent(reply);
  httpConnection_ = reply;
  requestSent_ = false;
  connect(reply, &QNetworkReply::requestSent, this, [this, reply] {
    if (reply == httpConnection_) requestSent_ = true;
  });
  connect(reply, &QNetworkReply::readyRead, this,
          [this, reply] { connectionDidReceiveData(reply); });
  connect(reply, &QNetworkReply::sslErrors, this, [this, reply](const QList<QSslError>& errors) {
    // Never ignored: the handshake fails, and the errors name the fault.
    if (reply != httpConnection_) return;
    for (const QSslError& fault : errors) sslErrors_.append(fault.errorString());
  });
  connect(reply, &QNetworkReply::finished, this,
          [this, reply] { connectionDidFinishLoading(reply); });
}

void KvOFXDialogNetworkBase::connectionDidReceiveData(QNetworkReply* reply) {
  if (reply != httpConnection_) return;
  const QByteArray bytes = reply->readAll();
  if (bytes.isEmpty()) return;
  if (!receivedData_) receivedData_.emplace();
  receivedData_->append(bytes);
  if (receivedData_->size() > maximumAnswerSize_) {
    dropConnection();
    handleNetworkError(KvOFXError::errorWithTitleDescription(
        QStringLiteral("Connection error"),
        QStringLiteral("The answer of the server is too large.")));
  }
}

void KvOFXDialogNetworkBase::connectionDidFinishLoading(QNetworkReply* reply) {
  if (reply != httpConnection_) {
    reply->deleteLater();
    return;
  }
  connectionDidReceiveData(reply);
  if (reply != httpConnection_) return;  // aborted as too large
  httpConnection_.clear();
  reply->deleteLater();
  std::optional<QByteArray> data = std::exchange(receivedData_, std::nullopt);
  const QString url = std::exchange(connectionURL_, QString());

  // An answer with an HTTP status is analysed whatever the status; no status means the
  // connection itself failed.
  const bool answered = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
  if (reply->error() != QNetworkReply::NoError && !answered) {
    QString description = reply->errorString();
    for (const QString& fault : std::as_const(sslErrors_))
      description += QStringLiteral("\n") + fault;
    QVariantMap info{
        {kvp::SystemError::LocalizedDescriptionKey, description},
        {kvp::SystemError::LocalizedFailureReasonErrorKey, QStringLiteral("Connection error")}};
    handleNetworkError(KvOFXError::errorWithNSError(
        kvp::SystemError(QStringLiteral("QNetworkReply"), qint64(reply->error()), info)));
    return;
  }
  if (!data || data->isEmpty()) {
    // The dialog ends as for any answer that is no OFX.
    KvOFXErrorPtr error;
    KvOFXParser(QByteArray()).parseWithError(&error);
    handleNetworkError(error);
    return;
  }
  analyzeAnswerFromServer(*data, url);
}

void KvOFXDialogNetworkBase::dropConnection() {
  receivedData_.reset();
  QNetworkReply* reply = httpConnection_.data();
  if (!reply) return;
  httpConnection_.clear();
  // Nothing of ours may hear this reply again (Qt emits finished inside abort()).
  disconnect(reply, nullptr, this, nullptr);
  connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
  // A request whose bytes have not gone out yet is left to end by itself, unheard: aborting it
  // in the call that posted it (a target cancelling inside a progress report) leaves the
  // network access manager unable to send the next request to that host.
  if (requestSent_) reply->abort();
}

void KvOFXDialogNetworkBase::cancel() {
  communicationFinished_ = true;
  dropConnection();
}

void KvOFXDialogNetworkBase::analyzeAnswerFromServer(const QByteArray&, const QString&) {}

void KvOFXDialogNetworkBase::handleNetworkError(const KvOFXErrorPtr&) {}
