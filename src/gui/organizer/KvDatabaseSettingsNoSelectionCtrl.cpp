/*
 * Assembles a placeholder pane from two shadows, a half-transparent picture and a hint label,
 * starting at 400 by 428. Frame changes come in through the view delegate and go on to the layout
 * function of KvOrganizerNoSelectionContentView. Theme changes come in as a notification and renew
 * the picture and colours.
 */
#include "KvDatabaseSettingsNoSelectionCtrl.h"

#include "KvColor.h"
#include "KvImage.h"
#include "KvImageView.h"
#include "KvOrganizerNoSelectionContentView.h"
#include "KvLabel.h"
#include "KvView.h"
#include "Localization.h"
#include "NotificationCenter.h"

KvDatabaseSettingsNoSelectionCtrl::KvDatabaseSettingsNoSelectionCtrl()
    : contentView_(new KvView(QRectF(0, 0, 400, 428))) {
  contentView_->setAutoresizingMask(kvp::ViewWidthSizable | kvp::ViewHeightSizable);
  upperShadow_ = KvOrganizerNoSelectionContentView::newShadowView(
      QStringLiteral("partial_top_shadow20"), QRectF(0, 0, 400, 8), contentView_);
  lowerShadow_ = KvOrganizerNoSelectionContentView::newShadowView(
      QStringLiteral("partial_bottom_shadow20"), QRectF(0, 420, 400, 8), contentView_);
  imageView_ = new KvImageView(QRectF(72, 40, 256, 256), contentView_);
  imageView_->setImage(KvImage::imageNamed(QStringLiteral("NoSelectionSettings")));
  imageView_->setAlpha_image(0.5);
  hintLabel_ = KvOrganizerNoSelectionContentView::newPlaceholderHint(
      QRectF(60, 346, 280, 72), kvp::tr("_SETTINGS_NO_SELECTION_HINT"), contentView_);
  // Set only after the subviews exist, because viewFrameDidChangeFrame passes all four of them on.
  contentView_->setViewDelegate(this);
  kvp::NotificationCenter::defaultCenter().addObserver(
      KvColor::themeChangedNotification(), nullptr,
      [this](const kvp::Notification&) { colorThemeDidChange(); }, &observerContext_);
}

KvDatabaseSettingsNoSelectionCtrl::~KvDatabaseSettingsNoSelectionCtrl() {
  // The QPointer is null if the view has already been deleted elsewhere, and deleting null does
  // nothing. The delegate is cleared first so that the view cannot call back into this object
  // while it is being destroyed.
  if (contentView_) contentView_->setViewDelegate(nullptr);
  delete contentView_.data();
}

KvView* KvDatabaseSettingsNoSelectionCtrl::contentView() const { return contentView_; }

void KvDatabaseSettingsNoSelectionCtrl::viewFrameDidChangeFrame(KvView& view,
                                                                const QRectF& /*frame*/) {
  KvOrganizerNoSelectionContentView::layoutPictureAndHint(view.bounds(), upperShadow_, lowerShadow_,
                                                          imageView_, hintLabel_);
}

void KvDatabaseSettingsNoSelectionCtrl::colorThemeDidChange() {
  // Covers the picture and the label too: they are plain pointers to children that are deleted
  // along with the view.
  if (!contentView_) return;
  // Theme pictures may differ.
  imageView_->setImage(KvImage::imageNamed(QStringLiteral("NoSelectionSettings")));
  hintLabel_->setTextColor(KvColor::colorWithName(QStringLiteral("kavaroOrganizerSubfontColor")));
  contentView_->setBackgroundColor(
      KvColor::colorWithName(QStringLiteral("kavaroOrganizerBackgroundColor")));
  contentView_->update();
}
