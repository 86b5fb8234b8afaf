#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QtCore/QByteArray>
#include <QtCore/QDir>
#include <QtCore/QList>
#include <QtCore/QTemporaryDir>
#include <QtNetwork/QSslCertificate>
#include <QtNetwork/QSslConfiguration>

#include "TestEnvironment.h"

#include <atomic>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

// A quote service on loopback with scripted answers over TLS (quotes are only fetched from https
// addresses), on its own thread (the manager blocks the main thread while it waits). It shows
// the test server certificate of tests/support/make_test_certs.sh, whose authority it adds to
// the default TLS configuration while it lives (the managers made meanwhile take it), so the
// program's ordinary certificate checks accept it. Each
// request's first line is recorded; the current answer is sent as raw bytes and the connection
// closed, or, when silent, the connection is held open without an answer until the server stops.
class QuoteServer {
 public:
  // https://127.0.0.1:<port>
  QString address() const { return QStringLiteral("https://127.0.0.1:%1").arg(m_port); }

  QuoteServer() {
    const QString certificates = certificateFolder();
    if (!certificates.isEmpty()) {
      QSslConfiguration configuration = m_previousDefault;
      configuration.addCaCertificates(
          QSslCertificate::fromPath(QDir(certificates).filePath(QStringLiteral("ca.pem"))));
      QSslConfiguration::setDefaultConfiguration(configuration);
    }
    m_context = SSL_CTX_new(TLS_server_method());
    if (m_context && !certificates.isEmpty()) {
      SSL_CTX_use_certificate_chain_file(
          m_context, QDir(certificates).filePath(QStringLiteral("server.pem")).toLocal8Bit());
      SSL_CTX_use_PrivateKey_file(
          m_context, QDir(certificates).filePath(QStringLiteral("server.key")).toLocal8Bit(),
          SSL_FILETYPE_PEM);
    }
    m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
    const int yes = 1;
    ::setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(m_listener, 16);
    socklen_t length = sizeof address;
    ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
    m_port = ntohs(address.sin_port);
    m_thread = std::thread([this] { run(); });
  }
  ~QuoteServer() {
    m_stop = true;
    m_thread.join();
    for (std::thread& worker : m_workers) worker.join();
    ::close(m_listener);
    for (const auto& [ssl, fd] : m_held) {
      SSL_free(ssl);
      ::close(fd);
    }
    SSL_CTX_free(m_context);
    QSslConfiguration::setDefaultConfiguration(m_previousDefault);
  }
  QuoteServer(const QuoteServer&) = delete;
  QuoteServer& operator=(const QuoteServer&) = delete;

  int port() const { return m_port; }

  // An HTTP/1.1 answer with the given status line tail, body and extra header lines.
  static QByteArray http(const QByteArray& status, const QByteArray& body,
                         const QByteArray& headers = {}) {
    return "HTTP/1.1 " + status +
           "\r\nContent-Type: text/csv\r\nContent-Length: " + QByteArray::number(body.size()) +
           "\r\nConnection: close\r\n" + headers + "\r\n" + body;
  }
  void answer(const QByteArray& raw) {
    std::lock_guard lock(m_mutex);
    m_answer = raw;
    m_silent = false;
  }
  void beSilent() {
    std::lock_guard lock(m_mutex);
    m_silent = true;
  }
  int requestCount() const {
    std::lock_guard lock(m_mutex);
    return int(m_requests.size());
  }
  QList<QByteArray> requests() const {
    std::lock_guard lock(m_mutex);
    return m_requests;
  }

 private:
  void run() {
    while (!m_stop) {
      pollfd p{m_listener, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      const int fd = ::accept(m_listener, nullptr, nullptr);
      if (fd < 0) continue;
      // Each connection on its own thread: the exchange-rate manager waits for its answer on the
      // main thread, which the stock's connection needs for its handshake, so one at a time
      // made the two wait for each other until a time-out on a loaded machine.
      m_workers.emplace_back([this, fd] { serve(fd); });
    }
  }
  // The test certificates, made once per program.
  static QString certificateFolder() {
    static QTemporaryDir dir;
    static const bool made = kvtest::copyTestCertificates(dir.path());
    return made ? dir.path() : QString();
  }
  void serve(int fd) {
    // A client that stops talking cannot hold the server (and the test's end) forever.
    const timeval limit{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    SSL* ssl = SSL_new(m_context);
    SSL_set_fd(ssl, fd);
    if (SSL_accept(ssl) != 1) {
      ERR_clear_error();
      SSL_free(ssl);
      ::close(fd);
      return;
    }
    QByteArray request;
    char buffer[2048];
    while (!request.contains("\r\n\r\n") && !m_stop) {
      const int n = SSL_read(ssl, buffer, sizeof buffer);
      if (n <= 0) break;
      request.append(buffer, n);
    }
    QByteArray raw;
    bool silent = false;
    {
      std::lock_guard lock(m_mutex);
      m_requests.append(request.left(request.indexOf("\r\n")));
      raw = m_answer;
      silent = m_silent;
    }
    if (silent) {
      std::lock_guard lock(m_mutex);
      m_held.emplace_back(ssl, fd);
      return;
    }
    for (qsizetype sent = 0; sent < raw.size();) {
      const int n = SSL_write(ssl, raw.constData() + sent, int(raw.size() - sent));
      if (n <= 0) break;
      sent += n;
    }
    SSL_shutdown(ssl);
    SSL_free(ssl);
    ERR_clear_error();
    ::close(fd);
  }

  QSslConfiguration m_previousDefault = QSslConfiguration::defaultConfiguration();
  SSL_CTX* m_context = nullptr;
  int m_listener = -1;
  int m_port = 0;
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
  std::vector<std::thread> m_workers;  // the server thread's, joined at the end
  mutable std::mutex m_mutex;
  QByteArray m_answer;
  bool m_silent = false;
  QList<QByteArray> m_requests;
  std::vector<std::pair<SSL*, int>> m_held;  // silent connections, under the mutex until the end
};
