#pragma once

#include <QtCore/QString>

#include <functional>
#include <memory>

class KvButton;
class KvError;
class QWidget;

// The IBAN and BIC warnings of the payment-order form and the account settings: the checks that
// decide whether each field's warning sign shows, with the reason kept for its message, and the
// sign itself, so both windows warn alike. Main thread only.
class KvIbanBicWarnings {
 public:
  // Checks a field's text: true when it is valid (an earlier reason is dropped); otherwise the
  // reason is kept and false answered.
  bool checkIban(const QString& text);
  bool checkBic(const QString& text);
  const std::shared_ptr<KvError>& ibanError() const { return ibanError_; }
  const std::shared_ptr<KvError>& bicError() const { return bicError_; }

  // The warning sign: the warning picture on a plain button of `parent`, its click sent to
  // `clicked` under the command `actionName` (empty: a command nobody looks up by name).
  static KvButton* newSign(QWidget* parent, const QString& actionName, QObject* target,
                           std::function<void()> clicked);

 private:
  std::shared_ptr<KvError> ibanError_;
  std::shared_ptr<KvError> bicError_;
};
