#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include "KvCTransportSettings.h"

#include <chrono>
#include <memory>

class QNetworkAccessManager;
class QObject;
class QThread;
class QUrl;

// Plain GET requests that the calling thread waits for, at most a time-out, without running its
// event loop: the request runs on a worker thread of this object with its own network access
// manager, so timers, saves or a window close cannot run inside the caller (the exchange-rate
// look-up is called in the middle of balance computations).
//
// Redirects are never followed (a redirect is an answer like any other status); TLS errors are
// never ignored; an answer longer than the given bound is cut off and reported as too large. A
// request that outlives its time-out is aborted on the worker thread and its answer dropped.
//
// One caller thread at a time (the main thread); the worker thread is started on first use and
// stopped when the object goes away. Copying is switched off.
class KvCBlockingHttpGet {
 public:
  struct Result {
    bool answered = false;  // a complete HTTP answer arrived within the time and size bounds
    int status = 0;         // its HTTP status
    QByteArray body;        // at most the size bound
    QString failure;        // why there is no answer (for the log)
  };

  KvCBlockingHttpGet();
  // Requests verify servers with `transport` (the system's trust store by default).
  explicit KvCBlockingHttpGet(KvCTransportSettings transport);
  ~KvCBlockingHttpGet();
  KvCBlockingHttpGet(const KvCBlockingHttpGet&) = delete;
  KvCBlockingHttpGet& operator=(const KvCBlockingHttpGet&) = delete;

  // Sends GET `url` and waits at most `timeout` for the whole answer of at most `maxBytes`.
  Result get(const QUrl& url, std::chrono::milliseconds timeout, qint64 maxBytes);

 private:
  struct Exchange;
  void startWorker();
  static void send(const std::shared_ptr<Exchange>& exchange, QNetworkAccessManager* network);

  KvCTransportSettings m_transport;
  std::unique_ptr<QThread> m_thread;
  std::unique_ptr<QObject> m_context;                // lives on m_thread: the target of queued work
  std::unique_ptr<QNetworkAccessManager> m_network;  // made, used and released on m_thread
};
