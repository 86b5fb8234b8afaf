#include "KvOsxSplitView.h"

#include <QtGui/QPainter>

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
  return maxWidth_;
}

bool KvOsxSplitView::resizeSubviewsWithOldSize(kvp::SplitView&, const QSizeF&) {
  if (subviews().size() != 2) return true;  // nothing is laid out
  const QSizeF size = frame().size();
  const double w = frameOfSubview(0).width();
  const double t = dividerThickness();
  setFrameOfSubview(0, QRectF(0, 0, w, size.height()));
  setFrameOfSubview(1, QRectF(w + t, frameOfSubview(1).y(), size.width() - w - t, size.height()));
  return true;
}
