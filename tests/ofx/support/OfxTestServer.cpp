/*
 * Runs an HTTPS server on a thread of its own, so a test can block on its client while requests
 * are still answered. The worker holds the listening socket and the connections, and the owner
 * reaches it through invoked calls. Each connection gathers bytes until a request is whole and
 * passes it to answerFor(), which records it and asks the script; the answer is then written or
 * kept until release(). The requests, the connection count and the script are shared between the
 * threads under mutex_.
 */
#include "OfxTestServer.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QMutexLocker>
#include <QtCore/QPointer>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>
#include <QtNetwork/QSslConfiguration>
#include <QtNetwork/QSslServer>
#include <QtNetwork/QSslSocket>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <utility>

// The server's objects, living on the server thread.
class OfxTestServerWorker : public QObject {
 public:
  // server_ is a child of the worker so that moveToThread() takes it along.
  OfxTestServerWorker(OfxTestServer* owner, const QSslConfiguration& configuration)
      : owner_(owner), server_(this) {
    server_.setSslConfiguration(configuration);
    // Fires once the TLS handshake is done, so a connection that fails it is not counted. The loop
    // empties the queue, as several connections may be waiting.
    connect(&server_, &QSslServer::pendingConnectionAvailable, this, [this] {
      while (QTcpSocket* socket = server_.nextPendingConnection()) accept(socket);
    });
  }

  quint16 listen() { return server_.listen(QHostAddress::LocalHost, 0) ? server_.serverPort() : 0; }

  // Has to run on the server thread: the sockets are closed where they live, and moveToThread()
  // can only push an object away from its current thread. The handlers are disconnected before
  // abort() so that no request is answered during the shutdown.
  void shutDown(QThread* target) {
    server_.close();
    for (QTcpSocket* socket : server_.findChildren<QTcpSocket*>()) {
      disconnect(socket, nullptr, this, nullptr);
      socket->abort();
    }
    held_.clear();
    moveToThread(target);
  }

  void releaseHeld() {
    // The list is emptied before sending, so a second release does not send an answer twice. A
    // socket deleted in the meantime leaves a null pointer and is skipped.
    const auto held = std::exchange(held_, {});
    for (const auto& [socket, answer] : held)
      if (socket) send(socket, answer);
  }

 private:
  void accept(QTcpSocket* socket) {
    owner_->noteConnection();
    auto buffer = std::make_shared<QByteArray>();
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
      buffer->append(socket->readAll());
      const qsizetype end = buffer->indexOf("\r\n\r\n");
      if (end < 0) return;
      const QList<QByteArray> lines = buffer->left(end).split('\n');
      qsizetype length = 0;
      OfxTestServer::Request request;
      const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
      request.path = first.value(1);
      for (const QByteArray& line : lines) {
        const qsizetype colon = line.indexOf(':');
        if (colon < 0) continue;
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (name == "content-length") length = value.toLongLong();
        if (name == "content-type") request.contentType = value;
      }
      // With the head ending at 120 and a Content-Length of 50, 174 bytes are needed, 4 of them
      // for the blank line. Until then the buffer is kept and the head is read afresh with the
      // next piece.
      if (buffer->size() < end + 4 + length) return;
      request.body = buffer->mid(end + 4, length);
      buffer->clear();
      const OfxTestServer::Answer answer = owner_->answerFor(request);
      if (answer.hold)
        held_.append({QPointer<QTcpSocket>(socket), answer});
      else
        send(socket, answer);
    });
  }

  static QByteArray reasonPhrase(int status) {
    switch (status) {
      case 200:
        return "OK";
      case 301:
        return "Moved Permanently";
      case 302:
        return "Found";
      case 503:
        return "Service Unavailable";
      default:
        return "Error";
    }
  }

  static void send(QTcpSocket* socket, const OfxTestServer::Answer& answer) {
    if (answer.dropsConnection) {
      socket->abort();
      return;
    }
    // Content-Length gives the whole body even when cutAfter shortens it, so the client can tell
    // that the rest is absent.
    QByteArray head = "HTTP/1.1 " + QByteArray::number(answer.status) + ' ' +
                      reasonPhrase(answer.status) +
                      "\r\nContent-Type: application/x-ofx\r\nContent-Length: " +
                      QByteArray::number(answer.body.size()) + "\r\n";
    if (!answer.location.isEmpty()) head += "Location: " + answer.location + "\r\n";
    if (!answer.closesUnannounced && !answer.keepsConnection) head += "Connection: close\r\n";
    head += "\r\n";
    if (answer.closesUnannounced) {
      // The connection's end leaves with the answer (held back until the close): the client
      // finds both at once.
      const int on = 1;
      ::setsockopt(int(socket->socketDescriptor()), IPPROTO_TCP, TCP_CORK, &on, sizeof on);
    }
    socket->write(head);
    if (answer.cutAfter >= 0) {
      // The bytes written so far go out, then the connection ends without the rest.
      socket->write(answer.body.left(answer.cutAfter));
      auto* ssl = static_cast<QSslSocket*>(socket);
      // abort() throws away what is still buffered, so it waits until both the plain and the
      // encrypted buffer are empty.
      QObject::connect(ssl, &QSslSocket::encryptedBytesWritten, ssl, [ssl] {
        if (ssl->encryptedBytesToWrite() == 0 && ssl->bytesToWrite() == 0) ssl->abort();
      });
      return;
    }
    socket->write(answer.body);
    if (!answer.keepsConnection) socket->disconnectFromHost();
  }

  OfxTestServer* owner_;
  QSslServer server_;
  QList<std::pair<QPointer<QTcpSocket>, OfxTestServer::Answer>> held_;
};

OfxTestServer::OfxTestServer(const QString& certDir, const QString& certName, Script script)
    : script_(std::move(script)), thread_(std::make_unique<QThread>()) {
  QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
  QFile certFile(QDir(certDir).filePath(certName + QStringLiteral(".pem")));
  QFile keyFile(QDir(certDir).filePath(certName + QStringLiteral(".key")));
  if (certFile.open(QIODevice::ReadOnly) && keyFile.open(QIODevice::ReadOnly)) {
    configuration.setLocalCertificate(QSslCertificate(certFile.readAll(), QSsl::Pem));
    configuration.setPrivateKey(QSslKey(keyFile.readAll(), QSsl::Ec, QSsl::Pem));
  }
  configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
  worker_ = std::make_unique<OfxTestServerWorker>(this, configuration);
  worker_->moveToThread(thread_.get());
  thread_->start();
  // Blocks until the worker has tried to listen, so port_ is set when the constructor returns; it
  // is 0 if listening failed.
  QMetaObject::invokeMethod(
      worker_.get(), [this] { port_ = worker_->listen(); }, Qt::BlockingQueuedConnection);
}

OfxTestServer::~OfxTestServer() {
  QThread* mainThread = QThread::currentThread();
  // Stopped on its own thread, then handed back here to be destroyed.
  QMetaObject::invokeMethod(
      worker_.get(), [this, mainThread] { worker_->shutDown(mainThread); },
      Qt::BlockingQueuedConnection);
  thread_->quit();
  thread_->wait();
  worker_.reset();
}

QString OfxTestServer::url(const QString& path) const {
  return QStringLiteral("https://127.0.0.1:%1%2").arg(port_).arg(path);
}

QList<OfxTestServer::Request> OfxTestServer::requests() const {
  QMutexLocker lock(&mutex_);
  return requests_;
}

int OfxTestServer::requestCount() const {
  QMutexLocker lock(&mutex_);
  return int(requests_.size());
}

int OfxTestServer::connectionCount() const {
  QMutexLocker lock(&mutex_);
  return connections_;
}

void OfxTestServer::noteConnection() {
  QMutexLocker lock(&mutex_);
  ++connections_;
}

void OfxTestServer::setScript(Script script) {
  QMutexLocker lock(&mutex_);
  script_ = std::move(script);
}

// The request is recorded before the script runs, so a script that calls requestCount() on the
// first request gets 1. The script is copied and called without the lock, as mutex_ is not
// recursive and such a call would deadlock. An empty script gives status 200 without a body.
OfxTestServer::Answer OfxTestServer::answerFor(const Request& request) {
  Script script;
  {
    QMutexLocker lock(&mutex_);
    requests_.append(request);
    script = script_;
  }
  return script ? script(request) : Answer{};
}

void OfxTestServer::release() {
  // Queued, not blocking: the caller may go on before the answers are sent, and a request held
  // after this has run waits for the next release.
  QMetaObject::invokeMethod(
      worker_.get(), [this] { worker_->releaseHeld(); }, Qt::QueuedConnection);
}

QString OfxTestServer::certificateFolder() {
  // Worked out by the first call and kept, a failure included. The directory is static too,
  // because its destructor removes the certificates.
  static const QString folder = [] {
    static QTemporaryDir dir;
    const QString script = QDir(QStringLiteral(KV_TEST_DATA_DIR "/../support"))
                               .absoluteFilePath(QStringLiteral("make_test_certs.sh"));
    if (!dir.isValid() || QStandardPaths::findExecutable(QStringLiteral("openssl")).isEmpty() ||
        !QFile::exists(script))
      return QString();
    const int code = QProcess::execute(QStringLiteral("bash"), {script, dir.path()});
    return code == 0 ? dir.path() : QString();
  }();
  return folder;
}
