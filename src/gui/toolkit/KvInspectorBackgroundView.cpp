/*
 * Takes its background colour from the theme, calling the theme handler once in the constructor so
 * that the colour is there before any change is announced.
 */
#include "KvInspectorBackgroundView.h"

#include "NotificationCenter.h"

KvInspectorBackgroundView::KvInspectorBackgroundView(const QRectF& frame, QWidget* parent)
    : KvView(frame, parent) {
  kvp::NotificationCenter::defaultCenter().addObserver(
      QStringLiteral("KvThemeChangedNotification"), nullptr,
      [this](const kvp::Notification&) { colorThemeDidChange(); }, this);
  colorThemeDidChange();
}

void KvInspectorBackgroundView::colorThemeDidChange() {
  setBackgroundColor(KvColor::kavaroInspectorBackgroundColor());
}
