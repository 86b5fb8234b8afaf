/*
 * Runs a loop on its own thread that waits for reader changes, merges them into `states_` and
 * reports them through a callback. Only that thread touches `states_`, so it needs no lock; other
 * threads reach the loop through the atomic flags and the atomic context handle. The loop ends on
 * `stop` or on a PC/SC failure, and the exit callback runs either way.
 */
#include "KvSmartCardStatusDetectionThread.h"

#include <algorithm>

KvSmartCardStatusDetectionThread::KvSmartCardStatusDetectionThread(KvPCSCInterface* pcsc,
                                                                   std::function<void()> onChange,
                                                                   std::function<void()> onExit)
    : pcsc_(pcsc ? pcsc : &KvPCSCInterface::system()),
      onChange_(std::move(onChange)),
      onExit_(std::move(onExit)) {}

KvSmartCardStatusDetectionThread::~KvSmartCardStatusDetectionThread() { stop(); }

void KvSmartCardStatusDetectionThread::start() {
  // A thread that ended by itself is still joinable, so a restart needs `stop` first.
  if (thread_.joinable()) return;
  exitNow_ = false;
  thread_ = std::thread([this] { run(); });
}

void KvSmartCardStatusDetectionThread::stop() {
  // Set before the cancel, so that the woken loop sees it. A cancel that falls between two waits
  // is lost, but the next wait lasts only 100 ms. Call `stop` from another thread, since a thread
  // cannot join itself.
  exitNow_ = true;
  if (const SCARDCONTEXT context = context_.load()) pcsc_->cancel(context);
  if (thread_.joinable()) thread_.join();
}

void KvSmartCardStatusDetectionThread::run() {
  SCARDCONTEXT context = 0;
  if (pcsc_->establishContext(SCARD_SCOPE_SYSTEM, &context) == SCARD_S_SUCCESS) {
    context_ = context;
    refreshCardReaders();
    while (!exitNow_) {
      if (!getStatusChange()) break;
      // Reads and clears in one step, so a request that arrives during the refresh is kept for the
      // next round.
      if (updateReaderList_.exchange(false)) refreshCardReaders();
    }
    // Cleared before the release, so a later `stop` finds no handle to cancel.
    context_ = 0;
    pcsc_->releaseContext(context);
  }
  if (onExit_) onExit_();
}

void KvSmartCardStatusDetectionThread::refreshCardReaders() {
  QStringList readers;
  if (pcsc_->listReaders(context_, &readers) != SCARD_S_SUCCESS) return;
  // Vanished names are kept: their state turns unknown, which the main thread's refresh reads.
  for (const QString& name : readers) {
    const bool known = std::any_of(states_.begin(), states_.end(),
                                   [&](const auto& state) { return state.reader == name; });
    if (known) continue;
    KvPCSCInterface::ReaderState state;
    state.reader = name;
    states_.push_back(state);
  }
}

namespace {

bool waitResultUsable(LONG rv) {
  return rv == SCARD_S_SUCCESS || rv == LONG(SCARD_E_TIMEOUT) || rv == LONG(SCARD_E_CANCELLED);
}

}  // namespace

bool KvSmartCardStatusDetectionThread::getStatusChange() {
  if (states_.empty()) {
    // Nothing to wait on yet; the reader list is read again on the next request.
    std::vector<KvPCSCInterface::ReaderState> none;
    KvPCSCInterface::ReaderState notification;
    notification.reader = QStringLiteral("\\\\?PnP?\\Notification");
    none.push_back(notification);
    const LONG rv = pcsc_->getStatusChange(context_, 100, &none);
    updateReaderList_ = true;
    // An unknown reader is tolerated here because the name waited on is a pseudo reader that PC/SC
    // may not support.
    return waitResultUsable(rv) || rv == LONG(SCARD_E_UNKNOWN_READER);
  }
  // A copy in the same order, so index `i` means the same reader in both lists and an unsuccessful
  // wait leaves `states_` as it was.
  auto states = states_;
  const LONG rv = pcsc_->getStatusChange(context_, 100, &states);
  if (rv != SCARD_S_SUCCESS) return waitResultUsable(rv);
  bool changed = false;
  for (size_t i = 0; i < states.size(); ++i) {
    if (states[i].eventState == states_[i].currentState ||
        !(states[i].eventState & SCARD_STATE_CHANGED))
      continue;
    changed = true;
    // An empty reader reported as 0x12 is stored as 0x10, so the next wait reports only what
    // differs from that.
    states_[i].currentState = states[i].eventState & ~DWORD(SCARD_STATE_CHANGED);
    states_[i].eventState = 0;
    states_[i].atr = states[i].atr;
  }
  // One call per wait, however many readers changed.
  if (changed && onChange_) onChange_();
  return true;
}
