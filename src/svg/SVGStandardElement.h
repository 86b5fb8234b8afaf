#pragma once

#include "SVGBasisElement.h"

#include <QtCore/QRectF>
#include <QtGui/QPainterPath>
#include <QtGui/QTransform>

#include <memory>
#include <optional>

class SVGGroup;
class SVGDefinition;
class SVGLinearGradient;
class SVGRadialGradient;

// Base of every drawable SVG element: the presentation attributes (fill, stroke, opacities,
// stroke width, cap, join, transform), their resolution through the chain of parent groups,
// and the drawing of an outline (fill first, then stroke) through a QPainter.
//
// Values an element does not set come from its parent group at each call. Opacities multiply
// down the tree (no group compositing). An element and its document are used by one thread at
// a time. Copies (copyWithZone) share the outline and get no parent until a group adopts them.
class SVGStandardElement : public SVGBasisElement {
 public:
  enum LineStyle : int { kInheritStyle = 3 };

  SVGStandardElement() = default;
  ~SVGStandardElement() override = default;

  // Reads style, stroke-width, stroke, fill, opacities, cap, join, transform. Always true.
  bool parseSVGElement(const SVGAttributes& attributes) override;
  // Fills then strokes the outline under the element's transform; nothing without an outline.
  // A fill or stroke whose set-up finds no paint is skipped.
  void drawInCGContext(QPainter& context) const override;
  // A copy of this element with no parent, sharing the outline.
  virtual std::unique_ptr<SVGStandardElement> copyWithZone() const;
  // The element's outline in its own coordinates; none here.
  virtual std::optional<QPainterPath> newCachedPath() const;
  // The bounds gradients use; the zero rectangle here.
  virtual QRectF boundingBox() const;

  // Resolved values (own, else the parent's, else the default).
  virtual bool fillForbidden() const;
  virtual bool strokeForbidden() const;
  virtual QColor fillColor() const;
  QColor strokeColor() const;
  virtual QString fillURL() const;
  QString strokeURL() const;
  virtual double fillOpacity() const;
  double strokeOpacity() const;
  std::optional<float> strokeWidth() const;
  int lineCapStyle() const;
  int lineJoinStyle() const;
  double opacityToDraw() const;
  // Own transform followed by the parent's (own acts first); own only after a "ref" item.
  QTransform transform() const;
  QTransform baseTransform() const;

  SVGGroup* superGroup() const { return superGroup_; }
  void setSuperGroup(SVGGroup* group) { superGroup_ = group; }  // not owned

  // Sets the painter's brush (pen) for this element; `preferred`, when valid, replaces the own
  // or inherited colour. False when no paint applies (own "none", no colour, alpha 0 or less).
  bool setFillStyleForContext(QPainter& context, const QColor& preferred) const;
  bool setStrokeStyleForContext(QPainter& context, const QColor& preferred) const;
  // Fill `outline` with a gradient; false (nothing drawn) without stops.
  bool fillPathWithLinearGradientInContext(const QPainterPath& outline,
                                           const SVGLinearGradient* gradient,
                                           QPainter& context) const;
  bool fillPathWithRadialGradientInContext(const QPainterPath& outline,
                                           const SVGRadialGradient* gradient,
                                           QPainter& context) const;
  // Strokes `outline` with the painter's pen, its curves flattened finely enough for the device.
  static void strokeOutlineInContext(const QPainterPath& outline, QPainter& context);
  // The definition of that name in the parent's groups; null without parent or definition.
  virtual const SVGDefinition* defObjectForKey(const QString& name) const;

  // Only the characters of "0123456789.-+", in order; null for null or empty text.
  static QString clearNumberString(const QString& text);
  void parseTransformString(const QString& text);
  void parseSingleTransform(const QString& item);
  // `attributes` with the declarations of its "style" attribute entered over them (untrimmed).
  static SVGAttributes attributesWithStyle(const SVGAttributes& attributes);

  // Own fields, as read.
  const QTransform& affineTransform() const { return affineTransform_; }
  void setPrivateAffineTransform(const QTransform& t) { affineTransform_ = t; }
  bool hasRefTransform() const { return hasRefTransform_; }
  double opacity() const { return opacity_; }
  bool ownFillForbidden() const { return fillForbidden_; }
  bool ownStrokeForbidden() const { return strokeForbidden_; }
  const QColor& ownFillColor() const { return fillColor_; }
  const QColor& ownStrokeColor() const { return strokeColor_; }
  const QString& ownFillURL() const { return fillURL_; }
  double ownFillOpacity() const { return fillOpacity_; }
  void setPrivateStrokeColor(const QColor& color) { strokeColor_ = color; }
  void setPrivateFillColor(const QColor& color) { fillColor_ = color; }

 protected:
  SVGStandardElement(const SVGStandardElement& other);
  // The outline, built on first use and kept (shared by copies).
  const std::optional<QPainterPath>& cachedPath() const;
  void setPrivateCachedPath(std::optional<QPainterPath> path) { cachedPath_ = std::move(path); }
  // The colour a set-up puts on the painter, or invalid when none applies.
  QColor paintColor(bool forbidden, const QColor& preferred, const QColor& own, bool hasParent,
                    double alpha, bool stroke) const;

 private:
  bool strokeForbidden_ = false;
  QColor strokeColor_;
  double strokeOpacity_ = -1.0;
  QString strokeURL_;
  bool fillForbidden_ = false;
  QColor fillColor_;
  double fillOpacity_ = -1.0;
  QString fillURL_;
  bool inheritOpacity_ = false;
  double opacity_ = 1.0;
  std::optional<float> strokeWidth_;
  int lineCapStyle_ = kInheritStyle;
  int lineJoinStyle_ = 0;
  bool hasRefTransform_ = false;
  QTransform affineTransform_;
  SVGGroup* superGroup_ = nullptr;
  mutable std::optional<QPainterPath> cachedPath_;
};
