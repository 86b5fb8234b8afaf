/*
 * A second thread tests and clears one flag per period under `mutex_`, and `renew` sets it again;
 * a flag found still clear ends the watch with one callback.
 */
#include "KvServiceWatchdog.h"

KvServiceWatchdog::KvServiceWatchdog(std::chrono::milliseconds period,
                                     std::function<void()> onUnresponsive)
    : period_(period), onUnresponsive_(std::move(onUnresponsive)) {}

KvServiceWatchdog::~KvServiceWatchdog() { stop(); }

void KvServiceWatchdog::start() {
  if (thread_.joinable()) return;
  {
    std::lock_guard lock(mutex_);
    responding_ = true;
    stopping_ = false;
  }
  thread_ = std::thread([this] { watch(); });
}

void KvServiceWatchdog::renew() {
  std::lock_guard lock(mutex_);
  responding_ = true;
}

void KvServiceWatchdog::stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  // The callback runs on the watch thread, so a `stop` made from inside it must skip the join.
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

void KvServiceWatchdog::watch() {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    if (!responding_) {
      // Released first, because `renew` and `stop` take the same mutex and would deadlock if the
      // callback used them.
      lock.unlock();
      onUnresponsive_();
      return;
    }
    responding_ = false;
    // Woken early only to stop.
    wake_.wait_for(lock, period_, [this] { return stopping_; });
  }
}
