#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QString>

#include <functional>

class QImage;
class QVideoFrame;

// What the camera view needs of a camera system: the connected cameras, one opened camera with
// its live frames and still pictures, and word when cameras come or go. The application's source
// is the desktop's camera system; tests give the view a source of their own. Main thread only:
// every handler is called on it.
class KvCameraSource {
 public:
  struct Device {
    QByteArray id;
    QString name;
    bool operator==(const Device& other) const { return id == other.id; }
  };
  virtual ~KvCameraSource() = default;

  // The action of the camera pop-ups of the views that show a camera.
  static const QString& changeCameraDeviceAction() {
    static const QString action = QStringLiteral("changeCameraDevice:");
    return action;
  }

  // The connected cameras in the system's order.
  virtual QList<Device> devices() const = 0;
  // The system's default camera, or an empty id.
  virtual QByteArray defaultDeviceId() const = 0;
  // Opens the camera as the one in use (the previous one is closed); false with the camera's
  // message when it cannot be opened.
  virtual bool setDevice(const QByteArray& id, QString* error) = 0;
  virtual QByteArray currentDeviceId() const = 0;
  virtual void start() = 0;
  virtual void stop() = 0;
  // Takes one still picture of the camera in use; it arrives through imageCaptured.
  virtual void capture() = 0;

  std::function<void(const QVideoFrame&)> frameArrived;
  std::function<void(const QImage&)> imageCaptured;
  std::function<void()> devicesChanged;
  std::function<void(const QString& message)> failed;
};
