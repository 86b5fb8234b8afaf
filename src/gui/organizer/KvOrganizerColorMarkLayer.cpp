#include "KvOrganizerColorMarkLayer.h"

#include <QtGui/QPainter>

#include "KvImage.h"

KvOrganizerColorMarkLayer::KvOrganizerColorMarkLayer()
    : mask_(KvImage::imageNamed(QStringLiteral("mark_line"))) {
  setNeedsDisplayOnBoundsChange(true);
}

void KvOrganizerColorMarkLayer::setMarkColor(const std::optional<KvColor>& color) {
  if (color == markColor_) return;
  markColor_ = color;
  setNeedsDisplay();
}

void KvOrganizerColorMarkLayer::drawInContext(QPainter& painter) {
  const QRectF b = bounds();
  if (markColor_ && b.width() > 0 && b.height() > 0) {
    const double scale = contentsScale() > 0 ? contentsScale() : 1.0;
    QImage tinted(QSize(qMax(1, qRound(b.width() * scale)), qMax(1, qRound(b.height() * scale))),
                  QImage::Format_ARGB32_Premultiplied);
    tinted.fill(Qt::transparent);
    {
      QPainter p(&tinted);
      p.setRenderHint(QPainter::SmoothPixmapTransform, true);
      if (mask_.isNull()) {
        p.fillRect(tinted.rect(), Qt::black);
      } else if (b.width() > b.height() && mask_.height() > mask_.width()) {
        // The mark image is an upright bar: behind a title it lies along the line.
        p.drawImage(QRectF(tinted.rect()), mask_.transformed(QTransform().rotate(90)));
      } else {
        p.drawImage(QRectF(tinted.rect()), mask_);
      }
      p.setCompositionMode(QPainter::CompositionMode_SourceIn);
      p.fillRect(tinted.rect(), markColor_->systemColor());
    }
    painter.drawImage(b, tinted);
  }
  KvLayer::drawInContext(painter);
}
