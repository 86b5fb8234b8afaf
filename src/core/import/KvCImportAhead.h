#pragma once

#include <QtCore/QtGlobal>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// Prepares the items of an import (texts, identifiers, archives: work that reads no stored
// object) on helper threads ahead of the batches that create their entries. Items are taken in
// chunks in ascending order, so the first batches are ready first; `waitFor` blocks until a
// prefix is prepared. `prepare` gets disjoint ranges and must only touch its range's slots.
class KvCImportAhead {
 public:
  using Prepare = std::function<void(qsizetype begin, qsizetype end)>;

  KvCImportAhead(qsizetype count, Prepare prepare);
  KvCImportAhead(const KvCImportAhead&) = delete;
  KvCImportAhead& operator=(const KvCImportAhead&) = delete;
  // Stops taking chunks and joins the helpers.
  ~KvCImportAhead();

  // Until the items [0, end) are prepared; called from one thread.
  void waitFor(qsizetype end);
  // Whether the items [0, end) are prepared, without waiting (for a thread that must not
  // block); called from the thread that calls waitFor.
  bool isPrepared(qsizetype end);

 private:
  static constexpr qsizetype kChunk = 128;

  void help();

  const qsizetype count_;
  const Prepare prepare_;
  std::atomic<qsizetype> nextChunk_{0};
  std::atomic<bool> stopping_{false};
  std::unique_ptr<std::atomic<bool>[]> chunkDone_;
  std::mutex mutex_;
  std::condition_variable done_;
  std::vector<std::thread> helpers_;
  // Chunks the waiting thread saw done.
  qsizetype seen_ = 0;
};
