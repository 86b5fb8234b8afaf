/*
 * Joins the sidebar of accounts, budgets, stocks and card readers to the content pane beside it. A
 * change of selection is observed and ends in updateGUIForCurrentSelectedElements, which picks the
 * kind of pane, reuses the current controller if the kind fits and otherwise replaces it, and sets
 * the edit bar's buttons. Two flags, settingsVisible_ and orderStockMode_, steer that choice.
 * Sidebar and content are loaded and unloaded separately, so a controller can exist before its
 * container does. Import notifications are gathered into one late update of the sync button.
 */
#include "KvAccountsSectionGuiCtrl.h"

#include <QtCore/QTimer>

#include "KvCAccountsManager.h"
#include "KvCBudgetManager.h"
#include "KvCLedgerServicesInterface.h"
#include "KvRefusedInputHold.h"
#include "KvCDAccount.h"
#include "KvCDAccountList.h"
#include "KvCDBudget.h"
#include "KvCDBudgetList.h"
#include "KvCDStock.h"
#include "KvCDStockList.h"
#include "KvCOpenDatabaseManager.h"
#include "KvCStockManager.h"
#include "KvContentControllerProtocol.h"
#include "KvFinancesPaneServices.h"
#include "KvOpenDatabaseGuiCtrl.h"
#include "KvOrganizerEditBarInterface.h"
#include "KvOrganizerGuiCtrlInterface.h"
#include "KvOsxScroller.h"
#include "KvScrollView.h"
#include "KvView.h"
#include "KvVisualEffectView.h"
#include "NotificationCenter.h"
#include "UserDefaults.h"

namespace {

// The kind tests cast the element's object; an element without one, such as a card reader, fails
// them all.
bool isAccountElement(const KvOrganizerElement& e) {
  return dynamic_cast<KvCDAccount*>(e.object) != nullptr;
}
bool isAccountFolderElement(const KvOrganizerElement& e) {
  return dynamic_cast<KvCDAccountList*>(e.object) != nullptr;
}
bool isStockKindElement(const KvOrganizerElement& e) {
  return dynamic_cast<KvCDStock*>(e.object) || dynamic_cast<KvCDStockList*>(e.object);
}
bool isBudgetKindElement(const KvOrganizerElement& e) {
  return dynamic_cast<KvCDBudget*>(e.object) || dynamic_cast<KvCDBudgetList*>(e.object);
}

// Elements without an object, such as readers, are left out, so the result can be shorter than the
// selection.
QList<kvp::ManagedObject*> objectsOfElements(const QList<KvOrganizerElement>& elements) {
  QList<kvp::ManagedObject*> objects;
  for (const KvOrganizerElement& element : elements)
    if (element.object) objects << element.object;
  return objects;
}

// A setting that was never stored counts as yes; boolForKey is asked only when a value exists.
bool organizerDateStripWanted() {
  const QVariant value = kvp::UserDefaults::standardUserDefaults().objectForKey(
      KvAccountsSectionGuiCtrl::organizerShowsDateKey());
  return !value.isValid() || kvp::UserDefaults::standardUserDefaults().boolForKey(
                                 KvAccountsSectionGuiCtrl::organizerShowsDateKey());
}

}  // namespace

QString KvAccountsSectionGuiCtrl::organizerShowsDateKey() {
  return QStringLiteral("OrganizerShowsDateKey");
}

KvAccountsSectionGuiCtrl::KvAccountsSectionGuiCtrl(KvOpenDatabaseGuiCtrl* openDBGuiCtrl)
    : openDBGuiCtrl_(openDBGuiCtrl) {
  auto& center = kvp::NotificationCenter::defaultCenter();
  const QString names[] = {KvCAccountsManager::onlineImportForAccountStartNotification(),
                           KvCAccountsManager::onlineImportForAccountFinishedNotification()};
  // Start and end of an import share one handler, which looks up the state itself instead of
  // taking it from the notification.
  for (int i = 0; i < 2; ++i)
    importObservers_[i] = center.addObserver(
        names[i], nullptr, [this](const kvp::Notification&) { shouldUpdateOnlineSyncButton(); },
        this);
}

// The observers go first, so a notification sent while the parts are taken down no longer reaches
// these handlers. The content controller is unloaded while its container still exists.
KvAccountsSectionGuiCtrl::~KvAccountsSectionGuiCtrl() {
  auto& center = kvp::NotificationCenter::defaultCenter();
  for (std::uint64_t* token :
       {&importObservers_[0], &importObservers_[1], &selectionObserver_, &prefsObserver_})
    if (*token) center.removeObserver(*token);
  delete syncUpdate_.data();
  removeCurrentContentCtrl();
  unloadContentGuiElements();
  unloadOrganizerGuiElements();
}

KvVisualEffectView* KvAccountsSectionGuiCtrl::organizerContainerView() const {
  return organizerContainer_;
}
KvView* KvAccountsSectionGuiCtrl::colorBackgroundView() const { return colorBackground_; }
KvScrollView* KvAccountsSectionGuiCtrl::organizerScrollView() const { return scrollView_; }
KvView* KvAccountsSectionGuiCtrl::dateView() const { return dateView_; }

// ---- Section contract --------------------------------------------------------------------

void KvAccountsSectionGuiCtrl::setOpenDatabaseManager(KvCOpenDatabaseManager* manager) {
  manager_ = manager;
  if (organizer_) {
    organizer_->setOpenDatabaseManager(manager);
    // Without a manager the organizer is told, but neither the rows nor the content pane are built
    // again.
    if (manager) {
      organizer_->updateStructure();
      updateGUIForCurrentSelectedElements();
    }
  }
  if (editBar_) editBar_->setOpenDatabaseMngr(manager);
}

// Builds the sidebar from the outside in: container, colour background, scroll view, then the
// organizer that fills the scroll view and the edit bar. The sizes are provisional until
// updateOrganizerViewLayout places the parts.
void KvAccountsSectionGuiCtrl::loadOrganizerGuiElements() {
  if (organizerGuiIsLoaded_) return;
  // Kept while the parts are made, whatever is installed meanwhile.
  const std::shared_ptr<KvFinancesPaneServices> installed = KvFinancesPaneServices::installed();
  KvFinancesPaneServices& services = *installed;
  const QRectF provisional(0, 0, 300, 300);
  const unsigned fill = kvp::ViewWidthSizable | kvp::ViewHeightSizable;

  auto* container = new KvVisualEffectView(provisional);
  container->setAutoresizingMask(fill);
  organizerContainer_ = container;

  if (!scrollView_) {
    auto* scroll = new KvScrollView(provisional);
    scroll->setAutoresizingMask(fill);
    if (KvOsxScroller* horizontal = scroll->horizontalScroller()) horizontal->hide();
    if (KvOsxScroller* vertical = scroll->verticalScroller())
      vertical->setBorderColor(KvColor::kavaroOrganizerBorderColor().colorWithNewAlpha(0.4));
    auto* background = new KvView(provisional);
    background->setAutoresizingMask(fill);
    background->setBackgroundColor(
        KvColor::kavaroOrganizerBackgroundColor().colorWithNewAlpha(0.5));
    container->addSubview(background);
    scroll->setFrame(background->bounds());
    background->addSubview(scroll);
    colorBackground_ = background;
    scrollView_ = scroll;
  }

  if (!organizer_) {
    organizer_ = services.newOrganizer(scrollView_);
    if (organizer_) {
      organizer_->setFinancesSection(this);
      organizer_->setOpenDatabaseManager(manager_);
      organizer_->updateStructure();
      // Observed after the first updateStructure, so selection changes during that build do not
      // switch the pane; the update at the end of loading does it once. Naming this organizer as
      // sender keeps out the notifications of others.
      selectionObserver_ = kvp::NotificationCenter::defaultCenter().addObserver(
          KvOrganizerGuiCtrlInterface::selectedElementsChangedNotification(),
          static_cast<const KvOrganizerGuiCtrlInterface*>(organizer_.get()),
          [this](const kvp::Notification&) {
            updateGUIForCurrentSelectedElementsWithFirstResponderResign();
          },
          this);
    }
  }

  if (!editBar_) {
    editBar_ = services.newOrganizerEditBar();
    if (editBar_) {
      editBar_->setOpenDatabaseMngr(manager_);
      editBar_->setAddButtonAction([this] { addOrganizerObject(nullptr); });
      editBar_->setRemoveButtonAction([this] { deleteSelectedOrganizerObjects(nullptr); });
      editBar_->setInfoButtonAction([this] { openCloseAccSettings(nullptr); });
      if (auto* bar = dynamic_cast<kvp::ViewInterface*>(editBar_->view()))
        bar->setAutoresizingMask(kvp::ViewWidthSizable | kvp::ViewMinYMargin);
      if (editBar_->view()) container->addSubview(editBar_->view());
    }
  }

  // Must be set before the next call: showOrganizerDateView adds no strip while the sidebar counts
  // as not loaded.
  organizerGuiIsLoaded_ = true;
  showOrganizerDateView(organizerDateStripWanted());
  updateOrganizerViewLayout();

  // No sender is named here; prefsChange sorts out by key which changes concern the date strip.
  prefsObserver_ = kvp::NotificationCenter::defaultCenter().addObserver(
      KvOrganizerGuiCtrlInterface::shownElementsChangedNotification(), nullptr,
      [this](const kvp::Notification& notification) { prefsChange(notification.userInfo); }, this);

  updateGUIForCurrentSelectedElements();
  updateOnlineSyncButton();
}

// Takes the sidebar down in the order of use: observers first, then the scroll position while the
// scroll view still exists, then the organizer and edit bar, and the views last.
void KvAccountsSectionGuiCtrl::unloadOrganizerGuiElements() {
  if (!organizerGuiIsLoaded_) return;
  auto& center = kvp::NotificationCenter::defaultCenter();
  for (std::uint64_t* token : {&selectionObserver_, &prefsObserver_}) {
    // The token becomes 0 so that the destructor or a second unload does not remove the same
    // observer again.
    if (*token) center.removeObserver(*token);
    *token = 0;
  }
  // The sidebar shows the same rows when the user comes back to the finances.
  if (openDBGuiCtrl_ && scrollView_)
    openDBGuiCtrl_->setOrganizerScrollOffset(scrollView_->documentVisibleRect().y());
  // The organizer lets go of the database and is destroyed before the scroll view it was made for.
  if (organizer_) organizer_->setOpenDatabaseManager(nullptr);
  organizer_.reset();
  editBar_.reset();
  delete dateView_.data();
  // From the inside out: the scroll view lies in the background, and the background in the
  // container.
  delete scrollView_.data();
  delete colorBackground_.data();
  delete organizerContainer_.data();
  organizerGuiIsLoaded_ = false;
}

QWidget* KvAccountsSectionGuiCtrl::currentOrganizerView() { return organizerContainer_; }

std::optional<KvColor> KvAccountsSectionGuiCtrl::sectionBorderColor() {
  return KvColor::kavaroOrganizerBorderColor();
}

void KvAccountsSectionGuiCtrl::loadContentGuiElements() {
  if (contentGuiIsLoaded_) return;
  auto* container = new KvView(QRectF(0, 0, 300, 300));
  container->setBackgroundColor(KvColor::kavaroTransactionListBackgroundColor());
  container->setAutoresizingMask(kvp::ViewWidthSizable | kvp::ViewHeightSizable);
  contentContainer_ = container;
  contentGuiIsLoaded_ = true;
  // A controller chosen before the container existed (a selection made while only the sidebar
  // was loaded) goes into it; otherwise the placeholder does.
  if (contentCtrl_)
    switchContentViewToCurrentContentController();
  else
    showNoSelectionCtrl();
}

// Removes the container but keeps contentCtrl_, so that loading again can put the same pane back.
// The placeholder's controller is dropped, even if the container was never loaded.
void KvAccountsSectionGuiCtrl::unloadContentGuiElements() {
  if (contentGuiIsLoaded_) {
    // The views belong to their controllers: take them out before the container goes.
    if (contentCtrl_) contentCtrl_->contentController()->removeFromSuperView();
    // Deleting a Qt widget deletes its children, so whatever still lies in the container is
    // detached first.
    clearContentContainerView();
    delete contentContainer_.data();
    contentGuiIsLoaded_ = false;
  }
  hideNoSelectionCtrl();
}

void KvAccountsSectionGuiCtrl::fireFirstResponderActionsBeforeUnload() {
  // Input is finished only if the focus lies inside the content container; a focus elsewhere is
  // left alone.
  if (contentContainer_ && KvView::firstResponderOfView(contentContainer_))
    KvView::finishFirstResponderOfView(contentContainer_);
}

QWidget* KvAccountsSectionGuiCtrl::currentContentView() { return contentContainer_; }

QWidget* KvAccountsSectionGuiCtrl::currentContentBarView() {
  return contentCtrl_ ? contentCtrl_->contentController()->contentHeaderBarView() : nullptr;
}

// ---- Navigation ---------------------------------------------------------------------------

QList<KvOrganizerElement> KvAccountsSectionGuiCtrl::selectedOrganizerElements() const {
  return organizer_ ? organizer_->selectedElements() : QList<KvOrganizerElement>();
}

QList<kvp::ManagedObject*> KvAccountsSectionGuiCtrl::selectedElements() const {
  return objectsOfElements(selectedOrganizerElements());
}

void KvAccountsSectionGuiCtrl::selectElement(const KvOrganizerElement& element) {
  if (organizer_) organizer_->selectElement(element);
}

void KvAccountsSectionGuiCtrl::selectOrganizerElements(const QList<KvOrganizerElement>& elements) {
  // An empty list leaves the present selection as it is; it does not clear it.
  if (elements.isEmpty() || !organizer_) return;
  // Showing what is already chosen (a new entry shown in its account) leaves the sidebar where
  // the user scrolled it: bringing the row back into sight moved the rows under the pointer.
  const bool changed = organizer_->selectedElements() != elements;
  organizer_->selectElement(elements.first());
  // The first element was selected on its own above; the others are added to it, in list order.
  for (qsizetype i = 1; i < elements.size(); ++i) organizer_->addSelectionForElement(elements[i]);
  // With several elements there is no single row to bring into sight, so the sidebar is not
  // scrolled.
  if (elements.size() == 1 && changed) organizer_->scrollElementVisible(elements.first());
}

void KvAccountsSectionGuiCtrl::selectElements(const QList<kvp::ManagedObject*>& elements) {
  QList<KvOrganizerElement> list;
  for (kvp::ManagedObject* element : elements) list << KvOrganizerElement(element);
  selectOrganizerElements(list);
}

void KvAccountsSectionGuiCtrl::restoreOrganizerSelection() {
  if (!organizer_) return;
  organizer_->restoreSelection();
  const std::optional<double> offset =
      openDBGuiCtrl_ ? openDBGuiCtrl_->organizerScrollOffset() : std::nullopt;
  // Without a remembered offset the sidebar stays where the restored selection puts it.
  if (!offset || !scrollView_) return;
  // Back in the finances: the rows the user left show again, not the selected row brought
  // into sight (which the restored selection asks for on the next turn).
  const QPointer<KvScrollView> scroll(scrollView_.data());
  const auto keep = [scroll, y = *offset] {
    if (scroll) scroll->scrollToPoint(QPointF(0, y));
  };
  keep();
  // The second call runs after the scrolling that the selection asked for and so decides the
  // position. It does nothing if the scroll view is gone by then, and is dropped with this object.
  QTimer::singleShot(0, this, keep);
}

void KvAccountsSectionGuiCtrl::openParentFoldersForElements(
    const QList<kvp::ManagedObject*>& elements) {
  auto* accounts =
      manager_ ? dynamic_cast<KvCAccountsManager*>(manager_->accountsManager()) : nullptr;
  if (!accounts) return;
  for (kvp::ManagedObject* element : elements) {
    auto* object = dynamic_cast<KvCDAccountListObject*>(element);
    // Climbs from the folder that holds the element up to the top. For an account in folder B
    // inside folder A, B is opened first and then A; folders already open are not changed, and
    // elements outside the account tree are skipped.
    for (KvCDAccountList* folder = object ? object->list() : nullptr; folder;
         folder = folder->list())
      if (!folder->is_open()) accounts->changeIsOpenForAccountList(true, folder);
  }
}

void KvAccountsSectionGuiCtrl::showAccountListAndSelect(kvp::ManagedObject* folder, bool select) {
  if (!folder) return;
  // The folders above come first, so that the row can be seen when it is selected and scrolled to.
  // The folder itself is not opened.
  openParentFoldersForElements({folder});
  if (select) selectElement(folder);
  if (organizer_) organizer_->scrollElementVisible(folder);
}

void KvAccountsSectionGuiCtrl::showBudgetAndSelect(kvp::ManagedObject* budget, bool select) {
  auto* object = dynamic_cast<KvCDAnalyserListObject*>(budget);
  if (!object) return;
  auto* budgets = manager_ ? dynamic_cast<KvCBudgetManager*>(manager_->budgetManager()) : nullptr;
  // Without a budget manager the loop ends at once, and the budget is still selected and scrolled
  // to.
  for (KvCDAnalyserList* list = object->list(); list && budgets; list = list->list())
    if (auto* folder = dynamic_cast<KvCDBudgetList*>(list); folder && !folder->is_open())
      budgets->changeIsOpenForBudgetList(true, folder);
  if (select) selectElement(budget);
  if (organizer_) organizer_->scrollElementVisible(budget);
}

void KvAccountsSectionGuiCtrl::showBudgetListAndSelect(kvp::ManagedObject* folder, bool select) {
  // A budget folder can take the same way because the climb starts at the list that holds it, so
  // its own open state stays.
  showBudgetAndSelect(folder, select);
}

void KvAccountsSectionGuiCtrl::showStockAndSelect(kvp::ManagedObject* stock, bool select) {
  auto* object = dynamic_cast<KvCDStockListObject*>(stock);
  if (!object) return;
  auto* stocks = manager_ ? dynamic_cast<KvCStockManager*>(manager_->stockManager()) : nullptr;
  // The same climb as for budgets: closed folders above the stock are opened through the manager,
  // and without one the step is skipped.
  for (KvCDStockList* folder = object->list(); folder && stocks; folder = folder->list())
    if (!folder->is_open()) stocks->changeIsOpenForStockList(true, folder);
  if (select) selectElement(stock);
  if (organizer_) organizer_->scrollElementVisible(stock);
}

void KvAccountsSectionGuiCtrl::showStockListAndSelect(kvp::ManagedObject* folder, bool select) {
  showStockAndSelect(folder, select);
}

void KvAccountsSectionGuiCtrl::selectEntriesFromArray(const QList<kvp::ManagedObject*>& entries) {
  // Entries can be selected only in the transaction list; with another pane showing, the request
  // is dropped.
  if (contentCtrl_ && contentCtrl_->kind() == Kind::TransactionList && !entries.isEmpty())
    contentCtrl_->selectEntriesFromArray(entries);
}

void KvAccountsSectionGuiCtrl::showAccountOrdersStock(QObject* /*sender*/) {
  const QList<KvOrganizerElement> selection = selectedOrganizerElements();
  if (selection.isEmpty()) return;
  // One element that is neither an account nor an account folder is enough to refuse the switch,
  // before the mode is touched.
  for (const KvOrganizerElement& element : selection)
    if (!isAccountElement(element) && !isAccountFolderElement(element)) return;
  // The flag only records the wish; the update that follows reads it and exchanges the transaction
  // list for the orders pane.
  orderStockMode_ = true;
  updateGUIForCurrentSelectedElementsWithFirstResponderResign();
}

void KvAccountsSectionGuiCtrl::showAccountTransactions(QObject* /*sender*/) {
  if (!orderStockMode_) return;
  orderStockMode_ = false;
  updateGUIForCurrentSelectedElements();
}

void KvAccountsSectionGuiCtrl::openCloseAccSettings(QObject* /*sender*/) {
  // Closing the settings over a start balance that could not be read would drop it unread.
  if (settingsVisible_ && contentContainer_ &&
      KvRefusedInputHold::holdsUserIn(contentContainer_->window()))
    return;
  // The new value is a request: the update sets it back to false if the selection has no settings
  // pane of its own.
  settingsVisible_ = !settingsVisible_;
  updateGUIForCurrentSelectedElementsWithFirstResponderResign();
}

// Gathers bursts of notifications: each call drops the waiting timer and starts a new one. Calls
// at 0, 40 and 80 ms lead to a single update at about 180 ms.
void KvAccountsSectionGuiCtrl::shouldUpdateOnlineSyncButton() {
  delete syncUpdate_.data();
  auto* timer = new QTimer(this);
  timer->setSingleShot(true);
  connect(timer, &QTimer::timeout, this, [this, timer] {
    // The timer is still inside its own signal here, so it is deleted later and not at once.
    timer->deleteLater();
    updateOnlineSyncButton();
  });
  timer->start(100);
  syncUpdate_ = timer;
}

bool KvAccountsSectionGuiCtrl::isOnlineSyncButtonUpdateScheduled() const {
  auto* timer = qobject_cast<QTimer*>(syncUpdate_.data());
  // A timer that has fired may still exist until its late deletion, so its existence alone is not
  // enough.
  return timer && timer->isActive();
}

void KvAccountsSectionGuiCtrl::updateOnlineSyncButton() {
  // Without a bar, a sync button or a database there is nothing to turn, and the state is left as
  // it is.
  if (!editBar_ || !editBar_->hasSyncButton() || !manager_) return;
  auto* accounts = dynamic_cast<KvCAccountsManager*>(manager_->accountsManager());
  KvCLedgerServicesInterface* online = accounts ? accounts->services() : nullptr;
  if (!online || !manager_->onlineManager()) return;
  // One importing account is enough to keep the button turning; it stops when none of the online
  // accounts imports. A missing account list counts as empty.
  bool importing = false;
  for (KvCDAccount* account : accounts->allOnlineAccounts().value_or(QList<KvCDAccount*>()))
    if (online->isImportingForAccount(account)) importing = true;
  if (importing)
    editBar_->startSyncButtonRotation();
  else
    editBar_->stopSyncButtonRotation();
}

// ---- Sidebar layout -----------------------------------------------------------------------

void KvAccountsSectionGuiCtrl::updateOrganizerViewLayout() {
  if (!organizerContainer_) return;
  const QRectF b = organizerContainer_->bounds();
  // In a container of 300 × 600 the date strip takes y 0 to 24, the rows 24 to 564 and the edit
  // bar 564 to 600; without the strip the rows begin at 0. The 36 points of the bar are kept free
  // even if there is no bar.
  const double dateHeight = dateView_ ? 24 : 0;
  if (editBar_ && editBar_->view())
    if (auto* bar = dynamic_cast<kvp::ViewInterface*>(editBar_->view()))
      bar->setFrame(QRectF(0, b.y() + b.height() - 36, b.width(), 36));
  if (dateView_) dateView_->setFrame(QRectF(0, b.y(), b.width(), 24));
  if (colorBackground_)
    colorBackground_->setFrame(
        QRectF(0, b.y() + dateHeight, b.width(), b.height() - 36 - dateHeight));
}

void KvAccountsSectionGuiCtrl::showOrganizerDateView(bool show) {
  if (show) {
    // A second request to show the strip ends here, so there is at most one.
    if (!organizerGuiIsLoaded_ || dateView_ || !organizerContainer_) return;
    std::unique_ptr<KvView> strip = KvFinancesPaneServices::installed()->newOrganizerDateView();
    if (!strip) return;
    strip->setAutoresizingMask(kvp::ViewWidthSizable | kvp::ViewMaxYMargin);
    dateView_ = strip.get();
    // The container takes the strip over; dateView_ just points to it.
    organizerContainer_->addSubview(strip.release());
  } else {
    if (!dateView_) return;
    // The layout that follows tests dateView_ again and depends on it reading as null after this
    // delete.
    delete dateView_.data();
  }
  updateOrganizerViewLayout();
}

void KvAccountsSectionGuiCtrl::prefsChange(const QVariantMap& userInfo) {
  // The notification serves other settings too; those with another key are ignored.
  if (userInfo.value(kvp::UserDefaults::changedKeyUserInfoKey()).toString() !=
      KvAccountsSectionGuiCtrl::organizerShowsDateKey())
    return;
  showOrganizerDateView(organizerDateStripWanted());
}

// ---- Content pane -------------------------------------------------------------------------

void KvAccountsSectionGuiCtrl::removeCurrentContentCtrl() {
  if (!contentCtrl_) return;
  // Moved out first, so that code running during the unload finds no current controller. The old
  // one is destroyed at the end of the method, after its parts are unloaded.
  std::unique_ptr<KvFinancesContentCtrl> old = std::move(contentCtrl_);
  old->contentController()->unloadGuiElements();
}

void KvAccountsSectionGuiCtrl::clearContentContainerView() {
  if (!contentContainer_) return;
  // Every view in the container belongs to a controller, which can put it back later.
  for (QWidget* child : contentContainer_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    child->hide();
    // Without a parent the view no longer goes down with the container.
    child->setParent(nullptr);
  }
}

void KvAccountsSectionGuiCtrl::switchContentViewToCurrentContentController() {
  if (!contentContainer_ || !contentCtrl_) return;
  clearContentContainerView();
  contentCtrl_->contentController()->addAsSubViewToContainerView(contentContainer_);
  fitContentViewsToContainer();
}

void KvAccountsSectionGuiCtrl::fitContentViewsToContainer() {
  if (!contentContainer_) return;
  // A pane may be put in while the container still has its starting size (a selection restored
  // before the window laid the section out): every pane takes the whole container and follows
  // its size from then on.
  const QRectF bounds = contentContainer_->bounds();
  for (QWidget* child : contentContainer_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    kvp::ViewInterface* view = kvp::ViewInterface::viewOf(child);
    // Children that do not offer the view interface keep their size.
    if (!view) continue;
    view->setAutoresizingMask(kvp::ViewWidthSizable | kvp::ViewHeightSizable);
    if (view->frame() != bounds) view->setFrame(bounds);
  }
}

// Returns the pane of the wanted kind and keeps the present one if it fits, so a new selection of
// the same kind only changes its data. The result is null if no controller could be made, which is
// why the callers test it.
KvFinancesContentCtrl* KvAccountsSectionGuiCtrl::ensureContentCtrl(Kind kind) {
  if (contentCtrl_ && contentCtrl_->kind() == kind) return contentCtrl_.get();
  replaceContentCtrl(KvFinancesPaneServices::installed()->newContentCtrl(kind, manager_, this, {}));
  return contentCtrl_.get();
}

void KvAccountsSectionGuiCtrl::replaceContentCtrl(
    std::unique_ptr<KvFinancesContentCtrl> controller) {
  removeCurrentContentCtrl();
  // The old pane is already gone here, so a failed creation leaves no current controller.
  if (!controller) return;
  // The parts must exist before the pane is put into the container. If there is no container yet,
  // the switch below does nothing and loadContentGuiElements puts the pane in later.
  controller->contentController()->loadGuiElements();
  contentCtrl_ = std::move(controller);
  switchContentViewToCurrentContentController();
}

void KvAccountsSectionGuiCtrl::showElementSettings(const KvOrganizerElement& element) {
  // Whatever is not an account is treated as a folder, so the caller must have tested the kind
  // first.
  const Kind kind = isAccountElement(element) ? Kind::AccountSettings : Kind::AccountFolderSettings;
  // A settings pane that is already open just gets the new element; a new one receives it when it
  // is made.
  if (contentCtrl_ && contentCtrl_->kind() == kind) {
    if (kind == Kind::AccountSettings)
      contentCtrl_->setCurrentAccount(element.object);
    else
      contentCtrl_->setCurrentAccountList(element.object);
    return;
  }
  replaceContentCtrl(
      KvFinancesPaneServices::installed()->newContentCtrl(kind, manager_, this, element));
}

void KvAccountsSectionGuiCtrl::updateGUIForCurrentSelectedElementsWithFirstResponderResign() {
  // Input is finished while its pane is still there, since the update may replace that pane.
  fireFirstResponderActionsBeforeUnload();
  updateGUIForCurrentSelectedElements();
}

// Works in two steps: the first tries to show settings and clears settingsVisible_ if the
// selection has no settings pane of its own; the second shows the normal pane whenever the flag is
// then false. Both may run in one call. The kind of the first element decides for the whole
// selection.
void KvAccountsSectionGuiCtrl::updateGUIForCurrentSelectedElements() {
  if (organizer_) {
    const QList<KvOrganizerElement> selection = organizer_->selectedElements();
    const KvOrganizerElement first = selection.isEmpty() ? KvOrganizerElement() : selection.first();

    if (settingsVisible_) {
      // Settings belong to exactly one element; none or several end the settings mode.
      if (selection.size() != 1 || first.isNull()) {
        settingsVisible_ = false;
      } else if (isAccountElement(first) || isAccountFolderElement(first)) {
        showElementSettings(first);
      } else if (isStockKindElement(first)) {
        // Stocks show their settings inside their own pane. The flag is cleared, and the second
        // step finds the same pane and hands it the selection.
        if (KvFinancesContentCtrl* pane = ensureContentCtrl(Kind::Stock))
          pane->showStockSettings(nullptr);
        settingsVisible_ = false;
      } else if (isBudgetKindElement(first)) {
        // Budgets work like stocks: the settings open within the budget pane, and the mode does
        // not stay on.
        if (KvFinancesContentCtrl* pane = ensureContentCtrl(Kind::Budget))
          pane->showBudgetSettings();
        settingsVisible_ = false;
      } else {
        settingsVisible_ = false;
      }
    }

    if (!settingsVisible_) {
      if (!selection.isEmpty()) {
        // Applies to accounts and folders alike, so changing from one account to another keeps the
        // orders view if it was chosen.
        const Kind accountsKind =
            orderStockMode_ ? Kind::AccountOrdersStock : Kind::TransactionList;
        if (isAccountElement(first)) {
          if (KvFinancesContentCtrl* pane = ensureContentCtrl(accountsKind))
            pane->setAccounts(objectsOfElements(selection));
        } else if (auto* folder = dynamic_cast<KvCDAccountList*>(first.object)) {
          hideNoSelectionCtrl();
          // A folder stands for the accounts inside it, which are handed over together; a folder
          // without accounts gets a pane of its own that is told which folder it shows.
          if (folder->countOfIncludedAccounts() != 0) {
            QList<kvp::ManagedObject*> accounts;
            for (KvCDAccount* account : folder->allIncludesAccounts()) accounts << account;
            if (KvFinancesContentCtrl* pane = ensureContentCtrl(accountsKind))
              pane->setAccounts(accounts);
          } else if (KvFinancesContentCtrl* pane = ensureContentCtrl(Kind::EmptyFolder)) {
            pane->setRepresentetElement(first.object);
          }
        } else if (isStockKindElement(first)) {
          if (KvFinancesContentCtrl* pane = ensureContentCtrl(Kind::Stock))
            pane->setStocks(objectsOfElements(selection));
        } else if (isBudgetKindElement(first)) {
          // The list is passed on only when a single budget folder is selected; for one budget or
          // several elements it is null.
          kvp::ManagedObject* list =
              selection.size() == 1 && dynamic_cast<KvCDBudgetList*>(first.object) ? first.object
                                                                                   : nullptr;
          if (KvFinancesContentCtrl* pane = ensureContentCtrl(Kind::Budget))
            pane->setBudgetsAndBurrentBudgetList(objectsOfElements(selection), list);
        } else if (first.reader) {
          hideNoSelectionCtrl();
          showSmartCardInfoCtrl(first.reader);
        } else {
          // Reached when the first element is of no known kind: the old pane goes and no other
          // takes its place.
          removeCurrentContentCtrl();
        }
        // Readers cannot be deleted: a selection of readers only offers no remove button.
        bool onlyReaders = true;
        // One element that is not a reader brings the remove button back, even in a mixed
        // selection.
        for (const KvOrganizerElement& element : selection)
          if (!element.reader) onlyReaders = false;
        if (editBar_) editBar_->setShowRemoveButton(!onlyReaders);
        // Whatever pane was chosen, the placeholder's controller is let go here.
        hideNoSelectionCtrl();
      } else {
        // The old pane leaves before the placeholder comes, so the two do not share the container.
        removeCurrentContentCtrl();
        showNoSelectionCtrl();
        if (editBar_) editBar_->setShowRemoveButton(false);
      }
      // Set only outside the settings mode; while settings are open the button stays as it was and
      // can close them.
      if (editBar_)
        editBar_->setShowInfoButton(selection.size() == 1 &&
                                    (isAccountElement(first) || isAccountFolderElement(first)));
    }
  }
  // Runs without an organizer too, since the content bar belongs to the window and follows the
  // current pane.
  if (openDBGuiCtrl_) openDBGuiCtrl_->updateContentBar();
}

void KvAccountsSectionGuiCtrl::showNoSelectionCtrl() {
  if (noSelectionCtrl_) {
    QWidget* view = noSelectionCtrl_->contentView();
    // The placeholder may exist without lying in this container, for instance when it was made
    // before the container; then it is put in now.
    if (contentContainer_ && (!view || view->parentWidget() != contentContainer_)) {
      noSelectionCtrl_->contentController()->addAsSubViewToContainerView(contentContainer_);
      fitContentViewsToContainer();
    }
    return;
  }
  clearContentContainerView();
  noSelectionCtrl_ =
      KvFinancesPaneServices::installed()->newContentCtrl(Kind::NoSelection, manager_, this, {});
  // Without a container the controller is kept and waits for the next call.
  if (noSelectionCtrl_ && contentContainer_) {
    noSelectionCtrl_->contentController()->addAsSubViewToContainerView(contentContainer_);
    fitContentViewsToContainer();
  }
}

void KvAccountsSectionGuiCtrl::hideNoSelectionCtrl() {
  if (!noSelectionCtrl_) return;
  // The member is emptied first, so a call during the removal finds no placeholder; the controller
  // is destroyed on return.
  std::unique_ptr<KvFinancesContentCtrl> old = std::move(noSelectionCtrl_);
  old->contentController()->removeFromSuperView();
}

void KvAccountsSectionGuiCtrl::showSmartCardInfoCtrl(KvSmartCardReader* reader) {
  // Going from one reader to another keeps the pane and changes just the reader.
  if (contentCtrl_ && contentCtrl_->kind() == Kind::SmartCardDetail) {
    contentCtrl_->setReader(reader);
    return;
  }
  if (contentCtrl_) {
    contentCtrl_->contentController()->removeFromSuperView();
    contentCtrl_.reset();
  }
  std::unique_ptr<KvFinancesContentCtrl> detail =
      KvFinancesPaneServices::installed()->newContentCtrl(Kind::SmartCardDetail, manager_, this,
                                                          KvOrganizerElement::forReader(reader));
  if (!detail) return;
  // Without a container the pane is still kept as the current one, and loadContentGuiElements puts
  // it in later.
  if (contentContainer_) {
    detail->contentController()->addAsSubViewToContainerView(contentContainer_);
    fitContentViewsToContainer();
  }
  contentCtrl_ = std::move(detail);
  contentCtrl_->setReader(reader);
}
