/*
 * Takes a pane's content from its builder onto the screen and back. Adding it to a container or
 * scroll view stores the destination, loads the content if needed, then attaches it and calls the
 * added hook. Unloading detaches the content before destroying it and resets the flag, so a later
 * add builds it afresh.
 */
#include "KvNibLoadingPaneController.h"

#include <QtCore/QDebug>
#include <QtWidgets/QWidget>

#include "KvScrollView.h"
#include "ViewInterface.h"

KvNibLoadingPaneController::KvNibLoadingPaneController() = default;

// The subclass part is already destroyed here, so neither its unloadNib nor its removal hook is
// called; a subclass that needs them must unload in its own destructor.
KvNibLoadingPaneController::~KvNibLoadingPaneController() { unloadNib(); }

void KvNibLoadingPaneController::loadNib() {
  if (nibHasBeenLoaded_) return;
  const KvNibCache::Builder* nib = KvNibCache::nibNamed(nibName());
  if (!nib) {
    qWarning().noquote() << QStringLiteral("Nib named '%1' failed loading from Class %2")
                                .arg(nibName(), QString::fromLatin1(metaObject()->className()));
    return;
  }
  // Set before the builder runs, so a loadNib call from the builder or from nibDidLoad returns at
  // once instead of building twice.
  nibHasBeenLoaded_ = true;
  topLevelObjects_ = (*nib)(*this);
  nibDidLoad();
}

void KvNibLoadingPaneController::unloadNib() {
  if (!nibHasBeenLoaded_) return;
  // Comes before the objects are destroyed, so the removal hook still finds a living content view.
  removeFromSuperView();
  topLevelObjects_.clear();
  contentView_ = nullptr;
  nibHasBeenLoaded_ = false;
}

void KvNibLoadingPaneController::addAsSubViewToContainerView(QWidget* container) {
  containerView_ = container;
  loadNib();
  addAsSubViewToContainerView();
}

void KvNibLoadingPaneController::addAsSubViewToScrollView(KvScrollView* scrollView) {
  scrollContainerView_ = scrollView;
  loadNib();
  addAsSubViewToScrollContainerView();
}

bool KvNibLoadingPaneController::addAsSubViewToContainerView() {
  // Content that already has a parent stays where it is: a second add returns false and does not
  // call the hook again.
  if (!contentView_ || !containerView_ || contentView_->parentWidget()) return false;
  contentView_->setParent(containerView_);
  const QRectF frame(0, 0, kvp::ViewInterface::sizeOf(containerView_).width(),
                     kvp::ViewInterface::sizeOf(containerView_).height());
  if (auto* view = kvp::ViewInterface::viewOf(contentView_.data())) {
    view->setFrame(frame);
    view->placeWidget();
  } else {
    // A plain widget takes whole coordinates, so the frame is rounded for it.
    contentView_->setGeometry(frame.toRect());
  }
  contentView_->show();
  contentViewDidAddToSuperView();
  return true;
}

bool KvNibLoadingPaneController::addAsSubViewToScrollContainerView() {
  if (!contentView_ || !scrollContainerView_ || contentView_->parentWidget()) return false;
  scrollContainerView_->addSubviewScrollable(contentView_);
  contentViewDidAddToSuperView();
  return true;
}

void KvNibLoadingPaneController::removeFromSuperView() {
  if (!contentView_ || !contentView_->parentWidget()) return;
  contentViewWillBeRemovedFromSuperView();
  contentView_->hide();
  contentView_->setParent(nullptr);
}

QWidget* KvNibLoadingPaneController::contentHeaderBarView() {
  // Only a content view that itself implements the protocol can supply a header bar; a null view
  // fails the cast and gives null.
  if (auto* controller = dynamic_cast<KvContentControllerProtocol*>(contentView_.data())) {
    return controller->contentHeaderBarView();
  }
  return nullptr;
}

KvScrollView* KvNibLoadingPaneController::scrollContainerView() const {
  return scrollContainerView_;
}
