/*
 * Paints a vertical scroll bar as a flat slot with a rounded knob on top, while range, position
 * and mouse handling stay with QScrollBar. paintEvent fills the whole widget first and adds the
 * knob when there is something to scroll. The slot's colour is resolved at each painting, so a
 * change through setBackgroundColor needs no more than the update it asks for.
 */
#include "KvOsxTextViewScroller.h"

#include <QtGui/QPaintEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QStyleOptionSlider>

#include <algorithm>

#include "KvOsxScroller.h"

namespace {
constexpr double kKnobInset = 3.0;  // across the bar, on each side, as the toolkit scroller
}

KvOsxTextViewScroller::KvOsxTextViewScroller(QWidget* parent) : QScrollBar(Qt::Vertical, parent) {
  setGeometry(QRect());
}

std::unique_ptr<KvOsxTextViewScroller> KvOsxTextViewScroller::scroller() {
  return std::make_unique<KvOsxTextViewScroller>();
}

void KvOsxTextViewScroller::setBackgroundColor(const std::optional<KvColor>& color) {
  backgroundColor_ = color;
  update();
}

KvColor KvOsxTextViewScroller::slotColor() const {
  return backgroundColor_.value_or(KvColor::kavaroTextFieldBackgroundColor());
}

void KvOsxTextViewScroller::drawKnobSlotInRect(QPainter& painter, const QRectF& slot) const {
  painter.fillRect(slot, slotColor().systemColor());
}

void KvOsxTextViewScroller::paintEvent(QPaintEvent* event) {
  if (event->rect().isEmpty()) return;
  QPainter painter(this);
  drawKnobSlotInRect(painter, QRectF(rect()));
  if (maximum() <= minimum()) return;  // everything shows: no knob
  QStyleOptionSlider option;
  initStyleOption(&option);
  // The style's slider rectangle, so that the knob drawn is the knob the mouse grabs.
  const QRectF slider =
      style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this);
  if (slider.isEmpty()) return;
  // A slider of 15 by 40 gives a knob of 9 by 38 with a radius of 4.5, half its shorter side, so
  // the ends are round.
  const QRectF knob = slider.adjusted(kKnobInset, 1, -kKnobInset, -1);
  const double radius = std::min(knob.width(), knob.height()) / 2;
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(KvOsxScroller::knobColor().systemColor());
  painter.drawRoundedRect(knob, radius, radius);
}
