#pragma once

#include "KvSVGSource.h"

// The core's source of SVG pictures, served by the SVG cache (SVGData::svgNamed).
class SVGDataSource : public KvSVGSource {
 public:
  std::shared_ptr<const KvSVGDocument> svgNamed(const QString& name) const override;
  std::shared_ptr<const KvSVGDocument> svgNamedWithMainColor(const QString& name,
                                                             const QColor& color) const override;

  // Installs a source of this kind as KvSVGSource's shared source. Start-up calls it once on
  // the main thread before the first picture is asked for.
  static void installSharedSource();
};
