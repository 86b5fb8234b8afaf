#include "ViewInterface.h"

#include "WindowDragTracker.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QWindow>
#include <QtWidgets/QAbstractScrollArea>
#include <QtWidgets/QWidget>

#include <algorithm>
#include <cmath>

namespace kvp {

namespace {

// One axis of the autoresizing rule: the change is split evenly among the flexible parts.
void resizeAxis(double& origin, double& length, bool minFlexible, bool sizeFlexible,
                bool maxFlexible, double delta) {
  const int parts = int(minFlexible) + int(sizeFlexible) + int(maxFlexible);
  if (parts == 0 || delta == 0) return;
  const double share = delta / parts;
  if (minFlexible) origin += share;
  if (sizeFlexible) length = std::max(0.0, length + share);
}

}  // namespace

QRectF ViewInterface::autoresizedFrame(const QRectF& frame, unsigned mask,
                                       const QSizeF& oldSuperSize, const QSizeF& newSuperSize) {
  double x = frame.x();
  double y = frame.y();
  double w = frame.width();
  double h = frame.height();
  resizeAxis(x, w, mask & ViewMinXMargin, mask & ViewWidthSizable, mask & ViewMaxXMargin,
             newSuperSize.width() - oldSuperSize.width());
  resizeAxis(y, h, mask & ViewMinYMargin, mask & ViewHeightSizable, mask & ViewMaxYMargin,
             newSuperSize.height() - oldSuperSize.height());
  return QRectF(x, y, w, h);
}

void ViewInterface::resizeWithOldSuperviewSize(const QSizeF& oldSuperSize) {
  const QWidget* parent = widget()->parentWidget();
  if (!parent) return;
  setFrame(autoresizedFrame(frame_, autoresizingMask_, oldSuperSize, sizeOf(parent)));
  placeWidget();  // an unflipped superview moves children that keep their frame
}

void ViewInterface::resizeSubviewsWithOldSize(const QSizeF& oldSize) {
  for (QObject* object : widget()->children()) {
    auto* child = qobject_cast<QWidget*>(object);
    if (!child || child->isWindow()) continue;
    // A scroll area places its own viewport (its size less the scrollers, on its resize event):
    // the rule applied to a viewport that is a view would put back a frame the area has since
    // changed, down to none at all.
    if (const auto* area = qobject_cast<const QAbstractScrollArea*>(widget());
        area && area->viewport() == child)
      continue;
    ViewInterface* view = viewOf(child);
    if (!view) {
      // Plain widgets count from the top; under an unflipped view they keep their bottom distance.
      if (!isFlipped()) {
        const double dy = frame_.height() - oldSize.height();
        child->move(child->x(), child->y() + int(std::lround(dy)));
      }
      continue;
    }
    if (autoresizesSubviews_) {
      view->resizeWithOldSuperviewSize(oldSize);
    } else {
      view->placeWidget();
    }
  }
}

bool ViewInterface::widgetIsFlipped(const QWidget* widget) {
  const ViewInterface* view = viewOf(widget);
  return view ? view->isFlipped() : true;
}

ViewInterface* ViewInterface::viewOf(QWidget* widget) {
  return dynamic_cast<ViewInterface*>(widget);
}

const ViewInterface* ViewInterface::viewOf(const QWidget* widget) {
  return dynamic_cast<const ViewInterface*>(widget);
}

QSizeF ViewInterface::sizeOf(const QWidget* widget) {
  if (const ViewInterface* view = viewOf(widget)) return view->frame_.size();
  return QSizeF(widget->size());
}

QPointF ViewInterface::convertToWidget(const QPointF& point) const {
  if (isFlipped()) return point;
  return QPointF(point.x(), widget()->height() - point.y());
}

QRectF ViewInterface::convertToWidget(const QRectF& rect) const {
  if (isFlipped()) return rect;
  return QRectF(rect.x(), widget()->height() - rect.y() - rect.height(), rect.width(),
                rect.height());
}

QRectF ViewInterface::convertFromWidget(const QRectF& rect) const {
  return convertToWidget(rect);  // the flip is its own inverse
}

void ViewInterface::applyViewTransform(QPainter& painter) const {
  if (isFlipped()) return;
  painter.translate(0, widget()->height());
  painter.scale(1, -1);
}

void ViewInterface::applyFrame(const QRectF& frame) {
  const QSizeF oldSize = frame_.size();
  frame_ = frame;
  placeWidget();
  if (oldSize != frame_.size()) resizeSubviewsWithOldSize(oldSize);
}

void ViewInterface::placeWidget() {
  QWidget* self = widget();
  const QWidget* parent = self->parentWidget();
  double y = frame_.y();
  if (parent && !self->isWindow() && !widgetIsFlipped(parent)) {
    y = sizeOf(parent).height() - frame_.y() - frame_.height();
  }
  const long left = std::lround(frame_.x());
  const long top = std::lround(y);
  const long right = std::lround(frame_.x() + frame_.width());
  const long bottom = std::lround(y + frame_.height());
  placing_ = true;
  if (self->isWindow()) {
    self->resize(int(right - left), int(bottom - top));
  } else {
    self->setGeometry(int(left), int(top), int(right - left), int(bottom - top));
  }
  placing_ = false;
}

void ViewInterface::syncFrameFromWidget() {
  if (placing_) return;
  const QSize size = widget()->size();
  const QSize expected(int(std::lround(frame_.x() + frame_.width()) - std::lround(frame_.x())),
                       int(std::lround(frame_.y() + frame_.height()) - std::lround(frame_.y())));
  if (size == expected) return;
  // Qt placed the widget from outside (setGeometry, a window): take its position as well.
  QWidget* self = widget();
  const QWidget* parent = self->parentWidget();
  if (!self->isWindow()) {
    double y = self->y();
    if (parent && !widgetIsFlipped(parent)) y = sizeOf(parent).height() - self->y() - size.height();
    frame_.moveTopLeft(QPointF(self->x(), y));
  }
  setFrameSize(QSizeF(size));
}

namespace {

// Whether the view at `point` (in `self`) belongs to the draggable area: `self` or children
// that let a mouse-down drag the window too, not a pane or field inside it.
bool pointIsInDragArea(const QWidget* self, const QPoint& point) {
  for (const QWidget* w = self->childAt(point); w && w != self; w = w->parentWidget()) {
    const ViewInterface* view = ViewInterface::viewOf(w);
    if (view && !view->mouseDownCanMoveWindow()) return false;
  }
  return true;
}

}  // namespace

bool ViewInterface::handleWindowDragPress(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !mouseDownCanMoveWindow()) return false;
  QWidget* self = widget();
  if (!self->window()->windowHandle()) return false;
  if (!pointIsInDragArea(self, event->position().toPoint())) return false;
  // The window moves only once the pointer goes with the button held: a click stays a click
  // (a move begun at the press of a quick click is left hanging by some window managers).
  new WindowDragTracker(self, event->globalPosition());  // a child of the view; goes by itself
  event->accept();
  return true;
}

}  // namespace kvp
