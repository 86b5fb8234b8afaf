#include "BRXPCAutoUpdateWindow.h"

#include "BRXPCAutoUpdateWindowController.h"

#include <QtGui/QCloseEvent>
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

void BRXPCAutoUpdateWindow::closeEvent(QCloseEvent* event) {
  // The updater closes the window itself when it unloads; a close from outside is a cancel.
  if (m_autoUpdater) {
    event->ignore();
    m_autoUpdater->sendEventToCancelButton();
    return;
  }
  KvOsxStandardWindow::closeEvent(event);
}
