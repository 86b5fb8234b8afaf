#pragma once

// Receives the card-reader detector's search results on the main thread.
class KvCardReaderDetectorDelegateProtocol {
 public:
  virtual ~KvCardReaderDetectorDelegateProtocol() = default;
  virtual void cardReaderFound() = 0;
  virtual void noCardReadersFound() = 0;
};
