#pragma once

class KvButton;

// The control a segment button belongs to: told of each click before the segment's action runs.
class KvSegmentedControlProtocol {
 public:
  virtual ~KvSegmentedControlProtocol() = default;
  virtual void buttonWasClicked(KvButton& button) = 0;
  virtual void performLongPressModeAction(KvButton& /*button*/) {}
};
