/*
 * Paints a shown amount as a widget and offers it to assistive technologies in spoken form.
 * Setting the value or the currency symbol refits the frame and repaints. The currency code serves
 * only the spoken text and is kept apart from the drawn symbol, so an owner has to set both.
 */
#include "KvAmountView.h"

#include "KvColor.h"
#include "KvHelperGui.h"
#include "Localization.h"
#include "NotificationCenter.h"

#include <QtGui/QAccessible>
#include <QtGui/QPainter>
#include <QtWidgets/QAccessibleWidget>

namespace {

// Reads the name from the view when asked.
class KvAmountViewAccessible : public QAccessibleWidget {
 public:
  explicit KvAmountViewAccessible(KvAmountView* view) : QAccessibleWidget(view) {}
  QString text(QAccessible::Text t) const override {
    // Only the name is computed here; every other kind of text comes from the base class.
    if (t == QAccessible::Name)
      return static_cast<const KvAmountView*>(widget())->accessibilityString();
    return QAccessibleWidget::text(t);
  }
};

// Qt asks the factory about objects of other classes too; null leaves those to the other
// factories.
QAccessibleInterface* amountViewAccessible(const QString& /*className*/, QObject* object) {
  if (auto* view = dynamic_cast<KvAmountView*>(object)) return new KvAmountViewAccessible(view);
  return nullptr;
}

}  // namespace

KvAmountView::KvAmountView(const QRectF& frame, QWidget* parent) : kvp::View<QWidget>(parent) {
  // A static local is initialised once, so the factory is installed with the first view and not
  // again.
  static const bool accessibleInstalled = [] {
    QAccessible::installFactory(amountViewAccessible);
    return true;
  }();
  (void)accessibleInstalled;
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
  // Compared before the new colour is stored, since afterwards both sides would be the same
  // colour. The colour is stored in either case; only the repaint is spared.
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

// With x 200, width 40 and a needed width of 60 the view moves to x 180, and its right edge stays
// at 240.
void KvAmountView::setFrameFromNeededSize() {
  const QRectF old = frame();
  const QSizeF needed = drawing_.neededSize();
  setFrame(
      QRectF(old.x() + old.width() - needed.width(), old.y(), needed.width(), needed.height()));
}

QString KvAmountView::accessibilityString() const {
  // The two-argument form of arg fills both places in one pass, so a percent sign in the first
  // text is not taken for a placeholder.
  return QStringLiteral("%1 %2").arg(
      kvp::tr("_AMOUNT"),
      KvHelperGui::speechableStringForAmountWithCurrency(drawing_.numValue(), currencyCode_));
}

void KvAmountView::updateAccessibilityString() {
  // Without an active assistive technology nobody listens, and the event is spared.
  if (!QAccessible::isActive()) return;
  QAccessibleEvent event(this, QAccessible::NameChanged);
  QAccessible::updateAccessibility(&event);
}

void KvAmountView::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  drawing_.drawInContextWithBoundsShouldUseFontSubPixelAAL(painter, bounds(), true);
}
