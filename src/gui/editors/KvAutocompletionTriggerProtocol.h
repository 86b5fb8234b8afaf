#pragma once

class KvTextField;

// Asked to show completions at once when the user asks for them (Ctrl+Space) in a field.
class KvAutocompletionTriggerProtocol {
 public:
  virtual ~KvAutocompletionTriggerProtocol() = default;
  virtual void autocompletionShouldShowForTextField(KvTextField& field) = 0;
};
