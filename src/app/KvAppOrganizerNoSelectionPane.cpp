/*
 * Places the organizer's placeholder view into a container or scroll view and takes it out again.
 * The pane is its own content controller, while the view comes from the controller it owns.
 */
#include "KvAppOrganizerNoSelectionPane.h"

#include "KvOrganizerNoSelectionContentView.h"
#include "KvOrganizerNoSelectionCtrl.h"
#include "KvScrollView.h"

KvAppOrganizerNoSelectionPane::KvAppOrganizerNoSelectionPane()
    : ctrl_(std::make_unique<KvOrganizerNoSelectionCtrl>()) {}

KvAppOrganizerNoSelectionPane::~KvAppOrganizerNoSelectionPane() = default;

QWidget* KvAppOrganizerNoSelectionPane::contentView() { return ctrl_->contentView(); }

void KvAppOrganizerNoSelectionPane::addAsSubViewToContainerView(QWidget* container) {
  KvOrganizerNoSelectionContentView* view = ctrl_->contentView();
  if (!container || !view) return;
  view->setParent(container);
  view->setFrame(QRectF(0, 0, container->width(), container->height()));
  // Qt hides a widget when its parent changes, so it has to be shown again.
  view->show();
  view->update();
}

void KvAppOrganizerNoSelectionPane::addAsSubViewToScrollView(KvScrollView* scrollView) {
  if (scrollView && ctrl_->contentView()) scrollView->addSubviewScrollable(ctrl_->contentView());
}

void KvAppOrganizerNoSelectionPane::removeFromSuperView() {
  KvOrganizerNoSelectionContentView* view = ctrl_->contentView();
  if (!view) return;
  view->hide();
  // Without a parent, the view is no longer deleted along with the container.
  view->setParent(nullptr);
}
