#include "KvOsxScroller.h"

#include <QtGui/QPaintEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QStyleOptionSlider>

#include <algorithm>
#include <typeinfo>

KvOsxScroller::KvOsxScroller(Qt::Orientation orientation, QWidget* parent)
    : QScrollBar(orientation, parent) {
  setAttribute(Qt::WA_OpaquePaintEvent, false);
}

bool KvOsxScroller::isCompatibleWithOverlayScrollers() const {
  return typeid(*this) == typeid(KvOsxScroller);
}

void KvOsxScroller::setBackgroundColor(const std::optional<KvColor>& color) {
  backgroundColor_ = color;
  update();
}

void KvOsxScroller::setBorderColor(const KvColor& color) {
  borderColor_ = color;
  update();
}

void KvOsxScroller::drawKnobSlotInRect(QPainter& painter, const QRectF& slot) const {
  painter.save();
  const QColor fill =
      backgroundColor_.value_or(KvColor::kavaroTransactionListBackgroundColor()).systemColor();
  // An opaque fill replaces what was there. One that is not would punch a hole through the
  // window's backing store (black on screen, a dark strip for a faint tint): a clear slot leaves
  // what lies behind it alone, a tinted one lays its tint over it.
  if (fill.alpha() == 255) {
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(slot, fill);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
  } else if (fill.alpha() > 0) {
    painter.fillRect(slot, fill);
  }
  const QColor border = borderColor_.systemColor();
  const double w = width();
  const double h = height();
  if (bottom_) painter.fillRect(QRectF(0, h - 1, w, 1), border);
  if (left_) painter.fillRect(QRectF(0, 0, 1, h), border);
  if (right_) painter.fillRect(QRectF(w - 1, 0, 1, h), border);
  if (top_) painter.fillRect(QRectF(0, 0, w, 1), border);
  painter.restore();
}

KvColor KvOsxScroller::knobColor() {
  return KvColor::kavaroMainFontColor().colorWithNewAlpha(kKnobAlpha);
}

QRectF KvOsxScroller::knobRect() const {
  if (maximum() <= minimum()) return QRectF();  // everything shows: no knob
  QStyleOptionSlider option;
  initStyleOption(&option);
  // The style's slider rectangle, so that the knob drawn is the knob the mouse grabs.
  const QRectF slider =
      style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this);
  if (slider.isEmpty()) return QRectF();
  return orientation() == Qt::Vertical ? slider.adjusted(kKnobInset, 1, -kKnobInset, -1)
                                       : slider.adjusted(1, kKnobInset, -1, -kKnobInset);
}

void KvOsxScroller::paintEvent(QPaintEvent* event) {
  if (event->rect().isEmpty()) return;
  QPainter painter(this);
  drawKnobSlotInRect(painter, QRectF(rect()));
  // The knob as the platform draws it: a rounded bar in the theme's text colour, half
  // transparent, so it shows on a light slot as on a dark one.
  const QRectF knob = knobRect();
  if (knob.isEmpty()) return;
  const double radius = std::min(knob.width(), knob.height()) / 2;
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(knobColor().systemColor());
  painter.drawRoundedRect(knob, radius, radius);
}
