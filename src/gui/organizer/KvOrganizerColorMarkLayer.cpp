#include "KvOrganizerColorMarkLayer.h"

#include <QtGui/QPainter>

#include "KvImage.h"

KvOrganizerColorMarkLayer::KvOrganizerColorMarkLayer() { setNeedsDisplayOnBoundsChange(true); }

void KvOrganizerColorMarkLayer::setMarkColor(const std::optional<KvColor>& color) {
  if (color == markColor_) return;
  markColor_ = color;
  setNeedsDisplay();
}

void KvOrganizerColorMarkLayer::drawInContext(QPainter& painter) {
  const QRectF b = bounds();
  if (markColor_ && b.width() > 0 && b.height() > 0) {
    // Read on the first drawing of a mark: most rows never show one, and reading the image for
    // every row made building a large organizer wait on the disk.
    if (!maskLoaded_) {
      mask_ = KvImage::imageNamed(QStringLiteral("mark_line"));
      maskLoaded_ = true;
    }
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
