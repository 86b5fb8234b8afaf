/*
 * Draws the two row images on first use and keeps them in function statics, and decodes account
 * pictures within fixed limits of size and memory.
 */
#include "KvWidgetPictures.h"

#include <QtCore/QBuffer>
#include <QtGui/QImageReader>
#include <QtGui/QPainter>

namespace {

constexpr int kMaxSide = 512;
constexpr int kAllocationLimitMB = 4;

}  // namespace

const QImage& KvWidgetPictures::deleteImage() {
  static const QImage image = [] {
    QImage out(32, 32, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(251, 47, 48));
    painter.drawEllipse(QRectF(1, 1, 30, 30));
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(QRectF(8, 14, 16, 4), 1.5, 1.5);
    // Set after the drawing, so the coordinates above count pixels and not points.
    out.setDevicePixelRatio(2);
    return out;
  }();
  return image;
}

const QImage& KvWidgetPictures::handleImage() {
  static const QImage image = [] {
    QImage out(30, 14, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 255, 255, 200));
    // The lines start at y = 1, 6 and 11 and are 2 high, so the last ends at 13 of 14 pixels.
    for (int row = 0; row < 3; ++row) painter.drawRoundedRect(QRectF(2, 1 + row * 5, 24, 2), 1, 1);
    out.setDevicePixelRatio(2);
    return out;
  }();
  return image;
}

QImage KvWidgetPictures::accountImageFromData(const QByteArray& data) {
  if (data.isEmpty()) return QImage();
  QBuffer buffer;
  buffer.setData(data);
  if (!buffer.open(QIODevice::ReadOnly)) return QImage();
  QImageReader reader(&buffer);
  reader.setAllocationLimit(kAllocationLimitMB);
  const QSize size = reader.size();
  // The size is asked for before any pixels are decoded. A side of 512 passes and 513 is refused,
  // as is a format that cannot tell its size.
  if (!size.isValid() || size.width() > kMaxSide || size.height() > kMaxSide) return QImage();
  QImage image;
  if (!reader.read(&image)) return QImage();
  return image;
}
