#pragma once

#include "Typesetter.h"

#include <QtCore/QRectF>
#include <QtCore/QString>
#include <QtGui/QColor>
#include <QtGui/QFont>

#include <vector>

class QPainter;

// Text of the drawing library: plain strings drawn into a rectangle of the current platform
// graphics context (font, colour, alignment 0 left / 1 centre / 2 right, word wrap 0 words /
// 1 characters / 2 clip / 3 head / 4 tail / 5 middle truncation, maximum line height), through a
// process-wide cache of attributes keyed by the values of font, colour and layout (guarded by a
// lock); attributed strings (kvp::Typesetter: text, font, colour) broken into lines, measured and
// drawn into a y-up painter; embossed text; sizes; text set glyph by glyph along an arc.
class BRDrawing_StringDrawingHelper {
 public:
  // The attributes of one cache entry.
  struct Attributes {
    QFont font;
    float maximumLineHeight = 0;
    int alignment = 0;
    int wordWrap = 0;
    QColor color;  // invalid: the default text colour (black)
  };

  BRDrawing_StringDrawingHelper() = delete;

  static void drawStringInRectWithPlattformFont(const QString& text, const QRectF& rect,
                                                const QFont& font);
  static void drawStringInRectWithPlattformFontWithAlignment(const QString& text,
                                                             const QRectF& rect, const QFont& font,
                                                             int alignment);
  static void drawStringInRectWithPlattformFontWithAlignmentWithWordWrap(
      const QString& text, const QRectF& rect, const QFont& font, int alignment, int wordWrap);
  static void drawStringInRectWithPlattformFontWithPlattformColorWithAlignmentWithWordWrap(
      const QString& text, const QRectF& rect, const QFont& font, const QColor& color,
      int alignment, int wordWrap);
  static void
  drawStringInRectWithPlattformFontWithPlattformColorWithAlignmentWithWordWrapAndMaximumLineHeight(
      const QString& text, const QRectF& rect, const QFont& font, const QColor& color,
      int alignment, int wordWrap, float maximumLineHeight);
  // The cached attributes for these values (created on first use).
  static Attributes attributesFor(const QFont& font, float maximumLineHeight, int alignment,
                                  int wordWrap, const QColor& color);
  static size_t attributesCacheCount();

  // ---- Attributed strings ------------------------------------------------------------------
  static std::vector<kvp::Typesetter::Line>
  createArrayWithCTLinesFromTypesetterWidthAttributedStringForWidth(
      const kvp::Typesetter& typesetter, float width);
  static int heightOfAttributedStringForWidthInContext(const kvp::Typesetter& string, int width);
  static void drawAttributedStringInRectAndAlignmentInContext(const kvp::Typesetter& string,
                                                              const QRectF& rect, int alignment,
                                                              QPainter& context);

  // ---- Emboss --------------------------------------------------------------------------------
  // Black (white) text with a one-point light (dark) edge below (above) it on screen; PDF and
  // print output get the plain text.
  static void
  drawBlackEmbossedStringInRectWithPlattformFontWithAlignmentWithWordWrapWithEmbossStrengthWithOpacityAndMaximumLineHeight(
      const QString& text, const QRectF& rect, const QFont& font, int alignment, int wordWrap,
      float strength = 0.75f, float opacity = 1.0f, float maximumLineHeight = 0);
  static void
  drawWhiteEmbossedStringInRectWithPlattformFontWithAlignmentWithWordWrapWithEmbossStrengthWithOpacityAndMaximumLineHeight(
      const QString& text, const QRectF& rect, const QFont& font, int alignment, int wordWrap,
      float strength = 0.75f, float opacity = 1.0f, float maximumLineHeight = 0);

  // ---- Measure -------------------------------------------------------------------------------
  static QSizeF sizeOfStringWithPlattformFont(const QString& text, const QFont& font);
  static QSizeF sizeOfStringWithPlattformFontConstrainedToSize(const QString& text,
                                                               const QFont& font,
                                                               const QSizeF& size);
  static QSizeF sizeOfStringWithPlattformFontAndMaximumLineHeightConstrainedToSize(
      const QString& text, const QFont& font, float maximumLineHeight, const QSizeF& size);

  // ---- String on an arc ----------------------------------------------------------------------
  // The arc length for the angles (degrees), negative when the end lies below the start.
  static float arcLineWidth(float startAngle, float endAngle, float radius);
  static int heightOfAttribtedStringOnArcWithStartAngleToEndAngleWithRadiusAndFlippedInContext(
      const kvp::Typesetter& string, float startAngle, float endAngle, float radius, bool flipped);
  static void drawAttributedStringOnArcWithStartAngleToEndAngleWithRadiusAndFlippedInContext(
      const kvp::Typesetter& string, float startAngle, float endAngle, float radius, bool flipped,
      QPainter& context);
  // Draws the lines 14 apart around the radius; returns the radii the lines were set at.
  static std::vector<float>
  drawAttributedStringOnArcWithStartAngleToEndAngleWithRadiusAndMaxRadiusAndMinRadiusAndFlippedInContext(
      const kvp::Typesetter& string, float startAngle, float endAngle, float radius,
      float maxRadius, float minRadius, bool flipped, QPainter& context);
};
