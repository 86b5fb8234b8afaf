#include "KvTextLayer.h"

#include "Animation.h"
#include "FontTable.h"
#include "KvLineBreakMode.h"
#include "UprightDrawing.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QImage>
#include <QtGui/QPaintDevice>
#include <QtGui/QPainter>
#include <QtGui/QTextLayout>

#include <algorithm>
#include <cmath>

// What the image of a turning layer's text shows; it is remade when any of it changes.
struct KvTextLayer::TurnedTextImage {
  QImage image;
  QString text;
  QFont font;
  QColor color;
  QRectF bounds;
  double scale = 0;
  bool yUp = false;
  double offset = 0;
  int32_t alignment = 0;
  int64_t lineBreakMode = 0;
};

KvTextLayer::~KvTextLayer() = default;

KvTextLayer::KvTextLayer() : textColor_(KvColor::kavaroNormalTextColor()) {
  setNeedsDisplayOnBoundsChange(true);
  setCachesContents(true);
}

void KvTextLayer::setTextColor(const KvColor& color) {
  if (color.systemColor() == textColor_.systemColor()) return;
  textColor_ = color;
  setNeedsDisplay();
}

void KvTextLayer::setText(const QString& text) {
  textIsChanging_ = true;
  if (text != text_ || text.isNull() != text_.isNull()) {
    text_ = text;
    setNeedsDisplay();
  }
  textIsChanging_ = false;
}

const QFont& KvTextLayer::font() const {
  if (!font_) font_ = kvp::FontTable::fontWithNameOrSystem(QStringLiteral("Helvetica"), 16);
  return *font_;
}

void KvTextLayer::setFont(const QFont& font) {
  // A layer whose font was never read takes a new one without comparing: looking up the
  // default only to compare it is most of what a new layer costs.
  if (font_ && font == *font_) return;
  font_ = font;
  setNeedsDisplay();
}

void KvTextLayer::setHorizontalTextOffset(double offset) {
  if (offset == horizontalTextOffset_) return;
  horizontalTextOffset_ = offset;
  setNeedsDisplay();
}

void KvTextLayer::setAlignment(int32_t alignment) {
  if (alignment == alignment_) return;
  alignment_ = alignment;
  setNeedsDisplay();
}

void KvTextLayer::setLineBreakMode(int64_t mode) {
  if (mode == lineBreakMode_) return;
  lineBreakMode_ = mode;
  setNeedsDisplay();
}

void KvTextLayer::setContentsScale(double scale) {
  KvResponderLayer::setContentsScale(scale);
  setNeedsDisplay();
}

QRectF KvTextLayer::textRect() const {
  const QRectF b = bounds();
  const QFontMetricsF metrics(font());
  const double h = metrics.height();
  const float offset = float(horizontalTextOffset_);
  const double y = std::round(float(b.height() / 2 - h / 2));
  const double width = std::ceil(float(b.width() - offset));
  const double x = alignment_ == 1 ? 0.0 : std::round(offset);
  return QRectF(x, y, width, std::ceil(h));
}

QString KvTextLayer::displayedText() const {
  const double width = textRect().width();
  const QFontMetricsF metrics(font());
  switch (lineBreakMode_) {
    case 0:
    case 1: {
      // Wrapped into a one-line rectangle: the first line is all that shows. A word longer than
      // the line breaks between characters.
      QTextLayout layout(text_, font());
      QTextOption option;
      option.setWrapMode(lineBreakMode_ == 0 ? QTextOption::WrapAtWordBoundaryOrAnywhere
                                             : QTextOption::WrapAnywhere);
      layout.setTextOption(option);
      layout.beginLayout();
      QTextLine line = layout.createLine();
      if (!line.isValid()) {
        layout.endLayout();
        return QString();
      }
      line.setLineWidth(std::max(0.0, width));
      layout.endLayout();
      QString first = text_.mid(line.textStart(), line.textLength());
      while (!first.isEmpty() && first.back().isSpace()) first.chop(1);
      return first;
    }
    default:
      // Truncated in modes 3 to 5; 2 and unknown modes: the whole text, cut at the line's edge.
      return KvLineBreakMode::truncatedText(metrics, text_, int(lineBreakMode_), width);
  }
}

void KvTextLayer::drawInContext(QPainter& painter) {
  kvp::Layer::drawInContext(painter);
  if (text_.isEmpty() || alignment_ < 0 || alignment_ > 2) return;
  if (painter.worldTransform().isAffine())
    drawTextStraight(painter);
  else
    drawTextThroughImage(painter);
}

void KvTextLayer::drawTextStraight(QPainter& painter) {
  const QRectF b = bounds();
  const QRectF r = textRect();
  // The rectangle counts y from the top; the painter here is y-up.
  const QRectF inPainter(b.x() + r.x(), b.y() + b.height() - r.y() - r.height(), r.width(),
                         r.height());
  const int align = alignment_ == 0   ? Qt::AlignLeft
                    : alignment_ == 1 ? Qt::AlignRight
                                      : Qt::AlignHCenter;
  // One line only: what the line-break mode leaves of the text, cut at the line's rectangle.
  painter.save();
  painter.setClipRect(inPainter, Qt::IntersectClip);
  kvp::UprightDrawing::drawText(painter, inPainter, align | Qt::AlignVCenter | Qt::TextSingleLine,
                                displayedText(), font(), textColor_.systemColor());
  painter.restore();
}

void KvTextLayer::drawTextThroughImage(QPainter& painter) {
  const QRectF b = bounds();
  const QPaintDevice* device = painter.device();
  const double scale = std::max({1.0, contentsScale(), device ? device->devicePixelRatio() : 1.0});
  const QSize pixels(int(std::ceil(b.width() * scale)), int(std::ceil(b.height() * scale)));
  if (pixels.isEmpty()) return;
  const bool yUp = kvp::UprightDrawing::isYUp(painter);
  const QColor color = textColor_.systemColor();
  TurnedTextImage* cached = turnedText_.get();
  if (!cached || cached->text != text_ || cached->bounds != b || cached->scale != scale ||
      cached->yUp != yUp || cached->color != color || cached->offset != horizontalTextOffset_ ||
      cached->alignment != alignment_ || cached->lineBreakMode != lineBreakMode_ ||
      cached->font != font()) {
    turnedText_ = std::make_unique<TurnedTextImage>();
    cached = turnedText_.get();
    cached->text = text_;
    cached->font = font();
    cached->color = color;
    cached->bounds = b;
    cached->scale = scale;
    cached->yUp = yUp;
    cached->offset = horizontalTextOffset_;
    cached->alignment = alignment_;
    cached->lineBreakMode = lineBreakMode_;
    cached->image = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    cached->image.fill(Qt::transparent);
    // The image is the bounds as they show (top row first); the text is drawn into it in the
    // same y orientation as on the screen, so it comes out exactly as the straight drawing.
    QPainter image(&cached->image);
    image.setRenderHints(painter.renderHints());
    if (yUp) {
      image.translate(0, pixels.height());
      image.scale(scale, -scale);
    } else {
      image.scale(scale, scale);
    }
    image.translate(-b.x(), -b.y());
    drawTextStraight(image);
  }
  kvp::UprightDrawing::drawImage(painter, b, cached->image);
}

std::unique_ptr<kvp::Animation> KvTextLayer::actionForKey(const QString& key) const {
  // No implicit animation in this layer tree: only the base's (none) when allowed.
  if (!canAnimate_ || key.isNull()) return nullptr;
  if (key == QLatin1String("contents") && !textIsChanging_) return nullptr;
  return KvResponderLayer::actionForKey(key);
}
