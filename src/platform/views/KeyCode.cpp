/*
 * Translates a small set of Qt keys into fixed numeric codes, keeping Return (36) and Enter (76)
 * apart as Qt does.
 */
#include "KeyCode.h"

#include <QtGui/QKeyEvent>

namespace kvp {

int keyCode(const QKeyEvent& event) {
  switch (event.key()) {
    case Qt::Key_Return:
      return 36;
    case Qt::Key_Tab:
      return 48;
    case Qt::Key_Space:
      return 49;
    case Qt::Key_Backspace:
      return 51;
    case Qt::Key_Escape:
      return 53;
    case Qt::Key_Enter:
      return 76;
    case Qt::Key_Delete:
      return 117;
    case Qt::Key_Left:
      return 123;
    case Qt::Key_Right:
      return 124;
    case Qt::Key_Down:
      return 125;
    case Qt::Key_Up:
      return 126;
    default:
      // No mapped key has a negative code, so -1 unambiguously means unmapped.
      return -1;
  }
}

}  // namespace kvp
