#pragma once

#include "KvServiceLink.h"
#include "KvServiceLinkCodec.h"

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QVariantMap>

#include <memory>
#include <mutex>
#include <thread>

#include <sys/socket.h>
#include <unistd.h>

// The service end of a link on a thread of its own: it records every dictionary the application
// sends on the current link and lets the test send frames (or raw bytes) back. Each `connect`
// makes a fresh pair.
class FakeChipService {
 public:
  ~FakeChipService() { stop(); }

  // The application's end of a new link (the previous one is dropped).
  std::unique_ptr<KvServiceLink> connect() {
    stop();
    int fds[2];
    if (!KvServiceLink::makeSocketPair(fds)) return nullptr;
    fd_ = fds[1];
    ++connections_;
    reader_ = std::thread([this, fd = fd_] { readLoop(fd); });
    return std::make_unique<KvServiceLink>(fds[0]);
  }

  void send(const QVariantMap& message) { sendRaw(KvServiceLinkCodec::encode(message)); }
  void sendRaw(const QByteArray& bytes) {
    if (fd_ < 0) return;
    qsizetype done = 0;
    while (done < bytes.size()) {
      const auto n = ::write(fd_, bytes.constData() + done, size_t(bytes.size() - done));
      if (n <= 0) return;
      done += n;
    }
  }
  // Ends the link from the service's side.
  void hangUp() {
    if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
  }

  QList<QVariantMap> received() const {
    std::lock_guard lock(mutex_);
    return received_;
  }
  qsizetype receivedCount() const {
    std::lock_guard lock(mutex_);
    return received_.size();
  }
  int connections() const { return connections_; }

  void stop() {
    if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
    if (reader_.joinable()) reader_.join();
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    std::lock_guard lock(mutex_);
    received_.clear();
  }

 private:
  void readLoop(int fd) {
    QByteArray buffer;
    char chunk[4096];
    for (;;) {
      const auto n = ::read(fd, chunk, sizeof chunk);
      if (n <= 0) return;
      buffer.append(chunk, n);
      for (;;) {
        QVariantMap message;
        const auto status = KvServiceLinkCodec::takeMessage(&buffer, &message);
        if (status != KvServiceLinkCodec::Status::Message) break;
        std::lock_guard lock(mutex_);
        received_.append(message);
      }
    }
  }

  int fd_ = -1;
  int connections_ = 0;
  std::thread reader_;
  mutable std::mutex mutex_;
  QList<QVariantMap> received_;
};
