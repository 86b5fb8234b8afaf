#pragma once

#include "SVGBasisElement.h"
#include "SVGDefinition.h"
#include "SVGGradientStops.h"

#include <QtCore/QPointF>

// A "radialGradient" definition: from a circle of radius 0 at the focal point to a circle of
// `radius` at `middle`. Read once, then shared by copies of a document and never changed.
class SVGRadialGradient : public SVGDefinition, public SVGGradientStops {
 public:
  SVGRadialGradient() = default;

  // False (drop the gradient) without a non-empty "id" or with a negative "r".
  bool parseSVGElement(const SVGAttributes& attributes);

  QString name() const { return name_; }
  void setName(const QString& name) { name_ = name; }
  QPointF middle() const { return middle_; }
  void setMiddle(QPointF p) { middle_ = p; }
  QPointF focalPoint() const { return focalPoint_; }
  void setFocalPoint(QPointF p) { focalPoint_ = p; }
  double radius() const { return radius_; }
  void setRadius(double r) { radius_ = r; }
  bool userSpaceOnUse() const { return userSpaceOnUse_; }
  void setUserSpaceOnUse(bool on) { userSpaceOnUse_ = on; }

 private:
  QString name_;
  QPointF middle_{0.5, 0.5};
  QPointF focalPoint_{0.5, 0.5};
  double radius_ = 0.5;
  bool userSpaceOnUse_ = false;
};
