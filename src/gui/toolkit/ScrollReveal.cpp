#include "ScrollReveal.h"

#include <QtCore/QRect>
#include <QtWidgets/QAbstractScrollArea>
#include <QtWidgets/QScrollBar>

#include "KvView.h"

namespace kvp {

namespace {

void revealOnAxis(QScrollBar* bar, int start, int length, int visible) {
  if (!bar) return;
  bar->setValue(int(revealedOffset(bar->value(), start, length, visible)));
}

}  // namespace

double revealedOffset(double offset, double start, double length, double visible) {
  // A target larger than the area that already fills it (a whole list taking the focus on a
  // click) stays where it is: showing its start threw a scrolled list back to its top.
  if (length > visible && offset >= start && offset + visible <= start + length) return offset;
  if (start + length > offset + visible) offset = start + length - visible;
  if (start < offset) offset = start;
  return offset;
}

void revealInScrollArea(QAbstractScrollArea& area, const QRect& target, bool horizontally) {
  const QWidget* viewport = area.viewport();
  revealOnAxis(area.verticalScrollBar(), target.y(), target.height(), viewport->height());
  if (horizontally)
    revealOnAxis(area.horizontalScrollBar(), target.x(), target.width(), viewport->width());
}

const QWidget* controlToRevealFor(const QWidget* focus, const QWidget* document) {
  const QWidget* control = focus;
  for (const QWidget* w = focus ? focus->parentWidget() : nullptr; w && w != document;
       w = w->parentWidget()) {
    const auto* view = dynamic_cast<const KvView*>(w);
    const QWidget* key = view ? view->keyView() : nullptr;
    if (key && (key == focus || key->isAncestorOf(focus))) control = w;
  }
  return control;
}

}  // namespace kvp
