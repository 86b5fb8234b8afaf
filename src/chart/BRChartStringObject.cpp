/*
 * Measures and draws a chart text, building the typesetter on first use and keeping it until text,
 * font, colour or zoom changes. The setters drop the cached typesetter and size and raise
 * needsLayout_; updateLayout then asks for one redraw however many setters ran. Measuring and
 * drawing both walk the text line by line and add the same extra unit below each line, so the two
 * loops must change together.
 */
#include "BRChartStringObject.h"

#include "FontTable.h"
#include "Layer.h"
#include "Typesetter.h"

#include <QtGui/QPainter>

#include <cfloat>
#include <cmath>

BRChartStringObject::BRChartStringObject() {
  useDrawLayerMethod_ = true;
  // The text is centred in the bounds, so a resize has to redraw it even when no setter ran.
  layer()->setNeedsDisplayOnBoundsChange(true);
}

BRChartStringObject::~BRChartStringObject() = default;

QFont BRChartStringObject::attributesFont() const {
  if (zoomedFont_) return *zoomedFont_;
  if (font_) return *font_;
  return kvp::FontTable::systemFont(12 * zoomfactor_);
}

void BRChartStringObject::resetAttributes() {
  typesetter_.reset();
  sizeComputed_ = false;
}

const kvp::Typesetter* BRChartStringObject::typesetterRef() {
  if (text_.isNull()) return nullptr;
  if (!typesetter_)
    typesetter_ = std::make_unique<kvp::Typesetter>(text_, attributesFont(), color_);
  return typesetter_.get();
}

QSizeF BRChartStringObject::neededSize() {
  if (sizeComputed_) return neededSize_;
  const kvp::Typesetter* setter = typesetterRef();
  // The zero size for missing text is not marked as computed, so the next call looks at the text
  // again.
  if (!setter) return QSizeF(0, 0);
  const QSizeF size = sizeOfAttributedStringForWidth(*setter, DBL_MAX, 0);
  // Narrowing to float before rounding up removes tiny double excesses: 12.0000000001 becomes 12
  // and stays 12 instead of growing to 13.
  neededSize_ = QSizeF(std::ceil(static_cast<float>(size.width())),
                       std::ceil(static_cast<float>(size.height())));
  sizeComputed_ = true;
  return neededSize_;
}

void BRChartStringObject::setText(const QString& text) {
  // QString treats a null and an empty string as equal, so the null state is compared too; it
  // decides whether typesetterRef returns a typesetter at all.
  if (text == text_ && text.isNull() == text_.isNull()) return;
  text_ = text;
  typesetter_.reset();
  sizeComputed_ = false;
  needsLayout_ = true;
}

void BRChartStringObject::updatedZoomedFont() {
  zoomedFont_.reset();
  resetAttributes();
  // At zoom 1 zoomedFont_ stays empty and attributesFont falls back to font_. A font of size 10 at
  // zoom 1.5 gets a zoomed copy of size 15.
  if (font_ && zoomfactor_ != 1.0)
    zoomedFont_ =
        kvp::FontTable::fontWithSize(*font_, kvp::FontTable::fontSize(*font_) * zoomfactor_);
}

void BRChartStringObject::setFont(const QFont& font) {
  if (font_ && *font_ == font && kvp::FontTable::fontName(*font_) == kvp::FontTable::fontName(font))
    return;
  font_ = font;
  updatedZoomedFont();
  sizeComputed_ = false;
  needsLayout_ = true;
}

void BRChartStringObject::updateLayout() {
  if (!needsLayout_) return;
  setNeedsDisplay();
  needsLayout_ = false;
}

void BRChartStringObject::setColor(const QColor& color) {
  if (color == color_) return;
  color_ = color;
  resetAttributes();
  needsLayout_ = true;
}

void BRChartStringObject::setZoomfactor(double zoom) {
  if (zoom == zoomfactor_) return;
  zoomfactor_ = zoom;
  updatedZoomedFont();
  sizeComputed_ = false;
  needsLayout_ = true;
}

void BRChartStringObject::drawContentWithModeAndZoomFactorInContext(int, float, QPainter& context) {
  if (text_.isNull()) return;
  context.save();
  renderAttributedStringInRect(context, layer()->bounds());
  context.restore();
}

QSizeF BRChartStringObject::sizeOfAttributedStringForWidth(const kvp::Typesetter& setter,
                                                           double width, double indentation) {
  double w = 0, h = 0;
  const int length = static_cast<int>(setter.text().size());
  int p = 0;
  while (p < length) {
    double available = width;
    if (p == 0 && indentation > 0)
      available = width - indentation;
    else if (p > 0 && indentation < 0)
      available = width + indentation;
    const int n = setter.suggestLineBreak(p, std::ceil(static_cast<float>(available)));
    // Spaces and line feeds at the end of a line do not count towards its width, though p still
    // moves past them.
    int kept = n;
    while (kept > 0 && (setter.text()[p + kept - 1] == QLatin1Char(' ') ||
                        setter.text()[p + kept - 1] == QLatin1Char('\n')))
      --kept;
    // A line of nothing but such characters is measured by its first one, which gives it a height,
    // while its width counts as 0.
    const bool blank = kept == 0;
    const kvp::Typesetter::Line line = setter.lineAt(p, blank ? 1 : kept);
    double lw = blank ? 0.0 : line.width;
    if (p == 0 && indentation > 0)
      lw += indentation;
    else if (p > 0 && indentation < 0)
      lw -= indentation;
    h += line.ascent + line.descent + line.leading + 1;
    w = std::max(w, lw);
    // Moving on by at least one character keeps the loop from standing still when the suggested
    // break is 0.
    p += std::max(1, n);
  }
  return QSizeF(w, h);
}

// The longest word is the maximum of the widths found and the value already stored, so the caller
// must initialise that output. Either output pointer may be null.
void BRChartStringObject::widthOfAttributedString(const kvp::Typesetter& setter, double indentation,
                                                  double* longestWordWidth, double* completeWidth) {
  const QString& text = setter.text();
  const kvp::Typesetter::Line whole = setter.lineAt(0, static_cast<int>(text.size()));
  if (longestWordWidth) {
    int start = 0;
    bool first = true;
    for (int i = 0; i <= text.size(); ++i) {
      const bool sep = i == text.size() || text[i].isSpace();
      if (!sep) continue;
      double wordWidth = setter.lineAt(start, i - start).width;
      if (first && indentation > 0) wordWidth += indentation;
      if (!first && indentation < 0) wordWidth -= indentation;
      *longestWordWidth = std::max(*longestWordWidth, wordWidth);
      first = false;
      start = i;  // a word is measured from the separator before it
    }
  }
  if (completeWidth) *completeWidth = whole.width + (indentation > 0 ? indentation : 0);
}

void BRChartStringObject::renderAttributedStringInRect(QPainter& context, const QRectF& rect) {
  if (!sizeComputed_) neededSize();
  const kvp::Typesetter* setter = typesetterRef();
  if (!setter || setter->text().isEmpty()) return;
  // Lines are placed from the largest y towards smaller values, so the first line is the upper one
  // where y grows upwards. In a rect from 0 to 40, with ascent 10, descent 3 and no leading, the
  // baselines are 30 and 16.
  double baseline = rect.y() + rect.height();
  const int length = static_cast<int>(setter->text().size());
  int p = 0;
  while (p < length) {
    const int n = std::max(1, setter->suggestLineBreak(p, DBL_MAX));
    kvp::Typesetter::Line line = setter->lineAt(p, n);
    if (line.width > rect.width())
      line = setter->truncatedLine(line, rect.width(), QString(QChar(0x2026)));
    const double x = std::round((rect.width() - line.width) * 0.5 + rect.x());
    baseline -= line.ascent;
    setter->drawLine(context, line, QPointF(x, baseline), color_);
    baseline -= line.descent + line.leading + 1;
    p += n;
  }
}
