#include "KvCImportHandOver.h"

#include <QtCore/QMetaObject>
#include <QtCore/QObject>

#include <algorithm>
#include <memory>

namespace {

// Released when the last copy of the handed-over call is destroyed: after it ran, or when its
// event is dropped with its receiver.
class Release {
 public:
  explicit Release(QSemaphore* semaphore) : semaphore_(semaphore) {}
  Release(const Release&) = delete;
  Release& operator=(const Release&) = delete;
  ~Release() { semaphore_->release(); }

 private:
  QSemaphore* semaphore_;
};

}  // namespace

KvCImportHandOver::KvCImportHandOver(int depth) : depth_(std::max(1, depth)) {}

KvCImportHandOver::~KvCImportHandOver() { wait(); }

void KvCImportHandOver::takeOne(std::deque<qint64>& into) {
  // Batches run in the order they were handed over: a release is the oldest's.
  done_.acquire();
  into.push_back(outstanding_.front());
  outstanding_.pop_front();
}

void KvCImportHandOver::handOver(QObject* receiver, std::function<void()> work, qint64 tag) {
  while (qsizetype(outstanding_.size()) >= depth_) takeOne(finishedEarly_);
  // Released by the last copy: the queued call's, or this one when nothing was queued.
  auto release = std::make_shared<Release>(&done_);
  outstanding_.push_back(tag);
  QMetaObject::invokeMethod(
      receiver, [release, work = std::move(work)] { work(); }, Qt::QueuedConnection);
}

std::deque<qint64> KvCImportHandOver::finished() {
  std::deque<qint64> tags = std::move(finishedEarly_);
  finishedEarly_.clear();
  while (!outstanding_.empty() && done_.tryAcquire()) {
    tags.push_back(outstanding_.front());
    outstanding_.pop_front();
  }
  return tags;
}

std::deque<qint64> KvCImportHandOver::wait() {
  std::deque<qint64> tags = finished();
  while (!outstanding_.empty()) takeOne(tags);
  return tags;
}
