/*
 * Fills the exposed part of a scroll area's viewport with an optional background colour, and
 * repaints whenever that colour is set.
 */
#include "KvOsxFlippedClipView.h"

#include <QtGui/QPaintEvent>
#include <QtGui/QPainter>

KvOsxFlippedClipView::KvOsxFlippedClipView(QWidget* parent) : kvp::View<QWidget>(parent) {}

void KvOsxFlippedClipView::setBackgroundColor(const std::optional<KvColor>& color) {
  backgroundColor_ = color;
  update();
}

void KvOsxFlippedClipView::paintEvent(QPaintEvent* event) {
  if (!backgroundColor_) return;
  QPainter painter(this);
  painter.fillRect(event->rect(), backgroundColor_->systemColor());
}
