/*
 * Keeps one process-wide pointer to the OFX reader the import uses, and falls back to a reader
 * that reads nothing while no other is installed.
 */
#include "KvCImportOFXServices.h"

#include <atomic>

namespace {

// Made on first use, so a call during static initialization already finds it; it begins null.
std::atomic<std::shared_ptr<const KvCImportOFXServices>>& servicesStorage() {
  static std::atomic<std::shared_ptr<const KvCImportOFXServices>> services;
  return services;
}

// No OFX library: no file can be read, and the import stops.
class NoOFXReader : public KvCImportOFXServices {
 public:
  bool canReadFiles() const override { return false; }
  std::shared_ptr<KvCImportOFXMessage> importOFXFileFromURL(
      const QUrl& /*url*/, std::shared_ptr<const KvLibraryError>* /*error*/) const override {
    return nullptr;
  }
};

const std::shared_ptr<const KvCImportOFXServices>& leastDefaultServices() {
  static const std::shared_ptr<const KvCImportOFXServices> services =
      std::make_shared<const NoOFXReader>();
  return services;
}

}  // namespace

std::shared_ptr<const KvCImportOFXServices> KvCImportOFXServices::installed() {
  // The returned copy keeps its reader alive even when `install` replaces it meanwhile.
  auto services = servicesStorage().load(std::memory_order_acquire);
  return services ? services : leastDefaultServices();
}

void KvCImportOFXServices::install(std::shared_ptr<const KvCImportOFXServices> services) {
  servicesStorage().store(std::move(services), std::memory_order_release);
}
