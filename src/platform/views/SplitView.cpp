/*
 * Lays panes out along one axis and turns mouse drags into new frames for the two panes beside a
 * divider. No divider positions are stored: their rectangles, limits and the panes' proportions
 * are computed from the pane frames each time. A press records the divider it hits in
 * draggedDivider_, moves go through setPositionOfDividerAtIndex, and the release sets the index
 * back to -1. The view's own mouse events and those filtered from other widgets share that index.
 * A size change is offered to the delegate first and otherwise handled by adjustSubviews.
 */
#include "SplitView.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>

#include <algorithm>

#include "SplitViewDelegate.h"

namespace kvp {

SplitView::SplitView(const QRectF& frame, QWidget* parent) : View<QWidget>(parent) {
  applyFrame(frame);
}

SplitView::~SplitView() = default;

// Only places and shows the pane with the frame it has; the other panes are not laid out again
// here.
void SplitView::addSubview(QWidget* pane) {
  if (!pane) return;
  pane->setParent(this);
  if (ViewInterface* view = viewOf(pane)) view->placeWidget();
  pane->show();
  panes_.emplace_back(pane);
}

// A pane destroyed elsewhere leaves a null entry, so later panes keep their indexes and this one
// counts as an empty frame. An index out of range makes at() throw.
QRectF SplitView::frameOfSubview(int index) const {
  const QWidget* pane = panes_.at(size_t(index));
  if (!pane) return QRectF();
  if (const ViewInterface* view = viewOf(pane)) return view->frame();
  return QRectF(pane->geometry());
}

void SplitView::setFrameOfSubview(int index, const QRectF& frame) {
  QWidget* pane = panes_.at(size_t(index));
  if (!pane) return;
  if (ViewInterface* view = viewOf(pane)) {
    view->setFrame(frame);
  } else {
    pane->setGeometry(frame.toRect());
  }
}

bool SplitView::isSubviewCollapsed(int index) const {
  const QWidget* pane = panes_.at(size_t(index));
  // isHidden reports an explicit hide, so panes do not count as collapsed merely because the split
  // view itself is not on screen.
  return pane && pane->isHidden();
}

QRectF SplitView::dividerRect(int index) const {
  const QRectF pane = frameOfSubview(index);
  const QRectF b = bounds();
  if (vertical_) return QRectF(pane.x() + pane.width(), b.y(), dividerThickness(), b.height());
  return QRectF(b.x(), pane.y() + pane.height(), b.width(), dividerThickness());
}

// By default a divider may travel from the start of the first pane to the end of the second, less
// its own thickness. With panes at 0 to 100 and 101 to 300 and a thickness of 1, the range is 0 to
// 299, and a proposed 350 gives 299.
double SplitView::clampPosition(double proposed, int index) {
  const QRectF first = frameOfSubview(index);
  const QRectF second = frameOfSubview(index + 1);
  double low = vertical_ ? first.x() : first.y();
  double high =
      (vertical_ ? second.x() + second.width() : second.y() + second.height()) - dividerThickness();
  if (delegate_) {
    if (auto min = delegate_->constrainMinCoordinate(*this, proposed, index)) low = *min;
    if (auto max = delegate_->constrainMaxCoordinate(*this, proposed, index)) high = *max;
  }
  // The outer max lets the lower limit win if the limits cross: low 80 and high 50 give 80.
  return std::max(low, std::min(high, proposed));
}

void SplitView::setPositionOfDividerAtIndex(double proposed, int index) {
  if (index < 0 || index + 1 >= int(panes_.size())) return;
  const double position = clampPosition(proposed, index);
  QRectF first = frameOfSubview(index);
  QRectF second = frameOfSubview(index + 1);
  const double t = dividerThickness();
  if (vertical_) {
    // The far edge is read before second is replaced, and it stays fixed. If it is 300 and the
    // divider of thickness 1 moves to 150, the second pane starts at 151 with a length of 149.
    const double end = second.x() + second.width();
    first.setWidth(position - first.x());
    second = QRectF(position + t, second.y(), std::max(0.0, end - position - t), second.height());
  } else {
    const double end = second.y() + second.height();
    first.setHeight(position - first.y());
    second = QRectF(second.x(), position + t, second.width(), std::max(0.0, end - position - t));
  }
  setFrameOfSubview(index, first);
  setFrameOfSubview(index + 1, second);
  update();
}

void SplitView::adjustSubviews() {
  const int count = int(panes_.size());
  if (count == 0) return;
  const QRectF b = bounds();
  const double t = dividerThickness();
  double total = 0;
  for (int i = 0; i < count; ++i) {
    const QRectF f = frameOfSubview(i);
    total += vertical_ ? f.width() : f.height();
  }
  // Dividers are taken off before sharing. For lengths 100 and 300 in a width of 201 with one
  // divider of 1, 200 is available: the panes get 50 and 150, and the second starts at 51. If all
  // lengths are zero, the panes share equally.
  const double available = std::max(0.0, (vertical_ ? b.width() : b.height()) - t * (count - 1));
  double offset = 0;
  for (int i = 0; i < count; ++i) {
    const QRectF f = frameOfSubview(i);
    const double share = total > 0 ? (vertical_ ? f.width() : f.height()) / total : 1.0 / count;
    const double length = available * share;
    setFrameOfSubview(i, vertical_ ? QRectF(offset, 0, length, b.height())
                                   : QRectF(0, offset, b.width(), length));
    offset += length + t;
  }
}

void SplitView::resizeSubviews(const QSizeF& oldSize) {
  if (delegate_ && delegate_->resizeSubviewsWithOldSize(*this, oldSize)) return;
  adjustSubviews();
}

void SplitView::setFrame(const QRectF& frame) {
  // The old size must be read before applyFrame overwrites it. applyFrame also lets the children
  // follow their autoresizing masks, so the pane layout has to come after it; a mere move skips
  // that layout.
  const QSizeF old = this->frame().size();
  applyFrame(frame);
  if (old != frame.size()) resizeSubviews(old);
}

// syncFrameFromWidget calls this when Qt resizes the widget from outside, so such a resize lays
// the panes out too.
void SplitView::setFrameSize(const QSizeF& size) {
  const QSizeF old = frame().size();
  applyFrame(QRectF(frame().topLeft(), size));
  if (old != size) resizeSubviews(old);
}

int SplitView::dividerAt(const QPointF& point) const {
  // The delegate's methods take a non-const view, hence the cast. Where areas overlap, the divider
  // with the lowest index wins.
  auto* self = const_cast<SplitView*>(this);
  for (int i = 0; i + 1 < int(panes_.size()); ++i) {
    QRectF effective = dividerRect(i);
    if (delegate_) effective = delegate_->effectiveRectForDrawnRect(*self, effective, i);
    if (effective.contains(point)) return i;
    if (delegate_) {
      const QRectF extra = delegate_->additionalEffectiveRectOfDividerAtIndex(*self, i);
      if (!extra.isEmpty() && extra.contains(point)) return i;
    }
  }
  return -1;
}

void SplitView::trackDividerDragsIn(QWidget* widget) {
  if (widget) widget->installEventFilter(this);
}

void SplitView::drawDividerInRect(QPainter& /*painter*/, const QRectF& /*rect*/) {}

void SplitView::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  for (int i = 0; i + 1 < int(panes_.size()); ++i) drawDividerInRect(painter, dividerRect(i));
}

void SplitView::mousePressEvent(QMouseEvent* event) {
  draggedDivider_ = dividerAt(event->position());
  // Only a press that misses the dividers reaches the base, whose handler may start a window drag.
  if (draggedDivider_ < 0) View<QWidget>::mousePressEvent(event);
}

void SplitView::mouseMoveEvent(QMouseEvent* event) {
  if (draggedDivider_ < 0) return View<QWidget>::mouseMoveEvent(event);
  const QPointF p = event->position();
  setPositionOfDividerAtIndex(vertical_ ? p.x() : p.y(), draggedDivider_);
}

void SplitView::mouseReleaseEvent(QMouseEvent* event) {
  if (draggedDivider_ < 0) return View<QWidget>::mouseReleaseEvent(event);
  draggedDivider_ = -1;
}

bool SplitView::eventFilter(QObject* watched, QEvent* event) {
  auto* widget = qobject_cast<QWidget*>(watched);
  const QEvent::Type type = event->type();
  // This type test is what permits the static_cast to QMouseEvent below.
  if (!widget || (type != QEvent::MouseButtonPress && type != QEvent::MouseMove &&
                  type != QEvent::MouseButtonRelease)) {
    return View<QWidget>::eventFilter(watched, event);
  }
  auto* mouse = static_cast<QMouseEvent*>(event);
  // Going through global coordinates also works for a widget that is not a descendant of this
  // view.
  const QPointF here = mapFromGlobal(widget->mapToGlobal(mouse->position()));
  if (type == QEvent::MouseButtonPress) {
    draggedDivider_ = dividerAt(here);
    // Returning true withholds the press from the watched widget; its moves and release are
    // withheld as well until the drag ends.
    return draggedDivider_ >= 0;
  }
  if (draggedDivider_ < 0) return false;
  if (type == QEvent::MouseMove) {
    setPositionOfDividerAtIndex(vertical_ ? here.x() : here.y(), draggedDivider_);
  } else {
    draggedDivider_ = -1;
  }
  return true;
}

}  // namespace kvp
