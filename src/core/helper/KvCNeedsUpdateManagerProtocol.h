#pragma once

// An object that coalesces its redraws through `KvCNeedsUpdateManager`: it queues itself as
// often as it likes and gets one `perfomUpdateNow` on the next turn of the event loop.
// Destroying the object takes it out of the manager's lists, so a queued object never receives
// an update after it is gone.
class KvCNeedsUpdateManagerProtocol {
 public:
  virtual void perfomUpdateNow() = 0;

 protected:
  KvCNeedsUpdateManagerProtocol() = default;
  KvCNeedsUpdateManagerProtocol(const KvCNeedsUpdateManagerProtocol&) = default;
  KvCNeedsUpdateManagerProtocol& operator=(const KvCNeedsUpdateManagerProtocol&) = default;
  virtual ~KvCNeedsUpdateManagerProtocol();
};
