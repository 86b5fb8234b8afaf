/*
 * Reports no camera and answers a scan request by running the cancel handler at once, if one was
 * given.
 */
#include "KvQRCodeController.h"

KvQRCodeController::KvQRCodeController(ResultHandler didFinish, CancelHandler didCancel)
    : didFinish_(std::move(didFinish)), didCancel_(std::move(didCancel)) {}

KvQRCodeController::~KvQRCodeController() = default;

bool KvQRCodeController::cameraIsAvailableOnDevice() { return false; }

void KvQRCodeController::startScanningForQRCode(QWidget* /*window*/) {
  if (didCancel_) didCancel_();
}
