/*
 * Builds a pane with a dimmed picture over a hint text and a faint shadow at the top and bottom
 * edges. Everything hangs on one content view: loadGui creates it with its children,
 * addToContainerView places it, removeFromSuperView takes it out but keeps it loaded, and
 * unloadGui destroys it. Without a loaded view, placing and laying out do nothing. The geometry
 * comes from layoutContent, which runs at load, at placing and when the content view reports a new
 * frame.
 */
#include "KvAnalysesNoSelectionContentCtrl.h"

#include <cmath>

#include "FontTable.h"
#include "KvImage.h"
#include "KvImageView.h"
#include "KvLabel.h"
#include "Localization.h"
#include "NotificationCenter.h"

namespace {

KvImageView* newShadow(const char* image, const QRectF& frame, QWidget* parent) {
  auto* view = new KvImageView(frame, parent);
  view->setImage(KvImage::imageNamed(QString::fromLatin1(image)));
  view->setAlpha_image(0.1);
  // The proportions are given up so that the image can stretch over the full pane width while
  // staying 8 points high.
  view->setKeepAspectRatio(false);
  return view;
}

}  // namespace

KvAnalysesNoSelectionContentCtrl::KvAnalysesNoSelectionContentCtrl() = default;

KvAnalysesNoSelectionContentCtrl::~KvAnalysesNoSelectionContentCtrl() { unloadGui(); }

// Both branches meet at a height of 552, where half less 20 is just 256. A height of 428 gives 214
// - 20 = 194; rounding down keeps the side whole.
double KvAnalysesNoSelectionContentCtrl::pictureSideForHeight(double height) {
  return height / 2 >= 276 ? 256 : std::floor(height / 2 - 20);
}

void KvAnalysesNoSelectionContentCtrl::loadGui() {
  if (contentView_) return;
  auto* content = new KvView(QRectF(0, 0, 400, 428));
  content->setAutoresizingMask(kvp::ViewWidthSizable | kvp::ViewHeightSizable);
  contentView_ = content;
  upperShadow_ = newShadow("partial_top_shadow20", QRectF(0, 0, 400, 8), content);
  upperShadow_->setAutoresizingMask(kvp::ViewWidthSizable);
  lowerShadow_ = newShadow("partial_bottom_shadow20", QRectF(0, 420, 400, 8), content);
  lowerShadow_->setAutoresizingMask(kvp::ViewWidthSizable | kvp::ViewMinYMargin);
  imageView_ = new KvImageView(QRectF(72, 40, 256, 256), content);
  imageView_->setImage(KvImage::imageNamed(QStringLiteral("NoSelectionAnalyses")));
  imageView_->setAlpha_image(0.5);
  hintLabel_ = new KvLabel(QRectF(60, 346, 280, 72), content);
  hintLabel_->setFont(
      kvp::FontTable::fontWithNameOrSystem(QStringLiteral("HelveticaNeue-Medium"), 18));
  hintLabel_->setLineBreakMode(0);
  hintLabel_->setAlignment(Qt::AlignHCenter);
  hintLabel_->setAutoresizingMask(kvp::ViewWidthSizable | kvp::ViewHeightSizable);
  hintLabel_->setText(kvp::tr("_ANALYSES_NO_SELECTION_HINT"));
  applyThemeColors();
  // Set only after the children exist, since layoutContent checks contentView_ alone before it
  // uses them.
  content->setViewDelegate(this);
  kvp::NotificationCenter::defaultCenter().addObserver(
      KvColor::themeChangedNotification(), nullptr,
      [this](const kvp::Notification&) { applyThemeColors(); }, content);
  layoutContent();
}

void KvAnalysesNoSelectionContentCtrl::applyThemeColors() {
  if (!contentView_) return;
  contentView_->setBackgroundColor(
      KvColor::colorWithName(QStringLiteral("kavaroAnalysesHintBackgroundColor")));
  hintLabel_->setTextColor(KvColor::colorWithName(QStringLiteral("kavaroAnalysesLabelFontColor")));
}

void KvAnalysesNoSelectionContentCtrl::addToContainerView(QWidget* container) {
  if (!container || !contentView_) return;
  contentView_->setFrame(QRectF(QPointF(), QSizeF(container->size())));
  contentView_->setParent(container);
  contentView_->show();
  layoutContent();
}

void KvAnalysesNoSelectionContentCtrl::removeFromSuperView() {
  if (!contentView_) return;
  contentView_->hide();
  contentView_->setParent(nullptr);
}

void KvAnalysesNoSelectionContentCtrl::unloadGui() {
  if (!contentView_) return;
  // Cut off first so that no frame change during the destruction calls back into this object. The
  // children go with the view, so their pointers are cleared below as well.
  contentView_->setViewDelegate(nullptr);
  delete contentView_.data();
  contentView_ = nullptr;
  imageView_ = upperShadow_ = lowerShadow_ = nullptr;
  hintLabel_ = nullptr;
}

void KvAnalysesNoSelectionContentCtrl::viewFrameDidChangeFrame(KvView& view, const QRectF&) {
  if (&view == contentView_.data()) layoutContent();
}

void KvAnalysesNoSelectionContentCtrl::layoutContent() {
  if (!contentView_) return;
  const QRectF b = contentView_->bounds();
  // In a pane of 400 by 428 the picture is 194 wide at x 103 and y 40, so it ends at 234, where
  // the hint begins; the hint is 174 high and stops 20 above the lower edge.
  const double a = pictureSideForHeight(b.height());
  imageView_->setFrame(QRectF(std::round(b.x() + (b.width() - a) / 2),
                              std::round(b.y() + b.height() / 2 + 20 - a), a, a));
  const double m = std::round(b.height() / 2);
  hintLabel_->setFrame(QRectF(b.x() + 20, b.y() + m + 20, b.width() - 40, b.height() - m - 40));
  upperShadow_->setFrame(QRectF(b.x(), b.y(), b.width(), 8));
  lowerShadow_->setFrame(QRectF(b.x(), b.bottom() - 8, b.width(), 8));
}
