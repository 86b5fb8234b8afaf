#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QMutex>
#include <QtCore/QString>
#include <QtNetwork/QSslCertificate>
#include <QtNetwork/QSslKey>

#include <functional>
#include <memory>

class QThread;
class OfxTestServerWorker;

// An OFX server for tests: HTTPS on 127.0.0.1 (port 0), on a thread of its own. It records each
// POST and answers from a script; an answer may be held until released. Certificates come from
// tests/support/make_test_certs.sh.
class OfxTestServer {
 public:
  struct Request {
    QByteArray path;
    QByteArray contentType;
    QByteArray body;
  };
  struct Answer {
    QByteArray body;
    int status = 200;
    bool hold = false;         // sent only at release()
    QByteArray location = {};  // a "Location" header when not empty
    // From 0 on: only that many bytes of the body follow the head (which gives the whole
    // length), then the connection is reset.
    qsizetype cutAfter = -1;
    // Without "Connection: close", though the connection is closed right behind the answer (as
    // load balancers and idle limits do).
    bool closesUnannounced = false;
    // Without "Connection: close", and the connection stays for the next request.
    bool keepsConnection = false;
    // Not answered: the connection ends at once (as when an idle limit closed it while the
    // request was on its way).
    bool dropsConnection = false;
  };
  using Script = std::function<Answer(const Request&)>;

  // Serves with `<certName>.pem/.key` of `certDir`.
  OfxTestServer(const QString& certDir, const QString& certName, Script script);
  ~OfxTestServer();

  quint16 port() const { return port_; }
  // "https://127.0.0.1:<port><path>".
  QString url(const QString& path = QStringLiteral("/ofx")) const;
  QList<Request> requests() const;
  int requestCount() const;
  // TCP connections accepted so far.
  int connectionCount() const;
  // Sends every held answer.
  void release();
  void setScript(Script script);

  // Makes the test certificates once per process (empty when openssl or the script is missing).
  static QString certificateFolder();

 private:
  friend class OfxTestServerWorker;
  Answer answerFor(const Request& request);
  void noteConnection();

  mutable QMutex mutex_;
  Script script_;
  QList<Request> requests_;
  int connections_ = 0;
  quint16 port_ = 0;
  std::unique_ptr<QThread> thread_;
  std::unique_ptr<OfxTestServerWorker> worker_;  // lives on thread_ while it runs
};
