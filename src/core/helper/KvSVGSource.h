#pragma once

#include <QtCore/QString>
#include <memory>

#include "KvSVGDocument.h"

// Where the core gets SVG pictures of the application's resources by name ("device_mac.svg").
// The SVG subsystem installs its loader at start-up; until then (and in programs without it)
// there is none and every picture is missing.
class KvSVGSource {
 public:
  virtual ~KvSVGSource() = default;

  // The picture of that resource name, none for no name or an unreadable resource.
  virtual std::shared_ptr<const KvSVGDocument> svgNamed(const QString& name) const = 0;

  // The installed loader, or null. Installed once on the main thread before use.
  static std::shared_ptr<const KvSVGSource> sharedSource();
  static void setSharedSource(std::shared_ptr<const KvSVGSource> source);
};
