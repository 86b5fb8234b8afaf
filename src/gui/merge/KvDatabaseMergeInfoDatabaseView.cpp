/*
 * Draws one database of a merge as an icon with its name below. Both are child views placed from
 * the bottom edge up, and they are laid out again when the name or the view's size changes. A
 * picture is recoloured on a copy, so the caller's object keeps its colours.
 */
#include "KvDatabaseMergeInfoDatabaseView.h"

#include <cmath>

#include "KvImageView.h"
#include "KvLabel.h"
#include "SVGData.h"

KvDatabaseMergeInfoDatabaseView::KvDatabaseMergeInfoDatabaseView(const QRectF& frame,
                                                                 QWidget* parent)
    : KvView(frame, parent) {
  imageView_ = new KvImageView(QRectF(0, 0, 10, 10), this);  // owned by the view
  nameLabel_ = new KvLabel(QRectF(0, 0, 10, 10), this);      // owned by the view
  nameLabel_->setLineBreakMode(5);
  nameLabel_->setTextColor(KvColor::kavaroNormalTextColor());
  nameLabel_->setAlignment(Qt::AlignHCenter);
  layoutSubviews();
}

void KvDatabaseMergeInfoDatabaseView::setDatabaseName(const QString& name) {
  nameLabel_->setText(name);
  layoutSubviews();
}

QString KvDatabaseMergeInfoDatabaseView::databaseName() const { return nameLabel_->text(); }

void KvDatabaseMergeInfoDatabaseView::setDatabaseSVG(const std::shared_ptr<SVGData>& svg) {
  if (!svg) return;
  std::shared_ptr<SVGData> copy = svg->copyWithZone();
  // Black under the standard theme; the theme's text colour keeps it visible under a dark one.
  copy->setMainColor(KvColor::kavaroNormalTextColor().cgColor());
  copy->setBorderColor(KvColor::lightGrayColor().cgColor());
  imageView_->setSvgData(copy);
}

void KvDatabaseMergeInfoDatabaseView::setFrame(const QRectF& frame) {
  // Compared before the base class stores the new frame; afterwards both sizes would be equal.
  const bool changed = frame.size() != this->frame().size();
  KvView::setFrame(frame);
  if (changed) layoutSubviews();
}

void KvDatabaseMergeInfoDatabaseView::setFrameSize(const QSizeF& size) {
  const bool changed = size != frame().size();
  KvView::setFrameSize(size);
  if (changed) layoutSubviews();
}

void KvDatabaseMergeInfoDatabaseView::layoutSubviews() {
  const double W = bounds().width(), H = bounds().height();
  // The name takes the bottom 44 and a gap of 10 lies above it, hence 54. The icon is 64 wide from
  // H = 118 up, where H - 54 reaches 64; at H = 100 it shrinks to 46 and touches the top edge.
  const double side = H < 118 ? H - 54 : 64;
  imageView_->setFrame(QRectF(std::ceil((W - side) / 2), H - 54 - side, side, side));
  imageView_->setSvgMaxSize(QSizeF(side, side));
  nameLabel_->setFrame(QRectF(0, H - 44, W, 44));
}
