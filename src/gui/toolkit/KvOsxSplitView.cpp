#include "KvOsxSplitView.h"

#include <QtGui/QPainter>

#include <algorithm>

KvOsxSplitView::KvOsxSplitView(const QRectF& frame, QWidget* parent)
    : kvp::SplitView(frame, parent) {
  setDelegate(this);
}

void KvOsxSplitView::setDividerKvColor(const std::optional<KvColor>& color) {
  dividerColor_ = color;
  update();
}

QRectF KvOsxSplitView::firstDividerRect() const {
  if (subviews().empty()) return QRectF();
  return dividerRect(0);
}

void KvOsxSplitView::drawDividerInRect(QPainter& painter, const QRectF& rect) {
  painter.fillRect(rect, dividerColor_.value_or(KvColor::blackColor()).systemColor());
}

std::optional<double> KvOsxSplitView::constrainMinCoordinate(kvp::SplitView&, double, int) {
  return minWidth_;
}

std::optional<double> KvOsxSplitView::constrainMaxCoordinate(kvp::SplitView&, double, int) {
  // Dragged no further than leaves the second pane what it needs.
  const double room = frame().width() - dividerThickness() - secondMinimum_;
  return std::max(double(minWidth_), std::min(double(maxWidth_), room));
}

bool KvOsxSplitView::resizeSubviewsWithOldSize(kvp::SplitView&, const QSizeF&) {
  if (subviews().size() != 2) return true;  // nothing is laid out
  const QSizeF size = frame().size();
  const double t = dividerThickness();
  // A width other than the one laid out last was dragged or set: it is the one kept.
  const double current = frameOfSubview(0).width();
  if (!chosenWidth_ || current != laidOutWidth_) chosenWidth_ = current;
  const double room = size.width() - t - secondMinimum_;
  const double w =
      std::max(std::min(*chosenWidth_, room), std::min(double(minWidth_), *chosenWidth_));
  laidOutWidth_ = w;
  setFrameOfSubview(0, QRectF(0, 0, w, size.height()));
  setFrameOfSubview(1, QRectF(w + t, frameOfSubview(1).y(), size.width() - w - t, size.height()));
  return true;
}
