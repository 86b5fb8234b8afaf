/*
 * Turns Qt's asynchronous network access into a blocking call by handing each request to a worker
 * thread and sleeping on a wait condition. get() fills an Exchange, queues send() on the worker
 * and waits; the reply's finished handler stores the result and wakes it. Both sides hold the
 * Exchange through shared pointers, so it outlives whichever ends first. On a time-out the caller
 * marks it abandoned and queues an abort.
 */
#include "KvCBlockingHttpGet.h"

#include <QtCore/QDeadlineTimer>
#include <QtCore/QMutex>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QThread>
#include <QtCore/QUrl>
#include <QtCore/QWaitCondition>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QNetworkRequest>

// One request, shared by the waiting caller and the worker thread. `mutex` guards everything
// but `reply`, which only the worker thread touches.
struct KvCBlockingHttpGet::Exchange {
  // These four are set by get() before the exchange is queued and only read afterwards.
  QUrl url;
  KvCTransportSettings transport;
  std::chrono::milliseconds timeout{0};
  qint64 maxBytes = 0;

  QMutex mutex;
  QWaitCondition done;
  bool finished = false;
  bool abandoned = false;
  Result result;

  QPointer<QNetworkReply> reply;
  // Tells the finished handler that the abort came from the size limit, not from the network.
  bool tooLarge = false;
};

KvCBlockingHttpGet::KvCBlockingHttpGet() = default;

KvCBlockingHttpGet::KvCBlockingHttpGet(KvCTransportSettings transport)
    : m_transport(std::move(transport)) {}

KvCBlockingHttpGet::~KvCBlockingHttpGet() {
  if (!m_thread) return;
  // The manager and its replies belong to the worker thread: release them there.
  QMetaObject::invokeMethod(
      m_context.get(), [this] { m_network.reset(); }, Qt::BlockingQueuedConnection);
  // Quitting comes after the blocking call above, which needs the worker's event loop still
  // running.
  m_thread->quit();
  m_thread->wait();
}

void KvCBlockingHttpGet::startWorker() {
  m_thread = std::make_unique<QThread>();
  m_thread->setObjectName(QStringLiteral("KvCBlockingHttpGet"));
  m_context = std::make_unique<QObject>();
  // Gives queued functors a receiver on the worker thread; its thread decides where they run.
  m_context->moveToThread(m_thread.get());
  m_thread->start();
}

void KvCBlockingHttpGet::send(const std::shared_ptr<Exchange>& exchange,
                              QNetworkAccessManager* network) {
  QNetworkRequest request(exchange->url);
  exchange->transport.applyToRequest(request);
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                       QNetworkRequest::ManualRedirectPolicy);
  // This limit concerns a stalled transfer; the bound on the whole request is the deadline in
  // get().
  request.setTransferTimeout(int(exchange->timeout.count()));
  QNetworkReply* reply = network->get(request);
  exchange->reply = reply;
  QObject::connect(reply, &QNetworkReply::downloadProgress, reply,
                   [exchange, reply](qint64 received, qint64) {
                     if (received <= exchange->maxBytes || exchange->tooLarge) return;
                     // Set before abort(), which emits finished and so runs the handler below,
                     // where the flag is read.
                     exchange->tooLarge = true;
                     reply->abort();
                   });
  QObject::connect(reply, &QNetworkReply::finished, reply, [exchange, reply] {
    Result result;
    if (exchange->tooLarge) {
      result.failure = QStringLiteral("answer larger than %1 bytes").arg(exchange->maxBytes);
    } else {
      const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
      // Reads one byte past the bound to tell a full answer from an oversized one: with a bound of
      // 10, an 11th byte means too large.
      result.body = reply->read(exchange->maxBytes + 1);
      // The test is for an HTTP status, not for a reply error, so a 404 still counts as answered.
      if (!status.isValid()) {
        result.failure = reply->errorString();
      } else if (result.body.size() > exchange->maxBytes || reply->bytesAvailable() > 0) {
        result.failure = QStringLiteral("answer larger than %1 bytes").arg(exchange->maxBytes);
        result.body.clear();
      } else {
        result.answered = true;
        result.status = status.toInt();
      }
    }
    reply->deleteLater();
    QMutexLocker lock(&exchange->mutex);
    // The caller has already returned with a time-out, so nobody waits for this result.
    if (exchange->abandoned) return;
    exchange->result = result;
    exchange->finished = true;
    exchange->done.wakeAll();
  });
}

KvCBlockingHttpGet::Result KvCBlockingHttpGet::get(const QUrl& url,
                                                   std::chrono::milliseconds timeout,
                                                   qint64 maxBytes) {
  if (!m_thread) startWorker();
  auto exchange = std::make_shared<Exchange>();
  exchange->url = url;
  exchange->transport = m_transport;
  exchange->timeout = timeout;
  exchange->maxBytes = maxBytes;
  // Started before queuing, so thread start and queue delays count too. Being a fixed point in
  // time, it is not extended by spurious wake-ups: with 5000 ms, one after 2000 leaves 3000.
  const QDeadlineTimer deadline(timeout);
  QMetaObject::invokeMethod(
      m_context.get(),
      [this, exchange] {
        if (!m_network) m_network = std::make_unique<QNetworkAccessManager>();
        send(exchange, m_network.get());
      },
      Qt::QueuedConnection);

  QMutexLocker lock(&exchange->mutex);
  while (!exchange->finished) {
    if (!exchange->done.wait(&exchange->mutex, deadline)) break;
  }
  // Checked again after the loop, since the result can arrive just as the wait runs out.
  if (exchange->finished) return exchange->result;
  exchange->abandoned = true;
  lock.unlock();
  QMetaObject::invokeMethod(
      m_context.get(),
      [exchange] {
        // Runs after the queued send, as both go to the same receiver in order. The pointer is
        // null if the reply has been deleted meanwhile.
        if (exchange->reply) exchange->reply->abort();
      },
      Qt::QueuedConnection);
  Result result;
  result.failure = QStringLiteral("no answer within %1 ms").arg(timeout.count());
  return result;
}
