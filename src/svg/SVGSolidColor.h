#pragma once

#include "SVGBasisElement.h"
#include "SVGDefinition.h"

// A "solidColor" definition: a named colour ("xml:id"). The colours named "main_color" and
// "border_color" are a document's recolouring handles; copies of a document copy them.
class SVGSolidColor : public SVGDefinition {
 public:
  SVGSolidColor() = default;
  SVGSolidColor(const SVGSolidColor&) = default;

  // Reads "xml:id" (not "id"), "solid-color" and "solid-opacity" (0..1 sets the alpha). Always
  // true.
  bool parseSVGElement(const SVGAttributes& attributes);

  QColor color() const { return color_; }
  void setColor(const QColor& color) { color_ = color; }
  QString name() const { return name_; }
  void setPrivateName(const QString& name) { name_ = name; }

 private:
  QString name_;
  QColor color_;
};
