#include "HttpsPost.h"

#include "HttpAnswerReader.h"
#include "OpenSslHandle.h"
#include "SecureBuffer.h"

#include <QtCore/QObject>
#include <QtCore/QTimer>
#include <QtNetwork/QHostAddress>
#include <QtNetwork/QTcpSocket>

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <optional>

namespace kvp {

namespace {

using SslContextPtr = OpenSslHandle<SSL_CTX, SSL_CTX_free>;
using SslPtr = OpenSslHandle<SSL, SSL_free>;

constexpr qint64 kDefaultMaximumAnswerSize = qint64(64) * 1024 * 1024;

QString lastOpenSslReason() {
  const unsigned long code = ERR_peek_last_error();
  const char* reason = code ? ERR_reason_error_string(code) : nullptr;
  return reason ? QString::fromLatin1(reason) : QStringLiteral("protocol error");
}

}  // namespace

class HttpsPost::Connection {
 public:
  Connection(QList<QSslCertificate> authorities, bool systemStore)
      : m_authorities(std::move(authorities)),
        m_systemStore(systemStore),
        m_alive(std::make_shared<bool>(true)) {
    m_timer.setSingleShot(true);
    QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] {
      finish(failure(Failure::TimedOut, QStringLiteral("The server did not answer in time.")));
    });
  }

  ~Connection() {
    *m_alive = false;
    wipeRequest();
    dropSocket();
    m_retired.reset();
  }

  void post(const QUrl& url, const QList<std::pair<QByteArray, QByteArray>>& fields,
            QByteArray body, Finished done) {
    abort();
    m_retired.reset();
    m_body = std::move(body);
    m_done = std::move(done);
    m_running = true;
    ++m_generation;
    m_result = Result();
    m_reader.emplace(m_maximumAnswerSize);
    touch();

    const QString host = url.host(QUrl::FullyEncoded);
    const quint16 port = quint16(url.port(443));
    if (url.scheme().compare(u"https", Qt::CaseInsensitive) != 0 || host.isEmpty()) {
      finish(
          failure(Failure::CannotConnect, QStringLiteral("The address is not an https address.")));
      return;
    }
    QByteArray target = url.path(QUrl::FullyEncoded).toLatin1();
    if (target.isEmpty()) target = "/";
    if (url.hasQuery()) target += '?' + url.query(QUrl::FullyEncoded).toLatin1();
    QByteArray hostField = host.toLatin1();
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
    if (m_socket && m_secured && m_host == host && m_port == port &&
        m_socket->state() == QAbstractSocket::ConnectedState) {
      m_result.secured = true;
      sendRequest();
      return;
    }
    dropSocket();
    m_host = host;
    m_port = port;
    m_socket = std::make_unique<QTcpSocket>();
    QTcpSocket* socket = m_socket.get();
    QObject::connect(socket, &QTcpSocket::connected, &m_timer, [this] { startTls(); });
    QObject::connect(socket, &QTcpSocket::readyRead, &m_timer, [this] { received(); });
    QObject::connect(socket, &QTcpSocket::bytesWritten, &m_timer, [this] { touch(); });
    QObject::connect(socket, &QTcpSocket::disconnected, &m_timer, [this] { ended(); });
    QObject::connect(socket, &QTcpSocket::errorOccurred, &m_timer,
                     [this](QAbstractSocket::SocketError error) { socketFailed(error); });
    socket->connectToHost(host, port);
  }

  void abort() {
    ++m_generation;
    if (!m_running) return;
    m_running = false;
    m_timer.stop();
    wipeRequest();
    m_done = nullptr;
    // The connection's state is unknown in the middle of a request.
    dropSocket();
  }

  bool isRunning() const { return m_running; }
  std::chrono::milliseconds m_timeout{60000};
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
    const QByteArray host = m_host.toLatin1();
    X509_VERIFY_PARAM* check = SSL_get0_param(m_ssl.get());
    if (!QHostAddress(m_host).isNull()) {
      X509_VERIFY_PARAM_set1_ip_asc(check, host.constData());
    } else {
      SSL_set_tlsext_host_name(m_ssl.get(), host.constData());
      X509_VERIFY_PARAM_set_hostflags(check, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
      SSL_set1_host(m_ssl.get(), host.constData());
    }
    drive();
  }

  // Hands what arrived to TLS and goes on from where the connection stands.
  void received() {
    if (!m_socket) return;
    const QByteArray bytes = m_socket->readAll();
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
    wipeRequest();
    if (written) m_result.requestSent = true;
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
        if (m_reader->feed(QByteArrayView(buffer, got)) != HttpAnswerReader::State::Reading) {
          answerEnded();
          return;
        }
        continue;
      }
      const int error = SSL_get_error(m_ssl.get(), got);
      flush();  // a reply to a key update, an alert
      if (error == SSL_ERROR_WANT_READ) return;
      if (error == SSL_ERROR_ZERO_RETURN) {  // the server's close_notify
        ended();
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

  // The connection ended (the peer's close_notify, FIN or reset).
  void ended() {
    if (!m_running) {
      dropSocket();
      return;
    }
    if (m_socket && m_socket->bytesAvailable() > 0) {
      received();
      if (!m_running) return;
    }
    if (!m_secured) {
      finish(
          failure(Failure::NotSecured,
                  QStringLiteral("The server ended the connection while it was being secured.")));
      return;
    }
    if (m_reader->end() == HttpAnswerReader::State::Complete) {
      answerEnded();
      dropSocket();
      return;
    }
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
      ended();
      return;
    }
    const QString why = m_socket ? m_socket->errorString() : QString();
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
    SecureBuffer::wipe(m_body);
    m_head.clear();
  }

  // Closes the connection; its socket goes at the next request (it may be inside its own
  // signal now).
  void dropSocket() {
    m_ssl.reset();
    m_in = nullptr;
    m_out = nullptr;
    m_secured = false;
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

  std::unique_ptr<QTcpSocket> m_socket;
  std::unique_ptr<QTcpSocket> m_retired;
  SslPtr m_ssl;
  BIO* m_in = nullptr;   // owned by m_ssl
  BIO* m_out = nullptr;  // owned by m_ssl
  QString m_host;
  quint16 m_port = 0;
  bool m_secured = false;

  bool m_running = false;
  quint64 m_generation = 0;
  QByteArray m_head;  // until sent
  QByteArray m_body;  // until enciphered
  Finished m_done;
  Result m_result;
  std::optional<HttpAnswerReader> m_reader;
};

HttpsPost::HttpsPost(QList<QSslCertificate> authorities, bool systemStore)
    : m_connection(std::make_unique<Connection>(std::move(authorities), systemStore)) {}

HttpsPost::~HttpsPost() = default;

void HttpsPost::post(const QUrl& url, const QList<std::pair<QByteArray, QByteArray>>& fields,
                     QByteArray body, Finished done) {
  m_connection->post(url, fields, std::move(body), std::move(done));
}

void HttpsPost::abort() { m_connection->abort(); }

bool HttpsPost::isRunning() const { return m_connection->isRunning(); }

void HttpsPost::setTimeout(std::chrono::milliseconds timeout) { m_connection->m_timeout = timeout; }

void HttpsPost::setMaximumAnswerSize(qint64 bytes) { m_connection->m_maximumAnswerSize = bytes; }

}  // namespace kvp
