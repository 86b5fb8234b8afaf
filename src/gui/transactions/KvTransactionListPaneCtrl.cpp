/*
 * Manages the lifetime of the transaction list controller and decides which view fills the
 * container. Placing the pane in a container or setting accounts creates the controller on demand;
 * the other commands do nothing, or answer empty or false, while it does not exist. Objects arrive
 * as the section's general type and are narrowed to accounts or entries here.
 */
#include "KvTransactionListPaneCtrl.h"

#include "KvCDAccount.h"
#include "KvCDBasisEntry.h"
#include "KvReconcileGuiCtrlInterface.h"
#include "KvTransactionListCtrl.h"
#include "KvTransactionListGuiCtrl.h"
#include "ViewInterface.h"

KvTransactionListPaneCtrl::KvTransactionListPaneCtrl(KvCTransactionsManager* manager,
                                                     std::function<void()> contentBarChanged)
    : manager_(manager), contentBarChanged_(std::move(contentBarChanged)) {}

// Inside a destructor the virtual call resolves to this class, so the teardown below runs while
// the members still exist.
KvTransactionListPaneCtrl::~KvTransactionListPaneCtrl() { unloadNib(); }

void KvTransactionListPaneCtrl::loadNib() {
  // Makes loading repeatable: a second call keeps the existing list with its state.
  if (nibHasBeenLoaded()) return;
  list_ = std::make_unique<KvTransactionListGuiCtrl>(manager_);
  list_->setReconcilingModeChangedHandler([this] {
    if (contentBarChanged_) contentBarChanged_();
  });
  setContentView(list_->listView());
  setNibHasBeenLoaded(true);
  nibDidLoad();
}

void KvTransactionListPaneCtrl::unloadNib() {
  if (!nibHasBeenLoaded()) return;
  // Detaching needs list_, and the content view comes from it, so both steps must precede the
  // reset; otherwise the pane would keep a pointer to a destroyed list's view.
  removeFromSuperView();
  setContentView(nullptr);
  list_.reset();
  setNibHasBeenLoaded(false);
}

void KvTransactionListPaneCtrl::addAsSubViewToContainerView(QWidget* container) {
  if (!container) return;
  loadNib();
  KvReconcileGuiCtrlInterface* reconcile = list_->reconcileGuiCtrl();
  if (list_->isInReconcilingMode() && reconcile && reconcile->contentView()) {
    // Put back while reconciling (after a section switch): the reconciliation stays in front.
    KvView* view = reconcile->contentView();
    view->setParent(container);
    view->setFrame(QRectF(QPointF(0, 0), kvp::ViewInterface::sizeOf(container)));
    // Qt hides a widget when its parent changes, so it has to be shown again.
    view->show();
    return;
  }
  list_->addAsSubViewToContainerView(container);
}

void KvTransactionListPaneCtrl::removeFromSuperView() {
  if (!list_) return;
  list_->removeFromSuperView();
  if (KvReconcileGuiCtrlInterface* reconcile = list_->reconcileGuiCtrl()) {
    if (KvView* view = reconcile->contentView(); view && view->parentWidget()) {
      view->hide();
      // Qt deletes children together with their parent; without a parent the view survives the
      // container and can be put back later.
      view->setParent(nullptr);
    }
  }
}

QWidget* KvTransactionListPaneCtrl::contentHeaderBarView() {
  return list_ ? list_->contentHeaderBarView() : nullptr;
}

void KvTransactionListPaneCtrl::setAccounts(const QList<kvp::ManagedObject*>& accounts) {
  loadNib();
  QList<KvCDAccount*> shown;
  // Objects that are not accounts are dropped, so the list may receive an empty selection.
  for (kvp::ManagedObject* object : accounts)
    if (auto* account = dynamic_cast<KvCDAccount*>(object)) shown << account;
  list_->setAccounts(shown);
}

void KvTransactionListPaneCtrl::selectEntriesFromArray(const QList<kvp::ManagedObject*>& entries) {
  // A selection made before loading is dropped, not kept for later.
  if (!list_) return;
  QList<KvCDBasisEntry*> selection;
  for (kvp::ManagedObject* object : entries)
    if (auto* entry = dynamic_cast<KvCDBasisEntry*>(object)) selection << entry;
  list_->selectEntriesFromArray(selection);
}

QList<kvp::ManagedObject*> KvTransactionListPaneCtrl::selectedEntries() const {
  QList<kvp::ManagedObject*> selection;
  if (list_)
    for (KvCDBasisEntry* entry : list_->selectedEntries()) selection << entry;
  return selection;
}

void KvTransactionListPaneCtrl::searchButtonAction(QObject* /*sender*/) {
  if (list_) list_->searchButtonAction();
}

bool KvTransactionListPaneCtrl::isInReconcilingMode() const {
  return list_ && list_->isInReconcilingMode();
}

void KvTransactionListPaneCtrl::printAction(QObject* /*sender*/) {
  if (list_) list_->printAction();
}

bool KvTransactionListPaneCtrl::isCSVExportAvailable() const {
  return list_ && list_->isCSVExportAvailable();
}

void KvTransactionListPaneCtrl::exportCSVFile(QObject* /*sender*/) {
  // This check also covers a missing list, which the next line dereferences.
  if (!isCSVExportAvailable()) return;
  if (KvTransactionListCtrl* model = list_->transactionListCtrl())
    model->exportCSVFile(list_->listView());
}
