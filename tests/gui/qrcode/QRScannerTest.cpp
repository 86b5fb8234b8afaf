// The QR scanner with a camera source of the test's own: frames decoded once, Escape, the camera
// pop-up and cameras that come and go, the remembered camera, closing during a decode, still
// images, and the framing square's share of a frame.
#include <QtTest/QTest>
#include <QtWidgets/QDialog>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

#include "FakeQRCameraSource.h"
#include "KvButton.h"
#include "KvPopUpButton.h"
#include "KvQRCameraPreviewView.h"
#include "KvQRCodeController.h"
#include "KvQREncode.h"
#include "KvQRScanOverlayLayer.h"
#include "KvQRScanOverlayRectLayer.h"
#include "UserDefaults.h"

namespace {

// The first test expects the sixth line back as Receiver, EUR12.50 as the Amount 12.50 without its
// currency, and the last text line as UsagePurpose, so a change here must be matched there.
const QString kGiroCode = QStringLiteral(
    "BCD\n001\n1\nSCT\nBYLADEM1001\nMax Muster\nDE02120300000000202051\nEUR12.50\n\n\n"
    "Rechnung 4711\n");

// A 640 × 480 camera frame with the code in its middle.
QImage frameWithCode(const QString& text) {
  QImage frame(640, 480, QImage::Format_RGB32);
  frame.fill(QColor(90, 90, 90));
  const QImage code = KvQREncode::encodeWithText(text);
  // Whole pixels per code pixel: a code 41 wide gives 280 / 41 = 6 and a picture 246 wide. The
  // code must be 1 to 280 pixels wide; beyond that the scale is 0 and nothing is drawn.
  const int scale = 280 / code.width();
  const QImage big = code.scaled(code.size() * scale).convertToFormat(QImage::Format_RGB32);
  // Centred and at most 280 pixels wide, the code stays within 180 to 459 across and 100 to 379
  // down, inside the square that CropRectangles expects for a 640 × 480 image.
  for (int y = 0; y < big.height(); ++y)
    for (int x = 0; x < big.width(); ++x)
      frame.setPixel(320 - big.width() / 2 + x, 240 - big.height() / 2 + y, big.pixel(x, y));
  return frame;
}

QImage frameWithoutCode() {
  QImage frame(640, 480, QImage::Format_RGB32);
  frame.fill(QColor(30, 80, 120));
  return frame;
}

// Each test gets fresh fake cameras, a visible host window and a controller whose two callbacks
// append to results or count in cancels. The test and the fake sources share state: changing it
// sets what the next scan finds, and reading it shows what the scanner asked of its source.
class QRScanner : public testing::Test {
 protected:
  void SetUp() override {
    // A camera remembered from an earlier run would win over the default camera, so the key is
    // removed before and after each test.
    kvp::UserDefaults::standardUserDefaults().removeObjectForKey(
        KvQRCameraPreviewView::lastUsedDeviceKey());
    state = std::make_shared<FakeQRCameraSource::State>();
    state->devices = {cam("A")};
    state->defaultId = "A";
    KvQRCodeServices::install(std::make_shared<FakeQRCodeServices>(state));
    host = std::make_unique<QWidget>();
    host->resize(700, 600);
    host->show();
    controller = std::make_unique<KvQRCodeController>(
        [this](const std::optional<QVariantMap>& r) { results << r; }, [this] { ++cancels; });
  }
  void TearDown() override {
    // The controller goes first, while the window it scans in, the fixture members its callbacks
    // write to and the installed services all still exist.
    controller.reset();
    host.reset();
    KvQRCodeServices::install(nullptr);
    kvp::UserDefaults::standardUserDefaults().removeObjectForKey(
        KvQRCameraPreviewView::lastUsedDeviceKey());
  }
  // The title is made from the id, so "B" becomes "Camera B", the text the menu test compares
  // with.
  static KvCameraSource::Device cam(const char* id) {
    return {QByteArray(id), QStringLiteral("Camera %1").arg(QString::fromLatin1(id))};
  }
  // Starts a new scan on each call. The reference belongs to the controller's preview and must not
  // be used after that scan has closed.
  KvQRCameraPreviewView& scan() {
    controller->startScanningForQRCode(host.get());
    EXPECT_TRUE(controller->cameraPreviewView());
    return *controller->cameraPreviewView();
  }
  // Only to be called during a scan: live points to the source made last and turns null when that
  // source is destroyed. Fetch it again after every scan() instead of keeping the reference.
  FakeQRCameraSource& source() { return *state->live; }
  // Runs the event loop until the condition holds, ten seconds at most, so that decoding results,
  // cancellations and deferred deletions can arrive meanwhile.
  bool waitFor(const std::function<bool()>& condition) { return QTest::qWaitFor(condition, 10000); }

  std::shared_ptr<FakeQRCameraSource::State> state;
  std::unique_ptr<QWidget> host;
  std::unique_ptr<KvQRCodeController> controller;
  QList<std::optional<QVariantMap>> results;
  int cancels = 0;
};

TEST_F(QRScanner, TwoDecodableFramesGiveOneResultAndClose) {
  EXPECT_TRUE(KvQRCodeController::cameraIsAvailableOnDevice());
  KvQRCameraPreviewView& view = scan();
  EXPECT_TRUE(view.isRunning());
  EXPECT_TRUE(view.isDecoding());
  // QPointer turns null when the dialog is deleted, so the later check of !window demands a window
  // that is gone, not merely hidden.
  QPointer<QDialog> window = controller->windowForPreview();
  ASSERT_TRUE(window);
  EXPECT_TRUE(window->isVisible());
  const QImage frame = frameWithCode(kGiroCode);
  source().deliverFrame(frame);
  // The second frame is held back until the first is no longer being decoded, so it does not
  // arrive during that decode.
  ASSERT_TRUE(waitFor([&] { return !view.isDecodingFrame(); }));
  source().deliverFrame(frame);
  ASSERT_TRUE(waitFor([&] { return !results.isEmpty() && !window; }));
  // Leaves time for a wrong second result to arrive before the results are counted.
  QTest::qWait(50);
  ASSERT_EQ(results.size(), 1);
  ASSERT_TRUE(results.first());
  const QVariantMap& r = *results.first();
  EXPECT_EQ(r.value(QStringLiteral("IsGiroCode")), true);
  EXPECT_EQ(r.value(QStringLiteral("Receiver")), QStringLiteral("Max Muster"));
  EXPECT_EQ(r.value(QStringLiteral("Amount")), QStringLiteral("12.50"));
  EXPECT_EQ(r.value(QStringLiteral("UsagePurpose")), QStringLiteral("Rechnung 4711"));
  EXPECT_EQ(cancels, 0);
  EXPECT_FALSE(controller->cameraPreviewView());
  // A scan that ended with a code remembers its camera.
  EXPECT_EQ(kvp::UserDefaults::standardUserDefaults().stringForKey(
                KvQRCameraPreviewView::lastUsedDeviceKey()),
            QStringLiteral("A"));
}

TEST_F(QRScanner, FramesWithoutCodeKeepScanning) {
  KvQRCameraPreviewView& view = scan();
  source().deliverFrame(frameWithoutCode());
  ASSERT_TRUE(waitFor([&] { return !view.isDecodingFrame(); }));
  QTest::qWait(20);
  EXPECT_TRUE(results.isEmpty());
  EXPECT_TRUE(controller->windowForPreview());
  // The frame reached the preview although it held no code, so the empty results don't come from a
  // frame that was lost.
  EXPECT_FALSE(view.previewImage().isNull());
}

TEST_F(QRScanner, EscapeCancels) {
  scan();
  QPointer<QDialog> window = controller->windowForPreview();
  QTest::keyClick(window.data(), Qt::Key_Escape);
  ASSERT_TRUE(waitFor([&] { return cancels > 0 && !window; }));
  // A second cancellation, for instance one from the window closing after the key press, would be
  // counted within this wait.
  QTest::qWait(20);
  EXPECT_EQ(cancels, 1);
  EXPECT_TRUE(results.isEmpty());
  // A cancelled scan leaves the remembered camera as it was.
  EXPECT_TRUE(kvp::UserDefaults::standardUserDefaults()
                  .stringForKey(KvQRCameraPreviewView::lastUsedDeviceKey())
                  .isEmpty());
}

TEST_F(QRScanner, CameraMenuFollowsCamerasThatComeAndGo) {
  KvQRCameraPreviewView& view = scan();
  EXPECT_TRUE(view.cameraDevicesPopupButton()->isHidden());
  // setDevices calls devicesChanged directly, so the menu can be checked on the next line without
  // running the event loop.
  source().setDevices({cam("A"), cam("B")});
  EXPECT_FALSE(view.cameraDevicesPopupButton()->isHidden());
  EXPECT_EQ(view.captureDevices().size(), 2);
  // Unplugging the camera in use switches to the first one left and keeps scanning.
  source().setDevices({cam("B")});
  EXPECT_EQ(view.currentDeviceId(), QByteArray("B"));
  // The fake notes the id handed to setDevice, which shows that the source was switched along with
  // the view's own record.
  EXPECT_EQ(state->current, QByteArray("B"));
  EXPECT_TRUE(view.isRunning());
  EXPECT_TRUE(view.cameraDevicesPopupButton()->isHidden());
  EXPECT_EQ(cancels, 0);
  // Unplugging another camera only updates the menu.
  source().setDevices({cam("B"), cam("C")});
  source().setDevices({cam("B")});
  EXPECT_EQ(view.currentDeviceId(), QByteArray("B"));
  // Unplugging the last camera cancels.
  source().setDevices({});
  ASSERT_TRUE(waitFor([&] { return cancels == 1; }));
  EXPECT_TRUE(results.isEmpty());
}

TEST_F(QRScanner, ChoosingACameraFromTheMenu) {
  // The list is changed before the scan starts, so no change message is needed: the new view reads
  // both cameras as it opens.
  state->devices = {cam("A"), cam("B")};
  KvQRCameraPreviewView& view = scan();
  EXPECT_FALSE(view.cameraDevicesPopupButton()->isHidden());
  // The index counts in the order of the devices. The scan opened on the default A, so index 1 is
  // a real switch to B.
  view.changeCameraDevice(1);
  EXPECT_EQ(view.currentDeviceId(), QByteArray("B"));
  EXPECT_EQ(view.cameraDevicesPopupButton()->titleOfSelectedItem(), QStringLiteral("Camera B"));
}

TEST_F(QRScanner, RememberedCameraWhenConnectedElseTheDefault) {
  state->devices = {cam("A"), cam("B")};
  kvp::UserDefaults::standardUserDefaults().setObjectForKey(
      QStringLiteral("B"), KvQRCameraPreviewView::lastUsedDeviceKey());
  EXPECT_EQ(scan().currentDeviceId(), QByteArray("B"));
  // Ends the first scan, so that the next scan() builds a new preview that looks up the remembered
  // camera again.
  controller->close();
  kvp::UserDefaults::standardUserDefaults().setObjectForKey(
      QStringLiteral("gone"), KvQRCameraPreviewView::lastUsedDeviceKey());
  EXPECT_EQ(scan().currentDeviceId(), QByteArray("A"));
}

TEST_F(QRScanner, ClosingWhileAFrameDecodes) {
  // Large frames keep the worker busy while the controller goes; ASan watches the rest.
  QImage big = frameWithoutCode().scaled(2400, 1800);
  // Each round ends the scan in another way right after the frame is delivered: closing it,
  // destroying the controller, and destroying the window it was opened on. The frame has about 14
  // times the pixels of a 640 × 480 one.
  for (int i = 0; i < 3; ++i) {
    scan();
    source().deliverFrame(big);
    if (i == 0) controller->close();
    if (i == 1) controller.reset();
    if (i == 2) host.reset();
    // Whatever the round destroyed is made anew, since the next scan() needs both a controller and
    // a host.
    if (!controller)
      controller = std::make_unique<KvQRCodeController>(
          [this](const std::optional<QVariantMap>& r) { results << r; }, [this] { ++cancels; });
    if (!host) {
      host = std::make_unique<QWidget>();
      host->show();
    }
  }
  // Gives answers from the abandoned decodes time to turn up; none may reach the results.
  QTest::qWait(20);
  EXPECT_TRUE(results.isEmpty());
}

TEST_F(QRScanner, ScanWithoutWindowIsRefused) {
  controller->setWindowForSheet(nullptr);
  // Without a window to attach to, the request counts as cancelled before the call returns, so no
  // waiting is needed.
  controller->startScanningForQRCode();
  EXPECT_EQ(cancels, 1);
  EXPECT_FALSE(controller->windowForPreview());
}

TEST_F(QRScanner, NoCameraMeansNoScanner) {
  state->devices.clear();
  state->defaultId.clear();
  EXPECT_EQ(KvQRCodeController::countOfCameraDevices(), 0);
  EXPECT_FALSE(KvQRCodeController::cameraIsAvailableOnDevice());
  // With null installed in place of the fake services there must be no camera either.
  KvQRCodeServices::install(nullptr);
  EXPECT_FALSE(KvQRCodeController::cameraIsAvailableOnDevice());
}

TEST_F(QRScanner, StillImages) {
  controller->startScanningForQRCodeInImage(frameWithoutCode());
  // An image without a code answers within the call, by an empty optional; an image with one
  // answers later through the event loop.
  ASSERT_EQ(results.size(), 1);
  EXPECT_FALSE(results.first());
  // The ampersand is percent-encoded so that it doesn't end the name field; the parsed value must
  // read A&B again.
  const QString url = QStringLiteral("bank://singlepaymentsepa?name=A%26B&amount=1%2C50");
  controller->startScanningForQRCodeInImage(frameWithCode(url));
  EXPECT_EQ(results.size(), 1);  // the code answers on the next turn
  ASSERT_TRUE(waitFor([&] { return results.size() == 2; }));
  ASSERT_TRUE(results.last());
  EXPECT_EQ(results.last()->value(QStringLiteral("IsPaymentCode")), true);
  EXPECT_EQ(results.last()->value(QStringLiteral("name")), QStringLiteral("A&B"));
  EXPECT_FALSE(controller->windowForPreview());
}

TEST(QRScanOverlay, CropRectangles) {
  KvQRScanOverlayLayer overlay;
  overlay.setOverlayFrame(QRectF(0, 0, 500, 500));
  EXPECT_EQ(overlay.rectLayer()->frame(), QRectF(40, 40, 420, 420));
  struct Case {
    QSize size;
    QRect expected;
  };
  // The image is taken as filling the 500 × 500 overlay with its centre in view. For 640 × 480 one
  // overlay point is 480 / 500 = 0.96 pixels: the square's 420 become 403, its margin of 40
  // becomes 38, and across, the (640 - 480) / 2 = 80 pixels out of view make 118. An empty image
  // has no crop.
  const Case cases[] = {
      {QSize(640, 480), QRect(118, 38, 403, 403)},
      {QSize(480, 640), QRect(38, 118, 403, 403)},
      {QSize(500, 500), QRect(40, 40, 420, 420)},
      {QSize(0, 0), QRect()},
  };
  for (const Case& c : cases)
    EXPECT_EQ(overlay.correctCropRectForImageWithSize(c.size), c.expected)
        << c.size.width() << "x" << c.size.height();
  // An empty overlay frame must not collapse the square; it reads as before.
  overlay.setOverlayFrame(QRectF());
  EXPECT_EQ(overlay.rectLayer()->frame(), QRectF(40, 40, 420, 420));
  // The shorter side sets the size, 300 - 2 × 40 = 220, and the longer side centres it, (400 -
  // 220) / 2 = 90.
  overlay.setOverlayFrame(QRectF(0, 0, 300, 400));
  EXPECT_EQ(overlay.rectLayer()->frame(), QRectF(40, 90, 220, 220));
}

TEST(QRScanOverlay, GlowsRedThenGreen) {
  KvQRScanOverlayLayer overlay;
  EXPECT_EQ(overlay.rectLayer()->drawingColor().systemColor(), KvColor::redColor().systemColor());
  const kvp::Animation* glow =
      overlay.rectLayer()->animationForKey(KvQRScanOverlayLayer::glowingKey());
  ASSERT_TRUE(glow);
  EXPECT_FALSE(KvQRScanOverlayLayer::animationWithDuration(0));
  // Swinging from 0.1 to 1.0 and back, half a second each way, for ever.
  auto at = [&](double t) {
    return std::get<double>(overlay.rectLayer()->presentationValue(QStringLiteral("opacity"), t));
  };
  overlay.rectLayer()->presentationValue(QStringLiteral("opacity"), 0);  // begins at 0
  EXPECT_NEAR(at(0), 0.1, 1e-6);
  EXPECT_NEAR(at(0.5), 1.0, 1e-6);
  EXPECT_NEAR(at(1.0), 0.1, 1e-6);
  // A full swing takes one second, so 1000.25 stands a quarter into it, halfway up: 0.1 + 0.9 / 2
  // = 0.55.
  EXPECT_NEAR(at(1000.25), 0.55, 1e-6);
  overlay.changeColor();
  EXPECT_EQ(overlay.rectLayer()->drawingColor().systemColor(), KvColor::greenColor().systemColor());
}

}  // namespace
