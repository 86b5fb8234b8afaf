/*
 * Draws a vertical scroller whose slot has the theme's background colour and whose knob is a
 * rounded bar. paintEvent does all the drawing without calling the base class, slot first, so that
 * the knob lies on top.
 */
#include "KvOsxContactTextViewScroller.h"

#include <QtGui/QPaintEvent>
#include <QtGui/QPainter>

#include <algorithm>

KvOsxContactTextViewScroller::KvOsxContactTextViewScroller(QWidget* parent)
    : KvOsxScroller(Qt::Vertical, parent) {
  setGeometry(QRect());
  setBackgroundColor(KvColor::kavaroBackgroundColor());
}

std::unique_ptr<KvOsxContactTextViewScroller> KvOsxContactTextViewScroller::scroller() {
  return std::make_unique<KvOsxContactTextViewScroller>();
}

void KvOsxContactTextViewScroller::drawKnobSlotInRect(QPainter& painter, const QRectF& slot) const {
  // The theme's colour at each drawing, not the one stored at creation: the theme may change.
  painter.fillRect(slot, KvColor::kavaroBackgroundColor().systemColor());
}

void KvOsxContactTextViewScroller::paintEvent(QPaintEvent* event) {
  if (event->rect().isEmpty()) return;
  QPainter painter(this);
  drawKnobSlotInRect(painter, QRectF(rect()));
  const QRectF knob = knobRect();
  // Without a knob the filled slot is all that shows.
  if (knob.isEmpty()) return;
  // Half the shorter side gives round ends: a knob of 6 by 40 gets radius 3.
  const double radius = std::min(knob.width(), knob.height()) / 2;
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(knobColor().systemColor());
  painter.drawRoundedRect(knob, radius, radius);
}
