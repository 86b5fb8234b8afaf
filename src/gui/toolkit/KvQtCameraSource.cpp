/*
 * Joins one Qt Multimedia capture session to the callbacks of a KvCameraSource: device changes,
 * live frames, still images and error messages. The constructor attaches the still capture and the
 * video sink to the session once; setDevice then swaps the camera underneath them. Until setDevice
 * has succeeded, start, stop and capture do nothing.
 */
#include "KvQtCameraSource.h"

#include <QtGui/QImage>
#include <QtMultimedia/QCamera>
#include <QtMultimedia/QCameraDevice>
#include <QtMultimedia/QImageCapture>
#include <QtMultimedia/QMediaCaptureSession>
#include <QtMultimedia/QMediaDevices>
#include <QtMultimedia/QVideoFrame>
#include <QtMultimedia/QVideoSink>

KvQtCameraSource::KvQtCameraSource()
    : mediaDevices_(std::make_unique<QMediaDevices>()),
      session_(std::make_unique<QMediaCaptureSession>()),
      imageCapture_(std::make_unique<QImageCapture>()),
      sink_(std::make_unique<QVideoSink>()) {
  session_->setImageCapture(imageCapture_.get());
  session_->setVideoSink(sink_.get());
  connect(mediaDevices_.get(), &QMediaDevices::videoInputsChanged, this, [this] {
    if (devicesChanged) devicesChanged();
  });
  connect(sink_.get(), &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame& frame) {
    if (frameArrived) frameArrived(frame);
  });
  connect(imageCapture_.get(), &QImageCapture::imageCaptured, this,
          [this](int, const QImage& image) {
            // A null image is dropped without a word to the client.
            if (imageCaptured && !image.isNull()) imageCaptured(image);
          });
  connect(imageCapture_.get(), &QImageCapture::errorOccurred, this,
          [this](int, QImageCapture::Error, const QString& message) {
            if (failed) failed(message);
          });
}

KvQtCameraSource::~KvQtCameraSource() {
  disconnect();
  stop();
  // The session only borrows the camera, so it lets go of it before the members are destroyed.
  session_->setCamera(nullptr);
}

QList<KvCameraSource::Device> KvQtCameraSource::devices() const {
  QList<Device> list;
  for (const QCameraDevice& device : QMediaDevices::videoInputs())
    list << Device{device.id(), device.description()};
  return list;
}

QByteArray KvQtCameraSource::defaultDeviceId() const {
  return QMediaDevices::defaultVideoInput().id();
}

// A failure leaves the earlier camera and currentId_ as they were. Success installs a new camera
// that still needs start, even when the id is the one already in use.
bool KvQtCameraSource::setDevice(const QByteArray& id, QString* error) {
  for (const QCameraDevice& device : QMediaDevices::videoInputs()) {
    if (device.id() != id) continue;
    auto camera = std::make_unique<QCamera>(device);
    if (camera->error() != QCamera::NoError) {
      if (error) *error = camera->errorString();
      return false;
    }
    connect(camera.get(), &QCamera::errorOccurred, this,
            [this](QCamera::Error, const QString& message) {
              if (failed) failed(message);
            });
    session_->setCamera(camera.get());
    camera_ = std::move(camera);  // the previous camera goes after the session let it go
    currentId_ = id;
    return true;
  }
  if (error) *error = QStringLiteral("No camera with this identifier is connected.");
  return false;
}

void KvQtCameraSource::start() {
  if (camera_) camera_->start();
}

void KvQtCameraSource::stop() {
  if (camera_) camera_->stop();
}

void KvQtCameraSource::capture() {
  // A request made while the capture is not ready is dropped, with no call to failed.
  if (camera_ && imageCapture_->isReadyForCapture()) imageCapture_->capture();
}
