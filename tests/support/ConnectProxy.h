/*
 * Listens on a loopback port and answers CONNECT requests, so a test can point a client at it and
 * read afterwards what the client asked for. One thread accepts connections, and each connection
 * gets a thread of its own that reads the head, records it, then refuses or relays bytes. The
 * test's thread shares the recorded heads and the refusal with them under one mutex. A refusal has
 * to be set before the request it is meant for has been read.
 */
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QString>

#include <atomic>
#include <list>
#include <mutex>
#include <thread>

// An HTTP proxy for the tests, on 127.0.0.1 and threads of its own: it takes CONNECT requests,
// writes down each request's head, and tunnels to the port asked for on 127.0.0.1 whatever host
// is named (it "resolves" every name to loopback), or refuses with the status line given.
class ConnectProxy {
 public:
  ConnectProxy() {
    m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
    const int yes = 1;
    ::setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(m_listener, 16);
    // The address was bound with port 0, so the kernel picked a free port; getsockname is what
    // tells which one.
    socklen_t length = sizeof address;
    ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
    m_port = ntohs(address.sin_port);
    m_thread = std::thread([this] { run(); });
  }
  ~ConnectProxy() {
    // The loops poll for at most 20 ms at a time, so they see this flag soon even when no byte
    // arrives.
    m_stop = true;
    m_thread.join();
    // Safe to walk without a lock only after the accepting thread has been joined, since nothing
    // adds to the list from then on.
    for (std::thread& tunnel : m_tunnels) tunnel.join();
    ::close(m_listener);
  }
  ConnectProxy(const ConnectProxy&) = delete;
  ConnectProxy& operator=(const ConnectProxy&) = delete;

  int port() const { return m_port; }
  // "http://127.0.0.1:<port>", for "https_proxy".
  QString url() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }
  // Every CONNECT is answered with `statusLine` ("HTTP/1.1 403 Forbidden") and closed.
  void refuse(const QByteArray& statusLine) {
    std::lock_guard lock(m_mutex);
    m_refusal = statusLine;
  }
  // The head of each request, in order.
  QList<QByteArray> heads() const {
    std::lock_guard lock(m_mutex);
    return m_heads;
  }
  QList<QByteArray> requestLines() const {
    QList<QByteArray> lines;
    for (const QByteArray& head : heads()) lines.append(head.left(head.indexOf("\r\n")));
    return lines;
  }

 private:
  void run() {
    while (!m_stop) {
      pollfd p{m_listener, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      const int fd = ::accept(m_listener, nullptr, nullptr);
      if (fd >= 0) m_tunnels.emplace_back([this, fd] { serve(fd); });
    }
  }
  void serve(int client) {
    QByteArray head;
    char buffer[16384];
    // A head may come in several pieces, so reading goes on until the blank line, the client's end
    // or the stop.
    while (!head.contains("\r\n\r\n") && !m_stop) {
      pollfd p{client, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      head.append(buffer, n);
    }
    QByteArray refusal;
    {
      // The head is stored before any answer is sent, so a client that has its answer finds its
      // request in heads().
      std::lock_guard lock(m_mutex);
      m_heads.append(head.left(head.indexOf("\r\n\r\n")));
      refusal = m_refusal;
    }
    // "CONNECT host:port HTTP/1.1"
    const QByteArray target = head.split(' ').value(1);
    // "CONNECT example.org:8443 HTTP/1.1" gives the target "example.org:8443" and port 8443; the
    // last colon counts, as an IPv6 host has colons of its own.
    const int port = target.mid(target.lastIndexOf(':') + 1).toInt();
    const int server = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(quint16(port));
    // The connect comes last in the condition, so a refused request never reaches the server. With
    // no refusal set, another method or a failed connect is answered with 502.
    if (!head.startsWith("CONNECT ") || !refusal.isEmpty() ||
        ::connect(server, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      const QByteArray answer =
          (refusal.isEmpty() ? QByteArray("HTTP/1.1 502 Bad Gateway") : refusal) +
          "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
      ::send(client, answer.constData(), size_t(answer.size()), MSG_NOSIGNAL);
      ::close(server);
      ::close(client);
      return;
    }
    const QByteArray established = "HTTP/1.1 200 Connection established\r\n\r\n";
    ::send(client, established.constData(), size_t(established.size()), MSG_NOSIGNAL);
    // Either way until one side ends; its end is passed on.
    const QByteArray early = head.mid(head.indexOf("\r\n\r\n") + 4);
    // Bytes read together with the head already belong to the tunnel and would be lost if not
    // passed on here.
    if (!early.isEmpty()) ::send(server, early.constData(), size_t(early.size()), MSG_NOSIGNAL);
    pollfd both[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
    while (!m_stop) {
      if (::poll(both, 2, 20) <= 0) continue;
      bool ended = false;
      for (int i = 0; i < 2; ++i) {
        // A hang-up or error also leads to recv, whose result of 0 or less ends the tunnel.
        if (!(both[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        const ssize_t n = ::recv(both[i].fd, buffer, sizeof buffer, 0);
        if (n <= 0) {
          ended = true;
          break;
        }
        ::send(both[1 - i].fd, buffer, size_t(n), MSG_NOSIGNAL);
      }
      if (ended) break;
    }
    ::close(server);
    ::close(client);
  }

  int m_listener = -1;
  int m_port = 0;
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
  std::list<std::thread> m_tunnels;  // only the accepting thread adds
  mutable std::mutex m_mutex;
  // Empty means tunnel; m_mutex guards this and m_heads.
  QByteArray m_refusal;
  QList<QByteArray> m_heads;
};
