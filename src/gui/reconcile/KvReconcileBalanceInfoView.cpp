/*
 * Shows four titled amounts in a strip and chooses between two arrangements by measuring its
 * texts. Currency and figures arrive separately and are both kept; updateTexts turns them into
 * strings once a currency is there and then lays the strip out again. sideBySideAtWidth makes the
 * choice for the height and for the layout alike, so neededHeightForWidth and layoutSubviews agree
 * as long as the texts stay the same.
 */
#include "KvReconcileBalanceInfoView.h"

#include "FontTable.h"

#include <algorithm>
#include <cmath>

#include <QtGui/QFontMetricsF>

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
  // A null key leaves the text unset: the amount labels get theirs in updateTexts. The 10 by 14
  // frame is a start value that layoutSubviews replaces.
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
  // Without a currency the amounts are not formatted. The figures stay in currentValues_, so
  // setCurrentCurrency can show them later.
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
  // Longer or shorter amounts can change the arrangement, so the frames are worked out again.
  layoutSubviews();
}

namespace {

// The width `label` needs to show its text whole on one line (its insets included).
double wholeTextWidth(const KvLabel* label) {
  return std::ceil(QFontMetricsF(label->font()).horizontalAdvance(label->text())) + 5;
}

constexpr double kLine = 18;       // one figure's line
constexpr double kFirstLine = 35;  // below the title

}  // namespace

bool KvReconcileBalanceInfoView::sideBySideAtWidth(double width, double* titlesWidth) const {
  double titles = 0, values = 0;
  for (const KvLabel* label : {sumTitleLabel_.data(), targetSumTitleLabel_.data(),
                               resolvedTitleLabel_.data(), discrepancyTitleLabel_.data()})
    titles = std::max(titles, wholeTextWidth(label));
  for (const KvLabel* label : {sumValueLabel_.data(), targetSumValueLabel_.data(),
                               resolvedValueLabel_.data(), discrepancyValueLabel_.data()})
    values = std::max(values, wholeTextWidth(label));
  // The titles take half the width as before where that holds them, more where it does not.
  titles = std::max(titles, std::round((width - 24) / 2));
  if (titlesWidth) *titlesWidth = titles;
  // Margin, titles, gap, amounts, margin. At width 250 the titles get at least round(226 / 2) =
  // 113, which leaves 250 − 10 − 113 − 4 − 10 = 113 for the widest amount; one point more and the
  // amounts go below their titles.
  return 10 + titles + 4 + values + 10 <= width;
}

std::optional<double> KvReconcileBalanceInfoView::neededHeightForWidth(double width) const {
  // One line for each figure: 35 + 4 × 18 + 6 = 113. Two lines for each: 35 + 4 × 2 × 18 + 6 =
  // 185.
  return sideBySideAtWidth(width) ? 113 : kFirstLine + 4 * 2 * kLine + 6;
}

void KvReconcileBalanceInfoView::layoutSubviews() {
  const double w = bounds().width();
  double c = 0;
  const bool sideBySide = sideBySideAtWidth(w, &c);
  titleLabel_->setFrame(QRectF(10, 10, std::max(0.0, w - 20), 21));
  KvLabel* const titles[] = {sumTitleLabel_, targetSumTitleLabel_, resolvedTitleLabel_,
                             discrepancyTitleLabel_};
  KvLabel* const values[] = {sumValueLabel_, targetSumValueLabel_, resolvedValueLabel_,
                             discrepancyValueLabel_};
  const double inner = std::max(0.0, w - 20);
  for (int i = 0; i < 4; ++i) {
    if (sideBySide) {
      const double y = kFirstLine + i * kLine;
      titles[i]->setFrame(QRectF(10, y, c, 14));
      // Ends 10 short of the right edge: with w = 250 and c = 113 it runs from 127 to 240.
      values[i]->setFrame(QRectF(10 + c + 4, y, std::max(0.0, w - 24 - c), 14));
    } else {
      const double y = kFirstLine + i * 2 * kLine;
      titles[i]->setFrame(QRectF(10, y, inner, 14));
      // The amount starts 16 below its title, 2 closer than a full line, which leaves more room
      // before the next title: the second figure has its title at 71 and its amount at 87, and the
      // third title follows at 107.
      values[i]->setFrame(QRectF(10, y + kLine - 2, inner, 14));
    }
  }
}

KvLabel* KvReconcileBalanceInfoView::sumValueLabel() const { return sumValueLabel_; }
KvLabel* KvReconcileBalanceInfoView::targetSumValueLabel() const { return targetSumValueLabel_; }
KvLabel* KvReconcileBalanceInfoView::resolvedValueLabel() const { return resolvedValueLabel_; }
KvLabel* KvReconcileBalanceInfoView::discrepancyValueLabel() const {
  return discrepancyValueLabel_;
}
