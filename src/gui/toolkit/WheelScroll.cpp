#include "WheelScroll.h"

#include <QtGui/QWheelEvent>
#include <QtWidgets/QAbstractScrollArea>
#include <QtWidgets/QApplication>
#include <QtWidgets/QScrollBar>

#include <algorithm>
#include <cmath>

namespace kvp {

double pointsForWheelAngle(int angle, const QWidget& widget) {
  return angle / 120.0 * QApplication::wheelScrollLines() * widget.fontMetrics().lineSpacing();
}

bool scrollByWheel(QAbstractScrollArea& area, const QWheelEvent& event, double& carried) {
  // The angle, not the pixel delta: the angle is the same at every ratio, while a pixel delta
  // (where the window system gives one at all) counts device pixels on some and points on others.
  const QPoint angle = event.angleDelta();
  if (angle.isNull()) return false;
  const bool sideways = (event.modifiers() & Qt::AltModifier) || angle.y() == 0;
  QScrollBar* bar = sideways ? area.horizontalScrollBar() : area.verticalScrollBar();
  if (!bar || bar->maximum() <= bar->minimum()) return false;
  const int delta = sideways ? (angle.x() ? angle.x() : angle.y()) : angle.y();
  const double page = std::max(1, bar->pageStep());
  // A turn the other way drops what was left of the last one.
  if (carried * delta < 0) carried = 0;
  const double wanted = std::clamp(carried + pointsForWheelAngle(delta, area), -page, page);
  const int whole = int(std::trunc(wanted));
  carried = wanted - whole;
  const int before = bar->value();
  // Down and right are negative angles and larger values.
  if (whole == 0) return delta < 0 ? before < bar->maximum() : before > bar->minimum();
  bar->setValue(before - whole);
  return bar->value() != before;
}

}  // namespace kvp
