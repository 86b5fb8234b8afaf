#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QtCore/QByteArray>
#include <QtCore/QList>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

// A quote service on loopback with scripted answers, on its own thread (the manager blocks the
// main thread while it waits). Each request's first line is recorded; the current answer is
// sent as raw bytes and the connection closed, or, when silent, the connection is held open
// without an answer until the server stops.
class QuoteServer {
 public:
  QuoteServer() {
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
    ::close(m_listener);
    for (const int fd : m_held) ::close(fd);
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
      serve(fd);
    }
  }
  void serve(int fd) {
    QByteArray request;
    char buffer[2048];
    while (!request.contains("\r\n\r\n") && !m_stop) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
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
      m_held.push_back(fd);
      return;
    }
    for (qsizetype sent = 0; sent < raw.size();) {
      const ssize_t n = ::send(fd, raw.constData() + sent, size_t(raw.size() - sent), MSG_NOSIGNAL);
      if (n <= 0) break;
      sent += n;
    }
    ::shutdown(fd, SHUT_WR);
    ::close(fd);
  }

  int m_listener = -1;
  int m_port = 0;
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
  mutable std::mutex m_mutex;
  QByteArray m_answer;
  bool m_silent = false;
  QList<QByteArray> m_requests;
  std::vector<int> m_held;  // silent connections, server thread only until the end
};
