/*
 * Keeps a badge layer in step with a count: setCount turns a new number into text, measures it,
 * shows or hides the layer and resizes it. The layer later calls back into drawLayerInContext,
 * which fills a rounded shape and centres the same text in it. Measuring and drawing both build
 * the font from the current name and size, but a changed font is measured only at the next new
 * count or call of calculateNeededSize.
 */
#include "KvCountLayerCtrl.h"

#include "FontTable.h"
#include "Layer.h"
#include "UprightDrawing.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include <algorithm>
#include <cmath>

KvCountLayerCtrl::KvCountLayerCtrl() : layer_(std::make_shared<kvp::Layer>()) {
  layer_->setDelegate(this);
  layer_->setHidden(true);
}

// Whoever took the layer from layer() may keep it longer than this controller lives, so it must
// not go on pointing here.
KvCountLayerCtrl::~KvCountLayerCtrl() { layer_->setDelegate(nullptr); }

QFont KvCountLayerCtrl::font() const {
  return kvp::FontTable::fontWithNameOrSystem(fontName_, fontSize_);
}

void KvCountLayerCtrl::setCount(uint64_t count) {
  if (count == count_) return;
  count_ = count;
  countString_ = QString::number(count);
  calculateNeededSize();
  if (count > 0) {
    layer_->setNeedsDisplay();
    layer_->setHidden(false);
  } else {
    layer_->setHidden(true);
  }
  setFrameFromNeededSize();
}

void KvCountLayerCtrl::calculateNeededSize() {
  if (countString_.isNull()) {
    neededSize_ = QSizeF(20, 18);
    return;
  }
  const QFontMetricsF metrics(font());
  const double h = std::ceil(metrics.height()) + 3;
  // Never narrower than high, so a single digit gets a round badge. With a text height of 14, a
  // text 7 wide gives 17 by 17, since 7 + 9 = 16 is less than the height, and one 21 wide gives 30
  // by 17.
  neededSize_ = QSizeF(std::max(h, std::ceil(metrics.horizontalAdvance(countString_) + 9)), h);
}

void KvCountLayerCtrl::setFrameFromNeededSize() {
  // Keeps the left edge and y; the owning row places the badge again on its next layout.
  const QRectF old = frame();
  setFrame(QRectF(old.topLeft(), neededSize_));
}

QRectF KvCountLayerCtrl::frame() const { return layer_->frame(); }

void KvCountLayerCtrl::setFrame(const QRectF& frame) {
  layer_->setFrame(frame);
  layer_->setNeedsDisplay();
}

void KvCountLayerCtrl::drawLayerInContext(kvp::Layer& layer, QPainter& painter) {
  if (&layer != layer_.get()) return;
  const QRectF b = layer.bounds();
  const double radius = std::min(std::floor(b.height() / 2), std::floor(b.width() / 2));
  painter.setRenderHint(QPainter::Antialiasing, true);
  if (color_) {
    QPainterPath path;
    path.addRoundedRect(b, radius, radius);
    painter.fillPath(path, color_->systemColor());
  }
  const QFont f = font();
  const QFontMetricsF metrics(f);
  const double w = std::ceil(metrics.horizontalAdvance(countString_));
  const double h = std::ceil(metrics.height());
  const QRectF text(b.x() + std::round((b.width() - w) / 2),
                    b.y() + std::round((b.height() - h) / 2), w, h);
  kvp::UprightDrawing::drawText(
      painter, text, Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine, countString_, f,
      fontColor_ ? fontColor_->systemColor() : QColor(Qt::black));
}
