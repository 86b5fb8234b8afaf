#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <linux/sockios.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <net/if.h>
#include <unistd.h>

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QString>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

// A server for the tests over TLS, on loopback and its own thread: it shows the certificate and
// key it is given (made by tests/support/make_test_certs.sh), records each request (head and
// body, read by Content-Length) and answers with the scripted raw bytes, then ends the connection
// as `setEnding` says. Refused handshakes are counted and never answered. It can also end a kept
// connection when the next request comes on it (`setOnReuse`) and send its answer slowly
// (`setTrickle`).
class TlsLoopbackServer {
 public:
  enum class Ending {
    CloseNotify,  // close_notify, then the TCP connection closed
    Fin,          // the TCP connection closed without close_notify
    Reset,        // the TCP connection reset
    KeepOpen,     // the next request is read on the same connection
  };

  // On 127.0.0.1, or on ::1 when `ipv6`.
  TlsLoopbackServer(const QString& certificateFile, const QString& keyFile, bool ipv6 = false)
      : TlsLoopbackServer(certificateFile, keyFile, ipv6 ? QStringLiteral("::1") : QString(),
                          QString()) {}
  // On the IPv6 address `ipv6Address` of the interface `zone` (a link-local one needs it), or on
  // 127.0.0.1 when the address is empty.
  TlsLoopbackServer(const QString& certificateFile, const QString& keyFile,
                    const QString& ipv6Address, const QString& zone) {
    const bool ipv6 = !ipv6Address.isEmpty();
    m_context = SSL_CTX_new(TLS_server_method());
    m_ready = m_context &&
              SSL_CTX_use_certificate_chain_file(m_context,
                                                 certificateFile.toLocal8Bit().constData()) == 1 &&
              SSL_CTX_use_PrivateKey_file(m_context, keyFile.toLocal8Bit().constData(),
                                          SSL_FILETYPE_PEM) == 1;
    m_listener = ::socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM, 0);
    const int yes = 1;
    ::setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    if (ipv6) {
      sockaddr_in6 address{};
      address.sin6_family = AF_INET6;
      m_ready = m_ready &&
                ::inet_pton(AF_INET6, ipv6Address.toLatin1().constData(), &address.sin6_addr) == 1;
      if (!zone.isEmpty()) address.sin6_scope_id = ::if_nametoindex(zone.toLatin1().constData());
      m_ready =
          m_ready && ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
      ::listen(m_listener, 16);
      socklen_t length = sizeof address;
      ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
      m_port = ntohs(address.sin6_port);
    } else {
      sockaddr_in address{};
      address.sin_family = AF_INET;
      address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
      ::listen(m_listener, 16);
      socklen_t length = sizeof address;
      ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
      m_port = ntohs(address.sin_port);
    }
    m_thread = std::thread([this] { run(); });
  }
  ~TlsLoopbackServer() {
    m_stop = true;
    m_thread.join();
    ::close(m_listener);
    SSL_CTX_free(m_context);
  }
  TlsLoopbackServer(const TlsLoopbackServer&) = delete;
  TlsLoopbackServer& operator=(const TlsLoopbackServer&) = delete;

  bool ready() const { return m_ready; }
  int port() const { return m_port; }
  void answer(const QByteArray& raw) {
    std::lock_guard lock(m_mutex);
    m_answer = raw;
  }
  // An HTTP 200 answer carrying `body`.
  static QByteArray httpOk(const QByteArray& body) {
    return "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " +
           QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
  }
  // An answer that keeps the connection (no "Connection: close").
  static QByteArray httpKeptOk(const QByteArray& body) {
    return "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " +
           QByteArray::number(body.size()) + "\r\n\r\n" + body;
  }
  // Holds every answer back (for the time-out case).
  void setSilent(bool silent) { m_silent = silent; }
  // A request that comes on a connection that already carried one is recorded, answered with
  // `partial` alone (nothing when empty) and its connection ended as `ending` says: the server
  // closed it as the request was on its way, or inside its answer.
  void setOnReuse(const QByteArray& partial, Ending ending) {
    std::lock_guard lock(m_mutex);
    m_onReuse = true;
    m_reusePartial = partial;
    m_reuseEnding = ending;
  }
  // Sends each answer in pieces of `pieceSize` bytes (each its own record), `interval` apart.
  void setTrickle(std::chrono::milliseconds interval, qsizetype pieceSize) {
    std::lock_guard lock(m_mutex);
    m_trickleInterval = interval;
    m_tricklePiece = pieceSize;
  }
  void setEnding(Ending ending) { m_ending = ending; }
  // Sent as a TLS record of its own right behind each answer, in the same TCP segment.
  void setExtraRecord(const QByteArray& record) {
    std::lock_guard lock(m_mutex);
    m_extra = record;
  }
  QList<QByteArray> requests() const {
    std::lock_guard lock(m_mutex);
    return m_requests;
  }
  // The first line of each request.
  QList<QByteArray> requestLines() const {
    QList<QByteArray> lines;
    for (const QByteArray& request : requests())
      lines.append(request.left(request.indexOf("\r\n")));
    return lines;
  }
  // The bodies of the requests, in order.
  QList<QByteArray> requestBodies() const {
    QList<QByteArray> bodies;
    for (const QByteArray& request : requests()) {
      const qsizetype end = request.indexOf("\r\n\r\n");
      bodies.append(end < 0 ? QByteArray() : request.mid(end + 4));
    }
    return bodies;
  }
  int refusedHandshakes() const { return m_refused; }
  int connections() const { return m_connections; }

 private:
  void run() {
    while (!m_stop) {
      pollfd p{m_listener, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      const int fd = ::accept(m_listener, nullptr, nullptr);
      if (fd < 0) continue;
      ++m_connections;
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
    for (bool first = true; serveRequest(fd, ssl, first) && m_ending == Ending::KeepOpen && !m_stop;
         first = false) {
    }
    SSL_free(ssl);
    ERR_clear_error();
  }
  // Reads one request and answers it; false when the client went. The first request of a
  // connection is recorded and answered even when the client sent nothing.
  bool serveRequest(int fd, SSL* ssl, bool first) {
    QByteArray request;
    char buffer[16384];
    qsizetype wanted = -1;
    while (wanted < 0 || request.size() < wanted) {
      const int n = SSL_read(ssl, buffer, sizeof buffer);
      if (n <= 0) break;
      request.append(buffer, n);
      const qsizetype end = request.indexOf("\r\n\r\n");
      if (wanted < 0 && end >= 0) {
        const QByteArray head = request.left(end).toLower();
        const qsizetype at = head.indexOf("content-length:");
        const qsizetype length =
            at < 0 ? 0
                   : head.mid(at + 15, head.indexOf("\r\n", at) - at - 15).trimmed().toLongLong();
        wanted = end + 4 + length;
      }
    }
    if (request.isEmpty() && !first) return false;
    QByteArray raw;
    QByteArray extra;
    bool dropped = false;
    Ending ending = m_ending;
    std::chrono::milliseconds trickleInterval{0};
    qsizetype tricklePiece = 0;
    {
      std::lock_guard lock(m_mutex);
      m_requests.append(request);
      raw = m_answer;
      extra = m_extra;
      dropped = m_onReuse && !first;
      if (dropped) {
        raw = m_reusePartial;
        extra.clear();
        ending = m_reuseEnding;
      }
      trickleInterval = m_trickleInterval;
      tricklePiece = m_tricklePiece;
    }
    if (tricklePiece > 0) {
      for (qsizetype sent = 0; sent < raw.size() && !m_stop; sent += tricklePiece) {
        const QByteArray piece = raw.mid(sent, tricklePiece);
        if (SSL_write(ssl, piece.constData(), int(piece.size())) <= 0) return false;
        pollfd p{fd, POLLIN, 0};
        // A client that gave up closes the connection: the trickle ends with it.
        if (::poll(&p, 1, int(trickleInterval.count())) > 0) return false;
      }
      return m_ending == Ending::KeepOpen;
    }
    if (m_silent) {
      while (!m_stop) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 20) > 0) break;  // the client gave up
      }
      return false;
    }
    // The answer, its extra record and the connection's end leave together, as one segment:
    // the client finds them all at once.
    const int on = 1;
    const int off = 0;
    ::setsockopt(fd, IPPROTO_TCP, TCP_CORK, &on, sizeof on);
    for (const QByteArray& record : {raw, extra}) {
      for (qsizetype sent = 0; sent < record.size();) {
        const int n = SSL_write(ssl, record.constData() + sent, int(record.size() - sent));
        if (n <= 0) break;
        sent += n;
      }
    }
    if (ending == Ending::CloseNotify) SSL_shutdown(ssl);
    ::setsockopt(fd, IPPROTO_TCP, TCP_CORK, &off, sizeof off);
    if (request.isEmpty()) return false;
    if (ending == Ending::Reset) {
      // A reset drops what the client has not taken yet: it comes once the answer is there.
      int unsent = 1;
      for (int i = 0; i < 2000 && ::ioctl(fd, SIOCOUTQ, &unsent) == 0 && unsent > 0; ++i)
        ::poll(nullptr, 0, 1);
      const linger abortive{1, 0};
      ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
    }
    if (ending == Ending::Fin || ending == Ending::CloseNotify) ::shutdown(fd, SHUT_WR);
    return !dropped;
  }

  SSL_CTX* m_context = nullptr;
  bool m_ready = false;
  int m_listener = -1;
  int m_port = 0;
  std::atomic<bool> m_stop{false};
  std::atomic<bool> m_silent{false};
  std::atomic<Ending> m_ending{Ending::CloseNotify};
  std::atomic<int> m_refused{0};
  std::atomic<int> m_connections{0};
  std::thread m_thread;
  mutable std::mutex m_mutex;
  QByteArray m_answer;
  QByteArray m_extra;
  bool m_onReuse = false;
  QByteArray m_reusePartial;
  Ending m_reuseEnding = Ending::Fin;
  std::chrono::milliseconds m_trickleInterval{0};
  qsizetype m_tricklePiece = 0;
  QList<QByteArray> m_requests;
};
