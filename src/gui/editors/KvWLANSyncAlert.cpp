/*
 * Shows a synchronisation alert as a free window in the middle of the primary screen and gives a
 * peer's question a picture of the asking device. The picture has to be in the error before the
 * base class receives it, so the lookup runs inside the constructor's initialiser list. It goes
 * from the peer's identity in the context to the listed peer, from there to its model text and
 * then to a rendered SVG, with a Wi-Fi symbol when no device picture is found.
 */
#include "KvWLANSyncAlert.h"

#include <QtCore/QUuid>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtWidgets/QWidget>

#include "KvCDatabaseManagerInterface.h"
#include "KvCMainAppManagerInterface.h"
#include "KvCWLANManagerInterface.h"
#include "KvCWLANPeerObject.h"
#include "KvColor.h"
#include "KvHelper.h"
#include "SVGData.h"

namespace {

// The model identifier ("dm") the WLAN manager knows for the peer `identity`; empty when the
// peer is not listed or sent no model as text.
QString deviceModelOfPeer(KvCWLANManagerInterface* manager, const QString& identity) {
  if (!manager || identity.isEmpty()) return QString();
  const auto peers = manager->availableWLANServices();
  if (!peers) return QString();
  for (const std::shared_ptr<KvCWLANPeerObject>& peer : *peers) {
    // The first peer with this identity decides: if its model is missing or not text, the result
    // is empty and no later peer is tried.
    if (!peer || peer->peerIdentity() != identity) continue;
    const QVariant model = peer->informationDict().value(QStringLiteral("dm"));
    return model.typeId() == QMetaType::QString ? model.toString() : QString();
  }
  return QString();
}

KvCWLANManagerInterface* programWLANManager() {
  KvCMainAppManagerInterface* main = KvCMainAppManagerInterface::defaultManager();
  KvCDatabaseManagerInterface* databases = main ? main->databaseManager() : nullptr;
  return databases ? databases->wlanManager() : nullptr;
}

// The question to allow a synchronisation names the asking "peer" and carries no pairing code;
// it gets the picture of that device, the alert's rows show an error's own picture.
KvErrorPtr withDevicePicture(const KvErrorPtr& error, const QVariant& contextInfo,
                             KvCWLANManagerInterface* manager) {
  // A context that is not a map converts to an empty one, which names no peer, so the error passes
  // through unchanged.
  const QVariantMap context = contextInfo.toMap();
  const QString peer = context.value(QStringLiteral("peer")).toString();
  // An image that the error already has is kept. Otherwise the new one is set on the error object
  // passed in, not on a copy.
  if (error && error->type() == KvError::Question && error->image().isNull() && !peer.isEmpty() &&
      !context.contains(QStringLiteral("pairingCode")))
    error->setImage(KvWLANSyncAlert::devicePictureImage(
        deviceModelOfPeer(manager ? manager : programWLANManager(), peer)));
  return error;
}

}  // namespace

KvWLANSyncAlert::KvWLANSyncAlert(const KvErrorPtr& error, const QVariant& contextInfo,
                                 KvCWLANManagerInterface* manager)
    : KvAlert(withDevicePicture(error, contextInfo, manager)),
      alertIdentifier_(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()),
      wlanContextInfo_(contextInfo) {
  setContextInfo(contextInfo);
}

KvWLANSyncAlert::~KvWLANSyncAlert() = default;

std::shared_ptr<SVGData> KvWLANSyncAlert::devicePictureSVG(const QString& model) {
  if (model.isEmpty()) return nullptr;
  const auto svg =
      std::dynamic_pointer_cast<const SVGData>(KvHelper::deviceSVGForDeviceIdentifier(model));
  if (!svg) return nullptr;
  // The document comes back const and the colours are set per picture, so the tinting is done on a
  // copy.
  std::shared_ptr<SVGData> picture = svg->copyWithZone();
  picture->setMainColor(KvColor::blackColor().systemColor());
  picture->setBorderColor(KvColor::lightGrayColor().systemColor());
  return picture;
}

QImage KvWLANSyncAlert::devicePictureImage(const QString& model) {
  std::shared_ptr<SVGData> picture = devicePictureSVG(model);
  if (!picture) {
    picture = SVGData::svgNamed(QStringLiteral("svg/wifi.svg"));
    if (!picture) return QImage();
    picture->setMainColor(KvColor::blackColor().systemColor());
    picture->setBorderColor(KvColor::lightGrayColor().systemColor());
  }
  return KvHelper::helper()->convertSVGDataToImageOfSizeScaleFactorForiOS(picture.get(),
                                                                          QSizeF(66, 66), 1);
}

void KvWLANSyncAlert::show() {
  createWindow();
  QWidget* window = this->window();
  // Without a window nothing else happens: retainSelf is not reached and no position is set.
  if (!window) return;
  retainSelf();
  window->setWindowModality(Qt::NonModal);
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    // Centres within the area left free by the system's bars. For an area of 1920 by 1040 at the
    // origin, QRect gives the centre (959, 519), so a window of 400 by 200 goes to (759, 419).
    window->move(area.center() - QPoint(window->width() / 2, window->height() / 2));
  }
  window->show();
  window->raise();
  window->activateWindow();
}

void KvWLANSyncAlert::close() {
  if (wasClosed_) return;
  // Set before the base call, so a close that arrives while the base is still closing returns at
  // once.
  wasClosed_ = true;
  KvAlert::close();
}
