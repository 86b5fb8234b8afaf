/*
 * Wraps a scroll view that fills the container and passes added subviews on to it, so they scroll.
 * The needed height sets the size of the scrolled content, while the width follows the container.
 * Without a scroll view, subviews go straight into the container.
 */
#include "KvInspectorContainerView.h"

#include "KvScrollView.h"

KvInspectorContainerView::KvInspectorContainerView(const QRectF& frame, QWidget* parent)
    : KvInspectorContainerView(frame, new KvScrollView(QRectF(QPointF(), frame.size())), parent) {}

KvInspectorContainerView::KvInspectorContainerView(const QRectF& frame, KvScrollView* scrollView,
                                                   QWidget* parent)
    : KvView(frame, parent), scrollView_(scrollView) {
  if (scrollView) {
    scrollView->setAutoresizingMask(kvp::ViewWidthSizable | kvp::ViewHeightSizable);
    KvView::addSubview(scrollView);
  }
}

void KvInspectorContainerView::addSubview(QWidget* view) {
  // The scroll view itself must not be put into its own content, so it goes to the base class.
  if (scrollView_ && view != scrollView_) {
    scrollView_->addSubviewScrollable(view);
  } else {
    KvView::addSubview(view);
  }
}

void KvInspectorContainerView::setNeededInspectorHeight(double height) {
  // The width is read at this call.
  if (scrollView_) scrollView_->setScrollableContentSize(QSizeF(bounds().width(), height));
  neededInspectorHeight_ = height;
}

QRectF KvInspectorContainerView::inspectorBounds() const {
  const QRectF b = bounds();
  return QRectF(b.x(), b.y(), b.width(), neededInspectorHeight_);
}

void KvInspectorContainerView::layoutSubviews() {
  if (scrollView_) scrollView_->setFrame(bounds());
}
