/*
 * Paints a bar with a flat or gradient fill, optionally rounded corners, lines along its edges and
 * a title label. The setters store their value and ask for a repaint, and drawRect combines them.
 * Window activation arrives through event and sets windowIsFocused_, which chooses between the
 * normal and the inactive fill. The label is created by barTitleField when first asked for, so
 * setting the title's colour or adjusting its position has an effect only after that.
 */
#include "KvColorableBar.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QLinearGradient>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include <cmath>

#include "KvTitleLabel.h"

namespace {

constexpr double kCornerRadius = 3;

// The rectangle with the selected corners rounded by quarter circles.
QPainterPath roundedCorners(const QRectF& r, quint64 mask) {
  const double d = 2 * kCornerRadius;
  QPainterPath path;
  // The path runs clockwise from the top left, so the bits are tested in the order 1, 2, 8, 4. Qt
  // counts angles counterclockwise, hence the sweeps of -90: the first arc goes from 180 (left) to
  // 90 (top).
  if (mask & 1) {
    path.moveTo(r.left(), r.top() + kCornerRadius);
    path.arcTo(QRectF(r.left(), r.top(), d, d), 180, -90);
  } else {
    path.moveTo(r.topLeft());
  }
  if (mask & 2) {
    path.lineTo(r.right() - kCornerRadius, r.top());
    path.arcTo(QRectF(r.right() - d, r.top(), d, d), 90, -90);
  } else {
    path.lineTo(r.topRight());
  }
  if (mask & 8) {
    path.lineTo(r.right(), r.bottom() - kCornerRadius);
    path.arcTo(QRectF(r.right() - d, r.bottom() - d, d, d), 0, -90);
  } else {
    path.lineTo(r.bottomRight());
  }
  if (mask & 4) {
    path.lineTo(r.left() + kCornerRadius, r.bottom());
    path.arcTo(QRectF(r.left(), r.bottom() - d, d, d), 270, -90);
  } else {
    path.lineTo(r.bottomLeft());
  }
  path.closeSubpath();
  return path;
}

}  // namespace

KvColorableBar::KvColorableBar(const QRectF& frame, QWidget* parent)
    : KvView(frame, parent),
      bgColor_(KvColor::kavaroBackgroundColor()),
      lineColor_(KvColor::grayColor()) {}

KvColorableBar::~KvColorableBar() = default;

bool KvColorableBar::mouseDownCanMoveWindow() const { return KvView::mouseDownCanMoveWindow(); }

void KvColorableBar::setBarBackgroundColor(const KvColor& color) {
  bgColor_ = color;
  useGradient_ = false;
  update();
}

void KvColorableBar::setBarBackgroundGradient(const KvGradient& gradient) {
  gradient_ = gradient;
  useGradient_ = true;
  update();
}

void KvColorableBar::setDrawCornerMask(quint64 mask) {
  if (mask == cornerMask_) return;
  cornerMask_ = mask;
  update();
}

void KvColorableBar::setRoundCornersAtTop(bool on) {
  // 3 stands for both top corners and 12 for both bottom ones: a mask of 4 becomes 7 when switched
  // on and 4 again when switched off.
  cornerMask_ = on ? (cornerMask_ | 3) : (cornerMask_ & 12);
  update();
}

void KvColorableBar::setWindowIsFocused(bool focused) {
  windowIsFocused_ = focused;
  update();
}

void KvColorableBar::setUseInactiveWindowColor(bool on) {
  if (on == useInactiveWindowColor_) return;
  useInactiveWindowColor_ = on;
  update();
}

bool KvColorableBar::event(QEvent* event) {
  // The base class sees the event first and its result is passed on; the focus flag is updated
  // whether or not it was handled.
  const bool handled = KvView::event(event);
  // The top-level's activation reaches its children as window (de)activation.
  if (event->type() == QEvent::WindowActivate) setWindowIsFocused(true);
  if (event->type() == QEvent::WindowDeactivate) setWindowIsFocused(false);
  return handled;
}

KvTitleLabel* KvColorableBar::barTitleField() {
  if (!titleField_) {
    const QRectF b(bounds());
    // In a bar of 500 by 30 the label starts at 100, 6 and measures 300 by 18.
    titleField_ =
        new KvTitleLabel(QRectF(std::floor(b.x() + b.width() / 5), std::floor(b.height() / 5),
                                std::floor(3 * b.width() / 5), std::floor(3 * b.height() / 5)));
    titleField_->setAutoresizingMask(kvp::ViewWidthSizable);
    addSubview(titleField_);
    // Qt leaves a child hidden when it is added to a parent that is already visible.
    titleField_->show();
  }
  return titleField_;
}

void KvColorableBar::setTitle(const std::optional<QString>& title) {
  // No value leaves the present title alone, while an empty string replaces it.
  if (!title) return;
  barTitleField()->setText(*title);
  if (adjustTitlePosition_) adjustTitleFieldPosition();
}

void KvColorableBar::setTitelColor(const std::optional<KvColor>& color) {
  if (titleField_ && color) titleField_->setTextColor(color);
}

void KvColorableBar::adjustTitleFieldPosition() {
  if (!titleField_) return;
  const QRectF b(bounds());
  const QRectF measured =
      QFontMetricsF(titleField_->font())
          .boundingRect(QRectF(0, 0, b.width(), b.height()), Qt::TextWordWrap, titleField_->text());
  const double tw = measured.width();
  const double th = measured.height();
  // A title of 60 by 15 in a bar of 200 by 30 lands at x 70 and y 8, the 7.5 being rounded up; its
  // size stays unrounded.
  titleField_->setFrame(QRectF(std::round(b.x() + b.width() * 0.5 - tw * 0.5),
                               std::round(b.y() + b.height() * 0.5 - th * 0.5), tw, th));
}

// An unfocused bar is filled from here even when a gradient is set, so bgColor_ still matters then
// unless the named inactive colour is in use.
KvColor KvColorableBar::currentFillColor() const {
  if (windowIsFocused_) return bgColor_;
  return useInactiveWindowColor_
             ? KvColor::colorWithName(QStringLiteral("kavaroWinTitleBarInactiveBackgroundColor"))
             : bgColor_.highlightWithLevel(0.15);
}

void KvColorableBar::drawRect(QPainter& painter, const QRectF& /*dirty*/) {
  const QRectF b(bounds());
  painter.save();
  if (cornerMask_ != 0) {
    painter.setRenderHint(QPainter::Antialiasing, true);
    // The clip holds for the lines below as well, so they are cut off at the rounded corners.
    painter.setClipPath(roundedCorners(b, cornerMask_));
  }
  if (windowIsFocused_ && useGradient_ && gradient_) {
    // From the bottom edge (first colour) to the top edge (last colour), over the whole width.
    QLinearGradient fill(QPointF(0, b.y() + b.height()), QPointF(0, b.y()));
    fill.setColorAt(0, gradient_->startColor().systemColor());
    fill.setColorAt(1, gradient_->endColor().systemColor());
    painter.fillRect(b, fill);
  } else {
    painter.fillRect(b, currentFillColor().systemColor());
  }
  const QPen pen(lineColor_.systemColor(), 1);
  painter.setPen(pen);
  painter.setRenderHint(QPainter::Antialiasing, false);
  // With a pen 1 wide, the offset of 0.5 puts the line's centre in the middle of the outermost
  // row, which it then covers exactly.
  if (lineAtTop_)
    painter.drawLine(QPointF(b.x(), b.y() + 0.5), QPointF(b.x() + b.width(), b.y() + 0.5));
  if (lineAtLeftSide_)
    painter.drawLine(QPointF(b.x() + 0.5, b.y()), QPointF(b.x() + 0.5, b.y() + b.height()));
  if (lineAtRightSide_) {
    painter.drawLine(QPointF(b.x() + b.width() - 0.5, b.y()),
                     QPointF(b.x() + b.width() - 0.5, b.y() + b.height()));
  }
  painter.setRenderHint(QPainter::Antialiasing, true);
  if (lineAtBottom_) {
    painter.drawLine(QPointF(b.x(), b.y() + b.height() - 0.5),
                     QPointF(b.x() + b.width(), b.y() + b.height() - 0.5));
  }
  painter.restore();
}
