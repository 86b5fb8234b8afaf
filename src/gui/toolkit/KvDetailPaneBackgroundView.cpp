/*
 * Paints itself in the inspector background colour at construction and again on each theme-change
 * notification, both times through colorThemeDidChange, which asks KvColor for the colour anew.
 */
#include "KvDetailPaneBackgroundView.h"

#include "KvColor.h"

#include "NotificationCenter.h"

KvDetailPaneBackgroundView::KvDetailPaneBackgroundView(const QRectF& frame, QWidget* parent)
    : KvView(frame, parent) {
  kvp::NotificationCenter::defaultCenter().addObserver(
      KvColor::themeChangedNotification(), nullptr,
      [this](const kvp::Notification&) { colorThemeDidChange(); }, this);
  colorThemeDidChange();
}

void KvDetailPaneBackgroundView::colorThemeDidChange() {
  setBackgroundColor(KvColor::kavaroInspectorBackgroundColor());
}
