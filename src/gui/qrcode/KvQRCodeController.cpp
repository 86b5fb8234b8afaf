#include "KvQRCodeController.h"

#include <QtCore/QMetaObject>
#include <QtCore/QObject>
#include <QtGui/QImage>
#include <QtWidgets/QDialog>

#include "KvCameraSource.h"
#include "KvPaymentCodes.h"
#include "KvQRCameraPreviewView.h"
#include "KvQRCodeReader.h"
#include "KvQRCodeServices.h"
#include "KvWorkWindow.h"

KvQRCodeController::KvQRCodeController(ResultHandler didFinish, CancelHandler didCancel)
    : mainThread_(std::make_unique<QObject>()),
      didFinish_(std::move(didFinish)),
      didCancel_(std::move(didCancel)) {}

KvQRCodeController::~KvQRCodeController() {
  // The window's view waits for the frame in work, whose callbacks reach this controller.
  closeWindow(true);
}

QWidget* KvQRCodeController::windowForSheet() const { return windowForSheet_; }

void KvQRCodeController::setWindowForSheet(QWidget* window) { windowForSheet_ = window; }

QDialog* KvQRCodeController::windowForPreview() const { return windowForPreview_; }

KvQRCameraPreviewView* KvQRCodeController::cameraPreviewView() const { return cameraPreviewView_; }

int KvQRCodeController::countOfCameraDevices() {
  return KvQRCodeServices::installed()->countOfCameraDevices();
}

bool KvQRCodeController::cameraIsAvailableOnDevice() { return countOfCameraDevices() > 0; }

void KvQRCodeController::startScanningForQRCode(QWidget* window) {
  setWindowForSheet(window);
  startScanningForQRCode();
}

void KvQRCodeController::startScanningForQRCode() {
  scanFromCameraDevice_ = true;
  showCameraPreview();
}

void KvQRCodeController::showCameraPreview() {
  closeWindow(true);
  scanFinished_ = false;
  if (!windowForSheet_) {
    // A sheet needs a window to hang from: without one the scan ends as cancelled.
    if (didCancel_) didCancel_();
    return;
  }
  // A scan started from a menu or popover hangs from the window the user works in.
  QWidget* owner = KvWorkWindow::of(windowForSheet_);
  auto* window = new QDialog(
      owner ? owner : windowForSheet_->window());  // deleted by closeWindow or its parent
  // A title bar and nothing else: no close button, Cancel and Escape end the scan.
  window->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  window->setWindowModality(Qt::WindowModal);
  window->resize(500, 500);
  window->setFixedSize(500, 500);
  windowForPreview_ = window;
  auto* view = new KvQRCameraPreviewView(
      QRectF(0, 0, 500, 500), this, std::make_unique<KvQRCodeReader>(this),
      KvQRCodeServices::installed()->newCameraSource(), QByteArray(), window);
  view->show();
  cameraPreviewView_ = view;
  // Escape reaches the cancel button's key equivalent; the dialog's own reject is the same.
  QObject::connect(window, &QDialog::rejected, mainThread_.get(), [this] {
    if (cameraPreviewView_) cameraPreviewView_->cancelScanning();
  });
  window->open();
  view->start();
}

void KvQRCodeController::startScanningForQRCodeInImage(const QImage& image) {
  scanFromCameraDevice_ = false;
  if (image.isNull()) return;
  scanFinished_ = false;
  KvQRCodeReader reader(this);
  reader.scanImage(image);
}

void KvQRCodeController::close() { closeWindow(false); }

void KvQRCodeController::closeWindow(bool now) {
  QDialog* window = windowForPreview_;
  KvQRCameraPreviewView* view = cameraPreviewView_;
  windowForPreview_ = nullptr;
  cameraPreviewView_ = nullptr;
  if (view) {
    view->setDelegate(nullptr);
    view->stop();
    // The frame in work finishes now: no callback of this scan comes after the close.
    view->stopDecoding();
  }
  if (!window) return;
  QObject::disconnect(window, nullptr, mainThread_.get(), nullptr);
  window->hide();
  if (now) {
    std::unique_ptr<QDialog> closed(window);
  } else {
    window->deleteLater();  // its own button may be what led here
  }
}

void KvQRCodeController::scanningDidCancel() {
  close();
  if (didCancel_) didCancel_();
}

void KvQRCodeController::informDelegateWithResultDict(const QVariantMap& results) {
  if (didFinish_) didFinish_(results);
}

void KvQRCodeController::QRCodeReaderSucceededToScanImageWithResultPlainStringResultPoints(
    KvQRCodeReader*, const QImage&, const std::optional<QVariantMap>& result,
    const QString& plainString, const QList<QPointF>&) {
  const QVariantMap results = KvPaymentCodes::resultDictionaryForString(plainString, result);
  // Camera frames are decoded on the worker thread; a still image answers on the next turn.
  QMetaObject::invokeMethod(
      mainThread_.get(), [this, results] { scanSucceededOnMainThread(results); },
      Qt::QueuedConnection);
}

void KvQRCodeController::scanSucceededOnMainThread(const QVariantMap& results) {
  if (scanFinished_) return;
  scanFinished_ = true;
  if (scanFromCameraDevice_ && cameraPreviewView_) cameraPreviewView_->scanSucceeded();
  if (scanFromCameraDevice_) {
    // The form hears the result first; the sheet closes right after.
    QMetaObject::invokeMethod(
        mainThread_.get(), [this, results] { informDelegateWithResultDict(results); },
        Qt::QueuedConnection);
    QMetaObject::invokeMethod(
        mainThread_.get(), [this] { close(); }, Qt::QueuedConnection);
    return;
  }
  informDelegateWithResultDict(results);
}

void KvQRCodeController::QRCodeReaderFailedToScanImageWithError(KvQRCodeReader*, const QImage&,
                                                                const QString&) {
  // A camera frame without a code: the next frame is read.
  if (scanFromCameraDevice_) return;
  if (didFinish_) didFinish_(std::nullopt);
}

bool KvQRCodeController::isGiroCodeString(const QString& text) {
  return KvPaymentCodes::isGiroCodeString(text);
}

std::optional<QVariantMap> KvQRCodeController::giroCodeInformationDictionaryFromString(
    const QString& text) {
  return KvPaymentCodes::giroCodeInformationDictionaryFromString(text);
}

QByteArray KvQRCodeController::stringEncodingForEncodingIdentifier(const QString& identifier) {
  return KvPaymentCodes::stringEncodingForEncodingIdentifier(identifier);
}

QString KvQRCodeController::stringFromStringWithEncoding(const QString& text,
                                                         const QByteArray& encoding) {
  return KvPaymentCodes::stringFromStringWithEncoding(text, encoding);
}
