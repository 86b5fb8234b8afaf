/*
 * Runs the checkers for one field at a time and keeps the latest reason of each, IBAN and BIC
 * apart, until its next check.
 */
#include "KvIbanBicWarnings.h"

#include "KvBICChecker.h"
#include "KvButton.h"
#include "KvError.h"
#include "KvIBANChecker.h"
#include "KvImage.h"

bool KvIbanBicWarnings::checkIban(const QString& text) {
  KvErrorPtr error;
  const bool valid = KvIBANChecker::isIBANValidError(text, &error);
  ibanError_ = valid ? nullptr : error;
  return valid;
}

bool KvIbanBicWarnings::checkBic(const QString& text) {
  KvErrorPtr error;
  const bool valid = KvBICChecker::isBICValidError(text, &error);
  bicError_ = valid ? nullptr : error;
  return valid;
}

KvButton* KvIbanBicWarnings::newSign(QWidget* parent, const QString& actionName, QObject* target,
                                     std::function<void()> clicked) {
  auto* sign = new KvButton(QRectF(0, 0, 22, 22), parent);
  sign->setImage(KvImage::imageNamed(QStringLiteral("sign_warning")));
  // The action's argument is of no use to `clicked` and is dropped; `clicked` must hold a
  // function, as calling an empty one throws.
  sign->setActionForTarget(actionName, target,
                           [clicked = std::move(clicked)](const QVariant&) { clicked(); });
  return sign;
}
