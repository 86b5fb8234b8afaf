/*
 * Keeps one image and paints it as large as the bounds allow without distorting it. Setting an
 * image asks for a redraw, and a null image leaves just what the base layer draws.
 */
#include "KvInfoContextLayer.h"

#include <QtGui/QPainter>

#include "UprightDrawing.h"

KvInfoContextLayer::KvInfoContextLayer() = default;

std::shared_ptr<KvInfoContextLayer> KvInfoContextLayer::standardContextLayer() {
  return std::make_shared<KvInfoContextLayer>();
}

void KvInfoContextLayer::setContents(const QImage& image) {
  contents_ = image;
  setNeedsDisplay();
}

void KvInfoContextLayer::drawInContext(QPainter& painter) {
  kvp::Layer::drawInContext(painter);
  if (contents_.isNull()) return;
  const QRectF b = bounds();
  QSizeF size = contents_.deviceIndependentSize();
  size.scale(b.size(), Qt::KeepAspectRatio);
  // Splits the leftover space evenly: an 80 by 40 image in bounds of 100 by 100 becomes 100 by 50,
  // with 25 free above and below.
  const QRectF target(b.x() + (b.width() - size.width()) / 2,
                      b.y() + (b.height() - size.height()) / 2, size.width(), size.height());
  kvp::UprightDrawing::drawImage(painter, target, contents_);
}
