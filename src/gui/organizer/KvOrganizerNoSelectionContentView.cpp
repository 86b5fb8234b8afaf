/*
 * Builds the placeholder's two shadows, picture and hint as child views, then places them in every
 * layout pass. The frames given at construction are provisional, because the constructor ends with
 * a pass that replaces them. layoutSubviews hands the current bounds to a static function that
 * places all four views. That function and the two factories use no instance state, so another
 * placeholder can call them with views of its own.
 */
#include "KvOrganizerNoSelectionContentView.h"

#include <cmath>

#include "KvColor.h"
#include "KvImage.h"
#include "KvImageView.h"
#include "FontTable.h"
#include "KvLabel.h"
#include "Localization.h"

namespace {

// Halves away from zero.
double roundPoints(double value) { return std::round(value); }

}  // namespace

KvOrganizerNoSelectionContentView::KvOrganizerNoSelectionContentView(const QRectF& frame,
                                                                     QWidget* parent)
    : KvView(frame, parent) {
  upperShadow_ = newShadowView(QStringLiteral("partial_top_shadow20"), frame, this);
  lowerShadow_ = newShadowView(QStringLiteral("partial_bottom_shadow20"), frame, this);
  imageView_ = new KvImageView(QRectF(72, 40, 256, 256), this);
  imageView_->setImage(KvImage::imageNamed(QStringLiteral("NoSelectionFinance")));
  imageView_->setWindowOpacity(0.5);
  imageView_->setAlpha_image(0.5);
  hintLabel_ =
      newPlaceholderHint(QRectF(60, 346, 280, 72), kvp::tr("_FINANCES_NO_SELECTION_HINT"), this);
  hintLabel_->setAutoresizingMask(kvp::ViewWidthSizable | kvp::ViewHeightSizable);
  setBackgroundColor(KvColor::kavaroOrganizerBackgroundColor());
  layoutSubviews();
}

KvOrganizerNoSelectionContentView::~KvOrganizerNoSelectionContentView() = default;

KvLabel* KvOrganizerNoSelectionContentView::newPlaceholderHint(const QRectF& frame,
                                                               const QString& text,
                                                               QWidget* parent) {
  auto* label = new KvLabel(frame, parent);
  label->setFont(kvp::FontTable::fontWithNameOrSystem(QStringLiteral("HelveticaNeue-Medium"), 18));
  label->setLineBreakMode(0);
  label->setAlignment(Qt::AlignHCenter);
  label->setText(text);
  label->setTextColor(KvColor::kavaroOrganizerSubfontColor());
  return label;
}

KvImageView* KvOrganizerNoSelectionContentView::newShadowView(const QString& imageName,
                                                              const QRectF& frame,
                                                              QWidget* parent) {
  auto* view = new KvImageView(frame, parent);
  view->setImage(KvImage::imageNamed(imageName));
  view->setAlpha_image(0.1);
  // The strips are laid out as wide as the pane but 8 points high, so keeping the image's
  // proportions would leave part of the edge without shadow.
  view->setKeepAspectRatio(false);
  return view;
}

void KvOrganizerNoSelectionContentView::layoutPictureAndHint(const QRectF& b,
                                                             KvImageView* upperShadow,
                                                             KvImageView* lowerShadow,
                                                             KvImageView* imageView,
                                                             KvLabel* hintLabel) {
  const double w = b.width();
  const double h = b.height();
  upperShadow->setFrame(QRectF(b.x(), b.y(), w, 8));
  lowerShadow->setFrame(QRectF(b.x(), b.bottom() - 8, w, 8));
  // The picture's lower edge lies 20 points below the middle; it shrinks on low panes.
  const double s = h / 2 >= 276 ? 256 : std::floor(h / 2 - 20);
  // A pane 400 wide and 600 high gives s = 256 and the picture (72, 64, 256, 256), ending at 320.
  // At height 400 the side is 200 - 20 = 180 and y is 40. From height 552 downwards the top margin
  // stays about 40 points while the side shrinks, so the switch between the two sizes makes no
  // jump.
  imageView->setFrame(
      QRectF(roundPoints(b.x() + (w - s) / 2), roundPoints(b.y() + h / 2 + 20 - s), s, s));
  // The hint starts where the picture ends and keeps 20 points free at both sides and below. At
  // height 600 it starts at 320 and is 260 high.
  const double top = roundPoints(h / 2) + 20;
  hintLabel->setFrame(QRectF(b.x() + 20, b.y() + top, w - 40, h - top - 20));
}

void KvOrganizerNoSelectionContentView::layoutSubviews() {
  // Counts the constructor's own pass too, so a new view already reports one.
  ++layoutPasses_;
  layoutPictureAndHint(bounds(), upperShadow_, lowerShadow_, imageView_, hintLabel_);
}
