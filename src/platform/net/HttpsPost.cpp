#include "HttpsPost.h"
#include "HttpsPostTesting.h"

#include "HttpAnswerReader.h"
#include "HttpsProxy.h"
#include "OpenSslHandle.h"
#include "SecureBuffer.h"

#include <QtCore/QObject>
#include <QtCore/QTimer>
#include <QtNetwork/QHostAddress>
#include <QtNetwork/QNetworkProxy>
#include <QtNetwork/QTcpSocket>

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <optional>
#include <vector>

namespace kvp {

namespace {

using SslContextPtr = OpenSslHandle<SSL_CTX, SSL_CTX_free>;
using SslPtr = OpenSslHandle<SSL, SSL_free>;

constexpr qint64 kDefaultMaximumAnswerSize = qint64(64) * 1024 * 1024;
constexpr std::chrono::milliseconds kDefaultAnswerDeadline{120000};

QString lastOpenSslReason() {
  const unsigned long code = ERR_peek_last_error();
  const char* reason = code ? ERR_reason_error_string(code) : nullptr;
  return reason ? QString::fromLatin1(reason) : QStringLiteral("protocol error");
}

// The host to connect to: a name in its ASCII form, an IPv6 address with its zone decoded (the
// address "[fe80::1%25eth0]" lies on the link of "eth0").
QString hostToConnect(const QUrl& url) {
  const QString decoded = url.host(QUrl::FullyDecoded);
  if (QHostAddress(decoded).protocol() == QAbstractSocket::IPv6Protocol) return decoded;
  return url.host(QUrl::FullyEncoded);
}

// The host as the server knows itself: a zone says where an address lies, not whom it names.
QString hostWithoutZone(const QString& host) {
  QHostAddress address(host);
  if (address.protocol() != QAbstractSocket::IPv6Protocol) return host;
  address.setScopeId(QString());
  return address.toString();
}

// A connection as the tests' time-out sees it (timeOutRunningHttpsPosts).
class TimeOutTarget {
 public:
  // Ends a running request as its time-out would; false when none runs.
  virtual bool timeOutIfRunning() = 0;

 protected:
  ~TimeOutTarget() = default;
};

// The connections of this thread.
std::vector<TimeOutTarget*>& connectionsOfThisThread() {
  static thread_local std::vector<TimeOutTarget*> connections;
  return connections;
}

}  // namespace

class HttpsPost::Connection : public TimeOutTarget {
 public:
  Connection(QList<QSslCertificate> authorities, bool systemStore)
      : m_authorities(std::move(authorities)),
        m_systemStore(systemStore),
        m_alive(std::make_shared<bool>(true)) {
    connectionsOfThisThread().push_back(this);
    m_timer.setSingleShot(true);
    QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] { timedOut(); });
    m_deadline.setSingleShot(true);
    QObject::connect(&m_deadline, &QTimer::timeout, &m_timer, [this] {
      finish(failure(Failure::AnswerTooSlow,
                     QStringLiteral("The server's answer did not come whole within %1 seconds.")
                         .arg(double(m_answerDeadline.count()) / 1000.0, 0, 'g', 6)));
    });
  }

  ~Connection() {
    std::erase(connectionsOfThisThread(), static_cast<TimeOutTarget*>(this));
    *m_alive = false;
    wipeRequest();
    dropSocket();
    m_retired.reset();
  }

  void post(const QUrl& url, const QList<std::pair<QByteArray, QByteArray>>& fields,
            QByteArray body, Finished done, Repeat repeat) {
    abort();
    checkKeptConnection();
    m_retired.reset();
    m_body = std::move(body);
    m_done = std::move(done);
    m_repeat = repeat;
    m_onKeptConnection = false;
    m_running = true;
    ++m_generation;
    m_result = Result();
    m_reader.emplace(m_maximumAnswerSize);
    touch();

    const QString host = hostToConnect(url);
    const quint16 port = quint16(url.port(443));
    if (url.scheme().compare(u"https", Qt::CaseInsensitive) != 0 || host.isEmpty()) {
      finish(
          failure(Failure::CannotConnect, QStringLiteral("The address is not an https address.")));
      return;
    }
    QByteArray target = url.path(QUrl::FullyEncoded).toLatin1();
    if (target.isEmpty()) target = "/";
    if (url.hasQuery()) target += '?' + url.query(QUrl::FullyEncoded).toLatin1();
    QByteArray hostField = hostWithoutZone(host).toLatin1();
    if (QHostAddress(host).protocol() == QAbstractSocket::IPv6Protocol)
      hostField = '[' + hostField + ']';
    if (url.port() >= 0 && url.port() != 443) hostField += ':' + QByteArray::number(url.port());
    m_head = "POST " + target + " HTTP/1.1\r\nHost: " + hostField + "\r\n";
    for (const auto& [name, value] : fields) m_head += name + ": " + value + "\r\n";
    m_head += "Content-Length: " + QByteArray::number(m_body.size()) +
              "\r\nUser-Agent: Mozilla/5.0\r\n\r\n";

    if (!makeContext()) {
      finish(failure(Failure::NotSecured,
                     QStringLiteral("TLS is not available: %1.").arg(lastOpenSslReason())));
      return;
    }
    const std::optional<HttpsProxy> proxy = HttpsProxy::forHost(hostWithoutZone(host));
    const QString proxyName = proxy ? proxy->name() : QString();
    if (m_socket && m_secured && m_host == host && m_port == port && m_proxyName == proxyName &&
        m_socket->state() == QAbstractSocket::ConnectedState) {
      m_result.secured = true;
      m_onKeptConnection = true;
      sendRequest();
      return;
    }
    dropSocket();
    m_host = host;
    m_port = port;
    m_proxyName = proxyName;
    m_authority = hostField;
    if (url.port() < 0 || url.port() == 443) m_authority += ":443";
    connectToServer(proxy);
  }

  // A new connection to m_host and m_port, directly or through `proxy`, for the request in
  // m_head and m_body.
  void connectToServer(const std::optional<HttpsProxy>& proxy) {
    m_tunnelAnswer.clear();
    m_tunnelling = false;
    SecureBuffer::wipe(m_tunnelRequest);
    if (proxy && proxy->unreadable) {
      // The address may carry credentials: it is not repeated.
      finish(failure(Failure::CannotConnect,
                     QStringLiteral("The proxy address of the environment cannot be read.")));
      return;
    }
    if (proxy && !proxy->unsupportedScheme.isEmpty()) {
      finish(failure(Failure::CannotConnect,
                     QStringLiteral("The proxy %1 is a \"%2\" proxy, which is not supported.")
                         .arg(m_proxyName, proxy->unsupportedScheme)));
      return;
    }
    if (proxy) {
      const QByteArray& authority = m_authority;
      m_tunnelRequest = "CONNECT " + authority + " HTTP/1.1\r\nHost: " + authority + "\r\n";
      if (!proxy->authorization.isEmpty())
        m_tunnelRequest += "Proxy-Authorization: " + proxy->authorization + "\r\n";
      m_tunnelRequest += "User-Agent: Mozilla/5.0\r\n\r\n";
    }
    m_socket = std::make_unique<QTcpSocket>();
    QTcpSocket* socket = m_socket.get();
    // The proxy is ours to choose, as above; no other layer adds one.
    socket->setProxy(QNetworkProxy::NoProxy);
    QObject::connect(socket, &QTcpSocket::connected, &m_timer, [this] {
      if (m_proxyName.isEmpty()) {
        startTls();
      } else {
        openTunnel();
      }
    });
    QObject::connect(socket, &QTcpSocket::readyRead, &m_timer, [this] { received(); });
    QObject::connect(socket, &QTcpSocket::bytesWritten, &m_timer, [this] { touch(); });
    QObject::connect(socket, &QTcpSocket::disconnected, &m_timer, [this] { ended(false); });
    QObject::connect(socket, &QTcpSocket::errorOccurred, &m_timer,
                     [this](QAbstractSocket::SocketError error) { socketFailed(error); });
    if (proxy) {
      socket->connectToHost(proxy->host, proxy->port);
    } else {
      socket->connectToHost(m_host, m_port);
    }
  }

  void abort() {
    ++m_generation;
    if (!m_running) return;
    m_running = false;
    m_timer.stop();
    m_deadline.stop();
    wipeRequest();
    m_done = nullptr;
    // The connection's state is unknown in the middle of a request.
    dropSocket();
  }

  bool isRunning() const { return m_running; }

  void timedOut() {
    finish(failure(Failure::TimedOut, QStringLiteral("The server did not answer in time.")));
  }

  bool timeOutIfRunning() override {
    if (!m_running) return false;
    timedOut();
    return true;
  }
  std::chrono::milliseconds m_timeout{60000};
  std::chrono::milliseconds m_answerDeadline = kDefaultAnswerDeadline;
  qint64 m_maximumAnswerSize = kDefaultMaximumAnswerSize;

 private:
  static Result failure(Failure kind, const QString& description) {
    Result result;
    result.failure = kind;
    result.description = description;
    return result;
  }

  bool makeContext() {
    if (m_context) return true;
    ERR_clear_error();
    SslContextPtr context(SSL_CTX_new(TLS_client_method()));
    if (!context || SSL_CTX_set_min_proto_version(context.get(), TLS1_2_VERSION) != 1) return false;
    SSL_CTX_set_verify(context.get(), SSL_VERIFY_PEER, nullptr);
    if (m_systemStore) SSL_CTX_set_default_verify_paths(context.get());
    X509_STORE* store = SSL_CTX_get_cert_store(context.get());
    for (const QSslCertificate& authority : std::as_const(m_authorities)) {
      const QByteArray der = authority.toDer();
      const unsigned char* cursor = reinterpret_cast<const unsigned char*>(der.constData());
      X509* certificate = d2i_X509(nullptr, &cursor, long(der.size()));
      if (!certificate) continue;
      X509_STORE_add_cert(store, certificate);  // a duplicate is refused harmlessly
      X509_free(certificate);
    }
    ERR_clear_error();
    m_context = std::move(context);
    return true;
  }

  void startTls() {
    if (!m_running) return;
    touch();
    ERR_clear_error();
    m_ssl.reset(SSL_new(m_context.get()));
    BIO* in = BIO_new(BIO_s_mem());
    BIO* out = BIO_new(BIO_s_mem());
    if (!m_ssl || !in || !out) {
      BIO_free(in);
      BIO_free(out);
      finish(failure(Failure::NotSecured,
                     QStringLiteral("TLS is not available: %1.").arg(lastOpenSslReason())));
      return;
    }
    SSL_set_bio(m_ssl.get(), in, out);
    m_in = in;
    m_out = out;
    SSL_set_connect_state(m_ssl.get());
    // The server must prove the name or address asked for; a check that cannot be set up ends
    // the request, never a connection without it.
    X509_VERIFY_PARAM* check = SSL_get0_param(m_ssl.get());
    QHostAddress address(m_host);
    bool checked = false;
    if (!address.isNull()) {
      // A zone ("%eth0") says where the address lies, not whom it names.
      address.setScopeId(QString());
      checked =
          X509_VERIFY_PARAM_set1_ip_asc(check, address.toString().toLatin1().constData()) == 1;
    } else {
      const QByteArray host = m_host.toLatin1();
      X509_VERIFY_PARAM_set_hostflags(check, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
      checked = SSL_set_tlsext_host_name(m_ssl.get(), host.constData()) == 1 &&
                SSL_set1_host(m_ssl.get(), host.constData()) == 1;
    }
    if (!checked) {
      finish(failure(Failure::Untrusted,
                     QStringLiteral("The server's name %1 cannot be checked.").arg(m_host)));
      return;
    }
    if (!m_tunnelAnswer.isEmpty()) {
      // What the server sent behind the proxy's answer.
      BIO_write(m_in, m_tunnelAnswer.constData(), int(m_tunnelAnswer.size()));
      m_tunnelAnswer.clear();
    }
    drive();
  }

  // Hands what arrived to TLS and goes on from where the connection stands.
  void received() {
    if (!m_socket) return;
    const QByteArray bytes = m_socket->readAll();
    if (m_tunnelling) {
      tunnelAnswered(bytes);
      return;
    }
    if (!m_ssl) return;  // nothing is expected before the handshake starts
    touch();
    BIO_write(m_in, bytes.constData(), int(bytes.size()));
    drive();
  }

  void drive() {
    if (!m_ssl) return;
    if (!m_secured) {
      ERR_clear_error();
      const int done = SSL_do_handshake(m_ssl.get());
      flush();
      if (done != 1) {
        if (SSL_get_error(m_ssl.get(), done) == SSL_ERROR_WANT_READ) return;
        const long verdict = SSL_get_verify_result(m_ssl.get());
        if (verdict != X509_V_OK) {
          finish(failure(Failure::Untrusted,
                         QStringLiteral("The server's certificate was not accepted: %1.")
                             .arg(QString::fromLatin1(X509_verify_cert_error_string(verdict)))));
        } else {
          finish(failure(Failure::NotSecured,
                         QStringLiteral("The secure connection could not be set up: %1.")
                             .arg(lastOpenSslReason())));
        }
        return;
      }
      m_secured = true;
      if (m_running) {
        m_result.secured = true;
        sendRequest();
      }
    }
    readAnswer();
  }

  void sendRequest() {
    if (!m_running || m_head.isEmpty()) return;
    ERR_clear_error();
    bool written = SSL_write(m_ssl.get(), m_head.constData(), int(m_head.size())) > 0;
    // The body goes from its own buffer into the record, which is enciphered where it lies.
    if (written && !m_body.isEmpty())
      written = SSL_write(m_ssl.get(), m_body.constData(), int(m_body.size())) > 0;
    if (written && m_onKeptConnection && m_repeat == Repeat::OnKeptConnectionEnd) {
      // Held for one more try over a new connection, until the answer starts.
      m_sentHead = std::exchange(m_head, QByteArray());
      m_sentBody = std::exchange(m_body, QByteArray());
    }
    wipeUnsent();
    if (written) {
      m_result.requestSent = true;
      if (m_answerDeadline.count() > 0) m_deadline.start(m_answerDeadline);
    }
    flush();
    if (!written)
      finish(failure(
          Failure::NotSecured,
          QStringLiteral("The request could not be enciphered: %1.").arg(lastOpenSslReason())));
  }

  void readAnswer() {
    char buffer[16384];
    for (;;) {
      if (!m_ssl) return;
      ERR_clear_error();
      const int got = SSL_read(m_ssl.get(), buffer, int(sizeof buffer));
      if (got > 0) {
        if (!m_running || !m_head.isEmpty()) {
          // Bytes nobody asked for: the connection cannot be trusted with another request.
          if (m_running) {
            finish(failure(Failure::BadAnswer,
                           QStringLiteral("The server answered before the request.")));
          } else {
            dropSocket();
          }
          return;
        }
        wipeHeldRequest();  // the server has the request: it never goes again
        if (m_reader->feed(QByteArrayView(buffer, got)) != HttpAnswerReader::State::Reading) {
          answerEnded();
          // What TLS holds behind the answer is read now: stray records or a close_notify
          // drop a kept connection rather than waiting to be taken for the next answer.
          if (!m_running) continue;
          return;
        }
        continue;
      }
      const int error = SSL_get_error(m_ssl.get(), got);
      flush();  // a reply to a key update, an alert
      if (error == SSL_ERROR_WANT_READ) return;
      if (error == SSL_ERROR_ZERO_RETURN) {  // the server's close_notify
        ended(true);
        return;
      }
      if (m_running) {
        finish(
            failure(Failure::ConnectionLost,
                    QStringLiteral("The secure connection failed: %1.").arg(lastOpenSslReason())));
      } else {
        dropSocket();
      }
      return;
    }
  }

  // The reader is done, one way or the other.
  void answerEnded() {
    if (m_reader->state() == HttpAnswerReader::State::Complete) {
      Result result;
      result.secured = m_result.secured;
      result.requestSent = m_result.requestSent;
      result.status = m_reader->status();
      result.reasonPhrase = m_reader->reasonPhrase();
      result.body = m_reader->takeBody();
      const bool keep = m_reader->keepsConnection();
      finish(std::move(result));
      if (!keep) dropSocket();
      return;
    }
    finish(failure(m_reader->bodyTooLarge() ? Failure::AnswerTooLarge : Failure::BadAnswer,
                   m_reader->failure()));
  }

  // The connection ended: by the server's close_notify (`closedSecurely`), or by a FIN or reset
  // that anyone on the way could have sent.
  void ended(bool closedSecurely) {
    if (!m_running) {
      dropSocket();
      return;
    }
    if (m_socket && m_socket->bytesAvailable() > 0) {
      received();
      if (!m_running) return;
    }
    if (m_tunnelling) {
      finish(failure(Failure::CannotConnect,
                     QStringLiteral("The proxy %1 closed the connection.").arg(m_proxyName)));
      return;
    }
    if (!m_secured) {
      finish(
          failure(Failure::NotSecured,
                  QStringLiteral("The server ended the connection while it was being secured.")));
      return;
    }
    // An answer framed by the connection's end is whole only once the server said so
    // (RFC 9112 section 9.8); a bare end inside it may be a cut.
    if (closedSecurely && m_reader->end() == HttpAnswerReader::State::Complete) {
      answerEnded();
      dropSocket();
      return;
    }
    if (!m_reader->started() && repeatOnNewConnection()) return;
    finish(m_reader->started()
               ? failure(Failure::ConnectionLost,
                         QStringLiteral("The server ended the connection inside its answer."))
               : failure(Failure::ClosedWithoutAnswer,
                         QStringLiteral("The server closed the connection without answering.")));
  }

  void socketFailed(QAbstractSocket::SocketError error) {
    if (!m_running) {
      dropSocket();
      return;
    }
    if (error == QAbstractSocket::RemoteHostClosedError) {
      ended(false);
      return;
    }
    const QString why = m_socket ? m_socket->errorString() : QString();
    if (!m_proxyName.isEmpty() && (m_tunnelling || !m_ssl)) {
      finish(failure(
          error == QAbstractSocket::HostNotFoundError ? Failure::HostNotFound
                                                      : Failure::CannotConnect,
          QStringLiteral("Could not connect through the proxy %1: %2.").arg(m_proxyName, why)));
      return;
    }
    if (error == QAbstractSocket::HostNotFoundError) {
      finish(failure(Failure::HostNotFound,
                     QStringLiteral("The server %1 could not be found.").arg(m_host)));
    } else if (!m_ssl) {
      finish(failure(Failure::CannotConnect,
                     QStringLiteral("Could not connect to the server: %1.").arg(why)));
    } else {
      finish(
          failure(Failure::ConnectionLost, QStringLiteral("The connection failed: %1.").arg(why)));
    }
  }

  // Asks the proxy for a tunnel to the server; TLS runs through it end to end.
  void openTunnel() {
    if (!m_running || !m_socket) return;
    touch();
    m_tunnelling = true;
    m_socket->write(m_tunnelRequest);
    SecureBuffer::wipe(m_tunnelRequest);
  }

  void tunnelAnswered(const QByteArray& bytes) {
    if (!m_running) return;
    touch();
    m_tunnelAnswer += bytes;
    const qsizetype end = m_tunnelAnswer.indexOf("\r\n\r\n");
    if (end < 0) {
      if (m_tunnelAnswer.size() > HttpAnswerReader::kMaximumHeadSize)
        finish(failure(Failure::CannotConnect,
                       QStringLiteral("The proxy %1 did not answer as a proxy.").arg(m_proxyName)));
      return;
    }
    // "HTTP/1.1 200 Connection established"
    const QByteArray statusLine = m_tunnelAnswer.left(m_tunnelAnswer.indexOf("\r\n"));
    const QList<QByteArray> parts = statusLine.split(' ');
    const QByteArray status = parts.value(1);
    if (!parts.value(0).startsWith("HTTP/1.") || status.size() != 3 || !status.startsWith('2')) {
      const QString said = QString::fromLatin1(statusLine).simplified().left(200);
      finish(failure(Failure::CannotConnect,
                     QStringLiteral("The proxy %1 refused the connection to %2: %3.")
                         .arg(m_proxyName, m_host, said)));
      return;
    }
    m_tunnelling = false;
    m_tunnelAnswer.remove(0, end + 4);
    startTls();
  }

  // Sends the request held for it once more over a new connection; false when it may not go
  // again: it may not be repeated, did not go into a kept connection, or went again already.
  bool repeatOnNewConnection() {
    if (m_sentHead.isEmpty() || !m_onKeptConnection) return false;
    m_onKeptConnection = false;
    m_deadline.stop();
    dropSocket();
    m_head = std::exchange(m_sentHead, QByteArray());
    m_body = std::exchange(m_sentBody, QByteArray());
    m_result.secured = false;
    m_reader.emplace(m_maximumAnswerSize);
    m_tunnelAnswer.clear();
    m_tunnelling = false;
    touch();
    const std::optional<HttpsProxy> proxy = HttpsProxy::forHost(hostWithoutZone(m_host));
    m_proxyName = proxy ? proxy->name() : QString();
    connectToServer(proxy);
    return true;
  }

  // Looks at a kept connection before it carries another request, as established HTTP
  // clients do: whatever it holds while idle is read first, so that an end of stream, a reset, a
  // close_notify or a stray answer record drop it (and the request goes over a new connection)
  // rather than losing the request or being taken for its answer.
  void checkKeptConnection() {
    if (!m_socket) return;
    if (!m_ssl || !m_secured || m_socket->state() != QAbstractSocket::ConnectedState) {
      dropSocket();
      return;
    }
    // The socket's own buffer, then what the system holds unread, then TLS's records.
    if (m_socket->bytesAvailable() > 0) received();
    const qintptr descriptor = m_socket ? m_socket->socketDescriptor() : -1;
    bool ended = m_socket && descriptor < 0;
    char buffer[16384];
    while (m_socket && !ended) {
      const ssize_t got = ::recv(int(descriptor), buffer, sizeof buffer, MSG_DONTWAIT);
      if (got > 0) {
        BIO_write(m_in, buffer, int(got));
        continue;
      }
      ended = got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
      if (got < 0 && errno == EINTR) continue;
      break;
    }
    if (m_socket && !ended) readAnswer();  // drops the connection on data or a close_notify
    if (!m_socket) return;
    pollfd readable{int(descriptor), POLLIN | POLLRDHUP, 0};
    if (ended || BIO_ctrl_pending(m_in) > 0 || SSL_pending(m_ssl.get()) > 0 ||
        ::poll(&readable, 1, 0) != 0)
      dropSocket();
  }

  // Enciphered bytes from TLS to the socket.
  void flush() {
    if (!m_out || !m_socket) return;
    for (size_t pending = BIO_ctrl_pending(m_out); pending > 0; pending = BIO_ctrl_pending(m_out)) {
      QByteArray bytes(qsizetype(pending), Qt::Uninitialized);
      const int got = BIO_read(m_out, bytes.data(), int(bytes.size()));
      if (got <= 0) break;
      bytes.truncate(got);
      m_socket->write(bytes);
    }
  }

  void touch() {
    if (m_running && m_timeout.count() > 0) m_timer.start(m_timeout);
  }

  // Ends the running request with `result`, delivered from the event loop.
  void finish(Result result) {
    if (!m_running) return;
    m_running = false;
    m_timer.stop();
    m_deadline.stop();
    wipeRequest();
    const bool failed = result.failure != Failure::None;
    if (failed) {
      result.secured = result.secured || m_result.secured;
      result.requestSent = result.requestSent || m_result.requestSent;
      dropSocket();
    }
    Finished done = std::exchange(m_done, nullptr);
    // Without a receiver of ours: the call may destroy this poster, and with it any object of
    // ours that received it.
    QTimer::singleShot(0, [this, alive = std::weak_ptr<bool>(m_alive), generation = m_generation,
                           done = std::move(done), result = std::move(result)]() mutable {
      if (alive.expired() || generation != m_generation || !done) return;
      done(std::move(result));  // nothing of this poster is touched after the call
    });
  }

  void wipeRequest() {
    wipeUnsent();
    wipeHeldRequest();
  }

  void wipeUnsent() {
    SecureBuffer::wipe(m_body);
    m_head.clear();
    SecureBuffer::wipe(m_tunnelRequest);  // it may carry the proxy's credentials
  }

  void wipeHeldRequest() {
    SecureBuffer::wipe(m_sentBody);
    m_sentHead.clear();
  }

  // Closes the connection; its socket goes at the next request (it may be inside its own
  // signal now).
  void dropSocket() {
    m_ssl.reset();
    m_in = nullptr;
    m_out = nullptr;
    m_secured = false;
    m_tunnelling = false;
    if (!m_socket) return;
    m_socket->disconnect(&m_timer);
    m_socket->flush();  // a TLS alert that tells the server why, if one is waiting
    m_socket->abort();
    m_retired = std::move(m_socket);
  }

  QList<QSslCertificate> m_authorities;
  bool m_systemStore;
  SslContextPtr m_context;
  std::shared_ptr<bool> m_alive;
  // The receiver of the socket's signals and of the deliveries, and the time-out.
  QTimer m_timer;
  QTimer m_deadline;  // for the whole answer, from the request's going out

  std::unique_ptr<QTcpSocket> m_socket;
  std::unique_ptr<QTcpSocket> m_retired;
  SslPtr m_ssl;
  BIO* m_in = nullptr;   // owned by m_ssl
  BIO* m_out = nullptr;  // owned by m_ssl
  QString m_host;        // with an IPv6 address's zone
  quint16 m_port = 0;
  QByteArray m_authority;  // "name:port", "[address]:port"; the proxy's tunnel goes there
  bool m_secured = false;
  // The proxy the connection goes through ("host:port"), empty for a direct one.
  QString m_proxyName;
  QByteArray m_tunnelRequest;  // the CONNECT request, until sent
  QByteArray m_tunnelAnswer;   // the proxy's answer while it comes, then the server's first bytes
  bool m_tunnelling = false;   // the CONNECT request is out, its answer not in

  bool m_running = false;
  quint64 m_generation = 0;
  QByteArray m_head;  // until sent
  QByteArray m_body;  // until enciphered
  Repeat m_repeat = Repeat::Never;
  // The request went into a kept connection, and has not gone again over a new one.
  bool m_onKeptConnection = false;
  // A request that may be repeated, once sent into a kept connection, until its answer starts.
  QByteArray m_sentHead;
  QByteArray m_sentBody;
  Finished m_done;
  Result m_result;
  std::optional<HttpAnswerReader> m_reader;
};

HttpsPost::HttpsPost(QList<QSslCertificate> authorities, bool systemStore)
    : m_connection(std::make_unique<Connection>(std::move(authorities), systemStore)) {}

HttpsPost::~HttpsPost() = default;

void HttpsPost::post(const QUrl& url, const QList<std::pair<QByteArray, QByteArray>>& fields,
                     QByteArray body, Finished done, Repeat repeat) {
  m_connection->post(url, fields, std::move(body), std::move(done), repeat);
}

void HttpsPost::abort() { m_connection->abort(); }

bool HttpsPost::isRunning() const { return m_connection->isRunning(); }

void HttpsPost::setTimeout(std::chrono::milliseconds timeout) { m_connection->m_timeout = timeout; }

void HttpsPost::setAnswerDeadline(std::chrono::milliseconds deadline) {
  m_connection->m_answerDeadline = deadline;
}

void HttpsPost::setMaximumAnswerSize(qint64 bytes) { m_connection->m_maximumAnswerSize = bytes; }

int timeOutRunningHttpsPosts() {
  int ended = 0;
  // A result is delivered from the event loop, never here: the list does not change meanwhile.
  for (TimeOutTarget* connection : connectionsOfThisThread())
    if (connection->timeOutIfRunning()) ++ended;
  return ended;
}

}  // namespace kvp
