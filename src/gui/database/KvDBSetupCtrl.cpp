/*
 * Walks a new database through its set-up by reading a stored version number, showing the pane
 * that belongs to it and raising the number when that pane is finished. loadNextSetupPane makes
 * the choice and acts only while no pane is current, so finishCurrentSetupAndLoadNextSetupPane
 * stores the version and lets the old pane go before calling it. The panes call back through the
 * pointer given to them with setDBSetupCtrl. Once no pane is left, or on skip, the switch to the
 * accounts is queued instead of made in the running call.
 */
#include "KvDBSetupCtrl.h"

#include "EntityDescription.h"
#include "FetchRequest.h"
#include "FontTable.h"
#include "KvButton.h"
#include "KvCOpenDatabaseManager.h"
#include "KvDBSetupOnlineProviderCtrl.h"
#include "KvDBSetupPasswordCtrl.h"
#include "KvView.h"
#include "Localization.h"
#include "ManagedObject.h"
#include "ManagedObjectContext.h"
#include "UndoManager.h"

KvDBSetupCtrl::KvDBSetupCtrl() {
  auto* skip = new KvButton(QRectF(0, 0, 100, 22));
  skip->setButtonStyle(1);
  skip->setTitleColor(KvColor::kavaroWinTitleBarFontColor());
  skip->setFont(kvp::FontTable::systemFont(12));
  skip->setText(kvp::tr("_SKIP_ALL_SETUPS", "KvDBSetupLocalizable"));
  skip->setActionForTarget(QStringLiteral("skipButtonAction:"), this,
                           [this](const QVariant&) { skipButtonAction(); });
  skipButton_ = skip;
  auto* container = new KvView(QRectF(0, 0, 300, 300));
  container->setViewDelegate(this);
  paneContainer_ = container;
  createdProvider_ = nullptr;
  // No database is set yet, so the version reads as 0 and the password pane is shown; showPane
  // needs the container made above to put it in. setOpenDatabaseManager ends that pane later if
  // the database already has a password.
  loadFirstSetupPane();
}

KvDBSetupCtrl::~KvDBSetupCtrl() {
  currentPane_.reset();
  delete paneContainer_.data();
  delete skipButton_.data();
}

void KvDBSetupCtrl::setOpenDatabaseManager(KvCOpenDatabaseManager* manager) {
  if (manager == manager_) return;
  // Set before the pane is ended below, because finishing the password step stores version 1
  // through manager_.
  manager_ = manager;
  if (!manager_ || !manager_->isPasswordProtected()) return;
  if (auto* password = dynamic_cast<KvDBSetupPasswordCtrl*>(currentPane_.get()))
    password->cancelPaneBecausePasswordExists();
}

qint64 KvDBSetupCtrl::currentSetupVersion() const {
  if (!manager_ || !manager_->currentUser()) return 0;
  return manager_->currentUser()
      ->valueForKey(QStringLiteral("last_running_setup_version"))
      .toLongLong();
}

void KvDBSetupCtrl::setCurrentSetupVersion(qint64 version) {
  if (manager_) manager_->setLastRunningSetupVersion(version);
}

void KvDBSetupCtrl::loadFirstSetupPane() {
  if (!currentPane_) loadNextSetupPane();
}

void KvDBSetupCtrl::loadNextSetupPane() {
  // Each pass either shows a pane or stores a higher version, so three passes always end.
  for (int pass = 0; pass < 3 && !currentPane_; ++pass) {
    // Read anew in each pass. With a password and an online provider already present, a stored 0
    // takes all three passes: the first stores 1, the second stores 2, the third leaves the loop
    // without a pane.
    const qint64 version = currentSetupVersion();
    if (version < 1) {
      if (manager_ && manager_->isPasswordProtected()) {
        setCurrentSetupVersion(1);
        continue;
      }
      showPane(std::make_unique<KvDBSetupPasswordCtrl>());
    } else if (version == 1) {
      if (!isOnlineProviderPaneUsefull()) {
        setCurrentSetupVersion(2);
        continue;
      }
      auto pane = std::make_unique<KvDBSetupOnlineProviderCtrl>();
      KvDBSetupOnlineProviderCtrl* online = pane.get();
      showPane(std::move(pane));
      if (QWidget* first = online->firstResponderObject()) first->setFocus(Qt::OtherFocusReason);
    } else {
      setCurrentSetupVersion(2);
      break;
    }
  }
  if (currentPane_) {
    currentPane_->setDBSetupCtrl(this);
    return;
  }
  // Done: what the set-up made is not something to undo.
  if (!manager_) return;
  if (kvp::ManagedObjectContext* context = manager_->managedObjectContext()) {
    // Runs before the clearing, so that undo actions registered for still pending changes are
    // removed too.
    context->processPendingChanges();
    if (kvp::UndoManager* undo = context->undoManager()) undo->removeAllActions();
  }
  // The switch replaces the section that owns this controller (perhaps while it is still being
  // loaded): it runs on the next turn, and not at all once this controller is gone.
  QMetaObject::invokeMethod(
      this, [this] { showAccountsForOnlineProvider(createdProvider_); }, Qt::QueuedConnection);
}

void KvDBSetupCtrl::showPane(std::unique_ptr<KvDBSetupPaneProtocol> pane) {
  currentPane_ = std::move(pane);
  KvView* view = currentPane_->setupView();
  if (!view || !paneContainer_) return;
  view->setFrame(paneContainer_->bounds());
  paneContainer_->addSubview(view);
  view->show();
}

void KvDBSetupCtrl::finishCurrentSetupAndLoadNextSetupPane() {
  if (currentPane_) {
    if (dynamic_cast<KvDBSetupPasswordCtrl*>(currentPane_.get()))
      setCurrentSetupVersion(1);
    else if (dynamic_cast<KvDBSetupOnlineProviderCtrl*>(currentPane_.get()))
      setCurrentSetupVersion(2);
    if (KvView* view = currentPane_->setupView()) {
      view->hide();
      view->setParent(nullptr);
    }
    // The pane may be the caller: let it go once the call stack has left it.
    std::shared_ptr<KvDBSetupPaneProtocol> old(currentPane_.release());
    // The empty lambda only holds the last reference to the pane. If the controller is destroyed
    // first, Qt drops the call and the pane is freed with it.
    QMetaObject::invokeMethod(
        this, [old] {}, Qt::QueuedConnection);
  }
  loadNextSetupPane();
}

// Whatever keeps the question from being answered (no database, context or entity, or a failed
// fetch) counts as useful, so the step is offered. Only a fetch that succeeds and finds a
// provider, subentities included, gives false.
bool KvDBSetupCtrl::isOnlineProviderPaneUsefull() const {
  kvp::ManagedObjectContext* context = manager_ ? manager_->managedObjectContext() : nullptr;
  if (!context) return true;
  const kvp::EntityDescription* entity = context->entityForName(QStringLiteral("OnlineProvider"));
  if (!entity) return true;
  kvp::FetchRequest request(entity);
  request.setIncludesSubentities(true);
  const std::optional<QList<kvp::ManagedObject*>> found = context->executeFetchRequest(request);
  return !found || found->isEmpty();
}

void KvDBSetupCtrl::showAccountsForOnlineProvider(kvp::ManagedObject* provider) {
  if (!manager_) return;
  // Relations without an account are passed over; a null provider, or one with no account, ends in
  // the showAccounts call without a list.
  QList<kvp::ManagedObject*> accounts;
  if (provider)
    for (kvp::ManagedObject* relation :
         provider->relatedObjects(QStringLiteral("account_relations")))
      if (kvp::ManagedObject* account = relation->relatedObject(QStringLiteral("account")))
        accounts << account;
  if (accounts.isEmpty())
    manager_->showAccounts();
  else
    manager_->showAccounts(accounts);
}

void KvDBSetupCtrl::skipButtonAction() {
  if (!manager_) return;
  setCurrentSetupVersion(2);
  // Queued so that the button's click handler has returned before the section is switched. Passing
  // null leaves out a provider the wizard may have created.
  QMetaObject::invokeMethod(
      this, [this] { showAccountsForOnlineProvider(nullptr); }, Qt::QueuedConnection);
}

void KvDBSetupCtrl::viewFrameDidChangeFrame(KvView& view, const QRectF& /*frame*/) {
  if (&view != paneContainer_.data() || !currentPane_) return;
  if (KvView* pane = currentPane_->setupView()) pane->setFrame(paneContainer_->bounds());
}

KvView* KvDBSetupCtrl::paneContainerView() const { return paneContainer_; }

KvButton* KvDBSetupCtrl::skipButton() const { return skipButton_; }
