/*
 * Runs the common part of the stock record lists: function bar, table, selection and an optional
 * inspector. Derived classes call buildGui from their constructor, hand over records through
 * setRecords and answer hooks for cells, dates, deletion and inspection. Row 0 is the header, so
 * the record at index i stands in row i + 1, and -1 means no selection. User events and selectRow
 * both end in tableViewSelectionDidChange, which brings buttons, cell styles and inspector in
 * line. Stock and records are not owned, so manager reports and actions first drop those that are
 * gone.
 */
#include "KvStockGeneralListGuiCtrl.h"

#include "KvAmountEditorView.h"
#include "KvDateTextView.h"
#include "KvTextField.h"
#include "KvTimeGuiCtrl.h"
#include <QtCore/QEvent>

#include <algorithm>
#include <utility>
#include <vector>

#include "Calendar.h"
#include "KvCDStock.h"
#include "KvCOpenDatabaseManager.h"
#include "KvCStockManager.h"
#include "KvDetailPaneContainerView.h"
#include "KvFunctionBar.h"
#include "KvFunctionBarButton.h"
#include "KvHelper.h"
#include "KvOsxTableView.h"
#include "KvSidePaneWidth.h"
#include "KvStockBuyTableCell.h"
#include "KvStockGuiCtrl.h"
#include "KvStockTableViewHeader.h"
#include "KvTableView.h"
#include "KvTransactionListRowView.h"
#include "KvView.h"
#include "NotificationCenter.h"
#include "SVGData.h"

namespace {

// The identifiers serve as object names of new views and as keys when the table is asked for one
// to reuse.
const QString kRowViewIdentifier = QStringLiteral("selectionRowView");
const QString kHeaderIdentifier = QStringLiteral("StockEntryHeaderView");

bool isLive(const kvp::ManagedObject* object) {
  // A record counts as live while it is not deleted and still belongs to a context; lists and
  // actions rely on this test.
  return object && !object->isDeleted() && object->managedObjectContext();
}

std::shared_ptr<SVGData> icon(const char* name, const KvColor& fill, bool greyBorder) {
  const std::shared_ptr<SVGData> shared =
      SVGData::svgNamed(QStringLiteral("svg/") + QString::fromLatin1(name));
  if (!shared) return nullptr;
  // The image comes from a shared source, so it is copied before its colours are set; otherwise
  // other users of the same icon would change too.
  std::shared_ptr<SVGData> svg = shared->copyWithZone();
  svg->setMainColor(fill.systemColor());
  if (greyBorder) svg->setBorderColor(KvColor::grayColor().systemColor());
  return svg;
}

}  // namespace

KvStockGeneralListGuiCtrl::KvStockGeneralListGuiCtrl(KvStockGuiCtrl* mainGuiCtrl, KvCDStock* stock)
    : mainGuiCtrl_(mainGuiCtrl), currentStock_(stock) {
  // Without a main controller both manager pointers stay unset here. The views are not built yet,
  // since virtual calls from this constructor would not reach the derived class.
  if (mainGuiCtrl_) {
    databaseManager_ = mainGuiCtrl_->openDatabaseManager();
    stockManager_ = mainGuiCtrl_->stockManager();
  }
}

KvStockGeneralListGuiCtrl::~KvStockGeneralListGuiCtrl() {
  if (tableView_) {
    // The table outlives this block by a few lines; it must not ask a half-destroyed list for rows
    // or send it events.
    tableView_->setDataSource(nullptr);
    tableView_->osxTableView()->removeEventFilter(this);
  }
  // The pointer is null if the view was already deleted elsewhere, for example along with its
  // parent; then nothing is left to do.
  if (contentView_) {
    contentView_->setViewDelegate(nullptr);
    // The inspector leaves the stock manager's registry as it goes.
    delete contentView_.data();
  }
  tableViewContents_.clear();
}

QWidget* KvStockGeneralListGuiCtrl::sectionContentView() const { return contentView_.data(); }

void KvStockGeneralListGuiCtrl::buildGui() {
  contentView_ = new KvView(QRectF(0, 0, 100, 100));
  contentView_->setBackgroundColor(KvColor::kavaroBackgroundColor());
  contentView_->setViewDelegate(this);
  const double barHeight = KvStockGuiCtrl::functionBarHeight();
  functionBar_ = new KvFunctionBar(QRectF(0, 0, 100, barHeight), contentView_.data());
  functionBar_->setBarStyle(3);
  functionBar_->setAutoHideBar(false);
  functionBar_->show();
  // The text colour reads on the bar in the light and the dark theme (black did not on the dark).
  const KvColor ink = KvColor::kavaroMainFontColor();
  syncButton_ = functionBar_->addLeftBarButtonWithSVGData(
      icon("sync.svg", ink, true), this, KvStockGuiCtrl::reloadStockQuotesActionName(),
      [this](const QVariant&) { reloadStockQuotes(syncButton_); });
  addStockItemButton_ = functionBar_->addLeftBarButtonWithSVGData(
      icon("add.svg", ink, false), this, QStringLiteral("addStockItemAction"),
      [this](const QVariant&) { addStockItemAction(); });
  deleteStockItemButton_ = functionBar_->addLeftBarButtonWithSVGData(
      icon("delete.svg", ink, false), this, QStringLiteral("removeStockItemAction"),
      [this](const QVariant&) { removeStockItemAction(); });
  // Stays disabled and hidden until tableViewSelectionDidChange finds a selected record.
  deleteStockItemButton_->setEnabled(false);
  deleteStockItemButton_->hide();
  settingsButton_ = functionBar_->addRightBarButtonWithSVGData(
      icon("analyser_settings.svg", KvColor::kavaroMainFontColor(), true), this,
      KvStockGuiCtrl::showStockSettingsActionName(),
      [this](const QVariant&) { showStockSettings(settingsButton_); });
  // Drawn in the text colour of the theme they were made in: a theme change draws them again,
  // or they would fade away on the new bar. The observer goes with the bar.
  kvp::NotificationCenter::defaultCenter().addObserver(
      KvColor::themeChangedNotification(), nullptr,
      [bar = functionBar_](const kvp::Notification&) {
        const KvColor ink = KvColor::kavaroMainFontColor();
        // The bar finds its buttons by action name, so these must match the names the buttons were
        // added with above.
        for (const QString& action :
             {KvStockGuiCtrl::reloadStockQuotesActionName(), QStringLiteral("addStockItemAction"),
              QStringLiteral("removeStockItemAction")})
          bar->changeLeftBarButtonSVGIconColorWithActionToColor(action, ink);
        bar->changeRightBarButtonSVGIconColorWithActionToColor(
            KvStockGuiCtrl::showStockSettingsActionName(), ink);
      },
      functionBar_);
  tableView_ = new KvTableView(QRectF(0, 0, 100, 100), contentView_.data());
  tableView_->setDataSource(this);
  // The inspector and the delete action work on one record at a time.
  tableView_->osxTableView()->setAllowsMultipleSelection(false);
  // Lets eventFilter follow clicks and keys in the inner table.
  tableView_->osxTableView()->installEventFilter(this);
  const KvColor background =
      KvColor::colorWithName(QStringLiteral("kavaroTransactionListBackgroundColor"));
  QPalette palette = tableView_->viewport()->palette();
  palette.setColor(QPalette::Base, background.systemColor());
  palette.setColor(QPalette::Window, background.systemColor());
  tableView_->viewport()->setPalette(palette);
  tableView_->viewport()->setAutoFillBackground(true);
  tableView_->setScrollerBackgroundColor(
      KvColor::colorWithName(QStringLiteral("kavaroOrganizerBorderColor")).colorWithNewAlpha(0.4));
  tableView_->show();
  // A first setting only; updateStockKeyPath decides again and also asks for a symbol.
  if (stockManager_ && !stockManager_->dataSourceIsSyncableOfStock(currentStock_))
    syncButton_->hide();
}

void KvStockGeneralListGuiCtrl::setStock(KvCDStock* stock) {
  currentStock_ = stock;
  // The virtual call makes the derived list read its records anew. The key path names the relation
  // to read: "stock_entries" for the list whose titles follow the width, "buys" otherwise.
  updateStockKeyPath(
      stock, headerTitlesFollowWidth() ? QStringLiteral("stock_entries") : QStringLiteral("buys"));
}

bool KvStockGeneralListGuiCtrl::showStockSettings(QObject* /*sender*/) {
  // The settings are anchored at this list's own button, whoever sent the request.
  if (mainGuiCtrl_) mainGuiCtrl_->showStockSettings(settingsButton_);
  return true;
}

void KvStockGeneralListGuiCtrl::reloadStockQuotes(QObject* sender) {
  // A dropped stock leaves currentStock_ null, so the check runs before the pointer is used.
  if (dropGoneObjects() || !currentStock_) return;
  // The sender may be something other than a bar button, or null; the refresh then runs without
  // the rotation.
  if (auto* button = dynamic_cast<KvFunctionBarButton*>(sender))
    button->startRotationOfImageViewForDuration(0.5);
  if (stockManager_) stockManager_->refreshRecentStockDataFromDataSource(currentStock_);
}

// ---- Records --------------------------------------------------------------------------------

bool KvStockGeneralListGuiCtrl::dayOrderLess(const QDateTime& a, const QDateTime& b) {
  // An undated record comes before a dated one. Two undated ones are equal, so neither is less
  // than the other, as sorting requires.
  if (!a.isValid() || !b.isValid()) return !a.isValid() && b.isValid();
  // Times within one day do not count; such records compare as equal.
  if (KvHelper::helper()->sameDateDate2(a, b)) return false;
  // The later date is the lesser one, which puts the newest day on top.
  return a > b;
}

void KvStockGeneralListGuiCtrl::sortRecordsByDay() {
  // The day order of dayOrderLess, with each record's calendar day worked out once: the day
  // as a number (-1 without a date), larger first, undated on top, equal days kept in order.
  const kvp::Calendar& calendar = KvHelper::helper()->gregorian_calendar();
  std::vector<std::pair<qint64, kvp::ManagedObject*>> keyed;
  keyed.reserve(size_t(tableViewContents_.size()));
  for (kvp::ManagedObject* record : tableViewContents_) {
    const QDateTime date = dateOfRecord(record);
    qint64 day = -1;
    if (date.isValid()) {
      const auto c = calendar.components(date);
      // Packs the day into one comparable number: 15 March 2024 becomes 20240315. Month and day
      // together stay below 10000, so the year decides first.
      day = qint64(c.year) * 10000 + c.month * 100 + c.day;
    }
    keyed.emplace_back(day, record);
  }
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
    // Keys 20240314, -1 and 20240315 end up as -1, 20240315, 20240314. Two keys of -1 are equal
    // and keep their order.
    if (a.first < 0 || b.first < 0) return a.first < 0 && b.first >= 0;
    return a.first > b.first;
  });
  for (qsizetype i = 0; i < tableViewContents_.size(); ++i)
    tableViewContents_[i] = keyed[size_t(i)].second;
}

void KvStockGeneralListGuiCtrl::setRecords(QList<kvp::ManagedObject*> records, bool dayOrder) {
  // The selection is remembered as an object before the list is replaced, since its row number may
  // mean another record afterwards.
  const int row = selectedRow();
  kvp::ManagedObject* selected =
      row >= 1 && row <= tableViewContents_.size() ? tableViewContents_.at(row - 1) : nullptr;
  records.removeIf([](const kvp::ManagedObject* record) { return !isLive(record); });
  tableViewContents_ = std::move(records);
  // From now on the table shows the header row, even if the list is empty.
  recordsSet_ = true;
  if (dayOrder) sortRecordsByDay();
  // The manager reports a changed record's stock as well: a record that moved keeps its
  // selection, so the inspector never jumps to the record now standing in its old row.
  const qsizetype index = selected ? tableViewContents_.indexOf(selected) : -1;
  // Without a selected record that is still listed, the row number is kept instead: if the record
  // in row 3 is gone, the one now in row 3 is selected, if there is one.
  if (index < 0 || !tableView_) {
    reloadTableViewDataAndPreserveSelection();
    return;
  }
  tableView_->reloadData();
  selectRow(int(index) + 1);
}

int KvStockGeneralListGuiCtrl::selectedRow() const {
  if (!tableView_) return -1;
  const int row = tableView_->osxTableView()->selectedRow();
  // The header row counts as no selection, so callers get a record's row or -1.
  return row >= 1 ? row : -1;
}

void KvStockGeneralListGuiCtrl::selectRow(int row) {
  if (!tableView_) return;
  // A row outside the records, such as -1 or the header's 0, clears the selection.
  if (row >= 1 && row <= tableViewContents_.size())
    tableView_->osxTableView()->selectRowIndexes({row}, false);
  else
    tableView_->osxTableView()->selectRowIndexes({}, false);
  // Called directly so that buttons and inspector follow a selection made in code as well as one
  // made by the user.
  tableViewSelectionDidChange();
}

void KvStockGeneralListGuiCtrl::reloadTableViewDataAndPreserveSelection() {
  if (!tableView_) return;
  const int row = selectedRow();
  tableView_->reloadData();
  // Keeps the row number, not the record, which fits reloads that leave the order unchanged. If
  // the list has become shorter than that row, nothing is selected.
  selectRow(row >= 1 && row <= tableViewContents_.size() ? row : -1);
}

void KvStockGeneralListGuiCtrl::resortAndReloadTableViewDataAndPreserveSelection(bool reselect) {
  const int row = selectedRow();
  // Sorting moves rows, so the record itself is remembered and looked up again afterwards.
  kvp::ManagedObject* selected =
      row >= 1 && row <= tableViewContents_.size() ? tableViewContents_.at(row - 1) : nullptr;
  sortRecordsByDay();
  if (!tableView_) return;
  tableView_->reloadData();
  if (reselect) {
    const qsizetype index = selected ? tableViewContents_.indexOf(selected) : -1;
    selectRow(index >= 0 ? int(index) + 1 : -1);
  } else {
    // Without reselecting, the table's selection stays as the reload left it and the inspector is
    // not told; just the cell styles are matched to it.
    refreshSelectionStyles();
  }
}

void KvStockGeneralListGuiCtrl::addRecordAndSelect(kvp::ManagedObject* record) {
  // The manager's report has reloaded the list by now: find the new record's row.
  const qsizetype index = record ? tableViewContents_.indexOf(record) : -1;
  if (index >= 0) {
    selectRow(int(index) + 1);
    tableView_->osxTableView()->scrollRowToVisible(int(index) + 1);
  }
}

void KvStockGeneralListGuiCtrl::removeStockItemAction() {
  if (dropGoneObjects() || !stockManager_) return;
  // The row is read before deleting, because the manager's report may reload the list during the
  // call below.
  const int row = selectedRow();
  if (row < 1 || row > tableViewContents_.size()) return;
  if (!deleteRecord(tableViewContents_.at(row - 1))) return;
  if (!tableViewContents_.isEmpty())
    selectRow(std::min<int>(std::max(row - 1, 1), int(tableViewContents_.size())));
  else
    selectRow(-1);
}

// ---- Selection ------------------------------------------------------------------------------

bool KvStockGeneralListGuiCtrl::eventFilter(QObject* watched, QEvent* event) {
  // Events other than mouse presses and keys, or from other objects, take the normal path.
  if (!tableView_ || watched != tableView_->osxTableView() ||
      (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::KeyPress))
    return QObject::eventFilter(watched, event);
  // The table acts first; the list then follows its selection.
  QPointer<QObject> guard(watched);
  // Calling event() directly does not pass through event filters again, so this does not recurse.
  // Returning true below stops Qt from delivering the event a second time.
  watched->event(event);
  if (guard) tableViewSelectionDidChange();
  return true;
}

void KvStockGeneralListGuiCtrl::tableViewSelectionDidChange() {
  if (!tableView_) return;
  KvOsxTableView* inner = tableView_->osxTableView();
  // The header cannot be selected: a click on row 0 clears the selection instead.
  if (inner->selectedRowIndexes().count(0)) inner->selectRowIndexes({}, false);
  const int row = selectedRow();
  const bool selected = row >= 1 && row <= tableViewContents_.size();
  deleteStockItemButton_->setEnabled(selected);
  // A hidden add button marks a list that may not be edited, so delete stays hidden there despite
  // a selection.
  deleteStockItemButton_->setVisible(selected && !addStockItemButton_->isHidden());
  refreshSelectionStyles();
  // Null tells the derived class to empty its inspector.
  inspectRecord(selected ? tableViewContents_.at(row - 1) : nullptr);
}

void KvStockGeneralListGuiCtrl::applySelection(QWidget* cell, bool selected) const {
  // The cell kinds share no common selection interface here, so each is tried in turn; another
  // kind, or null, is left alone.
  if (auto* header = dynamic_cast<KvStockTableViewHeader*>(cell))
    header->setSelected(selected);
  else if (auto* buy = dynamic_cast<KvStockBuyTableCell*>(cell))
    buy->setSelected(selected);
}

void KvStockGeneralListGuiCtrl::refreshSelectionStyles() {
  if (!tableView_) return;
  KvOsxTableView* inner = tableView_->osxTableView();
  const int selected = inner->selectedRow();
  // Starts at 1 to leave out the header. Rows without a view at the moment are skipped; viewForRow
  // styles them when they are made.
  for (int row = 1; row <= tableViewContents_.size(); ++row)
    if (QWidget* cell = inner->viewAtRow(row)) applySelection(cell, row == selected);
}

// ---- Inspector ------------------------------------------------------------------------------

void KvStockGeneralListGuiCtrl::setInspector(KvDetailPaneContainerView* inspector) {
  // One inspector at a time: dropInspector has to run before another can be set.
  if (!contentView_ || inspectorGuiCtrl_) return;
  inspectorBorder_ = new KvView(QRectF(0, 0, 1, 100), contentView_.data());
  inspectorBorder_->setBackgroundColor(
      KvColor::colorWithName(QStringLiteral("kavaroOrganizerBorderColor")));
  inspectorBorder_->show();
  inspectorGuiCtrl_ = inspector;
  inspectorGuiCtrl_->setParent(contentView_.data());
  // Qt hides a widget when its parent changes, so it must be shown after setParent.
  inspectorGuiCtrl_->show();
}

void KvStockGeneralListGuiCtrl::dropInspector() {
  // The inspector leaves the stock manager's registry as it goes.
  delete inspectorGuiCtrl_;
  // Cleared at once, because layout and the derived lists read this pointer to tell whether an
  // inspector is present. Dropping twice does no harm.
  inspectorGuiCtrl_ = nullptr;
  delete inspectorBorder_;
  inspectorBorder_ = nullptr;
}

// ---- Layout ---------------------------------------------------------------------------------

void KvStockGeneralListGuiCtrl::viewFrameDidChangeFrame(KvView& view, const QRectF& /*frame*/) {
  // Frame changes of other views do not start a layout.
  if (&view == contentView_.data()) layoutContentView();
}

void KvStockGeneralListGuiCtrl::layoutContentView() {
  if (!contentView_) return;
  const double B = contentView_->bounds().width(), H = contentView_->bounds().height();
  const double f =
      functionBar_ && !functionBar_->isHidden() ? KvStockGuiCtrl::functionBarHeight() : 0;
  // On a narrow pane (a small screen) the inspector gives way rather than push the list out.
  const double i =
      inspectorGuiCtrl_ ? KvSidePaneWidth::besideList(B, kInspectorWidth, kListMinimumWidth) : 0;
  const double d = inspectorBorder_ ? 1 : 0;
  if (inspectorGuiCtrl_) inspectorGuiCtrl_->setFrame(QRectF(B - i, 0, i, H));
  if (inspectorBorder_) inspectorBorder_->setFrame(QRectF(B - i - 1, 0, 1, H));
  if (functionBar_) functionBar_->setFrame(QRectF(0, H - f, B - i - d, f));
  // Kept before the new frame is set, so a derived list can compare the old and new widths and
  // reload when its columns change.
  oldTableViewFrame_ = tableView_->frame();
  // The list takes what inspector and border leave: with B = 1000, i = 280 and d = 1 it is 719
  // wide, and the bar gets the same width.
  tableView_->setFrame(QRectF(0, 0, B - i - d, H - f));
}

// ---- Manager reports ------------------------------------------------------------------------

bool KvStockGeneralListGuiCtrl::dropGoneObjects() {
  bool dropped = false;
  if (currentStock_ && !isLive(currentStock_)) {
    currentStock_ = nullptr;
    dropped = true;
  }
  const qsizetype before = tableViewContents_.size();
  // Records are checked apart from the stock, as they can be deleted while the stock lives on.
  tableViewContents_.removeIf([](const kvp::ManagedObject* record) { return !isLive(record); });
  if (tableViewContents_.size() != before) dropped = true;
  // Row numbers no longer match the removed records, so the table is reloaded and the selection
  // cleared, which also empties the inspector.
  if (dropped && tableView_) {
    tableView_->reloadData();
    selectRow(-1);
  }
  // True tells callers that the state just changed under them; many stop there.
  return dropped;
}

void KvStockGeneralListGuiCtrl::updateStockKeyPath(KvCDStock* stock, const QString& /*keyPath*/) {
  dropGoneObjects();
  // The call above may have cleared currentStock_, in which case a report about that stock ends
  // here.
  if (!stock || stock != currentStock_ || !syncButton_) return;
  // A quote refresh needs both a data source that can sync and a symbol to ask for.
  syncButton_->setVisible(stockManager_ && stockManager_->dataSourceIsSyncableOfStock(stock) &&
                          !stock->symbol().isEmpty());
}

void KvStockGeneralListGuiCtrl::stockManagerWillDeallocate(KvCStockManager* manager) {
  // Methods that use the manager test this pointer, so they do nothing once it has gone.
  if (manager == stockManager_) stockManager_ = nullptr;
}

// ---- Table ----------------------------------------------------------------------------------

int KvStockGeneralListGuiCtrl::numberOfRowsInTableView(KvTableView& /*table*/) {
  // Before the first setRecords there are no rows at all; an empty list afterwards has 1 row, the
  // header, and 5 records make 6.
  return recordsSet_ ? int(tableViewContents_.size()) + 1 : 0;
}

QWidget* KvStockGeneralListGuiCtrl::viewForRow(KvTableView& table, int row) {
  if (row == 0) {
    auto* header = dynamic_cast<KvStockTableViewHeader*>(
        table.osxTableView()->makeViewWithIdentifier(kHeaderIdentifier));
    const bool made = !header;
    if (made) {
      header = new KvStockTableViewHeader(QRectF(0, 0, 200, 20));
      header->setObjectName(kHeaderIdentifier);
      header->setRowBackgroundColor(KvColor::kavaroBackgroundColor());
    }
    // A reused header keeps its titles unless they depend on the width, where the number of
    // columns may have changed since.
    if (made || headerTitlesFollowWidth()) header->setTitleArray(headerTitleArray());
    return header;
  }
  // A row beyond the records gets no view, which keeps the cell hook from reading outside the
  // list.
  if (row < 1 || row > tableViewContents_.size()) return nullptr;
  QWidget* cell = stockListRowItemCellViewForRow(row);
  // A reused cell may still carry the look of the row it showed before, so the style is set both
  // ways.
  applySelection(cell, table.osxTableView()->selectedRow() == row);
  return cell;
}

QWidget* KvStockGeneralListGuiCtrl::rowViewForRow(KvTableView& table, int /*row*/) {
  auto* rowView = dynamic_cast<KvTransactionListRowView*>(
      table.osxTableView()->makeRowViewWithIdentifier(kRowViewIdentifier));
  // The size is just a starting value for a new row view; reused ones come back as they are.
  if (!rowView) {
    rowView = new KvTransactionListRowView(QRectF(0, 0, 200, kRowHeight));
    rowView->setObjectName(kRowViewIdentifier);
  }
  return rowView;
}
