#pragma once

#include <QtCore/QSemaphore>

#include "KvBusySheet.h"

namespace kvtest {

// Holds the busy sheet's background work on a latch for as long as the test wants: the work
// releases `entered` when it reaches the latch and then waits, bounded, until the test releases
// `release` (a blocked window's thread fails the test, never hangs it). The hook goes, and the
// work is let go, with the latch.
struct BusySheetLatch {
  QSemaphore entered;
  QSemaphore release;

  BusySheetLatch() {
    KvBusySheet::setBeforeBackgroundWorkForTesting([this] {
      entered.release();
      release.tryAcquire(1, 20000);
    });
  }
  ~BusySheetLatch() {
    KvBusySheet::setBeforeBackgroundWorkForTesting({});
    release.release();
  }
  BusySheetLatch(const BusySheetLatch&) = delete;
  BusySheetLatch& operator=(const BusySheetLatch&) = delete;
};

}  // namespace kvtest
