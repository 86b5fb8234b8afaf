#pragma once

#include <QtCore/QString>
#include <memory>

#include "KvSVGDocument.h"

class QColor;

// Where the core gets SVG pictures of the application's resources by name ("device_mac.svg").
// The SVG subsystem installs its loader at start-up; until then (and in programs without it)
// there is none and every picture is missing.
class KvSVGSource {
 public:
  virtual ~KvSVGSource() = default;

  // The picture of that resource name, none for no name or an unreadable resource.
  virtual std::shared_ptr<const KvSVGDocument> svgNamed(const QString& name) const = 0;
  // A copy of that picture whose main colour (its "main_color" definition) is `color`; the
  // shared picture stays as it is. None when the picture is missing or the source cannot
  // recolour (this class: none).
  virtual std::shared_ptr<const KvSVGDocument> svgNamedWithMainColor(
      const QString& /*name*/, const QColor& /*color*/) const {
    return nullptr;
  }

  // The installed loader, or null. Installed once on the main thread before use.
  static std::shared_ptr<const KvSVGSource> sharedSource();
  static void setSharedSource(std::shared_ptr<const KvSVGSource> source);
};
