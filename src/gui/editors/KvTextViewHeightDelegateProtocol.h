#pragma once

class KvTextView;

// Told when the height a multi-line text view needs for its text changed.
class KvTextViewHeightDelegateProtocol {
 public:
  virtual ~KvTextViewHeightDelegateProtocol() = default;
  virtual void neededHeightChangesFor(KvTextView& view) = 0;
};
