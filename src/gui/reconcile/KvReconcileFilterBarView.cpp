/*
 * Lays out a sort button, a period label and a search button in a bar and draws the line below
 * them. The label's text and the stored mode and dates are set together in
 * setTimePeriodWithStartDateAndEndDate, so they stay in step, and that method lays the bar out
 * again because a new text can need another height.
 */
#include "KvReconcileFilterBarView.h"

#include "FontTable.h"

#include <QtGui/QPainter>

#include <cmath>

#include "KvButton.h"
#include "KvHelper.h"
#include "KvLabel.h"
#include "KvSortButton.h"
#include "KvTransactionListDrawing.h"
#include "Localization.h"
#include "SVGData.h"

namespace {

QFont mediumFont(double size) {
  return kvp::FontTable::fontWithNameOrSystem(QStringLiteral("HelveticaNeue-Medium"), size);
}

}  // namespace

KvReconcileFilterBarView::KvReconcileFilterBarView(const QRectF& frame, QWidget* parent)
    : KvView(frame, parent) {
  setToolTip(kvp::tr("TIME_PERIOD_FILTER", "KvTooltipsLocalizable"));
  sortButton_ = new KvSortButton(QRectF(0, 0, 200, 23), this);
  sortButton_->show();
  timePeriodControlLabel_ = new KvLabel(QRectF(0, 0, 230, 20), this);
  timePeriodControlLabel_->setFont(mediumFont(12));
  timePeriodControlLabel_->setAlignment(Qt::AlignCenter);
  timePeriodControlLabel_->show();
  searchButton_ = new KvButton(QRectF(0, 0, 23, 23), this);
  searchButton_->setDrawsBackground(false);
  searchButton_->setSvgMaxSize(QSizeF(20, 20));
  if (const std::shared_ptr<SVGData> shared = SVGData::svgNamed(QStringLiteral("svg/search.svg"))) {
    // The colour is set on a copy, because svgNamed may hand the same object to other users of the
    // icon.
    std::shared_ptr<SVGData> svg = shared->copyWithZone();
    svg->setMainColor(KvColor::kavaroSortButtonFontColor().systemColor());
    searchButton_->setSvgData(svg);
  }
  searchButton_->show();
  // Invalid dates give the bar its "no period" text from the start.
  setTimePeriodWithStartDateAndEndDate(0, QDateTime(), QDateTime());
  layoutSubviews();
}

KvReconcileFilterBarView::~KvReconcileFilterBarView() = default;

void KvReconcileFilterBarView::setTimePeriodWithStartDateAndEndDate(qint64 mode,
                                                                    const QDateTime& start,
                                                                    const QDateTime& end) {
  // One valid date alone counts as no period.
  if (start.isValid() && end.isValid()) {
    periodType_ = mode;
    startDate_ = start;
    endDate_ = end;
    timePeriodControlLabel_->setText(
        KvHelper::helper()->periodDescriptionForDate1Date2(start, end));
  } else {
    periodType_ = 0;
    startDate_ = QDateTime();
    endDate_ = QDateTime();
    timePeriodControlLabel_->setText(
        KvTransactionListDrawing::core("_RECONCILE_NO_TIME_SPACE_TITLE"));
  }
  layoutSubviews();
}

void KvReconcileFilterBarView::layoutSubviews() {
  const QRectF b = bounds();
  // One point stays free at the bottom for the line drawn in drawRect: a height of 24 gives
  // buttons 23 high.
  const double s = std::round(b.height() - 1);
  searchButton_->setFrame(QRectF(b.x() + b.width() - s, b.y(), s, s));
  sortButton_->setFrame(QRectF(b.x(), b.y(), 200, s));
  // Centred, but at least 8 right of the 200 wide sort button, and cut off 8 before the search
  // button. A bar of 800 by 24 puts the label at 285; one of 400 by 24 puts it at 208 and cuts it
  // to 369 − 208 = 161.
  double x = std::max(std::round((b.width() - 230) / 2 + b.x()), b.x() + 208);
  double width = 230;
  const double limit = b.x() + b.width() - s - 8;
  if (x + width > limit) width = std::max(0.0, limit - x);
  // Asked for last, since the height depends on the final width.
  const double height = timePeriodControlLabel_->currentNeededSizeForWidth(width).height();
  timePeriodControlLabel_->setFrame(QRectF(x, b.y() + 1, width, height));
}

void KvReconcileFilterBarView::drawRect(QPainter& painter, const QRectF& dirty) {
  KvView::drawRect(painter, dirty);
  const QRectF b = bounds();
  // Drawn after the base class, so that its painting does not cover the line.
  painter.fillRect(QRectF(0, b.height() - 1, b.width(), 1),
                   KvColor::kavaroOrganizerBorderColor().systemColor());
}

KvSortButton* KvReconcileFilterBarView::sortButton() const { return sortButton_; }
KvButton* KvReconcileFilterBarView::searchButton() const { return searchButton_; }
KvLabel* KvReconcileFilterBarView::timePeriodControlLabel() const {
  return timePeriodControlLabel_;
}
