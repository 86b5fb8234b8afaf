#pragma once

#include <memory>

class KvCameraSource;

// Where the QR scanner gets its cameras. The least default has no camera, so the payment-order
// form offers no QR button; the application installs the desktop's cameras, tests a fake.
// Main thread only.
class KvQRCodeServices {
 public:
  KvQRCodeServices() = default;
  virtual ~KvQRCodeServices() = default;
  KvQRCodeServices(const KvQRCodeServices&) = delete;
  KvQRCodeServices& operator=(const KvQRCodeServices&) = delete;

  // A new camera source, or null when there is no camera system (here).
  virtual std::unique_ptr<KvCameraSource> newCameraSource() const { return nullptr; }
  // The cameras connected now; the base counts the devices of a new source.
  virtual int countOfCameraDevices() const;

  // The installed services, or the least default (never null).
  static std::shared_ptr<const KvQRCodeServices> installed();
  // Replaces the installed services; null brings back the least default.
  static void install(std::shared_ptr<const KvQRCodeServices> services);
};
