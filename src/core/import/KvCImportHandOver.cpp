#include "KvCImportHandOver.h"

#include <QtCore/QMetaObject>
#include <QtCore/QObject>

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

KvCImportHandOver::~KvCImportHandOver() { wait(); }

void KvCImportHandOver::handOver(QObject* receiver, std::function<void()> work) {
  wait();
  // Released by the last copy: the queued call's, or this one when nothing was queued.
  auto release = std::make_shared<Release>(&done_);
  outstanding_ = true;
  QMetaObject::invokeMethod(
      receiver, [release, work = std::move(work)] { work(); }, Qt::QueuedConnection);
}

void KvCImportHandOver::wait() {
  if (!outstanding_) return;
  done_.acquire();
  outstanding_ = false;
}
