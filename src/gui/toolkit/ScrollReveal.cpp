#include "ScrollReveal.h"

#include <QtCore/QRect>
#include <QtWidgets/QAbstractScrollArea>
#include <QtWidgets/QScrollBar>

namespace kvp {

namespace {

void revealOnAxis(QScrollBar* bar, int start, int length, int visible) {
  if (!bar) return;
  int value = bar->value();
  if (start + length > value + visible) value = start + length - visible;
  if (start < value) value = start;
  bar->setValue(value);
}

}  // namespace

void revealInScrollArea(QAbstractScrollArea& area, const QRect& target, bool horizontally) {
  const QWidget* viewport = area.viewport();
  revealOnAxis(area.verticalScrollBar(), target.y(), target.height(), viewport->height());
  if (horizontally)
    revealOnAxis(area.horizontalScrollBar(), target.x(), target.width(), viewport->width());
}

}  // namespace kvp
