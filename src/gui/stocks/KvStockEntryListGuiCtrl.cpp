/*
 * Supplies the price-record side of the shared stock list: the base class runs table, selection
 * and reloads, while the overrides here give titles, cells, dates, deletion and the inspector's
 * record. Records enter through setStockEntries, which leaves filtering and sorting to the base. A
 * data source of 0 makes the list editable, another value makes it read-only. Manager reports lead
 * to a fresh read of the records, a resort or a plain reload, depending on the key path.
 */
#include "KvStockEntryListGuiCtrl.h"

#include "KvAmountEditorView.h"
#include "KvDateTextView.h"
#include "KvTextField.h"
#include "KvTimeGuiCtrl.h"
#include "FontTable.h"
#include "KvCDStock.h"
#include "KvCDStockEntry.h"
#include "KvCDateFormatter.h"
#include "KvCNumberFormatter.h"
#include "KvCStockManager.h"
#include "KvFunctionBarButton.h"
#include "KvLabel.h"
#include "KvOsxTableView.h"
#include "KvStockEntryPaneGuiCtrl.h"
#include "KvStockTableViewHeader.h"
#include "KvTableColumn.h"
#include "KvTableView.h"
#include "Localization.h"

#include <algorithm>

namespace {

const QString kEntryCellIdentifier = QStringLiteral("StockEntryView");
constexpr int kTruncateTail = 4;

// NaN marks a value that was not entered; it gives an empty cell instead of a number.
QString numberText(const kvp::Decimal& value) {
  return value.isNaN() ? QString()
                       : KvCNumberFormatter::standardNumberFormatter()->stringFromNumber(value);
}

}  // namespace

KvStockEntryListGuiCtrl::KvStockEntryListGuiCtrl(KvStockGuiCtrl* mainGuiCtrl, KvCDStock* stock)
    : KvStockGeneralListGuiCtrl(mainGuiCtrl, stock) {
  // The table and buttons must exist before the calls below use them.
  buildGui();
  // The qualified call sets the sync button but skips this class's override, which would apply the
  // edit rule before the records are loaded. It can also clear currentStock_ if the stock is gone,
  // hence the test that follows.
  KvStockGeneralListGuiCtrl::updateStockKeyPath(stock, QString());
  if (currentStock_) setStockEntries(currentStock_->stock_entries());
  updateGuiFromStock();
  // A read-only stock gets no inspector, so updateGuiFromStock does no layout for it; this call
  // covers that case.
  layoutContentView();
}

KvStockEntryListGuiCtrl::~KvStockEntryListGuiCtrl() {
  // Leaves the manager's registry before the base destructor deletes the inspector together with
  // the content view.
  if (KvStockEntryInspectorGuiCtrl* inspector = entryInspector())
    inspector->setStockManager(nullptr);
}

KvStockEntryInspectorGuiCtrl* KvStockEntryListGuiCtrl::entryInspector() const {
  return dynamic_cast<KvStockEntryInspectorGuiCtrl*>(inspectorGuiCtrl_);
}

int KvStockEntryListGuiCtrl::columnsForWidth(double width) {
  // Both limits are inclusive: 479 gives 3 columns, 480 gives 5 and 600 gives 6. Low and high
  // appear together, so 4 does not occur.
  return width >= kSixColumnsWidth ? 6 : width >= kFiveColumnsWidth ? 5 : 3;
}

int KvStockEntryListGuiCtrl::columnCount() const {
  return columnsForWidth(tableView_ ? tableView_->frame().width() : 0);
}

void KvStockEntryListGuiCtrl::setStockEntries(const QList<KvCDStockEntry*>& entries) {
  setRecords(QList<kvp::ManagedObject*>(entries.begin(), entries.end()), true);
}

void KvStockEntryListGuiCtrl::updateGuiFromStock() {
  if (!currentStock_ || !tableView_) return;
  const bool hadInspector = inspectorGuiCtrl_ != nullptr;
  if (currentStock_->datasource() != 0) {
    dropInspector();
    // Cleared on the inner table, not through selectRow, so the cells' selected look has to be
    // refreshed separately below.
    tableView_->osxTableView()->selectRowIndexes({}, false);
    tableView_->setEnabled(false);
    addStockItemButton_->hide();
    deleteStockItemButton_->hide();
    refreshSelectionStyles();
  } else {
    // An existing inspector is kept, so repeated reports do not throw away the fields in use.
    if (!inspectorGuiCtrl_) {
      auto* inspector = new KvStockEntryInspectorGuiCtrl(QRectF(0, 0, kInspectorWidth, 100));
      inspector->setStockManager(stockManager_);
      setInspector(inspector);
    }
    tableView_->setEnabled(true);
    addStockItemButton_->show();
    deleteStockItemButton_->setVisible(selectedRow() >= 1);
  }
  // The list's width changes when the inspector comes or goes. A new inspector is empty until the
  // selection is handed to it again.
  if (hadInspector != (inspectorGuiCtrl_ != nullptr)) {
    layoutContentView();
    if (inspectorGuiCtrl_) tableViewSelectionDidChange();
  }
}

QStringList KvStockEntryListGuiCtrl::headerTitleArray() const {
  QStringList titles{kvp::tr("_DATE"), kvp::tr("_STOCK_OPENING_PRICE"),
                     kvp::tr("_STOCK_CLOSING_PRICE")};
  const int columns = columnCount();
  if (columns >= 5) titles << kvp::tr("_STOCK_LOW_PRICE") << kvp::tr("_STOCK_HIGH_PRICE");
  if (columns >= 6) titles << kvp::tr("_STOCK_VOLUME");
  return titles;
}

QWidget* KvStockEntryListGuiCtrl::stockListRowItemCellViewForRow(int row) {
  auto* cell = dynamic_cast<KvStockTableViewHeader*>(
      tableView_->osxTableView()->makeViewWithIdentifier(kEntryCellIdentifier));
  if (!cell) {
    // Made at the size the table gives it, so its labels are not laid out a second time.
    const KvOsxTableView* table = tableView_->osxTableView();
    const QSizeF spacing = table->intercellSpacing();
    const double width =
        table->tableColumns().empty() ? 200 : table->tableColumns().front()->width();
    cell = new KvStockTableViewHeader(
        QRectF(0, 0, width, std::max(0.0, kRowHeight - spacing.height())));
    cell->setObjectName(kEntryCellIdentifier);
  }
  // Row 0 is the header, so row 1 shows record 0; viewForRow has already checked the range.
  const auto* entry = static_cast<const KvCDStockEntry*>(tableViewContents_.at(row - 1));
  QStringList titles{entry->date().isValid()
                         ? KvCDateFormatter::standardDateFormatter()->stringFromDate(entry->date())
                         : QString(),
                     numberText(entry->open_amount()), numberText(entry->close_amount())};
  // The same limits as in headerTitleArray, so that values stand under their titles.
  const int columns = columnCount();
  if (columns >= 5) titles << numberText(entry->low_amount()) << numberText(entry->high_amount());
  if (columns >= 6) titles << numberText(entry->volume());
  cell->setTitleArray(titles, kvp::FontTable::systemFont(12));
  cell->setLabelBackgroundColor(KvColor::clearColor());
  for (qsizetype i = 0; i < cell->columnCount(); ++i) {
    KvLabel* label = cell->labelAtIndex(i);
    label->setLineBreakMode(kTruncateTail);
    if (i > 0) label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  }
  // The last record stands in the row equal to the list's size and gets no border: with 3 records,
  // row 3.
  cell->setDrawsBottomBorder(row != tableViewContents_.size());
  return cell;
}

QDateTime KvStockEntryListGuiCtrl::dateOfRecord(const kvp::ManagedObject* record) const {
  return static_cast<const KvCDStockEntry*>(record)->date();
}

bool KvStockEntryListGuiCtrl::deleteRecord(kvp::ManagedObject* record) {
  // The false result without a manager or on a refused deletion makes removeStockItemAction leave
  // the selection alone.
  return stockManager_ &&
         stockManager_->deleteStockEntryError(static_cast<KvCDStockEntry*>(record), nullptr);
}

void KvStockEntryListGuiCtrl::inspectRecord(kvp::ManagedObject* record) {
  if (KvStockEntryInspectorGuiCtrl* inspector = entryInspector())
    inspector->setStockEntry(static_cast<KvCDStockEntry*>(record));
}

void KvStockEntryListGuiCtrl::addStockItemAction() {
  // dropGoneObjects may clear currentStock_, so it runs before that pointer is tested.
  if (!stockManager_ || dropGoneObjects() || !currentStock_ || currentStock_->datasource() != 0)
    return;
  // The running edit ends while the inspector still holds the old record, before the selection
  // moves on.
  if (inspectorGuiCtrl_) inspectorGuiCtrl_->finishFirstResponder();
  addRecordAndSelect(stockManager_->addNewStockEntryToStock(currentStock_));
}

void KvStockEntryListGuiCtrl::updateStockEntryKeyPath(KvCDStockEntry* entry,
                                                      const QString& keyPath) {
  if (dropGoneObjects()) return;
  if (!entry || !currentStock_ || entry->stock() != currentStock_) return;
  // A new date can move the record, and an empty key path names no single value, so both sort
  // again. A price change leaves the order as it is.
  if (keyPath.isEmpty() || keyPath == QLatin1String("date"))
    resortAndReloadTableViewDataAndPreserveSelection(true);
  else
    reloadTableViewDataAndPreserveSelection();
}

void KvStockEntryListGuiCtrl::updateStockKeyPath(KvCDStock* stock, const QString& keyPath) {
  KvStockGeneralListGuiCtrl::updateStockKeyPath(stock, keyPath);
  // The base call may have dropped a deleted stock, so the comparison has to come after it.
  if (!stock || stock != currentStock_) return;
  if (keyPath == QLatin1String("stock_entries")) setStockEntries(currentStock_->stock_entries());
  updateGuiFromStock();
}

void KvStockEntryListGuiCtrl::viewFrameDidChangeFrame(KvView& view, const QRectF& frame) {
  KvStockGeneralListGuiCtrl::viewFrameDidChangeFrame(view, frame);
  if (&view != contentView_.data() || !tableView_) return;
  // The base has just laid out the table and kept its former frame. Going from 590 to 610 crosses
  // a limit and reloads; 500 to 590 does not.
  if (columnsForWidth(oldTableViewFrame_.width()) != columnsForWidth(tableView_->frame().width()))
    reloadTableViewDataAndPreserveSelection();
}
