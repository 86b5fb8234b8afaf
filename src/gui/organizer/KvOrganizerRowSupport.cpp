#include "KvOrganizerRowSupport.h"

#include "FontTable.h"
#include "KvTextLayer.h"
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
  const QString path = name.contains(QLatin1Char('/')) ? name : QStringLiteral("svg/") + name;
  return SVGData::svgNamed(path);
}

}  // namespace kvorganizer
