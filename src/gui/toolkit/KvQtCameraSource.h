#pragma once

#include <QtCore/QObject>

#include <memory>

#include "KvCameraSource.h"

class QCamera;
class QImageCapture;
class QMediaCaptureSession;
class QMediaDevices;
class QVideoSink;

// The cameras of the desktop through Qt Multimedia: one capture session with the camera in use,
// a still-image capture and a video sink for the live picture.
class KvQtCameraSource : public QObject, public KvCameraSource {
 public:
  KvQtCameraSource();
  ~KvQtCameraSource() override;

  QList<Device> devices() const override;
  QByteArray defaultDeviceId() const override;
  bool setDevice(const QByteArray& id, QString* error) override;
  QByteArray currentDeviceId() const override { return currentId_; }
  void start() override;
  void stop() override;
  void capture() override;

 private:
  std::unique_ptr<QMediaDevices> mediaDevices_;
  std::unique_ptr<QMediaCaptureSession> session_;
  std::unique_ptr<QCamera> camera_;
  std::unique_ptr<QImageCapture> imageCapture_;
  std::unique_ptr<QVideoSink> sink_;
  QByteArray currentId_;
};
