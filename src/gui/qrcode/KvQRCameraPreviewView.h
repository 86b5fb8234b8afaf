#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtGui/QImage>

#include <memory>

#include "KvCameraSource.h"
#include "KvView.h"

class KvButton;
class KvPopUpButton;
class KvQRCodeController;
class KvQRCodeReader;
class KvQRFrameDecoder;
class KvQRScanOverlayLayer;
class KvQRScanOverlayView;

// The live camera picture of the QR scanner with the framing overlay, the camera pop-up (hidden
// with one camera) and a cancel button (also Escape). The part of each frame inside the framing
// square goes to the reader on a worker thread, one frame at a time; frames that arrive while
// one is decoded are dropped. Cameras that come and go are followed; losing the last one
// cancels. The camera of a scan that ended with a code is remembered. Main thread only; the
// delegate is not owned; destroying the view waits for the frame in work.
class KvQRCameraPreviewView : public KvView {
 public:
  static const QString& lastUsedDeviceKey();  // "QRLastUsedCameraDevice"

  // `source` null: no camera; the view shows no picture and cancel still works.
  KvQRCameraPreviewView(const QRectF& frame, KvQRCodeController* delegate,
                        std::unique_ptr<KvQRCodeReader> reader,
                        std::unique_ptr<KvCameraSource> source,
                        const QByteArray& device = QByteArray(), QWidget* parent = nullptr);
  ~KvQRCameraPreviewView() override;

  KvQRCodeController* delegate() const { return delegate_; }
  void setDelegate(KvQRCodeController* delegate) { delegate_ = delegate; }

  void start();
  void stop();
  // Ends the camera session and the decoding (waits for the frame in work); the camera is let
  // go without being remembered.
  void prepareForClosing();
  void cancelScanning();
  // Waits for the frame in work and decodes no more frames.
  void stopDecoding();
  // The first success turns the framing square green.
  void scanSucceeded();
  // The pop-up's choice: the camera at that index of the camera list.
  void changeCameraDevice(qint64 tag);
  void initNewDevice(const QByteArray& id);
  void saveLastUsedDevice();
  void devicesChanged();

  // ---- State, for the tests ----
  bool isRunning() const { return isRunning_; }
  bool isDecoding() const { return decoding_; }
  bool sessionHasInput() const { return sessionHasInput_; }
  bool found() const { return found_; }
  const QList<KvCameraSource::Device>& captureDevices() const { return devices_; }
  QByteArray currentDeviceId() const { return currentDevice_; }
  KvPopUpButton* cameraDevicesPopupButton() const { return popup_; }
  KvButton* cancelButton() const { return cancelButton_; }
  KvQRScanOverlayView* overlayView() const { return overlayView_; }
  KvQRScanOverlayLayer* scanOverlayLayer() const;
  const QImage& previewImage() const { return preview_; }
  // Whether a frame is being decoded now.
  bool isDecodingFrame() const;
  // Feeds one frame as if the camera had sent it (the gallery's test picture).
  void frameArrived(const QImage& frame);

  void drawRect(QPainter& painter, const QRectF& dirty) override;
  void layoutSubviews() override;

 private:
  void rebuildPopup();
  void releaseSource();

  KvQRCodeController* delegate_;
  std::unique_ptr<KvQRFrameDecoder> decoder_;
  std::unique_ptr<KvCameraSource> source_;
  QList<KvCameraSource::Device> devices_;
  QByteArray currentDevice_;
  KvQRScanOverlayView* overlayView_ = nullptr;
  KvPopUpButton* popup_ = nullptr;
  KvButton* cancelButton_ = nullptr;
  QImage preview_;
  bool sessionHasInput_ = false;
  bool isRunning_ = false;
  bool decoding_ = false;
  bool found_ = false;
};
