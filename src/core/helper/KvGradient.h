#pragma once

#include <QtCore/QPointF>
#include <QtGui/QGradientStops>

#include "KvColor.h"

class QPainter;

// A two-colour gradient: the start colour at location 0, the end colour at location 1.
class KvGradient {
 public:
  KvGradient(const KvColor& firstColor, const KvColor& lastColor);
  static KvGradient gradientWithFirstColorLastColor(const KvColor& firstColor,
                                                    const KvColor& lastColor);

  const KvColor& startColor() const { return startColor_; }
  const KvColor& endColor() const { return endColor_; }
  void setStartColor(const KvColor& color);
  void setEndColor(const KvColor& color);

  // Fills the band between the lines through `startPoint` and `endPoint` that stand at right
  // angles to the gradient's direction; nothing beyond either end is painted.
  void drawLinearInContextStartPointEndPoint(QPainter& context, const QPointF& startPoint,
                                             const QPointF& endPoint) const;
  // Blends from the start circle to the end circle; the start colour also fills what lies
  // before the start circle, nothing is painted beyond the end circle.
  void drawRadialInContextStartCenterStartRadiusEndCenterEndRadius(QPainter& context,
                                                                   const QPointF& startCenter,
                                                                   double startRadius,
                                                                   const QPointF& endCenter,
                                                                   double endRadius) const;

 private:
  void rebuildGradient();

  KvColor startColor_;
  KvColor endColor_;
  QGradientStops gradient_;
};
