// The camera sheet with a camera source of the test's own (no camera in CI): live frames painted,
// take, try again and accept with the delegate told once, the camera pop-up, no camera, a camera
// that cannot be opened, cameras that come and go, the remembered camera, and the attachments
// controller storing the accepted picture.
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtMultimedia/QVideoFrame>
#include <QtMultimedia/QVideoFrameFormat>
#include <QtWidgets/QDialog>

#include <cstring>
#include <memory>

#include "KvButton.h"
#include "KvCMediaObjectsManager.h"
#include "KvCameraSource.h"
#include "KvImageView.h"
#include "KvMediaObjectsGuiCtrl.h"
#include "KvMenu.h"
#include "KvMenuItem.h"
#include "KvOsxMediaObjectsCameraView.h"
#include "KvOsxMediaObjectsCameraViewDelegate.h"
#include "KvPopUpButton.h"
#include "KvTransactionListDrawing.h"
#include "MediaTestSupport.h"
#include "UserDefaults.h"
#include <gtest/gtest.h>

namespace {

QImage cameraTestImage(QColor colour) {
  QImage image(64, 48, QImage::Format_RGB32);
  image.fill(colour);
  return image;
}

// Cameras as the test sets them; frames and pictures are handed out when the test says so.
class FakeCameraSource : public KvCameraSource {
 public:
  struct State {
    QList<Device> devices;
    QByteArray defaultId;
    QByteArray current;
    QSet<QByteArray> refusing;  // cameras that cannot be opened
    int starts = 0, stops = 0, captures = 0;
    FakeCameraSource* live = nullptr;
  };
  explicit FakeCameraSource(std::shared_ptr<State> state) : state_(std::move(state)) {
    state_->live = this;
  }
  ~FakeCameraSource() override { state_->live = nullptr; }
  QList<Device> devices() const override { return state_->devices; }
  QByteArray defaultDeviceId() const override { return state_->defaultId; }
  bool setDevice(const QByteArray& id, QString* error) override {
    if (state_->refusing.contains(id)) {
      if (error) *error = QStringLiteral("The camera is in use by another program.");
      return false;
    }
    state_->current = id;
    return true;
  }
  QByteArray currentDeviceId() const override { return state_->current; }
  void start() override { ++state_->starts; }
  void stop() override { ++state_->stops; }
  void capture() override { ++state_->captures; }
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
  void deliverPicture(const QImage& image) {
    if (imageCaptured) imageCaptured(image);
  }
  void setDevices(const QList<Device>& devices) {
    state_->devices = devices;
    if (devicesChanged) devicesChanged();
  }

 private:
  std::shared_ptr<State> state_;
};

class RecordingCameraDelegate : public KvOsxMediaObjectsCameraViewDelegate {
 public:
  int cancels = 0;
  QList<QImage> images;
  void cameraViewDidCancel(KvOsxMediaObjectsCameraView&) override { ++cancels; }
  void cameraViewDidEndWithImage(KvOsxMediaObjectsCameraView&, const QImage& image) override {
    images << image;
  }
};

class CameraView : public testing::Test {
 protected:
  void SetUp() override {
    kvp::UserDefaults::standardUserDefaults().removeObjectForKey(
        KvOsxMediaObjectsCameraView::lastUsedDeviceKey());
    state = std::make_shared<FakeCameraSource::State>();
  }
  void TearDown() override {
    view.reset();
    kvp::UserDefaults::standardUserDefaults().removeObjectForKey(
        KvOsxMediaObjectsCameraView::lastUsedDeviceKey());
  }
  static KvCameraSource::Device cam(const char* id) {
    return {QByteArray(id), QStringLiteral("Camera %1").arg(QString::fromLatin1(id))};
  }
  KvOsxMediaObjectsCameraView& make(const QByteArray& given = QByteArray()) {
    view = std::make_unique<KvOsxMediaObjectsCameraView>(
        QRectF(0, 0, 500, 500), std::make_unique<FakeCameraSource>(state), given,
        [this](const QString& message) { errors << message; });
    view->setCamDelegate(&delegate);
    view->start();
    return *view;
  }
  FakeCameraSource& source() { return *state->live; }
  QStringList popupTitles() const {
    QStringList titles;
    for (KvMenuItem* item : view->cameraDevicesPopupButton()->menu()->items()) {
      EXPECT_EQ(item->tag(), titles.size());
      titles << item->text();
    }
    return titles;
  }
  std::shared_ptr<FakeCameraSource::State> state;
  RecordingCameraDelegate delegate;
  QStringList errors;
  std::unique_ptr<KvOsxMediaObjectsCameraView> view;
};

TEST_F(CameraView, FramesTakeTryAgainAndAccept) {
  state->devices = {cam("A")};
  state->defaultId = "A";
  KvOsxMediaObjectsCameraView& v = make();
  EXPECT_TRUE(v.sessionHasInput());
  EXPECT_TRUE(v.isRunning());
  EXPECT_TRUE(v.cameraDevicesPopupButton()->isHidden());  // one camera
  // A live frame is painted into the view, fitted.
  source().deliverFrame(cameraTestImage(Qt::red));
  ASSERT_FALSE(v.previewImage().isNull());
  QImage shot(500, 500, QImage::Format_ARGB32);
  shot.fill(Qt::transparent);
  v.render(&shot);
  EXPECT_EQ(QColor(shot.pixel(250, 250)), QColor(Qt::red));
  EXPECT_NE(QColor(shot.pixel(250, 20)), QColor(Qt::red));  // 4:3 fitted: black above

  v.startTakingPicture();
  EXPECT_EQ(state->captures, 1);
  EXPECT_FALSE(v.hasPicture());
  source().deliverPicture(cameraTestImage(Qt::green));
  EXPECT_TRUE(v.hasPicture());
  EXPECT_FALSE(v.tryAgainButton()->isHidden());
  EXPECT_EQ(v.takePictureButton()->text(), KvTransactionListDrawing::core("_ACCEPT"));
  ASSERT_NE(v.takenPictureImageView(), nullptr);
  // Frames arriving while the picture is shown leave it alone.
  source().deliverFrame(cameraTestImage(Qt::red));
  EXPECT_EQ(v.imageFromCam().pixelColor(0, 0), QColor(Qt::green));

  v.tryAgainTakingPicture();
  EXPECT_FALSE(v.hasPicture());
  EXPECT_TRUE(v.tryAgainButton()->isHidden());
  EXPECT_NE(v.takePictureButton()->text(), KvTransactionListDrawing::core("_ACCEPT"));
  v.startTakingPicture();
  source().deliverPicture(cameraTestImage(Qt::blue));
  v.startTakingPicture();  // accept
  ASSERT_EQ(delegate.images.size(), 1);
  EXPECT_EQ(delegate.images.first().pixelColor(0, 0), QColor(Qt::blue));
  EXPECT_TRUE(v.isClosed());
  EXPECT_FALSE(v.isRunning());
  // Closed for good: neither accept nor cancel tells the delegate again.
  v.startTakingPicture();
  v.cancel();
  EXPECT_EQ(delegate.images.size(), 1);
  EXPECT_EQ(delegate.cancels, 0);
  EXPECT_EQ(kvp::UserDefaults::standardUserDefaults().stringForKey(
                KvOsxMediaObjectsCameraView::lastUsedDeviceKey()),
            QStringLiteral("A"));
}

TEST_F(CameraView, CameraChoiceAndPopup) {
  struct Case {
    const char* name;
    QList<KvCameraSource::Device> devices;
    const char* remembered;
    const char* given;
    const char* system;
    const char* chosen;
  };
  const Case cases[] = {
      {"remembered wins", {cam("A"), cam("B"), cam("C")}, "C", "B", "A", "C"},
      {"remembered not connected: given", {cam("A"), cam("B")}, "X", "B", "A", "B"},
      {"nothing remembered or given: system", {cam("A"), cam("B")}, "", "", "B", "B"},
  };
  for (const Case& c : cases) {
    state = std::make_shared<FakeCameraSource::State>();
    state->devices = c.devices;
    state->defaultId = c.system;
    if (*c.remembered)
      kvp::UserDefaults::standardUserDefaults().setObjectForKey(
          QString::fromLatin1(c.remembered), KvOsxMediaObjectsCameraView::lastUsedDeviceKey());
    else
      kvp::UserDefaults::standardUserDefaults().removeObjectForKey(
          KvOsxMediaObjectsCameraView::lastUsedDeviceKey());
    KvOsxMediaObjectsCameraView& v = make(c.given);
    EXPECT_EQ(v.currentDeviceId(), QByteArray(c.chosen)) << c.name;
    EXPECT_FALSE(v.cameraDevicesPopupButton()->isHidden()) << c.name;
    EXPECT_EQ(v.cameraDevicesPopupButton()->titleOfSelectedItem(),
              QStringLiteral("Camera %1").arg(QString::fromLatin1(c.chosen)))
        << c.name;
    view.reset();
  }
}

TEST_F(CameraView, CamerasComingAndGoing) {
  state->devices = {cam("A")};
  state->defaultId = "A";
  KvOsxMediaObjectsCameraView& v = make();
  EXPECT_TRUE(v.cameraDevicesPopupButton()->isHidden());
  source().setDevices({cam("A"), cam("B")});
  EXPECT_FALSE(v.cameraDevicesPopupButton()->isHidden());
  EXPECT_EQ(popupTitles(), (QStringList{"Camera A", "Camera B"}));
  source().setDevices({cam("A"), cam("B"), cam("C")});
  // Another camera goes: the items are numbered again and choosing C switches to C.
  source().setDevices({cam("A"), cam("C")});
  EXPECT_EQ(popupTitles(), (QStringList{"Camera A", "Camera C"}));
  EXPECT_EQ(v.currentDeviceId(), QByteArray("A"));
  v.changeCameraDevice(1);
  EXPECT_EQ(v.currentDeviceId(), QByteArray("C"));
  EXPECT_TRUE(v.isRunning());
  // The camera in use goes: the first one left takes over; the pop-up hides with one left.
  source().setDevices({cam("A")});
  EXPECT_EQ(v.currentDeviceId(), QByteArray("A"));
  EXPECT_TRUE(v.isRunning());
  EXPECT_TRUE(v.cameraDevicesPopupButton()->isHidden());
  EXPECT_EQ(delegate.cancels, 0);
  // The last camera goes: the capture ends as a cancel.
  source().setDevices({});
  EXPECT_EQ(delegate.cancels, 1);
  EXPECT_TRUE(v.isClosed());
}

TEST_F(CameraView, NoCameraOrARefusedOne) {
  // No camera: no input, never runs, no picture, cancel still closes.
  KvOsxMediaObjectsCameraView& none = make();
  EXPECT_FALSE(none.sessionHasInput());
  EXPECT_FALSE(none.isRunning());
  none.startTakingPicture();
  EXPECT_EQ(state->captures, 0);
  EXPECT_TRUE(errors.isEmpty());
  none.cancel();
  EXPECT_EQ(delegate.cancels, 1);
  view.reset();
  // A camera that refuses: its message is shown, the view stays without input.
  state = std::make_shared<FakeCameraSource::State>();
  state->devices = {cam("A")};
  state->defaultId = "A";
  state->refusing = {"A"};
  KvOsxMediaObjectsCameraView& refused = make();
  EXPECT_FALSE(refused.sessionHasInput());
  EXPECT_EQ(errors, QStringList{QStringLiteral("The camera is in use by another program.")});
  EXPECT_EQ(state->starts, 0);
  // A still capture that fails leaves the view live and unchanged.
  state->refusing.clear();
  refused.initNewDevice("A");
  ASSERT_TRUE(refused.sessionHasInput());
  refused.startTakingPicture();
  source().failed(QStringLiteral("Capture failed"));
  EXPECT_FALSE(refused.hasPicture());
  EXPECT_EQ(errors.last(), QStringLiteral("Capture failed"));
  refused.startTakingPicture();
  EXPECT_EQ(state->captures, 2);
}

// The attachments controller opens the camera sheet and stores the accepted picture.
class CameraSheet : public mediatest::MediaFixture {};

TEST_F(CameraSheet, AcceptedPictureBecomesAnAttachment) {
  auto state = std::make_shared<FakeCameraSource::State>();
  state->devices = {{"A", QStringLiteral("Camera A")}};
  state->defaultId = "A";
  KvMediaObjectsGuiCtrl ctrl(media);
  ctrl.setCameraCheck([] { return true; });
  ctrl.setCameraSourceFactory([state] { return std::make_unique<FakeCameraSource>(state); });
  ctrl.setCurrentEntry(entry);
  ctrl.guiView();
  ctrl.showCamera();
  ASSERT_NE(ctrl.cameraView(), nullptr);
  ASSERT_NE(ctrl.cameraWindow(), nullptr);
  EXPECT_EQ(ctrl.cameraWindow()->size(), QSize(500, 500));
  EXPECT_TRUE(ctrl.cameraView()->isRunning());
  state->live->deliverPicture(cameraTestImage(Qt::darkCyan));
  ctrl.cameraView()->startTakingPicture();
  EXPECT_EQ(entry->media_objects().size(), 1);
  EXPECT_EQ(ctrl.cameraView(), nullptr);
  EXPECT_EQ(ctrl.cameraWindow(), nullptr);
  // Cancelling stores nothing.
  ctrl.showCamera();
  ASSERT_NE(ctrl.cameraView(), nullptr);
  ctrl.cameraView()->cancel();
  EXPECT_EQ(entry->media_objects().size(), 1);
  EXPECT_EQ(ctrl.cameraWindow(), nullptr);
}

}  // namespace
