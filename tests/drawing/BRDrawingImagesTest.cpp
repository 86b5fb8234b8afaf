/*
 * Checks the image helper at pixel level: turning by EXIF orientation, scaling, cutting out,
 * encoding, colour effects, lookup by name and drawing into a context. For orientation, blending
 * and hue, a command-line tool renders the same input into a temporary folder and the two results
 * are compared within a tolerance. Elsewhere the expected pixels or sizes are worked out in the
 * test itself. The lookup test depends on a resources folder that is set through a static call, so
 * it must be set before the first lookup and put back afterwards.
 */
#include "BRDrawing_CGContextCreationHelper.h"
#include "BRDrawing_ImagesHelper.h"
#include "BitmapContext.h"
#include "Bundle.h"
#include "DrawingOracles.h"
#include "GraphicsContext.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>

using Images = BRDrawing_ImagesHelper;

namespace {

QImage solid(int w, int h, const QColor& color) {
  QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
  image.fill(color);
  return image;
}

// The largest difference in red, green or blue. Alpha is not compared, so tests that care about
// transparency look at qAlpha separately.
int maxChannelDifference(const QColor& a, const QColor& b) {
  return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()),
                   std::abs(a.blue() - b.blue())});
}

// A file that cannot be opened gives an empty array, which the caller's check for empty data turns
// into a failure.
QByteArray fixture(int orientation) {
  QFile file(QStringLiteral(KV_TEST_DATA_DIR "/fixtures/exif_%1.jpg").arg(orientation));
  file.open(QIODevice::ReadOnly);
  return file.readAll();
}

}  // namespace

// Upright pixels of every EXIF orientation against ImageMagick's -auto-orient.
TEST(BRDrawingImagesTest, ExifOrientationsMatchImageMagick) {
  QTemporaryDir dir;
  for (int n = 1; n <= 8; ++n) {
    // Adds the orientation number to failure messages from this round of the loop.
    SCOPED_TRACE(n);
    const QByteArray data = fixture(n);
    ASSERT_FALSE(data.isEmpty());
    const QImage ours = Images::createImageRefFromDataRespectOrientation(data, true);
    const QString out = dir.filePath(QStringLiteral("upright%1.png").arg(n));
    // The result of the run is not needed here: if the tool fails, no PNG is written, the image
    // loaded from it is null and the assertion below stops the test.
    drawingtest::run(QStringLiteral("/usr/bin/convert"),
                     {QStringLiteral(KV_TEST_DATA_DIR "/fixtures/exif_%1.jpg").arg(n),
                      QStringLiteral("-auto-orient"), out});
    const QImage theirs(out);
    ASSERT_FALSE(theirs.isNull());
    // Sizes have to agree first, because the sample points are computed from our size and used in
    // both images.
    ASSERT_EQ(ours.size(), theirs.size());
    // Sample the middle of each quadrant (JPEG blurs the edges).
    for (double fx : {0.25, 0.75})
      for (double fy : {0.25, 0.75}) {
        // An upright image of 32 by 64 is sampled at x 8 and 24 and y 16 and 48. A channel may
        // differ by up to 24 of 255.
        const int x = static_cast<int>(fx * ours.width()), y = static_cast<int>(fy * ours.height());
        EXPECT_LE(maxChannelDifference(ours.pixelColor(x, y), theirs.pixelColor(x, y)), 24)
            << x << "," << y;
      }
    // Orientation 6 is a quarter turn, so width and height swap. With the flag false the pixels
    // come back as stored, 64 by 32.
    if (n == 6) {
      const QImage stored = Images::createImageRefFromDataRespectOrientation(data, false);
      EXPECT_EQ(stored.size(), QSize(64, 32));
      EXPECT_EQ(ours.size(), QSize(32, 64));
    }
  }
}

TEST(BRDrawingImagesTest, OrientationPlacesEverySourcePixel) {
  QImage source(5, 3, QImage::Format_ARGB32_Premultiplied);
  // Red encodes the column and green the row, so the 15 pixels all differ and a misplaced one is
  // noticed.
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) source.setPixel(x, y, qRgb(x * 40, y * 80, 7));
  const QImage turned = Images::applyEXIFOrientationToCGImageRef(8, source);
  ASSERT_EQ(turned.size(), QSize(3, 5));
  // Orientation 8 turns the picture a quarter counterclockwise: output columns are source rows,
  // and output rows count source columns from the right. Output (0, 0) reads source (4, 0), and
  // output (2, 4) reads source (0, 2).
  for (int R = 0; R < 5; ++R)
    for (int C = 0; C < 3; ++C) EXPECT_EQ(turned.pixel(C, R), source.pixel(5 - 1 - R, C));
  const QImage five = Images::applyEXIFOrientationToCGImageRef(5, source);
  const QImage seven = Images::applyEXIFOrientationToCGImageRef(7, source);
  // Orientations 5 and 7 mirror along the two diagonals, so one is the other turned by 180
  // degrees, which is what mirroring both ways does.
  EXPECT_EQ(seven, five.mirrored(true, true));
  EXPECT_EQ(Images::applyEXIFOrientationToCGImageRef(1, source), source);
}

TEST(BRDrawingImagesTest, ScaledCutOutAndEncoded) {
  const QImage image = solid(100, 100, Qt::red);
  // A side of zero gives a null image. Otherwise sides are rounded to the nearest whole pixel:
  // 10.5 becomes 11 and 3.49 becomes 3.
  EXPECT_TRUE(Images::createScaledImageRefFromImageRefToSize(image, {10.5, 0}).isNull());
  EXPECT_EQ(Images::createScaledImageRefFromImageRefToSize(image, {10.5, 3.49}).size(),
            QSize(11, 3));
  QImage quarters = solid(100, 100, Qt::white);
  {
    // The inner block ends the painter before the image is read, so painting is finished and the
    // pixels are not shared with an active painter.
    QPainter p(&quarters);
    p.fillRect(0, 90, 10, 10, Qt::blue);  // the lower-left corner
  }
  // The rectangle counts from the lower-left corner. With y 0 and height 10 in an image 100 high,
  // it covers rows 90 to 99 counted from the top, where the blue square lies.
  const QImage corner = Images::createSubImageFromImageFromRect(quarters, {0, 0, 10, 10});
  ASSERT_EQ(corner.size(), QSize(10, 10));
  EXPECT_EQ(corner.pixelColor(5, 5), QColor(Qt::blue));
  EXPECT_TRUE(Images::createImageRefFromFile(QStringLiteral("logo.jpeg")).isNull());
  QTemporaryDir dir;
  const QString png = dir.filePath(QStringLiteral("dpi.png"));
  QFile file(png);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(Images::pngDataFromCGImageRef(image));
  // Closing flushes the data, so that the separate process started next reads a complete file.
  file.close();
  const QString dpi = QString::fromUtf8(
      drawingtest::run(QStringLiteral("/usr/bin/identify"),
                       {QStringLiteral("-units"), QStringLiteral("PixelsPerInch"),
                        QStringLiteral("-format"), QStringLiteral("%x %y"), png}));
  const QStringList parts = dpi.split(QLatin1Char(' '));
  ASSERT_EQ(parts.size(), 2) << dpi.toStdString();
  // PNG stores its resolution as whole pixels per metre. 72 per inch becomes 2835 per metre, which
  // reads back as about 72.009, hence the tolerance.
  EXPECT_NEAR(parts[0].toDouble(), 72, 0.1);
  EXPECT_NEAR(parts[1].toDouble(), 72, 0.1);
  const QString jpg = dir.filePath(QStringLiteral("a.jpg"));
  QFile jpgFile(jpg);
  ASSERT_TRUE(jpgFile.open(QIODevice::WriteOnly));
  jpgFile.write(Images::jpegDataFromCGImageRef(image));
  jpgFile.close();
  // JPEG is lossy, so just the size is compared after this round trip.
  EXPECT_EQ(Images::createImageRefFromFile(jpg).size(), QSize(100, 100));
  // The preferences round trip is compared with exact image equality, so its encoding has to be
  // lossless.
  EXPECT_EQ(Images::platformImageFromDataFromPreferences(
                Images::dataForPreferencesFromPlatformImage(image)),
            image);
}

// The "color" blend against rsvg's mix-blend-mode:color; hue rotation against feColorMatrix.
TEST(BRDrawingImagesTest, ColourBlendAndHueRotationMatchRsvg) {
  QTemporaryDir dir;
  struct Blend {
    QColor under, over;
  };
  const Blend blends[] = {{QColor(128, 128, 128), QColor(255, 0, 0)},
                          {QColor(200, 50, 30), QColor(30, 120, 220)},
                          {QColor(20, 20, 60), QColor(250, 230, 10)}};
  for (const Blend& b : blends) {
    const QString svg = QStringLiteral(
                            "<svg xmlns='http://www.w3.org/2000/svg' width='4' height='4'><g "
                            "style='isolation:isolate'>"
                            "<rect width='4' height='4' fill='%1'/><rect width='4' height='4' "
                            "fill='%2' style='mix-blend-mode:color'/>"
                            "</g></svg>")
                            .arg(b.under.name(), b.over.name());
    const QColor theirs = drawingtest::rsvg(svg, dir.path()).pixelColor(2, 2);
    const QColor ours =
        Images::createColorBlendedImageWithPlattformColor(solid(4, 4, b.under), b.over)
            .pixelColor(2, 2);
    // Two separate renderers may round differently, so up to 2 steps per channel are accepted.
    EXPECT_LE(maxChannelDifference(ours, theirs), 2)
        << ours.name().toStdString() << " " << theirs.name().toStdString();
  }
  // Worked by hand: the grey has luminosity 128 and pure red 76.5, so red is lifted by 51.5 to
  // (306.5, 51.5, 51.5). Clipping pulls it towards 128 by the factor 127 / 178.5, which leaves 255
  // for red and about 73.6 for green and blue.
  const QColor grey =
      Images::createColorBlendedImageWithPlattformColor(solid(1, 1, QColor(128, 128, 128)), Qt::red)
          .pixelColor(0, 0);
  EXPECT_LE(maxChannelDifference(grey, QColor(255, 73, 73)), 1);
  for (double degrees : {30.0, 90.0, 200.0}) {
    for (const QColor& c : {QColor(200, 50, 30), QColor(40, 160, 90)}) {
      // SVG filters work in linear RGB by default. Asking for sRGB makes the matrix act on the
      // plain channel values.
      const QString svg = QStringLiteral(
                              "<svg xmlns='http://www.w3.org/2000/svg' width='4' "
                              "height='4'><filter id='h' color-interpolation-filters='sRGB'>"
                              "<feColorMatrix type='hueRotate' values='%1'/></filter>"
                              "<rect width='4' height='4' fill='%2' filter='url(#h)'/></svg>")
                              .arg(degrees)
                              .arg(c.name());
      const QColor theirs = drawingtest::rsvg(svg, dir.path()).pixelColor(2, 2);
      // The helper takes the angle in radians while the SVG filter takes degrees, so 90 is passed
      // as about 1.571.
      const QColor ours = Images::createColorHueAdjustImageWithAngle(
                              solid(4, 4, c), static_cast<float>(degrees * M_PI / 180))
                              .pixelColor(2, 2);
      EXPECT_LE(maxChannelDifference(ours, theirs), 2)
          << degrees << " " << ours.name().toStdString() << " " << theirs.name().toStdString();
    }
  }
  // Multiply and source-in keep the shape: a transparent pixel stays transparent.
  QImage shape = solid(2, 1, Qt::white);
  // A raw value of 0 makes the right pixel fully transparent, while the left one stays opaque
  // white. White multiplied by a colour gives that colour exactly, so no tolerance is needed
  // below.
  shape.setPixel(1, 0, 0);
  const QImage multiplied =
      Images::createColorMultipliedImageWithPlattformColor(shape, QColor(255, 0, 0));
  EXPECT_EQ(multiplied.pixelColor(0, 0), QColor(255, 0, 0));
  EXPECT_EQ(qAlpha(multiplied.pixel(1, 0)), 0);
  const QImage filled = Images::createColorFilledImageWithPlattformColor(shape, QColor(0, 0, 255));
  EXPECT_EQ(filled.pixelColor(0, 0), QColor(0, 0, 255));
  EXPECT_EQ(qAlpha(filled.pixel(1, 0)), 0);
}

TEST(BRDrawingImagesTest, NamedImagesAreCachedWhenSmall) {
  QTemporaryDir dir;
  solid(16, 16, Qt::green).save(dir.filePath(QStringLiteral("add.png")));
  solid(300, 100, Qt::green).save(dir.filePath(QStringLiteral("wide.png")));
  kvp::Bundle::setResourcesFolderForTesting(dir.path());
  const QImage first = Images::imageNamed(QStringLiteral("add"));
  ASSERT_EQ(first.size(), QSize(16, 16));
  // With the file gone, a second lookup can succeed only from memory. It also uses the name with
  // its extension, so both spellings have to reach the same entry.
  QFile::remove(dir.filePath(QStringLiteral("add.png")));
  EXPECT_EQ(Images::imageNamed(QStringLiteral("add.png")).size(), QSize(16, 16));  // from the cache
  EXPECT_EQ(Images::imageNamed(QStringLiteral("wide")).size(), QSize(300, 100));
  QFile::remove(dir.filePath(QStringLiteral("wide.png")));
  EXPECT_TRUE(Images::imageNamed(QStringLiteral("wide")).isNull());  // never cached
  // The setting outlives this test while the temporary folder is deleted with it, so the folder
  // must not stay set.
  kvp::Bundle::setResourcesFolderForTesting(QString());
}

TEST(BRDrawingImagesTest, DrawsUprightIntoAFlippedContext) {
  QImage picture(2, 2, QImage::Format_ARGB32_Premultiplied);
  picture.fill(Qt::white);
  picture.setPixel(0, 0, qRgb(255, 0, 0));  // top left
  // The drawing call below takes no context argument. It draws into the one that is made current
  // here, so the order matters.
  auto context = BRDrawing_CGContextCreationHelper::beginCGContextWithSize({20, 20});
  // Two pixels stretched over ten make each source pixel a block of 5 by 5: red covers 0 to 5, so
  // (2, 2) is red and (7, 7) white. The point (15, 15) lies outside the rectangle and shows that
  // the context starts out transparent.
  Images::drawPlattformImageInRectWithCompositeMode(picture, {0, 0, 10, 10}, 0);
  const QImage out =
      BRDrawing_CGContextCreationHelper::releaseCGContextAndCreateImage(std::move(context));
  EXPECT_EQ(out.pixelColor(2, 2), QColor(Qt::red));  // upright at the top left of the flipped view
  EXPECT_EQ(out.pixelColor(7, 7), QColor(Qt::white));
  EXPECT_EQ(qAlpha(out.pixel(15, 15)), 0);
}
