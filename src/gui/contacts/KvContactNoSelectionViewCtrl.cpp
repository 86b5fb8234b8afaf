/*
 * Fills the contact pane while nothing is selected: a faint picture above a hint, with shadow
 * strips along the top and bottom edges. The controller owns the content view and is its delegate,
 * so frame changes lead to layout(), while theme notifications lead to colorThemeDidChange(). Both
 * rely on the subviews created in the constructor and check just the content view.
 */
#include "KvContactNoSelectionViewCtrl.h"

#include <cmath>

#include "KvColor.h"
#include "KvImage.h"
#include "KvImageView.h"
#include "KvTitleLabel.h"
#include "KvView.h"
#include "Localization.h"
#include "NotificationCenter.h"

KvContactNoSelectionViewCtrl::KvContactNoSelectionViewCtrl() {
  auto* view = new KvView(QRectF(0, 0, 400, 428));
  view->setAutoresizingMask(kvp::ViewWidthSizable | kvp::ViewHeightSizable);
  contentView_ = view;
  auto shadow = [view](const char* name, const QRectF& frame) {
    auto* image = new KvImageView(frame);
    image->setImage(KvImage::imageNamed(QLatin1String(name)));
    image->setAlpha_image(0.1);
    // Lets the shadow picture stretch over the full width of the pane while its height stays 8.
    image->setKeepAspectRatio(false);
    view->addSubview(image);
    return image;
  };
  upperShadow_ = shadow("partial_top_shadow20", QRectF(0, 0, 400, 8));
  lowerShadow_ = shadow("partial_bottom_shadow20", QRectF(0, 420, 400, 8));
  auto* image = new KvImageView(QRectF(72, 40, 256, 256));
  image->setAutoresizingMask(kvp::ViewMinXMargin | kvp::ViewMaxXMargin | kvp::ViewMinYMargin |
                             kvp::ViewMaxYMargin);
  image->setAlpha_image(0.5);
  view->addSubview(image);
  imageView_ = image;
  auto* hint = new KvTitleLabel(QRectF(60, 346, 280, 72));
  hint->setText(kvp::tr("_CONTACT_NO_SELECTION_HINT"));
  hint->setTextAlignmentVertical(1);
  hint->setLineBreakMode(0);  // wrapped at words: a narrow pane shows the whole hint
  view->addSubview(hint);
  hintLabel_ = hint;
  // Supplies the picture as well as the colours, so it has to follow the creation of the image
  // view and the label.
  colorThemeDidChange();
  view->setViewDelegate(this);
  kvp::NotificationCenter::defaultCenter().addObserver(
      KvColor::themeChangedNotification(), nullptr,
      [this](const kvp::Notification&) { colorThemeDidChange(); }, view);
  layout();
}

KvContactNoSelectionViewCtrl::~KvContactNoSelectionViewCtrl() { delete contentView_.data(); }

QWidget* KvContactNoSelectionViewCtrl::contentView() { return contentView_; }

void KvContactNoSelectionViewCtrl::viewFrameDidChangeFrame(KvView& /*view*/,
                                                           const QRectF& /*frame*/) {
  layout();
}

void KvContactNoSelectionViewCtrl::colorThemeDidChange() {
  if (!contentView_) return;
  imageView_->setImage(KvImage::imageNamed(QStringLiteral("NoSelectionContact")));
  hintLabel_->setTextColor(KvColor::colorWithName(QStringLiteral("kavaroContactLabelFontColor")));
  contentView_->setBackgroundColor(
      KvColor::colorWithName(QStringLiteral("kavaroContactContentBackgroundColor2")));
}

void KvContactNoSelectionViewCtrl::layout() {
  if (!contentView_) return;
  const QRectF b = contentView_->bounds();
  const double x = b.x(), y = b.y(), W = b.width(), H = b.height();
  upperShadow_->setFrame(QRectF(x, y, W, 8));
  lowerShadow_->setFrame(QRectF(x, y + H - 8, W, 8));
  // The picture's bottom edge lies 20 below the middle. At a height of 428, S is 214 - 20 = 194
  // and the picture runs from y 40 to 234. From a height of 552 on it stays at 256, the same value
  // the formula gives there, so the size does not jump.
  const double S = H / 2 < 276 ? std::floor(H / 2 - 20) : 256;
  // Replaces whatever the autoresizing mask produced, so the picture stays square and centred.
  imageView_->setFrame(QRectF(std::round((W - S) / 2 + x), std::round(H / 2 + y + 20 - S), S, S));
  // Starts where the picture ends and stops 20 above the bottom: at a height of 428 it runs from
  // 234 to 408.
  hintLabel_->setFrame(
      QRectF(x + 20, y + std::round(H / 2) + 20, W - 40, H - std::round(H / 2) - 40));
}
