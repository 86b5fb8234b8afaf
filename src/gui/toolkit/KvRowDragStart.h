#pragma once

#include <QtCore/QPoint>

class QMouseEvent;

// A press on a table row that becomes a drag once the left button has moved the platform's drag
// distance away from where it went down. Main thread only.
class KvRowDragStart {
 public:
  void press(int row, QPoint position) {
    row_ = row;
    position_ = position;
  }
  void release() { row_ = -1; }
  // The pressed row when this move starts its drag (the press is then used up), otherwise -1.
  int rowStartingDrag(const QMouseEvent& move);

 private:
  QPoint position_;
  int row_ = -1;
};
