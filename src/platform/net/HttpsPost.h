#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QUrl>
#include <QtNetwork/QSslCertificate>

#include <chrono>
#include <functional>
#include <memory>
#include <utility>

namespace kvp {

// HTTPS POSTs whose bodies carry secrets (a bank PIN, a sign-on password). The body's plain text
// stands only in the caller's buffer, which is wiped once enciphered, and in OpenSSL's record
// buffer, which is enciphered in place: TLS runs on memory buffers of our own over a TCP socket,
// so no network layer keeps a plain copy of the request. The server's chain is checked against
// the trusted authorities and its name against the address's host; any fault ends the request
// before a byte of it is sent. One request at a time; the connection is kept for the next request
// to the same host and port while the server allows it, and looked at before it is used again:
// one that ended or holds unasked bytes while idle is replaced by a new one. A request goes out
// twice only when its caller allows it (see Repeat); otherwise a kept connection that ends
// without an answer fails the request. An answer must be whole within a deadline after the
// request went out, however steadily its bytes come. An answer framed by the connection's end is
// whole only after the server's close_notify. The proxy of the
// environment ("https_proxy", "all_proxy", "no_proxy"; see HttpsProxy) carries the connection
// through an HTTP CONNECT tunnel.
//
// Lives on the thread that made it, whose event loop must run. Not copyable. Results are
// delivered from the event loop, never inside `post`, so a receiver may post again or destroy
// the poster; destroying it or calling `abort` ends a running request without a result.
class HttpsPost {
 public:
  enum class Failure {
    None,
    HostNotFound,         // the name does not resolve
    CannotConnect,        // refused, unreachable, ...
    NotSecured,           // the TLS handshake failed for another reason than trust
    Untrusted,            // the server's certificate chain or name was refused
    TimedOut,             // nothing moved within the time-out
    ClosedWithoutAnswer,  // the request went out, the connection ended before any answer
    ConnectionLost,       // the connection ended inside the answer
    BadAnswer,            // not HTTP, or framed in a way that cannot be read
    AnswerTooLarge,       // over the maximum answer size
    AnswerTooSlow,        // not whole within the answer deadline
  };

  // Whether a request may go out a second time. A server may close a kept connection while the
  // request is on its way to it, and then never sees the request. `OnKeptConnectionEnd`: when a
  // kept connection the request was written into ends before any byte of the answer came, the
  // request goes once more over a new connection, as established HTTP clients do. Only a request
  // whose second arrival does no harm (a query, never an order) may say so; the body then stays
  // in memory until the answer starts.
  enum class Repeat { Never, OnKeptConnectionEnd };

  struct Result {
    Failure failure = Failure::None;
    // What went wrong, in one sentence; empty without a failure.
    QString description;
    // Whether the secure connection stood (a new one set up or a kept one used) before the end.
    bool secured = false;
    // Whether any of the request went to the server: when set and the answer did not come whole,
    // the server may have received and acted on the request.
    bool requestSent = false;
    int status = 0;  // the HTTP status; 0 without an answer
    QByteArray reasonPhrase;
    QByteArray body;
  };
  using Finished = std::function<void(Result)>;
  // The domain of the errors that carry a failure: "NSURLErrorDomain".
  static QString errorDomain() { return QStringLiteral("NSURLErrorDomain"); }

  // Trusts `authorities`, and the system's store of authorities when `systemStore`.
  HttpsPost(QList<QSslCertificate> authorities, bool systemStore);
  ~HttpsPost();
  HttpsPost(const HttpsPost&) = delete;
  HttpsPost& operator=(const HttpsPost&) = delete;

  // Posts `body` to `url` (an "https" address with a host) with the header fields given
  // ("Host", "Content-Length" and "User-Agent" are set here; no "Connection", so HTTP/1.1 keeps
  // the connection unless the server closes it). The body is wiped once it is
  // enciphered (with `Repeat::OnKeptConnectionEnd`: once the answer starts) or the request ends,
  // whichever comes first; the caller keeps no copy. `done` is called once, from the event loop.
  // A request still running is dropped first, unheard. An address with an IPv6 zone
  // ("[fe80::1%25eth0]") goes out through that interface.
  void post(const QUrl& url, const QList<std::pair<QByteArray, QByteArray>>& fields,
            QByteArray body, Finished done, Repeat repeat = Repeat::Never);
  // Ends the running request and the connection; nothing is reported.
  void abort();
  bool isRunning() const;

  // Nothing received or sent for this long ends the request (default 60 s).
  void setTimeout(std::chrono::milliseconds timeout);
  // An answer not whole this long after its request went out fails as `AnswerTooSlow`
  // (default 120 s); the request was sent.
  void setAnswerDeadline(std::chrono::milliseconds deadline);
  // Answers with a larger body fail (default 64 MiB).
  void setMaximumAnswerSize(qint64 bytes);

 private:
  class Connection;
  std::unique_ptr<Connection> m_connection;
};

}  // namespace kvp
