/*
 * Breaks text into lines, measures them and draws them. A caller asks suggestLineBreak for a
 * length, passes it to lineAt for the metrics, may shorten the result with truncatedLine and hands
 * it to drawLine. Character positions index the whole text, and ink rectangles are turned to y-up
 * here.
 */
#include "Typesetter.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>
#include <QtGui/QTextLayout>

#include <algorithm>
#include <cmath>

namespace kvp {

namespace {
// Qt's layout keeps widths in 26.6 fixed point: larger widths are treated as unlimited.
constexpr double kUnlimited = 1.0e6;

bool isBreakChar(QChar c) { return c == QLatin1Char('\n') || c == QChar::LineSeparator; }
}  // namespace

Typesetter::Typesetter(const QString& text, const QFont& font, const QColor& color)
    : text_(text), font_(font), color_(color) {}

int Typesetter::suggestLineBreak(int start, double width) const {
  const int n = static_cast<int>(text_.size());
  if (start < 0 || start >= n) return 0;
  // The line never runs past the next line feed.
  int end = start;
  while (end < n && !isBreakChar(text_[end])) ++end;
  // Counts the line feed into the line: in "ab\ncd" from 0, end is 2 and hard is 3. The last line
  // may have none to count.
  const int hard = end < n ? end + 1 - start : end - start;
  // One character rather than none, so that a caller advancing by the result still reaches the end
  // of the text.
  if (std::isnan(width) || width <= 0) return 1;
  if (width >= kUnlimited) return hard;
  QString part = text_.mid(start, end - start);
  if (part.isEmpty()) return hard;
  QTextLayout layout(part, font_);
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  layout.beginLayout();
  QTextLine line = layout.createLine();
  int length = part.size();
  if (line.isValid()) {
    line.setLineWidth(width);
    length = line.textLength();
  }
  layout.endLayout();
  // A part that fits whole takes its line feed along; otherwise the break lies inside the part.
  if (length >= part.size()) return hard;
  return std::max(1, length);
}

Typesetter::Line Typesetter::lineAt(int start, int length) const {
  const int n = static_cast<int>(text_.size());
  start = std::clamp(start, 0, n);
  length = std::clamp(length, 0, n - start);
  Line line;
  line.start = start;
  line.length = length;
  QString drawn = text_.mid(start, length);
  while (!drawn.isEmpty() && isBreakChar(drawn.back())) drawn.chop(1);
  line.text = drawn;
  QFontMetricsF metrics(font_);
  line.width = drawn.isEmpty() ? 0.0 : metrics.horizontalAdvance(drawn);
  line.ascent = metrics.ascent();
  line.descent = metrics.descent();
  line.leading = std::max(0.0, metrics.leading());
  if (!drawn.trimmed().isEmpty()) {
    const QRectF ink = metrics.tightBoundingRect(drawn);
    // Qt's rectangle counts y downwards from the baseline: a top of -8 and a bottom of 2 become a
    // y of -2 and a height of 10, reaching up to 8.
    line.inkBounds = QRectF(ink.left(), -ink.bottom(), ink.width(), ink.height());
  }
  return line;
}

Typesetter::Line Typesetter::truncatedLine(const Line& line, double width,
                                           const QString& token) const {
  if (line.width <= width) return line;
  QFontMetricsF metrics(font_);
  const double tokenWidth = metrics.horizontalAdvance(token);
  // The longest prefix that leaves room for the token.
  int lo = 0;
  int hi = static_cast<int>(line.text.size());
  while (lo < hi) {
    // Rounded up so that the search ends: with lo 3 and hi 4, rounding down would give 3 again and
    // lo = mid would change nothing.
    const int mid = (lo + hi + 1) / 2;
    if (metrics.horizontalAdvance(line.text.left(mid)) + tokenWidth <= width)
      lo = mid;
    else
      hi = mid - 1;
  }
  // The copy keeps start and length, which still describe the uncut range of the text; the drawn
  // text, width and ink change.
  Line cut = line;
  cut.text = line.text.left(lo) + token;
  cut.width = metrics.horizontalAdvance(cut.text);
  const QRectF ink = metrics.tightBoundingRect(cut.text);
  cut.inkBounds = QRectF(ink.left(), -ink.bottom(), ink.width(), ink.height());
  return cut;
}

void Typesetter::drawLine(QPainter& painter, const Line& line, const QPointF& origin,
                          const QColor& color) const {
  if (line.text.isEmpty()) return;
  painter.save();
  painter.translate(origin);
  // Undoes the painter's y-up flip around the baseline; without it the glyphs would stand on their
  // heads.
  painter.scale(1, -1);
  painter.setFont(font_);
  QColor c = color.isValid() ? color : (color_.isValid() ? color_ : QColor(Qt::black));
  painter.setPen(c);
  painter.drawText(QPointF(0, 0), line.text);
  painter.restore();
}

}  // namespace kvp
