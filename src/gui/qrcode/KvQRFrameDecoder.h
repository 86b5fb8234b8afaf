#pragma once

#include <QtGui/QImage>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

class KvQRCodeReader;

// Decodes camera frames on one worker thread, one at a time: a frame handed in while another
// is being decoded is dropped. The reader's callbacks come on the worker thread. Destroying the
// decoder waits for the frame in work. submit() from one thread only.
class KvQRFrameDecoder {
 public:
  explicit KvQRFrameDecoder(std::unique_ptr<KvQRCodeReader> reader);
  ~KvQRFrameDecoder();
  KvQRFrameDecoder(const KvQRFrameDecoder&) = delete;
  KvQRFrameDecoder& operator=(const KvQRFrameDecoder&) = delete;

  // Hands a frame to the worker; false when it was dropped (busy or stopped).
  bool submit(const QImage& frame);
  // Waits for the frame in work and ends the worker; later frames are dropped.
  void stop();
  bool isBusy() const;
  KvQRCodeReader* reader() const { return reader_.get(); }

 private:
  void run();

  std::unique_ptr<KvQRCodeReader> reader_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::optional<QImage> pending_;
  bool busy_ = false;
  bool stopping_ = false;
  std::thread worker_;
};
