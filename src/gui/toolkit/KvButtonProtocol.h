#pragma once

class KvButton;

// Told before and after each action of a button. Both calls do nothing unless overridden.
class KvButtonProtocol {
 public:
  virtual ~KvButtonProtocol() = default;
  virtual void actionWillBePerformedByButton(KvButton& /*button*/) {}
  virtual void actionWasPerformedByButton(KvButton& /*button*/) {}
};
