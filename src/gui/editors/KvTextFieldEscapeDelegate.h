#pragma once

class KvTextField;

// Told when Escape is pressed in a field that shows no completion list.
class KvTextFieldEscapeDelegate {
 public:
  virtual ~KvTextFieldEscapeDelegate() = default;
  virtual void escapeKeyPressed(KvTextField& field) = 0;
};
