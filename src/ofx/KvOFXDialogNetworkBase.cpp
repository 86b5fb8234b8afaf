#include "KvOFXDialogNetworkBase.h"

#include "KvOFXParser.h"
#include "Localization.h"
#include "SecureBuffer.h"

#include <QtCore/QScopeGuard>
#include <QtCore/QUrl>

#include <chrono>
#include <utility>

KvOFXDialogNetworkBase::KvOFXDialogNetworkBase(KvCTransportSettings transport,
                                               int transferTimeoutMs)
    : transport_(std::move(transport)), transferTimeoutMs_(transferTimeoutMs) {}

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

void KvOFXDialogNetworkBase::sendDataHTTPToHost(std::optional<QByteArray> data, const QString& url,
                                                bool mayRepeat) {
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
  connectionURL_ = url;
  // Our own TLS: the body carries the password, and a network layer of Qt's would keep plain
  // copies of it that nothing wipes.
  if (!https_)
    https_ =
        std::make_unique<kvp::HttpsPost>(transport_.authorities(), transport_.trustsSystemStore());
  https_->setTimeout(std::chrono::milliseconds(transferTimeoutMs_));
  https_->setMaximumAnswerSize(maximumAnswerSize_);
  QList<std::pair<QByteArray, QByteArray>> fields;
  const auto header = httpHeader({});
  for (auto it = header.cbegin(); it != header.cend(); ++it) fields.append({it.key(), it.value()});
  https_->post(
      QUrl(url), fields, *std::exchange(data, std::nullopt),
      [this](kvp::HttpsPost::Result result) { connectionDidFinishLoading(std::move(result)); },
      mayRepeat ? kvp::HttpsPost::Repeat::OnKeptConnectionEnd : kvp::HttpsPost::Repeat::Never);
}

void KvOFXDialogNetworkBase::connectionDidFinishLoading(kvp::HttpsPost::Result result) {
  const QString url = std::exchange(connectionURL_, QString());
  using Failure = kvp::HttpsPost::Failure;
  if (result.failure == Failure::AnswerTooLarge) {
    handleNetworkError(KvOFXError::errorWithTitleDescription(
        QStringLiteral("Connection error"),
        QStringLiteral("The answer of the server is too large.")));
    return;
  }
  // An answer with an HTTP status is analysed whatever the status when it is OFX (some servers
  // send their OFX errors so); a failure means the connection itself failed.
  if (result.failure != Failure::None) {
    QVariantMap info{
        {kvp::SystemError::LocalizedDescriptionKey, result.description},
        {kvp::SystemError::LocalizedFailureReasonErrorKey, QStringLiteral("Connection error")}};
    handleNetworkError(KvOFXError::errorWithNSError(
        kvp::SystemError(kvp::HttpsPost::errorDomain(), qint64(result.failure), info)));
    return;
  }
  // A redirect or an error page is no OFX: the user reads the status, not the parser's failure.
  if ((result.status < 200 || result.status >= 300) &&
      !KvOFXParser::ofxStringSanityCheck(QString::fromLatin1(result.body.left(512)))) {
    handleNetworkError(KvOFXError::errorWithTitleDescription(
        QStringLiteral("Connection error"),
        kvp::filledInOrder(
            kvp::Localization::localizedString(QStringLiteral("_SERVER_ANSWERED_WITH_HTTP_STATUS"),
                                               QStringLiteral("KvHBCI")),
            {QString::number(result.status), QString::fromLatin1(result.reasonPhrase)})));
    return;
  }
  if (result.body.isEmpty()) {
    // The dialog ends as for any answer that is no OFX.
    KvOFXErrorPtr error;
    KvOFXParser(QByteArray()).parseWithError(&error);
    handleNetworkError(error);
    return;
  }
  analyzeAnswerFromServer(result.body, url);
}

void KvOFXDialogNetworkBase::dropConnection() {
  if (https_) https_->abort();
  connectionURL_.clear();
}

void KvOFXDialogNetworkBase::cancel() {
  communicationFinished_ = true;
  dropConnection();
}

void KvOFXDialogNetworkBase::analyzeAnswerFromServer(const QByteArray&, const QString&) {}

void KvOFXDialogNetworkBase::handleNetworkError(const KvOFXErrorPtr&) {}
