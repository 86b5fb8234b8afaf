#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QPair>
#include <QtCore/QPointer>
#include <QtCore/QUrl>

#include <functional>

class KvCTransportSettings;
class QNetworkAccessManager;
class QNetworkReply;

// One request of the maker's services. Only https addresses are asked (any other is refused
// without touching the network); the server's certificate is checked with the configured
// transport settings and cannot be skipped; redirects are never followed (a 3xx reply is the
// answer); a reply body larger than the limit ends the request as failed.
//
// The object deletes itself after `done` ran; abort() ends it early without calling `done`.
// Main thread only.
class KvMakerRequest : public QObject {
  Q_OBJECT

 public:
  struct Result {
    bool completed = false;  // an HTTP reply arrived whole (any status)
    int status = 0;          // its HTTP status; 0 when none
    QByteArray body;         // the reply body (within the limit)
    QString error;           // why it did not complete
  };
  using Completion = std::function<void(const Result&)>;
  using Headers = QList<QPair<QByteArray, QByteArray>>;

  static constexpr qint64 kDefaultMaxReplyBytes = 1024 * 1024;

  // Starts a GET (empty `body` and method "GET") or a POST. `timeoutMs` bounds the whole
  // transfer (0: the default of 30 s). The request object is a child of `parent`.
  static QPointer<KvMakerRequest> start(const QByteArray& method, const QUrl& url,
                                        const QByteArray& body, const Headers& headers,
                                        const KvCTransportSettings& transport, int timeoutMs,
                                        Completion done, QObject* parent,
                                        qint64 maxReplyBytes = kDefaultMaxReplyBytes);

  // Ends the request without an answer; `done` is not called.
  void abort();

  // How many requests were started in this process (refused ones included): tests check that
  // nothing goes out without configuration or consent.
  static int startedCount();

 private:
  KvMakerRequest(Completion done, qint64 maxReplyBytes, QObject* parent);
  void finish(const Result& result);
  void readAvailable();

  Completion m_done;
  qint64 m_maxReplyBytes;
  QByteArray m_body;
  QNetworkAccessManager* m_manager = nullptr;  // child
  QPointer<QNetworkReply> m_reply;
  bool m_finished = false;
};
