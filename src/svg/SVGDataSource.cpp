#include "SVGDataSource.h"

#include "SVGData.h"

std::shared_ptr<const KvSVGDocument> SVGDataSource::svgNamed(const QString& name) const {
  return SVGData::svgNamed(name);
}

void SVGDataSource::installSharedSource() { KvSVGSource::setSharedSource(std::make_shared<SVGDataSource>()); }
