#include "KvReconcileBalanceInfoView.h"

#include "FontTable.h"

#include <cmath>

#include "KvCCurrency.h"
#include "KvCCurrencyManager.h"
#include "KvLabel.h"
#include "KvTransactionListDrawing.h"

namespace {

QFont lightFont(double size) {
  return kvp::FontTable::fontWithNameOrSystem(QStringLiteral("Helvetica-Light"), size);
}

}  // namespace

KvReconcileBalanceInfoView::KvReconcileBalanceInfoView(const QRectF& frame, QWidget* parent)
    : KvView(frame, parent) {
  const auto label = [this](const char* key, double size, bool right) {
    auto* l = new KvLabel(QRectF(0, 0, 10, 14), this);
    if (key) l->setText(KvTransactionListDrawing::core(key));
    l->setFont(lightFont(size));
    if (right) l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    l->show();
    return l;
  };
  titleLabel_ = label("_RECONCILE_BALANCE_INFO_TITLE", 18, false);
  titleLabel_->setTextColor(KvColor::kavaroEntryInspectorLabelColor());
  sumTitleLabel_ = label("_RECONCILE_SUM_TITLE", 12, false);
  targetSumTitleLabel_ = label("_RECONCILE_TARGET_SUM_TITLE", 12, false);
  resolvedTitleLabel_ = label("_RECONCILE_RESOLVED_TITLE", 12, false);
  discrepancyTitleLabel_ = label("_RECONCILE_DISCREPANCY_TITLE", 12, false);
  sumValueLabel_ = label(nullptr, 12, true);
  targetSumValueLabel_ = label(nullptr, 12, true);
  resolvedValueLabel_ = label(nullptr, 12, true);
  discrepancyValueLabel_ = label(nullptr, 12, true);
  layoutSubviews();
}

KvReconcileBalanceInfoView::~KvReconcileBalanceInfoView() = default;

void KvReconcileBalanceInfoView::setCurrentCurrency(const std::shared_ptr<KvCCurrency>& currency) {
  currentCurrency_ = currency;
  updateTexts();
}

void KvReconcileBalanceInfoView::updateWithFigures(
    const std::optional<KvReconcileFigures>& figures) {
  currentValues_ = figures;
  updateTexts();
}

void KvReconcileBalanceInfoView::updateTexts() {
  if (!currentCurrency_) return;
  const KvReconcileFigures figures = currentValues_.value_or(KvReconcileFigures());
  const QString code = currentCurrency_->iso_code();
  KvCCurrencyManager& manager = KvCCurrencyManager::sharedManager();
  sumValueLabel_->setText(manager.standardAmountStringWithAndCurrencyCode(figures.sum, code));
  targetSumValueLabel_->setText(
      manager.standardAmountStringWithAndCurrencyCode(figures.targetSum, code));
  resolvedValueLabel_->setText(
      manager.standardAmountStringWithAndCurrencyCode(figures.resolved, code));
  discrepancyValueLabel_->setText(
      manager.standardAmountStringWithAndCurrencyCode(figures.discrepancy, code));
}

void KvReconcileBalanceInfoView::layoutSubviews() {
  const double w = bounds().width();
  const double c = std::max(0.0, std::round((w - 24) / 2));
  titleLabel_->setFrame(QRectF(10, 10, w, 21));
  KvLabel* const titles[] = {sumTitleLabel_, targetSumTitleLabel_, resolvedTitleLabel_,
                             discrepancyTitleLabel_};
  KvLabel* const values[] = {sumValueLabel_, targetSumValueLabel_, resolvedValueLabel_,
                             discrepancyValueLabel_};
  const double ys[] = {35, 53, 71, 89};
  for (int i = 0; i < 4; ++i) {
    titles[i]->setFrame(QRectF(10, ys[i], c, 14));
    values[i]->setFrame(QRectF(c + 14, ys[i], std::max(0.0, c - 10), 14));
  }
}

KvLabel* KvReconcileBalanceInfoView::sumValueLabel() const { return sumValueLabel_; }
KvLabel* KvReconcileBalanceInfoView::targetSumValueLabel() const { return targetSumValueLabel_; }
KvLabel* KvReconcileBalanceInfoView::resolvedValueLabel() const { return resolvedValueLabel_; }
KvLabel* KvReconcileBalanceInfoView::discrepancyValueLabel() const {
  return discrepancyValueLabel_;
}
