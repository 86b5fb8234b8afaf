#pragma once

class KvSortButton;

// The three gestures of a sort button; each does nothing unless overridden.
class KvSortButtonProtocol {
 public:
  virtual ~KvSortButtonProtocol() = default;
  virtual void sortButtonDidClickedShort(KvSortButton& /*button*/) {}
  virtual void sortButtonDidClickedLong(KvSortButton& /*button*/) {}
  virtual void sortButtonDidChangeSortSequence(KvSortButton& /*button*/) {}
};
