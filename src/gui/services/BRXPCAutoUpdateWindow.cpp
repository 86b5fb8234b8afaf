#include "BRXPCAutoUpdateWindow.h"

#include "BRXPCAutoUpdateWindowController.h"

#include <QtGui/QKeyEvent>

BRXPCAutoUpdateWindow::BRXPCAutoUpdateWindow(QWidget* parent) : KvOsxStandardWindow(parent) {}

void BRXPCAutoUpdateWindow::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && m_autoUpdater) {
    m_autoUpdater->sendEventToCancelButton();
    event->accept();
    return;
  }
  KvOsxStandardWindow::keyPressEvent(event);
}
