/*
 * Paints a table row from one optional colour: the setter stores it and schedules a repaint, and
 * the background hook then fills just the dirty rectangle.
 */
#include "KvOsxAnalyserStandardTableRowView.h"

#include <QtGui/QPainter>

KvOsxAnalyserStandardTableRowView::KvOsxAnalyserStandardTableRowView(const QRectF& frame,
                                                                     QWidget* parent)
    : KvTableRowView(parent) {
  setGeometry(frame.toRect());
}

void KvOsxAnalyserStandardTableRowView::setBackgroundColorKavaro(
    const std::optional<KvColor>& color) {
  // Two unset colours compare equal as well, so clearing a row that has no colour costs no
  // repaint.
  if (color == backgroundColorKavaro_) return;
  backgroundColorKavaro_ = color;
  update();
}

void KvOsxAnalyserStandardTableRowView::drawBackgroundInRect(QPainter& painter,
                                                             const QRectF& dirty) {
  if (backgroundColorKavaro_) painter.fillRect(dirty, backgroundColorKavaro_->systemColor());
}

void KvOsxAnalyserStandardTableRowView::drawSelectionInRect(QPainter& /*painter*/,
                                                            const QRectF& /*dirty*/) {}
