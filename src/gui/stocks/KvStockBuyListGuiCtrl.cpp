/*
 * Lists the purchases and sales of one stock, newest first, and connects the list to an inspector
 * for the selected record. The base class keeps the records as general managed objects, and the
 * overrides here cast them back to KvCDStockBuy, so nothing else may be put into the list. Changes
 * arrive through the two key-path methods, which decide whether to load, sort or merely redraw.
 */
#include "KvStockBuyListGuiCtrl.h"

#include "KvAmountEditorView.h"
#include "KvDateTextView.h"
#include "KvTextField.h"
#include "KvTimeGuiCtrl.h"
#include <algorithm>

#include "KvCDStock.h"
#include "KvCDStockBuy.h"
#include "KvCStockManager.h"
#include "KvOsxTableView.h"
#include "KvStockBuyPaneGuiCtrl.h"
#include "KvStockBuyTableCell.h"
#include "KvTableView.h"
#include "Localization.h"

namespace {
const QString kBuyCellIdentifier = QStringLiteral("StockBuyView");
}

KvStockBuyListGuiCtrl::KvStockBuyListGuiCtrl(KvStockGuiCtrl* mainGuiCtrl, KvCDStock* stock)
    : KvStockGeneralListGuiCtrl(mainGuiCtrl, stock) {
  buildGui();
  updateStockKeyPath(stock, QString());
  // The empty key path above does not load the records, as only "buys" does, so the first list is
  // set here.
  if (currentStock_) setStockBuys(currentStock_->buys());
  auto* inspector = new KvStockBuyInspectorGuiCtrl(QRectF(0, 0, kInspectorWidth, 100));
  inspector->setStockManager(stockManager_);
  setInspector(inspector);
  layoutContentView();
}

KvStockBuyListGuiCtrl::~KvStockBuyListGuiCtrl() {
  // The inspector's link to the stock manager is cut before this controller goes.
  if (KvStockBuyInspectorGuiCtrl* inspector = buyInspector()) inspector->setStockManager(nullptr);
}

KvStockBuyInspectorGuiCtrl* KvStockBuyListGuiCtrl::buyInspector() const {
  return dynamic_cast<KvStockBuyInspectorGuiCtrl*>(inspectorGuiCtrl_);
}

void KvStockBuyListGuiCtrl::setStockBuys(const QList<KvCDStockBuy*>& buys) {
  QList<KvCDStockBuy*> sorted = buys;
  // Records without a valid date come first, then the newest. Two undated records, or two with the
  // same date, keep their given order.
  std::stable_sort(sorted.begin(), sorted.end(), [](const KvCDStockBuy* a, const KvCDStockBuy* b) {
    const QDateTime da = a->date(), db = b->date();
    if (!da.isValid() || !db.isValid()) return !da.isValid() && db.isValid();
    return da > db;
  });
  setRecords(QList<kvp::ManagedObject*>(sorted.begin(), sorted.end()), false);
}

QStringList KvStockBuyListGuiCtrl::headerTitleArray() const {
  return {kvp::tr("_DATE"), kvp::tr("_STOCK_BUY_SALE"), kvp::tr("_STOCK_AMOUNT"),
          kvp::tr("_STOCK_PRICE_PER_SHARE")};
}

QWidget* KvStockBuyListGuiCtrl::stockListRowItemCellViewForRow(int row) {
  auto* cell = dynamic_cast<KvStockBuyTableCell*>(
      tableView_->osxTableView()->makeViewWithIdentifier(kBuyCellIdentifier));
  if (!cell) {
    cell = new KvStockBuyTableCell(QRectF(0, 0, 200, 20));
    cell->setObjectName(kBuyCellIdentifier);
  }
  // Row 0 is the header, so row 1 shows the record at index 0.
  cell->setStockBuy(static_cast<KvCDStockBuy*>(tableViewContents_.at(row - 1)));
  // With three records the last row is 3, equal to the size, and gets no line below it.
  cell->setDrawsBottomBorder(row != tableViewContents_.size());
  return cell;
}

QDateTime KvStockBuyListGuiCtrl::dateOfRecord(const kvp::ManagedObject* record) const {
  return static_cast<const KvCDStockBuy*>(record)->date();
}

bool KvStockBuyListGuiCtrl::deleteRecord(kvp::ManagedObject* record) {
  return stockManager_ &&
         stockManager_->deleteStockBuyError(static_cast<KvCDStockBuy*>(record), nullptr);
}

void KvStockBuyListGuiCtrl::inspectRecord(kvp::ManagedObject* record) {
  if (KvStockBuyInspectorGuiCtrl* inspector = buyInspector())
    inspector->setStockBuy(static_cast<KvCDStockBuy*>(record));
}

void KvStockBuyListGuiCtrl::addStockItemAction() {
  if (!stockManager_ || dropGoneObjects() || !currentStock_) return;
  // Editing in the inspector is ended before the new record is selected and takes its place.
  if (inspectorGuiCtrl_) inspectorGuiCtrl_->finishFirstResponder();
  addRecordAndSelect(stockManager_->addNewStockBuyToStock(currentStock_));
}

void KvStockBuyListGuiCtrl::updateStockBuyKeyPath(KvCDStockBuy* buy, const QString& keyPath) {
  if (dropGoneObjects()) return;
  // Changes to records of another stock do not concern this list.
  if (!buy || !currentStock_ || buy->stock() != currentStock_) return;
  // An empty key path may stand for any change, so it is treated like a new date, which can move
  // the record. Other changes keep the order.
  if (keyPath.isEmpty() || keyPath == QLatin1String("date"))
    resortAndReloadTableViewDataAndPreserveSelection(true);
  else
    reloadTableViewDataAndPreserveSelection();
}

void KvStockBuyListGuiCtrl::updateStockKeyPath(KvCDStock* stock, const QString& keyPath) {
  KvStockGeneralListGuiCtrl::updateStockKeyPath(stock, keyPath);
  // Records were added or removed, so the list is taken from the stock and sorted afresh.
  if (stock && stock == currentStock_ && keyPath == QLatin1String("buys"))
    setStockBuys(currentStock_->buys());
}
