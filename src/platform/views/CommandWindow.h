#pragma once

namespace kvp {

class CommandResponder;

// A window whose delegate (its controller) comes on the command walk right after the window.
class CommandWindow {
 public:
  virtual ~CommandWindow() = default;
  // The delegate, not owned; null when there is none.
  virtual CommandResponder* windowCommandDelegate() const = 0;
};

}  // namespace kvp
