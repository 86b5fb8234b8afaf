/*
 * Shows the pictures of a camera source and hands the middle square of each to a decoder while a
 * scan runs. The constructor picks a camera and hooks the source's callbacks to this view; start()
 * then lets frames flow through frameArrived(), which keeps the whole frame for drawRect() and
 * submits only the crop. currentDevice_, sessionHasInput_ and isRunning_ describe the camera
 * session and must change together. Decoding results do not return through the decoder: the
 * controller reports a hit by calling scanSucceeded(). On teardown the decoder's worker is joined
 * before the source is released.
 */
#include "KvQRCameraPreviewView.h"

#include <QtGui/QPainter>
#include <QtMultimedia/QVideoFrame>

#include <algorithm>
#include <cmath>

#include "KvButton.h"
#include "KvColor.h"
#include "KvMenu.h"
#include "KvMenuItem.h"
#include "KvPopUpButton.h"
#include "KvQRCodeController.h"
#include "KvQRCodeReader.h"
#include "KvQRFrameDecoder.h"
#include "KvQRScanOverlayLayer.h"
#include "KvQRScanOverlayView.h"
#include "Localization.h"
#include "UserDefaults.h"

const QString& KvQRCameraPreviewView::lastUsedDeviceKey() {
  static const QString key = QStringLiteral("QRLastUsedCameraDevice");
  return key;
}

KvQRCameraPreviewView::KvQRCameraPreviewView(const QRectF& frame, KvQRCodeController* delegate,
                                             std::unique_ptr<KvQRCodeReader> reader,
                                             std::unique_ptr<KvCameraSource> source,
                                             const QByteArray& device, QWidget* parent)
    : KvView(frame, parent),
      delegate_(delegate),
      decoder_(std::make_unique<KvQRFrameDecoder>(std::move(reader))),
      source_(std::move(source)) {
  setAutoresizingMask(kvp::ViewWidthSizable | kvp::ViewHeightSizable);
  setBackgroundColor(KvColor::blackColor());
  const QRectF b = bounds();
  overlayView_ = new KvQRScanOverlayView(this);
  overlayView_->setGeometry(b.toRect());
  overlayView_->show();

  // Centred, 200 wide: in a view 500 wide it begins at x = 150. layoutSubviews() repeats these
  // numbers, so change both together.
  popup_ = new KvPopUpButton(QRectF(std::round(b.width() / 2) - 100, 10, 200, 30), this);
  popup_->setMenu(new KvMenu());
  popup_->hide();

  cancelButton_ = new KvButton(QRectF(20, b.height() - 40, b.width() - 40, 30), this);
  cancelButton_->setText(kvp::tr("_CANCEL"));
  cancelButton_->setControlType(0);
  cancelButton_->setKeyEquivalent(QStringLiteral("\x1b"));
  cancelButton_->setActionForTarget(QStringLiteral("cancelScanning:"), this,
                                    [this](const QVariant&) { cancelScanning(); });
  cancelButton_->show();

  if (!source_) return;
  devices_ = source_->devices();
  // The remembered camera when it is connected, else the given one, else the system's default.
  QByteArray chosen;
  const QByteArray remembered =
      kvp::UserDefaults::standardUserDefaults().stringForKey(lastUsedDeviceKey()).toUtf8();
  for (const KvCameraSource::Device& d : devices_)
    if (!remembered.isEmpty() && d.id == remembered) chosen = d.id;
  if (chosen.isEmpty()) chosen = device;
  if (chosen.isEmpty()) chosen = source_->defaultDeviceId();
  // The callbacks capture this view, which is why releaseSource() clears them before the source
  // goes.
  source_->frameArrived = [this](const QVideoFrame& videoFrame) {
    frameArrived(videoFrame.toImage());
  };
  source_->devicesChanged = [this] { devicesChanged(); };
  source_->failed = [](const QString&) {};  // the window shows no picture; cancel still works
  // When the camera is refused, currentDevice_ stays empty and sessionHasInput_ false, so start()
  // does nothing and no camera is saved.
  if (!chosen.isEmpty()) {
    QString error;
    sessionHasInput_ = source_->setDevice(chosen, &error);
    if (sessionHasInput_) currentDevice_ = chosen;
  }
  // Comes after currentDevice_ is set, because the pop-up selects its item by that id.
  rebuildPopup();
}

KvQRCameraPreviewView::~KvQRCameraPreviewView() {
  // The frame in work finishes before the reader and its delegate go.
  decoder_->stop();
  // Saves nothing after prepareForClosing(), which has emptied currentDevice_.
  saveLastUsedDevice();
  releaseSource();
}

// Clears the callbacks before stopping, so nothing the source reports while it stops can reach
// this view. A second call finds source_ null and returns, as when the destructor follows
// prepareForClosing().
void KvQRCameraPreviewView::releaseSource() {
  if (!source_) return;
  source_->frameArrived = nullptr;
  source_->devicesChanged = nullptr;
  source_->failed = nullptr;
  source_->stop();
  source_.reset();
}

KvQRScanOverlayLayer* KvQRCameraPreviewView::scanOverlayLayer() const {
  return overlayView_->overlayLayer();
}

bool KvQRCameraPreviewView::isDecodingFrame() const { return decoder_->isBusy(); }

// Each item's tag is its index in devices_, and changeCameraDevice() looks the camera up by it:
// with cameras A and B, choosing B passes 1. The menu must therefore be rebuilt whenever devices_
// changes, or a choice would open another camera.
void KvQRCameraPreviewView::rebuildPopup() {
  auto* menu = new KvMenu();
  for (int i = 0; i < devices_.size(); ++i) {
    auto* item = new KvMenuItem(
        devices_[i].name, QImage(), KvCameraSource::changeCameraDeviceAction(), this,
        [this](KvMenuItem& chosen) { changeCameraDevice(chosen.tag()); }, menu);
    item->setTag(i);
    menu->addItem(item);
  }
  popup_->setMenu(menu);
  for (int i = 0; i < devices_.size(); ++i)
    if (devices_[i].id == currentDevice_) popup_->selectItemWithTag(i);
  popup_->setVisible(devices_.size() > 1);
}

// Does nothing without an accepted camera or when already running. decoding_ is set before the
// source starts, so that even its first frame can be read.
void KvQRCameraPreviewView::start() {
  if (!sessionHasInput_ || isRunning_ || !source_) return;
  decoding_ = true;
  source_->start();
  isRunning_ = true;
}

// Pauses the camera but leaves the decoder's worker alive, so start() may follow. After
// stopDecoding() or prepareForClosing() the worker has ended and a new start() could not decode.
void KvQRCameraPreviewView::stop() {
  if (!isRunning_) return;
  decoding_ = false;
  if (source_) source_->stop();
  isRunning_ = false;
}

void KvQRCameraPreviewView::prepareForClosing() {
  stop();
  decoder_->stop();
  // Let go of the camera first: a cancelled scan leaves the remembered camera unchanged.
  currentDevice_.clear();
  sessionHasInput_ = false;
  releaseSource();
}

void KvQRCameraPreviewView::stopDecoding() {
  decoding_ = false;
  decoder_->stop();
}

// The session is torn down before the delegate hears of it, because the delegate closes the window
// during that call. With the delegate already detached, only the teardown happens.
void KvQRCameraPreviewView::cancelScanning() {
  prepareForClosing();
  if (delegate_) delegate_->scanningDidCancel();
}

void KvQRCameraPreviewView::scanSucceeded() {
  // The colour change restarts the glow, so it runs for the first success only. found_ also keeps
  // frameArrived() from submitting further frames, while the live picture goes on.
  if (!found_) scanOverlayLayer()->changeColor();
  found_ = true;
  overlayView_->update();
}

void KvQRCameraPreviewView::saveLastUsedDevice() {
  if (!currentDevice_.isEmpty())
    kvp::UserDefaults::standardUserDefaults().setObjectForKey(QString::fromUtf8(currentDevice_),
                                                              lastUsedDeviceKey());
}

void KvQRCameraPreviewView::changeCameraDevice(qint64 tag) {
  if (tag < 0 || tag >= devices_.size()) return;
  initNewDevice(devices_[int(tag)].id);
}

// Stops the old camera, switches and starts again. If the new camera is refused, currentDevice_ is
// left empty and start() returns at once; asking for the same id again then makes another attempt,
// since it no longer equals currentDevice_.
void KvQRCameraPreviewView::initNewDevice(const QByteArray& id) {
  if (!source_ || id.isEmpty() || id == currentDevice_) return;
  stop();
  QString error;
  sessionHasInput_ = source_->setDevice(id, &error);
  currentDevice_ = sessionHasInput_ ? id : QByteArray();
  // Drops the old camera's last picture, which would otherwise stay until the new one delivers a
  // frame.
  preview_ = QImage();
  // Needed after devicesChanged(), whose rebuildPopup() ran with an empty currentDevice_ and so
  // selected nothing.
  for (int i = 0; i < devices_.size(); ++i)
    if (devices_[i].id == id) popup_->selectItemWithTag(i);
  start();
  update();
}

void KvQRCameraPreviewView::devicesChanged() {
  if (!source_) return;
  const QList<KvCameraSource::Device> now = source_->devices();
  const bool currentGone =
      !currentDevice_.isEmpty() &&
      std::none_of(now.begin(), now.end(), [&](const auto& d) { return d.id == currentDevice_; });
  // devices_ still holds the list from before the change. If only A was known, losing A cancels
  // even when the new list holds B; if A and B were known, losing A goes on with B.
  if (currentGone && devices_.size() < 2) {
    cancelScanning();
    return;
  }
  if (currentGone && now.isEmpty()) {
    cancelScanning();
    return;
  }
  devices_ = now;
  if (currentGone) {
    // The first camera left takes over.
    currentDevice_.clear();
    // With isRunning_ already false, the stop() inside initNewDevice() returns without touching
    // the source, and the emptied currentDevice_ lets the new id pass its first check.
    sessionHasInput_ = false;
    isRunning_ = false;
    decoding_ = false;
    rebuildPopup();
    // The list cannot be empty here: that case has cancelled above.
    initNewDevice(devices_.first().id);
    return;
  }
  rebuildPopup();
}

// Every frame that is not null is shown, even when decoding is off or a code was found; only the
// submission depends on those flags.
void KvQRCameraPreviewView::frameArrived(const QImage& frame) {
  if (frame.isNull()) return;
  preview_ = frame;
  update();
  if (!decoding_ || found_) return;
  const QRect crop = scanOverlayLayer()->correctCropRectForImageWithSize(frame.size());
  if (crop.isEmpty()) return;
  // copy() gives the worker pixels of its own. A refused frame needs no handling, as a later one
  // takes its place.
  decoder_->submit(frame.copy(crop));
}

void KvQRCameraPreviewView::layoutSubviews() {
  KvView::layoutSubviews();
  const QRectF b = bounds();
  // The pointers are null until the constructor has made the child views.
  if (overlayView_) overlayView_->setGeometry(b.toRect());
  if (popup_) popup_->setFrame(QRectF(std::round(b.width() / 2) - 100, 10, 200, 30));
  if (cancelButton_) cancelButton_->setFrame(QRectF(20, b.height() - 40, b.width() - 40, 30));
}

void KvQRCameraPreviewView::drawRect(QPainter& painter, const QRectF& dirty) {
  KvView::drawRect(painter, dirty);
  if (preview_.isNull()) return;
  // The live picture fills the view keeping its proportions, cut at the edges, so the framing
  // square covers the same share of the picture as of the frame that is read.
  QSizeF size = preview_.size();
  // A 1280×720 frame in a 500×500 view grows to about 889×500 and begins at x = -194, so both
  // sides are cut equally.
  size.scale(bounds().size(), Qt::KeepAspectRatioByExpanding);
  const QRectF target(bounds().center().x() - size.width() / 2,
                      bounds().center().y() - size.height() / 2, size.width(), size.height());
  painter.save();
  painter.setClipRect(bounds());
  painter.drawImage(target, preview_);
  painter.restore();
}
