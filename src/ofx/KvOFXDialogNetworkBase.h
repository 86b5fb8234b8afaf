#pragma once

#include "KvCTransportSettings.h"
#include "KvOFXError.h"
#include "HttpsPost.h"

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QMap>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <memory>
#include <optional>

class KvOFXAuthenticationChallengeHandler;

// The transport of an OFX dialog: one HTTPS POST at a time, the answer collected in full. A
// server is trusted only when its chain verifies against the transport settings' authorities
// and its host name matches; any TLS fault fails the connection and names the fault. Only
// "https" addresses are posted to. An answer larger than the limit (64 MiB) aborts the
// connection. The body (it carries the password) stands in plain text only until it is
// enciphered, and is wiped then; a request is sent twice only when its sender says it may be (see
// sendDataHTTPToHost).
//
// Lives on one thread (the one that started it); not copyable. Destroying it while a connection
// is open aborts that connection without any callback.
class KvOFXDialogNetworkBase : public QObject {
 public:
  static constexpr qint64 kMaximumAnswerSize = qint64(64) * 1024 * 1024;

  // Nothing sent or received for `transferTimeoutMs` ends a request (0: no limit).
  KvOFXDialogNetworkBase(KvCTransportSettings transport, int transferTimeoutMs);
  ~KvOFXDialogNetworkBase() override;
  KvOFXDialogNetworkBase(const KvOFXDialogNetworkBase&) = delete;
  KvOFXDialogNetworkBase& operator=(const KvOFXDialogNetworkBase&) = delete;

  // Posts `data` to `url`. A missing body or an address that is not https ends in
  // handleNetworkError without any connection. The body (it carries the password) is taken
  // over and wiped once the connection ends. With `mayRepeat` (the request only asks) it goes
  // once more over a new connection when the kept connection it went into ends before the
  // server answered (see kvp::HttpsPost::Repeat).
  void sendDataHTTPToHost(std::optional<QByteArray> data, const QString& url,
                          bool mayRepeat = false);
  // A copy of `fields` with "Content-Type" set to "application/x-ofx".
  static QMap<QByteArray, QByteArray> httpHeader(const QMap<QByteArray, QByteArray>& fields);
  // Marks the transport finished and drops the current connection; no hook is called after.
  virtual void cancel();

  bool communicationFinished() const { return communicationFinished_; }
  KvOFXAuthenticationChallengeHandler* authenticationChallengeDelegate() const {
    return authenticationChallengeDelegate_;
  }
  // The maximum answer size; tests lower it.
  void setMaximumAnswerSize(qint64 bytes) { maximumAnswerSize_ = bytes; }

  // "https" (any case) with a host.
  static bool isHTTPSAddress(const QString& url);
  static KvOFXErrorPtr notHTTPSError(const QString& url);

 protected:
  // The complete, non-empty answer of `url`.
  virtual void analyzeAnswerFromServer(const QByteArray& answer, const QString& url);
  virtual void handleNetworkError(const KvOFXErrorPtr& error);

  void setCommunicationFinished(bool finished) { communicationFinished_ = finished; }
  void setAuthenticationChallengeDelegate(KvOFXAuthenticationChallengeHandler* delegate) {
    authenticationChallengeDelegate_ = delegate;
  }

 private:
  void connectionDidFinishLoading(kvp::HttpsPost::Result result);
  void dropConnection();

  KvCTransportSettings transport_;
  int transferTimeoutMs_;
  qint64 maximumAnswerSize_ = kMaximumAnswerSize;
  std::unique_ptr<kvp::HttpsPost> https_;  // made with the first request
  QString connectionURL_;
  bool communicationFinished_ = false;
  KvOFXAuthenticationChallengeHandler* authenticationChallengeDelegate_ = nullptr;
};
