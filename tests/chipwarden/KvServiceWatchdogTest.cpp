#include "KvServiceWatchdog.h"
#include "TestEnvironment.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QTimer>
#include <gtest/gtest.h>

#include <atomic>
#include <future>

using namespace std::chrono_literals;

namespace {

// A main thread that stops renewing (here: it blocks on the watchdog's own verdict) ends the
// service with status 0.
TEST(KvServiceWatchdog, BlockedMainThreadEndsTheService) {
  std::promise<int> verdict;
  KvServiceWatchdog watchdog(30ms, [&] { verdict.set_value(0); });
  watchdog.start();
  auto future = verdict.get_future();
  ASSERT_EQ(future.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(future.get(), 0);
  watchdog.stop();
}

// Renewed from a timer of the running event loop, the watch never fires, however busy another
// thread is.
TEST(KvServiceWatchdog, RenewedWatchStaysQuiet) {
  std::atomic<int> fired{0};
  KvServiceWatchdog watchdog(40ms, [&] { ++fired; });
  QTimer renew;
  QObject::connect(&renew, &QTimer::timeout, [&] { watchdog.renew(); });
  renew.start(5ms);
  watchdog.start();
  std::promise<void> release;
  std::thread busy([future = release.get_future()]() mutable { future.wait(); });
  // Ten periods of a live event loop.
  kvtest::waitUntil([] { return false; }, 400ms);
  release.set_value();
  busy.join();
  watchdog.stop();
  EXPECT_EQ(fired.load(), 0);
}

}  // namespace
