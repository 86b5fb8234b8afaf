/*
 * Checks how KvCImageHelper shrinks pictures: first the fitted size alone, then the scaled
 * picture, then its PNG and JPEG bytes. Pictures are built in memory by one helper and go through
 * static calls, so the tests share no state and can run in any order. The encoding tests decode
 * the bytes again and check the picture size that comes out.
 */
#include <gtest/gtest.h>

#include <QtGui/QImage>

#include "KvCImageHelper.h"

namespace {

// The format has an alpha channel, which the PNG test needs: a fill with alpha 0 stays transparent
// instead of turning opaque.
QImage picture(int width, int height, QColor color = Qt::red) {
  QImage image(width, height, QImage::Format_ARGB32);
  image.fill(color);
  return image;
}

// The ratio is kept, small pictures are not enlarged, and fractions round to the nearest whole
// pixel. 1000x400 within 100x10 first becomes 100x40 by width, then 25x10 by height. A zero or
// negative limit on either side gives 0x0.
TEST(KvCImageHelper, FitsSizes) {
  const struct {
    QSize image;
    QSizeF max;
    QSizeF expected;
  } cases[] = {
      {{400, 200}, {128, 128}, {128, 64}},   {{100, 50}, {128, 128}, {100, 50}},
      {{300, 600}, {128, 128}, {64, 128}},   {{128, 128}, {128, 128}, {128, 128}},
      {{1000, 999}, {100, 100}, {100, 100}},  // 99.9 rounds up
      {{300, 101}, {200, 200}, {200, 67}},    // 67.33
      {{301, 100}, {200, 200}, {200, 66}},    // 66.44
      {{1000, 400}, {100, 10}, {25, 10}},     // both limits apply in turn
      {{100, 100}, {0, 50}, {0, 0}},         {{100, 100}, {50, -1}, {0, 0}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(
        KvCImageHelper::sizeForImageWithMaxSize(picture(c.image.width(), c.image.height()), c.max),
        c.expected)
        << c.image.width() << "x" << c.image.height();
  }
  EXPECT_EQ(KvCImageHelper::sizeForImageWithMaxSize(QImage(), QSizeF(10, 10)), QSizeF(0, 0));
}

// The two colour halves tell scaling from cropping: a crop to the top left 128x64 pixels would be
// blue throughout, and the second colour check would fail.
TEST(KvCImageHelper, ResizesWholePicture) {
  QImage source = picture(400, 200, Qt::blue);
  for (int y = 0; y < 200; ++y) {
    for (int x = 200; x < 400; ++x) source.setPixelColor(x, y, Qt::green);
  }
  const QImage resized = KvCImageHelper::resizedImageWithMaxSize(source, QSizeF(128, 128));
  ASSERT_EQ(resized.size(), QSize(128, 64));
  // At a factor of 0.32 the colour edge moves from x 200 to x 64. Both sample points lie well away
  // from it, so smoothing at the edge cannot change them.
  EXPECT_EQ(resized.pixelColor(10, 30), QColor(Qt::blue));
  EXPECT_EQ(resized.pixelColor(120, 30), QColor(Qt::green));

  EXPECT_TRUE(KvCImageHelper::resizedImageWithMaxSize(QImage(), QSizeF(10, 10)).isNull());
  EXPECT_TRUE(KvCImageHelper::resizedImageWithMaxSize(source, QSizeF(0, 10)).isNull());
}

TEST(KvCImageHelper, KeepsTransparencyInPng) {
  // Red with alpha 0: if the alpha channel were lost on the way, the far corner would come out
  // opaque.
  QImage source = picture(40, 20, QColor(255, 0, 0, 0));
  source.setPixelColor(0, 0, QColor(255, 0, 0, 255));
  const QByteArray png = KvCImageHelper::imagePNGDataOfImageWithMaxSize(source, QSizeF(20, 20));
  // These eight bytes are the PNG signature. It is asserted before decoding, so a failure points
  // at the encoder.
  ASSERT_TRUE(png.startsWith("\x89PNG\r\n\x1a\n"));
  const QImage decoded = QImage::fromData(png, "PNG");
  ASSERT_EQ(decoded.size(), QSize(20, 10));
  EXPECT_EQ(decoded.pixelColor(15, 8).alpha(), 0);
  EXPECT_TRUE(KvCImageHelper::imagePNGDataOfImageWithMaxSize(QImage(), QSizeF(10, 10)).isNull());
}

TEST(KvCImageHelper, EncodesJpegWithQuality) {
  // The plain fill is overwritten with a busy pattern, because a single colour compresses to
  // nearly the same size at any quality and the size comparison would say little.
  QImage source = picture(300, 600);
  for (int y = 0; y < 600; ++y) {
    for (int x = 0; x < 300; ++x)
      source.setPixelColor(x, y, QColor((x * 7) % 256, (y * 3) % 256, (x ^ y) % 256));
  }
  const QByteArray low =
      KvCImageHelper::imageJPGDataOfImageWithMaxSizeQuality(source, QSizeF(128, 128), 0.1);
  const QByteArray high =
      KvCImageHelper::imageJPGDataOfImageWithMaxSizeQuality(source, QSizeF(128, 128), 0.95);
  // A JPEG stream begins with FF D8, and the next FF opens the following marker.
  ASSERT_TRUE(low.startsWith("\xff\xd8\xff"));
  ASSERT_TRUE(high.startsWith("\xff\xd8\xff"));
  EXPECT_LT(low.size(), high.size());
  EXPECT_EQ(QImage::fromData(high, "JPEG").size(), QSize(64, 128));

  // Already small enough: encoded as it is.
  const QByteArray same =
      KvCImageHelper::imageJPGDataOfImageWithMaxSizeQuality(picture(30, 20), QSizeF(128, 128), 0.8);
  EXPECT_EQ(QImage::fromData(same, "JPEG").size(), QSize(30, 20));

  // A fitted size that rounds to nothing gives no data.
  EXPECT_TRUE(
      KvCImageHelper::imageJPGDataOfImageWithMaxSizeQuality(picture(1000, 1), QSizeF(10, 10), 0.8)
          .isNull());
  // A null source ends in null data too, so callers can test the result with isNull().
  EXPECT_TRUE(KvCImageHelper::imageJPGDataOfImageWithMaxSizeQuality(QImage(), QSizeF(10, 10), 0.8)
                  .isNull());
}

}  // namespace
