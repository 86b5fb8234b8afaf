/*
 * Lays out, measures and draws text, lines, frames and images for a page through a painter that
 * the caller passes in. The wrapped and truncated strings go through one internal routine that
 * both measures and draws, so a size asked for without a painter comes from the same layout as the
 * drawing. The fitting methods build that layout themselves, count the whole lines that fit and
 * turn them into a range of the original text. This works because the text given to the layout has
 * the same length as the original. Strings in boxes bypass the layout and place each grapheme on a
 * fixed grid.
 */
#include "KvPrintHelper.h"

#include <QtCore/QTextBoundaryFinder>
#include <QtGui/QFontMetricsF>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QTextLayout>

#include <algorithm>
#include <cmath>
#include <limits>

#include "KvPrintAttributedString.h"

namespace {

constexpr int kWrapWords = 0;
// The one mode that is tested for; every other value wraps like kWrapWords.
constexpr int kTruncateTail = 4;

// Line breaks as the layout understands them; the length stays, so ranges keep their meaning.
QString layoutTextOf(const QString& text) {
  QString out = text;
  for (qsizetype i = 0; i < out.size(); ++i) {
    if (out[i] == QLatin1Char('\r')) {
      const bool pair = i + 1 < out.size() && out[i + 1] == QLatin1Char('\n');
      out[i] = QChar::LineSeparator;
      // The zero-width space stands in for the line feed of a pair, so one break results and the
      // offsets behind it hold. In "a\r\nb" the b stays at index 3; dropping the line feed would
      // shift each later colour range by one.
      if (pair) out[++i] = QChar(0x200B);
    } else if (out[i] == QLatin1Char('\n') || out[i] == QChar::ParagraphSeparator) {
      out[i] = QChar::LineSeparator;
    }
  }
  return out;
}

// A word-wrapped layout of the text at the width; each line keeps its position.
struct PrintTextLayout {
  // Runs the whole layout on construction. The lines read from it later refer to the layout, so
  // this object must outlive them.
  explicit PrintTextLayout(const QString& text, const QFont& font, double width, int alignment)
      : layout(layoutTextOf(text), font) {
    QTextOption option(Qt::Alignment(KvPrintHelper::qtAlignment(alignment)));
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    // Keeps the shaping results after endLayout, since the lines are measured and often drawn
    // right afterwards.
    layout.setCacheEnabled(true);
    layout.beginLayout();
    double y = 0;
    // A rectangle narrower than nothing counts as width 0.
    const double lineWidth = std::max(0.0, width);
    for (;;) {
      QTextLine line = layout.createLine();
      if (!line.isValid()) break;
      line.setLineWidth(lineWidth);
      line.setPosition(QPointF(0, y));
      y += line.height();
    }
    layout.endLayout();
  }
  QTextLayout layout;
};

// The width is that of the widest line's own text, not the layout width; the height is the bottom
// edge of the last line counted. Without lines both are 0.
QSizeF sizeOfLines(const QTextLayout& layout, int lineCount) {
  double width = 0;
  double height = 0;
  for (int i = 0; i < lineCount; ++i) {
    const QTextLine line = layout.lineAt(i);
    width = std::max(width, line.naturalTextWidth());
    height = line.y() + line.height();
  }
  return {width, height};
}

QString elidedLine(const QString& text, const QFont& font, double width) {
  QString flat = text;
  // The result must stay on a single line, so breaks become spaces; a carriage return and line
  // feed pair gives two.
  flat.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
  return QFontMetricsF(font).elidedText(flat, Qt::ElideRight, std::max(0.0, width));
}

// Draws (when a painter is given) and measures one text; lines below the rectangle stay undrawn.
QSizeF drawText(const QString& text, const QRectF& rect, QPainter* painter, const QFont& font,
                int alignment, int lineBreakMode, const QColor& color,
                const QList<KvPrintAttributedString::ColoredRange>& ranges = {}) {
  // Only a null text leaves here; an empty one that is not null goes on to be measured.
  if (text.isNull()) return {0, 0};
  if (lineBreakMode == kTruncateTail) {
    const QString line = elidedLine(text, font, rect.width());
    const QFontMetricsF metrics(font);
    const QSizeF size(metrics.horizontalAdvance(line), metrics.height());
    if (painter) {
      painter->save();
      painter->setFont(font);
      painter->setPen(color);
      painter->drawText(rect, KvPrintHelper::qtAlignment(alignment) | Qt::AlignTop, line);
      painter->restore();
    }
    return size;
  }
  PrintTextLayout text_(text, font, rect.width(), alignment);
  const int count = text_.layout.lineCount();
  // Covers all lines, including those the loop below leaves out, so the result can be higher than
  // the rectangle. With three lines of 12 points and a height of 30, two are drawn and the answer
  // is still 36.
  const QSizeF size = sizeOfLines(text_.layout, count);
  if (painter && count > 0) {
    painter->save();
    painter->setPen(color);
    QList<QTextLayout::FormatRange> formats;
    for (const auto& range : ranges) {
      QTextLayout::FormatRange format;
      // The ranges count in the original text and fit the layout text unchanged because
      // layoutTextOf keeps the length.
      format.start = int(range.location);
      format.length = int(range.length);
      format.format.setForeground(range.color);
      formats << format;
    }
    for (int i = 0; i < count; ++i) {
      const QTextLine line = text_.layout.lineAt(i);
      // The first line is always shown; the others only when they fit whole.
      if (i > 0 && line.y() + line.height() > rect.height() + 0.01) break;
      // A single line can be drawn alone only in the pen colour. Coloured ranges need the layout's
      // own draw, which handles all lines, so it is called once per line with a clip around that
      // line.
      if (formats.isEmpty()) {
        line.draw(painter, rect.topLeft());
      } else {
        // The clip is in the painter's coordinates.
        text_.layout.draw(painter, rect.topLeft(), formats,
                          QRectF(rect.x(), rect.y() + line.y(), rect.width(), line.height()));
      }
    }
    painter->restore();
  }
  return size;
}

}  // namespace

// Gives the horizontal flag only; a caller that needs a vertical one adds it.
int KvPrintHelper::qtAlignment(int alignment) {
  switch (alignment) {
    case 1:
      return Qt::AlignRight;
    case 2:
      return Qt::AlignHCenter;
    default:
      return Qt::AlignLeft;
  }
}

qsizetype KvPrintHelper::graphemeBoundaryAtOrBefore(const QString& text, qsizetype position) {
  position = std::clamp<qsizetype>(position, 0, text.size());
  // Both ends of the text are boundaries already and need no search.
  if (position == 0 || position == text.size()) return position;
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  finder.setPosition(position);
  if (finder.isAtBoundary()) return position;
  const qsizetype previous = finder.toPreviousBoundary();
  // The finder answers -1 when nothing lies before. For an e followed by a combining accent,
  // position 1 falls inside the pair and gives 0.
  return previous < 0 ? 0 : previous;
}

void KvPrintHelper::drawLineFromToSegmentedInContextThickness(const QPointF& from,
                                                              const QPointF& to, bool segmented,
                                                              QPainter* context, double thickness) {
  if (!context) return;
  context->save();
  // Flat caps keep each dash at its nominal length; square or round ones would eat into the gaps.
  // At a thickness of 0.5 the pattern is 4 and 4 line widths, which is 2 points each.
  QPen pen(Qt::black, thickness, Qt::SolidLine, Qt::FlatCap);
  // Qt counts dash lengths in line widths; these are 2 points on, 2 off.
  if (segmented && thickness > 0) pen.setDashPattern({2.0 / thickness, 2.0 / thickness});
  context->setPen(pen);
  context->setBrush(Qt::NoBrush);
  context->drawLine(from, to);
  context->restore();
}

void KvPrintHelper::drawPuncationLineFromToInContextThickness(const QPointF& from,
                                                              const QPointF& to, QPainter* context,
                                                              double thickness) {
  if (!context) return;
  context->save();
  QPen pen(Qt::black, thickness, Qt::SolidLine, Qt::FlatCap);
  // A zero thickness would divide by zero, so such a line stays solid.
  if (thickness > 0) {
    pen.setDashPattern({0.5 / thickness, 3.0 / thickness});
    // The offset also counts in line widths and skips the first point of the pattern: the 0.5
    // point dot and 0.5 of the gap. The line therefore opens with 2.5 points of space before its
    // first dot.
    pen.setDashOffset(1.0 / thickness);
  }
  context->setPen(pen);
  context->setBrush(Qt::NoBrush);
  context->drawLine(from, to);
  context->restore();
}

QSizeF KvPrintHelper::drawAttributedStringRectContext(const KvPrintAttributedString& text,
                                                      const QRectF& rect, QPainter* context) {
  // Unlike the plain string methods, this one answers 0 × 0 for an empty text as well as a null
  // one.
  if (text.text.isEmpty()) return {0, 0};
  return drawText(text.text, rect, context, text.font, text.alignment, text.lineBreakMode,
                  text.color, text.coloredRanges);
}

QSizeF KvPrintHelper::drawStringRectContextFontAlignmentLineBreakModeColor(
    const QString& text, const QRectF& rect, QPainter* context, const QFont& font, int alignment,
    int lineBreakMode, const std::optional<KvColor>& color) {
  return drawText(text, rect, context, font, alignment, lineBreakMode,
                  color ? color->systemColor() : QColor(Qt::black));
}

QSizeF KvPrintHelper::drawStringRectContextFontAlignmentLineBreakMode(
    const QString& text, const QRectF& rect, QPainter* context, const QFont& font, int alignment,
    int lineBreakMode) {
  return drawText(text, rect, context, font, alignment, lineBreakMode, Qt::black);
}

QSizeF KvPrintHelper::drawStringRectContextFontAlignment(const QString& text, const QRectF& rect,
                                                         QPainter* context, const QFont& font,
                                                         int alignment) {
  return drawText(text, rect, context, font, alignment, kWrapWords, Qt::black);
}

QSizeF KvPrintHelper::drawStringRectContextFontAlignmentUsesBoxesMaxBoxes(
    const QString& text, const QRectF& rect, QPainter* context, const QFont& font, int alignment,
    bool /*usesBoxes*/, qint64 maxBoxes) {
  // Guards the division below; no box means no width, but the row keeps its height.
  if (maxBoxes <= 0) return {0, rect.height()};
  const double box = rect.width() / double(maxBoxes);
  // Characters as the reader sees them: a combining sequence takes one box.
  QStringList characters;
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  qsizetype start = 0;
  // Each step ends one grapheme, and -1 after the last ends the loop.
  while (finder.toNextBoundary() >= 0) {
    const qsizetype end = finder.position();
    characters << text.mid(start, end - start);
    start = end;
  }
  const qsizetype c = characters.size();
  // The text starts on a box edge in every alignment. With 10 boxes of 10 points and 3 characters,
  // right alignment skips 7 boxes and starts at 70; centring skips 3, since the half box of 3.5 is
  // rounded down to stay on the grid.
  double x0 = rect.x();
  if (alignment == 1)
    x0 = rect.x() + double(maxBoxes - c) * box;
  else if (alignment == 2)
    x0 = rect.x() + std::floor(double(maxBoxes - c) / 2.0) * box;
  const QFontMetricsF metrics(font);
  if (context) {
    context->save();
    context->setFont(font);
    context->setPen(Qt::black);
  }
  for (qsizetype i = 0; i < c; ++i) {
    const double cw = metrics.horizontalAdvance(characters[i]);
    const double ch = metrics.height();
    // Half of the space left over goes before the character: one 6 points wide in a box of 10
    // starts 2 points in.
    const QRectF cell(x0 + double(i) * box + (box - cw) / 2.0,
                      rect.y() + (rect.height() - ch) / 2.0, cw, ch);
    if (context) context->drawText(cell, Qt::AlignLeft | Qt::AlignTop, characters[i]);
  }
  if (context) context->restore();
  return {double(c) * box, rect.height()};
}

QSizeF KvPrintHelper::sizeOfStringWidthFontLineBreakMode(const QString& text, double width,
                                                         const QFont& font, int lineBreakMode) {
  // The height is consulted only while drawing, so without a painter it cannot cut off lines; the
  // alignment does not affect the size either.
  return drawText(text, QRectF(0, 0, width, std::numeric_limits<double>::max()), nullptr, font, 0,
                  lineBreakMode, Qt::black);
}

QSizeF KvPrintHelper::sizeOfStringWidthFont(const QString& text, double width, const QFont& font) {
  return sizeOfStringWidthFontLineBreakMode(text, width, font, kWrapWords);
}

QSizeF KvPrintHelper::sizeOfStringMaxSizeFontAlignmentRangeFitSize(const QString& text,
                                                                   const QSizeF& maxSize,
                                                                   const QFont& font, int alignment,
                                                                   kvp::TextRange* range) {
  // Set before any return, so the caller's range is defined even when nothing fits.
  if (range) *range = {0, 0};
  if (text.isEmpty()) return {0, 0};
  PrintTextLayout layout(text, font, maxSize.width(), alignment);
  int fitting = 0;
  for (int i = 0; i < layout.layout.lineCount(); ++i) {
    const QTextLine line = layout.layout.lineAt(i);
    // Here the first line gets no exception, unlike in drawText: if it is too high, the range
    // stays empty. The 0.01 absorbs rounding in the summed heights.
    if (line.y() + line.height() > maxSize.height() + 0.01) break;
    fitting = i + 1;
  }
  if (fitting == 0) return {0, 0};
  const QTextLine last = layout.layout.lineAt(fitting - 1);
  // A line may break inside a word when the width is small, so the end is moved back to a whole
  // grapheme.
  const qsizetype end =
      graphemeBoundaryAtOrBefore(text, qsizetype(last.textStart()) + last.textLength());
  if (range) *range = {0, end};
  return sizeOfLines(layout.layout, fitting);
}

kvp::TextRange KvPrintHelper::stringRangeForSizeFontAlignment(const QString& text,
                                                              const QSizeF& size, const QFont& font,
                                                              int alignment) {
  const double h = size.height();
  if (h < 0) return {0, 0};
  double t = h;
  for (;;) {
    kvp::TextRange range;
    sizeOfStringMaxSizeFontAlignmentRangeFitSize(text, QSizeF(size.width(), t), font, alignment,
                                                 &range);
    // The cut piece is laid out again because it can be higher alone than within the full text,
    // for instance when it ends in a line break and gains an empty last line.
    const double m =
        sizeOfStringWidthFont(text.mid(range.location, range.length), size.width(), font).height();
    // A negative trial height fits no line, so the loop ends at the latest there with an empty
    // range. For a height of 30 the trials are 30, 20, 10, 0 and -10, while the comparison stays
    // with 30.
    if (m <= h || t < 0) return range;
    t -= 10;
  }
}

// Traces the outline clockwise from the top left. The radius should not exceed half the shorter
// side, or the straight edges run backwards.
void KvPrintHelper::drawRoundedPathWithRectRadiusContext(const QRectF& rect, double r,
                                                         QPainter* context) {
  if (!context) return;
  const double x = rect.x(), y = rect.y(), w = rect.width(), h = rect.height();
  QPainterPath path;
  path.moveTo(x + r, y);
  path.lineTo(x + w - r, y);
  // Both control points sit on the corner itself, so the curve is tighter than a circular arc:
  // with a radius of 8 its middle lies 1 point from each side instead of about 2.3.
  path.cubicTo(QPointF(x + w, y), QPointF(x + w, y), QPointF(x + w, y + r));
  path.lineTo(x + w, y + h - r);
  path.cubicTo(QPointF(x + w, y + h), QPointF(x + w, y + h), QPointF(x + w - r, y + h));
  path.lineTo(x + r, y + h);
  path.cubicTo(QPointF(x, y + h), QPointF(x, y + h), QPointF(x, y + h - r));
  path.lineTo(x, y + r);
  path.cubicTo(QPointF(x, y), QPointF(x, y), QPointF(x + r, y));
  path.closeSubpath();
  context->save();
  context->setPen(QPen(Qt::black, 0.05));
  context->setBrush(Qt::NoBrush);
  context->drawPath(path);
  context->restore();
}

// Stretches the image to fill the rectangle, whatever its proportions.
void KvPrintHelper::drawImageInRectContext(const QImage& image, const QRectF& rect,
                                           QPainter* context) {
  if (!context || image.isNull()) return;
  context->save();
  // Mode and opacity are set afresh so that the caller's painter settings cannot alter the
  // picture; transparent pixels let the page show through.
  context->setCompositionMode(QPainter::CompositionMode_SourceOver);
  context->setOpacity(1.0);
  context->drawImage(rect, image);
  context->restore();
}
