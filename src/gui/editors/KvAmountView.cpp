#include "KvAmountView.h"

#include "KvColor.h"
#include "KvHelperGui.h"
#include "Localization.h"
#include "NotificationCenter.h"

#include <QtGui/QPainter>

KvAmountView::KvAmountView(const QRectF& frame, QWidget* parent) : kvp::View<QWidget>(parent) {
  applyFrame(frame);
  setAccessibleName(QString());
  kvp::NotificationCenter::defaultCenter().addObserver(
      KvColor::colorsChangedNotification(), nullptr, [this](const kvp::Notification&) { update(); },
      this);
}

KvAmountView::~KvAmountView() = default;

void KvAmountView::setNumValue(const std::optional<kvp::Decimal>& value) {
  drawing_.setNumValue(value);
  setFrameFromNeededSize();
  updateAccessibilityString();
  update();
}

void KvAmountView::setCurrencyCode(const QString& code) {
  if (code == currencyCode_) return;
  currencyCode_ = code;
  updateAccessibilityString();
}

void KvAmountView::setCurrencySymbol(const QString& code) {
  drawing_.setCurrencySymbol(code);
  setFrameFromNeededSize();
  update();
}

void KvAmountView::setColor(const std::optional<KvColor>& color) {
  const bool same = color.has_value() == drawing_.color().has_value() &&
                    (!color || color->systemColor() == drawing_.color()->systemColor());
  drawing_.setColor(color);
  if (!same) update();
}

void KvAmountView::setShowMultibelValues(bool show) {
  drawing_.setShowMultibelValues(show);
  update();
}

void KvAmountView::setShowWarning(bool show) {
  if (show == drawing_.showWarning()) return;
  drawing_.setShowWarning(show);
  update();
}

void KvAmountView::setFrameFromNeededSize() {
  const QRectF old = frame();
  const QSizeF needed = drawing_.neededSize();
  setFrame(
      QRectF(old.x() + old.width() - needed.width(), old.y(), needed.width(), needed.height()));
}

void KvAmountView::updateAccessibilityString() {
  setAccessibleName(QStringLiteral("%1 %2").arg(
      kvp::tr("_AMOUNT"),
      KvHelperGui::speechableStringForAmountWithCurrency(drawing_.numValue(), currencyCode_)));
}

void KvAmountView::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  drawing_.drawInContextWithBoundsShouldUseFontSubPixelAAL(painter, bounds(), true);
}
