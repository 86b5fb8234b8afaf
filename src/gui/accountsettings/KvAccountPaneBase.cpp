/*
 * Sets up and takes down the view frame that settings panes fill with controls. makeContentView
 * comes first, then controls are added to the scroll view; the root view's frame changes call the
 * subclass's layout, which can close with finishLayout to set the scroll range.
 */
#include "KvAccountPaneBase.h"

#include "KvColor.h"
#include "KvOsxScroller.h"
#include "KvScrollView.h"
#include "KvView.h"
#include "ViewInterface.h"

KvAccountPaneBase::KvAccountPaneBase() = default;

// The view belongs to the base class part, which outlives this destructor body, so the link back
// is cut here.
KvAccountPaneBase::~KvAccountPaneBase() {
  if (KvView* view = paneContentView()) view->setViewDelegate(nullptr);
}

void KvAccountPaneBase::viewFrameDidChangeFrame(KvView& view, const QRectF& /*frame*/) {
  if (&view == paneContentView()) layout();
}

bool KvAccountPaneBase::finishFirstResponder() {
  KvView* view = paneContentView();
  return !view || KvView::finishTextEditingOfView(view);
}

// A second call changes nothing and returns false, which tells the caller that the controls
// already exist.
bool KvAccountPaneBase::makeContentView() {
  if (paneContentView()) return false;
  auto* root = new KvView(QRectF(0, 0, 320, 640));
  root->setAutoresizingMask(kvp::ViewWidthSizable | kvp::ViewHeightSizable);
  root->setViewDelegate(this);
  auto* scroll = new KvScrollView(root->bounds());
  scroll->setAutoresizingMask(kvp::ViewWidthSizable | kvp::ViewHeightSizable);
  if (KvOsxScroller* scroller = scroll->verticalScroller())
    scroller->setBackgroundColor(KvColor::clearColor());
  if (KvOsxScroller* scroller = scroll->horizontalScroller())
    scroller->setBackgroundColor(KvColor::clearColor());
  root->addSubview(scroll);
  scrollView_ = scroll;
  setContentView(root);
  return true;
}

void KvAccountPaneBase::addToScroll(QWidget* control) {
  if (scrollView_) scrollView_->addSubviewScrollable(control);
}

// The delegate is cleared before the release, so a view still alive for a moment cannot call
// layout without its controls.
void KvAccountPaneBase::dropContentView() {
  if (KvView* view = paneContentView()) view->setViewDelegate(nullptr);
  scrollView_ = nullptr;
  releaseContentView();
}

QSizeF KvAccountPaneBase::contentSize() const {
  KvView* view = paneContentView();
  return view ? view->bounds().size() : QSizeF();
}

void KvAccountPaneBase::finishLayout(double contentHeight) {
  KvView* view = paneContentView();
  if (!view || !scrollView_) return;
  scrollView_->setFrame(view->bounds());
  scrollView_->setScrollableContentSize(QSizeF(view->bounds().width(), contentHeight));
}

// ---- Accessors ---------------------------------------------------------------------------------

KvScrollView* KvAccountPaneBase::scrollView() const { return scrollView_; }
