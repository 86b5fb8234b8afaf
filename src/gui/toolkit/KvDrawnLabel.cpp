#include "KvDrawnLabel.h"

#include <QtCore/QCache>
#include <QtCore/QHashFunctions>
#include <QtGui/QFontMetricsF>
#include <QtGui/QPaintDevice>
#include <QtGui/QPainter>
#include <QtGui/QTextLayout>

#include <algorithm>
#include <cmath>
#include <limits>

#include "FontTable.h"
#include "KvLineBreakMode.h"
#include "KvOneLineText.h"

namespace {

constexpr double kTextInset = 2.0;  // the cell's padding at the left and right
constexpr double kUnbounded = 3.4028234663852886e38;

// The one-line layouts of the labels of this thread, shared by text, font and device: a list
// shows the same titles and partners in many rows, and the label of a reused row takes another
// row's text, so a label's own kept line alone shapes each text again. The least recently used
// go first.
struct SharedLineKey {
  QString text;
  QFont font;
  int dpi;
  qreal ratio;
  Qt::LayoutDirection direction;
  bool operator==(const SharedLineKey& other) const {
    return text == other.text && dpi == other.dpi && ratio == other.ratio &&
           direction == other.direction && font == other.font;
  }
};

size_t qHash(const SharedLineKey& key, size_t seed = 0) {
  return qHashMulti(seed, key.text, key.font, key.dpi, key.direction);
}

struct SharedLine {
  std::shared_ptr<const QTextLayout> layout;
};

constexpr int kSharedLines = 2048;

std::shared_ptr<const QTextLayout> oneLineLayout(const QString& text, const QFont& font,
                                                 Qt::LayoutDirection direction, int dpi,
                                                 qreal ratio) {
  thread_local QCache<SharedLineKey, SharedLine> lines(kSharedLines);
  SharedLineKey key{text, font, dpi, ratio, direction};
  if (const SharedLine* kept = lines.object(key)) return kept->layout;
  auto made = std::make_unique<SharedLine>();
  made->layout = KvOneLineText::layout(text, font, direction);
  std::shared_ptr<const QTextLayout> layout = made->layout;
  lines.insert(std::move(key), made.release());
  return layout;
}

}  // namespace

// The laid-out line of a one-line label and what it was made from.
struct KvDrawnLabel::LaidOutLine {
  QString text;
  QFont font;
  double width = -1;
  int mode = -1;
  int dpi = 0;
  qreal ratio = 1;
  Qt::LayoutDirection direction = Qt::LeftToRight;
  std::shared_ptr<const QTextLayout> layout;  // null: Qt's general text drawing
};

KvDrawnLabel::KvDrawnLabel()
    : textColor_(KvColor::kavaroNormalTextColor()), font_(kvp::FontTable::systemFont(13)) {}

KvDrawnLabel::KvDrawnLabel(KvDrawnLabel&& other) noexcept = default;
KvDrawnLabel& KvDrawnLabel::operator=(KvDrawnLabel&& other) noexcept = default;
KvDrawnLabel::~KvDrawnLabel() = default;

bool KvDrawnLabel::setText(const QString& text) {
  const QString stored = text.isNull() ? QStringLiteral("") : text;
  if (stored == text_) return false;
  text_ = stored;
  return true;
}

QSizeF KvDrawnLabel::currentNeededSizeForWidth(double width) const {
  if (text_.isEmpty()) return QSizeF(0, 0);
  const QFontMetricsF metrics(font_);
  // The text is drawn inset on both sides (titleRectForBounds): its lines break at that
  // narrower width, so the height is measured there, else a text that just fits the full width
  // gets one line too few and its last line is cut off.
  const QRectF drawn = metrics.boundingRect(
      QRectF(0, 0, std::max(0.0, width - 2 * kTextInset), kUnbounded), Qt::TextWordWrap, text_);
  if (drawn.height() <= metrics.lineSpacing() + 0.5 && !text_.contains(QLatin1Char('\n')))
    return QSizeF(std::ceil(drawn.width()), std::ceil(drawn.height()));  // one line either way
  // Wrapped: the width the text takes at the full width, as before.
  const QRectF measured =
      metrics.boundingRect(QRectF(0, 0, width, kUnbounded), Qt::TextWordWrap, text_);
  return QSizeF(std::ceil(measured.width()),
                std::ceil(std::max(measured.height(), drawn.height())));
}

int KvDrawnLabel::textFlags() const {
  int flags = int(alignment_ & Qt::AlignHorizontal_Mask) | Qt::AlignTop;
  if (lineBreakMode_ == 0) flags |= Qt::TextWordWrap;
  if (lineBreakMode_ == 1) flags |= Qt::TextWrapAnywhere;
  return flags;
}

QRectF KvDrawnLabel::titleRectForBounds(const QRectF& b) const {
  const QRectF title = b.adjusted(kTextInset, 0, -kTextInset, 0);
  double h = 0;
  if (!text_.isEmpty()) {
    if (lineBreakMode_ <= 1) {
      h = QFontMetricsF(font_)
              .boundingRect(QRectF(0, 0, title.width(), title.height()), textFlags(), text_)
              .height();
    } else {
      // One line: the font's line height, kept until the font changes.
      if (lineHeight_ < 0) lineHeight_ = QFontMetricsF(font_).height();
      h = lineHeight_;
    }
  }
  // A line taller than the label (the fonts standing in for the designed ones have larger
  // ascents and descents) keeps its descenders: the ascent's empty leading is what is cut.
  const double y = h > b.height() && lineBreakMode_ > 1
                       ? b.y() + b.height() - h
                       : std::max(0.0, (b.height() - h) * 0.5 + b.y() - 0.5);
  return QRectF(title.x(), y, title.width(), h);
}

QRect KvDrawnLabel::widgetRectForFrame(const QRectF& frame) {
  const long left = std::lround(frame.x());
  const long top = std::lround(frame.y());
  return QRect(int(left), int(top), int(std::lround(frame.x() + frame.width()) - left),
               int(std::lround(frame.y() + frame.height()) - top));
}

void KvDrawnLabel::draw(QPainter& painter) const {
  if (text_.isEmpty()) return;
  const QRect place = widgetRectForFrame(frame_);
  if (place.isEmpty()) return;
  // Without a clip of the painter's own, the label's clip replaces none and is dropped after
  // the text: the painter's state need not be saved and restored around each label.
  if (!painter.hasClipping() && drawLineInPlace(painter, place)) return;
  painter.save();
  painter.setClipRect(place, Qt::IntersectClip);
  painter.translate(place.topLeft());
  drawInSize(painter, frame_.size());
  painter.restore();
}

void KvDrawnLabel::drawInSize(QPainter& painter, const QSizeF& size) const {
  if (text_.isEmpty()) return;
  const QRectF rect = titleRectForBounds(QRectF(QPointF(0, 0), size));
  painter.setFont(font_);
  painter.setPen(textColor_.systemColor());
  painter.setClipRect(QRectF(QPointF(0, 0), size), Qt::IntersectClip);
  if (drawLaidOutLine(painter, rect)) return;
  const QString shown =
      KvLineBreakMode::truncatedText(QFontMetricsF(font_), text_, lineBreakMode_, rect.width());
  painter.drawText(rect, textFlags(), shown);
}

const QTextLayout* KvDrawnLabel::laidOutLine(QPainter& painter, const QRectF& rect) const {
  if (lineBreakMode_ < 2 || lineBreakMode_ > 5) return nullptr;
  const Qt::Alignment horizontal = alignment_ & Qt::AlignHorizontal_Mask;
  if (horizontal != Qt::AlignLeft && horizontal != Qt::AlignRight && horizontal != Qt::AlignHCenter)
    return nullptr;
  const QPaintDevice* device = painter.device();
  const int dpi = device ? device->logicalDpiY() : 0;
  const qreal ratio = device ? device->devicePixelRatioF() : 1.0;
  // A painter's automatic direction (a widget's painter has it) is the text's own, as Qt's
  // drawing of a text in a rectangle decides it.
  Qt::LayoutDirection direction = painter.layoutDirection();
  if (direction == Qt::LayoutDirectionAuto)
    direction = text_.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight;
  LaidOutLine* kept = line_.get();
  if (!kept || kept->text != text_ || kept->width != rect.width() || kept->mode != lineBreakMode_ ||
      kept->dpi != dpi || kept->ratio != ratio || kept->direction != direction ||
      !(kept->font == painter.font())) {
    line_ = std::make_unique<LaidOutLine>();
    kept = line_.get();
    kept->text = text_;
    kept->font = painter.font();
    kept->width = rect.width();
    kept->mode = lineBreakMode_;
    kept->dpi = dpi;
    kept->ratio = ratio;
    kept->direction = direction;
    // The painter's font is the label's font resolved for the device; eliding measures the
    // label's own font. Both must measure alike, as in Qt's own drawing of the text.
    const QFont& drawn = kept->font;
    if (direction != Qt::LeftToRight || KvOneLineText::needsGeneralDrawing(text_) ||
        drawn.underline() || drawn.overline() || drawn.strikeOut() || !(drawn == font_) ||
        QFontMetricsF(font_).fontDpi() != QFontMetricsF(drawn).fontDpi())
      return nullptr;
    std::shared_ptr<const QTextLayout> whole = oneLineLayout(text_, drawn, direction, dpi, ratio);
    if (whole->lineCount() != 1) return nullptr;
    if (lineBreakMode_ == 2) {
      kept->layout = std::move(whole);
    } else {
      // Clearly narrower than the line: shown whole. Clearly wider: elided as before. Close to
      // the edge, eliding decides alone, with its own rounding.
      const double natural = whole->lineAt(0).naturalTextWidth();
      const double width = rect.width();
      if (natural <= width - 1) {
        kept->layout = std::move(whole);
      } else {
        const Qt::TextElideMode mode = lineBreakMode_ == 3   ? Qt::ElideLeft
                                       : lineBreakMode_ == 4 ? Qt::ElideRight
                                                             : Qt::ElideMiddle;
        const QString shown = QFontMetricsF(font_).elidedText(text_, mode, width);
        if (shown == text_ && natural <= width + 1)
          kept->layout = std::move(whole);
        else if (!shown.isEmpty() && !KvOneLineText::needsGeneralDrawing(shown))
          kept->layout = oneLineLayout(shown, drawn, direction, dpi, ratio);
        if (kept->layout && kept->layout->lineCount() != 1) kept->layout.reset();
      }
    }
  }
  return kept->layout.get();
}

KvDrawnLabel::PlacedLine KvDrawnLabel::placeLine(const QPainter& painter, const QTextLayout& layout,
                                                 const QRectF& rect) const {
  // Placed as Qt's drawing of a text in a rectangle places a single top-aligned line.
  const Qt::Alignment horizontal = alignment_ & Qt::AlignHorizontal_Mask;
  const QTextLine line = layout.lineAt(0);
  const double natural = line.naturalTextWidth();
  const double advance = line.horizontalAdvance();
  double boundsX = 0;
  double x = 0;
  if (horizontal == Qt::AlignRight) {
    boundsX = rect.width() - natural;
    x = rect.width() - advance;
  } else if (horizontal == Qt::AlignHCenter) {
    boundsX = (rect.width() - natural) / 2;
    const QTransform& transform = painter.transform();
    if (transform.type() <= QTransform::TxScale && transform.m11() != 0)
      boundsX = qRound(boundsX * transform.m11()) / transform.m11();
    x = (rect.width() - advance) / 2;
  }
  return {QRectF(rect.x() + boundsX, rect.y(), natural, line.height()),
          QPointF(rect.x() + x, rect.y())};
}

bool KvDrawnLabel::drawLaidOutLine(QPainter& painter, const QRectF& rect) const {
  const QTextLayout* layout = laidOutLine(painter, rect);
  if (!layout) return false;
  const PlacedLine placed = placeLine(painter, *layout, rect);
  // Clipped as Qt's drawing of a text in a rectangle clips a line wider than the rectangle.
  const bool clip = !rect.contains(placed.bounds);
  if (clip) {
    painter.save();
    painter.setClipRect(rect, Qt::IntersectClip);
  }
  layout->lineAt(0).draw(&painter, placed.origin);
  if (clip) painter.restore();
  return true;
}

bool KvDrawnLabel::drawLineInPlace(QPainter& painter, const QRect& place) const {
  const QSizeF size = frame_.size();
  const QRectF rect = titleRectForBounds(QRectF(QPointF(0, 0), size));
  painter.setFont(font_);
  painter.setPen(textColor_.systemColor());
  const QTextLayout* layout = laidOutLine(painter, rect);
  if (!layout) return false;
  const PlacedLine placed = placeLine(painter, *layout, rect);
  // The place, the label's own size and (for a line wider than it) the text's rectangle, as
  // `draw` clips them one inside the other: each rectangle's edges are rounded to whole device
  // pixels alike, so their intersection clips the same pixels.
  const QPointF origin = place.topLeft();
  QRectF clip = QRectF(place).intersected(QRectF(origin, size));
  if (!rect.contains(placed.bounds)) clip = clip.intersected(rect.translated(origin));
  painter.setClipRect(clip, Qt::ReplaceClip);
  layout->lineAt(0).draw(&painter, origin + placed.origin);
  painter.setClipping(false);
  return true;
}
