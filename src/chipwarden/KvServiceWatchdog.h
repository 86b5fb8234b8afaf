#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

// Ends the service when its main thread stops responding: a thread of its own clears a flag every
// `period` and calls `onUnresponsive` (normally: release PC/SC and exit with status 0) when the
// flag was not renewed since. The main thread renews it from a timer. `renew` and `stop` are
// thread-safe.
class KvServiceWatchdog {
 public:
  KvServiceWatchdog(std::chrono::milliseconds period, std::function<void()> onUnresponsive);
  ~KvServiceWatchdog();
  KvServiceWatchdog(const KvServiceWatchdog&) = delete;
  KvServiceWatchdog& operator=(const KvServiceWatchdog&) = delete;

  void start();
  void renew();
  // Ends the watch without calling `onUnresponsive`.
  void stop();

 private:
  void watch();

  const std::chrono::milliseconds period_;
  const std::function<void()> onUnresponsive_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool responding_ = true;
  bool stopping_ = false;
  std::thread thread_;
};
