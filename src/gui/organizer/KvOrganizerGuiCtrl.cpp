/*
 * Stacks the account, stock, budget and card-reader sections of the organizer in one layer tree
 * and keeps selection, layout and drag feedback consistent across them. A database manager
 * supplies the root lists and the three managers, whose list callbacks validate the selection; the
 * accounts callback also rebuilds the structure. Rebuilding leads to layout, which places each
 * section by the heights above it and then fits the selection highlights to the new row frames.
 * Clicks and drops go the other way: a point or element is resolved to its section, and changes to
 * the data are handed to the manager of that tree. Sections for stocks, budgets and card readers
 * may be absent, so access to them is guarded.
 */
#include "KvOrganizerGuiCtrl.h"

#include <QtCore/QEvent>
#include <QtCore/QTimer>
#include <QtCore/QUrl>

#include "KvAccountListOrganizerLayer.h"
#include "KvAccountOrganizerLayer.h"
#include "KvAccountSectionCtrl.h"
#include "KvBudgetSectionCtrl.h"
#include "KvCardReaderOrganizerLayer.h"
#include "KvCardSectionCtrl.h"
#include "KvCAccountsManager.h"
#include "KvCBudgetManager.h"
#include "KvCDAccount.h"
#include "KvCDAccountList.h"
#include "KvCDBudget.h"
#include "KvCDAnalyserList.h"
#include "KvCDBudgetList.h"
#include "KvCDStock.h"
#include "KvCDStockList.h"
#include "KvCDUser.h"
#include "KvCOpenDatabaseManager.h"
#include "KvCStockManager.h"
#include "KvColor.h"
#include "KvError.h"
#include "KvExchangeRateQuestion.h"
#include "KvFundsOrganizerLayer.h"
#include "KvHelper.h"
#include "KvLayer.h"
#include "KvAmountLayerCtrl.h"
#include "KvOrganizerBeginHintView.h"
#include "KvOrganizerDifferentAmountsWarningView.h"
#include "KvOrganizerDraggingLayer.h"
#include "KvOrganizerDropHighlightLayer.h"
#include "KvOrganizerGuiCtrlInterface.h"
#include "KvOrganizerListRowLayer.h"
#include "KvOrganizerMacView.h"
#include "KvOrganizerMainLayer.h"
#include "KvOrganizerSelectionLayer.h"
#include "KvOrganizerSettingsHostProtocol.h"
#include "KvPopover.h"
#include "KvScrollView.h"
#include "KvSmartCardController.h"
#include "KvStockSectionCtrl.h"
#include "KvStockTitleLayer.h"
#include "Localization.h"
#include "ManagedObject.h"
#include "ManagedObjectContext.h"
#include "NotificationCenter.h"
#include "ObjectID.h"
#include "Transaction.h"
#include "UserDefaults.h"

// Taken from the interface so that observers who know only the interface and the post in
// postSelectionChanged() use the same name.
const QString KvOrganizerGuiCtrl::kSelectedElementsChangedNotification =
    KvOrganizerGuiCtrlInterface::selectedElementsChangedNotification();
const QString KvOrganizerGuiCtrl::kShowsStocksKey = QStringLiteral("OrganizerShowsStocksKey");
const QString KvOrganizerGuiCtrl::kShowsBudgetsKey = QStringLiteral("OrganizerShowsBudgetsKey");
const QString KvOrganizerGuiCtrl::kRowHeightChangedNotification =
    QStringLiteral("OrganizerRowHeightChanged");

namespace {

// Checked before an element is asked for its frame, list or ID. Null, deleted objects and objects
// without a context all count as not live.
bool isLiveObject(const kvp::ManagedObject* object) {
  return object && !object->isDeleted() && object->managedObjectContext();
}

// The three trees of the organizer; rows move only within their own tree.
enum class OrganizerTree { None, Accounts, Stocks, Budgets };

// Each cast targets the base type shared by an entry and its folder, so an account and an account
// list both give Accounts. Null fails every cast and gives None.
OrganizerTree organizerTreeOf(const kvp::ManagedObject* element) {
  if (dynamic_cast<const KvCDAccountListObject*>(element)) return OrganizerTree::Accounts;
  if (dynamic_cast<const KvCDStockListObject*>(element)) return OrganizerTree::Stocks;
  if (dynamic_cast<const KvCDAnalyserListObject*>(element)) return OrganizerTree::Budgets;
  return OrganizerTree::None;
}

// Returns the list that directly holds the element. Null means a topmost list or an object from
// none of the three trees, which is what ends the climb to the root in moveTargetForObject().
kvp::ManagedObject* organizerParentList(const kvp::ManagedObject* element) {
  if (const auto* a = dynamic_cast<const KvCDAccountListObject*>(element)) return a->list();
  if (const auto* s = dynamic_cast<const KvCDStockListObject*>(element)) return s->list();
  if (const auto* b = dynamic_cast<const KvCDAnalyserListObject*>(element)) return b->list();
  return nullptr;
}

// Keeps the list's own order, because positions in the result are the indexes that
// moveTargetForObject() hands to the managers. Anything that is not a list gives an empty result.
QList<kvp::ManagedObject*> organizerListMembers(const kvp::ManagedObject* list) {
  QList<kvp::ManagedObject*> members;
  if (const auto* a = dynamic_cast<const KvCDAccountList*>(list))
    for (KvCDAccountListObject* member : a->listObjects()) members.append(member);
  else if (const auto* s = dynamic_cast<const KvCDStockList*>(list))
    for (KvCDStockListObject* member : s->list_objects()) members.append(member);
  else if (const auto* b = dynamic_cast<const KvCDAnalyserList*>(list))
    for (KvCDAnalyserListObject* member : b->list_objects()) members.append(member);
  return members;
}

bool isOrganizerFolder(const kvp::ManagedObject* element) {
  return dynamic_cast<const KvCDAccountList*>(element) ||
         dynamic_cast<const KvCDStockList*>(element) ||
         dynamic_cast<const KvCDAnalyserList*>(element);
}

// Watches the scroll view's size: a resize lays the organizer out again.
class OrganizerResizeWatcher : public QObject {
 public:
  // The parent is the controller's context object, so the watcher dies with it at the start of the
  // controller's destructor and its raw pointer is not used afterwards.
  OrganizerResizeWatcher(QObject* parent, KvOrganizerGuiCtrl* ctrl)
      : QObject(parent), ctrl_(ctrl) {}
  // The base class result is passed on, so the event is not swallowed and the scroll view still
  // handles its own resize.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Resize) ctrl_->updateLayout();
    return QObject::eventFilter(watched, event);
  }

 private:
  KvOrganizerGuiCtrl* ctrl_;
};

}  // namespace

// Order matters here: view and main layer first, then the sections that attach to them, then the
// observers, and last the back pointer from the main layer. No database is known yet, so the
// sections start out empty.
KvOrganizerGuiCtrl::KvOrganizerGuiCtrl(KvScrollView* scrollView)
    : scrollView_(scrollView),
      mainLayer_(std::make_shared<KvOrganizerMainLayer>(nullptr)),
      context_(std::make_unique<QObject>()) {
  const double width = scrollView_ ? scrollView_->documentVisibleRect().width() : 200;
  organizerView_ = new KvOrganizerMacView(this);
  organizerView_->setGeometry(QRect(0, 0, int(width), 200));
  organizerView_->setRootLayer(mainLayer_);
  mainLayer_->setHolderView(organizerView_);
  if (scrollView_) {
    scrollView_->addSubviewScrollable(organizerView_);
    // The watcher belongs to context_, not to the scroll view, because the scroll view may outlive
    // this controller.
    scrollView_->installEventFilter(new OrganizerResizeWatcher(context_.get(), this));
  }
  shouldPostNotifications_ = true;
  accountSectionCtrl_ = std::make_unique<KvAccountSectionCtrl>();
  // The section takes its time from the view's layer clock, so row animations and the view's
  // ticker run on one time base. Without a view the clock reads 0.
  accountSectionCtrl_->setClock([view = organizerView_] { return view ? view->layerTime() : 0.0; });
  accountSectionCtrl_->setRebuiltCallback([this] { sectionRebuilt(); });
  mainLayer_->addSublayer(accountSectionCtrl_->sectionLayer());
  const kvp::UserDefaults& defaults = kvp::UserDefaults::standardUserDefaults();
  // Only a stored value replaces the member's default. Without the validity test, a missing key
  // could not be told from a stored "off".
  if (defaults.objectForKey(kShowsStocksKey).isValid())
    showStocks_ = defaults.boolForKey(kShowsStocksKey);
  if (defaults.objectForKey(kShowsBudgetsKey).isValid())
    showBudgets_ = defaults.boolForKey(kShowsBudgetsKey);
  if (showStocks_) createStockSection();
  if (showBudgets_) createBudgetSection();
  updateCardReaderSection();
  kvp::NotificationCenter& center = kvp::NotificationCenter::defaultCenter();
  // Passing context_ as the last argument ties each observer to that object, so resetting it in
  // the destructor ends them together.
  center.addObserver(
      KvColor::themeChangedNotification(), nullptr,
      [this](const kvp::Notification&) { reloadTheme(); }, context_.get());
  center.addObserver(
      kRowHeightChangedNotification, nullptr,
      [this](const kvp::Notification&) { updateCellSizes(); }, context_.get());
  center.addObserver(
      KvOrganizerGuiCtrlInterface::shownElementsChangedNotification(), nullptr,
      [this](const kvp::Notification&) { shownSectionsChanged(); }, context_.get());
  // Posted by the shared smart-card controller only; observing by name does not make it.
  center.addObserver(
      KvSmartCardController::kStatusChangedNotification, nullptr,
      [this](const kvp::Notification&) { chipcardChange(); }, context_.get());
  reloadTheme();
  // Set last, so the main layer gets its way back to the controller only when sections, observers
  // and colors are in place.
  mainLayer_->setGuiCtrl(this);
}

KvOrganizerGuiCtrl::~KvOrganizerGuiCtrl() {
  // Observers and delayed calls go first: none of them may reach a half-destroyed controller.
  context_.reset();
  mainLayer_->setGuiCtrl(nullptr);
  if (amountWarningSignPopover_) amountWarningSignPopover_->close();
  amountWarningSignPopover_.reset();
  // Needs the section controllers still alive, since it also clears their managers and root lists;
  // the sections are reset only afterwards.
  detachManagers();
  cardSectionCtrl_.reset();
  budgetSectionCtrl_.reset();
  stockSectionCtrl_.reset();
  accountSectionCtrl_.reset();
  selectionLayers_.clear();
  delete hintView_.data();
  if (organizerView_) {
    // The view lets go of the layer tree before it is deleted. The main layer itself is shared and
    // lives on until the members are destroyed.
    organizerView_->setRootLayer(nullptr);
    delete organizerView_.data();
  }
}

KvOrganizerMacView* KvOrganizerGuiCtrl::organizerView() const { return organizerView_; }

KvOrganizerBeginHintView* KvOrganizerGuiCtrl::hintView() const { return hintView_; }

// Used both when the database changes and on destruction. It unregisters from the managers while
// their pointers are still set, then clears the pointers and finally empties the sections, so no
// section keeps a list of the old database.
void KvOrganizerGuiCtrl::detachManagers() {
  if (accountsManager_) accountsManager_->removeAccountsGuiController(this);
  if (budgetManager_) budgetManager_->removeBudgetGuiController(this);
  if (stockManager_) stockManager_->removeStockGuiController(this);
  accountsManager_ = nullptr;
  budgetManager_ = nullptr;
  stockManager_ = nullptr;
  if (accountSectionCtrl_) {
    accountSectionCtrl_->setAccounts_manager(nullptr);
    accountSectionCtrl_->setMainAccountList(nullptr);
  }
  if (stockSectionCtrl_) {
    stockSectionCtrl_->setStock_manager(nullptr);
    stockSectionCtrl_->setMainStockList(nullptr);
  }
  if (budgetSectionCtrl_) {
    budgetSectionCtrl_->setBudget_manager(nullptr);
    budgetSectionCtrl_->setMainBudgetList(nullptr);
  }
}

// Does nothing if the section exists. With an open database the new section gets its root list and
// manager at once; otherwise setOpenDatabaseManager() supplies them later. The caller has to
// rebuild and lay out, as setShowStocksSection() does.
void KvOrganizerGuiCtrl::createStockSection() {
  if (stockSectionCtrl_) return;
  stockSectionCtrl_ = std::make_unique<KvStockSectionCtrl>();
  stockSectionCtrl_->setClock([view = organizerView_] { return view ? view->layerTime() : 0.0; });
  stockSectionCtrl_->setRebuiltCallback([this] { sectionRebuilt(); });
  // A section created after the last setScaleFactor() call would otherwise draw at its default
  // scale.
  stockSectionCtrl_->setScaleFactor(mainLayer_->contentsScale());
  mainLayer_->addSublayer(stockSectionCtrl_->sectionLayer());
  if (!openDatabaseManager_) return;
  auto* user = dynamic_cast<KvCDUser*>(openDatabaseManager_->currentUser());
  // The root list goes in before the manager, the same order as in setOpenDatabaseManager().
  // Without a user the section is given no list.
  stockSectionCtrl_->setMainStockList(user ? user->mainStockList() : nullptr);
  stockSectionCtrl_->setStock_manager(stockManager_);
}

// Budget counterpart of createStockSection(), with the same rules: no second section, an empty one
// without a database, and rebuilding left to the caller.
void KvOrganizerGuiCtrl::createBudgetSection() {
  if (budgetSectionCtrl_) return;
  budgetSectionCtrl_ = std::make_unique<KvBudgetSectionCtrl>();
  budgetSectionCtrl_->setClock([view = organizerView_] { return view ? view->layerTime() : 0.0; });
  budgetSectionCtrl_->setRebuiltCallback([this] { sectionRebuilt(); });
  budgetSectionCtrl_->setScaleFactor(mainLayer_->contentsScale());
  mainLayer_->addSublayer(budgetSectionCtrl_->sectionLayer());
  if (!openDatabaseManager_) return;
  auto* user = dynamic_cast<KvCDUser*>(openDatabaseManager_->currentUser());
  budgetSectionCtrl_->setMainBudgetList(user ? user->mainBudgetList() : nullptr);
  budgetSectionCtrl_->setBudget_manager(budgetManager_);
}

// The selection is cleaned while the section still exists, because only ownsElement() knows which
// entries belong to it. The loop runs backwards so that a removal does not shift entries still to
// be checked. The highlights are refitted by the layout the caller starts next.
void KvOrganizerGuiCtrl::destroyBudgetSection() {
  if (!budgetSectionCtrl_) return;
  // A selected budget or folder goes with its rows.
  for (qsizetype i = selectedElements_.size() - 1; i >= 0; --i)
    if (budgetSectionCtrl_->ownsElement(selectedElements_[i])) selectedElements_.removeAt(i);
  budgetSectionCtrl_->sectionLayer()->removeFromSuperlayer();
  budgetSectionCtrl_->setBudget_manager(nullptr);
  budgetSectionCtrl_->setMainBudgetList(nullptr);
  budgetSectionCtrl_.reset();
}

// Same order as destroyBudgetSection(): selection first, then the layer, then manager and list,
// and the controller last. Resetting it earlier would leave selected stocks that no section can
// resolve.
void KvOrganizerGuiCtrl::destroyStockSection() {
  if (!stockSectionCtrl_) return;
  // A selected stock or depot goes with its rows.
  for (qsizetype i = selectedElements_.size() - 1; i >= 0; --i)
    if (stockSectionCtrl_->ownsElement(selectedElements_[i])) selectedElements_.removeAt(i);
  stockSectionCtrl_->sectionLayer()->removeFromSuperlayer();
  stockSectionCtrl_->setStock_manager(nullptr);
  stockSectionCtrl_->setMainStockList(nullptr);
  stockSectionCtrl_.reset();
}

// ---- Database and structure -----------------------------------------------------------------

void KvOrganizerGuiCtrl::setOpenDatabaseManager(KvCOpenDatabaseManager* manager) {
  // Setting the same manager again must not unregister and register everything a second time.
  if (manager == openDatabaseManager_) return;
  // Runs while the old manager pointers are still set; after the assignments below they could no
  // longer be unregistered.
  detachManagers();
  openDatabaseManager_ = manager;
  if (!manager) {
    // The context goes with the database: nothing of it may stay selected.
    selectedElements_.clear();
    // With nothing selected this hides the one highlight layer that is kept for reuse.
    updateSelectionLayers();
    return;
  }
  auto* user = dynamic_cast<KvCDUser*>(manager->currentUser());
  accountSectionCtrl_->setMainAccountList(user ? user->mainAccountList() : nullptr);
  // The cast gives null for a manager of another type. The controller then works without it:
  // commands that need it return false or do nothing.
  accountsManager_ = dynamic_cast<KvCAccountsManager*>(manager->accountsManager());
  accountSectionCtrl_->setAccounts_manager(accountsManager_);
  stockManager_ = dynamic_cast<KvCStockManager*>(manager->stockManager());
  // The manager is kept in stockManager_ even while the stock section is hidden, so
  // createStockSection() can hand it over later.
  if (stockManager_) stockManager_->addStockGuiController(this);
  if (stockSectionCtrl_) {
    stockSectionCtrl_->setMainStockList(user ? user->mainStockList() : nullptr);
    stockSectionCtrl_->setStock_manager(stockManager_);
  }
  budgetManager_ = dynamic_cast<KvCBudgetManager*>(manager->budgetManager());
  if (budgetManager_) budgetManager_->addBudgetGuiController(this);
  if (budgetSectionCtrl_) {
    budgetSectionCtrl_->setMainBudgetList(user ? user->mainBudgetList() : nullptr);
    budgetSectionCtrl_->setBudget_manager(budgetManager_);
  }
  // Registered last, so an accountsListUpdated() call arriving from here on finds the sections
  // with their lists and managers already set.
  if (accountsManager_) accountsManager_->addAccountsGuiController(this);
}

// The order is the order on screen from top to bottom: layout adds up heights along it and hit
// tests walk it. The card section is kept apart because its rows stand for readers, not managed
// objects. The pointers are borrowed and become invalid when a section is destroyed.
std::vector<KvOrganizerSectionCtrl*> KvOrganizerGuiCtrl::sections() const {
  // The card-reader section joins below the budgets once it exists.
  std::vector<KvOrganizerSectionCtrl*> present;
  if (accountSectionCtrl_) present.push_back(accountSectionCtrl_.get());
  if (stockSectionCtrl_) present.push_back(stockSectionCtrl_.get());
  if (budgetSectionCtrl_) present.push_back(budgetSectionCtrl_.get());
  return present;
}

// Resolves an element to the section that owns it. Null means no element or one that no present
// section knows, and callers turn that into an empty frame, an inset of 0 or a refused command.
KvOrganizerSectionCtrl* KvOrganizerGuiCtrl::sectionForElement(kvp::ManagedObject* element) const {
  if (!element) return nullptr;
  for (KvOrganizerSectionCtrl* section : sections())
    if (section->ownsElement(element)) return section;
  return nullptr;
}

// The ticker is started after the layout, so the frame changes just set up are played.
void KvOrganizerGuiCtrl::sectionRebuilt() {
  // A section rebuilt on its own (a folder opened or closed): the stack follows it.
  if (updatingStructure_) return;
  updateLayoutAnimated(true);
  if (organizerView_) organizerView_->startTicker();
}

// Rebuilds the rows of all sections, then lays out once and decides on the hint view. For example,
// 0 accounts, 0 stocks and 0 budgets with two readers still give a count of 0 and show the hint.
void KvOrganizerGuiCtrl::updateStructure() {
  qsizetype count = 0;
  // While this is set, sectionRebuilt() returns at once. Otherwise each section's rebuilt callback
  // could start a layout while the sections below it still have their old rows.
  updatingStructure_ = true;
  for (KvOrganizerSectionCtrl* section : sections()) {
    section->rebuiltObjects();
    count += section->countOfDisplayedObjects();
  }
  // Card readers do not count: without accounts, stocks and budgets the hint shows.
  if (cardSectionCtrl_) cardSectionCtrl_->rebuiltObjects();
  // Comes after the card rows were rebuilt, since it looks up the selected reader among the new
  // rows.
  cardReadersRebuilt();
  updatingStructure_ = false;
  updateLayoutAnimated(true);
  if (count == 0)
    showHintView();
  else
    hideHintView();
  if (organizerView_) organizerView_->startTicker();
  // Posted after every rebuild, even if the selection is the same, because the elements behind it
  // may have changed.
  if (shouldPostNotifications_) postSelectionChanged();
}

// The section is created or destroyed before the rebuild, since updateStructure() works only on
// the sections that exist at that moment.
void KvOrganizerGuiCtrl::setShowStocksSection(bool show) {
  if (show == showStocks_) return;
  showStocks_ = show;
  if (show)
    createStockSection();
  else
    destroyStockSection();
  updateStructure();
  updateLayoutAnimated(true);
}

// Unlike the stock switch, this one also registers with or leaves the budget manager. Only a real
// change gets past the first test, so registrations are not repeated.
void KvOrganizerGuiCtrl::setShowBudgetsSection(bool show) {
  if (show == showBudgets_) return;
  showBudgets_ = show;
  // The budget manager's registration follows the shown budget section.
  if (budgetManager_) {
    if (show)
      budgetManager_->addBudgetGuiController(this);
    else
      budgetManager_->removeBudgetGuiController(this);
  }
  if (show)
    createBudgetSection();
  else
    destroyBudgetSection();
  updateStructure();
  updateLayoutAnimated(true);
}

// Reads the stored switches again and applies only those that differ, so an unrelated notification
// causes no rebuild. A missing key counts as shown.
void KvOrganizerGuiCtrl::shownSectionsChanged() {
  const kvp::UserDefaults& defaults = kvp::UserDefaults::standardUserDefaults();
  const auto shown = [&](const QString& key) {
    return defaults.objectForKey(key).isValid() ? defaults.boolForKey(key) : true;
  };
  const bool stocks = shown(kShowsStocksKey);
  const bool budgets = shown(kShowsBudgetsKey);
  if (stocks != showStocks_) setShowStocksSection(stocks);
  if (budgets != showBudgets_) setShowBudgetsSection(budgets);
}

// The section is dropped because it was built with the old source; the next
// updateCardReaderSection() creates one with the new source. With no section left,
// cardReadersRebuilt() also gives up a selected reader.
void KvOrganizerGuiCtrl::setCardReaderSource(
    std::function<QList<std::shared_ptr<KvSmartCardReader>>()> source) {
  cardReaderSource_ = std::move(source);
  cardSectionCtrl_.reset();
  cardReadersRebuilt();
}

void KvOrganizerGuiCtrl::updateCardReaderSection() {
  // The section never starts the chip-card service: without a shared controller there are no
  // readers to show.
  QList<std::shared_ptr<KvSmartCardReader>> readers;
  if (cardReaderSource_)
    readers = cardReaderSource_();
  else if (KvSmartCardController::hasSharedSmartCardController())
    readers = KvSmartCardController::sharedSmartCardController().cardReaders();
  // Remembered before the changes below: a section that has just gone leaves a gap, and the layout
  // has to run for that case too.
  const bool hadSection = cardSectionCtrl_ != nullptr;
  if (!readers.isEmpty()) {
    if (!cardSectionCtrl_) {
      // The section receives the same source that was asked above, so its rows and the decision to
      // show it rest on the same readers.
      cardSectionCtrl_ = std::make_unique<KvCardSectionCtrl>(cardReaderSource_);
      cardSectionCtrl_->setScaleFactor(mainLayer_->contentsScale());
      mainLayer_->addSublayer(cardSectionCtrl_->cardSectionLayer());
    }
    cardSectionCtrl_->rebuiltObjects();
  } else {
    cardSectionCtrl_.reset();
  }
  // Has to follow the rebuild or reset above, since it checks the selected reader against the rows
  // that exist now.
  const bool readerLeft = cardReadersRebuilt();
  // A section that came, changed or went takes its place under the others at once.
  if (hadSection || cardSectionCtrl_)
    updateLayoutAnimated(false);
  else
    updateSelectionLayers();
  // No rebuild of the structure follows: the selection's observers learn here that the
  // selected reader went.
  if (readerLeft && shouldPostNotifications_) postSelectionChanged();
}

// Returns true only if a reader was selected and is now gone, either destroyed or without a row;
// the selection flag is then cleared. A reader that still has a row is marked again and gives
// false. Posting the change is left to the caller.
bool KvOrganizerGuiCtrl::cardReadersRebuilt() {
  if (!cardReaderSelected_) return false;
  // Only a weak reference is held, so the selection does not keep an unplugged reader alive. The
  // lock holds it for the length of this check.
  const std::shared_ptr<KvSmartCardReader> reader = selectedCardReader_.lock();
  if (reader && cardSectionCtrl_ && cardSectionCtrl_->layerForElement(reader.get())) {
    // Rows go by position: the reader may have moved to another row.
    cardSectionCtrl_->setElementToSelected(reader.get(), true);
    return false;
  }
  cardReaderSelected_ = false;
  selectedCardReader_.reset();
  return true;
}

// ---- Layout and appearance ------------------------------------------------------------------

double KvOrganizerGuiCtrl::calcNeededViewHeight() const {
  double height = 0;
  for (KvOrganizerSectionCtrl* section : sections()) height += section->neededHeight();
  if (cardSectionCtrl_) height += cardSectionCtrl_->neededHeight();
  return height;
}

// Fits the view to the sections but never makes it lower than the visible area, so the background
// and the hint fill the window. With a needed height of 350.4 and 300 visible it becomes 351,
// because cutting off the fraction would clip the last row; with 120 needed it stays 300.
void KvOrganizerGuiCtrl::updateDocumentViewHeight() {
  if (!organizerView_) return;
  const QRectF visible = scrollView_ ? scrollView_->documentVisibleRect()
                                     : QRectF(QPointF(0, 0), QSizeF(organizerView_->size()));
  const double height = std::max(calcNeededViewHeight(), visible.height());
  const QSize size(int(visible.width()), int(std::ceil(height)));
  if (scrollView_) scrollView_->setScrollableContentSize(QSizeF(size));
  // Unchanged geometry is not set again, which spares a resize event on every layout.
  if (organizerView_->size() != size) organizerView_->setGeometry(QRect(QPoint(0, 0), size));
}

// Stacks the sections and then refits everything that depends on their frames. For section heights
// of 120 and 80, the first lies at y 0, the second at 120 and the card readers at 200.
void KvOrganizerGuiCtrl::updateLayoutAnimated(bool animated) {
  // Goes first because the view's new width and height are used for the main layer and the
  // sections below.
  updateDocumentViewHeight();
  // Animation runs only if it is asked for and no enclosing transaction has switched actions off,
  // so an animated layout inside a silent change stays silent.
  const kvp::Transaction scope(!animated || kvp::Transaction::disableActions());
  const double width = organizerView_ ? organizerView_->width() : mainLayer_->bounds().width();
  {
    const kvp::Transaction noActions(true);
    mainLayer_->setFrame(QRectF(0, 0, width, organizerView_ ? organizerView_->height() : 0));
  }
  double y = 0;
  for (KvOrganizerSectionCtrl* section : sections()) {
    const double height = section->sectionLayer()->frame().height();
    {
      // Section frames jump to their place without animation; layoutSublayers() runs outside this
      // scope, so row movements inside a section can still be animated.
      const kvp::Transaction noActions(true);
      section->sectionLayer()->setFrame(QRectF(0, y, width, height));
    }
    section->layoutSublayers();
    y += height;
  }
  if (cardSectionCtrl_) {
    const std::shared_ptr<KvLayer>& layer = cardSectionCtrl_->cardSectionLayer();
    {
      const kvp::Transaction noActions(true);
      layer->setFrame(QRectF(0, y, width, layer->frame().height()));
    }
    cardSectionCtrl_->layoutSublayers();
  }
  // Selection frames are derived from the section positions, so this has to come after the
  // stacking loop.
  updateSelectionLayers();
  if (hintView_ && organizerView_)
    hintView_->setFrame(
        QRectF(QPointF(0, 0), QSizeF(organizerView_->size())).adjusted(6, 2, -6, -2));
  if (organizerView_) organizerView_->update();
}

void KvOrganizerGuiCtrl::setScaleFactor(double scale) {
  // Written as a negated comparison so that NaN is refused along with zero and negative values.
  if (!(scale > 0)) return;
  mainLayer_->setContentsScale(scale);
  for (KvOrganizerSectionCtrl* section : sections()) section->setScaleFactor(scale);
  if (cardSectionCtrl_) cardSectionCtrl_->setScaleFactor(scale);
  // Highlights and drag layers are not part of a section, so they need the scale set here. The
  // drag layers exist only after their first use.
  for (const auto& layer : selectionLayers_) layer->setContentsScale(scale);
  if (dragLineLayer_) dragLineLayer_->setContentsScale(scale);
  if (dragFolderLayer_) dragFolderLayer_->setContentsScale(scale);
  if (dropHighlightLayer_) dropHighlightLayer_->setContentsScale(scale);
}

// Row heights are renewed in the sections first, because the layout reads the resulting section
// heights. The card-reader section is not asked for new cell sizes.
void KvOrganizerGuiCtrl::updateCellSizes() {
  for (KvOrganizerSectionCtrl* section : sections()) section->updateCellSizes();
  updateLayoutAnimated(true);
  if (organizerView_) organizerView_->startTicker();
}

void KvOrganizerGuiCtrl::reloadTheme() {
  mainLayer_->setBackgroundColor(KvColor::kavaroOrganizerBackgroundColor().systemColor());
}

// Creates at most one hint, as a child of the organizer view. Its margins of 6 and 2 match those
// in updateLayoutAnimated(), which keeps it fitted when the view changes size.
void KvOrganizerGuiCtrl::showHintView() {
  if (hintView_ || !organizerView_) return;
  const QRectF bounds(QPointF(0, 0), QSizeF(organizerView_->size()));
  hintView_ = new KvOrganizerBeginHintView(bounds.adjusted(6, 2, -6, -2), organizerView_);
  hintView_->setText(kvp::tr("_ORGANIZER_VERDANI_HINT"));
  hintView_->show();
}

// Deleting a null pointer does nothing, so this may be called after every rebuild whether a hint
// is shown or not.
void KvOrganizerGuiCtrl::hideHintView() { delete hintView_.data(); }

void KvOrganizerGuiCtrl::advanceToTime(double time) {
  for (KvOrganizerSectionCtrl* section : sections()) section->advanceToTime(time);
}

// One section with work outstanding is enough for true.
bool KvOrganizerGuiCtrl::hasPendingCompletions() const {
  for (KvOrganizerSectionCtrl* section : sections())
    if (section->hasPendingCompletions()) return true;
  return false;
}

// ---- Geometry -------------------------------------------------------------------------------

QRectF KvOrganizerGuiCtrl::frameOfElementIgnoreSpaces(kvp::ManagedObject* element,
                                                      bool ignoreSpaces) const {
  // An element without a section gives an empty rectangle. Callers rely on this and read a height
  // of 0 as "not on screen".
  KvOrganizerSectionCtrl* section = sectionForElement(element);
  return section ? section->frameOfElementLayerIgnoreSpaces(element, ignoreSpaces) : QRectF();
}

double KvOrganizerGuiCtrl::insetValueForElement(kvp::ManagedObject* element) const {
  KvOrganizerSectionCtrl* section = sectionForElement(element);
  return section ? section->insetValueForElement(element) : 0;
}

kvp::ManagedObject* KvOrganizerGuiCtrl::elementAtPointIgnoreSpaces(const QPointF& point,
                                                                   bool ignoreSpaces) const {
  // Sections are asked from top to bottom and the first hit wins. Card readers are not found here;
  // organizerElementAtPoint() adds them.
  for (KvOrganizerSectionCtrl* section : sections())
    if (kvp::ManagedObject* element =
            section->elementAtSuperlayerLayerPositionIgnoreSpaces(point, ignoreSpaces))
      return element;
  return nullptr;
}

// Managed objects are tried before readers. A point over neither gives an empty element, and
// passing that to selectElement() clears the selection, which is how a click on free space
// deselects.
KvOrganizerElement KvOrganizerGuiCtrl::organizerElementAtPoint(const QPointF& point) const {
  if (kvp::ManagedObject* object = elementAtPoint(point)) return object;
  if (cardSectionCtrl_)
    if (KvSmartCardReader* reader = cardSectionCtrl_->elementAtSuperlayerLayerPosition(point))
      return KvOrganizerElement::forReader(reader);
  return {};
}

KvOrganizerStdElementLayer* KvOrganizerGuiCtrl::layerForObject(kvp::ManagedObject* element) const {
  KvOrganizerSectionCtrl* section = sectionForElement(element);
  return section ? section->layerForElement(element) : nullptr;
}

// ---- Element commands -----------------------------------------------------------------------

bool KvOrganizerGuiCtrl::settingsOpenForElement(kvp::ManagedObject* element) const {
  // Only accounts and account folders can report open settings; stocks, budgets and null give
  // false.
  if (!dynamic_cast<KvCDAccount*>(element) && !dynamic_cast<KvCDAccountList*>(element))
    return false;
  return settingsHost_ && settingsHost_->elementSettingsShown() &&
         settingsHost_->selectedElements().contains(element);
}

// The element is selected before the host toggles its settings, because the host is given no
// element of its own.
void KvOrganizerGuiCtrl::openCloseAccountSettingsFor(kvp::ManagedObject* element) {
  if (!sectionForElement(element)) return;
  selectElement(element);
  if (settingsHost_) settingsHost_->openCloseAccSettings();
}

// The host offers only a toggle, so the current state is checked first; otherwise opening twice
// would close the settings. If they are already shown, the selection is left alone too.
void KvOrganizerGuiCtrl::openAccountSettingsFor(kvp::ManagedObject* element) {
  if (!sectionForElement(element)) return;
  if (!settingsHost_ || !settingsHost_->elementSettingsShown())
    openCloseAccountSettingsFor(element);
}

// Mirror of openAccountSettingsFor(): it toggles only while settings are shown. The element
// becomes selected on the way, even if the settings shown belonged to another one.
void KvOrganizerGuiCtrl::closeAccountSettingsFor(kvp::ManagedObject* element) {
  if (!sectionForElement(element)) return;
  if (settingsHost_ && settingsHost_->elementSettingsShown()) openCloseAccountSettingsFor(element);
}

// Runs the check and repair through the accounts manager and presents its outcome. A result object
// is shown as it is; no result means nothing was found, and an information message naming the
// account is shown instead.
void KvOrganizerGuiCtrl::repairAccount(KvCDAccount* account) {
  if (!isLiveObject(account) || !accountsManager_) return;
  KvErrorPtr result;
  accountsManager_->checkAndRepairDataForAccountResultErrorObject(account, &result);
  // Tested after the repair, so the data is repaired even when there is no database manager to
  // present the outcome.
  if (!openDatabaseManager_) return;
  if (result) {
    openDatabaseManager_->presentError(result);
    return;
  }
  const QString title =
      account->title().isEmpty() ? kvp::tr("_ACCOUNT_WITHOUT_TITLE") : account->title();
  // A translation may lack the placeholder; calling arg() on it would only log a warning, so the
  // text is then used unchanged.
  const QString format = kvp::tr("_REPAIRED_ACCOUNT_NO_PROBLEMS_FOUND");
  openDatabaseManager_->presentError(KvError::informationWithTitleDescription(
      format.contains(QLatin1String("%1")) ? format.arg(title) : format, QString()));
}

// Looks for a missing-rate sign under the point, first in the section titles and then in the row
// there, and asks for one rate. Returns false if no sign was hit or no target currency is known,
// so the click can be handled otherwise.
bool KvOrganizerGuiCtrl::askForMissingExchangeRateAtPoint(const QPointF& point) {
  if (!openDatabaseManager_) return false;
  QStringList missing;
  QString currency;
  // The section titles first: the funds' and the stocks' totals.
  const KvOrganizerTotalTitleLayer* titles[] = {
      accountSectionCtrl_ ? accountSectionCtrl_->fundsLayer() : nullptr,
      stockSectionCtrl_ ? stockSectionCtrl_->titleLayer() : nullptr};
  // A title counts only while it and every layer above it up to the main layer are shown.
  const auto shown = [this](const kvp::Layer* layer) {
    // A chain that ends without reaching the main layer belongs to a detached title, and that
    // counts as not shown.
    for (; layer && layer != mainLayer_.get(); layer = layer->superlayer())
      if (layer->isHidden()) return false;
    return layer != nullptr;
  };
  // The point arrives in main layer coordinates and each title tests in its own, so it is
  // converted before the hit test.
  for (const KvOrganizerTotalTitleLayer* title : titles)
    if (title && shown(title) &&
        title->isPointInsideMissingRateSign(
            title->convertPointFromLayer(point, mainLayer_.get()))) {
      missing = title->missingExchangeRates();
      currency = title->amountLayerCtrl()->currencySymbol();
      break;
    }
  // The row is looked at only if no title gave a missing rate. The cast drops an absent row and
  // any row type without such a sign.
  if (missing.isEmpty())
    if (auto* row = dynamic_cast<KvOrganizerListRowLayer*>(layerForObject(elementAtPoint(point)));
        row &&
        row->isPointInsideMissingRateSign(row->convertPointFromLayer(point, mainLayer_.get()))) {
      missing = row->missingExchangeRates();
      currency = row->amountLayerCtrl()->currencySymbol();
    }
  if (missing.isEmpty() || currency.isEmpty()) return false;
  // One rate at a time: the total asks again for the next currency still missing.
  return KvExchangeRateQuestion::ask(openDatabaseManager_, organizerView_, missing.first(),
                                     currency, KvHelper::actual_Kv_date());
}

// Returns true only if the click was used up by a question about a rate or by opening the warning
// popover. The rate sign is tested first and wins over the warning sign.
bool KvOrganizerGuiCtrl::handleClickTouchActionAtPoint(const QPointF& point) {
  if (askForMissingExchangeRateAtPoint(point)) return true;
  kvp::ManagedObject* element = elementAtPoint(point);
  auto* row = dynamic_cast<KvAccountOrganizerLayer*>(layerForObject(element));
  if (!row || !isLiveObject(row->representedAccount())) return false;
  const QPointF inRow = row->convertPointFromLayer(point, mainLayer_.get());
  if (!row->isPointInsideWarningSign(inRow)) return false;
  // A second click on the sign closes the popover instead of opening another. It returns false, so
  // the caller still treats it as an ordinary click on the row.
  if (amountWarningSignPopover_) {
    amountWarningSignPopover_->close();
    amountWarningSignPopover_.reset();
    return false;
  }
  // The height of 22 is provisional. The view is filled for the account before it is measured, and
  // the popover is then resized to the measured height, or stays at 22 if none is given.
  auto* view = new KvOrganizerDifferentAmountsWarningView(QRectF(0, 0, 300, 22));
  view->updateGuiForAccount(row->representedAccount());
  amountWarningSignPopover_ = std::make_shared<KvPopover>(view);
  amountWarningSignPopover_->showAtPositionOfViewWithArrowDirectionAnimated(
      QRectF(point, QSizeF(1, 1)), organizerView_, 1, true);
  amountWarningSignPopover_->setContentSizeAnimated(
      QSizeF(300, view->neededHeightForWidth(300).value_or(22)), false);
  return true;
}

// ---- Drag and drop --------------------------------------------------------------------------

bool KvOrganizerGuiCtrl::isSameTree(const kvp::ManagedObject* a, const kvp::ManagedObject* b) {
  // The None test is needed because two objects from outside the organizer would otherwise compare
  // as equal trees.
  const OrganizerTree tree = organizerTreeOf(a);
  return tree != OrganizerTree::None && tree == organizerTreeOf(b);
}

// Works out the list and index for a drop without changing anything, so it can also serve to test
// whether a drop is allowed. An empty result means the move is refused: null arguments, different
// trees, or a destination without a parent list.
std::optional<KvOrganizerGuiCtrl::MoveTarget> KvOrganizerGuiCtrl::moveTargetForObject(
    kvp::ManagedObject* moved, kvp::ManagedObject* destination, bool above, bool isLastElement) {
  if (!moved || !destination || !isSameTree(moved, destination)) return std::nullopt;
  kvp::ManagedObject* parent = organizerParentList(destination);
  // Stocks and budgets live in lists of their own kind only.
  const auto fitsFamily = [moved](const kvp::ManagedObject* list) -> bool {
    if (dynamic_cast<const KvCDStock*>(moved)) return dynamic_cast<const KvCDStockList*>(list);
    if (dynamic_cast<const KvCDBudget*>(moved)) return dynamic_cast<const KvCDBudgetList*>(list);
    // Accounts and folders fit any list here, since the comparison of trees above already excluded
    // lists of another kind.
    return list != nullptr;
  };
  if (!parent) return std::nullopt;
  if (!fitsFamily(parent)) return std::nullopt;
  // A drop below the last row goes to the end of the topmost list, however deep that row lies. If
  // the last row sits two folders down, the climb passes both and the count of the root's members
  // becomes the index.
  if (isLastElement) {
    kvp::ManagedObject* root = parent;
    while (kvp::ManagedObject* up = organizerParentList(root)) root = up;
    if (!fitsFamily(root)) return std::nullopt;
    return MoveTarget{organizerListMembers(root).size(), root};
  }
  // Below the title of a folder means into it, as its first member. Above a folder means beside
  // it, so that case goes on to the parent's members.
  if (!above && isOrganizerFolder(destination)) return MoveTarget{0, destination};
  const QList<kvp::ManagedObject*> members = organizerListMembers(parent);
  const qsizetype i = members.indexOf(destination);
  // -1 when the moved element comes from another list; no old place has to be subtracted then.
  const qsizetype j = members.indexOf(moved);
  if (i < 0) return std::nullopt;
  // The moved element's own old place counts when it moves downwards within the list.
  qsizetype index = 0;
  // In the list A, B, C, D, moving A below C gives i = 2 and j = 0, hence index 2 and the order B,
  // C, A, D; above C it gives 1 and B, A, C, D. Moving D above B gives 1, below B gives 2. An
  // element from elsewhere dropped below C gets 3.
  if (above)
    index = (j >= 0 && j < i) ? i - 1 : i;
  else
    index = (j >= 0 && j < i) ? i : i + 1;
  return MoveTarget{index, parent};
}

// Carries out a move: the target is computed first, then the manager of the element's tree is
// called with the method for an entry or for a folder. Returns the manager's answer, or false
// without a valid target or manager.
bool KvOrganizerGuiCtrl::moveObjectToDestinationObject(kvp::ManagedObject* moved,
                                                       kvp::ManagedObject* destination, bool above,
                                                       bool isLastElement) {
  const std::optional<MoveTarget> target =
      moveTargetForObject(moved, destination, above, isLastElement);
  if (!target) return false;
  if (auto* account = dynamic_cast<KvCDAccount*>(moved))
    return accountsManager_ &&
           accountsManager_->setAccountIndexInAccountListToIndexForAccountInAccountList(
               target->index, account, dynamic_cast<KvCDAccountList*>(target->list));
  if (auto* folder = dynamic_cast<KvCDAccountList*>(moved))
    return accountsManager_ &&
           accountsManager_->setAccountListIndexInAccountListToIndexForAccountListInAccountList(
               target->index, folder, dynamic_cast<KvCDAccountList*>(target->list));
  if (auto* stock = dynamic_cast<KvCDStock*>(moved))
    return stockManager_ && stockManager_->setStockIndexInStockListToIndexForStockInStockList(
                                target->index, stock, dynamic_cast<KvCDStockList*>(target->list));
  if (auto* depot = dynamic_cast<KvCDStockList*>(moved))
    return stockManager_ &&
           stockManager_->setStockListIndexInStockListToIndexForStockListInStockList(
               target->index, depot, dynamic_cast<KvCDStockList*>(target->list));
  if (auto* budget = dynamic_cast<KvCDBudget*>(moved))
    return budgetManager_ &&
           budgetManager_->setBudgetIndexInBudgetListToIndexForBudgetInBudgetList(
               target->index, budget, dynamic_cast<KvCDBudgetList*>(target->list));
  if (auto* budgetFolder = dynamic_cast<KvCDBudgetList*>(moved))
    return budgetManager_ &&
           budgetManager_->setBudgetListIndexInBudgetListToIndexForBudgetListInBudgetList(
               target->index, budgetFolder, dynamic_cast<KvCDBudgetList*>(target->list));
  return false;
}

// Finds the section of the dragged element's tree and returns its last row if the point lies in
// the region for dropping at the end. The first section of that tree decides; empty sections and
// other trees are passed over.
kvp::ManagedObject* KvOrganizerGuiCtrl::getLastElementIfLastRegionForPointForClass(
    const QPointF& point, const kvp::ManagedObject* familyOf) const {
  for (KvOrganizerSectionCtrl* section : sections()) {
    kvp::ManagedObject* last = section->lastElementInList();
    if (!last || !isSameTree(last, familyOf)) continue;
    return section->isLastElementRegionAtPosition(point) ? last : nullptr;
  }
  return nullptr;
}

// Draws the line where moveTargetForObject() would insert. Null hides it; the layer is made on
// first use and then kept for later drags.
void KvOrganizerGuiCtrl::showDragAndDropLineForObject(kvp::ManagedObject* element,
                                                      bool isUpperRegion, bool isLastElement) {
  if (!element) {
    if (dragLineLayer_) dragLineLayer_->setHidden(true);
    if (organizerView_) organizerView_->update();
    return;
  }
  if (!dragLineLayer_) {
    dragLineLayer_ = std::make_shared<KvOrganizerDraggingLayer>();
    dragLineLayer_->setGeometryFlipped(true);
    dragLineLayer_->setZPosition(10);
    mainLayer_->addSublayer(dragLineLayer_);
  }
  double inset = 0;
  // The indent shows the depth of the target. Below a folder one level is added because the
  // element goes inside; for the last-element drop it stays 0, as the target is the topmost list.
  if (!isLastElement) {
    inset = insetValueForElement(element);
    if (!isUpperRegion && isOrganizerFolder(element))
      inset += KvOrganizerSectionCtrl::standradFolderInsetValue();
  }
  const QRectF frame = frameOfElementIgnoreSpaces(element, true);
  // The line layer is 10 high and centered on the edge. For a row at y 100 with height 24, the
  // upper edge gives a layer from 95 to 105, the lower one from 119 to 129.
  const double y = (isUpperRegion && !isLastElement) ? frame.y() : frame.y() + frame.height();
  {
    const kvp::Transaction noActions(true);
    dragLineLayer_->setContentsScale(mainLayer_->contentsScale());
    dragLineLayer_->setFrame(QRectF(frame.x() + inset, y - 5, frame.width() - inset, 10));
    dragLineLayer_->setHidden(false);
  }
  dragLineLayer_->setNeedsDisplay();
  if (organizerView_) organizerView_->update();
}

// Frames the whole row instead of marking an edge. It has a layer of its own, so showing or hiding
// it leaves the insertion line untouched.
void KvOrganizerGuiCtrl::showDragAndDropFolderIndicatorForObject(kvp::ManagedObject* element) {
  if (!element) {
    if (dragFolderLayer_) dragFolderLayer_->setHidden(true);
    if (organizerView_) organizerView_->update();
    return;
  }
  // A z position of 10 puts the drag layer above the rows, while the selection highlights lie
  // behind them at -1.
  if (!dragFolderLayer_) {
    dragFolderLayer_ = std::make_shared<KvOrganizerDraggingLayer>();
    dragFolderLayer_->setShowOverFolder(true);
    dragFolderLayer_->setGeometryFlipped(true);
    dragFolderLayer_->setZPosition(10);
    mainLayer_->addSublayer(dragFolderLayer_);
  }
  {
    const kvp::Transaction noActions(true);
    dragFolderLayer_->setContentsScale(mainLayer_->contentsScale());
    dragFolderLayer_->setFrame(frameOfElementIgnoreSpaces(element, true));
    dragFolderLayer_->setHidden(false);
  }
  dragFolderLayer_->setNeedsDisplay();
  if (organizerView_) organizerView_->update();
}

// Shared by the file, OFX and transaction indicators, which therefore use one layer: showing one
// replaces another. Frame and state are set without actions so that the highlight follows the
// pointer at once.
void KvOrganizerGuiCtrl::placeDropHighlight(const QRectF& frame, bool accepting) {
  if (!dropHighlightLayer_) {
    dropHighlightLayer_ = std::make_shared<KvOrganizerDropHighlightLayer>();
    dropHighlightLayer_->setGeometryFlipped(true);
    dropHighlightLayer_->setZPosition(10);
    mainLayer_->addSublayer(dropHighlightLayer_);
  }
  {
    const kvp::Transaction noActions(true);
    dropHighlightLayer_->setContentsScale(mainLayer_->contentsScale());
    dropHighlightLayer_->setAccepting(accepting);
    dropHighlightLayer_->setFrame(frame);
    dropHighlightLayer_->setHidden(false);
  }
  dropHighlightLayer_->setNeedsDisplay();
  if (organizerView_) organizerView_->update();
}

// Only an account is shown as accepting; a folder, stock or budget under the pointer still gets
// the highlight, in its refusing state.
void KvOrganizerGuiCtrl::showDragAndDropFileIndicatorForObject(kvp::ManagedObject* element) {
  if (!element) {
    if (dropHighlightLayer_) dropHighlightLayer_->setHidden(true);
    if (organizerView_) organizerView_->update();
    return;
  }
  placeDropHighlight(frameOfElement(element), dynamic_cast<KvCDAccount*>(element) != nullptr);
}

// The element only switches the indicator on or off. The area marked is the same whichever row is
// under the pointer, and it is shown as accepting.
void KvOrganizerGuiCtrl::showDragAndDropFileIndicatorForOFXObject(kvp::ManagedObject* element) {
  if (!element) {
    if (dropHighlightLayer_) dropHighlightLayer_->setHidden(true);
    if (organizerView_) organizerView_->update();
    return;
  }
  // The whole accounts area from the top down to the bottom of its last row; a standalone view
  // (no scroll view) is its own visible area.
  const double width = scrollView_ ? scrollView_->documentVisibleRect().width()
                                   : (organizerView_ ? organizerView_->width() : 0);
  const QRectF last = frameOfElement(accountSectionCtrl_->lastElementInList());
  placeDropHighlight(QRectF(0, 0, width, last.y() + last.height()), true);
}

void KvOrganizerGuiCtrl::showDragAndDropTransactionIndicatorForObjectWithAcceptingDrop(
    kvp::ManagedObject* element, bool accepting) {
  if (!element) {
    if (dropHighlightLayer_) dropHighlightLayer_->setHidden(true);
    if (organizerView_) organizerView_->update();
    return;
  }
  placeDropHighlight(frameOfElement(element), accepting);
}

// ---- Selection ------------------------------------------------------------------------------

void KvOrganizerGuiCtrl::postSelectionChanged() {
  kvp::NotificationCenter::defaultCenter().post(kSelectedElementsChangedNotification, this);
}

// Gives null both when no reader is selected and when the selected one has been destroyed in the
// meantime.
KvSmartCardReader* KvOrganizerGuiCtrl::selectedCardReader() const {
  return cardReaderSelected_ ? selectedCardReader_.lock().get() : nullptr;
}

// The reader comes first, then the objects in the order they were selected.
// updateSelectionLayers() pairs highlight layers with this list by position.
QList<KvOrganizerElement> KvOrganizerGuiCtrl::selectedOrganizerElements() const {
  QList<KvOrganizerElement> elements;
  if (KvSmartCardReader* reader = selectedCardReader())
    elements.append(KvOrganizerElement::forReader(reader));
  for (kvp::ManagedObject* object : selectedElements_) elements.append(object);
  return elements;
}

// Counts the flag rather than the pointer, so a destroyed reader still counts until it is cleared.
// That way selecting nothing is not mistaken for "no change" in selectElement().
qsizetype KvOrganizerGuiCtrl::countOfSelectedElements() const {
  return selectedElements_.size() + (cardReaderSelected_ ? 1 : 0);
}

// A deleted object is never passed to a section; it gets an empty frame, which hides its
// highlight.
QRectF KvOrganizerGuiCtrl::frameOfSelectedElement(const KvOrganizerElement& element) const {
  if (element.reader)
    return cardSectionCtrl_ ? cardSectionCtrl_->frameOfElementLayer(element.reader) : QRectF();
  KvOrganizerSectionCtrl* section =
      isLiveObject(element.object) ? sectionForElement(element.object) : nullptr;
  return section ? section->frameOfElementLayer(element.object) : QRectF();
}

// Replaces the whole selection with one object, one reader or nothing. Returns true if the request
// was met, including "nothing", and false if the element has no visible row, in which case the old
// selection is gone and nothing is selected.
bool KvOrganizerGuiCtrl::selectElement(const KvOrganizerElement& element) {
  KvSmartCardReader* reader = element.reader;
  kvp::ManagedObject* object = reader ? nullptr : element.object;
  // Three requests change nothing: the reader already selected, the object already selected alone,
  // and nothing while nothing is selected. They return without posting or saving.
  if (reader && reader == selectedCardReader()) return true;
  if (object && selectedElements_.size() == 1 && selectedElements_.front() == object) return true;
  if (!reader && !object && countOfSelectedElements() == 0) return true;
  const qsizetype index = object ? selectedElements_.indexOf(object) : -1;
  // When one of several selected elements becomes the only one, its own highlight is kept, so it
  // stays put. With A, B and C selected and B chosen, layer 1 survives; otherwise the first layer
  // is kept and moved.
  if (index >= 0 && selectedElements_.size() > 1 && index < qsizetype(selectionLayers_.size())) {
    // A copy of the shared pointer, because the vector holding it is replaced below.
    const auto keep = selectionLayers_[size_t(index)];
    for (const auto& layer : selectionLayers_)
      if (layer != keep) layer->removeFromSuperlayer();
    selectionLayers_ = {keep};
  } else if (selectionLayers_.size() > 1) {
    for (size_t i = 1; i < selectionLayers_.size(); ++i)
      selectionLayers_[i]->removeFromSuperlayer();
    selectionLayers_.resize(1);
  }
  // The rows are unmarked while the list still names them; after clear() they could no longer be
  // found.
  for (kvp::ManagedObject* selected : selectedElements_)
    if (KvOrganizerSectionCtrl* section = sectionForElement(selected))
      section->setElementToSelected(selected, false);
  selectedElements_.clear();
  if (cardReaderSelected_ && cardSectionCtrl_)
    cardSectionCtrl_->setElementToSelected(selectedCardReader(), false);
  cardReaderSelected_ = false;
  selectedCardReader_.reset();
  const std::shared_ptr<KvOrganizerSelectionLayer> highlight =
      selectionLayers_.empty() ? createStandardSelectionLayer() : selectionLayers_.front();
  bool result = !reader && !object;
  KvOrganizerSectionCtrl* section = isLiveObject(object) ? sectionForElement(object) : nullptr;
  KvCardReaderOrganizerLayer* readerRow =
      reader && cardSectionCtrl_ ? cardSectionCtrl_->layerForElement(reader) : nullptr;
  QRectF frame;
  if (section)
    frame = section->frameOfElementLayer(object);
  else if (readerRow)
    frame = cardSectionCtrl_->frameOfElementLayer(reader);
  {
    const kvp::Transaction noActions(true);
    // A height above 0 also proves that either the section or the reader row exists, since the
    // frame stays empty without them. The branches inside depend on that.
    if (frame.height() > 0) {
      highlight->setFrame(frame);
      highlight->setHidden(false);
      if (readerRow) {
        readerRow->setSelected(true);
        // The row supplies the owning pointer that the weak reference needs; the raw pointer in
        // the argument would not do.
        selectedCardReader_ = readerRow->representedCardReaderObject();
        cardReaderSelected_ = true;
      } else {
        section->setElementToSelected(object, true);
        selectedElements_.append(object);
      }
      result = true;
    } else {
      highlight->setHidden(true);
    }
  }
  if (shouldPostNotifications_) postSelectionChanged();
  // Suppression lasts for one change only: whoever cleared the flag gets a silent selection, and
  // the next one posts again.
  shouldPostNotifications_ = true;
  saveSelectionToUserDefaults();
  if (organizerView_) organizerView_->update();
  return result;
}

bool KvOrganizerGuiCtrl::addSelectionForElement(const KvOrganizerElement& element) {
  // A reader is selected alone.
  if (element.reader) return selectElement(element);
  return addSelectionForElement(element.object);
}

// Adds an account to the selection or takes it out if it is already there. Only accounts can be
// selected together; any other element, or an empty selection, falls back to selecting it alone.
bool KvOrganizerGuiCtrl::addSelectionForElement(kvp::ManagedObject* element) {
  // A selected reader leaves the selection empty of objects: the element replaces it.
  if (selectedElements_.isEmpty() || !dynamic_cast<KvCDAccount*>(element))
    return selectElement(element);
  const qsizetype index = selectedElements_.indexOf(element);
  if (index >= 0) {
    // Layer and element are removed at the same index, because the two lists are matched by
    // position.
    if (index < qsizetype(selectionLayers_.size())) {
      selectionLayers_[size_t(index)]->removeFromSuperlayer();
      selectionLayers_.erase(selectionLayers_.begin() + index);
    }
    accountSectionCtrl_->setElementToSelected(element, false);
    selectedElements_.removeAt(index);
  } else {
    // A selected folder, stock or budget cannot share the selection with an account, so the
    // account replaces it.
    for (kvp::ManagedObject* selected : selectedElements_)
      if (!dynamic_cast<KvCDAccount*>(selected)) return selectElement(element);
    const QRectF frame =
        isLiveObject(element) ? accountSectionCtrl_->frameOfElementLayer(element) : QRectF();
    // An account without a visible row goes through selectElement(), which clears the selection
    // and reports false.
    if (!(frame.height() > 0)) return selectElement(element);
    const auto highlight = createStandardSelectionLayer();
    const kvp::Transaction noActions(true);
    highlight->setFrame(frame);
    highlight->setHidden(false);
    accountSectionCtrl_->setElementToSelected(element, true);
    // Appended at the end just as createStandardSelectionLayer() appends its layer, so the
    // positions keep matching.
    selectedElements_.append(element);
  }
  if (shouldPostNotifications_) postSelectionChanged();
  shouldPostNotifications_ = true;
  saveSelectionToUserDefaults();
  if (organizerView_) organizerView_->update();
  return true;
}

bool KvOrganizerGuiCtrl::selectElementAtPoint(const QPointF& point) {
  return selectElement(organizerElementAtPoint(point));
}

bool KvOrganizerGuiCtrl::addSelectionForElementAtPoint(const QPointF& point) {
  return addSelectionForElement(organizerElementAtPoint(point));
}

// Toggles the folder whose click zone contains the point, through the manager of its tree. Returns
// true if a folder was toggled; without a manager for it the search goes on and may end in false.
bool KvOrganizerGuiCtrl::folderOpenCloseActionAtPoint(const QPointF& point) {
  for (KvOrganizerSectionCtrl* section : sections()) {
    kvp::ManagedObject* element = section->elementIfPointInFolderClickZone(point);
    if (auto* depot = dynamic_cast<KvCDStockList*>(element)) {
      // The manager the section's rows are registered with.
      KvCStockManager* manager = stockSectionCtrl_ ? stockSectionCtrl_->stock_manager() : nullptr;
      if (!manager) continue;
      manager->changeIsOpenForStockList(!depot->is_open(), depot);
      // Comes after the change because it reads the folder's new state to see whether a selected
      // element is now hidden.
      updateSelection();
      if (organizerView_) organizerView_->startTicker();
      return true;
    }
    if (auto* budgetFolder = dynamic_cast<KvCDBudgetList*>(element)) {
      KvCBudgetManager* manager =
          budgetSectionCtrl_ ? budgetSectionCtrl_->budget_manager() : nullptr;
      if (!manager) continue;
      manager->changeIsOpenForBudgetList(!budgetFolder->is_open(), budgetFolder);
      updateSelection();
      if (organizerView_) organizerView_->startTicker();
      return true;
    }
    auto* folder = dynamic_cast<KvCDAccountList*>(element);
    // Account folders count only if the account section itself reported them; a null element ends
    // here too.
    if (!folder || section != accountSectionCtrl_.get() || !accountsManager_) continue;
    accountsManager_->changeIsOpenForAccountList(!folder->is_open(), folder);
    updateSelection();
    if (organizerView_) organizerView_->startTicker();
    return true;
  }
  return false;
}

// Clears the selection if a selected account or account folder now lies inside a closed folder.
// Stocks and budgets are not checked here.
void KvOrganizerGuiCtrl::updateSelection() {
  for (kvp::ManagedObject* element : selectedElements_) {
    if (!dynamic_cast<KvCDAccount*>(element) && !dynamic_cast<KvCDAccountList*>(element)) continue;
    if (!isLiveObject(element)) continue;
    // Climbs from the direct list upwards and stops at the list that has a user, which is the root
    // and has no row to close. The cast is valid because the type was tested above.
    for (KvCDAccountList* list = static_cast<KvCDAccountListObject*>(element)->list();
         isLiveObject(list) && !list->user(); list = list->list()) {
      if (!list->is_open()) {
        selectElement(nullptr);
        // Leaves at once, since selectElement() has just emptied the list that the outer loop runs
        // over.
        return;
      }
    }
  }
}

// Drops elements that are no longer live, then updates highlights, stored selection and observers
// in that order. If nothing was removed, it stays silent.
void KvOrganizerGuiCtrl::validateSelection() {
  if (selectedElements_.removeIf(
          [](kvp::ManagedObject* element) { return !isLiveObject(element); }) == 0)
    return;
  // The content pane follows the selection: it must hear that a deleted element left it, or it
  // keeps showing that element (and a later "select nothing" finds nothing to change).
  updateSelectionLayers();
  saveSelectionToUserDefaults();
  if (shouldPostNotifications_) postSelectionChanged();
}

// Makes a highlight and appends it to selectionLayers_, so callers must not add it again. It keeps
// the layer's default hidden state and frame; placing and showing it is up to them.
std::shared_ptr<KvOrganizerSelectionLayer> KvOrganizerGuiCtrl::createStandardSelectionLayer() {
  auto layer = std::make_shared<KvOrganizerSelectionLayer>();
  layer->setNeedsDisplayOnBoundsChange(true);
  // Undoes the main layer's top-down flip: the highlight draws y up, S at the upper edge.
  layer->setGeometryFlipped(true);
  // Behind the rows, so their text is drawn over the highlight.
  layer->setZPosition(-1);
  layer->setContentsScale(mainLayer_->contentsScale());
  layer->setNeedsDisplay();
  mainLayer_->addSublayer(layer);
  selectionLayers_.push_back(layer);
  return layer;
}

// Brings the number of highlights in line with the selection and places each on its row. With
// nothing selected, one hidden layer is kept for the next selection.
void KvOrganizerGuiCtrl::updateSelectionLayers() {
  const kvp::Transaction noActions(true);
  const QList<KvOrganizerElement> selection = selectedOrganizerElements();
  if (selection.isEmpty()) {
    for (size_t i = 1; i < selectionLayers_.size(); ++i)
      selectionLayers_[i]->removeFromSuperlayer();
    if (selectionLayers_.size() > 1) selectionLayers_.resize(1);
    if (!selectionLayers_.empty()) selectionLayers_.front()->setHidden(true);
    return;
  }
  while (selectionLayers_.size() > size_t(selection.size())) {
    selectionLayers_.back()->removeFromSuperlayer();
    selectionLayers_.pop_back();
  }
  while (selectionLayers_.size() < size_t(selection.size())) createStandardSelectionLayer();
  for (qsizetype i = 0; i < selection.size(); ++i) {
    const QRectF frame = frameOfSelectedElement(selection[i]);
    const auto& layer = selectionLayers_[size_t(i)];
    // A row that is not on screen, for example in a closed folder, leaves the layer's frame as it
    // was and only hides it.
    if (frame.height() > 0) layer->setFrame(frame);
    layer->setHidden(!(frame.height() > 0));
  }
}

void KvOrganizerGuiCtrl::scrollElementVisible(kvp::ManagedObject* element) {
  if (!element) return;
  // Waits for the event loop, so changes to the layout made in the current call are finished
  // before the frame is read. With context_ as receiver, the call is dropped if the controller is
  // destroyed first.
  QTimer::singleShot(0, context_.get(),
                     [this, element] { delayedScrollElementToVisible(element); });
}

void KvOrganizerGuiCtrl::delayedScrollElementToVisible(kvp::ManagedObject* element) {
  // Checked again, because the element may have been deleted between the request and this call.
  if (!isLiveObject(element)) return;
  const QRectF frame = frameOfElementIgnoreSpaces(element, false);
  if (!(frame.width() > 0 && frame.height() > 0) || !organizerView_) return;
  organizerView_->scrollRectToVisible(frame, scrollView_);
}

// One key per database, so each remembers its own selection: the ID AB12 gives "selectedElements -
// AB12". The plain fallback used without an ID is not cached, so a later call can still pick up
// the ID.
QString KvOrganizerGuiCtrl::selectedElementsPrefKey() {
  if (!cachedPrefKeyForSelectedElements_.isEmpty()) return cachedPrefKeyForSelectedElements_;
  const QString databaseID = openDatabaseManager_ ? openDatabaseManager_->databaseID() : QString();
  if (databaseID.isEmpty()) return QStringLiteral("selectedElements");
  cachedPrefKeyForSelectedElements_ = QStringLiteral("selectedElements - ") + databaseID;
  return cachedPrefKeyForSelectedElements_;
}

// Stores the selected objects as URIs in selection order. A selected reader is not stored, and an
// empty selection writes an empty list, so nothing old is restored later.
void KvOrganizerGuiCtrl::saveSelectionToUserDefaults() {
  QStringList uris;
  for (kvp::ManagedObject* element : selectedElements_) {
    if (!isLiveObject(element)) continue;
    // A temporary ID is replaced when the object is saved, so its URI would match nothing later.
    // If no permanent ID can be obtained, the element is left out.
    if (element->objectID().isTemporaryID())
      element->managedObjectContext()->obtainPermanentIDsForObjects({element});
    if (!element->objectID().isTemporaryID())
      uris.append(element->objectID().URIRepresentation().toString());
  }
  kvp::UserDefaults::standardUserDefaults().setObjectForKey(uris, selectedElementsPrefKey());
}

QList<kvp::ManagedObject*> KvOrganizerGuiCtrl::allRepresenetedElements() const {
  QList<kvp::ManagedObject*> elements;
  for (KvOrganizerSectionCtrl* section : sections()) elements += section->representedElements();
  return elements;
}

// Selects the saved elements again and returns how many were found: with three saved and one since
// deleted it returns 2. It returns 0 while no rows exist, so the rows have to be built beforehand.
int KvOrganizerGuiCtrl::restoreSelection() {
  // A copy of its own is needed: selectElement() writes the shorter selection back under the same
  // key while the loop still works through the full list.
  const QStringList saved =
      kvp::UserDefaults::standardUserDefaults().stringArrayForKey(selectedElementsPrefKey());
  if (saved.isEmpty()) return 0;
  const QList<kvp::ManagedObject*> elements = allRepresenetedElements();
  if (elements.isEmpty()) return 0;
  int matched = 0;
  kvp::ManagedObject* first = nullptr;
  for (const QString& uri : saved) {
    kvp::ManagedObject* found = nullptr;
    for (kvp::ManagedObject* element : elements) {
      if (isLiveObject(element) && !element->objectID().isTemporaryID() &&
          element->objectID().URIRepresentation().toString() == uri) {
        found = element;
        break;
      }
    }
    if (!found) continue;
    ++matched;
    if (!first) {
      first = found;
      // The first element replaces the old selection silently; the post after the loop announces
      // the result. The flag is set again by hand because selectElement() can return early without
      // doing so.
      shouldPostNotifications_ = false;
      selectElement(found);
      shouldPostNotifications_ = true;
    } else {
      addSelectionForElement(found);
    }
  }
  if (matched > 0) {
    if (shouldPostNotifications_) postSelectionChanged();
    shouldPostNotifications_ = true;
    // Only the first restored element is scrolled to, so a long selection does not move the view
    // several times.
    scrollElementVisible(first);
  }
  return matched;
}

// ---- Manager callbacks ----------------------------------------------------------------------

void KvOrganizerGuiCtrl::accountsListUpdated() {
  // Deleted elements have to leave the selection before the rebuild, which asks the sections about
  // the selected elements while laying out.
  validateSelection();
  updateStructure();
}

void KvOrganizerGuiCtrl::accountsManagerWillDeallocate(KvCAccountsManager*) {
  // Only the pointer is cleared, without unregistering, since the manager is going away by itself.
  // detachManagers() then skips it.
  accountsManager_ = nullptr;
}

void KvOrganizerGuiCtrl::stockListsUpdated() {
  // The stock section rebuilds its own rows; a deleted stock may leave the selection.
  validateSelection();
}

// Covers only this controller's own pointer; from here on, moves of stocks are refused because the
// manager is null.
void KvOrganizerGuiCtrl::stockManagerWillDeallocate(KvCStockManager*) { stockManager_ = nullptr; }

void KvOrganizerGuiCtrl::budgetListsUpdated() {
  // The budget section rebuilds its own rows; a deleted budget may leave the selection.
  validateSelection();
}

void KvOrganizerGuiCtrl::budgetManagerWillDeallocate(KvCBudgetManager*) {
  // Afterwards setShowBudgetsSection() skips the registration and moves of budgets return false.
  budgetManager_ = nullptr;
}
