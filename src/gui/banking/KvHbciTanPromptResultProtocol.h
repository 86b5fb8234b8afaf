#pragma once

#include <QtCore/QString>

#include <optional>

// The answer of a TAN prompt, passed from the prompt to its progress view and on to whoever
// runs the job (the payment-order window, the job progress sheet). Main thread only.
class KvHbciTanPromptResultProtocol {
 public:
  virtual ~KvHbciTanPromptResultProtocol() = default;
  // Whether `tan` may be sent as it is; a refused TAN can still be sent after a warning.
  virtual bool acceptTan(const QString& tan) = 0;
  // The user submitted `tan`. The receiver wipes its own copies once it has handed it on.
  virtual void tanEntered(const QString& tan) = 0;
  virtual void cancelTanPrompt() = 0;
  // The longest TAN the bank takes, for the warning about a refused TAN; none when unknown.
  virtual std::optional<quint64> expectedMaxTanLength() { return std::nullopt; }
};
