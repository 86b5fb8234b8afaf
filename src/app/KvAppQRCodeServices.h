#pragma once

#include "KvQRCodeServices.h"

// The payment QR scanner's cameras: the desktop's cameras through Qt Multimedia.
class KvAppQRCodeServices : public KvQRCodeServices {
 public:
  std::unique_ptr<KvCameraSource> newCameraSource() const override;
  // Asks the camera system only, without opening a capture session: every payment order asks.
  int countOfCameraDevices() const override;
};
