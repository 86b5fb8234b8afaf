#include "KvSmartCardPictureLayer.h"

#include <QtCore/QHash>
#include <QtCore/QPair>
#include <QtGui/QPainter>

#include <cmath>

namespace {

// The pictures scaled to the sizes they were drawn at, kept for the program's life: every PIN
// window draws the same two pictures at the same sizes. Main thread only.
QImage scaledPicture(const QImage& picture, const QSize& pixels) {
  if (picture.size() == pixels) return picture;
  static QHash<QPair<qint64, QSize>, QImage> scaled;
  const QPair<qint64, QSize> key(picture.cacheKey(), pixels);
  auto it = scaled.find(key);
  if (it == scaled.end())
    it =
        scaled.insert(key, picture.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
  return *it;
}

}  // namespace

KvSmartCardPictureLayer::KvSmartCardPictureLayer(QImage picture) : picture_(std::move(picture)) {}

KvSmartCardPictureLayer::~KvSmartCardPictureLayer() = default;

void KvSmartCardPictureLayer::drawInContext(QPainter& painter) {
  kvp::Layer::drawInContext(painter);
  const QRectF b = bounds();
  if (picture_.isNull() || b.isEmpty()) return;
  // Where the bounds land on the device, in its pixels (y down there, so the picture stands
  // upright as it is stored).
  const QRectF device = painter.deviceTransform().mapRect(b);
  const QSize pixels(std::max(1, int(std::lround(device.width()))),
                     std::max(1, int(std::lround(device.height()))));
  if (scaled_.size() != pixels) scaled_ = scaledPicture(picture_, pixels);
  painter.save();
  // Upright in the y-up layer space: the bounds' top edge is their largest y.
  painter.translate(b.x(), b.y() + b.height());
  painter.scale(1, -1);
  // The picture has exactly the pixels it covers: copied pixel for pixel, not resampled.
  painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
  painter.drawImage(QRectF(0, 0, b.width(), b.height()), scaled_);
  painter.restore();
}
