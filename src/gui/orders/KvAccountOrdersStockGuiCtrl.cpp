/*
 * Flattens the order lists cached on each account into table rows and runs the loading, editing
 * and button state around them. setAccounts keeps the live accounts, recreateDataObjects builds
 * rows_ from their caches, and the table's data source methods read rows_ by index. updateOrders
 * picks the accounts to load and askPinForNextAccount works through them one after another; a
 * changed cache reported to updateAccountKeyPath rebuilds the rows. Accounts are raw pointers
 * shared by accounts_ and rows_, so gone ones are dropped before a rebuild or a load. The widgets
 * exist only between loadGuiElements and unloadGuiElements.
 */
#include "KvAccountOrdersStockGuiCtrl.h"

#include <QtCore/QEvent>
#include <QtCore/QTimer>

#include "KvAccountOrdersOnlineManager.h"
#include "KvAccountOrdersStockContentsBar.h"
#include "KvCAccountsManager.h"
#include "KvCContactManager.h"
#include "KvCDAccount.h"
#include "KvCDAccountRelationship.h"
#include "KvCDContact.h"
#include "KvCDHBCIProvider.h"
#include "KvCDOnlineProviderRelation.h"
#include "KvCOnlineManager.h"
#include "KvCOpenDatabaseManager.h"
#include "KvDeferredRelease.h"
#include "KvFunctionBar.h"
#include "KvFunctionBarButton.h"
#include "KvHbciJobProgressSheet.h"
#include "KvMultiPopUpAlert.h"
#include "KvOsxTableView.h"
#include "KvScrollView.h"
#include "KvStdHeaderObject.h"
#include "KvStdHeaderObjectCellView.h"
#include "KvTableView.h"
#include "KvTableViewCellHidab.h"
#include "KvTableViewCellHitub.h"
#include "FontTable.h"
#include "KvLabel.h"
#include "KvTransactionListRowView.h"
#include "KvWorkWindow.h"
#include "Localization.h"
#include "NotificationCenter.h"
#include "SVGData.h"
#include "SecureBuffer.h"

namespace {

const QString kRowViewIdentifier = QStringLiteral("selectionRowView");
const QString kHeaderIdentifier = QStringLiteral("HeaderObjectCellView");

// Null, deleted and context-less objects all count as gone. The test reads the object itself, so
// the memory behind a non-null pointer must still exist.
bool isLive(const kvp::ManagedObject* object) {
  return object && !object->isDeleted() && object->managedObjectContext();
}

// The colours are set on a copy, so the instance svgNamed handed out keeps its own. An unknown
// name gives null.
std::shared_ptr<SVGData> icon(const char* name, bool greyBorder) {
  const std::shared_ptr<SVGData> shared =
      SVGData::svgNamed(QStringLiteral("svg/") + QString::fromLatin1(name));
  if (!shared) return nullptr;
  std::shared_ptr<SVGData> svg = shared->copyWithZone();
  svg->setMainColor(KvColor::blackColor().systemColor());
  if (greyBorder) svg->setBorderColor(KvColor::grayColor().systemColor());
  return svg;
}

}  // namespace

KvAccountOrdersStockGuiCtrl::KvAccountOrdersStockGuiCtrl(
    KvCOpenDatabaseManager* openDatabaseManager, std::shared_ptr<KvAccountOrdersOnline> online)
    : openDatabaseManager_(openDatabaseManager), online_(std::move(online)) {
  if (openDatabaseManager_) {
    accountsManager_ = dynamic_cast<KvCAccountsManager*>(openDatabaseManager_->accountsManager());
    // An online object passed in wins over the database's manager. If neither is available online_
    // stays null, and the loading and button methods then return early.
    if (!online_)
      if (auto* manager = dynamic_cast<KvCOnlineManager*>(openDatabaseManager_->onlineManager()))
        online_ = std::make_shared<KvAccountOrdersOnlineManager>(manager);
  }
  // An import of any account may be one of ours: the sync button follows a little later, when
  // the import's state has settled.
  const auto follow = [this](const kvp::Notification&) {
    // With this object as its context, the delayed call is dropped if the controller is destroyed
    // within the 100 ms.
    QTimer::singleShot(100, this, [this] { updateOnlineSyncButton(); });
  };
  auto& center = kvp::NotificationCenter::defaultCenter();
  importStartObserver_ = center.addObserver(
      KvCAccountsManager::onlineImportForAccountStartNotification(), nullptr, follow, this);
  importEndObserver_ = center.addObserver(
      KvCAccountsManager::onlineImportForAccountFinishedNotification(), nullptr, follow, this);
}

// The import observers capture this object, so they are removed before anything is torn down. The
// header bar is created without a parent and is deleted here, unless a widget that adopted it has
// already done so and cleared the QPointer.
KvAccountOrdersStockGuiCtrl::~KvAccountOrdersStockGuiCtrl() {
  auto& center = kvp::NotificationCenter::defaultCenter();
  center.removeObserver(importStartObserver_);
  center.removeObserver(importEndObserver_);
  if (sheetObserver_) center.removeObserver(sheetObserver_);
  if (contentHeaderBar_) delete contentHeaderBar_.data();
  unloadGuiElements();
}

// ---- Content controller ----------------------------------------------------------------------

QWidget* KvAccountOrdersStockGuiCtrl::contentView() { return mainView_.data(); }

// The static_cast relies on loadGuiElements storing nothing but a KvTableView in tableView_. The
// result is null before loading and after unloading, which callers have to check.
KvTableView* KvAccountOrdersStockGuiCtrl::tableView() const {
  return static_cast<KvTableView*>(tableView_.data());
}

KvFunctionBar* KvAccountOrdersStockGuiCtrl::functionBar() const {
  return static_cast<KvFunctionBar*>(functionBar_.data());
}

KvLabel* KvAccountOrdersStockGuiCtrl::noOnlineProviderLabel() const {
  return static_cast<KvLabel*>(noOnlineProviderLabel_.data());
}

KvLabel* KvAccountOrdersStockGuiCtrl::noEntriesLabel() const {
  return static_cast<KvLabel*>(noEntriesLabel_.data());
}

KvMultiPopUpAlert* KvAccountOrdersStockGuiCtrl::selectTanMethodAlert() const {
  return static_cast<KvMultiPopUpAlert*>(selectTanMethodAlert_.get());
}

void KvAccountOrdersStockGuiCtrl::loadGuiElements() {
  // Makes repeated calls harmless: addAsSubViewToContainerView and addAsSubViewToScrollView both
  // call this, and a second pass would build a second view tree and register with the accounts
  // manager again.
  if (mainView_) return;
  mainView_ = new KvView(QRectF(0, 0, 300, 600));
  mainView_->setAutoresizingMask(kvp::ViewWidthSizable | kvp::ViewHeightSizable);
  const KvColor background =
      KvColor::colorWithName(QStringLiteral("kavaroTransactionListBackgroundColor"));
  mainView_->setBackgroundColor(background);
  // Of the 600 points the table gets 600 - 36 = 564 and the bar the 36 below it. Later height
  // changes go to the table, while the bar keeps its height and stays at the bottom.
  auto* table = new KvTableView(QRectF(0, 0, 300, 600 - kFunctionBarHeight), mainView_);
  table->setAutoresizingMask(kvp::ViewWidthSizable | kvp::ViewHeightSizable);
  table->osxTableView()->setAllowsMultipleSelection(false);
  table->setDataSource(this);
  table->setScrollerBackgroundColor(
      KvColor::colorWithName(QStringLiteral("kavaroOrganizerBorderColor")).colorWithNewAlpha(0.4));
  QPalette palette = table->viewport()->palette();
  palette.setColor(QPalette::Base, background.systemColor());
  palette.setColor(QPalette::Window, background.systemColor());
  table->viewport()->setPalette(palette);
  table->viewport()->setAutoFillBackground(true);
  // The filter is how this class learns of selection changes made by mouse or keyboard; without it
  // the edit and delete buttons would not follow them.
  table->osxTableView()->installEventFilter(this);
  table->show();
  tableView_ = table;
  auto* bar =
      new KvFunctionBar(QRectF(0, 600 - kFunctionBarHeight, 300, kFunctionBarHeight), mainView_);
  bar->setAutoresizingMask(kvp::ViewWidthSizable | kvp::ViewMinYMargin);
  bar->setBarStyle(3);
  bar->setAutoHideBar(false);
  addButton_ = bar->addLeftBarButtonWithSVGData(icon("add.svg", true), this,
                                                QStringLiteral("addButtonAction"),
                                                [this](const QVariant&) { addButtonAction(); });
  syncButton_ = bar->addLeftBarButtonWithSVGData(icon("sync.svg", true), this,
                                                 QStringLiteral("syncButtonAction"),
                                                 [this](const QVariant&) { syncButtonAction(); });
  editButton_ = bar->addRightBarButtonWithSVGData(
      icon("edit.svg", false), this, QStringLiteral("editSelectedElement"),
      [this](const QVariant&) { editSelectedElement(); });
  deleteButton_ = bar->addLeftBarButtonWithSVGData(
      icon("delete.svg", false), this, QStringLiteral("deleteSelectedElement"),
      [this](const QVariant&) { deleteSelectedElement(); });
  // Both act on a selection and there is none yet; tableViewSelectionDidChange shows them later.
  editButton_->hide();
  deleteButton_->hide();
  bar->layoutSubviews();
  bar->show();
  functionBar_ = bar;
  if (accountsManager_) accountsManager_->addAccountsGuiController(this);
  // setAccounts may have run before the widgets existed, when these two calls returned early, so
  // their work is made up for here.
  updateFunctionBar();
  updatePlaceholderLabel();
}

void KvAccountOrdersStockGuiCtrl::unloadGuiElements() {
  // Stands before the view check so that the controller is also unregistered when its view has
  // already been deleted along with a container.
  if (accountsManager_) accountsManager_->removeAccountsGuiController(this);
  if (!mainView_) return;
  // The table is cut off from this object first, so that it asks for no rows and sends no events
  // here while it is being destroyed.
  if (tableView()) {
    tableView()->setDataSource(nullptr);
    tableView()->osxTableView()->removeEventFilter(this);
  }
  delete mainView_.data();
  // Deleting the main view deletes its children too. The QPointers to them clear themselves, but
  // these four are plain pointers and must be reset by hand.
  addButton_ = deleteButton_ = editButton_ = syncButton_ = nullptr;
}

void KvAccountOrdersStockGuiCtrl::addAsSubViewToContainerView(QWidget* container) {
  if (!container) return;
  loadGuiElements();
  mainView_->setParent(container);
  mainView_->setFrame(QRectF(QPointF(), kvp::ViewInterface::sizeOf(container)));
  mainView_->show();
}

void KvAccountOrdersStockGuiCtrl::addAsSubViewToScrollView(KvScrollView* scrollView) {
  if (!scrollView) return;
  loadGuiElements();
  scrollView->addSubviewScrollable(mainView_.data());
  mainView_->show();
}

// The view stays loaded, with its rows and selection, and can be added to another container later.
// Without a parent it belongs to this controller again, and unloadGuiElements deletes it.
void KvAccountOrdersStockGuiCtrl::removeFromSuperView() {
  if (!mainView_) return;
  mainView_->hide();
  mainView_->setParent(nullptr);
}

QWidget* KvAccountOrdersStockGuiCtrl::contentHeaderBarView() {
  // Built on first use, and again if a parent has deleted the earlier bar. It is handed out
  // without a parent, so the caller places it.
  if (!contentHeaderBar_) {
    contentHeaderBar_ = new KvAccountOrdersStockContentsBar(QRectF(0, 0, 300, 64));
    contentHeaderBar_->setAutoresizingMask(kvp::ViewWidthSizable | kvp::ViewHeightSizable);
    contentHeaderBar_->transactionsListButton()->setActionForTarget(
        QStringLiteral("showTransactionList:"), this,
        [this](const QVariant&) { showTransactionList(); });
  }
  return contentHeaderBar_.data();
}

void KvAccountOrdersStockGuiCtrl::showTransactionList() {
  if (showTransactionListAction_) showTransactionListAction_();
}

// ---- Accounts and rows -----------------------------------------------------------------------

void KvAccountOrdersStockGuiCtrl::setAccounts(const QList<kvp::ManagedObject*>& accounts) {
  QList<KvCDAccount*> typed;
  for (kvp::ManagedObject* object : accounts)
    if (auto* account = dynamic_cast<KvCDAccount*>(object); isLive(account)) typed << account;
  // Entries of another type and accounts no longer live have been left out. The rows are rebuilt
  // before autoLoadOrders, which may ask for a PIN, so the cached orders are already in place by
  // then.
  accounts_ = typed;
  updateFunctionBar();
  recreateDataObjects();
  autoLoadOrders();
}

// The result matters to updateAccountKeyPath: rows still pointing to a dropped account force a
// rebuild, even if the reported change concerns another account.
bool KvAccountOrdersStockGuiCtrl::dropGoneAccounts() {
  const qsizetype before = accounts_.size();
  accounts_.removeIf([](const KvCDAccount* account) { return !isLive(account); });
  return accounts_.size() != before;
}

// Null covers an account without an online relation as well as one whose provider is of another
// type. Callers take it as an account that can't be loaded.
KvCDHBCIProvider* KvAccountOrdersStockGuiCtrl::hbciProviderOfAccount(
    const KvCDAccount* account) const {
  if (!account || !account->online_relation()) return nullptr;
  return dynamic_cast<KvCDHBCIProvider*>(account->online_relation()->online_provider());
}

QList<KvAccountOrdersStockGuiCtrl::Row> KvAccountOrdersStockGuiCtrl::selectedElements() const {
  QList<Row> selected;
  if (!tableView()) return selected;
  // Indexes outside rows_ are skipped, since the table's selection can be older than the list. The
  // rows are returned as copies, which lets recreateDataObjects hold on to one after clearing
  // rows_.
  for (int row : tableView()->osxTableView()->selectedRowIndexes())
    if (row >= 0 && row < rows_.size()) selected << rows_.at(row);
  return selected;
}

void KvAccountOrdersStockGuiCtrl::selectRow(int row) {
  if (!tableView()) return;
  // Any row outside the list, such as -1, clears the selection. The buttons are updated by hand
  // afterwards, because the event filter sees only user input and not this call.
  tableView()->osxTableView()->selectRowIndexes(
      row >= 0 && row < rows_.size() ? std::set<int>{row} : std::set<int>{}, false);
  tableViewSelectionDidChange();
}

void KvAccountOrdersStockGuiCtrl::recreateDataObjects() {
  dropGoneAccounts();
  // The selection follows its order (or header) by identity: an index could point the delete
  // button at another order after the bank's new list arrived.
  std::optional<Row> selected;
  // Must be read before rows_ is cleared, as the table's index still refers to the old list.
  if (const QList<Row> now = selectedElements(); !now.isEmpty()) selected = now.first();
  rows_.clear();
  // These lines are keyed by row number, so they would describe the wrong orders once the rows
  // have moved.
  kindLines_.clear();
  rowTexts_ = KvHeldOrder::RowTexts();
  const bool several = accounts_.size() >= 2;
  for (KvCDAccount* account : accounts_) {
    for (int k = 0; k < KvHeldOrder::kKindCount; ++k) {
      const auto kind = KvHeldOrder::Kind(k);
      const std::optional<QVariantList>* cache = KvHeldOrder::cacheOfAccount(account, kind);
      // No cache for this kind, a list never loaded and a loaded but empty list are treated alike
      // here: no header appears. updatePlaceholderLabel is where the difference counts.
      if (!cache || !*cache || (*cache)->isEmpty()) continue;
      QList<Row> orders;
      for (const QVariant& value : **cache) {
        KvTransactionListHeldOrder order = KvHeldOrder::fromVariant(value);
        // Entries that can't be read as an order of the expected kind are dropped. If that leaves
        // none, the check below keeps a header from standing there without orders.
        if (KvHeldOrder::kindOf(order) == kind) orders << Row{nullptr, std::move(order), account};
      }
      if (orders.isEmpty()) continue;
      auto header = std::make_shared<KvStdHeaderObject>(
          kvp::tr(KvHeldOrder::groupTitleKeyOfKind(kind).toLatin1().constData()));
      // With a single account the headers name only the kind. From two accounts on, the same kind
      // can appear several times, so the account's title, or its id if the title is empty, tells
      // the groups apart.
      if (several) {
        header->setAdditionalInformation(account->title().isEmpty() ? account->account_id()
                                                                    : account->title());
        header->setColorForAdditionalInformation(account->colorObject());
      }
      // The header goes directly before its orders. Three orders of one kind and one of the next
      // give a header at 0, orders at 1 to 3, a header at 4 and an order at 5.
      rows_ << Row{header, std::monostate(), account} << orders;
    }
  }
  // The table has to know the new rows before selectRow hands it an index into them.
  if (tableView()) tableView()->reloadData();
  int keep = -1;
  if (selected) {
    for (int i = 0; i < rows_.size() && keep < 0; ++i) {
      const Row& row = rows_.at(i);
      // Compares addresses without reading the account, so it also works when the selected row's
      // account was dropped at the top of this method.
      if (row.account != selected->account) continue;
      // Headers are created anew on each rebuild, so they are matched by account and title, not by
      // pointer.
      if (selected->isHeader() && row.isHeader() &&
          row.header->title() == selected->header->title())
        keep = i;
      else if (!selected->isHeader() && KvHeldOrder::sameOrder(row.order, selected->order))
        keep = i;
    }
  }
  // If the selected row has no match, keep is still -1, which clears the selection and hides the
  // edit and delete buttons.
  selectRow(keep);
  updatePlaceholderLabel();
}

KvCDAccount* KvAccountOrdersStockGuiCtrl::accountForObject(
    const KvTransactionListHeldOrder& order) const {
  const KvHeldOrder::Kind kind = KvHeldOrder::kindOf(order);
  if (kind == KvHeldOrder::Kind::None) return nullptr;
  // Searches the current caches for an equal order instead of trusting the row it came from. An
  // order that has changed or vanished since gives null, and if two accounts hold equal orders the
  // first one wins.
  for (KvCDAccount* account : accounts_) {
    if (!isLive(account)) continue;
    const std::optional<QVariantList>* cache = KvHeldOrder::cacheOfAccount(account, kind);
    if (!cache || !*cache) continue;
    for (const QVariant& value : **cache)
      if (KvHeldOrder::fromVariant(value) == order) return account;
  }
  return nullptr;
}

// The argument must already be upper case and free of spaces, as only the stored numbers are
// normalised here. A failed search counts as an empty one, and a match beyond the 100 fetched
// relations is not found.
KvCDContact* KvAccountOrdersStockGuiCtrl::findMatchingContactForIBAN(const QString& iban) const {
  if (iban.isEmpty() || !openDatabaseManager_) return nullptr;
  auto* contacts = dynamic_cast<KvCContactManager*>(openDatabaseManager_->contactManager());
  if (!contacts) return nullptr;
  // The search finds longer numbers that contain the IBAN too: only an exact one counts.
  for (KvCDAccountRelationship* relation :
       contacts->searchAccountRelationsForAccountIDOrIBANWithFetchLimt(iban, 100).value_or(
           QList<KvCDAccountRelationship*>())) {
    if (!isLive(relation) || !relation->contact()) continue;
    // A stored "de12 3456" becomes "DE123456" before the comparison.
    QString clean = relation->iban().toUpper();
    clean.remove(QLatin1Char(' '));
    if (clean == iban) return relation->contact();
  }
  return nullptr;
}

// ---- Accounts manager --------------------------------------------------------------------------

void KvAccountOrdersStockGuiCtrl::updateAccountKeyPath(KvCDAccount* account,
                                                       const QString& keyPath) {
  // Only the pane's own accounts and their lists or titles concern it.
  const bool gone = dropGoneAccounts();
  if (!gone && !accounts_.contains(account)) return;
  // An empty key path names no particular property, so it is handled as if anything might have
  // changed. The title counts because the headers and the missing-provider text show it.
  bool relevant = keyPath.isEmpty() || keyPath == QLatin1String("title");
  for (int k = 0; k < KvHeldOrder::kKindCount; ++k)
    relevant |= keyPath == KvHeldOrder::cacheKeyPathOfKind(KvHeldOrder::Kind(k));
  if (gone || relevant) recreateDataObjects();
}

void KvAccountOrdersStockGuiCtrl::accountsManagerWillDeallocate(KvCAccountsManager* manager) {
  // Forgetting the manager keeps unloadGuiElements from calling it after it is gone.
  if (manager == accountsManager_) accountsManager_ = nullptr;
}

// ---- Table -------------------------------------------------------------------------------------

int KvAccountOrdersStockGuiCtrl::numberOfRowsInTableView(KvTableView& /*table*/) {
  return int(rows_.size());
}

std::optional<double> KvAccountOrdersStockGuiCtrl::heightOfRow(KvTableView& /*table*/, int row) {
  if (row >= 0 && row < rows_.size() && rows_.at(row).isHeader()) return kGroupRowHeight;
  return kOrderRowHeight;
}

// Headers are drawn entirely by their row view, and viewForRow returns null for them. Order rows
// get a plain row view, with the cell from viewForRow as their content. A new view takes the
// identifier it was asked for as its object name.
QWidget* KvAccountOrdersStockGuiCtrl::rowViewForRow(KvTableView& table, int row) {
  if (row >= 0 && row < rows_.size() && rows_.at(row).isHeader()) {
    auto* view = dynamic_cast<KvStdHeaderObjectCellView*>(
        table.osxTableView()->makeRowViewWithIdentifier(kHeaderIdentifier));
    if (!view) {
      view = new KvStdHeaderObjectCellView(QRectF(0, 0, 200, kGroupRowHeight));
      view->setObjectName(kHeaderIdentifier);
      view->setAutoresizingMask(kvp::ViewWidthSizable);
    }
    view->setHeaderObject(rows_.at(row).header);
    return view;
  }
  auto* rowView = dynamic_cast<KvTransactionListRowView*>(
      table.osxTableView()->makeRowViewWithIdentifier(kRowViewIdentifier));
  if (!rowView) {
    rowView = new KvTransactionListRowView(QRectF(0, 0, 200, kOrderRowHeight));
    rowView->setObjectName(kRowViewIdentifier);
  }
  return rowView;
}

QWidget* KvAccountOrdersStockGuiCtrl::viewForRow(KvTableView& table, int row) {
  if (row < 0 || row >= rows_.size() || rows_.at(row).isHeader()) return nullptr;
  const Row& item = rows_.at(row);
  const KvHeldOrder::Kind kind = KvHeldOrder::kindOf(item.order);
  const QString identifier = KvHeldOrder::cellIdentifierOfKind(kind);
  // The first order under a header gets no line above it: with a header at 0, the order at 1 has
  // none and the order at 2 has one.
  const bool separator = row > 0 && !rows_.at(row - 1).isHeader();
  QWidget* reused = table.osxTableView()->makeViewWithIdentifier(identifier);
  // The contact is searched for the two SEPA kinds only. The others pass null on to setContact, so
  // a reused cell is not left with the contact of the row it showed before.
  KvCDContact* contact =
      kind == KvHeldOrder::Kind::SepaStanding || kind == KvHeldOrder::Kind::SepaScheduled
          ? findMatchingContactForIBAN(KvHeldOrder::creditorIBAN(item.order))
          : nullptr;
  // The row number is a valid key only while rows_ stays as it is, and recreateDataObjects clears
  // both together. The iterator is read below before anything else is inserted.
  auto line = kindLines_.constFind(row);
  if (line == kindLines_.constEnd())
    line = kindLines_.insert(row, KvHeldOrder::kindLine(item.order, &rowTexts_));
  if (kind == KvHeldOrder::Kind::Standing || kind == KvHeldOrder::Kind::SepaStanding) {
    // A null result means that there was nothing to reuse or that the view has another type;
    // either way a new cell is made.
    auto* cell = dynamic_cast<KvTableViewCellHidab*>(reused);
    if (!cell) {
      cell = new KvTableViewCellHidab(QRectF(0, 0, 200, 20));
      cell->setObjectName(identifier);
    }
    cell->setContact(contact);
    cell->setOrder(item.order, *line);
    cell->setShowSeperatorAbove(separator);
    return cell;
  }
  if (kind == KvHeldOrder::Kind::Scheduled || kind == KvHeldOrder::Kind::SepaScheduled) {
    auto* cell = dynamic_cast<KvTableViewCellHitub*>(reused);
    if (!cell) {
      cell = new KvTableViewCellHitub(QRectF(0, 0, 200, 20));
      cell->setObjectName(identifier);
    }
    cell->setContact(contact);
    cell->setOrder(item.order, *line);
    cell->setShowSeperatorAbove(separator);
    return cell;
  }
  return nullptr;
}

// A filter runs before the table handles the event, when the selection is still the old one. So
// mouse presses, double clicks and key presses are delivered to the table right here, the new
// selection is read afterwards, and true stops a second delivery.
bool KvAccountOrdersStockGuiCtrl::eventFilter(QObject* watched, QEvent* event) {
  if (!tableView() || watched != tableView()->osxTableView())
    return QObject::eventFilter(watched, event);
  if (event->type() == QEvent::MouseButtonDblClick) {
    // Handling the event may delete the table, and the guard tells whether it still exists.
    // Calling event() directly, not sendEvent, avoids entering this filter again.
    QPointer<QObject> guard(watched);
    watched->event(event);
    if (guard) {
      tableViewSelectionDidChange();
      editSelectedElement();
    }
    return true;
  }
  if (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::KeyPress)
    return QObject::eventFilter(watched, event);
  QPointer<QObject> guard(watched);
  watched->event(event);
  if (guard) tableViewSelectionDidChange();
  return true;
}

void KvAccountOrdersStockGuiCtrl::tableViewSelectionDidChange() {
  const bool none = selectedElements().isEmpty();
  if (deleteButton_) deleteButton_->setVisible(!none);
  if (editButton_) editButton_->setVisible(!none);
  // Showing or hiding buttons changes what the bar has to place, so it is laid out again.
  if (functionBar()) functionBar()->layoutSubviews();
}

// ---- Placeholders and buttons ------------------------------------------------------------------

void KvAccountOrdersStockGuiCtrl::updatePlaceholderLabel() {
  if (!mainView_ || !tableView()) return;
  const auto makeLabel = [this] {
    auto* label = new KvLabel(tableView()->frame().adjusted(20, 20, -20, -20), mainView_);
    label->setAutoresizingMask(kvp::ViewWidthSizable | kvp::ViewHeightSizable);
    label->setLineBreakMode(0);  // wrapped at words
    label->setAlignment(Qt::AlignCenter);
    label->setFont(kvp::FontTable::systemFont(15));
    label->setTextColor(KvColor::kavaroTransactionListDisabledFontColor());
    label->show();
    label->raise();
    return label;
  };
  bool anyProvider = false;
  for (const KvCDAccount* account : accounts_)
    anyProvider |= hbciProviderOfAccount(account) != nullptr;
  // An empty account list gives no cause for the missing-provider text. This block comes first
  // because the one below shows its own text only if this label is absent, so the two never appear
  // together.
  if (anyProvider || accounts_.isEmpty()) {
    if (noOnlineProviderLabel_) delete noOnlineProviderLabel_.data();
  } else {
    if (!noOnlineProviderLabel_) noOnlineProviderLabel_ = makeLabel();
    // The text has room for one name, so with several accounts the first stands for the others.
    const QString title = accounts_.first()->title().isEmpty() ? kvp::tr("_ACCOUNT_WITHOUT_TITLE")
                                                               : accounts_.first()->title();
    noOnlineProviderLabel()->setText(
        kvp::tr("_NO_ACCOUNT_HBCI_PROVIDER_INFO").replace(QStringLiteral("%@"), title));
  }
  if (rows_.isEmpty() && !noOnlineProviderLabel_) {
    if (!noEntriesLabel_) noEntriesLabel_ = makeLabel();
    bool maybeNotLoaded = false;
    for (KvCDAccount* account : accounts_) {
      // Accounts that support none of the list jobs are passed over, since loading could not bring
      // them any orders.
      if (!isRelevantGetStocksJobSupportedForAccount(account)) continue;
      for (int k = 0; k < KvHeldOrder::kKindCount; ++k) {
        const std::optional<QVariantList>* cache =
            KvHeldOrder::cacheOfAccount(account, KvHeldOrder::Kind(k));
        // A cache without a value was never loaded, while an empty list was loaded and held no
        // orders. Only the first case adds the hint that orders may still be missing.
        if (cache && !*cache) maybeNotLoaded = true;
      }
    }
    QString text = kvp::tr("_NO_ORDERS_FOUND");
    if (maybeNotLoaded)
      text = QStringLiteral("%1\n\n%2").arg(text, kvp::tr("_MAYBE_STOCK_ORDERS_NOT_LOADED"));
    noEntriesLabel()->setText(text);
  } else if (noEntriesLabel_) {
    delete noEntriesLabel_.data();
  }
}

bool KvAccountOrdersStockGuiCtrl::isRelevantGetStocksJobSupportedForAccount(
    KvCDAccount* account) const {
  if (!account || !online_) return false;
  // One supported job is enough. An account whose bank offers HKCDB but none of the others still
  // counts as loadable.
  for (const char* job : {"HKCDB", "HKCSB", "HKDAB", "HKTUB"})
    if (online_->isHBCIJobSupportedForAccount(QString::fromLatin1(job), account)) return true;
  return false;
}

void KvAccountOrdersStockGuiCtrl::updateFunctionBar() {
  if (!functionBar() || !online_ || !addButton_) return;
  // A single account supporting one of these jobs is enough to show the add button. Without
  // accounts it is hidden.
  bool creating = false;
  for (KvCDAccount* account : accounts_)
    for (const char* job : {"HKCDE", "HKCSE", "HKDAE", "HKTUE"})
      creating |= online_->isHBCIJobSupportedForAccount(QString::fromLatin1(job), account);
  addButton_->setVisible(creating);
  functionBar()->layoutSubviews();
}

void KvAccountOrdersStockGuiCtrl::updateOnlineSyncButton() {
  if (!syncButton_ || !online_) return;
  // One importing account keeps the icon turning. The liveness check is needed because this runs
  // 100 ms after the notification, when an account may have been deleted.
  bool importing = false;
  for (KvCDAccount* account : accounts_)
    importing |= isLive(account) && online_->isImportingForAccount(account);
  if (importing)
    syncButton_->startRotationOfImageView();
  else
    syncButton_->stopRotationOfImageView();
}

// ---- Loading -----------------------------------------------------------------------------------

QWidget* KvAccountOrdersStockGuiCtrl::window() const {
  // QWidget::window() returns the widget itself when it has no parent window. That case means the
  // pane is not placed anywhere, so the active work window is used.
  return mainView_ && mainView_->window() != mainView_.data() ? mainView_->window()
                                                              : KvWorkWindow::active();
}

void KvAccountOrdersStockGuiCtrl::presentError(const KvErrorPtr& error) {
  // Accepting null lets callers pass on their error variable without a check. A handler that has
  // been set replaces the database's display, and with neither of them the error is dropped.
  if (!error) return;
  if (presentErrorHandler_)
    presentErrorHandler_(error);
  else if (openDatabaseManager_)
    openDatabaseManager_->presentError(error);
}

bool KvAccountOrdersStockGuiCtrl::pinForAccount(KvCDAccount* account,
                                                std::function<void(const QString&)> answer,
                                                std::function<void()> cancelled,
                                                KvErrorPtr* error) {
  KvCDHBCIProvider* provider = hbciProviderOfAccount(account);
  // On this path neither callback runs and error is left untouched; false is the only sign that
  // nothing was asked.
  if (!provider || !online_) return false;
  return online_->askPinForProvider(provider, mainView_ ? window() : nullptr, this,
                                    std::move(answer), std::move(cancelled), error);
}

void KvAccountOrdersStockGuiCtrl::autoLoadOrders() {
  // The loop only finds out whether there is an account with a provider. One call is enough
  // because updateOrders goes through the whole list itself, and passing true spares accounts that
  // already have a list.
  for (const KvCDAccount* account : accounts_) {
    if (hbciProviderOfAccount(account)) {
      updateOrders(true);
      return;
    }
  }
}

void KvAccountOrdersStockGuiCtrl::updateOrders(bool onlyMissing) {
  dropGoneAccounts();
  if (accounts_.isEmpty() || !online_) return;
  QList<KvCDAccount*> load;
  for (KvCDAccount* account : accounts_) {
    if (!hbciProviderOfAccount(account) || !isRelevantGetStocksJobSupportedForAccount(account))
      continue;
    // A single loaded list of any kind, even an empty one, counts as loaded. An account with an
    // empty standing-order list is therefore skipped here, while the sync button still reloads it.
    if (onlyMissing) {
      bool anyCache = false;
      for (int k = 0; k < KvHeldOrder::kKindCount; ++k) {
        const std::optional<QVariantList>* cache =
            KvHeldOrder::cacheOfAccount(account, KvHeldOrder::Kind(k));
        anyCache |= cache && cache->has_value();
      }
      if (anyCache) continue;
    }
    load << account;
  }
  if (!load.isEmpty()) askPinForNextAccount(load);
}

// Takes the list by value and shortens it by one per step: for A, B and C it asks for A and keeps
// B and C in the answer callback, which passes them on. This way there is never more than one PIN
// request open from this chain.
void KvAccountOrdersStockGuiCtrl::askPinForNextAccount(QList<KvCDAccount*> accounts) {
  if (accounts.isEmpty()) return;
  KvCDAccount* account = accounts.takeFirst();
  // The answer can arrive after the controller or the account is gone, so the callback checks both
  // before it uses either of them.
  const QPointer<KvAccountOrdersStockGuiCtrl> self(this);
  KvErrorPtr error;
  // Cancelling runs the empty callback, so the accounts still waiting are not asked either.
  pinForAccount(
      account,
      [self, account, accounts](const QString& secret) {
        QString pin = secret;
        if (!self || !isLive(account)) {
          kvp::SecureBuffer::wipe(pin);
          return;
        }
        KvCDHBCIProvider* provider = self->hbciProviderOfAccount(account);
        // Without a provider the value is -1, which fits neither accepted case and ends the chain.
        // An invalid QVariant reads as 0 and so needs a PIN, whereas 1 goes on even with an empty
        // one.
        const qint64 medium =
            provider ? provider->valueForKey(QStringLiteral("hbci_medium")).toLongLong() : -1;
        // A cancelled or empty PIN of a PIN/TAN access ends the chain.
        if (!((medium == 0 && !pin.isEmpty()) || medium == 1)) {
          kvp::SecureBuffer::wipe(pin);
          return;
        }
        KvErrorPtr startError;
        // The PIN is wiped as soon as the start call returns, before an error is shown or the next
        // request opens. A failed start is reported but does not end the chain; the next account
        // is still asked.
        self->online_->startAccountOrdersSyncForPinError(account, pin, &startError);
        kvp::SecureBuffer::wipe(pin);
        self->presentError(startError);
        self->askPinForNextAccount(accounts);
      },
      [] {}, &error);
  presentError(error);
}

// ---- Adding and editing ------------------------------------------------------------------------

void KvAccountOrdersStockGuiCtrl::addButtonAction() {
  // The payment window needs an account to start from, and with several selected it is given the
  // first.
  if (accounts_.isEmpty()) return;
  KvTransactionListOnlineServices::installed()->showTransferGui(openDatabaseManager_,
                                                                accounts_.first(), nullptr);
}

void KvAccountOrdersStockGuiCtrl::editSelectedElement() {
  // The selected row may be a header. Its order is empty, so editOrderElement stops at its first
  // check and nothing opens.
  const QList<Row> selected = selectedElements();
  if (!selected.isEmpty()) editOrderElement(selected.first().order);
}

void KvAccountOrdersStockGuiCtrl::editOrderElement(const KvTransactionListHeldOrder& order) {
  if (!KvHeldOrder::isOrder(order)) return;
  // The account is looked up again in the current caches, so an order no longer held there opens
  // no window.
  KvCDAccount* account = accountForObject(order);
  if (!account) return;
  KvTransactionListOnlineServices::installed()->showTransferGuiEditingOrder(openDatabaseManager_,
                                                                            account, order);
}
