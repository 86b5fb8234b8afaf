#pragma once

#include "SVGStandardElement.h"

#include <QtGui/QFont>

#include <vector>

class SVGTextTSpan;

// A "text" element: one line of text whose line box has its top-left corner at
// (x, y − font_size), in the font family it names at `font_size` user units, followed by its
// spans drawn in its coordinates. Anchoring, per-character offsets and spacing are not read.
class SVGText : public SVGStandardElement {
 public:
  SVGText();
  ~SVGText() override;

  // Reads "font-size", "font-family" (single quotes stripped), "x" and "y" (both or neither)
  // and the base attributes. Always true.
  bool parseSVGElement(const SVGAttributes& attributes) override;
  void drawInCGContext(QPainter& context) const override;
  std::unique_ptr<SVGStandardElement> copyWithZone() const override;

  // Attaches `span` (null ignored) as the last span of this text; returns it (not owned).
  SVGTextTSpan* add_tSpan_object(std::unique_ptr<SVGTextTSpan> span);
  const SVGDefinition* defObjectForKey(const QString& name) const override;
  // The text colour: the first stop of a referenced gradient, a referenced solid colour, else
  // the fill colour, with alpha replaced by fillOpacity × opacityToDraw when below 1; invalid
  // when the fill is forbidden, there is no colour or the alpha is negative.
  QColor colorForText() const;
  // The font drawing uses: the named family when the font system has it exactly, else the
  // system font, at `font_size` user units on a device of `dpi` dots per inch.
  QFont fontToDraw(double dpi) const;

  QString text() const { return text_; }
  void setText(const QString& text) { text_ = text; }
  QPointF position() const { return position_; }
  double font_size() const { return font_size_; }
  QString font_family_name() const { return font_family_name_; }
  const std::vector<std::unique_ptr<SVGTextTSpan>>& tSpanObjects() const { return tSpanObjects_; }

 protected:
  SVGText(const SVGText& other);
  void copyTextContentFrom(const SVGText& other);

 private:
  QString text_;
  QPointF position_;
  double font_size_ = 12.0;
  QString font_family_name_;
  std::vector<std::unique_ptr<SVGTextTSpan>> tSpanObjects_;
  // The font of the last drawing and the resolution it was made for (built once per device
  // resolution; the family lookup is the costly part).
  mutable std::optional<QFont> cachedFont_;
  mutable double cachedFontDpi_ = 0.0;
};
