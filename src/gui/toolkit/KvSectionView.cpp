/*
 * Paints a header row from stored texts and optional colours, while a child image view shows the
 * picture. The text and colour setters store their value and request a repaint; the image setters
 * pass the picture to the child, which they create on demand, and lay it out again. Layout and
 * painting both take the picture's size from imageFrame(), so the title starts clear of the
 * picture at any row height. That frame depends on the row's size, which is why a resize lays out
 * again.
 */
#include "KvSectionView.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>

#include <cmath>

#include "FontTable.h"
#include "KvImageView.h"
#include "UprightDrawing.h"

namespace {

constexpr double kImageInset = 3.0;

}  // namespace

KvSectionView::KvSectionView(const QRectF& frame, QWidget* parent) : kvp::View<QWidget>(parent) {
  applyFrame(frame);
  setAutoresizingMask(kvp::ViewWidthSizable);
}

KvSectionView::~KvSectionView() = default;

KvImageView* KvSectionView::imageView() const { return imageView_; }

void KvSectionView::setDetailText(const QString& text) {
  detailText_ = text;
  update();
}

void KvSectionView::setShortDetailText(const QString& text) {
  shortDetailText_ = text;
  update();
}

void KvSectionView::setCountText(const QString& text) {
  countText_ = text;
  update();
}

void KvSectionView::setBackgroundColor(const std::optional<KvColor>& color) {
  backgroundColor_ = color;
  update();
}

void KvSectionView::setBorderColor(const std::optional<KvColor>& color) {
  borderColor_ = color;
  update();
}

void KvSectionView::setTitleColor(const std::optional<KvColor>& color) {
  titleColor_ = color;
  update();
}

void KvSectionView::setCountColor(const std::optional<KvColor>& color) {
  countColor_ = color;
  update();
}

// The frame given here is provisional: both callers run layoutSubviews() after setting the
// picture, whose size decides the final frame. The QPointer turns null if the child is destroyed,
// and the next call then creates another.
KvImageView* KvSectionView::ensureImageView() {
  if (!imageView_) {
    imageView_ = new KvImageView(bounds(), this);
    imageView_->placeWidget();
    imageView_->show();
  }
  return imageView_;
}

void KvSectionView::setImage(const QImage& image) {
  ensureImageView()->setImage(image);
  layoutSubviews();
  update();
}

void KvSectionView::setSvgData(std::shared_ptr<SVGData> svgData) {
  ensureImageView()->setSvgData(std::move(svgData));
  layoutSubviews();
  update();
}

QImage KvSectionView::image() const { return imageView_ ? imageView_->image() : QImage(); }

std::shared_ptr<SVGData> KvSectionView::svgData() const {
  return imageView_ ? imageView_->svgData() : nullptr;
}

// Limits the height first, then the width, keeping the proportions apart from rounding down. With
// H = 30 the limits are 24 high and 48 wide: a 100 × 48 image is halved to 50 × 24, is still too
// wide, and ends as 48 × 23 (23.04 rounded down). An image within both limits keeps its height and
// has its width rounded down.
QRectF KvSectionView::imageFrame() const {
  if (!imageView_) return QRectF();
  const double largestHeight = bounds().height() - 2 * kImageInset;
  const double largestWidth = 2 * largestHeight;
  const QSizeF size = imageView_->imageSize();
  const double scale = size.height() > largestHeight ? size.height() / largestHeight : 1.0;
  double width = std::floor(float(size.width() / scale));
  double height = size.height() / scale;
  if (width > largestWidth) {
    width = largestWidth;
    height = std::floor(size.height() / (size.width() / largestWidth));
  }
  return QRectF(kImageInset, kImageInset, width, height);
}

void KvSectionView::layoutSubviews() {
  if (imageView_) imageView_->setFrame(imageFrame());
}

// The old size must be read before the base class takes the new frame. A pure move skips the
// layout, because the image's frame depends on the row's size and not on its position.
void KvSectionView::setFrame(const QRectF& newFrame) {
  const QSizeF old = frame().size();
  kvp::View<QWidget>::setFrame(newFrame);
  if (old != newFrame.size()) layoutSubviews();
}

void KvSectionView::setFrameSize(const QSizeF& size) {
  const QSizeF old = frame().size();
  kvp::View<QWidget>::setFrameSize(size);
  if (old != size) layoutSubviews();
}

void KvSectionView::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  applyViewTransform(painter);
  const QRectF b = bounds();
  const KvColor background =
      backgroundColor_.value_or(KvColor::kavaroOrganizerBackgroundColor().shadow2WithLevel(0.025));
  painter.fillRect(b, background.systemColor());

  const KvColor border = borderColor_.value_or(KvColor::kavaroOrganizerBorderColor());
  painter.setPen(QPen(border.systemColor(), 1.0));
  // A pen 1 wide is centred on its path, so the half-unit offset makes it fill exactly the
  // outermost row. As y grows upwards, this first line is the bottom edge.
  painter.drawLine(QPointF(b.x(), b.y() + 0.5), QPointF(b.x() + b.width(), b.y() + 0.5));
  painter.drawLine(QPointF(b.x(), b.y() + b.height() - 0.5),
                   QPointF(b.x() + b.width(), b.y() + b.height() - 0.5));

  // Room for the image with its inset on both sides: a 48 wide image reserves 54, so the title
  // starts at 57, 6 past the image's right edge at 51.
  const double reserve = imageView_ ? imageFrame().width() + 2 * kImageInset : 0.0;
  if (!detailText_.isEmpty()) {
    const QFont font = kvp::FontTable::boldSystemFont(14);
    const QFontMetricsF metrics(font);
    QString text = detailText_;
    const double x = std::round(b.x() + reserve + 3);
    // The short form is used without being measured itself; when none is set, the full title stays
    // even if it is too wide.
    if (x + metrics.horizontalAdvance(text) > b.width() && !shortDetailText_.isEmpty()) {
      text = shortDetailText_;
    }
    const double y = std::round(b.y() + (b.height() - metrics.height()) / 2);
    const KvColor color = titleColor_.value_or(KvColor::kavaroOrganizerFontColor());
    kvp::UprightDrawing::drawText(
        painter, QRectF(x, y, metrics.horizontalAdvance(text) + 1, metrics.height()),
        Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text, font, color.systemColor());
  }
  if (!countText_.isEmpty()) {
    const QFont font = kvp::FontTable::systemFont(12);
    const QFontMetricsF metrics(font);
    const double width = metrics.horizontalAdvance(countText_);
    // Rounding the left edge keeps the text on whole units. In a row 200 wide a count 20 wide
    // starts at 177 and ends 3 short of the right edge.
    const double x = std::round(b.x() + b.width() - 3 - width);
    const double y = std::round(b.y() + (b.height() - metrics.height()) / 2);
    const KvColor color = countColor_.value_or(KvColor::kavaroOrganizerSubfontColor());
    kvp::UprightDrawing::drawText(painter, QRectF(x, y, width + 1, metrics.height()),
                                  Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, countText_,
                                  font, color.systemColor());
  }
}
