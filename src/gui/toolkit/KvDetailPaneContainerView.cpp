#include "KvDetailPaneContainerView.h"

#include "KvScrollView.h"

KvDetailPaneContainerView::KvDetailPaneContainerView(const QRectF& frame, QWidget* parent)
    : KvDetailPaneContainerView(frame, new KvScrollView(QRectF(QPointF(), frame.size())), parent) {}

KvDetailPaneContainerView::KvDetailPaneContainerView(const QRectF& frame, KvScrollView* scrollView,
                                                     QWidget* parent)
    : KvView(frame, parent), scrollView_(scrollView) {
  if (scrollView) {
    scrollView->setAutoresizingMask(kvp::ViewWidthSizable | kvp::ViewHeightSizable);
    KvView::addSubview(scrollView);
  }
}

KvScrollView* KvDetailPaneContainerView::scrollView() const { return scrollView_; }

void KvDetailPaneContainerView::addSubview(QWidget* view) {
  if (scrollView_ && view != scrollView_) {
    scrollView_->addSubviewScrollable(view);
  } else {
    KvView::addSubview(view);
  }
}

void KvDetailPaneContainerView::setNeededInspectorHeight(double height) {
  if (scrollView_) scrollView_->setScrollableContentSize(QSizeF(bounds().width(), height));
  neededInspectorHeight_ = height;
}

QRectF KvDetailPaneContainerView::inspectorBounds() const {
  const QRectF b = bounds();
  return QRectF(b.x(), b.y(), b.width(), neededInspectorHeight_);
}

void KvDetailPaneContainerView::layoutSubviews() {
  if (scrollView_) scrollView_->setFrame(bounds());
}
