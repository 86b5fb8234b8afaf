/*
 * Draws a list row whose icon and text follow the selection style. setIconSvg and
 * setBackgroundStyle both end in applyColors, which works out the colour from style_ and applies
 * it to the name and to an SVG if one is held, so they may be called in either order.
 */
#include "KvImportSelectionCellView.h"

#include "FontTable.h"
#include "KvImageView.h"
#include "KvLabel.h"
#include "SVGData.h"

KvImageView* KvImportSelectionCellView::selectionImageView() const { return selectionImageView_; }

KvImportSelectionCellView::KvImportSelectionCellView(const QRectF& frame, QWidget* parent)
    : KvView(frame, parent) {
  selectionImageView_ = new KvImageView(QRectF(), this);
  selectionImageView_->setKeepAspectRatio(true);
  selectionNameLabel_ = new KvLabel(QRectF(), this);
  selectionNameLabel_->setObjectName(QStringLiteral("selectionName"));
  selectionNameLabel_->setFont(kvp::FontTable::systemFont(12));
  selectionNameLabel_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  applyColors();
  layoutSubviews();
}

KvImportSelectionCellView::~KvImportSelectionCellView() = default;

QString KvImportSelectionCellView::name() const { return selectionNameLabel_->text(); }

void KvImportSelectionCellView::setName(const QString& name) { selectionNameLabel_->setText(name); }

void KvImportSelectionCellView::setIconSvg(std::shared_ptr<SVGData> svg) {
  // The row recolours its icon, so it works on its own copy and leaves the caller's SVG alone.
  // Passing null drops the SVG but does not clear the picture already in the image view.
  svg_ = svg ? svg->copyWithZone() : nullptr;
  applyColors();
}

void KvImportSelectionCellView::setIconImage(const QImage& image) {
  // Without dropping the SVG, the next style change would draw it over this bitmap.
  svg_.reset();
  selectionImageView_->setImage(image);
}

void KvImportSelectionCellView::setBackgroundStyle(int style) {
  style_ = style;
  applyColors();
}

void KvImportSelectionCellView::applyColors() {
  const KvColor color = style_ == 1 ? KvColor::whiteColor() : KvColor::kavaroNormalTextColor();
  selectionNameLabel_->setTextColor(color);
  if (svg_) {
    svg_->setMainColor(color.systemColor());
    selectionImageView_->setSvgData(svg_);
  }
}

void KvImportSelectionCellView::setFrame(const QRectF& frame) {
  const bool resized = frame.size() != this->frame().size();
  KvView::setFrame(frame);
  if (resized) layoutSubviews();
}

void KvImportSelectionCellView::layoutSubviews() {
  const QRectF b = bounds();
  const double h = b.height();
  // The icon box is as wide as the row is high. A row of 284 by 20 puts the icon at x 2 to 22 and
  // the name at 24 to 282.
  selectionImageView_->setFrame(QRectF(b.x() + 2, b.y() + 2, h, std::max(0.0, h - 4)));
  selectionNameLabel_->setFrame(
      QRectF(b.x() + h + 4, b.y() + 2, std::max(0.0, b.width() - h - 6), std::max(0.0, h - 4)));
}
