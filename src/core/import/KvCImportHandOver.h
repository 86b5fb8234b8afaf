#pragma once

#include <QtCore/QSemaphore>

#include <functional>

class QObject;

// Hands an import thread's batches to the thread of the objects they are created in without
// waiting for each: the import thread prepares the next batch (texts, archives) while the other
// thread creates the entries of the one handed over. One batch is outstanding at most; a batch
// whose receiver is gone before it ran counts as done, so the import thread never waits forever.
class KvCImportHandOver {
 public:
  KvCImportHandOver() = default;
  KvCImportHandOver(const KvCImportHandOver&) = delete;
  KvCImportHandOver& operator=(const KvCImportHandOver&) = delete;
  ~KvCImportHandOver();

  // Waits for the batch handed over before, then hands `work` to `receiver`'s thread.
  void handOver(QObject* receiver, std::function<void()> work);
  // Until the batch handed over last has run (or was dropped).
  void wait();

 private:
  QSemaphore done_;
  bool outstanding_ = false;
};
