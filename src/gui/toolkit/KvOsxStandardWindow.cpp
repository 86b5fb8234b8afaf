#include "KvOsxStandardWindow.h"

#include <QtGui/QMoveEvent>

KvOsxStandardWindow::KvOsxStandardWindow(QWidget* parent) : QWidget(parent, Qt::Window) {}

KvOsxStandardWindow::~KvOsxStandardWindow() = default;

void KvOsxStandardWindow::windowWillEnterFullScreen() { isInFullscreenMode_ = true; }

void KvOsxStandardWindow::windowWillExitFullScreen() { isInFullscreenMode_ = false; }

void KvOsxStandardWindow::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() != QEvent::WindowStateChange) return;
  if (windowState() & Qt::WindowFullScreen) {
    windowWillEnterFullScreen();
  } else {
    windowWillExitFullScreen();
  }
}

void KvOsxStandardWindow::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  // Qt moves a window that enters full screen; only a move outside full screen ends the mode.
  if (!(windowState() & Qt::WindowFullScreen)) windowWillExitFullScreen();
}
