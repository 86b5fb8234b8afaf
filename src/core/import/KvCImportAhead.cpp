/*
 * Splits the items into fixed chunks that helper threads claim through an atomic counter. Each
 * finished chunk sets a flag, and the waiting thread advances seen_ over the flags in order. seen_
 * has no lock, so waitFor() and isPrepared() must share one thread.
 */
#include "KvCImportAhead.h"

#include <QtCore/QThread>

#include <algorithm>

KvCImportAhead::KvCImportAhead(qsizetype count, Prepare prepare)
    : count_(std::max<qsizetype>(0, count)), prepare_(std::move(prepare)) {
  // Rounds up: 300 items make 3 chunks, the last with 44.
  const qsizetype chunks = (count_ + kChunk - 1) / kChunk;
  chunkDone_ = std::make_unique<std::atomic<bool>[]>(size_t(std::max<qsizetype>(1, chunks)));
  // A few helpers: the thread that waits and the one creating entries keep their cores.
  const int helpers =
      int(std::min<qsizetype>(chunks, std::clamp(QThread::idealThreadCount() - 2, 1, 3)));
  helpers_.reserve(size_t(helpers));
  for (int i = 0; i < helpers; ++i) helpers_.emplace_back([this] { help(); });
}

KvCImportAhead::~KvCImportAhead() {
  stopping_ = true;
  for (std::thread& helper : helpers_) helper.join();
}

void KvCImportAhead::help() {
  for (;;) {
    if (stopping_) return;
    const qsizetype chunk = nextChunk_.fetch_add(1);
    const qsizetype begin = chunk * kChunk;
    if (begin >= count_) return;
    prepare_(begin, std::min(count_, begin + kChunk));
    {
      // Setting the flag under the mutex keeps a waiter from missing the notification between its
      // check and its sleep.
      const std::lock_guard<std::mutex> lock(mutex_);
      chunkDone_[size_t(chunk)].store(true, std::memory_order_release);
    }
    done_.notify_all();
  }
}

void KvCImportAhead::waitFor(qsizetype end) {
  const qsizetype last = (std::min(end, count_) + kChunk - 1) / kChunk;
  for (; seen_ < last; ++seen_) {
    if (chunkDone_[size_t(seen_)].load(std::memory_order_acquire)) continue;
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [&] { return chunkDone_[size_t(seen_)].load(std::memory_order_acquire); });
  }
}

bool KvCImportAhead::isPrepared(qsizetype end) {
  const qsizetype last = (std::min(end, count_) + kChunk - 1) / kChunk;
  for (; seen_ < last; ++seen_)
    if (!chunkDone_[size_t(seen_)].load(std::memory_order_acquire)) return false;
  return true;
}
