/*
 * Creates a picture, a hint and two edge strips once and leaves their placing to layoutSubviews.
 * The frames given in the constructor are provisional, because the layout at its end replaces
 * them, as it does after a resize or on showing. A theme change fetches the hint's colour and the
 * picture again, while the strips keep their images.
 */
#include "KvCategoryNoSelectionView.h"

#include <cmath>

#include "FontTable.h"
#include "KvImage.h"
#include "KvImageView.h"
#include "KvLabel.h"
#include "Localization.h"
#include "NotificationCenter.h"

KvCategoryNoSelectionView::KvCategoryNoSelectionView(const QRectF& frame, QWidget* parent)
    : KvView(frame, parent) {
  const QRectF b = bounds();
  upperShadow_ = new KvImageView(QRectF(b.x(), b.y(), b.width(), 8), this);
  upperShadow_->setImage(KvImage::imageNamed(QStringLiteral("partial_top_shadow20")));
  upperShadow_->setAlpha_image(0.1);
  // The strip is as wide as the view but always 8 high, so its image has to stretch.
  upperShadow_->setKeepAspectRatio(false);
  lowerShadow_ = new KvImageView(QRectF(b.x(), b.bottom() - 8, b.width(), 8), this);
  lowerShadow_->setImage(KvImage::imageNamed(QStringLiteral("partial_bottom_shadow20")));
  lowerShadow_->setAlpha_image(0.1);
  lowerShadow_->setKeepAspectRatio(false);
  imageView_ = new KvImageView(QRectF(72, 40, 256, 256), this);
  imageView_->setImage(KvImage::imageNamed(QStringLiteral("NoSelectionCategory")));
  imageView_->setAlpha_image(0.5);
  hintLabel_ = new KvLabel(QRectF(60, 346, 280, 72), this);
  hintLabel_->setText(kvp::tr("_CATEGORY_NO_SELECTION_HINT"));
  hintLabel_->setFont(kvp::FontTable::systemFont(14));
  hintLabel_->setAlignment(Qt::AlignHCenter);
  hintLabel_->setLineBreakMode(0);
  hintLabel_->setAutoresizingMask(kvp::ViewWidthSizable | kvp::ViewHeightSizable);
  hintLabel_->setTextColor(KvColor::colorWithName(QStringLiteral("kavaroCategorySubFontColor")));
  kvp::NotificationCenter::defaultCenter().addObserver(
      KvColor::themeChangedNotification(), nullptr,
      [this](const kvp::Notification&) {
        hintLabel_->setTextColor(
            KvColor::colorWithName(QStringLiteral("kavaroCategorySubFontColor")));
        imageView_->setImage(KvImage::imageNamed(QStringLiteral("NoSelectionCategory")));
      },
      this);
  layoutSubviews();
}

KvCategoryNoSelectionView::~KvCategoryNoSelectionView() = default;

void KvCategoryNoSelectionView::resizeEvent(QResizeEvent* event) {
  KvView::resizeEvent(event);
  layoutSubviews();
}

void KvCategoryNoSelectionView::showEvent(QShowEvent* event) {
  KvView::showEvent(event);
  layoutSubviews();
}

void KvCategoryNoSelectionView::layoutSubviews() {
  if (!imageView_ || !hintLabel_ || !upperShadow_ || !lowerShadow_) return;
  const QRectF b = bounds();
  upperShadow_->setFrame(QRectF(b.x(), b.y(), b.width(), 8));
  lowerShadow_->setFrame(QRectF(b.x(), b.y() + b.height() - 8, b.width(), 8));
  const double h = b.height() * 0.5;
  // The picture's lower edge sits 20 below the middle, whatever its size. At height 600, h is 300
  // and the side 256, so it spans 64 to 320; at height 400 the side is 180 and it spans 40 to 220.
  // The two cases meet at h = 276, where h - 20 is 256.
  const double side = h < 276 ? std::max(0.0, std::floor(h - 20)) : 256;
  imageView_->setFrame(QRectF(double(std::llround((b.width() - side) * 0.5 + b.x())),
                              double(std::llround(h + b.y() + 20 - side)), side, side));
  const double top = double(std::llround(b.height() * 0.5)) + 20;
  // The hint starts where the picture ends, at 320 for a height of 600, and keeps 20 free at the
  // sides and below. The clamps turn a negative size in a tiny view into an empty one.
  hintLabel_->setFrame(QRectF(b.x() + 20, b.y() + top, std::max(0.0, b.width() - 40),
                              std::max(0.0, b.height() - top - 20)));
}
