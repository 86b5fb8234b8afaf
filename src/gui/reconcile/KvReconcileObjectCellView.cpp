/*
 * Shows one period as a row with a tinted state icon on the left and the date text on the right. A
 * new state passes through setState, which drops an equal value, to showStateIcon, which picks the
 * SVG and its colour together. The dates become text through KvHelper, and the background style
 * changes only the text colour. The constructor gives both children small start frames and then
 * calls layoutSubviews, which derives their real frames from the row's bounds.
 */
#include "KvReconcileObjectCellView.h"

#include "FontTable.h"

#include <cmath>

#include "KvHelper.h"
#include "KvImageView.h"
#include "KvLabel.h"
#include "SVGData.h"

namespace {

QFont lightFont(double size) {
  return kvp::FontTable::fontWithNameOrSystem(QStringLiteral("Helvetica-Light"), size);
}

}  // namespace

KvReconcileObjectCellView::KvReconcileObjectCellView(const QRectF& frame, QWidget* parent)
    : KvView(frame, parent) {
  reconcileStateImageView_ = new KvImageView(QRectF(0, 0, 14, 14), this);
  reconcileStateImageView_->show();
  periodDescLabel_ = new KvLabel(QRectF(0, 0, 10, 10), this);
  periodDescLabel_->setFont(lightFont(14));
  periodDescLabel_->setTextColor(KvColor::kavaroNormalTextColor());
  periodDescLabel_->show();
  // Called directly because state_ already starts at 0, so setState(0) would return early and
  // leave the row without an icon.
  showStateIcon(0);
  layoutSubviews();
}

KvReconcileObjectCellView::~KvReconcileObjectCellView() = default;

void KvReconcileObjectCellView::setState(qint64 state) {
  if (state == state_) return;
  state_ = state;
  showStateIcon(state);
}

void KvReconcileObjectCellView::showStateIcon(qint64 state) {
  KvColor color;
  switch (state) {
    case 0:
      symbolName_ = QStringLiteral("reconcile_open.svg");
      color = KvColor::kavaroNegativeColor();
      break;
    case 1:
      symbolName_ = QStringLiteral("reconcile_pending.svg");
      color = KvColor::kavaroWarningColor();
      break;
    case 2:
      symbolName_ = QStringLiteral("reconcile_reconciled.svg");
      color = KvColor::kavaroPositiveColor();
      break;
    default:
      symbolName_.clear();
      reconcileStateImageView_->setSvgData(nullptr);
      return;
  }
  const std::shared_ptr<SVGData> shared = SVGData::svgNamed(QStringLiteral("svg/") + symbolName_);
  if (!shared) return;
  // The colours are set on a copy, since the SVG returned by svgNamed is shared and tinting it
  // would recolour its other users.
  std::shared_ptr<SVGData> svg = shared->copyWithZone();
  svg->setMainColor(color.systemColor());
  svg->setBorderColor(color.shadow2WithLevel(0.2).systemColor());
  reconcileStateImageView_->setSvgData(svg);
}

void KvReconcileObjectCellView::setStartDateAndEndDate(const QDateTime& start,
                                                       const QDateTime& end) {
  startDate_ = start;
  endDate_ = end;
  periodDescLabel_->setText(KvHelper::helper()->periodDescriptionForDate1Date2(start, end));
}

void KvReconcileObjectCellView::setBackgroundStyle(int style) {
  backgroundStyle_ = style;
  periodDescLabel_->setTextColor(style == 1 ? KvColor::whiteColor()
                                            : KvColor::kavaroNormalTextColor());
}

void KvReconcileObjectCellView::layoutSubviews() {
  const double w = bounds().width();
  const double h = bounds().height();
  // The icon is a square 8 less than the row height, and the text starts 5 after its right edge.
  // For a row of 200 x 30 the icon is 22 wide at (5, 4) and ends at 27, and the label starts at 32
  // with a width of 168. The lower bound of 0 keeps sizes from going negative in a tiny row.
  const double side = std::max(0.0, h - 8);
  reconcileStateImageView_->setSvgMaxSize(QSizeF(h, h));
  reconcileStateImageView_->setFrame(
      QRectF(5, std::round(h / 2) - std::round((h - 8) / 2), side, side));
  periodDescLabel_->setFrame(QRectF(h + 2, 2, std::max(0.0, w - h - 2), std::max(0.0, h - 4)));
}

KvLabel* KvReconcileObjectCellView::periodDescLabel() const { return periodDescLabel_; }
KvImageView* KvReconcileObjectCellView::reconcileStateImageView() const {
  return reconcileStateImageView_;
}
