#pragma once

#include "SVGBasisElement.h"
#include "SVGDefinition.h"
#include "SVGGradientStops.h"

#include <QtCore/QPointF>

// A "linearGradient" definition: name ("id"), the vector p1 → p2 and its units. Read once,
// then shared by copies of a document and never changed.
class SVGLinearGradient : public SVGDefinition, public SVGGradientStops {
 public:
  SVGLinearGradient() = default;

  // False (drop the gradient) without a non-empty "id".
  bool parseSVGElement(const SVGAttributes& attributes);

  QString name() const { return name_; }
  void setName(const QString& name) { name_ = name; }
  QPointF p1() const { return p1_; }
  void setP1(QPointF p) { p1_ = p; }
  QPointF p2() const { return p2_; }
  void setP2(QPointF p) { p2_ = p; }
  bool userSpaceOnUse() const { return userSpaceOnUse_; }
  void setUserSpaceOnUse(bool on) { userSpaceOnUse_ = on; }

 private:
  QString name_;
  QPointF p1_{0.0, 0.0};
  QPointF p2_{1.0, 0.0};
  bool userSpaceOnUse_ = false;
};
