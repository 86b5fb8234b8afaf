/*
 * Builds one row that pairs a 16 by 16 mark with a title label. The owner sets the title and the
 * availability, asks neededSizeForWidth for the height at its width, and then sets the frame. A
 * frame change that alters the size runs layoutSubviews, which places both children.
 */
#include "KvHBCIAvailableTransactionTypeView.h"

#include <cmath>

#include "FontTable.h"
#include "KvColor.h"
#include "KvImageView.h"
#include "KvLabel.h"
#include "SVGData.h"

KvHBCIAvailableTransactionTypeView::KvHBCIAvailableTransactionTypeView(const QRectF& frame,
                                                                       QWidget* parent)
    : KvView(frame, parent) {
  auto* label = new KvLabel(bounds());
  label->setFont(kvp::FontTable::systemFont(12));
  label->setLineBreakMode(0);
  addSubview(label);
  label_ = label;
  auto* image = new KvImageView(bounds());
  image->setSvgMaxSize(QSizeF(16, 16));
  addSubview(image);
  imageView_ = image;
}

void KvHBCIAvailableTransactionTypeView::setTransactionTypeTitle(const QString& title) {
  if (label_) label_->setText(title);
}

QString KvHBCIAvailableTransactionTypeView::transactionTypeTitle() const {
  return label_ ? label_->text() : QString();
}

void KvHBCIAvailableTransactionTypeView::setTransactionTypeAvailable(bool available) {
  const bool changed = available != available_;
  available_ = available;
  // available_ starts as false, so a first call with false counts as no change; markSet_ lets that
  // call through so the red mark is still drawn.
  if (!changed && markSet_) return;
  markSet_ = true;
  std::shared_ptr<SVGData> svg;
  if (available) {
    if (auto shared = SVGData::svgNamed(QStringLiteral("svg/checkmark.svg")))
      svg = shared->copyWithZone();
    if (svg) {
      svg->setMainColor(KvColor::blackColor().systemColor());
      svg->setBorderColor(KvColor::greenColor().systemColor());
    }
  } else {
    if (auto shared = SVGData::svgNamed(QStringLiteral("svg/checkmark_mixed.svg")))
      svg = shared->copyWithZone();
    if (svg) svg->setMainColor(KvColor::redColor().systemColor());
    if (label_) label_->setTextColor(KvColor::redColor());
  }
  if (imageView_) imageView_->setSvgData(svg);
}

QSizeF KvHBCIAvailableTransactionTypeView::neededSizeForWidth(double width) const {
  // The 32 must match the one in layoutSubviews, or the text would wrap at another width than the
  // one measured here.
  const double labelHeight = label_ ? label_->currentNeededSizeForWidth(width - 32).height() : 0;
  return QSizeF(width, labelHeight + 4 > 16 ? labelHeight + 4 : 20);
}

void KvHBCIAvailableTransactionTypeView::setFrame(const QRectF& frame) {
  // The sizes are compared before the base call, which replaces the old frame; a pure move skips
  // the layout.
  const bool changed = frame.size() != this->frame().size();
  KvView::setFrame(frame);
  if (changed) layoutSubviews();
}

void KvHBCIAvailableTransactionTypeView::setFrameSize(const QSizeF& size) {
  const bool changed = size != frame().size();
  KvView::setFrameSize(size);
  if (changed) layoutSubviews();
}

void KvHBCIAvailableTransactionTypeView::layoutSubviews() {
  const QRectF b = bounds();
  // Both children are centred vertically: in a row 20 high the mark starts at 10 - 8 = 2 and ends
  // at 18.
  if (imageView_) imageView_->setFrame(QRectF(2, std::floor(b.height() / 2) - 8, 16, 16));
  if (!label_) return;
  const double lh = label_->currentNeededSizeForWidth(b.width() - 32).height();
  // At width 200 the label runs from 24 to 192, which clears the mark and leaves 8 on the right.
  label_->setFrame(QRectF(24, std::floor(b.height() / 2) - std::floor(lh / 2), b.width() - 32, lh));
}

// ---- Accessors ---------------------------------------------------------------------------------

KvLabel* KvHBCIAvailableTransactionTypeView::transactionTypeLabel() const { return label_; }
