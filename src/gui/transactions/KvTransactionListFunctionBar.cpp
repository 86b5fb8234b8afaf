/*
 * Draws the toolkit's bar first, so that the border line lies on top.
 */
#include "KvTransactionListFunctionBar.h"

#include "KvTransactionListDrawing.h"

void KvTransactionListFunctionBar::drawRect(QPainter& painter, const QRectF& dirty) {
  KvFunctionBar::drawRect(painter, dirty);
  KvTransactionListDrawing::drawInspectorBorder(painter, bounds(), false);
}
