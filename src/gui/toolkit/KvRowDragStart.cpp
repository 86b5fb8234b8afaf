/*
 * Reports a pressed row once as the start of a drag; the exchange clears it, so later moves of
 * that press give -1.
 */
#include "KvRowDragStart.h"

#include <QtGui/QMouseEvent>
#include <QtWidgets/QApplication>

#include <utility>

int KvRowDragStart::rowStartingDrag(const QMouseEvent& move) {
  // The distance adds both axes: 6 across and 5 down count as 11.
  if (row_ < 0 || !(move.buttons() & Qt::LeftButton) ||
      (move.position().toPoint() - position_).manhattanLength() < QApplication::startDragDistance())
    return -1;
  return std::exchange(row_, -1);
}
