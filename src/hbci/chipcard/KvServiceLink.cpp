/*
 * Carries dictionaries between the application and the service program over a socket pair, and
 * ties the life of that program to the link. Bytes from the socket collect in buffer_, readFrames
 * cuts them into messages for the handler, and send writes the other way. Socket errors, end of
 * stream, bad frames and the program's exit all meet in fail, which closes the link before it
 * tells the handler. The flag open_ is what makes sending, reading and failing stop after that.
 */
#include "KvServiceLink.h"

#include "KvServiceLinkCodec.h"

#include <QtCore/QFileInfo>
#include <QtCore/QPointer>
#include <QtCore/QProcess>
#include <QtNetwork/QLocalSocket>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

KvServiceLink::KvServiceLink(int fd) : socket_(std::make_unique<QLocalSocket>()) {
  // Ownership of the descriptor has already passed to this object, so a refused one is closed
  // here; open_ then stays false and send refuses everything.
  if (!socket_->setSocketDescriptor(fd, QLocalSocket::ConnectedState, QIODevice::ReadWrite)) {
    ::close(fd);
    return;
  }
  open_ = true;
  QObject::connect(socket_.get(), &QLocalSocket::readyRead, socket_.get(),
                   [this] { readFrames(); });
  QObject::connect(socket_.get(), &QLocalSocket::disconnected, socket_.get(),
                   [this] { fail(QStringLiteral("The chip-card service closed the link.")); });
  QObject::connect(socket_.get(), &QLocalSocket::errorOccurred, socket_.get(),
                   [this](QLocalSocket::LocalSocketError) { fail(socket_->errorString()); });
}

KvServiceLink::~KvServiceLink() { close(); }

bool KvServiceLink::makeSocketPair(int fds[2]) {
  return ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) == 0;
}

std::unique_ptr<KvServiceLink> KvServiceLink::startProgram(const QString& program, QString* error) {
  if (!QFileInfo(program).isExecutable()) {
    if (error) *error = QStringLiteral("The chip-card service %1 is missing.").arg(program);
    return nullptr;
  }
  int fds[2];
  if (!makeSocketPair(fds)) {
    if (error) *error = QStringLiteral("No link to the chip-card service could be made.");
    return nullptr;
  }
  // The child inherits the descriptor under the same number, so the number can be passed to it as
  // an argument.
  const int childEnd = fds[1];
  auto process = std::make_unique<QProcess>();
  process->setProgram(program);
  process->setArguments({QStringLiteral("--ipc-fd"), QString::number(childEnd)});
  process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
  process->setStandardInputFile(QProcess::nullDevice());
  process->setStandardOutputFile(QProcess::nullDevice());
  // Runs in the child between fork and exec: only the service's end survives the exec.
  process->setChildProcessModifier([childEnd] { ::fcntl(childEnd, F_SETFD, 0); });
  auto link = std::make_unique<KvServiceLink>(fds[0]);
  KvServiceLink* raw = link.get();
  QObject::connect(
      process.get(), &QProcess::finished, link->socket_.get(),
      [raw](int code, QProcess::ExitStatus status) {
        raw->fail(status == QProcess::CrashExit
                      ? QStringLiteral("The chip-card service crashed.")
                      : QStringLiteral("The chip-card service exited with status %1.").arg(code));
      });
  QObject::connect(process.get(), &QProcess::errorOccurred, link->socket_.get(),
                   [raw](QProcess::ProcessError failure) {
                     if (failure == QProcess::FailedToStart)
                       raw->fail(QStringLiteral("The chip-card service could not be started."));
                   });
  // The child needs childEnd at the fork, so the parent drops its own copy only after the start.
  // While that copy stayed open, the service's exit would not end the stream.
  process->start();
  ::close(childEnd);
  link->process_ = std::move(process);
  return link;
}

bool KvServiceLink::send(const QVariantMap& message) {
  if (!open_) return false;
  const QByteArray frame = KvServiceLinkCodec::encode(message);
  if (frame.isEmpty()) return false;
  return socket_->write(frame) == frame.size();
}

void KvServiceLink::readFrames() {
  if (!open_) return;
  buffer_.append(socket_->readAll());
  // The handler may close or even destroy the link; stop as soon as it did.
  for (;;) {
    QVariantMap message;
    QString error;
    // One read may bring several frames or only part of one; the loop takes the whole ones and
    // leaves the rest in buffer_ for the next readyRead.
    const auto status = KvServiceLinkCodec::takeMessage(&buffer_, &message, &error);
    if (status == KvServiceLinkCodec::Status::NeedMore) return;
    if (status == KvServiceLinkCodec::Status::Error) return fail(error);
    // The link owns the socket, so a null pointer here means the link itself is gone. It is tested
    // before open_, which is a member and could no longer be read.
    QPointer<QLocalSocket> alive(socket_.get());
    if (handler_) handler_(message);
    if (!alive || !open_) return;
  }
}

void KvServiceLink::fail(const QString& text) {
  if (!open_) return;
  // Closing first clears open_, so a second error arriving for the same breakdown returns early,
  // and the handler already finds the link closed.
  close();
  if (handler_) handler_(QVariantMap{{QStringLiteral("ERROR"), text}});
}

void KvServiceLink::close() {
  const bool wasOpen = open_;
  open_ = false;
  if (wasOpen && socket_) {
    // The connections go first; otherwise the disconnect that abort causes would come back as a
    // link error.
    QObject::disconnect(socket_.get(), nullptr, socket_.get(), nullptr);
    socket_->flush();
    socket_->abort();
  }
  if (process_) {
    QObject::disconnect(process_.get(), nullptr, socket_.get(), nullptr);
    // The closed socket is the program's sign to end. This blocks the calling thread for up to 2
    // seconds, and up to 2 more after the kill.
    if (process_->state() != QProcess::NotRunning && !process_->waitForFinished(2000)) {
      process_->kill();
      process_->waitForFinished(2000);
    }
    process_.reset();
  }
}
