/*
 * Builds a text that sets an account's computed balance against its stated balance and adds the
 * gap between them. The text goes into one label inset by 10 on each side, and the height query
 * adds that inset back, so the two places must change together. The text is a snapshot: nothing
 * here observes the account, so a later balance change needs another update call.
 */
#include "KvOrganizerDifferentAmountsWarningView.h"

#include "Decimal.h"
#include "KvCCurrencyManager.h"
#include "KvCDAccount.h"
#include "KvLabel.h"
#include "Localization.h"

KvOrganizerDifferentAmountsWarningView::KvOrganizerDifferentAmountsWarningView(const QRectF& frame,
                                                                               QWidget* parent)
    : KvView(frame, parent),
      warningTextLabel_(
          new KvLabel(QRectF(QPointF(0, 0), frame.size()).adjusted(10, 10, -10, -10), this)) {
  warningTextLabel_->setAutoresizingMask(2 | 16);
  warningTextLabel_->setLineBreakMode(0);
}

KvOrganizerDifferentAmountsWarningView::~KvOrganizerDifferentAmountsWarningView() = default;

std::optional<double> KvOrganizerDifferentAmountsWarningView::neededHeightForWidth(
    double width) const {
  // A width of 300 measures the text at 280, and a text height of 60 then gives 80.
  return warningTextLabel_->currentNeededSizeForWidth(width - 20).height() + 20;
}

void KvOrganizerDifferentAmountsWarningView::updateGuiForAccount(KvCDAccount* account) {
  // A null or deleted account leaves the label's previous text in place.
  if (!account || account->isDeleted()) return;
  const kvp::Decimal booked = account->computedBalance();
  const kvp::Decimal shown = account->balance();
  std::optional<kvp::Decimal> difference;
  // NaN on either side leaves the difference empty, so the formatter gets no amount rather than a
  // NaN.
  if (!booked.isNaN() && !shown.isNaN()) {
    kvp::Decimal value = booked - shown;
    // Only the size of the gap counts: 100 booked against 130 shown gives -30, then 30.
    if (value < kvp::Decimal()) value = value.negated();
    difference = value;
  }
  const auto text = [](const std::optional<kvp::Decimal>& amount, const QString& currency) {
    return KvCCurrencyManager::sharedManager().standardAmountStringWithAndCurrencyCode(amount,
                                                                                       currency);
  };
  const auto asOptional = [](const kvp::Decimal& value) {
    return value.isNaN() ? std::nullopt : std::optional<kvp::Decimal>(value);
  };
  const QString currency = account->currency();
  const QString message =
      kvp::tr("_ACCOUNT_WARNING_BALANCE_DIFFERENCE_PART1").arg(text(asOptional(booked), currency)) +
      QLatin1Char('\n') +
      kvp::tr("_ACCOUNT_WARNING_BALANCE_DIFFERENCE_PART2").arg(text(asOptional(shown), currency)) +
      QLatin1Char('\n') +
      kvp::tr("_ACCOUNT_WARNING_BALANCE_DIFFERENCE_AMOUNT").arg(text(difference, currency)) +
      QLatin1Char('\n') + kvp::tr("_ACCOUNT_WARNING_BALANCE_DIFFERENCE_PART3");
  warningTextLabel_->setText(message);
}
