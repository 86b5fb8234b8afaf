#include "KvOrganizerColorMarkLayer.h"

#include <QtGui/QPainter>

#include <algorithm>

#include "KvImage.h"

KvOrganizerColorMarkLayer::KvOrganizerColorMarkLayer() { setNeedsDisplayOnBoundsChange(true); }

void KvOrganizerColorMarkLayer::setMarkColor(const std::optional<KvColor>& color) {
  if (color == markColor_) return;
  markColor_ = color;
  setNeedsDisplay();
}

void KvOrganizerColorMarkLayer::drawInContext(QPainter& painter) {
  const QRectF b = bounds();
  if (markColor_ && b.width() > b.height() && b.height() > 0) {
    // Behind a title the mark is an even band as long and as high as the title: the upright bar
    // image stretched along it left the ends clear, cut the first letter and blurred the edges.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    painter.setBrush(markColor_->systemColor());
    const double radius = std::min(4.0, b.height() / 2);
    painter.drawRoundedRect(b, radius, radius);
    painter.restore();
  } else if (markColor_ && b.width() > 0 && b.height() > 0) {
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
