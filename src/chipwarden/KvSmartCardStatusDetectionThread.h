#pragma once

#include "KvPCSCInterface.h"

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

// Waits on PC/SC for reader events in steps of 100 ms, with a context of its own, and calls
// `onChange` (from its own thread; the caller hands the work to the main thread) whenever a
// reader's state changed. It shares nothing with the rest of the service but its two flags.
class KvSmartCardStatusDetectionThread {
 public:
  KvSmartCardStatusDetectionThread(KvPCSCInterface* pcsc, std::function<void()> onChange,
                                   std::function<void()> onExit);
  ~KvSmartCardStatusDetectionThread();
  KvSmartCardStatusDetectionThread(const KvSmartCardStatusDetectionThread&) = delete;
  KvSmartCardStatusDetectionThread& operator=(const KvSmartCardStatusDetectionThread&) = delete;

  void start();
  // Asks the thread to read the reader list again before its next wait.
  void updateReaderList() { updateReaderList_ = true; }
  // Ends the wait and the thread; returns when it has ended.
  void stop();

 private:
  void run();
  void refreshCardReaders();
  // False when PC/SC fails in a way waiting again would not mend.
  bool getStatusChange();

  KvPCSCInterface* pcsc_;
  std::function<void()> onChange_;
  std::function<void()> onExit_;
  std::atomic<bool> exitNow_{false};
  std::atomic<bool> updateReaderList_{false};
  std::atomic<SCARDCONTEXT> context_{0};
  std::vector<KvPCSCInterface::ReaderState> states_;
  std::thread thread_;
};
