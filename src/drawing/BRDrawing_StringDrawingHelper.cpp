/*
 * Draws and measures text. Plain strings are broken into lines by one routine and painted top-down
 * through the painter of the current graphics context; their drawing overloads fill in defaults
 * and end in a single function. Typesetter strings are cut into lines by the typesetter and
 * painted on a painter the caller passes, in a rectangle or glyph by glyph along an arc. Measuring
 * shares the line breaking of the matching drawing code. The one piece of shared state is a cache
 * of text attributes, used under a lock.
 */
#include "BRDrawing_StringDrawingHelper.h"

#include "FontTable.h"
#include "GraphicsContext.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>

#include <cfloat>
#include <cmath>
#include <map>
#include <mutex>

namespace {

std::mutex& cacheLock() {
  static std::mutex lock;
  return lock;
}

// The cache: keys are the values of font, colour and layout, so two fonts or colours never share
// an entry.
std::map<QString, BRDrawing_StringDrawingHelper::Attributes>& cache() {
  // Callers must hold cacheLock() while they use the map or an iterator into it. Entries are never
  // erased, so the map grows with each new combination of values.
  static std::map<QString, BRDrawing_StringDrawingHelper::Attributes> entries;
  return entries;
}

// The width is the advance of the text as drawn, after eliding or trimming, so alignment and
// measuring agree with what is painted.
struct TextLine {
  QString text;
  double width;
};

// The maximum can lower the natural height but not raise it: with a natural height of 15, a
// maximum of 12 gives 12 and a maximum of 20 gives 15. Zero or less means no limit, and negative
// leading counts as zero.
double lineHeightOf(const QFont& font, float maximumLineHeight) {
  const QFontMetricsF m(font);
  const double natural = m.ascent() + m.descent() + std::max(0.0, m.leading());
  return maximumLineHeight > 0 ? std::min<double>(natural, maximumLineHeight) : natural;
}

// Lines of a plain string for a width, by the word-wrap mode.
std::vector<TextLine> breakLines(const QString& text, const QFont& font, double width,
                                 int wordWrap) {
  const QFontMetricsF m(font);
  std::vector<TextLine> lines;
  // Splitting keeps empty parts, so "a\n\nb" gives three paragraphs and a trailing newline adds a
  // blank line at the end.
  const QStringList paragraphs = text.split(QLatin1Char('\n'));
  for (const QString& paragraph : paragraphs) {
    // Modes 2 to 5 keep a paragraph on one line: 2 leaves it whole for the clip in drawLines to
    // cut, while 3, 4 and 5 elide at the left, right and middle. Mode 1 wraps between characters,
    // and any other value uses the typesetter's breaks.
    if (wordWrap >= 2 && wordWrap <= 5) {
      QString line = paragraph;
      if (wordWrap != 2 && m.horizontalAdvance(line) > width) {
        const Qt::TextElideMode mode = wordWrap == 3   ? Qt::ElideLeft
                                       : wordWrap == 4 ? Qt::ElideRight
                                                       : Qt::ElideMiddle;
        line = m.elidedText(line, mode, width);
      }
      lines.push_back({line, m.horizontalAdvance(line)});
      continue;
    }
    // The loop below would add nothing for an empty paragraph, and the blank line would be lost
    // from both drawing and height.
    if (paragraph.isEmpty()) {
      lines.push_back({QString(), 0});
      continue;
    }
    const kvp::Typesetter setter(paragraph, font);
    int p = 0;
    while (p < paragraph.size()) {
      int n;
      if (wordWrap == 1) {  // at character boundaries
        // One character is taken even if it is wider than the line. With characters 10 wide and a
        // width of 35, n grows to 3, because a fourth would reach 40.
        n = 1;
        while (p + n < paragraph.size() && m.horizontalAdvance(paragraph.mid(p, n + 1)) <= width)
          ++n;
      } else {
        n = setter.suggestLineBreak(p, width);
      }
      // Trailing spaces are dropped so that they don't push centred or right-aligned text to the
      // left. The position still advances by the untrimmed n, so they don't reappear on the next
      // line.
      QString line = paragraph.mid(p, n);
      while (line.endsWith(QLatin1Char(' '))) line.chop(1);
      lines.push_back({line, m.horizontalAdvance(line)});
      // Advancing by at least one character keeps the loop from standing still if the suggested
      // break is 0.
      p += std::max(1, n);
    }
  }
  return lines;
}

// Draws lines top-down into `rect` of a y-down painter.
void drawLines(QPainter& p, const std::vector<TextLine>& lines, const QRectF& rect,
               const QFont& font, double lineHeight, int alignment, const QColor& color) {
  const QFontMetricsF m(font);
  p.save();
  p.setClipRect(rect, Qt::IntersectClip);
  p.setFont(font);
  p.setPen(color.isValid() ? color : QColor(Qt::black));
  double top = rect.y();
  for (const TextLine& line : lines) {
    // Alignment 1 centres, 2 sets right and any other value sets left. In a width of 100, a line
    // of 60 is offset by 20 or 40; a centred line of 120 is offset by -10 and clipped at both
    // sides.
    double x = rect.x();
    if (alignment == 1)
      x = rect.x() + (rect.width() - line.width) / 2;
    else if (alignment == 2)
      x = rect.x() + rect.width() - line.width;
    // QPainter takes the baseline here, hence the ascent. A capped line height moves later lines
    // closer together but leaves the first baseline where it is.
    p.drawText(QPointF(x, top + m.ascent()), line.text);
    top += lineHeight;
  }
  p.restore();
}

// A rectangle with zero width and height counts as nothing, so a union can start from QRectF()
// without pulling in the origin.
QRectF unite(const QRectF& a, const QRectF& b) {
  if (a.isNull()) return b;
  if (b.isNull()) return a;
  return a.united(b);
}

}  // namespace

BRDrawing_StringDrawingHelper::Attributes BRDrawing_StringDrawingHelper::attributesFor(
    const QFont& font, float maximumLineHeight, int alignment, int wordWrap, const QColor& color) {
  // The 64-bit colour value keeps apart colours that would be equal at 8 bits per channel, and the
  // spec separates the same colour given as RGB and as HSV. An invalid colour has its own key,
  // since it is drawn as black later.
  const QString key = kvp::FontTable::fontName(font) + QLatin1Char('|') + font.toString() +
                      QString::asprintf("|%f|%d|%d|", maximumLineHeight, alignment, wordWrap) +
                      (color.isValid() ? QString::number(color.rgba64(), 16) + QLatin1Char('/') +
                                             QString::number(static_cast<int>(color.spec()))
                                       : QStringLiteral("none"));
  // The lock spans lookup and insertion, and the result is copied out before it is released, so
  // callers hold no reference into the map.
  std::lock_guard<std::mutex> lock(cacheLock());
  auto it = cache().find(key);
  if (it != cache().end()) return it->second;
  Attributes attributes{font, maximumLineHeight, alignment, wordWrap, color};
  cache().emplace(key, attributes);
  return attributes;
}

size_t BRDrawing_StringDrawingHelper::attributesCacheCount() {
  std::lock_guard<std::mutex> lock(cacheLock());
  return cache().size();
}

void BRDrawing_StringDrawingHelper::drawStringInRectWithPlattformFont(const QString& text,
                                                                      const QRectF& rect,
                                                                      const QFont& font) {
  // The defaults are an invalid colour, which drawLines turns into black, left alignment, wrapping
  // at the typesetter's breaks and no height limit.
  drawStringInRectWithPlattformFontWithPlattformColorWithAlignmentWithWordWrapAndMaximumLineHeight(
      text, rect, font, QColor(), 0, 0, 0);
}

void BRDrawing_StringDrawingHelper::drawStringInRectWithPlattformFontWithAlignment(
    const QString& text, const QRectF& rect, const QFont& font, int alignment) {
  drawStringInRectWithPlattformFontWithPlattformColorWithAlignmentWithWordWrapAndMaximumLineHeight(
      text, rect, font, QColor(), alignment, 0, 0);
}

void BRDrawing_StringDrawingHelper::drawStringInRectWithPlattformFontWithAlignmentWithWordWrap(
    const QString& text, const QRectF& rect, const QFont& font, int alignment, int wordWrap) {
  drawStringInRectWithPlattformFontWithPlattformColorWithAlignmentWithWordWrapAndMaximumLineHeight(
      text, rect, font, QColor(), alignment, wordWrap, 0);
}

void BRDrawing_StringDrawingHelper::
    drawStringInRectWithPlattformFontWithPlattformColorWithAlignmentWithWordWrap(
        const QString& text, const QRectF& rect, const QFont& font, const QColor& color,
        int alignment, int wordWrap) {
  drawStringInRectWithPlattformFontWithPlattformColorWithAlignmentWithWordWrapAndMaximumLineHeight(
      text, rect, font, color, alignment, wordWrap, 0);
}

void BRDrawing_StringDrawingHelper::
    drawStringInRectWithPlattformFontWithPlattformColorWithAlignmentWithWordWrapAndMaximumLineHeight(
        const QString& text, const QRectF& rect, const QFont& font, const QColor& color,
        int alignment, int wordWrap, float maximumLineHeight) {
  const kvp::GraphicsContext* context = kvp::GraphicsContext::current();
  // Returning here for an empty text also avoids adding a cache entry for it.
  if (!context || !context->painter() || text.isEmpty()) return;
  const Attributes a = attributesFor(font, maximumLineHeight, alignment, wordWrap, color);
  QPainter& p = *context->painter();
  p.save();
  // This replaces the painter's transform instead of adding to it; the restore at the end brings
  // the caller's back.
  p.setTransform(context->platformTransform());
  if (!context->isFlipped()) {
    // An unflipped (y-up) context: the first line at the rectangle's top, the text upright.
    p.translate(0, 2 * rect.y() + rect.height());
    // Together with the translation, y becomes 2 * rect.y + height - y, which maps the rectangle
    // onto itself upside down: for y 10 and height 20, 10 goes to 30 and 30 to 10. Scaling before
    // translating would mirror it to another place.
    p.scale(1, -1);
  }
  const std::vector<TextLine> lines = breakLines(text, a.font, rect.width(), a.wordWrap);
  drawLines(p, lines, rect, a.font, lineHeightOf(a.font, a.maximumLineHeight), a.alignment,
            a.color);
  p.restore();
}

std::vector<kvp::Typesetter::Line>
BRDrawing_StringDrawingHelper::createArrayWithCTLinesFromTypesetterWidthAttributedStringForWidth(
    const kvp::Typesetter& typesetter, float width) {
  std::vector<kvp::Typesetter::Line> lines;
  const int length = static_cast<int>(typesetter.text().size());
  int start = 0;
  while (start < length) {
    // Taking at least one character guarantees that the loop ends; the lines follow one another
    // without gaps.
    const int n = std::max(1, typesetter.suggestLineBreak(start, width));
    lines.push_back(typesetter.lineAt(start, n));
    start += n;
  }
  return lines;
}

int BRDrawing_StringDrawingHelper::heightOfAttributedStringForWidthInContext(
    const kvp::Typesetter& string, int width) {
  const auto lines = createArrayWithCTLinesFromTypesetterWidthAttributedStringForWidth(
      string, static_cast<float>(width));
  QRectF united;
  double y = 0;
  for (const auto& line : lines) {
    // Ink is stacked with a gap of 2 and each offset cut to a whole number. Two lines with ink
    // from -10 and height 12.5 give an offset of 14, a union from -10 to 16.5 and a result of 26.
    const QRectF bounds = line.inkBounds.translated(0, y);
    united = unite(united, bounds);
    y = std::trunc(y + line.inkBounds.height() + 2.0);
  }
  return static_cast<int>(united.height());
}

void BRDrawing_StringDrawingHelper::drawAttributedStringInRectAndAlignmentInContext(
    const kvp::Typesetter& string, const QRectF& rect, int alignment, QPainter& context) {
  context.save();
  context.scale(1, -1);
  const auto lines = createArrayWithCTLinesFromTypesetterWidthAttributedStringForWidth(
      string, static_cast<float>(rect.width()));
  float y = static_cast<float>(rect.y());
  double x = rect.x();
  for (const auto& line : lines) {
    const QRectF bounds = line.inkBounds;
    if (alignment == 0)
      x = rect.x();
    else if (alignment == 1)
      x = rect.x() + rect.width() / 2 - bounds.width() / 2;
    else if (alignment == 2)
      x = rect.x() + rect.width() - bounds.width();
    // The text position in the flipped space; each line is drawn upright in it.
    const QPointF origin(x, -(bounds.height() / 2 + y));
    // The second flip cancels the first for the glyphs, leaving just the position mirrored. With y
    // 100 and an ink height of 12, the origin is -106 in the flipped space, which is 106 for the
    // caller; the next line starts from y 114.
    context.save();
    context.translate(origin);
    context.scale(1, -1);
    string.drawLine(context, line, QPointF(0, 0));
    context.restore();
    // For other alignments x is not reset, so each line begins where the previous one ended.
    if (alignment < 0 || alignment > 2) x += line.width;
    y = static_cast<float>(y + bounds.height() + 2.0);
  }
  context.restore();
}

namespace {

void drawEmbossed(const QString& text, const QRectF& rect, const QFont& font, int alignment,
                  int wordWrap, float strength, float opacity, float maximumLineHeight,
                  bool white) {
  const kvp::GraphicsContext* context = kvp::GraphicsContext::current();
  if (!context || !context->painter()) return;
  QPainter& p = *context->painter();
  p.save();
  // The edge is painted first so that the text proper covers it, leaving a one-point rim. Strength
  // and opacity are used as alpha values and belong in the range 0 to 1.
  if (context->isDrawingToScreen() && strength > 0) {
    // The edge: the text again, one point down (black text) or up (white text) on the screen,
    // in the opposite shade at the strength's alpha.
    const QColor edge =
        white ? QColor::fromRgbF(0, 0, 0, strength) : QColor::fromRgbF(1, 1, 1, strength);
    const double screenDown = white ? -1.0 : 1.0;
    QRectF shifted = rect;
    // The sign changes with the context's direction: black text's edge moves by +1 when y runs
    // down and by -1 when y runs up, which is down on the screen in both cases.
    shifted.translate(0, context->isFlipped() ? screenDown : -screenDown);
    BRDrawing_StringDrawingHelper::
        drawStringInRectWithPlattformFontWithPlattformColorWithAlignmentWithWordWrapAndMaximumLineHeight(
            text, shifted, font, edge, alignment, wordWrap, maximumLineHeight);
  }
  const QColor color =
      white ? QColor::fromRgbF(1, 1, 1, opacity) : QColor::fromRgbF(0, 0, 0, opacity);
  BRDrawing_StringDrawingHelper::
      drawStringInRectWithPlattformFontWithPlattformColorWithAlignmentWithWordWrapAndMaximumLineHeight(
          text, rect, font, color, alignment, wordWrap, maximumLineHeight);
  p.restore();
}

}  // namespace

void BRDrawing_StringDrawingHelper::
    drawBlackEmbossedStringInRectWithPlattformFontWithAlignmentWithWordWrapWithEmbossStrengthWithOpacityAndMaximumLineHeight(
        const QString& text, const QRectF& rect, const QFont& font, int alignment, int wordWrap,
        float strength, float opacity, float maximumLineHeight) {
  drawEmbossed(text, rect, font, alignment, wordWrap, strength, opacity, maximumLineHeight, false);
}

void BRDrawing_StringDrawingHelper::
    drawWhiteEmbossedStringInRectWithPlattformFontWithAlignmentWithWordWrapWithEmbossStrengthWithOpacityAndMaximumLineHeight(
        const QString& text, const QRectF& rect, const QFont& font, int alignment, int wordWrap,
        float strength, float opacity, float maximumLineHeight) {
  drawEmbossed(text, rect, font, alignment, wordWrap, strength, opacity, maximumLineHeight, true);
}

QSizeF BRDrawing_StringDrawingHelper::sizeOfStringWithPlattformFont(const QString& text,
                                                                    const QFont& font) {
  return sizeOfStringWithPlattformFontConstrainedToSize(text, font, QSizeF(FLT_MAX, FLT_MAX));
}

QSizeF BRDrawing_StringDrawingHelper::sizeOfStringWithPlattformFontConstrainedToSize(
    const QString& text, const QFont& font, const QSizeF& size) {
  return sizeOfStringWithPlattformFontAndMaximumLineHeightConstrainedToSize(text, font, 0, size);
}

QSizeF
BRDrawing_StringDrawingHelper::sizeOfStringWithPlattformFontAndMaximumLineHeightConstrainedToSize(
    const QString& text, const QFont& font, float maximumLineHeight, const QSizeF& size) {
  // Without this, breakLines would return one blank line and an empty text would be one line high.
  if (text.isEmpty()) return QSizeF(0, 0);
  const std::vector<TextLine> lines = breakLines(text, font, size.width(), 0);
  double width = 0;
  for (const TextLine& line : lines) width = std::max(width, line.width);
  // Blank lines count towards the height. The height of the given size is not consulted, so the
  // result can exceed it.
  return QSizeF(width, lineHeightOf(font, maximumLineHeight) * static_cast<double>(lines.size()));
}

float BRDrawing_StringDrawingHelper::arcLineWidth(float a0, float a1, float r) {
  const float c = 2.0f * static_cast<float>(M_PI) * r;
  const float delta = a1 - a0;
  // A zero sweep must leave before the division by its size. Otherwise k is the arc length per
  // degree and the result keeps the sweep's sign: radius 100 from 0 to 90 degrees gives about 157.
  if (delta == 0) return 0;
  const float k = (std::fabs(delta) / 360.0f * c) / std::fabs(delta);
  return delta * k;
}

int BRDrawing_StringDrawingHelper::
    heightOfAttribtedStringOnArcWithStartAngleToEndAngleWithRadiusAndFlippedInContext(
        const kvp::Typesetter& string, float a0, float a1, float r, bool) {
  const auto lines = createArrayWithCTLinesFromTypesetterWidthAttributedStringForWidth(
      string, arcLineWidth(a0, a1, r));
  QRectF united;
  // The lines are united at a common origin without stacking, so this is the height of their
  // overlaid ink.
  for (const auto& line : lines) united = unite(united, line.inkBounds);
  return static_cast<int>(united.height());
}

void BRDrawing_StringDrawingHelper::
    drawAttributedStringOnArcWithStartAngleToEndAngleWithRadiusAndFlippedInContext(
        const kvp::Typesetter& string, float a0, float a1, float r, bool flipped,
        QPainter& context) {
  // FLT_MIN is the smallest normal positive float, practically 0, so the inner limit is the centre
  // of the circle.
  drawAttributedStringOnArcWithStartAngleToEndAngleWithRadiusAndMaxRadiusAndMinRadiusAndFlippedInContext(
      string, a0, a1, r, FLT_MAX, FLT_MIN, flipped, context);
}

std::vector<float> BRDrawing_StringDrawingHelper::
    drawAttributedStringOnArcWithStartAngleToEndAngleWithRadiusAndMaxRadiusAndMinRadiusAndFlippedInContext(
        const kvp::Typesetter& string, float a0, float a1, float r, float rMax, float rMin,
        bool flipped, QPainter& context) {
  std::vector<float> radii;
  const float c = 2.0f * static_cast<float>(M_PI) * r;
  const float delta = a1 - a0;
  const float k = delta == 0 ? 0.0f : (std::fabs(delta) / 360.0f * c) / std::fabs(delta);
  const float middle = a0 + delta / 2;
  const auto lines =
      createArrayWithCTLinesFromTypesetterWidthAttributedStringForWidth(string, delta * k);
  const size_t n = lines.size();
  // This also protects the division by k further down, which would be by zero for an empty sweep
  // or a zero radius.
  if (n == 0 || k == 0) return radii;
  // Lines lie 14 apart, so 7 per extra line spreads them around r, shifted by 3.5. Three lines
  // give m = 10.5 and, unflipped, radii of r + 10.5, r - 3.5 and r - 17.5.
  const float m = 7.0f * static_cast<float>(n - 1) - 3.5f;
  float rho;
  // Flipped text has its tops towards the centre, so its first line is the innermost and later
  // ones move outwards; unflipped text runs the other way. Here the starting radius is held 14
  // inside the limit on its own side, and the loop checks the opposite limit.
  if (flipped) {
    rho = r - m;
    if (rho - 14 < rMin) rho = rMin + 14;
  } else {
    rho = r + m;
    if (rho + 14 > rMax) rho = rMax - 14;
  }
  const QFontMetricsF metrics(string.font());
  const double middleRad = middle * M_PI / 180.0;
  for (const auto& line : lines) {
    radii.push_back(rho);
    const double W = line.inkBounds.width();
    double px = 0;
    for (QChar ch : line.text) {
      const QString glyph(ch);
      const double qx = px - W / 2, qy = 0 - rho;
      // The offset from the line's middle becomes an angle through k, which belongs to r and not
      // to rho. Every line therefore uses the same angle per point, and glyphs sit wider apart on
      // outer lines than on inner ones.
      const double a = qx / k * M_PI / 180.0;
      context.save();
      context.scale(1, -1);
      // After the flip, angles run counter-clockwise on a y-down painter. Flipped text advances
      // counter-clockwise and reads left to right at the bottom of the circle, around 270 degrees;
      // unflipped text advances clockwise and does so at the top, around 90. The translation moves
      // out by rho, and the quarter turn sets the baseline along the arc.
      if (flipped) {
        context.rotate((middleRad + a) * 180.0 / M_PI);
        context.translate(-qy, 0);
        context.rotate(90);
      } else {
        context.rotate((middleRad - a) * 180.0 / M_PI);
        context.translate(-qy, 0);
        context.rotate(-90);
      }
      // The glyph upright in this space, as Core Graphics shows glyphs: one more local flip.
      context.scale(1, -1);
      context.setFont(string.font());
      context.setPen(QColor::fromRgbF(0, 0, 0, 1));
      context.drawText(QPointF(0, 0), glyph);
      context.restore();
      px += metrics.horizontalAdvance(glyph);
    }
    if (flipped) {
      rho += 14;
      if (rho + 14 > rMax) break;
    } else {
      rho -= 14;
      // Remaining lines are dropped once the next would come too close to the limit, so the
      // returned radii cover just the lines drawn. With r 50, three lines, rMax 60 and rMin 20,
      // the start is 46 and the next radius, 32, already stops the loop.
      if (rho - 14 < rMin) break;
    }
  }
  return radii;
}
