#pragma once

class KvSmartCard;

// What the user interface hears around a PIN entry on the reader's own pad; called on the main
// thread.
class KvHBCIChipcardProtocol {
 public:
  virtual ~KvHBCIChipcardProtocol() = default;
  // The PIN is about to be requested on the reader; sent before the request leaves.
  virtual void chipCardWillStartRequestingPIN(KvSmartCard* card) = 0;
  // The PIN request on the reader ended, with success or not; sent before the DDV delegate
  // hears the outcome.
  virtual void chipCardDidStopRequestingPIN(KvSmartCard* card) = 0;
};
