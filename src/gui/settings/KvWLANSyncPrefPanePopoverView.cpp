/*
 * Stacks a wrapping description and, for a database synced over WLAN, a delete button inside a
 * scroll view. The size queries let a caller ask for the room needed before setting a frame, and a
 * changed size leads to a new layout. Both calculations use the same margins and must be changed
 * together, or the reported height no longer matches the scrollable content.
 */
#include "KvWLANSyncPrefPanePopoverView.h"

#include <algorithm>

#include "KvButton.h"
#include "KvCOpenDatabaseManager.h"
#include "KvLabel.h"
#include "KvPreferencePane.h"
#include "KvScrollView.h"
#include "Localization.h"

KvWLANSyncPrefPanePopoverView::KvWLANSyncPrefPanePopoverView(
    const QRectF& frame, KvCOpenDatabaseManager* openDatabaseManager)
    : KvView(frame), openDatabaseManager_(openDatabaseManager) {
  scrollView_ = new KvScrollView(QRectF(QPointF(), frame.size()));
  addSubview(scrollView_);
  syncDescLabel_ = KvPreferencePane::createSettingsLabelWithText(kvp::tr("_WLAN_SYNC_DESC"));
  syncDescLabel_->setLineBreakMode(0);  // the description wraps to the popover's width
  scrollView_->addSubviewScrollable(syncDescLabel_);
  // Decided once, at construction: a later change of the sync state neither adds nor removes the
  // button. Elsewhere a null deleteButton_ means the popover has no button.
  if (openDatabaseManager_ && openDatabaseManager_->isDatabaseSyncedOverWifi()) {
    deleteButton_ = KvPreferencePane::createSettingsButton();
    deleteButton_->setText(kvp::tr("_WLAN_DELETE_WLAN_SYNC_INFO_TITLE"));
    deleteButton_->setTitle_short(kvp::tr("_WLAN_DELETE_WLAN_SYNC_INFO_TITLE_SHORT"));
    scrollView_->addSubviewScrollable(deleteButton_);
  }
  layoutSubviews();
}

KvWLANSyncPrefPanePopoverView::~KvWLANSyncPrefPanePopoverView() = default;

double KvWLANSyncPrefPanePopoverView::neededWidth() const {
  constexpr double M = KvPreferencePane::paneViewBorderMargin;
  // Without a button the width is fixed at 300, since the description wraps to whatever width it
  // gets.
  return deleteButton_ ? 2 * M + deleteButton_->neededWidth() : 300;
}

std::optional<double> KvWLANSyncPrefPanePopoverView::neededHeight() const {
  return neededHeightForWidth(bounds().width());
}

std::optional<double> KvWLANSyncPrefPanePopoverView::neededHeightForWidth(double width) const {
  constexpr double M = KvPreferencePane::paneViewBorderMargin;
  constexpr double H = KvPreferencePane::paneButtonHeight;
  const double label =
      syncDescLabel_->currentNeededSizeForWidth(std::max(0.0, width - 2 * M)).height();
  return label + 2 * M + (deleteButton_ ? M + H : 0);
}

void KvWLANSyncPrefPanePopoverView::setFrame(const QRectF& frame) {
  // Compared before the base class takes over the new frame; a mere move keeps the layout.
  const bool changed = frame.size() != this->frame().size();
  KvView::setFrame(frame);
  if (changed) layoutSubviews();
}

void KvWLANSyncPrefPanePopoverView::layoutSubviews() {
  if (!scrollView_) return;
  constexpr double M = KvPreferencePane::paneViewBorderMargin;
  constexpr double H = KvPreferencePane::paneButtonHeight;
  const QRectF p = bounds();
  scrollView_->setFrame(p);
  const double width = std::max(0.0, p.width() - 2 * M);
  const double label = syncDescLabel_->currentNeededSizeForWidth(width).height();
  syncDescLabel_->setFrame(QRectF(M, M, width, label));
  double content = label + 2 * M;
  if (deleteButton_) {
    // If M were 10, H 30 and the label 50 high, the button would span 70 to 100 and the content
    // would end at 110, the same height neededHeightForWidth gives.
    deleteButton_->setFrame(QRectF(M, label + 2 * M, width, H));
    content = label + 3 * M + H;
  }
  scrollView_->setScrollableContentSize(QSizeF(p.width(), content));
}
