/*
 * Runs one session over one connection: the invitation, data packets, and files sent in chunks.
 * The inviter goes to Connecting, sends its invitation once the connection is ready and becomes
 * Connected on the accept frame; the invitee sends that frame and is Connected at once. An
 * outgoing file moves from outgoing_ to awaitingReceipt_ when its end frame is sent and leaves
 * when the receipt comes, while incoming_ holds files being received. However the connection ends,
 * connectionClosed settles what is left and returns the state to NotConnected.
 */
#include "NearbySession.h"

#include "DataFolder.h"
#include "NearbyConnection.h"
#include "ReadOnlyFile.h"

#include <QtCore/QDebug>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QUuid>
#include <QtCore/QtEndian>

#include <unistd.h>

namespace kvp {

namespace {

// Bytes queued on the socket before the next chunk is read from a file.
constexpr qint64 kWriteBacklog = 16 * 1024 * 1024;

// Big-endian, as handleResourceFrame reads it: 1 becomes 00 00 00 01.
QByteArray u32(quint32 value) {
  QByteArray bytes(4, Qt::Uninitialized);
  qToBigEndian(value, bytes.data());
  return bytes;
}

QByteArray u64(quint64 value) {
  QByteArray bytes(8, Qt::Uninitialized);
  qToBigEndian(value, bytes.data());
  return bytes;
}

}  // namespace

NearbySession::NearbySession(NearbyPeerID localPeer, NearbySettings settings, QObject* parent)
    : QObject(parent), localPeer_(std::move(localPeer)), settings_(std::move(settings)) {
  invitationTimer_.setSingleShot(true);
  connect(&invitationTimer_, &QTimer::timeout, this, [this] {
    // Not accepted in time.
    disconnectSession();
  });
}

// Ends quietly: signals from the connection are cut first and completions are not called, but
// partly received files are still removed.
NearbySession::~NearbySession() {
  invitationTimer_.stop();
  if (connection_) {
    connection_->disconnect(this);
    connection_.reset();
  }
  for (auto& [id, in] : incoming_) {
    in.file.reset();
    kvp::DataFolder::removeFile(in.path);
  }
}

void NearbySession::setState(State state) {
  if (state_ == state) return;
  state_ = state;
  emit stateChanged(int(state));
}

void NearbySession::attachAsInviter(std::unique_ptr<NearbyConnection> connection,
                                    const NearbyPeerID& remote, const QByteArray& context,
                                    int timeoutMs) {
  if (connection_ || !connection) return;
  connection_ = std::move(connection);
  remotePeer_ = remote;
  inviting_ = true;
  context_ = context;
  // closed is queued so that connectionClosed never runs inside close(). Code that closes the
  // connection, or a loop that is sending on it, can finish while connection_ and the transfer
  // lists still stand.
  connect(connection_.get(), &NearbyConnection::ready, this, &NearbySession::connectionReady);
  connect(connection_.get(), &NearbyConnection::closed, this, &NearbySession::connectionClosed,
          Qt::QueuedConnection);
  connect(connection_.get(), &NearbyConnection::frameReceived, this, &NearbySession::frameReceived);
  connect(connection_.get(), &NearbyConnection::bytesWritten, this, &NearbySession::pumpResources);
  // Only the length is set here; the timer starts in connectionReady, so time spent on securing
  // the connection doesn't count against the answer.
  invitationTimer_.setInterval(timeoutMs);
  setState(Connecting);
  // A connection that is already ready won't emit ready again, so the invitation is started by
  // hand.
  if (connection_->state() == NearbyConnection::State::Ready) connectionReady();
}

void NearbySession::attachAsInvitee(std::unique_ptr<NearbyConnection> connection) {
  if (connection_ || !connection || connection->state() != NearbyConnection::State::Ready) return;
  connection_ = std::move(connection);
  connection_->setParent(nullptr);
  // Drops every listener left from the connection's former owner before this session adds its own.
  connection_->disconnect();
  remotePeer_ = NearbyPeerID(connection_->peerName());
  inviting_ = false;
  connect(connection_.get(), &NearbyConnection::closed, this, &NearbySession::connectionClosed,
          Qt::QueuedConnection);
  connect(connection_.get(), &NearbyConnection::frameReceived, this, &NearbySession::frameReceived);
  connect(connection_.get(), &NearbyConnection::bytesWritten, this, &NearbySession::pumpResources);
  // The accept goes out before the state changes, because a slot on stateChanged may send data at
  // once and the inviter ends the session if data arrives ahead of the accept.
  connection_->sendFrame(NearbyFrame::kAccept, QByteArray());
  setState(Connected);
}

void NearbySession::connectionReady() {
  if (!inviting_ || !connection_) return;
  // The invitation waits only for the other user's answer from here on.
  connection_->sendFrame(NearbyFrame::kInvitation, context_);
  invitationTimer_.start();
  invitationSent_ = true;
  emit invitationWasSent();
}

// Settles everything the connection leaves behind. connection_ is emptied first, so a completion
// or slot that tries to send from here gets false; the state changes last, when the transfers have
// already been reported as failed.
void NearbySession::connectionClosed() {
  invitationTimer_.stop();
  if (connection_) {
    connection_->disconnect(this);
    connection_.release()->deleteLater();
  }
  for (auto& [id, in] : incoming_) {
    in.file.reset();
    kvp::DataFolder::removeFile(in.path);
    emit resourceFinished(in.name, QString(), QStringLiteral("connection ended"));
  }
  incoming_.clear();
  // Queued files and those lacking a receipt are gathered in a local list, so the completions run
  // while both members are already empty.
  std::deque<Outgoing> unsent;
  unsent.swap(outgoing_);
  for (auto& [id, out] : awaitingReceipt_) unsent.push_back(std::move(out));
  awaitingReceipt_.clear();
  for (Outgoing& out : unsent)
    if (out.completion) out.completion(QStringLiteral("connection ended"));
  setState(NotConnected);
}

void NearbySession::disconnectSession() {
  // Only asks for the close; the cleanup follows in connectionClosed once the event loop delivers
  // the signal.
  if (connection_) connection_->close();
}

void NearbySession::keepAliveWhileHeld() {
  if (connection_) connection_->keepAliveWhileHeld();
}

bool NearbySession::sendData(const QByteArray& data) {
  if (state_ != Connected || !connection_) return false;
  return connection_->sendFrame(NearbyFrame::kData, data);
}

bool NearbySession::sendResource(const QString& path, const QString& name,
                                 SendCompletion completion) {
  if (state_ != Connected || !connection_ || name.isEmpty()) return false;
  auto file = std::make_unique<QFile>();
  if (!kvp::openReadOnly(*file, path)) return false;
  Outgoing out;
  out.id = nextResourceID_++;
  out.name = name;
  out.size = file->size();
  out.file = std::move(file);
  out.completion = std::move(completion);
  // Payload: 4 bytes of id, 8 of size, then the name in UTF-8, so "a.txt" makes 17 bytes. The size
  // is fixed here, and the receiver holds the chunks to it.
  connection_->sendFrame(NearbyFrame::kResourceBegin,
                         u32(out.id) + u64(quint64(out.size)) + name.toUtf8());
  outgoing_.push_back(std::move(out));
  pumpResources();
  return true;
}

// Sends queued files one after another until the socket has enough to do; bytesWritten calls it
// again as the backlog drains. That keeps a large file from being read into memory whole.
void NearbySession::pumpResources() {
  // pumping_ stops a nested call, since sending inside the loop can lead back here through
  // bytesWritten.
  if (pumping_ || !connection_ || state_ != Connected) return;
  pumping_ = true;
  // The backlog is checked before each chunk, so it may pass the limit by one chunk.
  while (!outgoing_.empty() && connection_ && connection_->bytesToWrite() < kWriteBacklog) {
    Outgoing& out = outgoing_.front();
    // An empty read ends the file, at its end or on a read error; in the second case the receiver
    // sees too few bytes. An empty file sends no chunk at all.
    const QByteArray chunk = out.file->read(settings_.resourceChunkBytes);
    if (!chunk.isEmpty()) {
      connection_->sendFrame(NearbyFrame::kResourceChunk, u32(out.id) + chunk);
      continue;
    }
    out.file.reset();
    connection_->sendFrame(NearbyFrame::kResourceEnd, u32(out.id));
    // out refers to the front of the queue, so the id is copied before the move and the entry is
    // popped only afterwards.
    const quint32 id = out.id;
    awaitingReceipt_.emplace(id, std::move(out));
    outgoing_.pop_front();
  }
  pumping_ = false;
}

void NearbySession::failConnection(const char* reason) {
  qWarning().noquote() << "A nearby peer's session ends:" << reason;
  if (connection_) connection_->close();
}

void NearbySession::frameReceived(const NearbyFrame& frame) {
  switch (frame.kind) {
    case NearbyFrame::kAccept:
      // Only an inviter still waiting may get an accept; a second one ends the session.
      if (!inviting_ || state_ != Connecting) return failConnection("unexpected accept");
      invitationTimer_.stop();
      setState(Connected);
      return;
    case NearbyFrame::kData:
      if (state_ != Connected) return failConnection("data before the invitation was accepted");
      emit dataReceived(frame.payload);
      return;
    case NearbyFrame::kResourceBegin:
    case NearbyFrame::kResourceChunk:
    case NearbyFrame::kResourceEnd:
    case NearbyFrame::kReceipt:
      if (state_ != Connected) return failConnection("resource before the invitation was accepted");
      handleResourceFrame(frame);
      return;
    default:
      // Invitations come only first (the advertiser takes them), so this is a protocol fault.
      failConnection("unexpected frame");
  }
}

void NearbySession::handleResourceFrame(const NearbyFrame& frame) {
  if (frame.payload.size() < 4) return failConnection("short resource frame");
  // Each side numbers its own files, so the same id can be in incoming_ and awaitingReceipt_ at
  // once without a clash.
  const quint32 id = qFromBigEndian<quint32>(frame.payload.constData());
  switch (frame.kind) {
    case NearbyFrame::kResourceBegin: {
      // 12 bytes are the id and size; an id may be used again only after its earlier resource has
      // ended.
      if (frame.payload.size() < 12 || incoming_.count(id)) return failConnection("bad resource");
      const quint64 size = qFromBigEndian<quint64>(frame.payload.constData() + 4);
      const QString name = QString::fromUtf8(frame.payload.mid(12));
      // A size of 2^63 or more turns negative as qint64 and would pass the upper limit, so it is
      // tested separately.
      if (name.isEmpty() || qint64(size) < 0 || qint64(size) > settings_.maxResourceBytes)
        return failConnection("resource refused");
      // The program's own folder: a link in its place is replaced, never written through.
      if (settings_.resourceFolder.isEmpty() || !DataFolder::made(settings_.resourceFolder))
        return failConnection("no folder for resources");
      kvp::DataFolder::restrictToOwner(settings_.resourceFolder);
      Incoming in;
      in.name = name;
      // The sender's name never becomes a path.
      in.path =
          QDir(settings_.resourceFolder)
              .filePath(
                  QStringLiteral("received-%1").arg(QUuid::createUuid().toString(QUuid::Id128)));
      in.file = std::make_unique<QFile>();
      in.size = qint64(size);
      const int fd = kvp::DataFolder::createFile(in.path);
      if (fd < 0 || !in.file->open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        // QFile takes over the descriptor only when open succeeds; otherwise it must be closed
        // here.
        if (fd >= 0) ::close(fd);
        return failConnection("resource file cannot be made");
      }
      incoming_.emplace(id, std::move(in));
      emit resourceStarted(name, qint64(size));
      return;
    }
    case NearbyFrame::kResourceChunk: {
      auto found = incoming_.find(id);
      if (found == incoming_.end()) return failConnection("chunk of no resource");
      Incoming& in = found->second;
      const qint64 length = frame.payload.size() - 4;
      // Checked before writing, so the file never outgrows its announced size: with 8 of 10 bytes
      // received, a chunk of 3 is refused.
      if (in.received + length > in.size) return failConnection("resource longer than announced");
      if (in.file->write(frame.payload.constData() + 4, length) != length)
        return failConnection("resource cannot be written");
      in.received += length;
      return;
    }
    case NearbyFrame::kResourceEnd: {
      auto found = incoming_.find(id);
      if (found == incoming_.end()) return failConnection("end of no resource");
      // Taken out of the map first, so connectionClosed can't remove the finished file or report
      // it a second time.
      Incoming in = std::move(found->second);
      incoming_.erase(found);
      // flush pushes buffered bytes out, so a write that fails only now also counts as incomplete
      // and no receipt is sent.
      const bool complete = in.received == in.size && in.file->flush();
      in.file.reset();
      if (!complete) {
        kvp::DataFolder::removeFile(in.path);
        return failConnection("resource shorter than announced");
      }
      if (connection_) connection_->sendFrame(NearbyFrame::kReceipt, u32(id));
      emit resourceFinished(in.name, in.path, QString());
      return;
    }
    case NearbyFrame::kReceipt: {
      auto found = awaitingReceipt_.find(id);
      if (found == awaitingReceipt_.end()) return failConnection("receipt of nothing sent");
      // Moved out before the completion runs, so the completion may send another file without
      // touching a live entry; the empty text means success.
      Outgoing out = std::move(found->second);
      awaitingReceipt_.erase(found);
      if (out.completion) out.completion(QString());
      return;
    }
    default:
      return;
  }
}

}  // namespace kvp
