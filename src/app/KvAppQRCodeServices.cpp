#include "KvAppQRCodeServices.h"

#include "KvQtCameraSource.h"

std::unique_ptr<KvCameraSource> KvAppQRCodeServices::newCameraSource() const {
  return std::make_unique<KvQtCameraSource>();
}
