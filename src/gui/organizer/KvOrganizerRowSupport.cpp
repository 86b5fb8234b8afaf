/*
 * Supplies the fonts, text layers, SVG images, title band and width fitting that section rows draw
 * and lay out with. The functions keep no state of their own. Font and SVG lookups go through
 * shared tables, and a missing font falls back to a system font.
 */
#include "KvOrganizerRowSupport.h"

#include <QtGui/QPainter>

#include "FontTable.h"
#include "KvColor.h"
#include "KvTextLayer.h"
#include "Layer.h"
#include "SVGData.h"

namespace kvorganizer {

QFont rowFont(const QString& name, double size, bool boldFallback) {
  if (auto font = kvp::FontTable::fontWithName(name, size)) return *font;
  return boldFallback ? kvp::FontTable::boldSystemFont(size) : kvp::FontTable::systemFont(size);
}

std::shared_ptr<KvTextLayer> makeRowTextLayer() {
  auto layer = std::make_shared<KvTextLayer>();
  layer->setAlignment(0);
  layer->setLineBreakMode(4);
  layer->setDrawFlipped(true);
  layer->setCanAnimate(true);
  return layer;
}

std::shared_ptr<SVGData> rowSvgNamed(const QString& name) {
  if (name.isEmpty()) return nullptr;
  // "bank.svg" is looked up as "svg/bank.svg", while a name that already contains a slash is taken
  // as the path unchanged.
  const QString path = name.contains(QLatin1Char('/')) ? name : QStringLiteral("svg/") + name;
  return SVGData::svgNamed(path);
}

void drawTitleBand(QPainter& painter, const QRectF& b) {
  painter.save();
  painter.fillRect(b, KvColor::kavaroOrganizerBackgroundColor()
                          .shadow2WithLevel(0.04)
                          .colorWithNewAlpha(0.3)
                          .systemColor());
  QPen pen(KvColor::kavaroOrganizerBorderColor().colorWithNewAlpha(0.2).systemColor());
  pen.setWidthF(1);
  painter.setPen(pen);
  // Half a point inwards, the 1-point pen lies wholly inside the band: in a band from 0 to 24 the
  // lines are centred at 23.5 and 0.5.
  painter.drawLine(QPointF(b.left(), b.bottom() - 0.5), QPointF(b.right(), b.bottom() - 0.5));
  painter.drawLine(QPointF(b.left(), b.top() + 0.5), QPointF(b.right(), b.top() + 0.5));
  painter.restore();
}

double fitSectionToSuperlayer(kvp::Layer& section) {
  // Without a superlayer the frame stays as it is and the section's present width is returned.
  if (kvp::Layer* super = section.superlayer()) {
    const QRectF own = section.frame();
    const QRectF superFrame = super->frame();
    section.setFrame(QRectF(superFrame.x(), own.y(), superFrame.width(), own.height()));
  }
  return section.bounds().width();
}

}  // namespace kvorganizer
