#pragma once

#include "../../core/helper/KvCTransportSettings.h"
#include "../syntax/KvHBCIError.h"
#include "HttpsPost.h"

#include <QtCore/QByteArray>

#include <chrono>
#include <memory>

class KvHBCIAuthenticationChallengeProtocol;
class QObject;
class QTcpSocket;

// Carries the messages of one FinTS dialog to the bank and hands each complete answer to
// `analyseAnswer`: PIN/TAN by HTTPS POST (only to an "https" address with a host, the server's
// certificate checked against the transport settings' authorities and the host name; a failure
// is an error, nobody is asked to accept it), the chip card over TCP to port 3000, where the end
// of a message is found from the length in its HNHBK header. Every failure reaches
// `handleError` once, including a TCP end or error, a failed write, an empty HTTPS answer, an
// HTTP status other than 2xx and an answer over `kMaxAnswerBytes`; one that came after the message
// went out (an HTTP error status included: it is not the bank's answer to the message) reaches
// `handleAnswerLost` instead. A message is sent twice only when its sender says it may be (a
// query, never an order), and the plain text of an HTTPS message (it carries the PIN) is wiped
// once enciphered. Request bodies are never logged. Lives on the thread of its event loop (the
// main thread in the application).
class KvHBCIDialogNetworkBase {
 public:
  static constexpr qint64 kMaxAnswerBytes = qint64(64) * 1024 * 1024;
  static constexpr quint16 kTcpPort = 3000;
  static constexpr std::chrono::milliseconds kTransferTimeout{20000};

  explicit KvHBCIDialogNetworkBase(const KvCTransportSettings& transport = KvCTransportSettings());
  virtual ~KvHBCIDialogNetworkBase();
  KvHBCIDialogNetworkBase(const KvHBCIDialogNetworkBase&) = delete;
  KvHBCIDialogNetworkBase& operator=(const KvHBCIDialogNetworkBase&) = delete;

  // One HTTPS POST of `data` (already Base64-encoded by the dialog when it should be). With
  // `mayRepeat` (the message carries no order) it goes once more over a new connection when the
  // kept connection it went into ends before the bank answered (see kvp::HttpsPost::Repeat).
  void sendDataHTTPToHostUseBase64(const QByteArray& data, const QString& serverURL, bool useBase64,
                                   bool mayRepeat = false);
  // Sends over the dialog's TCP connection, opening it on first use.
  void sendDataTCPToHostUseBase64(const QByteArray& data, const QString& host, bool useBase64);
  // Ends the dialog: cancels a running request and closes the connection, without reports.
  void cancelDialog();
  bool dialogIsFinished() const { return dialogIsFinished_; }
  bool httpRequestRunning() const;

  KvHBCIAuthenticationChallengeProtocol* authenticationChallengeDelegate() const {
    return authenticationChallengeDelegate_;
  }
  void setAuthenticationChallengeDelegate(KvHBCIAuthenticationChallengeProtocol* delegate) {
    authenticationChallengeDelegate_ = delegate;
  }

  // For tests: a shorter transfer time-out and another TCP port.
  void setTransferTimeout(std::chrono::milliseconds timeout) { transferTimeout_ = timeout; }
  void setTcpPort(quint16 port) { tcpPort_ = port; }

  static bool isHBCIMessagePrefix(const QByteArray& data);
  static bool isHBCIMessageComplete(const QByteArray& data);

 protected:
  virtual void analyseAnswer(const QByteArray& /*answer*/) {}
  virtual void handleError(const KvHBCIErrorPtr& /*error*/) {}
  // A failure after the message (or a part of it) went to the bank, whose answer did not come
  // back whole: the bank may have acted on the message. Handled as any error unless overridden.
  virtual void handleAnswerLost(const KvHBCIErrorPtr& error) { handleError(error); }
  void setDialogIsFinished() { dialogIsFinished_ = true; }

 private:
  void httpFinished(kvp::HttpsPost::Result result);
  void tcpReadyRead();
  void tcpFailed(const QString& description);
  void closeTcp();

  KvCTransportSettings transport_;
  std::unique_ptr<QObject> context_;       // receiver of the connections; dropped first
  std::unique_ptr<kvp::HttpsPost> https_;  // made with the first HTTPS message
  std::unique_ptr<QTcpSocket> tcp_;
  // A socket ended inside its own signal, deleted at the next send or with the transport.
  std::unique_ptr<QTcpSocket> retiredTcp_;
  QByteArray receivedData_;
  // Bytes of a message went out over TCP and its whole answer has not come yet.
  bool tcpAnswerOwed_ = false;
  bool dialogIsFinished_ = false;
  KvHBCIAuthenticationChallengeProtocol* authenticationChallengeDelegate_ = nullptr;
  std::chrono::milliseconds transferTimeout_ = kTransferTimeout;
  quint16 tcpPort_ = kTcpPort;
};
