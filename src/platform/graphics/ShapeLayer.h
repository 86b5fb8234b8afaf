#pragma once

#include "Layer.h"

#include <QtGui/QPainterPath>

#include <vector>

namespace kvp {

// A layer that renders a path itself, in its own y-up coordinates: filled (non-zero rule) with
// the fill colour, then stroked with the stroke colour, line width, caps, joins and dash pattern.
// A width of 0 or less strokes nothing. As a mask it clips by its path.
class ShapeLayer : public Layer {
 public:
  ShapeLayer();

  QPainterPath path() const { return path_; }
  void setPath(const QPainterPath& path);          // animatable key "path"
  QColor fillColor() const { return fillColor_; }  // invalid: no fill
  void setFillColor(const QColor& color) { fillColor_ = color; }
  QColor strokeColor() const { return strokeColor_; }  // invalid: no stroke
  void setStrokeColor(const QColor& color) { strokeColor_ = color; }
  double lineWidth() const { return lineWidth_; }
  void setLineWidth(double width) { lineWidth_ = width; }
  Qt::PenCapStyle lineCap() const { return lineCap_; }
  void setLineCap(Qt::PenCapStyle cap) { lineCap_ = cap; }
  Qt::PenJoinStyle lineJoin() const { return lineJoin_; }
  void setLineJoin(Qt::PenJoinStyle join) { lineJoin_ = join; }
  // Lengths on and off in user units; empty: solid.
  const std::vector<double>& lineDashPattern() const { return dashPattern_; }
  void setLineDashPattern(const std::vector<double>& pattern) { dashPattern_ = pattern; }
  double lineDashPhase() const { return dashPhase_; }
  void setLineDashPhase(double phase) { dashPhase_ = phase; }

  // Fills and strokes `path` with this layer's style into a y-up painter.
  void renderPath(QPainter& painter, const QPainterPath& path) const;
  void drawInContext(QPainter& painter) override;
  AnimationValue modelValue(const QString& key) const override;

 private:
  QPainterPath path_;
  QColor fillColor_{Qt::black};
  QColor strokeColor_;
  double lineWidth_ = 1.0;
  Qt::PenCapStyle lineCap_ = Qt::FlatCap;
  Qt::PenJoinStyle lineJoin_ = Qt::MiterJoin;
  std::vector<double> dashPattern_;
  double dashPhase_ = 0;
};

}  // namespace kvp
