// Pictures of the QR scanning window over a committed camera frame: the framing square red while
// searching and green after a code, in both themes at ratio 1 and 2.
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtWidgets/QApplication>

#include <cmath>

#include <gtest/gtest.h>

#include "Bundle.h"
#include "FakeQRCameraSource.h"
#include "GalleryThemes.h"
#include "KvColor.h"
#include "KvQRCameraPreviewView.h"
#include "KvQRCodeReader.h"
#include "KvQRScanOverlayView.h"
#include "UserDefaults.h"

namespace {

// Draws a widget at the given pixel ratio: 500 × 500 points at ratio 2 give 1000 × 1000 pixels,
// and the ratio set on the image keeps painting in points. DrawChildren alone leaves out the
// window background, so places the view doesn't paint stay transparent.
QImage render(QWidget& widget, double ratio) {
  QImage image(
      QSize(int(std::lround(widget.width() * ratio)), int(std::lround(widget.height() * ratio))),
      QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(ratio);
  image.fill(Qt::transparent);
  widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  return image;
}

// Unless KV_GALLERY_DIR names a folder, the pictures go to a temporary one that is deleted at the
// end, and the test only proves that they can be drawn and saved.
TEST(QRCodeGallery, WritesPicturesOfTheScanningWindow) {
  QTemporaryDir temporary;
  const QString out = qEnvironmentVariable("KV_GALLERY_DIR", temporary.path());
  ASSERT_TRUE(QDir().mkpath(out));
  const QImage frame(QStringLiteral(KV_TEST_DATA_DIR "/qr_test_frame.png"));
  ASSERT_FALSE(frame.isNull());
  QTemporaryDir themeFolder;
  ASSERT_TRUE(gallery::writeNightTheme(
      kvp::Bundle::pathForResource(QStringLiteral("VerdaniTheme"), QStringLiteral("theme"),
                                   QStringLiteral("themes")),
      themeFolder.path()));
  auto& defaults = kvp::UserDefaults::standardUserDefaults();
  auto state = std::make_shared<FakeQRCameraSource::State>();
  state->devices = {{QByteArray("front"), QStringLiteral("Front camera")},
                    {QByteArray("usb"), QStringLiteral("USB camera")}};
  state->defaultId = "front";
  // The order matters: the night theme's round redirects the resources folder, which stays
  // redirected until the end of the test.
  for (const QString& theme : {QStringLiteral("VerdaniTheme"), QStringLiteral("NightTheme")}) {
    if (theme == QStringLiteral("NightTheme")) {
      // The links give the theme folder the remaining resources. They are made before the
      // redirection, while resourcesFolder() still names the folder they must point to.
      for (const char* folder : {"/svg", "/images", "/localization"})
        QFile::link(kvp::Bundle::resourcesFolder() + QLatin1String(folder),
                    themeFolder.path() + QLatin1String(folder));
      kvp::Bundle::setResourcesFolderForTesting(themeFolder.path());
    }
    defaults.setObjectForKey(theme, QStringLiteral("ThemeKey"));
    // Colours are loaded again only after both the theme key and the resources folder are set.
    KvColor::reloadKavaroColors();
    for (const char* stage : {"searching", "found"}) {
      KvQRCameraPreviewView view(QRectF(0, 0, 500, 500), nullptr,
                                 std::make_unique<KvQRCodeReader>(nullptr),
                                 std::make_unique<FakeQRCameraSource>(state));
      // The glow at its brightest, so the picture shows the square's colour: a first picture
      // starts the glow, the one a swing later is the brightest.
      view.overlayView()->setClockTime(0.0);
      // The frame is handed straight to the view, so the fake source delivers none here.
      view.frameArrived(frame);
      view.show();
      QApplication::processEvents();
      render(view, 1.0);
      // Half a second is one swing of the glow, from its faintest to its brightest.
      double brightest = 0.5;
      if (QLatin1String(stage) == QLatin1String("found")) {
        view.scanSucceeded();
        // Again a picture that is thrown away, drawn with the clock still at 0, before the clock
        // moves to 0.1.
        render(view, 1.0);
        brightest = 0.1;
      }
      view.overlayView()->setClockTime(brightest);
      // Two themes, two stages and two ratios make eight files, such as
      // qrcode_scanner_found_NightTheme_2x.png.
      for (double ratio : {1.0, 2.0}) {
        const QString file = QStringLiteral("%1/qrcode_scanner_%2_%3_%4x.png")
                                 .arg(out, QString::fromLatin1(stage), theme)
                                 .arg(int(ratio));
        ASSERT_TRUE(render(view, ratio).save(file)) << file.toStdString();
      }
      // Decoding is ended before the view and the reader it owns are destroyed at the end of the
      // round.
      view.stopDecoding();
    }
  }
  // These settings outlive the test, so they are put back for the tests that follow; the colours
  // come last because they are read with the restored theme and folder.
  defaults.removeObjectForKey(QStringLiteral("ThemeKey"));
  defaults.removeObjectForKey(KvQRCameraPreviewView::lastUsedDeviceKey());
  kvp::Bundle::setResourcesFolderForTesting(QString());
  KvColor::reloadKavaroColors();
}

}  // namespace
