#pragma once

#include <QtGui/QImage>

class KvImagePicker;

// Told the result of a pick.
class KvImagePickerProtocol {
 public:
  virtual ~KvImagePickerProtocol() = default;
  virtual void imagePickerDidEndPickingWithMedia(KvImagePicker& picker, const QImage& image) = 0;
  virtual void imagePickerDidCancelPicking(KvImagePicker& /*picker*/) {}
};
