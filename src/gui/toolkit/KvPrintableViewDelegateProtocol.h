#pragma once

class KvPrintableView;

// The owner that prints a printable view.
class KvPrintableViewDelegateProtocol {
 public:
  virtual ~KvPrintableViewDelegateProtocol() = default;
  virtual void printView(KvPrintableView& view) = 0;
};
