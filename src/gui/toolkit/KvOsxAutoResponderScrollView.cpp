#include "KvOsxAutoResponderScrollView.h"

#include <QtCore/QEvent>
#include <QtGui/QWheelEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QScrollBar>

#include "FirstResponder.h"
#include "FocusedControlWatch.h"
#include "KvOsxScroller.h"
#include "ScrollReveal.h"
#include "ThemePalette.h"
#include "WheelScroll.h"

KvOsxAutoResponderScrollView::KvOsxAutoResponderScrollView(const QRectF& frame, QWidget* parent)
    : kvp::View<QScrollArea>(parent),
      focusWatch_(std::make_unique<kvp::FocusedControlWatch>([this](QWidget* control) {
        if (QWidget* document = documentView())
          kvp::revealInScrollArea(
              *this, QRect(control->mapTo(document, QPoint(0, 0)), control->size()), true);
      })) {
  setFrameShape(QFrame::NoFrame);
  setWidgetResizable(false);
  // It holds controls: Tab goes through them and never stops on the view itself (a stop there
  // takes no key and Shift+Tab from it skips the controls before it).
  setFocusPolicy(Qt::NoFocus);
  // The themed scrollers: the window system's style draws its own bars with light grooves and
  // edges under a dark theme, whatever the palette says. The palette of the view follows the
  // theme too: the viewport shows its background beside a document narrower than the view.
  setVerticalScrollBar(new KvOsxScroller(Qt::Vertical));
  setHorizontalScrollBar(new KvOsxScroller(Qt::Horizontal));
  kvp::ThemePalette::follow(this);
  kvp::ThemePalette::follow(verticalScrollBar());
  kvp::ThemePalette::follow(horizontalScrollBar());
  applyFrame(frame);
  windowMayHaveChanged();
}

KvOsxAutoResponderScrollView::~KvOsxAutoResponderScrollView() { QObject::disconnect(connection_); }

void KvOsxAutoResponderScrollView::setDocumentView(QWidget* view) { setWidget(view); }

bool KvOsxAutoResponderScrollView::event(QEvent* event) {
  const bool handled = kvp::View<QScrollArea>::event(event);
  if (event->type() == QEvent::ParentChange) windowMayHaveChanged();
  return handled;
}

void KvOsxAutoResponderScrollView::wheelEvent(QWheelEvent* event) {
  if (kvp::scrollByWheel(*this, *event, wheelCarried_)) {
    event->accept();
    return;
  }
  kvp::View<QScrollArea>::wheelEvent(event);
}

void KvOsxAutoResponderScrollView::windowMayHaveChanged() {
  QWidget* window = kvp::FirstResponder::windowOf(this);
  if (window == observedWindow_ && bool(connection_) == bool(window)) return;
  QObject::disconnect(connection_);
  connection_ = QMetaObject::Connection();
  observedWindow_ = window;
  if (!window) return;
  connection_ = QObject::connect(qApp, &QApplication::focusChanged, this,
                                 [this](QWidget*, QWidget* now) { firstResponderDidChange(now); });
}

void KvOsxAutoResponderScrollView::firstResponderDidChange(QWidget* responder) {
  QWidget* document = documentView();
  if (!responder || !document) return;
  // The window asked afresh: an ancestor may have moved this view since it started watching.
  QWidget* window = kvp::FirstResponder::windowOf(this);
  if (!window || kvp::FirstResponder::windowOf(responder) != window) return;
  if (responder != document && !document->isAncestorOf(responder)) {
    focusWatch_->watch(nullptr);
    return;
  }
  // Its whole bounds, not only a text cursor (QScrollArea::ensureWidgetVisible shows that), and
  // of the whole field where the focus is in its inner editor.
  QWidget* control = kvp::controlToRevealFor(responder, document);
  const QRect target(control->mapTo(document, QPoint(0, 0)), control->size());
  kvp::revealInScrollArea(*this, target, true);
  // And again when it grows as it is typed into.
  focusWatch_->watch(control);
}
