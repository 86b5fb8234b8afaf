#pragma once

class KvOsxMediaObjectsCameraView;
class QImage;

// Hears how the camera view ended: cancelled (also when the camera in use went and no other is
// left), or with the accepted picture.
class KvOsxMediaObjectsCameraViewDelegate {
 public:
  virtual ~KvOsxMediaObjectsCameraViewDelegate() = default;
  virtual void cameraViewDidCancel(KvOsxMediaObjectsCameraView& view) = 0;
  virtual void cameraViewDidEndWithImage(KvOsxMediaObjectsCameraView& view,
                                         const QImage& image) = 0;
};
