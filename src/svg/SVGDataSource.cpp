#include "SVGDataSource.h"

#include "SVGData.h"

namespace {

// The core names pictures by file name; they live in the resources' "svg" folder.
std::shared_ptr<SVGData> pictureNamed(const QString& name) {
  if (std::shared_ptr<SVGData> direct = SVGData::svgNamed(name)) return direct;
  return name.contains(QLatin1Char('/')) ? nullptr
                                         : SVGData::svgNamed(QStringLiteral("svg/") + name);
}

}  // namespace

std::shared_ptr<const KvSVGDocument> SVGDataSource::svgNamed(const QString& name) const {
  return pictureNamed(name);
}

std::shared_ptr<const KvSVGDocument> SVGDataSource::svgNamedWithMainColor(
    const QString& name, const QColor& color) const {
  const std::shared_ptr<SVGData> shared = pictureNamed(name);
  if (!shared) return nullptr;
  // The cache's document is shared: only a copy is recoloured.
  std::shared_ptr<SVGData> copy = shared->copyWithZone();
  if (copy) copy->setMainColor(color);
  return copy;
}

void SVGDataSource::installSharedSource() {
  KvSVGSource::setSharedSource(std::make_shared<SVGDataSource>());
}
