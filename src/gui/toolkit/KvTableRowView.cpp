/*
 * Paints a table row in two layers. The setters only store state and schedule a repaint;
 * paintEvent then passes the dirty rectangle to the two virtual drawing steps, which a subclass
 * may replace.
 */
#include "KvTableRowView.h"

#include <QtGui/QPaintEvent>
#include <QtGui/QPainter>

#include "KvSelectionColors.h"

KvTableRowView::KvTableRowView(QWidget* parent) : kvp::View<QWidget>(parent) {}

void KvTableRowView::setSelected(bool selected) {
  if (selected == selected_) return;
  selected_ = selected;
  update();
}

void KvTableRowView::setBackgroundColor(const std::optional<KvColor>& color) {
  backgroundColor_ = color;
  update();
}

void KvTableRowView::drawBackgroundInRect(QPainter& painter, const QRectF& dirty) {
  // Without a colour nothing is filled.
  if (backgroundColor_) painter.fillRect(dirty, backgroundColor_->systemColor());
}

void KvTableRowView::drawSelectionInRect(QPainter& painter, const QRectF& dirty) {
  painter.fillRect(dirty, KvSelectionColors::tableSelection());
}

void KvTableRowView::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  const QRectF dirty(event->rect());
  drawBackgroundInRect(painter, dirty);
  // The selection comes second, as it would otherwise be covered by the background.
  if (selected_) drawSelectionInRect(painter, dirty);
}
