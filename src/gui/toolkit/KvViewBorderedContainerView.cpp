/*
 * Strokes a border on the chosen sides of a view and fits one content widget inside it. The
 * setters for width, colour and sides store a value and ask for a repaint, while layoutSubviews
 * places the content and runs when the frame size changes or new content arrives. Layout and
 * drawing both start from bounds() and the same width, which keeps the stroke clear of the
 * content.
 */
#include "KvViewBorderedContainerView.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include <cmath>

KvViewBorderedContainerView::KvViewBorderedContainerView(const QRectF& frame, QWidget* parent)
    : KvView(frame, parent) {}

void KvViewBorderedContainerView::setBorderWidth(double width) {
  if (width == borderWidth_) return;
  borderWidth_ = width;
  update();
}

void KvViewBorderedContainerView::setBorderColor(const std::optional<KvColor>& color) {
  if (!color || *color == borderColor_) return;
  borderColor_ = *color;
  update();
}

void KvViewBorderedContainerView::setContentView(QWidget* view) {
  // Without this return, setting the current view again would schedule the deletion of the very
  // view being installed.
  if (view == contentView_) return;
  if (contentView_) {
    contentView_->hide();
    contentView_->deleteLater();  // stays a child until then, so it never outlives the container
  }
  contentView_ = view;
  if (view) {
    addSubview(view);
    layoutSubviews();
  }
}

void KvViewBorderedContainerView::setDrawLeftBorder(bool on) {
  drawLeft_ = on;
  update();
}
void KvViewBorderedContainerView::setDrawRightBorder(bool on) {
  drawRight_ = on;
  update();
}
void KvViewBorderedContainerView::setDrawTopBorder(bool on) {
  drawTop_ = on;
  update();
}
void KvViewBorderedContainerView::setDrawBottomBorder(bool on) {
  drawBottom_ = on;
  update();
}

void KvViewBorderedContainerView::setFrameSize(const QSizeF& size) {
  KvView::setFrameSize(size);
  layoutSubviews();
}

void KvViewBorderedContainerView::layoutSubviews() {
  // The QPointer also turns null when the content is destroyed elsewhere, so this covers more than
  // a container that was never filled.
  if (!contentView_) return;
  QRectF rect = bounds();
  if (borderWidth_ > 0) {
    // Rounding up keeps the content off a fractional border: a width of 1.5 insets by 2, so bounds
    // of 100 x 50 leave 96 x 46.
    const double inset = std::ceil(borderWidth_);
    rect.adjust(inset, inset, -inset, -inset);
  }
  if (auto* view = kvp::ViewInterface::viewOf(contentView_.data())) {
    view->setFrame(rect);
  } else {
    // Plain widgets have integer geometry; toAlignedRect gives the smallest whole rectangle that
    // contains the computed one.
    contentView_->setGeometry(rect.toAlignedRect());
  }
}

void KvViewBorderedContainerView::drawRect(QPainter& painter, const QRectF& dirty) {
  KvView::drawRect(painter, dirty);
  // A QPen of width 0 still draws a one-pixel line, so no border has to mean no stroke at all.
  if (borderWidth_ <= 0) return;
  const double half = borderWidth_ / 2;
  // The pen is centred on its path: at width 4 the path runs 2 inside the edge and the stroke
  // covers 0 to 4.
  const QRectF r = bounds().adjusted(half, half, -half, -half);
  QPainterPath path;
  if (drawLeft_ && drawRight_ && drawTop_ && drawBottom_) {
    path.addRect(r);
  } else {
    const auto line = [&path](QPointF a, QPointF b) {
      path.moveTo(a);
      path.lineTo(b);
    };
    if (drawLeft_) line(r.topLeft(), r.bottomLeft());
    if (drawRight_) line(r.topRight(), r.bottomRight());
    if (drawTop_) line(r.topLeft(), r.topRight());
    if (drawBottom_) line(r.bottomLeft(), r.bottomRight());
  }
  QPen pen(borderColor_.systemColor(), borderWidth_);
  pen.setJoinStyle(Qt::RoundJoin);
  pen.setCapStyle(Qt::FlatCap);
  painter.strokePath(path, pen);
}
