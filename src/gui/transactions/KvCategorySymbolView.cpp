/*
 * Draws a category's symbol, in its own view or with a painter passed in. The setters reduce a
 * transaction or split to its category and ask for a repaint; drawRect then hands category and
 * opacity to the static drawSymbol. The image maker sends a temporary view through the same path,
 * so icons and rows look alike.
 */
#include "KvCategorySymbolView.h"

#include <QtGui/QPainter>

#include <cmath>

#include "KvCDCategory.h"
#include "KvCDEntry.h"
#include "KvCDSplitEntry.h"

KvCategorySymbolView::KvCategorySymbolView(const QRectF& frame, QWidget* parent)
    : KvView(frame, parent) {}

void KvCategorySymbolView::setTransaction(KvCDEntry* entry) {
  setCategory(entry ? entry->category() : nullptr);
}

void KvCategorySymbolView::setSplit(KvCDSplitEntry* split) {
  setCategory(split ? split->category() : nullptr);
}

void KvCategorySymbolView::setCategory(KvCDCategory* category) {
  category_ = category;
  update();
}

QImage KvCategorySymbolView::categoryImageWithWidthHeightScaleFactorForIOSForCategory(
    double width, double height, double scale, KvCDCategory* category) {
  // A 16 × 16 icon at scale 2 gets 32 × 32 pixels; with the device pixel ratio set, the drawing
  // still counts in points.
  QImage image(QSize(int(std::lround(width * scale)), int(std::lround(height * scale))),
               QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(scale);
  // A new QImage has undefined pixels, so it is cleared before drawing.
  image.fill(Qt::transparent);
  KvCategorySymbolView view(QRectF(0, 0, width, height));
  view.setCategory(category);
  QPainter painter(&image);
  view.drawRect(painter, QRectF(0, 0, width, height));
  return image;
}

void KvCategorySymbolView::setOpacity(double opacity) {
  if (opacity == opacity_) return;
  opacity_ = opacity;
  update();
}

void KvCategorySymbolView::drawRect(QPainter& painter, const QRectF&) {
  drawSymbol(painter, bounds(), category_, opacity_);
}

void KvCategorySymbolView::drawSymbol(QPainter& painter, const QRectF& b, KvCDCategory* category,
                                      double opacity) {
  if (!category) return;
  painter.setOpacity(opacity);
  painter.setRenderHint(QPainter::Antialiasing);
  const double side = std::min(b.width(), b.height());
  // The largest centred square: bounds of 30 × 20 give side 20, starting 5 from the left.
  const QRectF square(b.center().x() - side / 2, b.center().y() - side / 2, side, side);
  const QImage image = category->image();
  if (!image.isNull()) {
    painter.drawImage(square, image);
    return;
  }
  const std::optional<KvColor> color = category->colorObject();
  painter.setPen(Qt::NoPen);
  painter.setBrush(color ? color->systemColor() : KvColor::grayColor().systemColor());
  painter.drawEllipse(square.adjusted(0.5, 0.5, -0.5, -0.5));
  const QString name = category->name_for_gui();
  if (name.isEmpty()) return;
  QFont font = painter.font();
  font.setPixelSize(std::max(6, int(side * 0.55)));
  font.setBold(true);
  painter.setFont(font);
  painter.setPen(Qt::white);
  // A character outside the basic plane takes two UTF-16 units; cutting after one would leave half
  // of it.
  const QString letter = name.left(name.at(0).isHighSurrogate() ? 2 : 1).toUpper();
  painter.drawText(square, Qt::AlignCenter, letter);
}
