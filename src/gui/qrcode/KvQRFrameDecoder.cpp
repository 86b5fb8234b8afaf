/*
 * Passes frames to a worker thread through the single place pending_, guarded by mutex_ and
 * signalled by wake_.
 */
#include "KvQRFrameDecoder.h"

#include "KvQRCodeReader.h"

// worker_ is declared last, so the members run() uses exist before the thread starts.
KvQRFrameDecoder::KvQRFrameDecoder(std::unique_ptr<KvQRCodeReader> reader)
    : reader_(std::move(reader)), worker_([this] { run(); }) {}

KvQRFrameDecoder::~KvQRFrameDecoder() { stop(); }

bool KvQRFrameDecoder::submit(const QImage& frame) {
  const std::lock_guard<std::mutex> lock(mutex_);
  if (stopping_ || busy_ || pending_) return false;
  pending_ = frame;
  // Set here, not by the worker, so isBusy() is true from acceptance until the scan returns.
  busy_ = true;
  wake_.notify_one();
  return true;
}

void KvQRFrameDecoder::stop() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    pending_.reset();
  }
  wake_.notify_one();
  if (worker_.joinable()) worker_.join();
}

bool KvQRFrameDecoder::isBusy() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return busy_;
}

void KvQRFrameDecoder::run() {
  for (;;) {
    QImage frame;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || pending_.has_value(); });
      if (stopping_) return;
      frame = std::move(*pending_);
      pending_.reset();
    }
    // Scans without the lock, so submit() and isBusy() need not wait.
    if (reader_) reader_->scanImage(frame);
    const std::lock_guard<std::mutex> lock(mutex_);
    busy_ = false;
  }
}
