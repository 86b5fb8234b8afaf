/*
 * Runs the transaction list: it builds the views, flattens the model's header objects and their
 * entries into rows_, and serves those rows to a single- or multi-column table. The model decides
 * which groups and entries there are; recalculateTableViewContents turns them into rows, and
 * syncSelectionFromTable carries the table's selection back to selected_, the inspector, the
 * remembered selection and the function bar. Rebuilds wait while a cell is being edited, because
 * they would replace the row under the editor. Menus and drops act on rows through objectAtIndex
 * and selected_. The views must exist before the model is connected, and rows_ must be current
 * before the table reloads.
 */
#include "KvTransactionListGuiCtrl.h"

#include "KvSearchField.h"

#include <QtCore/QDir>
#include <QtCore/QEvent>
#include <QtCore/QFileInfo>
#include <QtCore/QMimeData>
#include <QtCore/QTimer>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QScrollBar>

#include <algorithm>
#include <limits>

#include "KvCAccountsManager.h"
#include "KvCBankingContextKeyRegistrar.h"
#include "KvCMocUndoManager.h"
#include "KvCDAccount.h"
#include "KvCDDayBalance.h"
#include "KvCDEntry.h"
#include "KvCDHBCIProvider.h"
#include "KvCDOnlineProvider.h"
#include "KvCDOnlineProviderRelation.h"
#include "KvCDSplitEntry.h"
#include "KvCOpenDatabaseManager.h"
#include "KvHBCICommunicationController.h"
#include "KvCTransactionsManager.h"
#include "KvDayBalanceCellView.h"
#include "KvEntryCell.h"
#include "KvEntryPaneGuiCtrl.h"
#include "KvHelper.h"
#include "KvMenu.h"
#include "KvMenuItem.h"
#include "KvOsxTableView.h"
#include "KvReconcileGuiCtrlInterface.h"
#include "KvSegmentedControl.h"
#include "KvSplitCell.h"
#include "KvSplitRemainderCell.h"
#include "KvSplitRemainderDummyObject.h"
#include "KvStdHeaderObject.h"
#include "KvStdHeaderObjectCellView.h"
#include "KvTableSplitButtonCell.h"
#include "KvTableView.h"
#include "KvTextField.h"
#include "KvTimePeriodContentBarCtrl.h"
#include "KvTitleLabel.h"
#include "KvTransactionFilterBarView.h"
#include "KvTransactionListContentBar.h"
#include "KvCalendarReminderGuiCtrl.h"
#include "Localization.h"
#include "KvTransactionListCtrl.h"
#include "KvTransactionListDrawing.h"
#include "KvTransactionListFunctionBar.h"
#include "KvTransactionListOnlineServices.h"
#include "KvTransactionListRowView.h"
#include "KvTransactionSearchBar.h"
#include "ForeignFileName.h"
#include "KeyedArchiver.h"
#include "KvCImportQueue.h"
#include "KvCMediaObjectDraggingObject.h"
#include "KvCMediaObjectsManager.h"
#include "KvSidePaneWidth.h"
#include "KvView.h"
#include "ManagedObjectContext.h"
#include "NotificationCenter.h"
#include "ObjectID.h"
#include "PersistentStoreCoordinator.h"
#include "KvTableColumn.h"
#include "KvTransactionListHeaderDecorView.h"
#include "UserDefaults.h"

namespace {

// Read once in the constructor and written by toggleListMode, so the next list starts in the form
// chosen last.
const QString kListMultiColumnKey = QStringLiteral("isTransactionMultiColumnMode");
// The key comes from the inspector's own function, so both classes use one spelling. This code
// just reads the value under it, as the fallback selection in setAccounts.
const QString kLastSelectedKey = KvEntryInspectorGuiCtrl::lastSelectedKey();
// Holds a map from an account's sync_unique_id to the list of object URIs selected there.
// rememberSelection writes it and setAccounts reads it.
const QString kPerAccountKey = QStringLiteral("selectedTransactionsForSingleAccountsDict");

// Gives null for day balances, group headers and split remainders. Callers use that null as the
// test for a row that stands for no entry or split.
KvCDBasisEntry* listRowBasisEntry(const KvTransactionListGuiCtrl::RowObject& object) {
  if (const auto* entry = std::get_if<KvCDEntry*>(&object)) return *entry;
  if (const auto* split = std::get_if<KvCDSplitEntry*>(&object)) return *split;
  return nullptr;
}

// An object counts as gone when it is null, marked deleted or no longer in a context. The last two
// tests call the object, so the pointer itself must still be valid.
bool listObjectGone(const kvp::ManagedObject* object) {
  return !object || object->isDeleted() || !object->managedObjectContext();
}

}  // namespace

// The views are built before the model exists, so the block in loadGuiElements that connects the
// two is passed over here and the constructor makes those connections itself. Whoever adds a
// connection between bar and model has to add it in both places, or it will be missing either at
// the start or after the views are rebuilt.
KvTransactionListGuiCtrl::KvTransactionListGuiCtrl(KvCTransactionsManager* manager)
    : manager_(manager) {
  // Has to be known before loadGuiElements, which builds a different table for each mode and
  // preselects the segment of the mode switch from it.
  multiColumn_ = kvp::UserDefaults::standardUserDefaults().boolForKey(kListMultiColumnKey);
  loadGuiElements();
  model_ = std::make_unique<KvTransactionListCtrl>(manager);
  model_->setTransactionListGUICtrl(this);
  inspector_->setTransactionsManager(manager);
  searchBar_->setSearchString(model_->searchString());
  model_->setSortButton(filterBar_->sortButton());
  filterBar_->setTimePeriodDelegate(model_.get());
  // A search text the model already has takes effect on the rows at once, so the bar is opened to
  // show why entries are left out. layoutSearchBar then moves the table down to make room.
  if (!searchBar_->searchString().isEmpty()) {
    showSearchBar_ = true;
    searchBar_->show();
    layoutSearchBar();
  }
  auto& center = kvp::NotificationCenter::defaultCenter();
  for (const QString& name :
       {KvCMocUndoManager::WillUndoNotification, KvCMocUndoManager::WillRedoNotification})
    center.addObserver(
        name, nullptr, [this](const kvp::Notification&) { disableUnmarkNewEntries(); }, this);
  for (const QString& name :
       {KvCMocUndoManager::DidUndoNotification, KvCMocUndoManager::DidRedoNotification})
    center.addObserver(
        name, nullptr,
        [this](const kvp::Notification&) {
          // An undo or redo restores objects without telling the list: read the ledger again.
          // The selection it restores is the user's old one, not a new look at an entry.
          if (model_) model_->updateInternalDataAndNotifyGUIs();
          // Comes after the refresh because that refresh selects rows again, and a selection of
          // one newly imported entry removes its mark in tableViewSelectionDidChange. Enabled
          // earlier, the undo itself could take marks away.
          enableUnmarkNewEntries();
        },
        this);
  // What the bank offers (transfers, its orders) is readable only once an opening database's
  // banking caches are registered and its bank parameters read, after the list showed: the
  // header bar asks again then, as the sidebar's synchronise-all button does.
  for (const QString& name : {KvCBankingContextKeyRegistrar::cachesRegisteredNotification(),
                              KvHBCICommunicationController::updAndBPDUpdatedNotification()})
    center.addObserver(
        name, nullptr, [this](const kvp::Notification&) { updateContentHeaderBar(); }, this);
  // Rows and column widths held back while a cell was edited follow once the edit has ended
  // (after what its end stored).
  center.addObserver(
      KvTextField::didResignFirstResponderNotification(), nullptr,
      [this](const kvp::Notification&) {
        // The notification comes from text fields in general, so most of the time nothing is
        // waiting. If another cell is already being edited, or a field holds refused text, both
        // flags stay set and the next notification tries again.
        if ((!rowsWaitForEditEnd_ && !columnsWaitForEditEnd_) || isCellBeingEdited()) return;
        if (rowsWaitForEditEnd_) {
          // The full rebuild clears both flags and fits the columns as well, so waiting columns
          // need no step of their own here.
          recalculateTableViewContents();
        } else {
          // Cleared before the columns are fitted, so a later notification does not repeat the
          // work.
          columnsWaitForEditEnd_ = false;
          fitColumnsToTheirTexts();
        }
      },
      this);
}

// The model is cut off from this object and from the manager first, so it cannot call back into
// views that are being destroyed. It is freed last because the filter bar holds it as its time
// period delegate and must be gone before it.
KvTransactionListGuiCtrl::~KvTransactionListGuiCtrl() {
  if (model_) {
    model_->setTransactionListGUICtrl(nullptr);
    model_->setTransaction_manager(nullptr);
  }
  reconcile_.reset();
  unloadGuiElements();
  model_.reset();
}

// Null when there is no manager or no accounts manager. The callers here that use the database's
// cache or its import test for it.
KvCOpenDatabaseManager* KvTransactionListGuiCtrl::openDatabaseManager() const {
  if (!manager_ || !manager_->accountsManager()) return nullptr;
  return manager_->accountsManager()->openDatabaseManager();
}

// ---- Views ---------------------------------------------------------------------------------

void KvTransactionListGuiCtrl::loadGuiElements() {
  // May be called at any time: with the views in place it returns at once.
  // addAsSubViewToContainerView and the end of reconciling rely on this to build the views when
  // they are missing.
  if (listView_) return;
  // Created without a parent, so until it is put in a container this controller is the one that
  // must delete it, which unloadGuiElements does. The sizes here and below are starting values;
  // layoutListAndInspector replaces the widths at the end.
  listView_ = new KvDragDropFileView(QRectF(0, 0, 632, 300));
  listView_->setDragDropFileDelegate(this);
  listView_->setViewDelegate(this);
  listView_->setDraggedTypes({mediaDraggingType(), KvDragDropFileView::fileNamesType()});
  listView_->setBackgroundColor(KvColor::kavaroTransactionListBackgroundColor());
  inspector_ = new KvEntryInspectorGuiCtrl(QRectF(0, 0, kInspectorWidth, 300));
  inspector_->setAutoresizingMask(kvp::ViewWidthSizable | kvp::ViewHeightSizable);
  inspector_->setTransactionsManager(manager_);
  functionBar_ = new KvTransactionListFunctionBar(QRectF(0, 264, 300, 36), listView_);
  functionBar_->setAutoresizingMask(kvp::ViewWidthSizable | kvp::ViewMinYMargin);
  functionBar_->setBarStyle(3);
  functionBar_->show();
  searchBar_ = new KvTransactionSearchBar(QRectF(0, 300, 300, 32), listView_);
  searchBar_->setAutoresizingMask(kvp::ViewWidthSizable | kvp::ViewMaxYMargin);
  searchBar_->setSearchDelegate(this);
  searchBar_->hide();
  filterBar_ = new KvTransactionFilterBarView(QRectF(0, 0, 300, 24), listView_);
  filterBar_->setAutoresizingMask(kvp::ViewWidthSizable | kvp::ViewMaxYMargin);
  filterBar_->searchButton()->setActionForTarget(
      QString::fromLatin1(KvTransactionSearchBar::kSearchButtonCommand), this,
      [this](const QVariant&) { searchButtonAction(); });
  // Segment 0 is the single-column list and segment 1 the multi-column one, the same numbers
  // toggleListMode takes. The filter bar may have no switch.
  if (KvSegmentedControl* modeSwitch = filterBar_->listSwitch()) {
    modeSwitch->setSelectedSegment(multiColumn_ ? 1 : 0);
    for (quint64 segment : {0u, 1u})
      modeSwitch->setActionTargetForButtonAtIndex(
          QStringLiteral("toggleListMode:"), this,
          [this, segment](const QVariant&) { toggleListMode(int(segment)); }, segment);
  }
  filterBar_->show();
  inspectorContainer_ = new KvView(QRectF(300, 0, kInspectorWidth, 300), listView_);
  inspectorContainer_->setAutoresizingMask(kvp::ViewHeightSizable | kvp::ViewMinXMargin);
  inspectorContainer_->setBackgroundColor(KvColor::kavaroInspectorBackgroundColor());
  // The inspector was created without a parent and is placed here. showNoSelectionInspector later
  // moves it out of the container and updateInspector moves it back.
  inspector_->setParent(inspectorContainer_);
  inspector_->setFrame(inspectorContainer_->bounds());
  inspector_->show();
  inspectorContainer_->show();
  // Needs the filter bar, the function bar and the inspector container, since it takes its area
  // from their sizes. With the starting frames the height is 300 - 36 - 24 = 240.
  const QRectF area = loadCorrectTableViewMode();
  separatorLine_ = new KvView(QRectF(area.right() - 1, area.y(), 1, area.height()), listView_);
  separatorLine_->setAutoresizingMask(kvp::ViewHeightSizable | kvp::ViewMinXMargin);
  separatorLine_->setBackgroundColor(KvColor::kavaroOrganizerBorderColor());
  separatorLine_->show();
  // The table was built before this line existed, so the stacking is done here for the first
  // table. loadCorrectTableViewMode does it for the tables built later by a mode switch.
  separatorLine_->stackUnder(table_);
  // False during the constructor's call, when there is no model yet. It holds when the views are
  // built again for a model that has lived on, and then the new bars have to take over its search
  // text, sort button and period.
  if (model_) {
    searchBar_->setSearchString(model_->searchString());
    model_->setSortButton(filterBar_->sortButton());
    filterBar_->setTimePeriodDelegate(model_.get());
    // The bar's buttons live in the bar: a new bar gets them anew.
    model_->setTransactionListGUICtrl(nullptr);
    model_->setTransactionListGUICtrl(this);
  }
  layoutListAndInspector();
  updateNoEntriesFoundLabel();
}

// The list view's own size is the only one that matters, since the widths of the bars, the
// inspector and the table all follow from it.
void KvTransactionListGuiCtrl::viewFrameDidChangeFrame(KvView& view, const QRectF&) {
  if (&view == listView_.data()) layoutListAndInspector();
}

// Splits the width between list and inspector. If besideList gives 300 for a width of 900, the
// list gets 600, the inspector starts at x = 600 and the separator line stands at x = 599. The
// list view can report a new frame while loadGuiElements is still at work, so nothing is laid out
// until all the parts used here exist.
void KvTransactionListGuiCtrl::layoutListAndInspector() {
  if (!listView_ || !inspectorContainer_ || !filterBar_ || !functionBar_ || !separatorLine_) return;
  // Laid out from the width each time rather than left to the views' resizing rules: those let
  // the inspector keep its width on any pane, and the list shrink to nothing and past it.
  const double width = listView_->bounds().width();
  const double inspector = KvSidePaneWidth::besideList(width, kInspectorWidth, kListMinimumWidth);
  const double list = width - inspector;
  const QRectF box = inspectorContainer_->frame();
  inspectorContainer_->setFrame(QRectF(list, box.y(), inspector, box.height()));
  // While nothing is selected the inspector is parked in the list view, outside the container, and
  // must not be sized to it. updateInspector gives it the right frame when it returns.
  if (inspector_ && inspector_->parentWidget() == inspectorContainer_)
    inspector_->setFrame(inspectorContainer_->bounds());
  if (noSelectionInspector_) noSelectionInspector_->setFrame(inspectorContainer_->bounds());
  // Both bars keep their vertical place and height; just the width follows the list.
  for (KvView* bar : {static_cast<KvView*>(filterBar_), static_cast<KvView*>(functionBar_)}) {
    const QRectF frame = bar->frame();
    bar->setFrame(QRectF(0, frame.y(), list, frame.height()));
  }
  const QRectF line = separatorLine_->frame();
  separatorLine_->setFrame(QRectF(list - 1, line.y(), 1, line.height()));
  // Last, because it takes the width of the search bar and the table from the filter bar's frame,
  // which was set just above.
  layoutSearchBar();
}

// Makes the table fit multiColumn_ and returns the area between the filter bar and the function
// bar. A table already in the right form is kept. A new one has no rows selected and no search bar
// offset, so toggleListMode calls layoutSearchBar and recalculateTableViewContents afterwards.
QRectF KvTransactionListGuiCtrl::loadCorrectTableViewMode() {
  const QRectF list = listView_->bounds();
  const double filterHeight = filterBar_->frame().height();
  const QRectF area(0, filterHeight, list.width() - inspectorContainer_->frame().width(),
                    list.height() - functionBar_->frame().height() - filterHeight);
  // The two modes are two forms of the table: a switch builds the other one.
  const bool tableIsMulti = table_ && table_->headerView();
  // The old table lives on until the event loop deletes it. Taking away the event filter, the data
  // source and the delegate first keeps it from asking this controller about rows that now belong
  // to the new table.
  if (table_ && tableIsMulti != multiColumn_) {
    table_->osxTableView()->removeEventFilter(this);
    table_->setDataSource(nullptr);
    table_->setKvTableViewDelegate(nullptr);
    KvTableView* old = table_;
    // Emptied before the test below, which builds a new table when this is null.
    table_ = nullptr;
    old->hide();
    old->deleteLater();  // a click in it may have started the switch
  }
  if (!table_) {
    if (multiColumn_) {
      table_ = new KvTableView(KvTableView::MultiColumn{}, area, listView_);
      table_->osxTableView()->setColumnAutoresizingStyle(0);
      table_->osxTableView()->setAllowsColumnReordering(true);
      table_->osxTableView()->setAllowsColumnResizing(true);
      // A child of the table's header view, so it goes together with the table when the mode
      // changes.
      headerDecor_ = new KvTransactionListHeaderDecorView(table_->headerView());
      headerDecor_->setCallbacks(
          {[this](int column) { headerClickedAtColumn(column); },
           [this](int from, int to) { moveTableColumn(from, to); },
           [this](int column) {
             // The table and its columns are looked up when the callback runs, not when it is
             // made, as both may have changed by then. A column number past the end is ignored.
             KvOsxTableView* inner = table_ ? table_->osxTableView() : nullptr;
             if (inner && column < inner->numberOfColumns())
               tableViewColumnDidResize(inner->tableColumns()[size_t(column)]->identifier());
           }});
    } else {
      table_ = new KvTableView(area, listView_);
      // A row narrower than the list's minimum less its scroller would lay its date, title and
      // amount over each other: the list scrolls sideways instead, its day headers with its rows.
      table_->osxTableView()->setMinWidthOfColumn(
          0, kListMinimumWidth - table_->verticalScrollBar()->sizeHint().width());
      table_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    }
    table_->setAutoresizingMask(kvp::ViewWidthSizable | kvp::ViewHeightSizable);
    table_->osxTableView()->setDrawRightInspectorBorder(true);
    table_->setKvTableViewDelegate(this);
    table_->setDataSource(this);
    table_->osxTableView()->setAllowsMultipleSelection(true);
    // Mouse and key events of the inner table pass through eventFilter, which is how a selection
    // made by the user reaches selected_ and the inspector. A table without this filter would
    // select rows without anything else noticing.
    table_->osxTableView()->installEventFilter(this);
    table_->show();
    // Part of the branch for a new table: a table that was kept has its columns already and would
    // get them twice.
    if (multiColumn_) addStandardTransactionListColumns();
    if (separatorLine_) separatorLine_->stackUnder(table_);
  }
  // A legacy scroller beside the rows carries the border line; Qt's overlay-less scroll bars
  // are legacy ones, so the rows draw it only while the scroller is hidden.
  setCellsDrawInspectorBorder(false);
  return area;
}

// Cuts the links from the views to this controller before deleting them, so that nothing calls
// back during the destruction. Called by the destructor while the model still exists.
void KvTransactionListGuiCtrl::unloadGuiElements() {
  if (!listView_) return;
  if (table_) {
    table_->osxTableView()->removeEventFilter(this);
    table_->setDataSource(nullptr);
    table_->setKvTableViewDelegate(nullptr);
  }
  if (inspector_) inspector_->setTransactionsManager(nullptr);
  if (searchBar_) searchBar_->setSearchDelegate(nullptr);
  listView_->setDragDropFileDelegate(nullptr);
  // The list view owns every other view; the placeholder and the header bar may live elsewhere.
  std::unique_ptr<KvDragDropFileView> list(listView_.data());
  list.reset();
  // Taken after the list view is gone. These are guarded pointers: if the placeholder or the bar
  // was a child of the list view, its pointer is null by now and nothing is deleted twice. If it
  // lived elsewhere, it is deleted here.
  std::unique_ptr<KvView> placeholder(noSelectionInspector_.data());
  std::unique_ptr<KvTransactionListContentBar> bar(contentHeaderBar_.data());
}

// Builds the views if they are missing and fills the container with them. It is also the way back
// from reconciling, when the list takes the place of the reconcile view.
void KvTransactionListGuiCtrl::addAsSubViewToContainerView(QWidget* container) {
  if (!container) return;
  loadGuiElements();
  listView_->setParent(container);
  listView_->setFrame(QRectF(QPointF(0, 0), kvp::ViewInterface::sizeOf(container)));
  // Needed each time, because Qt hides a widget when its parent is changed.
  listView_->show();
}

// Takes the list view out but keeps it and its children. From here on it has no parent again, and
// addAsSubViewToContainerView can put the same view back.
void KvTransactionListGuiCtrl::removeFromSuperView() {
  if (listView_ && listView_->parentWidget()) {
    listView_->hide();
    listView_->setParent(nullptr);
  }
}

// Returns the bar for the current mode: the reconcile controller's own while reconciling,
// otherwise this list's. Callers should ask again after the mode has changed, since the two are
// different views.
KvView* KvTransactionListGuiCtrl::contentHeaderBarView() {
  if (reconcilingMode_) {
    if (!reconcile_) return nullptr;
    // Set at each request because every reconcile session has a new controller, and with it a new
    // close button.
    reconcile_->closeButton()->setActionForTarget(QStringLiteral("closeReconciling:"), this,
                                                  [this](const QVariant&) { closeReconciling(); });
    return reconcile_->headerBar();
  }
  // Built at the first request and kept after that. It has no parent here; the caller places it,
  // which is why unloadGuiElements deletes it separately from the list view.
  if (!contentHeaderBar_) {
    contentHeaderBar_ = new KvTransactionListContentBar(QRectF(0, 0, 400, 40));
    contentHeaderBar_->setAutoresizingMask(kvp::ViewWidthSizable | kvp::ViewHeightSizable);
    contentHeaderBar_->setCanMoveWindow(true);
    contentHeaderBar_->setAccessibleName(
        kvp::Localization::localizedString(QStringLiteral("_TRANSACTIONLIST_HEADERBAR"),
                                           QStringLiteral("KvAccessibilityLocalizable")));
    contentHeaderBar_->transferButton()->setActionForTarget(
        QStringLiteral("hbciActionTransferal:"), this,
        [this](const QVariant&) { hbciActionTransferalFromHeaderBar(); });
    contentHeaderBar_->bestandButton()->setActionForTarget(
        QStringLiteral("showHbciAccountOrdersStock"), this,
        [this](const QVariant&) { showHbciAccountOrdersStock(); });
    // updateContentHeaderBar does nothing without a bar, so account changes and bank notifications
    // that came before this moment had no effect. This call catches up with them.
    updateContentHeaderBar();
  }
  return contentHeaderBar_;
}

// A button is shown when at least one of the shown accounts supports its action. While
// reconciling, accounts() gives at most the account being reconciled.
void KvTransactionListGuiCtrl::updateContentHeaderBar() {
  if (!contentHeaderBar_) return;
  const QList<KvCDAccount*> shown = accounts();
  const bool transfer = std::any_of(shown.cbegin(), shown.cend(),
                                    [this](KvCDAccount* a) { return accountSupportsTransfer(a); });
  const bool orders = std::any_of(shown.cbegin(), shown.cend(), [this](KvCDAccount* a) {
    return accountSupportsShowStockOrders(a);
  });
  KvButton* transferButton = contentHeaderBar_->transferButton();
  KvButton* ordersButton = contentHeaderBar_->bestandButton();
  transferButton->setVisible(transfer);
  // The orders button stands to the left of the transfer button, or takes its right edge when that
  // one is hidden. With the transfer button at x = 300, 100 wide, and an orders button 80 wide, it
  // goes to 300 - 80 = 220, or to 400 - 80 = 320 when it stands alone.
  if (orders) {
    const QRectF t = transferButton->frame();
    const double width = ordersButton->frame().width();
    const double x = transfer ? t.x() - width : t.right() - width;
    ordersButton->setFrameOrigin(QPointF(std::round(x), ordersButton->frame().y()));
  }
  ordersButton->setVisible(orders);
}

namespace {

// Null for an account without an online relation or provider, and for a provider of another kind.
// Both support tests below are then false without asking the installed services.
KvCDHBCIProvider* listHBCIProviderOf(KvCDAccount* account) {
  KvCDOnlineProvider* provider = account && account->online_relation()
                                     ? account->online_relation()->online_provider()
                                     : nullptr;
  return dynamic_cast<KvCDHBCIProvider*>(provider);
}

}  // namespace

bool KvTransactionListGuiCtrl::accountSupportsTransfer(KvCDAccount* account) const {
  // Only FinTS accounts whose bank offers a transfer job, and only while a payment-order window
  // is installed: a button without one would do nothing.
  return listHBCIProviderOf(account) &&
         KvTransactionListOnlineServices::installed()->offersTransferForAccount(account);
}

bool KvTransactionListGuiCtrl::accountSupportsShowStockOrders(KvCDAccount* account) const {
  return listHBCIProviderOf(account) &&
         KvTransactionListOnlineServices::installed()->offersStockOrdersForAccount(account);
}

// Builds the menu and, on the way, replaces adminJob_. The PIN item holds a bare pointer to that
// job, so a menu from an earlier call must not be used once this has been called again. The result
// is null when neither transfers nor orders are offered, even if a PIN item was added.
std::unique_ptr<KvMenu> KvTransactionListGuiCtrl::hbciMethodsMenuForAccount(KvCDAccount* account) {
  if (!account) return nullptr;
  const auto online = KvTransactionListOnlineServices::installed();
  const bool transfer = accountSupportsTransfer(account);
  const bool orders = accountSupportsShowStockOrders(account);
  auto menu = std::make_unique<KvMenu>();
  if (transfer) {
    auto* item = new KvMenuItem(
        KvTransactionListDrawing::core("_HBCI_NEW_ORDER"), QImage(),
        QStringLiteral("hbciActionTransferal:"), this,
        [this, account](KvMenuItem&) { hbciActionTransferal(account, nullptr); }, menu.get());
    menu->addItem(item);
  }
  if (orders) {
    auto* item = new KvMenuItem(
        KvTransactionListDrawing::core("_HBCI_ORDERS_ON_HAND"), QImage(),
        QStringLiteral("showHbciAccountOrdersStock"), this,
        [this](KvMenuItem&) { showHbciAccountOrdersStock(); }, menu.get());
    menu->addItem(item);
  }
  // The PIN job lives from one account menu to the next.
  adminJob_.reset();
  if (KvCDHBCIProvider* provider = listHBCIProviderOf(account);
      provider && online->administrationJobsSupportedForHBCIProvider(provider)) {
    adminJob_ = online->newAdministrationJobGuiCtrl(provider, account);
    if (adminJob_ &&
        online->isHBCIJobSupportedForOnlineProvider(QStringLiteral("HKPAE"), provider)) {
      menu->addSeparator();
      // The item gets a bare pointer and adminJob_ keeps the ownership: the job has to outlast the
      // menu, since a PIN change goes on after the menu has closed.
      KvTransactionListAdministrationJob* job = adminJob_.get();
      auto* item = new KvMenuItem(
          KvTransactionListDrawing::core("_HBCI_JOB_CHANGE_PIN"), QImage(),
          QStringLiteral("startJobChangePIN"), this,
          [job](KvMenuItem&) { job->startJobChangePIN(); }, menu.get());
      menu->addItem(item);
    }
  }
  // The PIN change alone does not make a menu: displayHBCIMethodsMenuForAccount then shows
  // nothing.
  if (!transfer && !orders) return nullptr;
  return menu;
}

void KvTransactionListGuiCtrl::displayHBCIMethodsMenuForAccount(QWidget* view,
                                                                KvCDAccount* account) {
  if (!view) return;
  std::unique_ptr<KvMenu> menu = hbciMethodsMenuForAccount(account);
  if (!menu) return;
  // Above the view.
  const QPoint at = view->mapToGlobal(QPoint(0, -menu->sizeHint().height()));
  // Runs until the menu is closed, so the local owner may delete it on return. The start point
  // lies one menu height above the view: a menu 90 high begins 90 above its upper edge and ends
  // where the view starts.
  menu->exec(at);
}

// An entry alone is enough, as its account is used then; the context menu calls it that way. With
// neither account nor entry nothing happens.
void KvTransactionListGuiCtrl::hbciActionTransferal(KvCDAccount* account, KvCDEntry* entry) {
  if (!account && entry) account = entry->account();
  if (!account) return;
  KvTransactionListOnlineServices::installed()->showTransferGui(openDatabaseManager(), account,
                                                                entry);
}

// The button serves the whole list, so the first shown account that supports transfers is taken.
// If there is none, the window is still asked for, with a null account.
void KvTransactionListGuiCtrl::hbciActionTransferalFromHeaderBar() {
  const QList<KvCDAccount*> shown = accounts();
  const auto found = std::find_if(shown.cbegin(), shown.cend(),
                                  [this](KvCDAccount* a) { return accountSupportsTransfer(a); });
  KvTransactionListOnlineServices::installed()->showTransferGui(
      openDatabaseManager(), found != shown.cend() ? *found : nullptr, nullptr);
}

void KvTransactionListGuiCtrl::showHbciAccountOrdersStock() {
  KvTransactionListOnlineServices::installed()->showStockOrders(openDatabaseManager());
}

// Places the search bar and the table below the filter bar. With a filter bar ending at 24, a list
// 300 high and a function bar of 36, an open search bar lies at 24 to 56 and the table gets 300 -
// 56 - 36 = 208. Closed, the bar goes up to -8, and the table starts at 24 with a height of 240.
void KvTransactionListGuiCtrl::layoutSearchBar() {
  if (!listView_) return;
  const QRectF filter = filterBar_->frame();
  const double functionHeight = functionBar_->frame().height();
  const double listHeight = listView_->bounds().height();
  const double barTop = filter.bottom() + (showSearchBar_ ? 0 : -32);
  searchBar_->setFrame(QRectF(filter.x(), barTop, filter.width(), 32));
  const double top = filter.bottom() + (showSearchBar_ ? 32 : 0);
  // The multi-column table leaves out the last pixel, where separatorLine_ stands. The
  // single-column table covers that pixel and its rows can draw the border themselves.
  if (table_)
    table_->setFrame(QRectF(filter.x(), top, filter.width() - (multiColumn_ ? 1 : 0),
                            listHeight - top - functionHeight));
  if (noEntriesLabel_ && table_) noEntriesLabel_->setFrame(table_->frame());
}

// Opens or closes the search bar. The flag is turned first because layoutSearchBar reads it. As
// this is a toggle, code that wants the bar closed has to test showSearchBar_ before calling it.
void KvTransactionListGuiCtrl::searchButtonAction() {
  showSearchBar_ = !showSearchBar_;
  if (showSearchBar_) {
    // Closing the bar empties the model's search but leaves the text in the field, so on opening
    // that text is applied again and the rows match what the bar shows.
    if (model_) model_->setSearchString(searchBar_->searchString());
    searchBar_->show();
    searchBar_->raise();
    layoutSearchBar();
    // The field itself takes the keys typed next, not the bar around it.
    if (listView_->window()) {
      if (KvSearchField* field = searchBar_->searchField())
        field->setFocus(Qt::OtherFocusReason);
      else
        searchBar_->setFocus();
    }
  } else {
    // A typed text whose update is still waiting would otherwise arrive after the search was
    // emptied and filter the list with no bar in sight.
    searchBar_->cancelAllDelayedUpdates();
    if (model_) model_->setSearchString(QString());
    searchBar_->hide();
    layoutSearchBar();
  }
}

void KvTransactionListGuiCtrl::searchStringDidChange(const QString& text) {
  if (model_) model_->setSearchString(text);
}

bool KvTransactionListGuiCtrl::isCSVExportAvailable() const {
  return model_ && model_->numOfHeaderObjects() > 0;
}

void KvTransactionListGuiCtrl::printAction() {
  if (model_) model_->kavaroPrint();
}

// Any segment other than 1 means the single-column list. The table is rebuilt when the mode really
// changes, but the switch is set and the preference stored in each case, so a call with the
// current mode does no harm.
void KvTransactionListGuiCtrl::toggleListMode(int selectedSegment) {
  if (KvSegmentedControl* modeSwitch = filterBar_ ? filterBar_->listSwitch() : nullptr)
    modeSwitch->setSelectedSegment(selectedSegment == 1 ? 1 : 0);
  const bool multi = selectedSegment == 1;
  if (multi != multiColumn_ && listView_) {
    multiColumn_ = multi;
    loadCorrectTableViewMode();
    layoutSearchBar();
    // The new table knows no rows or selection yet. The rebuild fills it and selects the objects
    // still held in selected_, so the user's selection survives the switch.
    recalculateTableViewContents();
  }
  updateNoEntriesFoundLabel();
  kvp::UserDefaults::standardUserDefaults().setObjectForKey(multiColumn_, kListMultiColumnKey);
}

// Keeps the flag even when no table can use it now, because rowViewForRow and viewForRow give it
// to the views they prepare later. The rest of the method brings the views that already exist up
// to date.
void KvTransactionListGuiCtrl::setCellsDrawInspectorBorder(bool on) {
  if (on == cellsDrawInspectorBorder_) return;
  cellsDrawInspectorBorder_ = on;
  if (multiColumn_ || !table_) return;
  KvOsxTableView* inner = table_->osxTableView();
  inner->setDrawRightInspectorBorder(on);
  // Entry, split and remainder rows are reached through their cell, while day and group headers
  // have no cell and are found as row views. A row without a view gives null, and the cast passes
  // it over.
  for (int row = 0; row < int(rows_.size()); ++row) {
    if (auto* cell = dynamic_cast<KvTransactionListCellProtocol*>(inner->viewAtRow(row)))
      cell->setDrawInspectorBorder(on);
    if (auto* day = dynamic_cast<KvDayBalanceCellView*>(inner->rowViewAtRow(row)))
      day->setDrawInspectorBorder(on);
    if (auto* header = dynamic_cast<KvStdHeaderObjectCellView*>(inner->rowViewAtRow(row)))
      header->setDrawInspectorBorder(on);
  }
}

// Shows either the table or a label in its place, depending on whether there are rows. It has to
// be called after each change that can fill or empty rows_, as the table stays hidden until then.
void KvTransactionListGuiCtrl::updateNoEntriesFoundLabel() {
  if (!table_) return;
  if (rows_.isEmpty()) {
    if (!noEntriesLabel_) {
      noEntriesLabel_ = new KvTitleLabel(table_->frame(), table_->parentWidget());
      noEntriesLabel_->setAutoresizingMask(kvp::ViewWidthSizable | kvp::ViewHeightSizable);
      noEntriesLabel_->setText(KvTransactionListDrawing::core("_NO_ENTRIES_AVAILABLE_FOR_PERIOD"));
      noEntriesLabel_->show();
    }
    table_->hide();
  } else {
    if (noEntriesLabel_) {
      // Deletes the label at the end of this block. The guarded member is null after that, so the
      // next empty list makes a new one with the table's current frame.
      std::unique_ptr<KvTitleLabel> label(noEntriesLabel_.data());
    }
    table_->show();
  }
}

// ---- Accounts ------------------------------------------------------------------------------

QList<KvCDAccount*> KvTransactionListGuiCtrl::accounts() const {
  // While reconciling, the answer comes from the reconcile controller and holds one account or
  // none. The model keeps its own accounts during that time, and closeReconciling goes back to
  // them.
  if (reconcilingMode_)
    return reconcile_ && reconcile_->currentAccount()
               ? QList<KvCDAccount*>{reconcile_->currentAccount()}
               : QList<KvCDAccount*>();
  return model_ ? model_->representetAccounts() : QList<KvCDAccount*>();
}

// Shows other accounts and restores the selection remembered for them. While reconciling, a single
// account is just handed to the reconcile controller; another number of accounts, such as 0 or 3,
// ends reconciling first and then goes on as usual.
void KvTransactionListGuiCtrl::setAccounts(const QList<KvCDAccount*>& accounts) {
  if (!model_) return;
  if (reconcilingMode_) {
    if (accounts.size() == 1) {
      reconcile_->setCurrentAccount(accounts.first());
      return;
    }
    toggleReconcileAction();
  }
  // Read before the model changes. The rebuild below ends in rememberSelection, which removes the
  // per-account map when several accounts are shown and can overwrite an account's entry when one
  // is, so reading it later would give the wrong selection or none.
  KvCOpenDatabaseManager* database = openDatabaseManager();
  QVariant last;
  QVariantMap perAccount;
  if (database) {
    last = database->cacheDictionary().value(kLastSelectedKey);
    perAccount = database->cacheDictionary().value(kPerAccountKey).toMap();
  }
  // A search text still waiting in the bar is applied now, so the rows for the new accounts are
  // built with the text the user sees.
  if (searchBar_) searchBar_->fireAllDelayedUpdatesNow();
  model_->setAccounts(accounts);
  recalculateTableViewContents();
  updateContentHeaderBar();
  // One account alone prefers its own remembered selection. With several accounts, an account
  // without a key or an empty remembered list, the general last selection stays in force.
  if (!perAccount.isEmpty() && model_->countOfAccounts() == 1) {
    const QString key = model_->representetAccounts().first()->sync_unique_id();
    if (!key.isEmpty() && !perAccount.value(key).toList().isEmpty()) last = perAccount.value(key);
  }
  const QList<KvCDBasisEntry*> chosen = rememberedObjects(last);
  if (!chosen.isEmpty()) selectEntriesFromArray(chosen);
}

// The same order as in setAccounts: waiting search text, model, rows, header bar. No remembered
// selection is read here; the rebuild keeps what is selected as far as it is still listed.
// removeAccount works in the same way.
void KvTransactionListGuiCtrl::addAccount(KvCDAccount* account) {
  if (!model_) return;
  if (searchBar_) searchBar_->fireAllDelayedUpdatesNow();
  model_->addAccount(account);
  recalculateTableViewContents();
  updateContentHeaderBar();
}

void KvTransactionListGuiCtrl::removeAccount(KvCDAccount* account) {
  if (!model_) return;
  if (searchBar_) searchBar_->fireAllDelayedUpdatesNow();
  model_->removeAccount(account);
  recalculateTableViewContents();
  updateContentHeaderBar();
}

// Turns objects into URIs that can be kept and resolved later by rememberedObjects. Objects that
// are gone are left out, so the result can be shorter than the input or empty.
QVariant KvTransactionListGuiCtrl::storableObjects(const QList<KvCDBasisEntry*>& objects) const {
  QVariantList uris;
  for (KvCDBasisEntry* object : objects) {
    if (listObjectGone(object)) continue;
    // The ID of an unsaved object is temporary and changes when it is saved. A permanent ID is
    // asked for first, so that the stored URI still leads to the object afterwards.
    if (object->objectID().isTemporaryID())
      object->managedObjectContext()->obtainPermanentIDsForObjects({object}, nullptr);
    uris << QVariant(object->objectID().URIRepresentation());
  }
  return uris;
}

// The reverse of storableObjects, keeping the order. URIs that lead to nothing, to a deleted
// object or to another kind of object are dropped without a message, so callers test for an empty
// list. Without a context or a store the list is empty too.
QList<KvCDBasisEntry*> KvTransactionListGuiCtrl::rememberedObjects(const QVariant& stored) const {
  QList<KvCDBasisEntry*> objects;
  kvp::ManagedObjectContext* context = manager_ ? manager_->managedObjectContext() : nullptr;
  if (!context || !context->persistentStoreCoordinator()) return objects;
  for (const QVariant& value : stored.toList()) {
    const kvp::ObjectID id =
        context->persistentStoreCoordinator()->managedObjectIDForURIRepresentation(value.toUrl());
    if (id.isNull()) continue;  // another store's URI
    // The cast drops objects that are neither entries nor splits, such as an account whose URI was
    // passed in, and the test below takes the resulting null as gone.
    auto* object = dynamic_cast<KvCDBasisEntry*>(context->existingObjectWithID(id));
    if (!listObjectGone(object)) objects << object;
  }
  return objects;
}

// ---- Rows ----------------------------------------------------------------------------------

bool KvTransactionListGuiCtrl::isGroupRow(const RowObject& object) {
  return std::holds_alternative<KvCDDayBalance*>(object) ||
         std::holds_alternative<std::shared_ptr<KvStdHeaderObject>>(object);
}

// A split remainder is neither a group row nor selectable: it gets a cell like an entry, but the
// selection passes it over.
bool KvTransactionListGuiCtrl::isSelectableRow(const RowObject& object) {
  return std::holds_alternative<KvCDEntry*>(object) ||
         std::holds_alternative<KvCDSplitEntry*>(object);
}

// The table may ask for a row that a rebuild has just removed. Numbers outside rows_ give an empty
// result, which callers have to test before using it.
std::optional<KvTransactionListGuiCtrl::RowObject> KvTransactionListGuiCtrl::objectAtIndex(
    int row) const {
  if (row < 0 || row >= int(rows_.size())) return std::nullopt;
  return rows_[row];
}

int KvTransactionListGuiCtrl::indexOfObject(const KvCDBasisEntry* object) const {
  for (int row = 0; row < int(rows_.size()); ++row)
    if (listRowBasisEntry(rows_[row]) == object) return row;
  return -1;
}

// One pass over the rows with a hash set of the wanted objects. Objects not listed at the moment
// are missing from the result. The set is ordered, so its first element is the topmost row, to
// which the callers scroll.
std::set<int> KvTransactionListGuiCtrl::indexSetForEntries(
    const QList<KvCDBasisEntry*>& objects) const {
  std::set<int> rows;
  if (objects.isEmpty()) return rows;
  const QSet<const KvCDBasisEntry*> wanted(objects.cbegin(), objects.cend());
  for (int row = 0; row < int(rows_.size()); ++row)
    if (KvCDBasisEntry* object = listRowBasisEntry(rows_[row]); object && wanted.contains(object))
      rows.insert(row);
  return rows;
}

// Puts the splits in their order below the entry, followed by one remainder row, and returns how
// many rows were added. For an entry in row 5 with 3 splits, at runs from 6 to 10 and the result
// is 10 - 5 - 1 = 4. It changes rows_ alone: reloading the table and updating openEntries_ is up
// to the caller.
int KvTransactionListGuiCtrl::insertSplitsOf(KvCDEntry* entry, int entryRow) {
  int at = entryRow + 1;
  for (KvCDSplitEntry* split : entry->splits()) rows_.insert(at++, RowObject(split));
  rows_.insert(at++, RowObject(std::make_shared<KvSplitRemainderDummyObject>(entry)));
  return at - entryRow - 1;
}

// The way to ask for a rebuild when the user may be typing. During an edit it sets a flag, and the
// observer made in the constructor does the rebuild once the edit is over.
void KvTransactionListGuiCtrl::updateTransactionListVisualization() {
  if (isCellBeingEdited()) {
    rowsWaitForEditEnd_ = true;
    return;
  }
  recalculateTableViewContents();
}

// True also for a field that is no longer being edited but still holds a text that was refused,
// since a rebuild would lose it. The search covers the multi-column table; the single-column one
// gives false at once.
bool KvTransactionListGuiCtrl::isCellBeingEdited() const {
  if (!multiColumn_ || !table_) return false;
  // (No meta-object of its own: qobject_cast cannot tell a text field from another widget.)
  for (QWidget* child : table_->osxTableView()->findChildren<QWidget*>())
    if (auto* field = dynamic_cast<KvTextField*>(child);
        field && (field->isEditing() || field->holdsRefusedText()))
      return true;
  return false;
}

void KvTransactionListGuiCtrl::shownAmountsChanged() {
  // An open editor keeps its column's width until the edit ends.
  if (isCellBeingEdited()) {
    columnsWaitForEditEnd_ = true;
    return;
  }
  fitColumnsToTheirTexts();
}

// Builds rows_ anew from the model: each header object, its entries, and below each open entry its
// splits and remainder. Then it reloads the table and selects the same objects at their new
// places. It replaces the cells without asking whether one is being edited, so callers that may
// interrupt an edit go through updateTransactionListVisualization.
void KvTransactionListGuiCtrl::recalculateTableViewContents() {
  rowsWaitForEditEnd_ = false;
  columnsWaitForEditEnd_ = false;
  // The rebuilt rows put other objects under the row views: keys in a row stay with its object.
  const std::optional<KeyPlace> keys = keyPlaceOfControl(keysHolder());
  rows_.clear();
  if (!model_) return;
  // A copy, because the selection steps below reach updateInspector, which fills selected_ again
  // from the table.
  const QList<KvCDBasisEntry*> selection = selected_;
  for (const KvTransactionListCtrl::HeaderObject& header : model_->headerObjects()) {
    QList<KvCDEntry*> entries;
    if (const auto* day = std::get_if<KvCDDayBalance*>(&header)) {
      rows_ << RowObject(*day);
      entries = (*day)->entries();
    } else {
      const auto& group = std::get<std::shared_ptr<KvStdHeaderObject>>(header);
      rows_ << RowObject(group);
      entries = group->entries();
    }
    for (KvCDEntry* entry : entries) {
      rows_ << RowObject(entry);
      if (!openEntries_.contains(entry)) continue;
      // An entry that has lost its last split is closed here. Left in openEntries_, it would open
      // by itself as soon as it got a split again.
      if (entry->countOfSplits() == 0) {
        openEntries_.remove(entry);
        continue;
      }
      insertSplitsOf(entry, int(rows_.size()) - 1);
    }
  }
  fitColumnsToTheirTexts();
  if (table_) table_->reloadData();
  // Row numbers say nothing after a rebuild: row 3 may be selected before and after and stand for
  // another entry. Emptying the set makes syncSelectionFromTable take the new selection as a
  // change and read the objects again.
  lastTableSelection_.clear();
  if (!selection.isEmpty()) {
    QList<KvCDBasisEntry*> alive;
    for (KvCDBasisEntry* object : selection)
      if (!listObjectGone(object)) alive << object;
    // Without adapting, so a filter the user has set is not loosened just to keep a selection.
    // Objects that the filter leaves out drop out of the selection.
    selectEntriesFromArrayAdaptSearchSettingsIfNeeded(alive, false);
  }
  // Needed although selecting rows syncs as well: when none of the old objects is listed any more,
  // the selecting call returns early and the old objects would stay in selected_.
  syncSelectionFromTable();
  // Also when the same objects are selected, because their contents may be what caused the
  // rebuild.
  updateInspector();
  updateNoEntriesFoundLabel();
  // After the last step that touches the selection or the inspector, as those can move the
  // keyboard focus themselves.
  keepKeysAt(keys);
}

// A toggle: it opens a closed entry and closes an open one, so callers that want it open test
// openEntries_ first. An entry without splits or not in the list is left alone. It changes just
// the rows below the entry instead of rebuilding the whole list.
void KvTransactionListGuiCtrl::showSplitsForEntry(KvCDEntry* entry, bool) {
  if (!entry || entry->countOfSplits() == 0) return;
  const int row = indexOfObject(entry);
  if (row < 0) return;
  // Taken before rows_ changes, while the numbers still fit the rows. The shift further down is
  // worked out from this set.
  const std::set<int> before =
      table_ ? table_->osxTableView()->selectedRowIndexes() : std::set<int>();
  const std::optional<KeyPlace> keys = keyPlaceOfControl(keysHolder());
  int removedOrAdded = 0;
  if (openEntries_.contains(entry)) {
    // Removes the rows directly below the entry as long as they are splits or a remainder. The
    // next entry or header ends the run, so no count of the splits is needed, and rows_ comes out
    // right even if the entry's splits have changed since it was opened.
    while (row + 1 < int(rows_.size()) &&
           (std::holds_alternative<KvCDSplitEntry*>(rows_[row + 1]) ||
            std::holds_alternative<std::shared_ptr<KvSplitRemainderDummyObject>>(rows_[row + 1]))) {
      rows_.removeAt(row + 1);
      --removedOrAdded;
    }
    openEntries_.remove(entry);
  } else {
    removedOrAdded = insertSplitsOf(entry, row);
    openEntries_.insert(entry);
  }
  if (table_) {
    // The table has no row animations: the rows below move at once, the selection with them.
    std::set<int> moved;
    // Take an entry in row 5 with 3 rows below it. On opening, a selected row 8 becomes 11. On
    // closing, the count is -3 and rows 6 to 8 vanish: a selected row 10 becomes 7, while 7 is
    // dropped because it is not above 5 + 3 = 8. Rows up to 5 keep their number.
    for (int selectedRow : before) {
      if (selectedRow <= row) {
        moved.insert(selectedRow);
      } else if (removedOrAdded > 0) {
        moved.insert(selectedRow + removedOrAdded);
      } else if (selectedRow > row - removedOrAdded) {
        moved.insert(selectedRow + removedOrAdded);
      }
    }
    table_->reloadData();
    table_->osxTableView()->selectRowIndexes(moved, false);
    // The same objects at other numbers are no new selection, so the sync at the end leaves the
    // inspector alone. If a selected split was closed away, the size differs from that of
    // selected_ and the sync does update it.
    lastTableSelection_ = moved;
    keepKeysAt(keys);
    KvOsxTableView* inner = table_->osxTableView();
    if (auto* cell = dynamic_cast<KvEntryCell*>(inner->viewAtRow(row))) cell->updateSplitButton();
    // A multi-column row keeps its cells for the same entry: its split button turns here.
    for (int column = 0; column < inner->numberOfColumns(); ++column)
      if (auto* button = dynamic_cast<KvTableSplitButtonCell*>(inner->viewAtColumnRow(column, row)))
        button->updateDataFromEntry();
  }
  syncSelectionFromTable();
}

// ---- Selection -----------------------------------------------------------------------------

void KvTransactionListGuiCtrl::osx_selectRowsInIndexSet(const std::set<int>& rows) {
  // An empty set leaves the current selection as it is instead of clearing it. The sync is called
  // by hand, because a selection made in code does not pass through eventFilter.
  if (!table_ || rows.empty()) return;
  table_->osxTableView()->selectRowIndexes(rows, false);
  table_->osxTableView()->scrollRowToVisible(*rows.begin());
  syncSelectionFromTable();
}

void KvTransactionListGuiCtrl::osx_scrollToRowsInIndexSet(const std::set<int>& rows) {
  if (!table_ || rows.empty()) return;
  table_->osxTableView()->scrollRowToVisible(*rows.begin());
}

// Selects or scrolls to the objects that are listed. If none is and adapt is set, it loosens the
// view step by step, first the period, then the search, then a closed entry, and stops as soon as
// one of the objects has a row. One listed object is enough, so the others may remain hidden.
void KvTransactionListGuiCtrl::showEntriesFromArray(const QList<KvCDBasisEntry*>& objects,
                                                    bool adapt, bool select) {
  if (objects.isEmpty()) return;
  std::set<int> rows = indexSetForEntries(objects);
  if (rows.empty() && !adapt) return;
  if (rows.empty()) {
    // The steps below go by the first object alone. rows is worked out again after each step,
    // because the step may have rebuilt rows_ and old numbers would point at other rows.
    KvCDBasisEntry* first = objects.first();
    if (first->date().isValid() && filterBar_ && filterBar_->timePeriodControl()) {
      filterBar_->timePeriodControl()->configureDateRangeToIncludeDate(first->date());
      rows = indexSetForEntries(objects);
    }
    if (rows.empty() && showSearchBar_) {
      // This is a toggle, and the test of showSearchBar_ makes sure that it closes the bar and
      // empties the search here.
      searchButtonAction();
      rows = indexSetForEntries(objects);
    }
    if (rows.empty())
      if (auto* split = dynamic_cast<KvCDSplitEntry*>(first);
          split && split->entry() && !openEntries_.contains(split->entry())) {
        // Opens the entry that holds the split. The test of openEntries_ before it matters, since
        // the call would close an open entry and take its splits out of the list.
        showSplitsForEntry(split->entry(), false);
        rows = indexSetForEntries(objects);
      }
    if (rows.empty()) return;
  }
  if (select)
    osx_selectRowsInIndexSet(rows);
  else
    osx_scrollToRowsInIndexSet(rows);
}

void KvTransactionListGuiCtrl::selectEntriesFromArrayAdaptSearchSettingsIfNeeded(
    const QList<KvCDBasisEntry*>& objects, bool adapt) {
  showEntriesFromArray(objects, adapt, true);
}

// Looks through the listed entries; splits and entries without a valid date are passed over. The
// distance is counted in seconds in either direction. Null when the date is invalid or no entry
// qualifies.
KvCDEntry* KvTransactionListGuiCtrl::transactionNearestToDate(const QDateTime& date) const {
  if (!date.isValid()) return nullptr;
  KvCDEntry* nearest = nullptr;
  qint64 best = 999999999999LL;
  for (const RowObject& row : rows_) {
    const auto* entry = std::get_if<KvCDEntry*>(&row);
    if (!entry || !(*entry)->date().isValid()) continue;
    const qint64 distance = std::llabs((*entry)->date().secsTo(date));
    // With equal distances the upper row wins: of two entries 3600 seconds before and after the
    // date, the one listed first is kept.
    if (distance < best) {
      best = distance;
      nearest = *entry;
    }
  }
  return nearest;
}

// The entry comes from the listed rows, so there is nothing to adapt.
void KvTransactionListGuiCtrl::selectNearestEntryToToday() {
  if (KvCDEntry* entry = transactionNearestToDate(KvHelper::actual_Kv_date()))
    selectEntriesFromArrayAdaptSearchSettingsIfNeeded({entry}, false);
}

// Sees the mouse presses, double clicks and keys of the inner table before the table does. Other
// events and other objects go to the base class unchanged.
bool KvTransactionListGuiCtrl::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick &&
      type != QEvent::KeyPress)
    return QObject::eventFilter(watched, event);
  if (!table_ || watched != table_->osxTableView()) return QObject::eventFilter(watched, event);
  if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) {
    auto* mouse = static_cast<QMouseEvent*>(event);
    KvOsxTableView* inner = table_->osxTableView();
    // The event's position counts from the visible top edge, while rowAtPoint counts from the
    // first row. At a scroll offset of 200, a click at y = 30 belongs to y = 230.
    const int row = inner->rowAtPoint(
        QPointF(mouse->position().x(), mouse->position().y() + inner->scrollOffset()));
    // Group headers and remainder rows take no selection.
    if (mouse->button() == Qt::LeftButton && row >= 0 && !isSelectableRow(rows_[row])) return true;
  }
  if (type == QEvent::MouseButtonPress || type == QEvent::KeyPress ||
      type == QEvent::MouseButtonDblClick) {
    // Let the table act first, then take over its new selection.
    static_cast<QObject*>(watched)->event(event);
    syncSelectionFromTable();
    // The table has had the event already through the direct call above. Passing it on would make
    // it handle the same click or key twice.
    return true;
  }
  return QObject::eventFilter(watched, event);
}

// Takes the table's selection over into this controller. It is called after each event that may
// change it and after selections made in code. The flag stops a second run from starting while the
// table is being corrected.
void KvTransactionListGuiCtrl::syncSelectionFromTable() {
  if (!table_ || inSelectionSync_) return;
  inSelectionSync_ = true;
  KvOsxTableView* inner = table_->osxTableView();
  std::set<int> rows = inner->selectedRowIndexes();
  // Moving the selection by keyboard or over a range can include headers and remainder rows. They
  // are taken out here and the corrected set is given back to the table, so that
  // lastTableSelection_ holds nothing but entry and split rows.
  for (auto it = rows.begin(); it != rows.end();)
    it = (*it < int(rows_.size()) && isSelectableRow(rows_[*it])) ? std::next(it) : rows.erase(it);
  if (rows != inner->selectedRowIndexes()) inner->selectRowIndexes(rows, false);
  inSelectionSync_ = false;
  // The second test finds cases where the row numbers match but the objects held do not, for
  // example after a selected split was closed away in showSplitsForEntry.
  if (rows != lastTableSelection_ || selected_.size() != qsizetype(rows.size())) {
    lastTableSelection_ = rows;
    tableViewSelectionDidChange();
  }
}

// updateInspector comes first because it fills selected_, which the test for the new mark reads.
void KvTransactionListGuiCtrl::tableViewSelectionDidChange() {
  updateInspector();
  // Just one selected entry counts as having been looked at. A selection of several entries, or a
  // split, leaves the marks as they are, and so does an undo or redo in progress.
  if (unmarkBySelection_ && model_ && selected_.size() == 1)
    if (auto* entry = dynamic_cast<KvCDEntry*>(selected_.first()); entry && entry->isNewImport()) {
      // Looking at an entry is no change of the user's: as an undo step it would stand between
      // the user's own changes, and registering it would empty the redo list.
      kvp::ManagedObjectContext* context = manager_ ? manager_->managedObjectContext() : nullptr;
      kvp::UndoManager* undo = context ? context->undoManager() : nullptr;
      if (undo) undo->disableUndoRegistration();
      model_->unmarkAsNewForEntry(entry);
      if (undo) undo->enableUndoRegistration();
    }
}

// Rebuilds selected_ from the table's rows and shows the result: the inspector for a selection,
// the placeholder without one. It then stores the selection and updates the function bar. It may
// be called at any time, as it reads the table afresh.
void KvTransactionListGuiCtrl::updateInspector() {
  std::set<int> rows = table_ ? table_->osxTableView()->selectedRowIndexes() : std::set<int>();
  if (!rows.empty()) {
    // The set is ordered, so selected_ follows the order of the rows from top to bottom, not the
    // order in which they were clicked.
    selected_.clear();
    for (int row : rows)
      if (std::optional<RowObject> object = objectAtIndex(row))
        if (KvCDBasisEntry* entry = listRowBasisEntry(*object)) selected_ << entry;
    if (inspector_) {
      // In its place and shown before it takes the selection: a new entry's amount field takes
      // the focus then, and the keys typed at once, in the window the user types in.
      if (inspectorContainer_ && inspector_->parentWidget() != inspectorContainer_) {
        if (noSelectionInspector_) noSelectionInspector_->hide();
        inspector_->setParent(inspectorContainer_);
        inspector_->setFrame(inspectorContainer_->bounds());
        inspector_->show();
      }
      inspector_->setTransactions(selected_);
    }
  } else {
    // Emptied before it is put away, so that the hidden inspector does not hold on to entries that
    // may be deleted meanwhile.
    if (inspector_) inspector_->setTransactions({});
    selected_.clear();
    showNoSelectionInspector();
  }
  rememberSelection();
  if (model_) model_->updateFunctionBar();
}

// Keeps the selection of a single shown account in the open database's cache, under that account's
// sync_unique_id. An empty selection is not stored, so the last real one remains and setAccounts
// can bring it back.
void KvTransactionListGuiCtrl::rememberSelection() {
  KvCOpenDatabaseManager* database = openDatabaseManager();
  if (!database || !model_) return;
  QVariantMap& cache = database->cacheDictionary();
  // Showing several accounts at once drops what was remembered for single ones.
  if (model_->countOfAccounts() > 1) {
    cache.remove(kPerAccountKey);
    return;
  }
  if (selected_.isEmpty() || model_->countOfAccounts() != 1) return;
  QVariantMap perAccount = cache.value(kPerAccountKey).toMap();
  perAccount.insert(model_->representetAccounts().first()->sync_unique_id(),
                    storableObjects(selected_));
  cache.insert(kPerAccountKey, perAccount);
}

// Makes the placeholder at the first need and reuses it after that. The inspector is moved out of
// the container rather than deleted; updateInspector recognises this by its parent and puts it
// back.
void KvTransactionListGuiCtrl::showNoSelectionInspector() {
  if (!inspectorContainer_) return;
  if (!noSelectionInspector_) {
    noSelectionInspector_ = new KvView(inspectorContainer_->bounds(), inspectorContainer_);
    noSelectionInspector_->setAutoresizingMask(kvp::ViewWidthSizable | kvp::ViewHeightSizable);
    auto* label = new KvTitleLabel(noSelectionInspector_->bounds().adjusted(20, 20, -20, -20),
                                   noSelectionInspector_);
    label->setText(KvTransactionListDrawing::core("_NO_ENTRY_INSPECTOR_LABEL"));
    label->setLineBreakMode(0);  // wrapped at words
    label->setAutoresizingMask(kvp::ViewWidthSizable | kvp::ViewHeightSizable);
    label->show();
  } else {
    noSelectionInspector_->setFrame(inspectorContainer_->bounds());
  }
  if (inspector_) {
    inspector_->hide();
    inspector_->setParent(nullptr);
    inspector_->setParent(listView_);  // kept by the list view while out of the container
    inspector_->hide();
  }
  noSelectionInspector_->show();
}

// Answers which objects a click is meant for, without changing the selection itself. With rows 3
// and 4 selected, a click on 4 gives both, a click on entry row 7 gives just that entry, a group
// header gives the selection, and a day balance or remainder row gives nothing. Without an event,
// or below the last row, the selection is used.
QList<KvCDBasisEntry*> KvTransactionListGuiCtrl::selectedEntriesForEvent(QMouseEvent* event) {
  if (!table_) return {};
  KvOsxTableView* inner = table_->osxTableView();
  int row = -1;
  if (event)
    row = inner->rowAtPoint(
        QPointF(event->position().x(), event->position().y() + inner->scrollOffset()));
  if (row < 0) return selected_;
  // A click inside the selection stands for all of it, which is what lets a context menu work on
  // several entries.
  if (inner->selectedRowIndexes().count(row)) return selected_;
  const std::optional<RowObject> object = objectAtIndex(row);
  if (!object) return selected_;
  if (KvCDBasisEntry* entry = listRowBasisEntry(*object)) return {entry};
  if (std::holds_alternative<std::shared_ptr<KvStdHeaderObject>>(*object)) return selected_;
  return {};
}

// Listed rows alone: the splits of closed entries are not among them, nor is anything the filter
// leaves out.
QList<KvCDBasisEntry*> KvTransactionListGuiCtrl::allShownEntries() const {
  QList<KvCDBasisEntry*> all;
  for (const RowObject& row : rows_)
    if (KvCDBasisEntry* object = listRowBasisEntry(row)) all << object;
  return all;
}

void KvTransactionListGuiCtrl::entryAdded(KvCDEntry* entry) {
  // Set before the entry is shown, because showing it hands it to the inspector, which has to know
  // by then that the entry is new.
  kvp::UserDefaults::standardUserDefaults().setObjectForKey(
      true, KvEntryInspectorGuiCtrl::entryIsNewKey());
  // Three ways to show it, in this order: the callback if one is set, else the open database, else
  // a selection in this list.
  if (showEntry_) {
    showEntry_(entry);
  } else if (KvCOpenDatabaseManager* database = openDatabaseManager()) {
    database->showEntryInGui(entry);
  } else {
    selectEntriesFromArray({entry});
  }
}

// Keeps a selected entry in view when its new date lies outside the shown period. Entries that are
// not selected, and splits, may drop out of the list. With no period set nothing can fall outside,
// so it ends early.
void KvTransactionListGuiCtrl::listedEntriesGotNewDates(const QList<KvCDBasisEntry*>& entries) {
  KvTimePeriodContentBarCtrl* period = filterBar_ ? filterBar_->timePeriodControl() : nullptr;
  if (!model_ || !period) return;
  const QDateTime& from = model_->searchStartDate();
  const QDateTime& to = model_->searchEndDate();
  if (!from.isValid() && !to.isValid()) return;
  for (KvCDBasisEntry* object : entries) {
    auto* entry = dynamic_cast<KvCDEntry*>(object);
    if (!entry || !selected_.contains(entry) || !entry->date().isValid()) continue;
    const QDateTime date = entry->date();
    // Both ends belong to the period and an end that is not set does not limit it. With 1 to 31
    // March shown, an entry moved to 5 April has the period changed to include that day. The first
    // such entry ends the loop.
    if ((from.isValid() && date < from) || (to.isValid() && date > to)) {
      period->configureDateRangeToIncludeDate(date);
      return;
    }
  }
}

// Opens the split's entry if need be, as a split has no row while its entry is closed. If the
// entry itself is not listed, nothing is selected and the filter stays as it is.
void KvTransactionListGuiCtrl::selectSplitInGui(KvCDSplitEntry* split) {
  if (!split || !split->entry()) return;
  if (!openEntries_.contains(split->entry())) showSplitsForEntry(split->entry(), false);
  const int row = indexOfObject(split);
  if (row >= 0) osx_selectRowsInIndexSet({row});
}

void KvTransactionListGuiCtrl::splitAdded(KvCDSplitEntry* split) {
  kvp::UserDefaults::standardUserDefaults().setObjectForKey(
      true, KvEntryInspectorGuiCtrl::entryIsNewKey());
  if (!split || !split->entry() || !openEntries_.contains(split->entry())) return;
  splitsAdded({split, nullptr});  // the group path, which inserts only what is missing
}

void KvTransactionListGuiCtrl::splitsAdded(const QList<KvCDSplitEntry*>& splits) {
  // The whole rebuild at the end of the edit inserts them.
  if (isCellBeingEdited()) {
    rowsWaitForEditEnd_ = true;
    return;
  }
  // The entries concerned, each once. Null splits and splits without an entry are passed over,
  // which the call from splitAdded depends on.
  QList<KvCDEntry*> entries;
  for (KvCDSplitEntry* split : splits)
    if (split && split->entry() && !entries.contains(split->entry())) entries << split->entry();
  const std::optional<KeyPlace> keys = keyPlaceOfControl(keysHolder());
  bool inserted = false;
  for (KvCDEntry* entry : entries) {
    if (!openEntries_.contains(entry)) continue;
    const int row = indexOfObject(entry);
    if (row < 0) continue;
    const QList<KvCDSplitEntry*> own = entry->splits();
    for (int i = 0; i < int(own.size()); ++i) {
      if (!splits.contains(own[i])) continue;
      // An open entry's splits follow it in their own order, so split i belongs in row + 1 + i.
      // With the entry in row 4 and splits A and B shown, a new C with i = 2 goes to row 7 and the
      // remainder moves from 7 to 8. A split already standing there is not inserted again.
      const int at = row + 1 + i;
      if (at < int(rows_.size()) && listRowBasisEntry(rows_[at]) == own[i]) continue;
      rows_.insert(at, RowObject(own[i]));
      inserted = true;
    }
  }
  if (inserted && table_) {
    // Rows below the insertion have moved, so the selection is set again by object rather than by
    // number. The copy is needed because the sync refills selected_.
    const QList<KvCDBasisEntry*> selection = selected_;
    table_->reloadData();
    table_->osxTableView()->selectRowIndexes(indexSetForEntries(selection), false);
    syncSelectionFromTable();
    keepKeysAt(keys);
  }
}

// Switches between the list and the reconcile view inside the same container. Whether reconcile_
// exists decides the direction. Starting needs a reconcile manager and at least one account, and
// without them nothing changes, not even the mode.
void KvTransactionListGuiCtrl::toggleReconcileAction() {
  if (!reconcile_) {
    KvCOpenDatabaseManager* database = openDatabaseManager();
    KvCReconcileManagerInterface* manager = database ? database->reconcileManager() : nullptr;
    if (!manager || !model_ || model_->representetAccounts().isEmpty()) return;
    reconcilingMode_ = true;
    reconcile_ = KvReconcileGuiCtrlInterface::create(manager);
    // Reconciling works on one account, so the first one shown is taken.
    reconcile_->setCurrentAccount(model_->representetAccounts().first());
    // Read before the list view is taken out, which clears its parent. The reconcile view goes in
    // first and the list leaves afterwards, so the container is not left empty between the two.
    QWidget* container = listView_ ? listView_->parentWidget() : nullptr;
    if (container) {
      reconcile_->contentView()->setParent(container);
      reconcile_->contentView()->setFrame(
          QRectF(QPointF(0, 0), kvp::ViewInterface::sizeOf(container)));
      reconcile_->contentView()->show();
      removeFromSuperView();
    }
    // Called when the mode and reconcile_ are both in place, so that a listener asking for
    // contentHeaderBarView gets the reconcile bar. On the way back the call likewise comes last.
    if (reconcilingModeChanged_) reconcilingModeChanged_();
    return;
  }
  // From here on accounts() and contentHeaderBarView() answer for the list again, which the steps
  // below and the listener at the end depend on.
  reconcilingMode_ = false;
  loadGuiElements();
  // The container is known just through the reconcile view at this point, so it has to be read
  // before reconcile_ is destroyed.
  QWidget* container =
      reconcile_->contentView() ? reconcile_->contentView()->parentWidget() : nullptr;
  if (reconcile_->contentView()) reconcile_->contentView()->hide();
  if (container) addAsSubViewToContainerView(container);
  reconcile_->removeFromReconcileManager();
  reconcile_.reset();
  updateInspector();
  if (reconcilingModeChanged_) reconcilingModeChanged_();
}

void KvTransactionListGuiCtrl::closeReconciling() {
  if (!reconcilingMode_) return;
  toggleReconcileAction();
  // Builds the rows again and restores the selection, as reconciling may have changed the entries
  // while the list was out of sight.
  if (model_) setAccounts(model_->representetAccounts());
}

// ---- Menus ---------------------------------------------------------------------------------

std::unique_ptr<KvMenu> KvTransactionListGuiCtrl::flagsMenuWithTargetAndAction(
    const QObject* target, std::function<void(int tag)> action) {
  struct Flag {
    int tag;
    const char* title;
  };
  // The tag is the value that changeColorFlag passes to the manager and that
  // contextMenuForTableView compares with an entry's flagColor. The numbers therefore have to stay
  // as they are, whatever the order in the menu.
  static constexpr Flag kFlags[] = {{0, "_FLAG_NONE"},   {1, "_FLAG_RED"},    {2, "_FLAG_GREEN"},
                                    {3, "_FLAG_BLUE"},   {4, "_FLAG_ORANGE"}, {5, "_FLAG_YELLOW"},
                                    {6, "_FLAG_PURPLE"}, {7, "_FLAG_CYAN"},   {8, "_FLAG_MAGENTA"},
                                    {9, "_FLAG_SILVER"}};
  auto menu = std::make_unique<KvMenu>();
  for (const Flag& flag : kFlags) {
    // Tag 0 stands for no flag and has no flag colour to dereference, so it takes the text colour
    // and an outlined symbol.
    const KvColor color = flag.tag == 0 ? KvColor::kavaroTextFieldFontColor()
                                        : *KvTransactionListDrawing::flagColor(flag.tag);
    const QImage icon = KvTransactionListDrawing::symbolImage(
        flag.tag == 0 ? QStringLiteral("flag_single_outline.svg")
                      : QStringLiteral("flag_single.svg"),
        color, QSizeF(16, 16), 2.0);
    const int tag = flag.tag;
    auto* item = new KvMenuItem(
        KvTransactionListDrawing::core(flag.title), icon, QStringLiteral("changeColorFlag:"),
        target, [action, tag](KvMenuItem&) { action(tag); }, menu.get());
    item->setTag(tag);
    menu->addItem(item);
    if (flag.tag == 0) menu->addSeparator();
  }
  return menu;
}

// Works on the selection, as no event is passed. An empty selection does nothing.
void KvTransactionListGuiCtrl::changeColorFlag(int tag) {
  if (!manager_) return;
  const QList<KvCDBasisEntry*> objects = selectedEntriesForEvent(nullptr);
  if (objects.isEmpty()) return;
  manager_->setFlagColorToForTransactions(tag, objects);
}

// The copies are selected afterwards, so the user can go on with them at once. The originals lose
// the selection.
void KvTransactionListGuiCtrl::duplicateSelectedEntries() {
  const QList<KvCDBasisEntry*> objects = selectedEntriesForEvent(nullptr);
  if (objects.isEmpty() || !manager_) return;
  const QList<KvCDBasisEntry*> copies = manager_->duplicateEntriesInArray(objects);
  if (!copies.isEmpty()) selectEntriesFromArray(copies);
}

void KvTransactionListGuiCtrl::deleteSelectedRows(KvTableView& table) {
  if (&table == table_ && model_) model_->deleteSelectedEntries();
}

// Builds the menu for the objects the click is meant for. What it offers depends on them: items
// for entries are missing when just splits are selected, and a mixed selection can show opposite
// items, such as activate and deactivate, together. Null, and so no menu, when the click concerns
// no entry or split.
std::unique_ptr<QMenu> KvTransactionListGuiCtrl::contextMenuForTableView(KvTableView& table,
                                                                         QMouseEvent* event) {
  if (&table != table_ || !model_) return nullptr;
  const QList<KvCDBasisEntry*> objects = selectedEntriesForEvent(event);
  if (objects.isEmpty()) return nullptr;
  QList<KvCDEntry*> entries;
  bool hasSplit = false;
  for (KvCDBasisEntry* object : objects) {
    if (auto* entry = dynamic_cast<KvCDEntry*>(object))
      entries << entry;
    else if (dynamic_cast<KvCDSplitEntry*>(object))
      hasSplit = true;
    else
      return nullptr;
  }
  // False when just splits are selected, because entries is empty then. That is what keeps the
  // items for entries out of a menu for splits.
  const auto anyEntry = [&](auto test) {
    return std::any_of(entries.cbegin(), entries.cend(), test);
  };
  KvTransactionListCtrl* model = model_.get();
  auto menu = std::make_unique<KvMenu>();
  const auto add = [&](const char* key, std::function<void()> action) {
    QAction* item = menu->addAction(KvTransactionListDrawing::core(key));
    // The model is the context of the connection, so Qt drops it together with the model and the
    // bare pointer in the action is not used after that.
    QObject::connect(item, &QAction::triggered, model, [action] { action(); });
    return item;
  };
  if (anyEntry([](KvCDEntry* e) { return !e->isNewImport(); }))
    add("_ENTRY_MARK_AS_NEW", [model] { model->markSelectedEntriesAsNew(); });
  if (anyEntry([](KvCDEntry* e) { return e->isNewImport(); }))
    add("_ENTRY_REMOVE_NEW_MARK", [model] { model->unmarkSelectedEntriesAsNew(); });
  // Looks at all listed entries and not just the selected ones, as this item takes the marks off
  // all of them.
  const QList<KvCDBasisEntry*> shown = allShownEntries();
  if (std::any_of(shown.cbegin(), shown.cend(), [](KvCDBasisEntry* o) {
        auto* entry = dynamic_cast<KvCDEntry*>(o);
        return entry && entry->isNewImport();
      }))
    add("_ENTRY_REMOVE_ALL_NEW_MARKS", [model] { model->unmarkAllEntriesAsNew(); });
  if (!entries.isEmpty()) {
    std::unique_ptr<KvMenu> flags =
        flagsMenuWithTargetAndAction(this, [this](int tag) { changeColorFlag(tag); });
    // A tick makes sense for one entry alone, since several can have different colours. An entry
    // without a flag gets no tick.
    if (objects.size() == 1 && entries.size() == 1 && entries.first()->flagColor() > 0)
      flags->selectItemWithTag(entries.first()->flagColor());
    flags->setTitle(KvTransactionListDrawing::core("_FLAG_COLOR_FLAG_MENU_TITLE"));
    KvMenu* sub = flags.release();
    // The submenu is now owned by the menu it belongs to. The window flags are passed along
    // because setParent without them resets the flags, and the submenu would no longer open as a
    // popup.
    sub->setParent(menu.get(), sub->windowFlags());
    menu->addMenu(sub);
  }
  if (objects.size() == 1 && entries.size() == 1)
    add("_DUPLICATE_ENTRY_WITH_TODAYS_DATE",
        [model] { model->duplicateSelectedEntriesWithTodaysDate(); });
  {
    QAction* item = menu->addAction(KvTransactionListDrawing::core("_DUPLICATE"));
    QObject::connect(item, &QAction::triggered, this, [this] { duplicateSelectedEntries(); });
  }
  if (objects.size() == 2) {
    menu->addSeparator();
    add("_MERGE", [model] { model->mergeSelectedTransations(); });
  }
  if (objects.size() == 1) {
    menu->addSeparator();
    add("_ADD_SPLIT_TO_ENTRY", [model] { model->addNewSplit(); });
  }
  menu->addSeparator();
  menu->addSeparator();
  if (anyEntry([](KvCDEntry* e) { return !e->is_active(); }))
    add("_ACTIVATE", [model] { model->activateSelectedEntries(); });
  if (anyEntry([](KvCDEntry* e) { return e->is_active(); }))
    add("_DEACTIVATE", [model] { model->deactivateSelectedEntries(); });
  if (objects.size() == 1 && entries.size() == 1) {
    // A payment order to the entry's partner; a split's action could only end there.
    KvCDEntry* entry = entries.first();
    KvCDAccount* account = entry->account();
    // Needs a known partner account, an account that supports transfers and a bank that offers
    // this particular job. If one of them is missing, the item is left out rather than disabled.
    if (entry->transfer_account_relation() && accountSupportsTransfer(account) &&
        KvTransactionListOnlineServices::installed()->isHBCIJobSupportedForAccount(
            QStringLiteral("HKCCS"), account)) {
      menu->addSeparator();
      QAction* item =
          menu->addAction(KvTransactionListDrawing::core("_HBCI_CREATE_TRANSFER_FROM_ENTRY"));
      QObject::connect(item, &QAction::triggered, this,
                       [this, entry] { hbciActionTransferal(nullptr, entry); });
    }
  }
  menu->addSeparator();
  add("_DELETE", [model] { model->deleteSelectedEntries(); });
  // Reminders belong to entries, so a selection that contains a split gets neither item. Without
  // access to the calendar both items are shown but disabled.
  if (!hasSplit) {
    const bool access = KvCalendarReminderGuiCtrl::canAccessCalendarWithRequest(true);
    if (access) menu->addSeparator();
    // Asking also forgets reminders deleted in the calendar program.
    QList<KvCDBasisEntry*> withoutReminder;
    bool anyReminder = false;
    for (KvCDEntry* entry : entries) {
      // Asked for every entry even after one reminder was found, because the question also forgets
      // reminders that no longer exist. The next line reads the result of that, so the order of
      // the two matters.
      if (access && KvCalendarReminderGuiCtrl::eventForTransactionExists(entry)) anyReminder = true;
      if (entry->calendar_event_uid().isEmpty()) withoutReminder << entry;
    }
    // The actions run later, when the menu has been used, and the window may be gone by then. The
    // lists are copied into the actions for the same reason.
    QPointer<QWidget> window = listView_ ? listView_->window() : nullptr;
    add("_ENTRY_ADD_CALENDAR_REMINDER_TITLE", [model, withoutReminder, window] {
      const auto sheet =
          KvCalendarReminderGuiCtrl::calendarReminderGuiWithSelectedEntriesAndTransactionsManager(
              withoutReminder, model->transaction_manager());
      sheet->setWindowToShowIn(window);
      if (KvCalendarReminderGuiCtrl::canAccessCalendar())
        sheet->show();
      else
        sheet->askForAuthorizationForAccessToCalendarWithCompletion(
            [](KvCalendarReminderGuiCtrl& ctrl) { ctrl.show(); });
    })->setEnabled(access && !withoutReminder.isEmpty());
    const QList<KvCDBasisEntry*> all(entries.cbegin(), entries.cend());
    add("_ENTRY_REMOVE_CALENDAR_REMINDER_TITLE", [model, all, window] {
      const auto sheet =
          KvCalendarReminderGuiCtrl::calendarReminderGuiWithSelectedEntriesAndTransactionsManager(
              all, model->transaction_manager());
      sheet->setWindowToShowIn(window);
      if (KvCalendarReminderGuiCtrl::canAccessCalendar())
        sheet->deleteSelectedEntries();
      else
        sheet->askForAuthorizationForAccessToCalendarWithCompletion(
            [](KvCalendarReminderGuiCtrl& ctrl) { ctrl.deleteSelectedEntries(); });
    })->setEnabled(access && anyReminder);
  }
  return menu;
}

// ---- Table ---------------------------------------------------------------------------------

int KvTransactionListGuiCtrl::numberOfRowsInTableView(KvTableView&) { return int(rows_.size()); }

// A day header, one entry and its two open splits with the remainder take 20 + 64 + 3 * 38 = 198
// in the single-column list and 16 + 22 + 3 * 22 = 104 in the multi-column one. A row that does
// not exist gets the height of an entry.
std::optional<double> KvTransactionListGuiCtrl::heightOfRow(KvTableView&, int row) {
  const std::optional<RowObject> object = objectAtIndex(row);
  if (!object) return 64.0;
  if (isGroupRow(*object)) return multiColumn_ ? 16.0 : 20.0;
  if (std::holds_alternative<KvCDEntry*>(*object)) return multiColumn_ ? 22.0 : 64.0;
  return multiColumn_ ? 22.0 : 38.0;
}

// Chooses the view behind a whole row. Group rows are drawn completely by it, which is why
// viewForRow gives them no cell. A day can come as a day balance or as a header object that
// represents one, and both get the same view.
QWidget* KvTransactionListGuiCtrl::rowViewForRow(KvTableView& table, int row) {
  const std::optional<RowObject> object = objectAtIndex(row);
  KvOsxTableView* inner = table.osxTableView();
  const double height = heightOfRow(table, row).value_or(64);
  KvCDDayBalance* day = nullptr;
  if (object) {
    if (const auto* d = std::get_if<KvCDDayBalance*>(&*object)) day = *d;
    if (const auto* h = std::get_if<std::shared_ptr<KvStdHeaderObject>>(&*object))
      day = dynamic_cast<KvCDDayBalance*>((*h)->representetObject());
  }
  if (day) {
    // Views are reused by their identifier, which is stored as the object name when one is
    // created. A reused view still has the values of its former row, so all properties below are
    // set on each call and not just for new views.
    auto* view = dynamic_cast<KvDayBalanceCellView*>(
        inner->makeRowViewWithIdentifier(QStringLiteral("DayBalanceView")));
    if (!view) {
      view = new KvDayBalanceCellView(QRectF(0, 0, 200, height));
      view->setObjectName(QStringLiteral("DayBalanceView"));
      view->setAutoresizingMask(kvp::ViewWidthSizable);
    }
    view->setDayBalance(day);
    view->setTransactionsManager(model_ ? model_->transaction_manager() : nullptr);
    view->setDrawAccountName(model_ && model_->countOfAccounts() > 1);
    view->setMultiColumnMode(multiColumn_);
    view->setDrawInspectorBorder(!multiColumn_ && cellsDrawInspectorBorder_);
    view->setBalanceDistanceFromRightBorder(multiColumn_ ? 360 : 0);
    return view;
  }
  // A header object reaches this point when it represents something other than a day.
  if (object && isGroupRow(*object)) {
    auto* view = dynamic_cast<KvStdHeaderObjectCellView*>(
        inner->makeRowViewWithIdentifier(QStringLiteral("StdHeaderView")));
    if (!view) {
      view = new KvStdHeaderObjectCellView(QRectF(0, 0, 200, height));
      view->setObjectName(QStringLiteral("StdHeaderView"));
      view->setAutoresizingMask(kvp::ViewWidthSizable);
    }
    view->setHeaderObject(std::get<std::shared_ptr<KvStdHeaderObject>>(*object));
    view->setDrawInspectorBorder(!multiColumn_ && cellsDrawInspectorBorder_);
    return view;
  }
  // This row view holds no data of its own, so a reused one can be returned as it is.
  if (auto* reused = inner->makeRowViewWithIdentifier(QStringLiteral("selectionRowView")))
    return reused;
  auto* view = new KvTransactionListRowView(QRectF(0, 0, 200, height));
  view->setObjectName(QStringLiteral("selectionRowView"));
  return view;
}

// Gives the cell of an entry, split or remainder row in the single-column form. As with the row
// views, a reused cell has to be given all its values again.
QWidget* KvTransactionListGuiCtrl::viewForRow(KvTableView& table, int row) {
  const std::optional<RowObject> object = objectAtIndex(row);
  if (!object || isGroupRow(*object)) return nullptr;
  KvOsxTableView* inner = table.osxTableView();
  KvCTransactionsManager* manager = model_ ? model_->transaction_manager() : nullptr;
  // The second argument is a null pointer that serves only to name the cell type, since a lambda
  // with auto parameters cannot easily be given a type by hand. The cast makes sure that a reused
  // cell really is of that type, and otherwise a new one is made.
  const auto make = [&](const QString& identifier, auto* typed) {
    using Cell = std::remove_pointer_t<decltype(typed)>;
    auto* cell = dynamic_cast<Cell*>(inner->makeViewWithIdentifier(identifier));
    if (!cell) {
      cell = new Cell(QRectF(0, 0, 200, 100));
      cell->setObjectName(identifier);
      cell->setAutoresizingMask(kvp::ViewWidthSizable);
    }
    return cell;
  };
  if (const auto* entry = std::get_if<KvCDEntry*>(&*object)) {
    KvEntryCell* cell = make(QStringLiteral("EntryView"), static_cast<KvEntryCell*>(nullptr));
    // Setting it announces a change to accessibility even when it is the same: a reused cell
    // has it already.
    if (cell->accessibleDescription() != QLatin1String("EntryView"))
      cell->setAccessibleDescription(QStringLiteral("EntryView"));
    cell->setTransactionGuiCtrl(this);
    cell->setEntry(*entry);
    // Sort mode 0 is the one mode in which the cells do not show the date themselves.
    cell->setShowDateField(model_ && model_->sortMode() != 0);
    cell->setTransactionsManager(manager);
    // The first entry below a header gets no line above it, because the header already separates
    // it. The test for row 0 comes first so that the row before it is not read.
    cell->setShowSeperatorAbove(row > 0 && !isGroupRow(rows_[row - 1]));
    cell->setDrawInspectorBorder(cellsDrawInspectorBorder_);
    return cell;
  }
  if (const auto* split = std::get_if<KvCDSplitEntry*>(&*object)) {
    KvSplitCell* cell = make(QStringLiteral("SplitEntryView"), static_cast<KvSplitCell*>(nullptr));
    cell->setSplit(*split);
    cell->setTransactionsManager(manager);
    cell->setDrawInspectorBorder(cellsDrawInspectorBorder_);
    return cell;
  }
  // Group rows, entries and splits have returned above, so a remainder is what is left in the
  // variant.
  const auto& remainder = std::get<std::shared_ptr<KvSplitRemainderDummyObject>>(*object);
  KvSplitRemainderCell* cell =
      make(QStringLiteral("SplitRemainderView"), static_cast<KvSplitRemainderCell*>(nullptr));
  cell->setRemainderObj(remainder);
  cell->setTransactionsManager(manager);
  cell->setDrawInspectorBorder(cellsDrawInspectorBorder_);
  return cell;
}

// ---- Drag and drop -------------------------------------------------------------------------

const QString& KvTransactionListGuiCtrl::transactionDraggingType() {
  static const QString type = QStringLiteral("application/x-kavaro-TransactionDraggingObject");
  return type;
}

const QString& KvTransactionListGuiCtrl::mediaDraggingType() {
  return KvDragDropFileView::mediaDraggingType();
}

// Puts the dragged entry or split and its account on the pasteboard as URIs. Several rows, group
// rows, remainder rows and objects that are gone return false.
bool KvTransactionListGuiCtrl::writeRowsWithIndexesToPasteboard(const std::set<int>& rows,
                                                                QMimeData& data) {
  if (rows.size() != 1) return false;
  const std::optional<RowObject> object = objectAtIndex(*rows.begin());
  KvCDBasisEntry* entry = object ? listRowBasisEntry(*object) : nullptr;
  if (!entry || listObjectGone(entry)) return false;
  KvCDAccount* account = entry->account();
  // Both objects get permanent IDs in one request, because the receiver finds them again by their
  // URI and a temporary one would not last.
  QList<kvp::ManagedObject*> temporary;
  if (entry->objectID().isTemporaryID()) temporary << entry;
  if (account && account->objectID().isTemporaryID()) temporary << account;
  if (!temporary.isEmpty())
    entry->managedObjectContext()->obtainPermanentIDsForObjects(temporary, nullptr);
  if (!account || entry->objectID().isTemporaryID() || account->objectID().isTemporaryID())
    return true;  // the row still drags, without our data
  // The platform archive holds the URIs as texts.
  const QVariantMap dictionary = {
      {QStringLiteral("EntryObjectID"), entry->objectID().URIRepresentation().toString()},
      {QStringLiteral("SouceAccountID"), account->objectID().URIRepresentation().toString()}};
  const QByteArray archive = kvp::KeyedArchiver::archivedDataWithRootObject(dictionary);
  if (!archive.isEmpty()) data.setData(transactionDraggingType(), archive);
  return true;
}

// An image is made for entry cells alone; other rows, and rows without a cell in view, give an
// empty image.
QImage KvTransactionListGuiCtrl::imageForDraggingRow(KvTableView& table, int row) {
  if (row < 0 || row >= int(rows_.size())) return QImage();
  if (auto* cell = dynamic_cast<KvEntryCell*>(table.osxTableView()->viewAtRow(row)))
    return cell->dragImageForCell();
  return QImage();
}

namespace {

// None stands for everything that is not one kind of statement throughout: other files, a mixture,
// or an empty drop.
enum class ListDropKind { None, CSV, MT940 };

// The statement files the list imports, by extension. Narrower than the database's own routing:
// a "txt" file dropped on the list is a document for the row, not an MT940 statement.
bool isListStatementFile(const QUrl& url, ListDropKind kind) {
  static const QStringList csv = {QStringLiteral("csv"), QStringLiteral("tab")};
  static const QStringList mt940 = {QStringLiteral("mt940"), QStringLiteral("sta"),
                                    QStringLiteral("940")};
  // The part after the last dot, in lower case: "list.old.CSV" counts as csv. A file without an
  // extension is no statement.
  const QString suffix = QFileInfo(url.path()).suffix().toLower();
  return !suffix.isEmpty() && (kind == ListDropKind::CSV ? csv : mt940).contains(suffix);
}

// A drop has a kind when all of its files share it. "a.csv" with "b.tab" is CSV, "a.sta" with
// "b.940" is MT940, while "a.csv" with "b.sta" or with "c.pdf" is None. One object that is not a
// URL makes it None as well.
ListDropKind listDropKindOf(const QVariantList& objects) {
  if (objects.isEmpty()) return ListDropKind::None;
  bool csv = true, mt940 = true;
  for (const QVariant& object : objects) {
    if (object.typeId() != QMetaType::QUrl) return ListDropKind::None;
    const QUrl url = object.toUrl();
    csv = csv && isListStatementFile(url, ListDropKind::CSV);
    mt940 = mt940 && isListStatementFile(url, ListDropKind::MT940);
  }
  return csv ? ListDropKind::CSV : (mt940 ? ListDropKind::MT940 : ListDropKind::None);
}

bool listDropAreURLs(const QVariantList& objects) {
  if (objects.isEmpty()) return false;
  for (const QVariant& object : objects)
    if (object.typeId() != QMetaType::QUrl) return false;
  return true;
}

// The kind of a drop is settled for all its objects together: a single object of another type
// makes this false, and an empty drop is no attachment drop.
bool listDropAreAttachments(const QVariantList& objects) {
  if (objects.isEmpty()) return false;
  for (const QVariant& object : objects)
    if (object.typeId() != qMetaTypeId<KvCMediaObjectDraggingObject>()) return false;
  return true;
}

// Statement files of both kinds in one drop: each kind has its own import, so they are not
// imported together; the drop is taken to say so.
bool listDropMixesStatements(const QVariantList& objects) {
  // Other files in the drop do not matter: a csv, a pdf and an sta file together count as mixed.
  // One kind of statement with other files does not, and is treated as a drop of attachments.
  bool csv = false, mt940 = false;
  for (const QVariant& object : objects) {
    csv = csv || isListStatementFile(object.toUrl(), ListDropKind::CSV);
    mt940 = mt940 || isListStatementFile(object.toUrl(), ListDropKind::MT940);
  }
  return csv && mt940;
}

QString listDropText(const char* key) { return KvTransactionListDrawing::core(key); }

}  // namespace

KvCMediaObjectsManager* KvTransactionListGuiCtrl::mediaObjectsManager() const {
  return manager_ ? dynamic_cast<KvCMediaObjectsManager*>(manager_->mediaObjectsManager())
                  : nullptr;
}

// Decides whether an attachment dragged from elsewhere may be taken: its file has to be in this
// database's media folder and its entry in this store. Without a media manager nothing is
// accepted.
bool KvTransactionListGuiCtrl::isAcceptableDraggedAttachment(
    const KvCMediaObjectDraggingObject& object) const {
  KvCMediaObjectsManager* media = mediaObjectsManager();
  const QString& name = object.file_name;
  // A plain name of a regular file in this database's media folder.
  if (!media) return false;
  const QString path = kvp::ForeignFileName::joined(media->mediaObjectsFolder(), name);
  if (path.isEmpty()) return false;
  const QFileInfo file(path);
  // isFile is also true for a link that leads to a file, so links need a test of their own to be
  // refused.
  if (!file.isFile() || file.isSymLink()) return false;
  // Its entry is one of this store's entries or splits.
  return !rememberedObjects(QVariantList{QVariant(object.associatedEntryURI)}).isEmpty();
}

// Turns a position in the list view into a row number, or -1 outside the visible table and below
// the last row. The scroll offset is added as in eventFilter.
int KvTransactionListGuiCtrl::rowAtListViewPosition(const QPointF& position) const {
  if (!table_ || !listView_) return -1;
  KvOsxTableView* inner = table_->osxTableView();
  const QPointF local = inner->mapFrom(listView_.data(), position.toPoint());
  if (!inner->rect().contains(local.toPoint())) return -1;
  return inner->rowAtPoint(QPointF(local.x(), local.y() + inner->scrollOffset()));
}

// Over a row, that row decides: a header or remainder gives null and does not fall back to the
// selection. Away from the rows, such as over the inspector, the single selected object is meant.
KvCDBasisEntry* KvTransactionListGuiCtrl::dropTargetAtPosition(const QPointF& position) const {
  const int row = rowAtListViewPosition(position);
  if (row >= 0) {
    const std::optional<RowObject> object = objectAtIndex(row);
    return object ? listRowBasisEntry(*object) : nullptr;
  }
  return selected_.size() == 1 ? selected_.first() : nullptr;
}

bool KvTransactionListGuiCtrl::isAllowedFileExtensionForPasteWithPath(const QString& path) {
  return listDropKindOf({QVariant(QUrl::fromLocalFile(path))}) != ListDropKind::None ||
         KvCMediaObjectsManager::mediaTypeForFile(path) != 0;
}

// A pasted file takes one of two ways. A statement is imported into the account shown, and any
// other file of a known media kind is attached to the one selected entry or split, after a
// question if it is large. Missing files and folders are ignored.
void KvTransactionListGuiCtrl::viewPasteDidEndWithFilePath(KvDragDropFileView&,
                                                           const QString& path) {
  const QFileInfo info(path);
  if (!info.exists() || !info.isFile()) return;
  const QUrl url = QUrl::fromLocalFile(info.absoluteFilePath());
  const ListDropKind kind = listDropKindOf({QVariant(url)});
  if (kind != ListDropKind::None) {
    KvCOpenDatabaseManager* database = openDatabaseManager();
    // With several accounts shown there is no telling which one the statement belongs to, so
    // nothing is imported.
    if (!database || !model_ || model_->countOfAccounts() != 1) return;
    database->startImportFromURLForAccount(
        kind == ListDropKind::CSV ? KvCImportQueue::CSV : KvCImportQueue::MT940, url,
        model_->representetAccounts().first());
    return;
  }
  // An attachment for the one selected entry or split.
  if (selected_.size() != 1 || KvCMediaObjectsManager::mediaTypeForFile(path) == 0) return;
  // Exactly one object is selected at this point, so the file has one clear target.
  KvCDBasisEntry* target = selected_.first();
  if (!KvCMediaObjectsManager::fileAtURLExceedsFileSizeWithByteIdentifier(
          url, kAttachmentSizeLimitMB, QStringLiteral("MB"))) {
    proceedWithAddingOfFilesToEntry({QVariant(url)}, target);
    return;
  }
  KvErrorPtr question = KvError::questionWithInfoText(
      listDropText("_MEDIA_FILE_SIZE_WARNING_TITLE"),
      listDropText("_MEDIA_FILE_SIZE_WARNING_DESC")
          .arg(kAttachmentSizeLimitMB)
          .arg(QStringLiteral("MB"), KvCMediaObjectsManager::fileSizeOfFileAtURL(url)));
  // The answer comes later, when this controller may no longer exist. The guarded pointer covers
  // that case, and the stored URIs take the place of the bare pointer to the entry.
  QPointer<KvTransactionListGuiCtrl> self(this);
  question->addButtonWithNameTargetActionParameterObject(
      listDropText("_ADD"), this,
      [self, stored = storableObjects({target})](QObject*, const QVariant& file) {
        // Found again by its URI: the entry may have gone while the question was open.
        if (!self) return;
        const QList<KvCDBasisEntry*> targets = self->rememberedObjects(stored);
        if (!targets.isEmpty()) self->proceedWithAddingOfFilesToEntry({file}, targets.first());
      },
      QVariant(url));
  question->addCancelButton();
  if (model_) model_->presentError(question);
}

// Reduces a drag to what the list can take; an empty result means that it takes nothing.
// Attachments are tested one by one, statement files are kept together, and other files stay if
// their kind can be an attachment. Attachments and URLs in one drag are refused.
QVariantList KvTransactionListGuiCtrl::allowedObjectsForDraggingInArrayWithDraggingType(
    const QVariantList& objects, const QString&) {
  if (listDropAreAttachments(objects)) {
    QVariantList kept;
    for (const QVariant& object : objects)
      if (isAcceptableDraggedAttachment(object.value<KvCMediaObjectDraggingObject>()))
        kept << object;
    return kept;
  }
  if (!listDropAreURLs(objects)) return {};
  // A mixture of both statement kinds is let through on purpose: the drop then ends in a message
  // that explains why nothing was imported, instead of being refused without a word.
  if (listDropKindOf(objects) != ListDropKind::None || listDropMixesStatements(objects))
    return objects;
  // Other files become attachments: those of a kind an attachment can be.
  QVariantList kept;
  for (const QVariant& object : objects)
    if (KvCMediaObjectsManager::mediaTypeForFile(object.toUrl().path()) != 0) kept << object;
  return kept;
}

// Returns the area to highlight for a drop at this position, in the list view's coordinates. An
// empty rectangle means that no drop is possible there. Statements concern the whole list, while
// attachments and other files concern one row or the entry in the inspector.
QRectF
KvTransactionListGuiCtrl::rectForAllowedDragAndDropInViewForObjectsAtPositionWithDraggingType(
    KvDragDropFileView&, const QVariantList& objects, const QPointF& position, const QString&) {
  if (objects.isEmpty() || !table_ || !listView_) return QRectF();
  if (listDropKindOf(objects) != ListDropKind::None ||
      (listDropAreURLs(objects) && listDropMixesStatements(objects))) {
    // Statements: the whole list band while the pointer is over the table.
    if (!table_->frame().contains(position)) return QRectF();
    // With a list view of 900 by 600, an inspector of 300, a function bar of 36, an open search
    // bar of 32 and a header bar of 40, the band starts at y = 72 and measures 600 by 600 - 40 -
    // 36 - 32 = 492. Parts that are missing or closed count as 0.
    const double search = showSearchBar_ && searchBar_ ? searchBar_->bounds().height() : 0;
    const double header = contentHeaderBar_ ? contentHeaderBar_->bounds().height() : 0;
    const double width = listView_->bounds().width() -
                         (inspectorContainer_ ? inspectorContainer_->frame().width() : 0);
    const double height = listView_->bounds().height() - header -
                          (functionBar_ ? functionBar_->bounds().height() : 0) - search;
    return QRectF(0, search + header, width, height);
  }
  const bool attachments = listDropAreAttachments(objects);
  const QUrl source = attachments
                          ? objects.first().value<KvCMediaObjectDraggingObject>().associatedEntryURI
                          : QUrl();
  // An attachment dropped on the entry it comes from would change nothing, so that row is refused.
  // The first object of the drag stands for all of them.
  const auto isSource = [&](KvCDBasisEntry* entry) {
    return attachments && entry && entry->objectID().URIRepresentation() == source;
  };
  const int row = rowAtListViewPosition(position);
  if (row < 0) {
    // Over the inspector: meant for the selected entry or split.
    if (selected_.size() != 1 || isSource(selected_.first()) || !inspectorContainer_ ||
        !inspectorContainer_->frame().contains(position))
      return QRectF();
    return inspectorContainer_->frame();
  }
  const std::optional<RowObject> object = objectAtIndex(row);
  KvCDBasisEntry* target = object ? listRowBasisEntry(*object) : nullptr;
  if (!target || isSource(target) || !table_->frame().contains(position)) return QRectF();
  if (!attachments) {
    // Files land on rows only while the list is grouped by days.
    auto* split = dynamic_cast<KvCDSplitEntry*>(target);
    KvCDEntry* entry = split ? split->entry() : dynamic_cast<KvCDEntry*>(target);
    KvCDDayBalance* day = entry ? entry->day_balance() : nullptr;
    // Looks for the day of the entry among the rows, either as a day balance or as a header that
    // represents it. In a list grouped by something else it is not found, and the drop is refused.
    const bool dayRows =
        day && std::any_of(rows_.begin(), rows_.end(), [day](const RowObject& r) {
          if (const auto* balance = std::get_if<KvCDDayBalance*>(&r)) return *balance == day;
          if (const auto* header = std::get_if<std::shared_ptr<KvStdHeaderObject>>(&r))
            return *header && (*header)->representetObject() == day;
          return false;
        });
    if (!dayRows) return QRectF();
  }
  // The row's visible part, above the function bar.
  KvOsxTableView* inner = table_->osxTableView();
  // The row's place counts from the first row, so the scroll offset is taken off before it is
  // converted to the list view's coordinates.
  QRectF rect = inner->rectOfRow(row).translated(0, -inner->scrollOffset());
  rect = QRectF(inner->mapTo(listView_.data(), rect.topLeft().toPoint()), rect.size());
  // Cuts the row down to what can be seen. A row from 220 to 284 above a function bar that starts
  // at 264 is highlighted from 220 to 264, and a row wholly behind the bar gives an empty
  // rectangle.
  QRectF visible(inner->mapTo(listView_.data(), QPoint(0, 0)), QSizeF(inner->size()));
  if (functionBar_ && functionBar_->isVisible())
    visible.setBottom(std::min(visible.bottom(), functionBar_->frame().top()));
  rect = rect.intersected(visible);
  if (rect.height() <= 0) return QRectF();
  // In a narrow list the rows are wider than the table and scroll sideways, so the width is
  // limited to the table's and the left edge is kept inside.
  rect.setWidth(std::min(rect.width(), table_->bounds().width()));
  if (rect.x() < 0) rect.moveLeft(0);
  return rect;
}

// Attaches the files at once if none is above the size limit, and otherwise asks first. The
// answers are to add all, to add those below the limit, or to cancel.
void KvTransactionListGuiCtrl::checkSizeOfObjectsForAddingToEntry(const QVariantList& objects,
                                                                  KvCDBasisEntry* target) {
  if (!target || objects.isEmpty()) return;
  // The local files within the limit, for the second button. It stays empty when all of them are
  // too large, and proceedWithAddingOfFilesToEntry then does nothing.
  QVariantList small;
  bool large = false;
  for (const QVariant& object : objects) {
    const QUrl url = object.toUrl();
    if (!KvCMediaObjectsManager::isLocalFileURL(url)) continue;
    if (KvCMediaObjectsManager::fileAtURLExceedsFileSizeWithByteIdentifier(
            url, kAttachmentSizeLimitMB, QStringLiteral("MB")))
      large = true;
    else
      small << object;
  }
  if (!large) {
    proceedWithAddingOfFilesToEntry(objects, target);
    return;
  }
  KvErrorPtr question =
      KvError::questionWithInfoText(listDropText("_MEDIA_FILES_WITH_SIZE_WARNING_AVAILABLE_DESC")
                                        .arg(kAttachmentSizeLimitMB)
                                        .arg(QStringLiteral("MB")),
                                    QString());
  QPointer<KvTransactionListGuiCtrl> self(this);
  // One action serves both buttons, because the list of files to add comes in as the button's own
  // parameter: all objects for the first, the small ones for the second.
  const auto add = [self, stored = storableObjects({target})](QObject*, const QVariant& files) {
    // Found again by its URI: the entry may have gone while the question was open.
    if (!self) return;
    const QList<KvCDBasisEntry*> targets = self->rememberedObjects(stored);
    if (!targets.isEmpty()) self->proceedWithAddingOfFilesToEntry(files.toList(), targets.first());
  };
  question->addButtonWithNameTargetActionParameterObject(listDropText("_ADD_ALL"), this, add,
                                                         QVariant(objects));
  question->addButtonWithNameTargetActionParameterObject(listDropText("_MEDIA_ADD_ALL_BELOW_SIZE")
                                                             .arg(kAttachmentSizeLimitMB)
                                                             .arg(QStringLiteral("MB")),
                                                         this, add, QVariant(small));
  question->addCancelButton();
  if (model_) model_->presentError(question);
}

// The common end of all ways to attach something. It accepts a null target, which
// dropTargetAtPosition returns over headers, and an empty list, and does nothing for either.
void KvTransactionListGuiCtrl::proceedWithAddingOfFilesToEntry(const QVariantList& objects,
                                                               KvCDBasisEntry* target) {
  KvCMediaObjectsManager* media = mediaObjectsManager();
  // The target may have gone while a question was open.
  if (!media || !target || objects.isEmpty() || listObjectGone(target)) return;
  media->saveMediaObjectsFromObjectsForEntry(objects, target);
}

// Describes each statement file for the import queue by its URL and the URI of its account. The
// list is empty unless the drop is of one kind and exactly one account is shown. Files that are
// left out do not stop the others.
QVariantList KvTransactionListGuiCtrl::importQueueItemsForObjects(const QVariantList& objects) {
  if (listDropKindOf(objects) == ListDropKind::None || !model_ || model_->countOfAccounts() != 1)
    return {};
  KvCDAccount* account = model_->representetAccounts().first();
  // The queue identifies the account by a URI, which has to outlast saving. If no permanent ID can
  // be had, the text is left empty instead of naming a temporary one.
  if (account->objectID().isTemporaryID())
    account->managedObjectContext()->obtainPermanentIDsForObjects({account}, nullptr);
  const QString accountID = account->objectID().isTemporaryID()
                                ? QString()
                                : account->objectID().URIRepresentation().toString();
  QVariantList items;
  for (const QVariant& object : objects) {
    const QUrl url = object.toUrl();
    // Only this machine's regular files are imported.
    if (!url.isLocalFile() || !QFileInfo(url.toLocalFile()).isFile()) continue;
    items << QVariantMap{{QStringLiteral("FileUrl"), url},
                         {QStringLiteral("AccountID"), accountID}};
  }
  return items;
}

// Sends a finished drop on its way: attachments and other files to the entry below the pointer,
// statements to the import queue, and a mixture of statements to a message. Objects that are not
// all of one sort are ignored.
void KvTransactionListGuiCtrl::viewDraggingDidEndWithObjectsAtPositionWithDraggingType(
    KvDragDropFileView&, const QVariantList& objects, const QPointF& position, const QString&) {
  if (objects.isEmpty()) return;
  if (listDropAreAttachments(objects)) {
    proceedWithAddingOfFilesToEntry(objects, dropTargetAtPosition(position));
    return;
  }
  if (!listDropAreURLs(objects)) return;
  // Has to come before the test for the kind: a mixture has the kind None as well and would
  // otherwise be attached to an entry as ordinary files.
  if (listDropMixesStatements(objects)) {
    if (model_)
      model_->presentError(
          KvError::errorWithTitleDescription(listDropText("_DRAG_DROP_MIXED_IMPORT_FILES_TITLE"),
                                             listDropText("_DRAG_DROP_MIXED_IMPORT_FILES_DESC")));
    return;
  }
  if (listDropKindOf(objects) == ListDropKind::None) {
    checkSizeOfObjectsForAddingToEntry(objects, dropTargetAtPosition(position));
    return;
  }
  KvCOpenDatabaseManager* database = openDatabaseManager();
  // Empty when several accounts are shown or none of the files is a local, regular one. The drop
  // then ends without an import.
  const QVariantList items = importQueueItemsForObjects(objects);
  if (!database || items.isEmpty()) return;
  const KvCImportQueue::Kind queue =
      listDropKindOf(objects) == ListDropKind::CSV ? KvCImportQueue::CSV : KvCImportQueue::MT940;
  lastDropItems_ = items;
  // Queued first and processed afterwards, so that all files of the drop are in the queue when it
  // starts to run.
  database->addImportFilesToQueue(queue, items);
  database->processImportQueue(queue);
}
