/*
 * Lays out two stacked panes and acts as its own split-view delegate, which the constructor
 * registers. The overrides limit the divider's travel, widen the area that grabs it and share out
 * a new size. The layout works on copies of both frames and writes them back together at the end.
 */
#include "KvOsxStandardSplitView.h"

#include <algorithm>

KvOsxStandardSplitView::KvOsxStandardSplitView(const QRectF& frame, QWidget* parent)
    : kvp::SplitView(frame, parent) {
  setVertical(false);
  setDelegate(this);
}

void KvOsxStandardSplitView::setFunctionBarWithDivider(QWidget* bar, const QRectF& dividerArea) {
  bar_ = bar;
  barDividerArea_ = dividerArea;
  trackDividerDragsIn(bar);
}

std::optional<double> KvOsxStandardSplitView::constrainMinCoordinate(kvp::SplitView&, double, int) {
  return 250.0;
}

std::optional<double> KvOsxStandardSplitView::constrainMaxCoordinate(kvp::SplitView&, double, int) {
  return bounds().height();
}

QRectF KvOsxStandardSplitView::effectiveRectForDrawnRect(kvp::SplitView&, const QRectF& drawn,
                                                         int) {
  // With the default thickness of 0 there would be nothing to grab: a divider drawn at y 300 is
  // grabbed from 299 to 301.
  return QRectF(drawn.x(), drawn.y() - 1, drawn.width(), 2);
}

QRectF KvOsxStandardSplitView::additionalEffectiveRectOfDividerAtIndex(kvp::SplitView&, int) {
  if (!bar_ || barDividerArea_.isEmpty()) return QRectF();
  // Going through global coordinates lets the bar sit under another parent, and doing it on each
  // call follows the bar when it moves.
  const QPointF topLeft = mapFromGlobal(bar_->mapToGlobal(barDividerArea_.topLeft()));
  return QRectF(topLeft, barDividerArea_.size());
}

bool KvOsxStandardSplitView::resizeSubviewsWithOldSize(kvp::SplitView&, const QSizeF&) {
  if (subviews().size() != 2) return true;
  const double W = bounds().width();
  const double H = bounds().height();
  QRectF top = frameOfSubview(0);
  QRectF bottom = frameOfSubview(1);
  QWidget* bottomPane = subviews()[1];
  // A collapsed pane counts as the smallest pane that shows, so the next resize that leaves
  // room brings it back (kept at its collapsed height it would never come back).
  if (bottomPane && bottomPane->isHidden()) bottom.setHeight(std::max(bottom.height(), 20.0));
  // With top.y() at 0 and a bottom pane of 200, a height of 600 gives the top 400; a height of 400
  // would leave it 200, so it takes 250 and the bottom shrinks to 150.
  top.setHeight(top.y() + H - bottom.height() < 250 ? 250 : H - bottom.height());
  bottom.setY(top.y() + top.height());
  // Needed after setY, which moves a QRectF's top edge but leaves its bottom edge in place and so
  // alters the height.
  bottom.setHeight(H - top.height());
  if (H - (top.y() + top.height()) < 20 && bottomPane == collapsable_) {
    bottomPane->hide();
    bottom.moveTop(H);
    top.setHeight(H);
  } else if (bottomPane && bottomPane->isHidden()) {
    bottomPane->show();
  }
  top.setWidth(W);
  bottom.setWidth(W);
  setFrameOfSubview(0, top);
  setFrameOfSubview(1, bottom);
  return true;
}
