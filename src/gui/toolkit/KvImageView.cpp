/*
 * Shows either a bitmap, which drawRect paints itself, or an SVG icon, which a child view paints.
 * Each setter removes the other kind, so at most one is present. Bitmap settings only request a
 * repaint, whereas a change of frame or maximum icon size runs layoutSubviews to place the child.
 * drawImageAsSubview gives the look of a default view without creating a widget and shares the
 * placement code with imageRect.
 */
#include "KvImageView.h"

#include <QtGui/QPaintEvent>
#include <QtGui/QPainter>

#include <algorithm>
#include <cmath>

#include "SVGData.h"
#include "SVGView.h"
#include "UprightDrawing.h"

KvImageView::KvImageView(const QRectF& frame, QWidget* parent) : kvp::View<QWidget>(parent) {
  applyFrame(frame);
}

KvImageView::~KvImageView() = default;

void KvImageView::setImage(const QImage& image) {
  // QImage compares pixels here, so an equal copy causes no repaint.
  if (image != image_) {
    image_ = image;
    update();
  }
  // This also runs when the bitmap is unchanged: a null image set while an icon is shown still
  // removes the icon.
  svgView_.reset();
}

std::shared_ptr<SVGData> KvImageView::svgData() const {
  return svgView_ ? svgView_->svgData() : nullptr;
}

void KvImageView::setSvgData(std::shared_ptr<SVGData> svgData) {
  if (svgData) {
    // The child is made for the first icon and reused for later ones. A child added to a parent
    // that is already visible stays hidden until show() is called.
    if (!svgView_) {
      svgView_ = std::make_unique<SVGView>(this);
      svgView_->setUseViewPortScale(true);
      svgView_->show();
      layoutSubviews();
    }
    svgView_->setSvgData(std::move(svgData));
  } else {
    svgView_.reset();
  }
  // The member is cleared directly because setImage would destroy the icon view just set up.
  image_ = QImage();
  update();
}

void KvImageView::setSvgMaxSize(const QSizeF& size) {
  svgMaxSize_ = size;
  layoutSubviews();
}

void KvImageView::setAlignmentHorizontal(int alignment) {
  if (alignment < 0 || alignment > 2 || alignment == alignmentHorizontal_) return;
  alignmentHorizontal_ = alignment;
  update();
}

void KvImageView::setAlignmentVertical(int alignment) {
  if ((alignment != 0 && alignment != 3 && alignment != 4) || alignment == alignmentVertical_) {
    return;
  }
  alignmentVertical_ = alignment;
  update();
}

void KvImageView::setAlpha_image(double alpha) {
  // Clamping first lets 1.5 compare equal to a current 1.0 and skip the repaint.
  alpha = std::clamp(alpha, 0.0, 1.0);
  if (alpha == alpha_) return;
  alpha_ = alpha;
  update();
}

void KvImageView::setKeepAspectRatio(bool on) {
  if (on == keepAspectRatio_) return;
  keepAspectRatio_ = on;
  update();
}

void KvImageView::setAngle(double degrees) {
  angle_ = degrees;
  update();
}

QSizeF KvImageView::imageSize() const {
  if (!image_.isNull()) return image_.deviceIndependentSize();
  if (auto data = svgData()) return data->viewBox().size();
  return QSizeF();
}

namespace {

QRectF imageRectInBounds(const QRectF& b, const QSizeF& size, bool keepAspectRatio,
                         int alignmentHorizontal, int alignmentVertical) {
  if (!keepAspectRatio) return b;
  float w = float(size.width());
  float h = float(size.height());
  const float W = float(b.width());
  const float H = float(b.height());
  // Images are only ever shrunk, the width first and then the height. A 300 by 300 image in bounds
  // of 100 by 60 becomes 100 by 100, then 60 by 60; centred, it lies 20 points in from the left
  // edge of the bounds.
  if (w > W && w > 0) {
    h = std::round(h / (w / W));
    w = W;
  }
  if (h > H && h > 0) {
    w = std::round(w / (h / H));
    h = H;
  }
  double y = 0;
  // Value 3 places the image at the largest y, which is the visual top while the view is
  // unflipped.
  if (alignmentVertical == 3) {
    y = H + b.y() - h;
  } else if (alignmentVertical == 0) {
    y = std::round((H - h) * 0.5f) + b.y();
  }
  double x = 0;
  if (alignmentHorizontal == 2) {
    x = W + b.x() - w;
  } else if (alignmentHorizontal == 0) {
    x = std::round((W - w) * 0.5f) + b.x();
  }
  return QRectF(x, y, w, h);
}

}  // namespace

QRectF KvImageView::imageRect() const {
  return imageRectInBounds(bounds(), image_.deviceIndependentSize(), keepAspectRatio_,
                           alignmentHorizontal_, alignmentVertical_);
}

void KvImageView::drawImageAsSubview(QPainter& painter, const QRectF& frame, const QImage& image,
                                     double alpha) {
  if (image.isNull()) return;
  const long left = std::lround(frame.x());
  const long top = std::lround(frame.y());
  // The edges are rounded, not the size, so neighbouring frames share their border. With x = 10.4
  // and a width of 20.4 the edges are 10 and 31, which makes 21 pixels; rounding the width alone
  // would give 20.
  const QRect place(int(left), int(top), int(std::lround(frame.x() + frame.width()) - left),
                    int(std::lround(frame.y() + frame.height()) - top));
  if (place.isEmpty()) return;
  painter.save();
  // The clip is set while the painter still uses the superview's coordinates, because `place` is
  // given in them.
  painter.setClipRect(place, Qt::IntersectClip);
  // The view's own coordinates: y up from its bottom edge.
  painter.translate(place.x(), place.y() + place.height());
  painter.scale(1, -1);
  const QRectF bounds(QPointF(0, 0), frame.size());
  kvp::UprightDrawing::drawImage(
      painter, imageRectInBounds(bounds, image.deviceIndependentSize(), true, 0, 0), image,
      std::clamp(alpha, 0.0, 1.0));
  painter.restore();
}

void KvImageView::setFrame(const QRectF& frame) {
  applyFrame(frame);
  layoutSubviews();
}

void KvImageView::setFrameSize(const QSizeF& size) {
  applyFrame(QRectF(frame().topLeft(), size));
  layoutSubviews();
}

void KvImageView::layoutSubviews() {
  if (!svgView_) return;
  QRectF rect = bounds();
  if (svgMaxSize_.width() > 0 && svgMaxSize_.width() < rect.width()) {
    // setX moves the left edge and keeps the right one, so the width has to be set afterwards. For
    // a width of 100 and a maximum of 40, x moves by 30, the width is 70 for a moment and then 40.
    // A maximum of zero means no limit.
    rect.setX(rect.x() + std::round((rect.width() - svgMaxSize_.width()) * 0.5));
    rect.setWidth(svgMaxSize_.width());
  }
  if (svgMaxSize_.height() > 0 && svgMaxSize_.height() < rect.height()) {
    rect.setY(rect.y() + std::round((rect.height() - svgMaxSize_.height()) * 0.5));
    rect.setHeight(svgMaxSize_.height());
  }
  // toAlignedRect rounds outwards, so fractional edges do not cut off part of the icon.
  svgView_->setGeometry(convertToWidget(rect).toAlignedRect());
}

void KvImageView::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  applyViewTransform(painter);
  drawRect(painter, convertFromWidget(QRectF(event->rect())));
}

void KvImageView::drawRect(QPainter& painter, const QRectF& /*dirty*/) {
  if (image_.isNull()) return;
  painter.save();
  if (angle_ != 0) {
    const QRectF b = bounds();
    // Moving the origin to the middle and back makes the image turn about the view's centre, not
    // its corner.
    painter.translate(b.width() * 0.5, b.height() * 0.5);
    painter.rotate(angle_);
    painter.translate(-b.width() * 0.5, -b.height() * 0.5);
  }
  kvp::UprightDrawing::drawImage(painter, imageRect(), image_, alpha_);
  painter.restore();
}
