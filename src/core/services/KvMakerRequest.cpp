/*
 * Sends one https request and hands its outcome to a callback at most once. start checks the
 * address, sets up the network request and connects the reply; readAvailable gathers the body as
 * it arrives; the finished handler turns the reply into a Result. Refusal, overflow and normal end
 * all go through finish, where m_finished blocks a second answer, while abort sets the same flag
 * and drops the callback.
 */
#include "KvMakerRequest.h"

#include "KvCTransportSettings.h"

#include <QtCore/QTimer>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QNetworkRequest>

namespace {
int g_startedCount = 0;
}

KvMakerRequest::KvMakerRequest(Completion done, qint64 maxReplyBytes, QObject* parent)
    : QObject(parent), m_done(std::move(done)), m_maxReplyBytes(maxReplyBytes) {}

int KvMakerRequest::startedCount() { return g_startedCount; }

QPointer<KvMakerRequest> KvMakerRequest::start(const QByteArray& method, const QUrl& url,
                                               const QByteArray& body, const Headers& headers,
                                               const KvCTransportSettings& transport, int timeoutMs,
                                               Completion done, QObject* parent,
                                               qint64 maxReplyBytes) {
  // Counted before the address check.
  ++g_startedCount;
  auto* request = new KvMakerRequest(std::move(done), maxReplyBytes, parent);  // parent-owned
  QPointer<KvMakerRequest> guard(request);
  if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty()) {
    // Answered on the next turn, like any reply, so callers see one order of events.
    QTimer::singleShot(0, request, [request] {
      Result result;
      result.error = QStringLiteral("not an https address");
      request->finish(result);
    });
    return guard;
  }
  request->m_manager = new QNetworkAccessManager(request);
  QNetworkRequest networkRequest(url);
  transport.applyToRequest(networkRequest);
  // With the manual policy a 302 comes back as a completed reply with status 302.
  networkRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                              QNetworkRequest::ManualRedirectPolicy);
  networkRequest.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
  networkRequest.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
  // A timeout of 0 would switch Qt's timer off, so zero and negative values become 30000 ms.
  networkRequest.setTransferTimeout(timeoutMs > 0 ? timeoutMs : 30000);
  for (const auto& [name, value] : headers) networkRequest.setRawHeader(name, value);
  // A GET leaves `body` unsent; any other method name is sent as given, together with the body.
  QNetworkReply* reply = method == "GET"
                             ? request->m_manager->get(networkRequest)
                             : request->m_manager->sendCustomRequest(networkRequest, method, body);
  request->m_reply = reply;
  connect(reply, &QNetworkReply::readyRead, request, [request] { request->readAvailable(); });
  connect(reply, &QNetworkReply::finished, request, [request, reply] {
    if (request->m_finished) return;
    request->readAvailable();
    // Reading the last bytes may itself have passed the limit and answered.
    if (request->m_finished) return;
    Result result;
    // Stays 0 when no HTTP status arrived. A 404 has an error code in Qt's content range and
    // counts as completed; a timeout's code lies below that range and does not, even if a status
    // was received.
    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // An HTTP error status is still a reply; only a transport failure is not.
    result.completed = result.status > 0 && (reply->error() == QNetworkReply::NoError ||
                                             reply->error() >= QNetworkReply::ContentAccessDenied);
    if (!result.completed) result.error = reply->errorString();
    result.body = request->m_body;
    request->finish(result);
  });
  return guard;
}

void KvMakerRequest::readAvailable() {
  // An aborted reply is closed and can no longer be read.
  if (!m_reply || m_finished || !m_reply->isOpen()) return;
  m_body += m_reply->readAll();
  // A body of exactly m_maxReplyBytes still passes; one byte more fails with status 0 and no body.
  if (m_body.size() > m_maxReplyBytes) {
    Result result;
    result.error = QStringLiteral("reply too large");
    // Answered before the abort, whose own end would otherwise answer first.
    QNetworkReply* reply = m_reply;
    finish(result);
    reply->abort();
  }
}

void KvMakerRequest::finish(const Result& result) {
  if (m_finished) return;
  m_finished = true;
  if (m_reply) m_reply->disconnect(this);
  // Moved to a local so the callable stays alive while it runs, even if it destroys this request's
  // parent. For the same reason no member is touched after the call.
  const Completion done = std::exchange(m_done, nullptr);
  deleteLater();
  if (done) done(result);
}

void KvMakerRequest::abort() {
  if (m_finished) return;
  m_finished = true;
  m_done = nullptr;
  if (m_reply) {
    // Disconnected first, because aborting a reply makes it emit finished.
    m_reply->disconnect(this);
    m_reply->abort();
  }
  deleteLater();
}
