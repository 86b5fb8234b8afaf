/*
 * Shows a live camera picture, takes one still and hands it to the delegate once accepted. The
 * source's callbacks drive it: frames fill preview_, which drawRect paints, while a capture ends
 * in showImage, which sets hasPicture_ and covers the live picture. hasPicture_ also switches
 * startTakingPicture from capturing to accepting. start does nothing until sessionHasInput_ is
 * true, and isRunning_ pairs starts with stops. Both cancel and accept end in prepareForClosing,
 * which sets closed_ for good.
 */
#include "KvOsxMediaObjectsCameraView.h"

#include <QtGui/QPainter>
#include <QtMultimedia/QVideoFrame>

#include <algorithm>
#include <cmath>

#include "KvButton.h"
#include "KvColor.h"
#include "KvImageView.h"
#include "KvMenu.h"
#include "KvMenuItem.h"
#include "KvPopUpButton.h"
#include "KvTransactionListDrawing.h"
#include "SVGData.h"
#include "UserDefaults.h"

namespace {

constexpr double kBarHeight = 30;
constexpr double kSmallButtonHeight = 22;

QString cameraText(const char* key) { return KvTransactionListDrawing::core(key); }

// The take-picture button shows the camera symbol, or its title where the resources lack one.
void showCameraFace(KvButton& button) {
  if (std::shared_ptr<SVGData> camera = SVGData::svgNamed(QStringLiteral("svg/camera.svg"))) {
    // Symbol and text exclude each other, because layoutButtons takes an empty text as the sign
    // that the symbol is shown.
    button.setText(QString());
    button.setSvgData(std::move(camera));
  } else {
    button.setSvgData(nullptr);
    button.setText(cameraText("_IMAGE_TAKE_PICTURE_TITLE"));
  }
}

}  // namespace

const QString& KvOsxMediaObjectsCameraView::lastUsedDeviceKey() {
  static const QString key = QStringLiteral("OsxLastUsedCameraDevice");
  return key;
}

KvOsxMediaObjectsCameraView::KvOsxMediaObjectsCameraView(const QRectF& frame,
                                                         std::unique_ptr<KvCameraSource> source,
                                                         const QByteArray& device,
                                                         const ErrorPresenter& presenter,
                                                         QWidget* parent)
    : KvView(frame, parent), source_(std::move(source)), presenter_(presenter) {
  setAutoresizingMask(kvp::ViewWidthSizable | kvp::ViewHeightSizable);
  setBackgroundColor(KvColor::blackColor());
  loadGuiElements();
  initialSetUpCameraDevicesWithDevice(device);
}

KvOsxMediaObjectsCameraView::~KvOsxMediaObjectsCameraView() {
  if (source_) {
    // The callbacks capture this, so they are cleared before stop: whatever the source still
    // reports then cannot reach a view that is half gone.
    source_->frameArrived = nullptr;
    source_->imageCaptured = nullptr;
    source_->devicesChanged = nullptr;
    source_->failed = nullptr;
    source_->stop();
  }
  unloadGuiElements();
}

void KvOsxMediaObjectsCameraView::loadGuiElements() {
  const QRectF b = bounds();
  popup_ = new KvPopUpButton(QRectF(std::round(b.width() / 2) - 100, 10, 200, 30), this);
  popup_->setMenu(new KvMenu());
  popup_->show();
  bar_ = new KvView(QRectF(0, b.y() + b.height() - kBarHeight, b.width(), kBarHeight), this);
  bar_->setBackgroundColor(KvColor::lightGrayColor().colorWithNewAlpha(0.8));
  bar_->show();
  const double a = std::ceil((kBarHeight - kSmallButtonHeight) / 2);
  cancelButton_ = new KvButton(QRectF(10, a, 10, kSmallButtonHeight), bar_);
  cancelButton_->setText(cameraText("_CANCEL"));
  cancelButton_->setControlType(0);
  cancelButton_->setKeyEquivalent(QStringLiteral("\x1b"));
  cancelButton_->setActionForTarget(QStringLiteral("cancel:"), this,
                                    [this](const QVariant&) { cancel(); });
  cancelButton_->show();
  takeButton_ = new KvButton(QRectF(0, 0, 30, kBarHeight), bar_);
  showCameraFace(*takeButton_);
  takeButton_->setButtonStyle(1);
  takeButton_->setToolTip(cameraText("_IMAGE_TAKE_PICTURE_TITLE"));
  takeButton_->setActionForTarget(QStringLiteral("startTakingPicture:"), this,
                                  [this](const QVariant&) { startTakingPicture(); });
  takeButton_->show();
  tryAgainButton_ = new KvButton(QRectF(0, a, 10, kSmallButtonHeight), bar_);
  tryAgainButton_->setText(cameraText("_IMAGE_TAKE_NEW_PHOTO_TITLE"));
  tryAgainButton_->setControlType(0);
  tryAgainButton_->setActionForTarget(QStringLiteral("tryAgainTakingPicture:"), this,
                                      [this](const QVariant&) { tryAgainTakingPicture(); });
  tryAgainButton_->hide();
  layoutButtons();
}

void KvOsxMediaObjectsCameraView::unloadGuiElements() {
  // Children of this view: the buttons go with the bar.
  std::unique_ptr<KvPopUpButton> popup(popup_);
  std::unique_ptr<KvView> bar(bar_);
  std::unique_ptr<KvImageView> picture(pictureView_);
  // The members are cleared before the guards above delete the widgets at the end of the scope, so
  // a layoutSubviews during the deletion finds null and skips them.
  popup_ = nullptr;
  bar_ = nullptr;
  pictureView_ = nullptr;
  cancelButton_ = takeButton_ = tryAgainButton_ = nullptr;
}

// Takes the first id that is not empty, in the order remembered, given, default. With A and B
// connected, B remembered and A given, B is chosen; with B unplugged, A is. Only the remembered id
// is checked against the list.
void KvOsxMediaObjectsCameraView::initialSetUpCameraDevicesWithDevice(const QByteArray& device) {
  if (!source_) return;
  devices_ = source_->devices();
  rebuildPopup();
  // The remembered camera when it is connected, else the given one, else the system's default.
  QByteArray chosen;
  const QString remembered =
      kvp::UserDefaults::standardUserDefaults().stringForKey(lastUsedDeviceKey());
  for (const KvCameraSource::Device& d : devices_)
    if (!remembered.isEmpty() && d.id == remembered.toUtf8()) chosen = d.id;
  if (chosen.isEmpty()) chosen = device;
  if (chosen.isEmpty()) chosen = source_->defaultDeviceId();
  // Installed before the early returns below, so changes to the camera list still arrive when no
  // camera could be opened at first.
  source_->frameArrived = [this](const QVideoFrame& frame) { frameArrived(frame.toImage()); };
  source_->imageCaptured = [this](const QImage& image) {
    // Cleared even for a null or late image; otherwise startTakingPicture would refuse every
    // further capture.
    capturing_ = false;
    if (!closed_ && !image.isNull()) showImage(image);
  };
  source_->devicesChanged = [this] { devicesChanged(); };
  source_->failed = [this](const QString& message) {
    capturing_ = false;
    reportFailure(message);
  };
  if (chosen.isEmpty()) return;  // no camera: no input, the view never runs
  QString error;
  sessionHasInput_ = source_->setDevice(chosen, &error);
  if (!sessionHasInput_) {
    reportFailure(error);
    return;
  }
  for (int i = 0; i < devices_.size(); ++i)
    if (devices_[i].id == chosen) popup_->selectItemWithTag(i);
}

// Each item's tag is its index in devices_, by which changeCameraDevice finds the camera, so a
// change of devices_ needs a rebuild. The selection is restored by id because indices shift: with
// A, B, C connected and C in use, losing A moves C from tag 2 to tag 1.
void KvOsxMediaObjectsCameraView::rebuildPopup() {
  auto* menu = new KvMenu();
  for (int i = 0; i < devices_.size(); ++i) {
    auto* item = new KvMenuItem(
        devices_[i].name, QImage(), KvCameraSource::changeCameraDeviceAction(), this,
        [this](KvMenuItem& chosen) { changeCameraDevice(chosen.tag()); }, menu);
    item->setTag(i);
    menu->addItem(item);
  }
  popup_->setMenu(menu);
  const QByteArray current = currentDeviceId();
  for (int i = 0; i < devices_.size(); ++i)
    if (devices_[i].id == current) popup_->selectItemWithTag(i);
  popup_->setVisible(devices_.size() > 1);
}

// Empty unless a device was set successfully, so callers read an empty id as no camera in use.
QByteArray KvOsxMediaObjectsCameraView::currentDeviceId() const {
  return source_ && sessionHasInput_ ? source_->currentDeviceId() : QByteArray();
}

void KvOsxMediaObjectsCameraView::start() {
  // sessionHasInput_ turns true only after a successful setDevice, so source_ exists past this
  // check.
  if (closed_ || !sessionHasInput_ || isRunning_) return;
  source_->start();
  isRunning_ = true;
}

void KvOsxMediaObjectsCameraView::stop() {
  if (!isRunning_) return;
  source_->stop();
  isRunning_ = false;
}

void KvOsxMediaObjectsCameraView::prepareForClosing() {
  if (closed_) return;
  // Saved first, because currentDeviceId returns an empty id once sessionHasInput_ is false and
  // nothing would be stored.
  saveLastUsedDevice();
  stop();
  closed_ = true;
  sessionHasInput_ = false;
}

void KvOsxMediaObjectsCameraView::saveLastUsedDevice() {
  const QByteArray id = currentDeviceId();
  if (!id.isEmpty())
    kvp::UserDefaults::standardUserDefaults().setObjectForKey(QString::fromUtf8(id),
                                                              lastUsedDeviceKey());
}

void KvOsxMediaObjectsCameraView::cancel() {
  if (closed_) return;
  // The delegate must not delete the view inside this call: prepareForClosing still runs on it
  // afterwards.
  if (delegate_) delegate_->cameraViewDidCancel(*this);
  prepareForClosing();
}

void KvOsxMediaObjectsCameraView::startTakingPicture() {
  if (closed_) return;
  if (hasPicture_) {
    tookPicture();
    return;
  }
  // One capture at a time: capturing_ stays set until the source reports an image or a failure.
  if (!sessionHasInput_ || capturing_) return;
  capturing_ = true;
  source_->capture();
}

void KvOsxMediaObjectsCameraView::tookPicture() {
  // A local copy, so the image handed on stays the same even if picture_ is replaced during the
  // call.
  const QImage picture = picture_;
  if (delegate_) delegate_->cameraViewDidEndWithImage(*this, picture);
  prepareForClosing();
}

void KvOsxMediaObjectsCameraView::showImage(const QImage& image) {
  picture_ = image;
  // The source keeps running behind the still; frameArrived drops its frames while this is set, so
  // trying again needs no restart.
  hasPicture_ = true;
  if (!pictureView_) {
    pictureView_ = new KvImageView(bounds(), this);
    pictureView_->setAutoresizingMask(kvp::ViewWidthSizable | kvp::ViewHeightSizable);
    pictureView_->setKeepAspectRatio(true);
    pictureView_->setAlignmentHorizontal(0);
    pictureView_->setAlignmentVertical(0);
    pictureView_->lower();  // beneath the pop-up and the bar
  }
  pictureView_->setImage(image);
  pictureView_->show();
  tryAgainButton_->show();
  takeButton_->setSvgData(nullptr);
  takeButton_->setText(cameraText("_ACCEPT"));
  layoutButtons();
  update();
}

void KvOsxMediaObjectsCameraView::tryAgainTakingPicture() {
  if (closed_) return;
  // picture_ keeps the rejected image; this flag alone decides whether the take button accepts or
  // captures.
  hasPicture_ = false;
  tryAgainButton_->hide();
  if (pictureView_) pictureView_->hide();
  showCameraFace(*takeButton_);
  layoutButtons();
  update();
}

// Works from the right edge: at a width of 600, an accept button 80 wide starts at 600 - 80 - 10 =
// 510 and a try-again button 90 wide at 510 - 90 - 5 = 415, so the take button has to be placed
// first. Small buttons sit at (30 - 22) / 2 = 4 within the bar.
void KvOsxMediaObjectsCameraView::layoutButtons() {
  const QRectF b = bounds();
  bar_->setFrame(QRectF(0, b.height() - kBarHeight, b.width(), kBarHeight));
  const double a = std::ceil((kBarHeight - kSmallButtonHeight) / 2);
  const double W = b.width();
  cancelButton_->setFrame(
      QRectF(10, a, std::ceil(cancelButton_->neededWidth()), kSmallButtonHeight));
  const double takeWidth = std::max(30.0, std::ceil(takeButton_->neededWidth()));
  // Any text, be it accept or the title standing in for the symbol, gets the small button; the
  // symbol gets the full bar height.
  if (hasPicture_ || !takeButton_->text().isEmpty()) {
    takeButton_->setButtonStyle(0);
    takeButton_->setControlType(0);
    takeButton_->setFrame(QRectF(W - takeWidth - 10, a, takeWidth, kSmallButtonHeight));
  } else {
    takeButton_->setButtonStyle(1);
    takeButton_->setControlType(1);
    takeButton_->setFrame(QRectF(W - takeWidth - 10, 0, takeWidth, kBarHeight));
  }
  // isHidden reports the button's own state, so this also works before the window is shown, when
  // isVisible would still be false.
  if (!tryAgainButton_->isHidden()) {
    const double width = std::ceil(tryAgainButton_->neededWidth());
    tryAgainButton_->setFrame(
        QRectF(takeButton_->frame().x() - width - 5, a, width, kSmallButtonHeight));
  }
  bar_->update();
}

void KvOsxMediaObjectsCameraView::layoutSubviews() {
  KvView::layoutSubviews();
  if (popup_) popup_->setFrame(QRectF(std::round(bounds().width() / 2) - 100, 10, 200, 30));
  if (bar_) layoutButtons();
}

void KvOsxMediaObjectsCameraView::changeCameraDevice(qint64 tag) {
  if (tag < 0 || tag >= devices_.size()) return;
  initNewDevice(devices_[int(tag)].id);
}

void KvOsxMediaObjectsCameraView::initNewDevice(const QByteArray& id) {
  // After a failed setDevice the current id is empty, so choosing the same camera again is not
  // skipped here but tried anew.
  if (closed_ || id.isEmpty() || id == currentDeviceId()) return;
  // The old camera stops before the device is swapped; if the new one fails, the view stays
  // stopped and without input.
  stop();
  QString error;
  sessionHasInput_ = source_->setDevice(id, &error);
  if (!sessionHasInput_) {
    reportFailure(error);
    return;
  }
  for (int i = 0; i < devices_.size(); ++i)
    if (devices_[i].id == id) popup_->selectItemWithTag(i);
  start();
}

void KvOsxMediaObjectsCameraView::devicesChanged() {
  if (closed_ || !source_) return;
  const QList<KvCameraSource::Device> now = source_->devices();
  const QByteArray current = currentDeviceId();
  const bool currentGone =
      !current.isEmpty() &&
      std::none_of(now.begin(), now.end(), [&](const auto& d) { return d.id == current; });
  if (currentGone && now.isEmpty()) {
    cancel();
    return;
  }
  devices_ = now;
  rebuildPopup();
  if (currentGone) {
    // The picture of the gone camera stops: the first camera left takes over.
    sessionHasInput_ = false;
    // With both flags down, initNewDevice sees no current camera and its stop leaves the source
    // alone.
    isRunning_ = false;
    preview_ = QImage();
    // The list has a first entry here, since a lost camera with none left has already returned
    // above.
    initNewDevice(devices_.first().id);
  }
}

void KvOsxMediaObjectsCameraView::frameArrived(const QImage& frame) {
  if (closed_ || hasPicture_ || frame.isNull()) return;
  preview_ = frame;
  update();
}

void KvOsxMediaObjectsCameraView::reportFailure(const QString& message) {
  if (presenter_) presenter_(message);
}

void KvOsxMediaObjectsCameraView::drawRect(QPainter& painter, const QRectF& dirty) {
  KvView::drawRect(painter, dirty);
  if (hasPicture_ || preview_.isNull()) return;
  // The live picture, fitted into the view keeping its proportions.
  QSizeF size = preview_.size();
  // A 1280 x 720 frame in a 400 x 400 view becomes 400 x 225 and starts 87.5 below the top edge.
  size.scale(bounds().size(), Qt::KeepAspectRatio);
  const QRectF target(bounds().center().x() - size.width() / 2,
                      bounds().center().y() - size.height() / 2, size.width(), size.height());
  painter.drawImage(target, preview_);
}
