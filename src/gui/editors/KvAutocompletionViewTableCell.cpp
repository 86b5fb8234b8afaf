/*
 * Lays out and colours one row of a completion list. The geometry depends on the frame and on
 * whether the image view has an image or SVG data, and layoutSubviews computes it afresh from
 * these. Selection rewrites the colours inside the SVG data itself, which is why the cell keeps
 * the icon's own ones until it is deselected.
 */
#include "KvAutocompletionViewTableCell.h"

#include "FontTable.h"
#include "KvColor.h"
#include "KvImageView.h"
#include "KvLabel.h"
#include "SVGData.h"

KvAutocompletionViewTableCell::KvAutocompletionViewTableCell(const QRectF& frame, QWidget* parent)
    : KvView(frame, parent) {
  textLabel_ = new KvLabel(QRectF(), this);
  textLabel_->setTextColor(KvColor::kavaroNormalTextColor());
  textLabel_->setLineBreakMode(4);
  detailTextLabel_ = new KvLabel(QRectF(), this);
  detailTextLabel_->setFont(kvp::FontTable::systemFont(10));
  detailTextLabel_->setTextColor(KvColor::kavaroSubTextColor());
  detailTextLabel_->setLineBreakMode(4);
  imageView_ = new KvImageView(QRectF(), this);
  divider_ = new KvView(QRectF(), this);
  divider_->setBackgroundColor(KvColor::kavaroTextFieldBorderColor());
  for (QWidget* child : {static_cast<QWidget*>(textLabel_), static_cast<QWidget*>(detailTextLabel_),
                         static_cast<QWidget*>(imageView_), static_cast<QWidget*>(divider_)}) {
    child->show();
  }
  layoutSubviews();
}

KvAutocompletionViewTableCell::~KvAutocompletionViewTableCell() = default;

void KvAutocompletionViewTableCell::layoutSubviews() {
  const double W = frame().width();
  const double H = frame().height();
  // The width of the texts leaves room for an icon in either case; an icon only shifts them. In a
  // row of 200 by 30 the texts are 160 wide and start at 5, or at 31 beside an icon of 26.
  const bool icon = imageView_ && (!imageView_->image().isNull() || imageView_->svgData());
  const double side = icon ? H - 4 : 0;
  if (imageView_) imageView_->setFrame(QRectF(2, 2, side, side));
  if (textLabel_) textLabel_->setFrame(QRectF(side + 5, 0, W - H - 10, H / 2));
  if (detailTextLabel_) detailTextLabel_->setFrame(QRectF(side + 5, H / 2, W - H - 10, H / 2));
  if (divider_) divider_->setFrame(QRectF(0, H - 1, W, 1));
}

void KvAutocompletionViewTableCell::setFrameSize(const QSizeF& size) {
  if (size == frame().size()) return;
  KvView::setFrameSize(size);
}

void KvAutocompletionViewTableCell::setIsLastRow(bool last) {
  isLastRow_ = last;
  if (last) {
    // The pointer is cleared at once while Qt deletes the widget later, so a cell reused for a
    // middle row gets a new divider below.
    if (divider_) divider_->deleteLater();
    divider_ = nullptr;
  } else if (!divider_) {
    divider_ = new KvView(QRectF(), this);
    divider_->setBackgroundColor(KvColor::kavaroTextFieldBorderColor());
    divider_->show();
    // The new divider has an empty frame until this gives it one.
    layoutSubviews();
  }
}

void KvAutocompletionViewTableCell::setIsSelected(bool selected) {
  isSelected_ = selected;
  const std::shared_ptr<SVGData> svg = imageView_ ? imageView_->svgData() : nullptr;
  if (selected) {
    textLabel_->setTextColor(KvColor::kavaroOrganizerSelectedFontColor());
    detailTextLabel_->setTextColor(KvColor::kavaroOrganizerSelectedFontColor());
    if (svg) {
      // Remembered once: selecting a selected row again keeps the icon's own colours.
      if (!rememberedMain_ && svg->mainColor().isValid()) rememberedMain_ = svg->mainColor();
      if (!rememberedBorder_ && svg->borderColor().isValid())
        rememberedBorder_ = svg->borderColor();
      svg->setMainColor(KvColor::kavaroOrganizerSelectedFontColor().systemColor());
      svg->setBorderColor(KvColor::kavaroNormalTextColor().systemColor());
    }
  } else {
    textLabel_->setTextColor(KvColor::kavaroNormalTextColor());
    detailTextLabel_->setTextColor(KvColor::kavaroNormalTextColor());
    if (svg) {
      if (rememberedMain_) svg->setMainColor(*rememberedMain_);
      if (rememberedBorder_) svg->setBorderColor(*rememberedBorder_);
    }
    // Forgotten so that the next selection saves the colours then in place, which may belong to
    // another icon in a reused cell.
    rememberedMain_.reset();
    rememberedBorder_.reset();
  }
  if (imageView_) {
    imageView_->update();
    for (QWidget* child : imageView_->findChildren<QWidget*>()) child->update();
  }
}
