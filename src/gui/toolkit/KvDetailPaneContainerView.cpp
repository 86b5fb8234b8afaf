/*
 * Passes added views on to the scroll view's document and lays the content out again when that
 * document's width changes. A layout reads contentWidth, which records the width it handed out;
 * the event filter compares later resizes of the document with that record and queues another
 * layoutSubviews. The filter is installed from addSubview, once the scroll view has a document.
 */
#include "KvDetailPaneContainerView.h"

#include <QtCore/QEvent>
#include <QtCore/QMetaObject>

#include <cmath>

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
    watchDocument();
  } else {
    KvView::addSubview(view);
  }
}

void KvDetailPaneContainerView::watchDocument() {
  QWidget* document = scrollView_ ? scrollView_->documentView() : nullptr;
  if (!document || document == watchedDocument_) return;
  document->installEventFilter(this);
  watchedDocument_ = document;
}

void KvDetailPaneContainerView::setNeededInspectorHeight(double height) {
  if (scrollView_) scrollView_->setScrollableContentSize(QSizeF(bounds().width(), height));
  neededInspectorHeight_ = height;
}

QRectF KvDetailPaneContainerView::inspectorBounds() const {
  const QRectF b = bounds();
  return QRectF(b.x(), b.y(), b.width(), neededInspectorHeight_);
}

double KvDetailPaneContainerView::contentWidth() const {
  const QWidget* document = scrollView_ ? scrollView_->documentView() : nullptr;
  const double width = document ? document->width() : bounds().width();
  // A read outside a queued relayout starts a new count, so the limit of two holds for one run of
  // relayouts, not for the view's lifetime.
  if (!relayingOut_) widthRelayouts_ = 0;
  laidOutWidth_ = width;
  return width;
}

void KvDetailPaneContainerView::layoutSubviews() {
  if (scrollView_) scrollView_->setFrame(bounds());
}

bool KvDetailPaneContainerView::eventFilter(QObject* watched, QEvent* event) {
  // Until contentWidth has been read, laidOutWidth_ is −1 and resizes are ignored. Laid out at 300
  // and resized to 285, the document queues one pass; further resizes before it runs queue
  // nothing.
  if (watched == watchedDocument_ && event->type() == QEvent::Resize && laidOutWidth_ >= 0 &&
      !relayoutQueued_ && std::abs(watchedDocument_->width() - laidOutWidth_) >= 0.5 &&
      widthRelayouts_ < 2) {
    // The scroller came or went while the content was laid out: lay it out again for the width
    // it now has, once the scroll view has settled.
    relayoutQueued_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
          relayoutQueued_ = false;
          // The width may have returned to the recorded one by now, which makes the pass needless.
          if (!watchedDocument_ || std::abs(watchedDocument_->width() - laidOutWidth_) < 0.5)
            return;
          ++widthRelayouts_;
          // Keeps contentWidth from resetting the count during this pass; otherwise a scroller
          // that comes and goes would cause relayouts without end.
          relayingOut_ = true;
          layoutSubviews();
          relayingOut_ = false;
        },
        Qt::QueuedConnection);
  }
  return KvView::eventFilter(watched, event);
}
