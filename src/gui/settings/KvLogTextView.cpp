/*
 * Shows a long text by laying out just the lines that are needed at the moment. prepare() records
 * where the lines start, setLines() takes the result over and resets selection, scroll position
 * and width, and painting and hit testing both go through layOutLine(), so drawn and clicked
 * columns agree. The vertical scroll bar counts lines, so its value is the index of the top line,
 * while the horizontal one counts pixels. The selection is a pair of indices into the whole text,
 * line breaks included, shared by mouse, keys and painting.
 */
#include "KvLogTextView.h"

#include <QtGui/QClipboard>
#include <QtGui/QFontMetricsF>
#include <QtGui/QGuiApplication>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QTextLayout>
#include <QtWidgets/QScrollBar>

#include <cmath>

namespace {

constexpr double kMargin = 4;

}  // namespace

KvLogTextView::Lines KvLogTextView::prepare(QString text) {
  Lines lines;
  lines.text = std::move(text);
  const QStringView all(lines.text);
  // Begins below zero so that even an empty first line becomes the longest: "\n" gives longest 0,
  // while an empty text leaves it at -1.
  qsizetype longestLength = -1;
  qsizetype start = 0;
  // A final line break ends the last line instead of starting an empty one.
  while (start < all.size()) {
    qsizetype end = all.indexOf(u'\n', start);
    if (end < 0) end = all.size();
    lines.starts.append(start);
    // On a tie the earlier line stays. "ab\ncde\n" gives the starts 0 and 3 and longest 1.
    if (end - start > longestLength) {
      longestLength = end - start;
      lines.longest = lines.starts.size() - 1;
    }
    start = end + 1;
  }
  return lines;
}

KvLogTextView::KvLogTextView(QWidget* parent) : QAbstractScrollArea(parent) {
  setFocusPolicy(Qt::StrongFocus);
  viewport()->setCursor(Qt::IBeamCursor);
  viewport()->setBackgroundRole(QPalette::Base);
  viewport()->setAutoFillBackground(true);
}

KvLogTextView::~KvLogTextView() = default;

void KvLogTextView::setLines(Lines lines) {
  lines_ = std::move(lines);
  anchor_ = cursor_ = 0;
  selecting_ = false;
  contentWidth_ = 0;
  // The line with the most characters need not be the widest in a proportional font, so this width
  // is a first estimate that paintEvent() raises.
  if (lines_.longest >= 0) {
    QTextLayout layout;
    layOutLine(layout, lines_.longest);
    contentWidth_ = layout.lineCount() > 0 ? layout.lineAt(0).naturalTextWidth() : 0;
  }
  verticalScrollBar()->setValue(0);
  horizontalScrollBar()->setValue(0);
  updateScrollBars();
  viewport()->update();
}

// Returns a view into lines_.text, valid until that text is replaced. For "ab\r\ncd\n" the starts
// are 0 and 4, and the two lines come out as "ab" and "cd".
QStringView KvLogTextView::lineText(qsizetype line) const {
  if (line < 0 || line >= lines_.starts.size()) return {};
  const qsizetype start = lines_.starts[line];
  // Up to the next line's break; the last line up to the end of the text, without a final break.
  qsizetype end =
      line + 1 < lines_.starts.size() ? lines_.starts[line + 1] - 1 : lines_.text.size();
  if (line + 1 == lines_.starts.size() && end > start && lines_.text.at(end - 1) == u'\n') --end;
  if (end > start && lines_.text.at(end - 1) == u'\r') --end;
  return QStringView(lines_.text).mid(start, std::max<qsizetype>(0, end - start));
}

// Rounded up to whole pixels. paintEvent() and indexAt() must use the same height, or clicks would
// land on other lines than those drawn.
double KvLogTextView::lineHeight() const { return std::ceil(QFontMetricsF(font()).lineSpacing()); }

void KvLogTextView::layOutLine(QTextLayout& layout, qsizetype line) const {
  layout.setText(lineText(line).toString());
  layout.setFont(font());
  QTextOption option;
  option.setWrapMode(QTextOption::NoWrap);
  option.setTabStopDistance(QFontMetricsF(font()).horizontalAdvance(QLatin1Char(' ')) * 8);
  layout.setTextOption(option);
  layout.setCacheEnabled(true);
  layout.beginLayout();
  // Without wrapping one layout line is enough; callers read lineAt(0) only, after checking
  // lineCount().
  QTextLine textLine = layout.createLine();
  if (textLine.isValid()) textLine.setPosition(QPointF(0, 0));
  layout.endLayout();
}

qsizetype KvLogTextView::firstVisibleLine() const { return verticalScrollBar()->value(); }

void KvLogTextView::updateScrollBars() {
  const double height = lineHeight();
  // Counts whole lines only, so the last line can be scrolled fully into sight: 100 lines of 20
  // pixels in a height of 205 give 10 shown and a maximum of 90.
  const int shown = height > 0 ? int(viewport()->height() / height) : 0;
  verticalScrollBar()->setPageStep(std::max(1, shown));
  verticalScrollBar()->setSingleStep(1);
  verticalScrollBar()->setRange(0, int(std::max<qsizetype>(0, lineCount() - shown)));
  const int width = int(std::ceil(contentWidth_ + 2 * kMargin));
  horizontalScrollBar()->setPageStep(viewport()->width());
  horizontalScrollBar()->setSingleStep(20);
  horizontalScrollBar()->setRange(0, std::max(0, width - viewport()->width()));
}

void KvLogTextView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  updateScrollBars();
}

void KvLogTextView::changeEvent(QEvent* event) {
  QAbstractScrollArea::changeEvent(event);
  // The widths depend on the font, so the text is measured again. It is moved out and back rather
  // than copied; selection and scroll position start over.
  if (event->type() == QEvent::FontChange) setLines(std::move(lines_));
}

void KvLogTextView::paintEvent(QPaintEvent* event) {
  QPainter painter(viewport());
  const double height = lineHeight();
  const qsizetype first = firstVisibleLine();
  const double x = kMargin - horizontalScrollBar()->value();
  const QRect dirty = event->rect();
  const qsizetype from = selectionStart();
  const qsizetype to = selectionEnd();
  double widest = contentWidth_;
  painter.setPen(palette().color(QPalette::Text));
  // Begins at the line under the top of the dirty area: top 45 with height 20 skips two lines.
  // QRect::bottom() is the last row inside, hence the + 1.
  for (qsizetype line = first + qsizetype(dirty.top() / height);
       line < lineCount() && (line - first) * height < dirty.bottom() + 1; ++line) {
    QTextLayout layout;
    layOutLine(layout, line);
    if (layout.lineCount() == 0) continue;
    widest = std::max(widest, layout.lineAt(0).naturalTextWidth());
    QList<QTextLayout::FormatRange> selections;
    const qsizetype start = lines_.starts[line];
    const qsizetype length = lineText(line).size();
    // Cuts the selection to this line and makes it relative: a selection from 12 to 30 on a line
    // at 10 with 5 characters gives start 2, length 3.
    if (from < to && from <= start + length && to > start) {
      QTextLayout::FormatRange range;
      range.start = int(std::max(from, start) - start);
      range.length = int(std::min(to, start + length) - start) - range.start;
      range.format.setBackground(palette().brush(QPalette::Highlight));
      range.format.setForeground(palette().brush(QPalette::HighlightedText));
      selections.append(range);
    }
    layout.draw(&painter, QPointF(x, double(line - first) * height), selections);
  }
  if (widest > contentWidth_) {
    contentWidth_ = widest;
    updateScrollBars();
  }
}

qsizetype KvLogTextView::indexAt(const QPointF& point) const {
  if (lineCount() == 0) return 0;
  const double height = lineHeight();
  // floor() keeps points above the viewport negative: y -5 with height 20 gives -1, the line
  // above, where truncation would give 0.
  const qsizetype line = std::clamp<qsizetype>(
      firstVisibleLine() + qsizetype(std::floor(point.y() / height)), 0, lineCount() - 1);
  QTextLayout layout;
  layOutLine(layout, line);
  const double x = point.x() - kMargin + horizontalScrollBar()->value();
  const int column = layout.lineCount() > 0 ? layout.lineAt(0).xToCursor(x) : 0;
  return lines_.starts[line] + std::clamp<qsizetype>(column, 0, lineText(line).size());
}

QString KvLogTextView::selectedText() const {
  return lines_.text.mid(selectionStart(), selectionEnd() - selectionStart());
}

void KvLogTextView::selectAll() {
  anchor_ = 0;
  cursor_ = lines_.text.size();
  viewport()->update();
}

void KvLogTextView::copy() const {
  if (selectionEnd() > selectionStart()) QGuiApplication::clipboard()->setText(selectedText());
}

void KvLogTextView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QAbstractScrollArea::mousePressEvent(event);
  const qsizetype index = indexAt(event->position());
  cursor_ = index;
  // With Shift the anchor stays, so the click extends the existing selection.
  if (!(event->modifiers() & Qt::ShiftModifier)) anchor_ = index;
  selecting_ = true;
  viewport()->update();
}

void KvLogTextView::mouseMoveEvent(QMouseEvent* event) {
  if (!selecting_) return QAbstractScrollArea::mouseMoveEvent(event);
  const QPointF p = event->position();
  // Dragging past an edge scrolls on.
  if (p.y() < 0) verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
  if (p.y() > viewport()->height())
    verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  // Taken after the scrolling step, so the index belongs to the line now under the pointer.
  cursor_ = indexAt(p);
  viewport()->update();
}

void KvLogTextView::mouseReleaseEvent(QMouseEvent* event) {
  if (!selecting_) return QAbstractScrollArea::mouseReleaseEvent(event);
  selecting_ = false;
  // Only platforms with a separate mouse selection get this; the ordinary clipboard is filled by
  // copy() alone.
  if (selectionEnd() > selectionStart() && QGuiApplication::clipboard()->supportsSelection())
    QGuiApplication::clipboard()->setText(selectedText(), QClipboard::Selection);
}

void KvLogTextView::keyPressEvent(QKeyEvent* event) {
  if (event->matches(QKeySequence::Copy)) {
    copy();
  } else if (event->matches(QKeySequence::SelectAll)) {
    selectAll();
  } else if (event->matches(QKeySequence::MoveToStartOfDocument)) {
    verticalScrollBar()->setValue(0);
  } else if (event->matches(QKeySequence::MoveToEndOfDocument)) {
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
  } else {
    QAbstractScrollArea::keyPressEvent(event);
  }
}
