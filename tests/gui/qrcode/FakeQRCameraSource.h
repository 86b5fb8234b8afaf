#pragma once

#include <QtCore/QSet>
#include <QtGui/QImage>
#include <QtMultimedia/QVideoFrame>
#include <QtMultimedia/QVideoFrameFormat>

#include <cstring>
#include <memory>

#include "KvCameraSource.h"
#include "KvQRCodeServices.h"

// Cameras as a test sets them; frames are handed out when the test says so.
class FakeQRCameraSource : public KvCameraSource {
 public:
  struct State {
    QList<Device> devices;
    QByteArray defaultId;
    QByteArray current;
    int starts = 0, stops = 0;
    FakeQRCameraSource* live = nullptr;
  };
  explicit FakeQRCameraSource(std::shared_ptr<State> state) : state_(std::move(state)) {
    state_->live = this;
  }
  ~FakeQRCameraSource() override {
    if (state_->live == this) state_->live = nullptr;
  }
  QList<Device> devices() const override { return state_->devices; }
  QByteArray defaultDeviceId() const override { return state_->defaultId; }
  bool setDevice(const QByteArray& id, QString*) override {
    state_->current = id;
    return true;
  }
  QByteArray currentDeviceId() const override { return state_->current; }
  void start() override { ++state_->starts; }
  void stop() override { ++state_->stops; }
  void capture() override {}
  // A frame as cameras deliver them: 32-bit pixels in a mapped buffer.
  void deliverFrame(const QImage& image) {
    const QImage pixels = image.convertToFormat(QImage::Format_ARGB32);
    QVideoFrame frame(QVideoFrameFormat(pixels.size(), QVideoFrameFormat::Format_BGRA8888));
    if (!frame.map(QVideoFrame::WriteOnly)) return;
    for (int y = 0; y < pixels.height(); ++y)
      std::memcpy(frame.bits(0) + y * frame.bytesPerLine(0), pixels.constScanLine(y),
                  size_t(pixels.width()) * 4);
    frame.unmap();
    if (frameArrived) frameArrived(frame);
  }
  void setDevices(const QList<Device>& devices) {
    state_->devices = devices;
    if (devicesChanged) devicesChanged();
  }

 private:
  std::shared_ptr<State> state_;
};

// Scanner services whose cameras are the fake's.
class FakeQRCodeServices : public KvQRCodeServices {
 public:
  explicit FakeQRCodeServices(std::shared_ptr<FakeQRCameraSource::State> state)
      : state_(std::move(state)) {}
  std::unique_ptr<KvCameraSource> newCameraSource() const override {
    // Counting cameras makes a source too; the scan window's is the one kept live.
    auto source = std::make_unique<FakeQRCameraSource>(state_);
    return source;
  }

 private:
  std::shared_ptr<FakeQRCameraSource::State> state_;
};
