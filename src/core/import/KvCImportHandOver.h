#pragma once

#include <QtCore/QSemaphore>

#include <deque>
#include <functional>

class QObject;

// Hands an import thread's batches to the thread of the objects they are created in without
// waiting for each: the import thread makes the next batch ready while the other thread creates
// the entries of those handed over. At most `depth` batches are outstanding (a few, so that the
// creating thread finds the next batch queued instead of waiting for a thread switch per
// batch); a batch whose receiver is gone before it ran counts as done, so the import thread
// never waits forever.
class KvCImportHandOver {
 public:
  explicit KvCImportHandOver(int depth = 1);
  KvCImportHandOver(const KvCImportHandOver&) = delete;
  KvCImportHandOver& operator=(const KvCImportHandOver&) = delete;
  ~KvCImportHandOver();

  // Waits while `depth` batches are outstanding, then hands `work` to `receiver`'s thread;
  // `tag` comes back from `finished` once the batch has run.
  void handOver(QObject* receiver, std::function<void()> work, qint64 tag = 0);
  // The tags of the batches that ran (or were dropped) since the last call, oldest first,
  // without waiting.
  std::deque<qint64> finished();
  // Until every batch handed over has run (or was dropped); their tags.
  std::deque<qint64> wait();

 private:
  void takeOne(std::deque<qint64>& into);

  const int depth_;
  QSemaphore done_;
  std::deque<qint64> outstanding_;
  // Taken while waiting for room, not yet reported by `finished`.
  std::deque<qint64> finishedEarly_;
};
