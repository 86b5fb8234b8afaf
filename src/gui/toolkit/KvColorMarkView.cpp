/*
 * Paints a single colour through the alpha of a mask image and lays the result over the view's
 * background. The setters record a change and ask for a repaint; drawRect does the rest, filling
 * in a missing colour and loading the mask when it needs them.
 */
#include "KvColorMarkView.h"

#include <QtGui/QPainter>

#include <cmath>

#include "KvImage.h"

KvColorMarkView::KvColorMarkView(const QRectF& frame, QWidget* parent) : KvView(frame, parent) {}

KvColorMarkView::~KvColorMarkView() = default;

void KvColorMarkView::setColor(const std::optional<KvColor>& color) {
  if (color == color_) return;
  color_ = color;
  update();
}

void KvColorMarkView::setDrawMark(bool on) {
  if (on == drawMark_) return;
  drawMark_ = on;
  if (!on) mask_ = QImage();
  update();
}

void KvColorMarkView::setDrawFlipped(bool on) {
  if (on == drawFlipped_) return;
  drawFlipped_ = on;
  update();
}

void KvColorMarkView::drawRect(QPainter& painter, const QRectF& dirty) {
  KvView::drawRect(painter, dirty);
  if (!drawMark_) return;
  if (!color_) color_ = KvColor::redColor();
  if (mask_.isNull()) mask_ = KvImage::imageNamed(QStringLiteral("mark_line"));
  const QRectF b = bounds();
  if (mask_.isNull() || b.isEmpty()) return;
  // The colour through the mask's alpha, made at the device's resolution and then laid over.
  const double ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
  // Rounded up to cover the last partial pixel: a width of 10.2 at a ratio of 1.5 gives 16 pixels.
  QImage tinted(QSize(int(std::ceil(b.width() * ratio)), int(std::ceil(b.height() * ratio))),
                QImage::Format_ARGB32_Premultiplied);
  tinted.setDevicePixelRatio(ratio);
  tinted.fill(Qt::transparent);
  {
    QPainter tint(&tinted);
    tint.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF area(0, 0, b.width(), b.height());
    tint.drawImage(area, drawFlipped_ ? mask_ : mask_.mirrored(false, true));
    // SourceIn keeps the fill only where the mask was drawn, scaled by its alpha. This needs an
    // image of its own: on the view's painter the background would take the colour too.
    tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
    tint.fillRect(area, color_->systemColor());
  }
  painter.drawImage(b, tinted);
}
