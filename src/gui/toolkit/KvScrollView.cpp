/*
 * Scrolls a document view by moving it inside the viewport: the scroll bars' values are the scroll
 * position, and placeDocument puts the document at their negatives. A change of size goes through
 * updateDocumentViewFrame, which fits a stretched document's width, and on to updateScrollBars,
 * which sets the ranges and places the document again. Focus changes inside the document scroll
 * the focused control into sight.
 */
#include "KvScrollView.h"

#include <QtGui/QWheelEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QStyle>

#include <algorithm>
#include <cmath>

#include "FocusedControlWatch.h"
#include "KvOsxScroller.h"
#include "ScrollReveal.h"
#include "KvColor.h"
#include "KvView.h"

KvScrollView::KvScrollView(const QRectF& frame, QWidget* parent)
    : KvOsxScrollView(frame, parent),
      focusWatch_(std::make_unique<kvp::FocusedControlWatch>(
          [this](QWidget* control) { scrollWidgetToVisible(control); })) {
  // verticalScroller and horizontalScroller cast the bars without a check, so both must stay of
  // this class. The scroll area owns them.
  setVerticalScrollBar(new KvOsxScroller(Qt::Vertical));
  setHorizontalScrollBar(new KvOsxScroller(Qt::Horizontal));
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  // Draws no background: what lies behind shows through the viewport and the scrollers' slots.
  QPalette clear = palette();
  for (const auto role : {QPalette::Window, QPalette::Base}) {
    clear.setColor(role, KvColor::clearColor().systemColor());
  }
  setPalette(clear);
  viewport()->setAutoFillBackground(false);
  setAutoFillBackground(false);
  // A field reached by Tab (or a click on a part peeking out) comes into sight.
  focusConnection_ =
      QObject::connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        const bool inside = now && documentView_ && documentView_->isAncestorOf(now);
        // Once the focus is outside the document, the watch gets null in place of the earlier
        // control.
        focusWatch_->watch(inside ? kvp::controlToRevealFor(now, documentView_.data()) : nullptr);
        if (inside) scrollWidgetToVisible(now);
      });
}

// The focus handler uses members that are destroyed before the QObject base would drop the
// connection, so it is cut here first.
KvScrollView::~KvScrollView() { QObject::disconnect(focusConnection_); }

void KvScrollView::scrollWidgetToVisible(const QWidget* widget) {
  if (!widget || !documentView_ || !documentView_->isAncestorOf(widget)) return;
  // A field's inner editor has the focus: the whole field comes into sight, frame and ring.
  widget = kvp::controlToRevealFor(widget, documentView_.data());
  // Measured in the document's coordinates, the target does not depend on how far the view is
  // scrolled.
  const QRect target(widget->mapTo(documentView_.data(), QPoint(0, 0)), widget->size());
  kvp::revealInScrollArea(*this, target, !stretch_);
}

KvOsxScroller* KvScrollView::verticalScroller() const {
  return static_cast<KvOsxScroller*>(verticalScrollBar());
}

KvOsxScroller* KvScrollView::horizontalScroller() const {
  return static_cast<KvOsxScroller*>(horizontalScrollBar());
}

void KvScrollView::addSubviewScrollable(QWidget* view) {
  if (!documentView_) {
    documentView_ = new KvView(QRectF(0, 0, frame().width(), frame().height()), viewport());
    documentView_->show();
    updateDocumentViewFrame();
  }
  documentView_->addSubview(view);
}

void KvScrollView::setScrollableContentSize(const QSizeF& size) {
  // The document comes with the first addSubviewScrollable; a size set before that is lost.
  if (!documentView_) return;
  documentView_->setFrameSize(size);
  updateDocumentViewFrame();
}

QSizeF KvScrollView::contentSizeOfScrollableContent() const {
  return documentView_ ? documentView_->frame().size() : QSizeF();
}

// With stretching on, the width set by setScrollableContentSize is replaced: 500 by 900 in a frame
// 300 wide with a scroller of 15 becomes 285 by 900. While the frame has no area the document
// keeps its width, and the scroll bars are updated in either case.
void KvScrollView::updateDocumentViewFrame() {
  if (documentView_ && stretch_ && frame().width() > 0 && frame().height() > 0) {
    double scrollerWidth = 0;
    // Overlay scrollers lie over the content and take no width from it.
    const bool overlay = style()->styleHint(QStyle::SH_ScrollBar_Transient, nullptr, this) != 0;
    if (!overlay && verticalScrollBar()->isVisibleTo(this)) {
      scrollerWidth =
          style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, verticalScrollBar());
    }
    const QRectF old = documentView_->frame();
    const QRectF wanted(0, old.y(), frame().width() - scrollerWidth, old.height());
    if (wanted != old) documentView_->setFrame(wanted);
  }
  updateScrollBars();
}

// Turning it off changes neither the document's width nor the scroll ranges until the next update.
void KvScrollView::setStretchDocumentViewWidth(bool on) {
  stretch_ = on;
  if (on) updateDocumentViewFrame();
}

QRectF KvScrollView::documentVisibleRect() const {
  return QRectF(horizontalScrollBar()->value(), verticalScrollBar()->value(), viewport()->width(),
                viewport()->height());
}

// The bars clamp to their range, so the content size has to be set first. With content 900 high in
// a viewport of 300, a y of 700 ends at 600.
void KvScrollView::scrollToPoint(const QPointF& point) {
  horizontalScrollBar()->setValue(int(std::lround(point.x())));
  verticalScrollBar()->setValue(int(std::lround(point.y())));
}

void KvScrollView::setFrame(const QRectF& newFrame) {
  // Read before the base class takes the new frame; a mere move then skips the layout.
  const QSizeF old = frame().size();
  KvOsxScrollView::setFrame(newFrame);
  if (old != newFrame.size()) {
    layoutSubviews();
    updateDocumentViewFrame();
  }
}

void KvScrollView::setFrameSize(const QSizeF& size) {
  const QSizeF old = frame().size();
  KvOsxScrollView::setFrameSize(size);
  if (old != size) {
    layoutSubviews();
    updateDocumentViewFrame();
  }
}

void KvScrollView::wheelEvent(QWheelEvent* event) {
  if (!scrollEnabled_) {
    // An ignored wheel event goes on to the parent, so an enclosing scroll view can use it.
    // Scrolling by code still works.
    event->ignore();
    return;
  }
  KvOsxScrollView::wheelEvent(event);
}

// The document is placed from the bars' absolute values, so the deltas are not needed.
void KvScrollView::scrollContentsBy(int /*dx*/, int /*dy*/) { placeDocument(); }

void KvScrollView::resizeEvent(QResizeEvent* event) {
  KvOsxScrollView::resizeEvent(event);
  updateScrollBars();
}

bool KvScrollView::event(QEvent* event) {
  // A legacy scroller appearing or going narrows or widens the document.
  if (event->type() == QEvent::LayoutRequest) {
    // The base class handles the request first, so that the width is measured with the scrollers
    // as they then stand.
    const bool handled = KvOsxScrollView::event(event);
    updateDocumentViewFrame();
    return handled;
  }
  return KvOsxScrollView::event(event);
}

void KvScrollView::updateScrollBars() {
  const QSizeF content = contentSizeOfScrollableContent();
  const QSize visible = viewport()->size();
  verticalScrollBar()->setPageStep(visible.height());
  // A fractional height is rounded up so that its last part can be reached: 900.2 in a viewport of
  // 300 gives a range up to 601.
  verticalScrollBar()->setRange(0,
                                std::max(0, int(std::ceil(content.height())) - visible.height()));
  horizontalScrollBar()->setPageStep(visible.width());
  // A stretched document is as wide as the visible area: nothing to scroll sideways.
  const int wide = stretch_ ? 0 : std::max(0, int(std::ceil(content.width())) - visible.width());
  horizontalScrollBar()->setRange(0, wide);
  // A new range that leaves the values alone causes no scrollContentsBy, yet the document's size
  // may have changed, so it is placed here as well.
  placeDocument();
}

void KvScrollView::placeDocument() {
  if (!documentView_) return;
  const QSizeF size = documentView_->frame().size();
  documentView_->setGeometry(-horizontalScrollBar()->value(), -verticalScrollBar()->value(),
                             int(std::lround(size.width())), int(std::lround(size.height())));
}

KvView* KvScrollView::documentView() const { return documentView_; }
