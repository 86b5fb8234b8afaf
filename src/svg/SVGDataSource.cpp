#include "SVGDataSource.h"

#include "SVGData.h"

std::shared_ptr<const KvSVGDocument> SVGDataSource::svgNamed(const QString& name) const {
  return SVGData::svgNamed(name);
}

std::shared_ptr<const KvSVGDocument> SVGDataSource::svgNamedWithMainColor(
    const QString& name, const QColor& color) const {
  const std::shared_ptr<SVGData> shared = SVGData::svgNamed(name);
  if (!shared) return nullptr;
  // The cache's document is shared: only a copy is recoloured.
  std::shared_ptr<SVGData> copy = shared->copyWithZone();
  if (copy) copy->setMainColor(color);
  return copy;
}

void SVGDataSource::installSharedSource() {
  KvSVGSource::setSharedSource(std::make_shared<SVGDataSource>());
}
