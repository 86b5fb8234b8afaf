#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtGui/QImage>

#include <functional>
#include <memory>

#include "KvCameraSource.h"
#include "KvView.h"

class KvButton;
class KvImageView;
class KvOsxMediaObjectsCameraViewDelegate;
class KvPopUpButton;

// Takes one still picture for a new attachment: the live camera picture, a pop-up of the
// connected cameras (hidden with only one), and a bar with cancel and take-picture; after a
// picture, try-again, and take-picture becomes accept. The accepted picture goes to the delegate.
// The camera last used is remembered in the user defaults. A camera that cannot be opened is
// reported with its own message; the view then stays without picture and cancel still closes.
// Main thread only; the delegate is not owned.
class KvOsxMediaObjectsCameraView : public KvView {
 public:
  using ErrorPresenter = std::function<void(const QString& message)>;
  static const QString& lastUsedDeviceKey();  // "OsxLastUsedCameraDevice"

  KvOsxMediaObjectsCameraView(const QRectF& frame, std::unique_ptr<KvCameraSource> source,
                              const QByteArray& device = QByteArray(),
                              const ErrorPresenter& presenter = ErrorPresenter(),
                              QWidget* parent = nullptr);
  ~KvOsxMediaObjectsCameraView() override;

  KvOsxMediaObjectsCameraViewDelegate* camDelegate() const { return delegate_; }
  void setCamDelegate(KvOsxMediaObjectsCameraViewDelegate* delegate) { delegate_ = delegate; }

  void start();
  void stop();
  void prepareForClosing();
  void cancel();
  void startTakingPicture();
  void tryAgainTakingPicture();
  // The pop-up's choice: the camera at that index of the camera list.
  void changeCameraDevice(qint64 tag);
  void initNewDevice(const QByteArray& id);
  void saveLastUsedDevice();
  // The camera list changed: cameras that came are added, the camera in use that went is
  // replaced by the first one left, or the capture ends as a cancel when none is left.
  void devicesChanged();

  // ---- State, for the tests ----
  bool isRunning() const { return isRunning_; }
  bool sessionHasInput() const { return sessionHasInput_; }
  bool hasPicture() const { return hasPicture_; }
  bool isClosed() const { return closed_; }
  const QList<KvCameraSource::Device>& captureDevices() const { return devices_; }
  QByteArray currentDeviceId() const;
  KvPopUpButton* cameraDevicesPopupButton() const { return popup_; }
  KvButton* cancelButton() const { return cancelButton_; }
  KvButton* takePictureButton() const { return takeButton_; }
  KvButton* tryAgainButton() const { return tryAgainButton_; }
  KvView* buttonBarView() const { return bar_; }
  KvImageView* takenPictureImageView() const { return pictureView_; }
  const QImage& imageFromCam() const { return picture_; }
  // The live picture last painted (null before the first frame).
  const QImage& previewImage() const { return preview_; }

  void drawRect(QPainter& painter, const QRectF& dirty) override;
  void layoutSubviews() override;

 private:
  void loadGuiElements();
  void unloadGuiElements();
  void initialSetUpCameraDevicesWithDevice(const QByteArray& device);
  void rebuildPopup();
  void showImage(const QImage& image);
  void tookPicture();
  void layoutButtons();
  void frameArrived(const QImage& frame);
  void reportFailure(const QString& message);

  std::unique_ptr<KvCameraSource> source_;
  ErrorPresenter presenter_;
  KvOsxMediaObjectsCameraViewDelegate* delegate_ = nullptr;
  QList<KvCameraSource::Device> devices_;
  KvPopUpButton* popup_ = nullptr;
  KvView* bar_ = nullptr;
  KvButton *cancelButton_ = nullptr, *takeButton_ = nullptr, *tryAgainButton_ = nullptr;
  KvImageView* pictureView_ = nullptr;
  QImage picture_;
  QImage preview_;
  bool isRunning_ = false;
  bool sessionHasInput_ = false;
  bool hasPicture_ = false;
  bool closed_ = false;
  bool capturing_ = false;
};
