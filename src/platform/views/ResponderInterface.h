#pragma once

namespace kvp {

// A widget that may refuse to give up the keyboard focus (a field whose text does not validate).
class ResponderInterface {
 public:
  virtual ~ResponderInterface() = default;
  // Asked before the focus leaves this widget or a child of it; false keeps it.
  virtual bool resignFirstResponder() { return true; }
};

}  // namespace kvp
