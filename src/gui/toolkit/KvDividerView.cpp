/*
 * Stacks two lines of height 1, at y 0 and y 1, as subviews whose mask lets only their width
 * follow the divider's.
 */
#include "KvDividerView.h"

KvDividerView::KvDividerView(const QRectF& frame, const KvColor& firstColor,
                             const KvColor& secondColor, QWidget* parent)
    : KvView(frame, parent) {
  firstLine_ = new KvView(QRectF(0, 0, frame.width(), 1));
  secondLine_ = new KvView(QRectF(0, 1, frame.width(), 1));
  firstLine_->setBackgroundColor(firstColor);
  secondLine_->setBackgroundColor(secondColor);
  for (KvView* line : {firstLine_.data(), secondLine_.data()}) {
    line->setAutoresizingMask(kvp::ViewWidthSizable);
    addSubview(line);
  }
}
