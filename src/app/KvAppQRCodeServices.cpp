/*
 * Supplies Qt camera sources and counts the attached video inputs; the count is zero without a
 * camera.
 */
#include "KvAppQRCodeServices.h"

#include <QtMultimedia/QCameraDevice>
#include <QtMultimedia/QMediaDevices>

#include "KvQtCameraSource.h"

std::unique_ptr<KvCameraSource> KvAppQRCodeServices::newCameraSource() const {
  return std::make_unique<KvQtCameraSource>();
}

int KvAppQRCodeServices::countOfCameraDevices() const {
  return int(QMediaDevices::videoInputs().size());
}
