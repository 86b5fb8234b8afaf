/*
 * Runs a small TLS server on OpenSSL that takes one connection at a time and one request per
 * connection. The constructor loads the certificate, binds a port picked by the system and starts
 * the thread, where run() waits for clients and passes each to serve(). The test's thread and the
 * server's share the answer and the request list under a mutex, and the stop flag and the refusal
 * count as atomics. Set the answer before the client connects, because serve() sends whatever is
 * set once it has read the request.
 */
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QString>

#include <atomic>
#include <mutex>
#include <thread>

// The quote service of the tests over TLS, on loopback and its own thread: it shows the
// certificate and key it is given (files made by tests/support/make_test_certs.sh), records the
// first line of each request and answers with the scripted raw bytes. Handshakes the client
// refuses are counted, never answered.
class TlsQuoteServer {
 public:
  TlsQuoteServer(const QString& certificateFile, const QString& keyFile) {
    m_context = SSL_CTX_new(TLS_server_method());
    // A failed load is only remembered here and the thread starts anyway, so callers have to ask
    // ready() first.
    m_ready = m_context &&
              SSL_CTX_use_certificate_chain_file(m_context,
                                                 certificateFile.toLocal8Bit().constData()) == 1 &&
              SSL_CTX_use_PrivateKey_file(m_context, keyFile.toLocal8Bit().constData(),
                                          SSL_FILETYPE_PEM) == 1;
    m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
    const int yes = 1;
    ::setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    // The port stays zero, which lets the system choose a free one; getsockname() below reads back
    // which.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(m_listener, 16);
    socklen_t length = sizeof address;
    ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
    m_port = ntohs(address.sin_port);
    // Started last, since run() uses the listener and the context, and serve() the mutex.
    m_thread = std::thread([this] { run(); });
  }
  ~TlsQuoteServer() {
    // The thread uses the listener and the context until it is joined, so both are released only
    // afterwards.
    m_stop = true;
    m_thread.join();
    ::close(m_listener);
    SSL_CTX_free(m_context);
  }
  TlsQuoteServer(const TlsQuoteServer&) = delete;
  TlsQuoteServer& operator=(const TlsQuoteServer&) = delete;

  bool ready() const { return m_ready; }
  int port() const { return m_port; }
  void answer(const QByteArray& raw) {
    std::lock_guard lock(m_mutex);
    m_answer = raw;
  }
  QList<QByteArray> requests() const {
    std::lock_guard lock(m_mutex);
    return m_requests;
  }
  int refusedHandshakes() const { return m_refused; }

 private:
  void run() {
    while (!m_stop) {
      pollfd p{m_listener, POLLIN, 0};
      // The 20 ms limit lets the loop see m_stop even when no client comes.
      if (::poll(&p, 1, 20) <= 0) continue;
      const int fd = ::accept(m_listener, nullptr, nullptr);
      if (fd < 0) continue;
      // A client that stops talking cannot hold the server (and the test's end) forever.
      const timeval limit{5, 0};
      ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
      ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
      serve(fd);
      ::close(fd);
    }
  }
  void serve(int fd) {
    SSL* ssl = SSL_new(m_context);
    SSL_set_fd(ssl, fd);
    if (SSL_accept(ssl) != 1) {
      ++m_refused;
      ERR_clear_error();
      SSL_free(ssl);
      return;
    }
    QByteArray request;
    char buffer[2048];
    // Reads up to the blank line that ends the headers; a close, an error or the 5 second limit
    // ends it earlier.
    while (!request.contains("\r\n\r\n")) {
      const int n = SSL_read(ssl, buffer, sizeof buffer);
      if (n <= 0) break;
      request.append(buffer, n);
    }
    QByteArray raw;
    {
      std::lock_guard lock(m_mutex);
      m_requests.append(request.left(request.indexOf("\r\n")));
      // Copied so that the sending below runs without the lock.
      raw = m_answer;
    }
    for (qsizetype sent = 0; sent < raw.size();) {
      const int n = SSL_write(ssl, raw.constData() + sent, int(raw.size() - sent));
      if (n <= 0) break;
      sent += n;
    }
    SSL_shutdown(ssl);
    SSL_free(ssl);
    ERR_clear_error();
  }

  SSL_CTX* m_context = nullptr;
  bool m_ready = false;
  int m_listener = -1;
  int m_port = 0;
  std::atomic<bool> m_stop{false};
  std::atomic<int> m_refused{0};
  std::thread m_thread;
  mutable std::mutex m_mutex;
  QByteArray m_answer;
  QList<QByteArray> m_requests;
};
