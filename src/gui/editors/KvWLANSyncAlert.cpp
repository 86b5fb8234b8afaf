#include "KvWLANSyncAlert.h"

#include <QtCore/QUuid>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtWidgets/QWidget>

KvWLANSyncAlert::KvWLANSyncAlert(const KvErrorPtr& error, const QVariant& contextInfo)
    : KvAlert(error),
      alertIdentifier_(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()),
      wlanContextInfo_(contextInfo) {
  setContextInfo(contextInfo);
}

KvWLANSyncAlert::~KvWLANSyncAlert() = default;

void KvWLANSyncAlert::show() {
  createWindow();
  QWidget* window = this->window();
  if (!window) return;
  retainSelf();
  window->setWindowModality(Qt::NonModal);
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    window->move(area.center() - QPoint(window->width() / 2, window->height() / 2));
  }
  window->show();
  window->raise();
  window->activateWindow();
}

void KvWLANSyncAlert::close() {
  if (wasClosed_) return;
  wasClosed_ = true;
  KvAlert::close();
}
