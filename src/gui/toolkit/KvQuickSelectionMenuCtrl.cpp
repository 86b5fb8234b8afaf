/*
 * Runs the life of one menu window beside an anchor view. The constructor makes the content view
 * that collects the buttons; show puts it in a window, attaches that to the anchor's window and
 * starts watching the anchor. Later moves, resizes and scrolling lead to updatePosition. close
 * undoes this once, whether it comes from a button, a click in the parent window or the caller.
 * The controller holds itself from show to the end of close, so it has to be owned by a
 * shared_ptr.
 */
#include "KvQuickSelectionMenuCtrl.h"

#include <QtCore/QEvent>
#include <QtWidgets/QAbstractScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QWidget>

#include <functional>

#include "KvOsxQuickSelectionMenuContentWindow.h"
#include "KvQuickSelectionMenu.h"
#include "KvQuickSelectionMenuProtocol.h"
#include "KvQuickSelectionMenuView.h"

namespace {

// Reports moves and resizes of the anchor, and moves of the anchor's window (Qt moves no child
// windows along with their parent).
class FrameObserver : public QObject {
 public:
  FrameObserver(QWidget* anchor, std::function<void()> frameChanged,
                std::function<void()> windowMoved)
      : anchor_(anchor),
        window_(anchor->window()),
        frameChanged_(std::move(frameChanged)),
        windowMoved_(std::move(windowMoved)) {
    anchor_->installEventFilter(this);
    // An anchor that is a window itself gets one filter, and its changes are reported as frame
    // changes.
    if (window_ != anchor_) window_->installEventFilter(this);
  }
  ~FrameObserver() override {
    if (anchor_) anchor_->removeEventFilter(this);
    if (window_) window_->removeEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    const bool geometry = event->type() == QEvent::Move || event->type() == QEvent::Resize;
    if (geometry && watched == anchor_) {
      frameChanged_();
    } else if (geometry && watched == window_) {
      windowMoved_();
    }
    // Only watches: the events go on to their widgets.
    return false;
  }

 private:
  QPointer<QWidget> anchor_;
  QPointer<QWidget> window_;
  std::function<void()> frameChanged_;
  std::function<void()> windowMoved_;
};

}  // namespace

KvQuickSelectionMenuCtrl::KvQuickSelectionMenuCtrl(QWidget* viewToPointAt,
                                                   const QRectF& frameInView) {
  view_ = new KvQuickSelectionMenuView(QRectF(0, 0, 10, 10));
  view_->setViewForPositioning(viewToPointAt);
  view_->setFrameForPositionIndication(frameInView);
  view_->setMenuControl(this);
}

KvQuickSelectionMenuCtrl::~KvQuickSelectionMenuCtrl() {
  observer_.reset();
  stopScrollObservation();
  if (view_) {
    // The view lives on until its deferred deletion and must not reach back to this object.
    view_->setMenuControl(nullptr);
    // Later: the controller may go while one of the view's buttons is still handling its click.
    view_->deleteLater();
  }
}

KvQuickSelectionMenuView* KvQuickSelectionMenuCtrl::quickSelectionMainView() const { return view_; }
KvOsxQuickSelectionMenuContentWindow* KvQuickSelectionMenuCtrl::contentWindow() const {
  return window_;
}

std::shared_ptr<KvQuickSelectionMenuCtrl>
KvQuickSelectionMenuCtrl::quickSelectionMenuForViewToPointAtAndFrameInView(
    QWidget* viewToPointAt, const QRectF& frameInView) {
  // show calls shared_from_this, which throws for an object that no shared_ptr owns.
  return std::make_shared<KvQuickSelectionMenuCtrl>(viewToPointAt, frameInView);
}

QWidget* KvQuickSelectionMenuCtrl::viewToPointAt() const {
  return view_ ? view_->viewForPositioning() : nullptr;
}

void KvQuickSelectionMenuCtrl::addButtonWithTitleWithTargetAndSelector(const QString& title,
                                                                       const QObject* target,
                                                                       const QString& actionName,
                                                                       KvButton::Action action) {
  if (view_)
    view_->addButtonWithTitleWithTargetAndSelector(title, target, actionName, std::move(action));
}

void KvQuickSelectionMenuCtrl::addMenuItem(const KvMenuItem* item) {
  if (view_) view_->addMenuItem(item);
}

void KvQuickSelectionMenuCtrl::addMenu(const KvMenu* menu) {
  if (view_) view_->addMenu(menu);
}

void KvQuickSelectionMenuCtrl::show() {
  // A closed menu stays closed; showing one again takes a new controller.
  if (wasClosed_) return;
  selfHold_ = shared_from_this();
  if (window_ || !view_) return;
  QWidget* anchor = viewToPointAt();
  auto* window = new KvOsxQuickSelectionMenuContentWindow;
  window_ = window;
  window->setContentView(view_);
  // Without an anchor nothing is watched and the window is given no parent.
  if (anchor) {
    observer_ = std::make_unique<FrameObserver>(
        anchor, [this] { anchorFrameDidChange(); }, [this] { updatePosition(); });
  }
  window->addAsChildWindowToWindow(anchor ? anchor->window() : nullptr,
                                   [this, window] { view_->updateGuiForElement(window); });
  window->setClickNotificationDelegate(this);
}

void KvQuickSelectionMenuCtrl::anchorFrameDidChange() {
  QWidget* anchor = viewToPointAt();
  if (!anchor || !view_) return;
  // From the first move or resize on, this replaces the rectangle given to the constructor, which
  // may have been only a part of the anchor.
  view_->setFrameForPositionIndication(QRectF(QPointF(0, 0), kvp::ViewInterface::sizeOf(anchor)));
  updatePosition();
}

void KvQuickSelectionMenuCtrl::updatePosition() {
  if (window_ && view_) view_->updateGuiForElement(window_);
}

void KvQuickSelectionMenuCtrl::stopScrollObservation() {
  // The connections have the scroll bars as context, not this object, while their lambdas use this
  // object. They would outlive it unless cut here, so both close and the destructor call this.
  for (const auto& connection : scrollConnections_) QObject::disconnect(connection);
  scrollConnections_.clear();
}

void KvQuickSelectionMenuCtrl::setObservedScrollView(QAbstractScrollArea* scrollView) {
  if (!scrollView || scrollView == scrollView_) return;
  stopScrollObservation();
  scrollView_ = scrollView;
  for (QScrollBar* bar : {scrollView->verticalScrollBar(), scrollView->horizontalScrollBar()}) {
    scrollConnections_.push_back(
        QObject::connect(bar, &QScrollBar::valueChanged, bar, [this](int) { updatePosition(); }));
  }
  if (view_) view_->setObservedScrollView(scrollView);
  updatePosition();
}

// Ends the watching of the anchor and its window only; scrolling still moves the menu.
void KvQuickSelectionMenuCtrl::removeAllObservingContexts() { observer_.reset(); }

void KvQuickSelectionMenuCtrl::closeCausedByButton() {
  // Set first, because close reads it to decide whether the buttons keep their actions.
  closingByButton_ = true;
  close();
}

void KvQuickSelectionMenuCtrl::close() {
  if (wasClosed_) return;
  wasClosed_ = true;
  // Ends the self-hold when this call is done, not before.
  const std::shared_ptr<KvQuickSelectionMenuCtrl> keep = std::move(selfHold_);
  if (view_) {
    view_->setMenuControl(nullptr);
    // A button that closes the menu still has its action to run, and the menu disarms the buttons
    // afterwards. In other cases they lose their actions now, so a click during the fade does
    // nothing.
    if (!closingByButton_) view_->removeAllButtonActions();
  }
  stopScrollObservation();
  observer_.reset();
  if (window_) {
    window_->setClickNotificationDelegate(nullptr);
    window_->closeWindow();
  }
  // Told last, with wasClosed already true and the observers gone; after a show, keep holds this
  // object through the call.
  if (delegate_) delegate_->menuDidClose(*this);
}

void KvQuickSelectionMenuCtrl::clickNotificationInParentWindow() {
  if (!touchesClose_) return;
  if (window_) window_->setClickNotificationDelegate(nullptr);
  close();
}
