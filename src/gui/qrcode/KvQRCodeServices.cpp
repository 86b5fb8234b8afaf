/*
 * Keeps the one shared services object in a static slot, filled on first request.
 */
#include "KvQRCodeServices.h"

#include "KvCameraSource.h"

namespace {

std::shared_ptr<const KvQRCodeServices>& slot() {
  static std::shared_ptr<const KvQRCodeServices> services;
  return services;
}

}  // namespace

int KvQRCodeServices::countOfCameraDevices() const {
  // This source exists only for the count and is destroyed on return.
  const std::unique_ptr<KvCameraSource> source = newCameraSource();
  return source ? int(source->devices().size()) : 0;
}

std::shared_ptr<const KvQRCodeServices> KvQRCodeServices::installed() {
  if (!slot()) slot() = std::make_shared<KvQRCodeServices>();
  return slot();
}

void KvQRCodeServices::install(std::shared_ptr<const KvQRCodeServices> services) {
  // Whoever still holds the earlier services keeps them alive.
  slot() = std::move(services);
}
