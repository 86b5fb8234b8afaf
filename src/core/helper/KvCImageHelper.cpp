/*
 * Fits pictures into a maximum size and turns them into PNG or JPEG bytes. The size calculation
 * comes first and decides everything after it: a zero width or height there means no drawing and
 * no data. PNG output is drawn anew each time, while JPEG output skips the drawing when the
 * picture already fits.
 */
#include "KvCImageHelper.h"

#include <QtCore/QBuffer>
#include <QtGui/QImageWriter>
#include <QtGui/QPainter>
#include <algorithm>
#include <cmath>

namespace {

QSize wholePixels(const QSizeF& size) {
  return QSize(static_cast<int>(size.width()), static_cast<int>(size.height()));
}

// A negative `quality` leaves the writer's own default in place, which is how the PNG path calls
// it. A failed write is logged and gives null data, so partly written bytes are not passed on.
QByteArray encode(const QImage& image, const char* format, int quality) {
  QByteArray data;
  QBuffer buffer(&data);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, format);
  if (quality >= 0) writer.setQuality(quality);
  if (!writer.write(image)) {
    qWarning("Image cannot be encoded as %s: %s", format, qPrintable(writer.errorString()));
    return {};
  }
  return data;
}

}  // namespace

QSizeF KvCImageHelper::sizeForImageWithMaxSize(const QImage& image, const QSizeF& maxSize) {
  // Written as "not above 0" so that a NaN limit is refused too.
  if (image.isNull() || !(maxSize.width() > 0) || !(maxSize.height() > 0)) return QSizeF(0, 0);
  double width = image.width();
  double height = image.height();
  if (width <= maxSize.width() && height <= maxSize.height()) return QSizeF(width, height);
  if (width > maxSize.width()) {
    height *= maxSize.width() / width;
    width = maxSize.width();
  }
  // Tests the height already scaled by the width step, so both limits hold: 4000×3000 into 800×500
  // becomes 800×600, then 666.67×500, rounded to 667×500.
  if (height > maxSize.height()) {
    width *= maxSize.height() / height;
    height = maxSize.height();
  }
  return QSizeF(std::round(width), std::round(height));
}

QImage KvCImageHelper::resizedImageWithMaxSize(const QImage& image, const QSizeF& maxSize) {
  const QSize size = wholePixels(sizeForImageWithMaxSize(image, maxSize));
  // Rounding can bring a very thin picture to zero: 5000×1 into 100×100 gives a height of 0.02,
  // hence no image.
  if (size.width() <= 0 || size.height() <= 0) return {};
  QImage resized(size, QImage::Format_ARGB32_Premultiplied);
  // A new QImage has uninitialised pixels.
  resized.fill(Qt::transparent);
  QPainter painter(&resized);
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(QRectF(QPointF(0, 0), QSizeF(size)), image);
  painter.end();
  return resized;
}

QByteArray KvCImageHelper::imagePNGDataOfImageWithMaxSize(const QImage& image,
                                                          const QSizeF& maxSize) {
  const QImage resized = resizedImageWithMaxSize(image, maxSize);
  if (resized.isNull()) return {};
  return encode(resized, "png", -1);
}

QByteArray KvCImageHelper::imageJPGDataOfImageWithMaxSizeQuality(const QImage& image,
                                                                 const QSizeF& maxSize,
                                                                 double quality) {
  const QSize size = wholePixels(sizeForImageWithMaxSize(image, maxSize));
  if (size.width() <= 0 || size.height() <= 0) return {};
  const QImage bitmap = size == image.size() ? image : resizedImageWithMaxSize(image, maxSize);
  if (bitmap.isNull()) return {};
  // NaN passes through clamp unchanged and has no defined integer value, so it counts as 0; 0.85
  // becomes 85.
  const int jpegQuality = static_cast<int>(
      std::lround(std::clamp(std::isnan(quality) ? 0.0 : quality, 0.0, 1.0) * 100.0));
  return encode(bitmap, "jpeg", jpegQuality);
}
