#pragma once

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QRectF>
#include <QtCore/QStringList>

#include "KvOsxTableViewDelegateProtocol.h"
#include "KvStockSectionGuiCtrl.h"
#include "KvView.h"  // QPointer needs the complete view
#include "KvViewDelegateProtocol.h"

class KvCOpenDatabaseManager;
class KvCStockManager;
class KvDetailPaneContainerView;
class KvFunctionBar;
class KvFunctionBarButton;
class KvStockGuiCtrl;
class KvTableView;

namespace kvp {
class ManagedObject;
}

// What the buys-and-sales list and the price-data list share: a one-column table whose row 0 is
// the column header (never selected), an inspector 280 pt wide (less on a narrow pane) at the
// right edge with a hairline left of it, and a function bar under the table with the quote refresh,
// add, delete and settings buttons. Records are sorted by day, undated first, newest day next; the
// selection is kept by row across reloads and by record across re-sorts; after a deletion the row
// above (or the first row) is selected. Main thread only; the stock pane, the stock and the records
// are not owned.
class KvStockGeneralListGuiCtrl : public QObject,
                                  public KvStockSectionGuiCtrl,
                                  public KvViewDelegateProtocol,
                                  public KvTableViewDataSource {
 public:
  static constexpr double kInspectorWidth = 280;
  // The narrowest list the inspector keeps its width beside: the list's width on the smallest
  // window at ratio 1.
  static constexpr double kListMinimumWidth = 318;
  static constexpr double kRowHeight = 30;

  ~KvStockGeneralListGuiCtrl() override;

  // ---- KvStockSectionGuiCtrl
  QWidget* sectionContentView() const override;
  KvCDStock* stock() const override { return currentStock_; }
  void setStock(KvCDStock* stock) override;
  bool showStockSettings(QObject* sender) override;

  KvView* contentView() const { return contentView_.data(); }
  KvTableView* tableView() const { return tableView_; }
  KvDetailPaneContainerView* inspector() const { return inspectorGuiCtrl_; }
  KvView* inspectorBorder() const { return inspectorBorder_; }
  KvFunctionBar* functionBar() const { return functionBar_; }
  KvFunctionBarButton* syncButton() const { return syncButton_; }
  KvFunctionBarButton* addStockItemButton() const { return addStockItemButton_; }
  KvFunctionBarButton* deleteStockItemButton() const { return deleteStockItemButton_; }
  KvFunctionBarButton* settingsButton() const { return settingsButton_; }
  KvCStockManager* stockManager() const { return stockManager_; }
  const QList<kvp::ManagedObject*>& records() const { return tableViewContents_; }
  // The selected data row (1…n), or -1.
  int selectedRow() const;
  void selectRow(int row);

  void reloadStockQuotes(QObject* sender);
  virtual void addStockItemAction() = 0;
  void removeStockItemAction();
  void layoutContentView();
  void reloadTableViewDataAndPreserveSelection();
  void resortAndReloadTableViewDataAndPreserveSelection(bool reselect);
  // The day order of two records' dates: true when `a` comes before `b`.
  static bool dayOrderLess(const QDateTime& a, const QDateTime& b);
  // Runs the selection handling: the delete button and the inspector follow the selected row.
  void tableViewSelectionDidChange();

  // ---- KvCStockGuiProtocol (shared part)
  void stockListsUpdated() override {}
  void updateStockKeyPath(KvCDStock* stock, const QString& keyPath) override;
  void updateStockListKeyPath(KvCDStockList*, const QString&) override {}
  void stockManagerWillDeallocate(KvCStockManager* manager) override;
  // ---- KvViewDelegateProtocol
  void viewFrameDidChangeFrame(KvView& view, const QRectF& frame) override;
  // ---- KvTableViewDataSource
  int numberOfRowsInTableView(KvTableView& table) override;
  std::optional<double> heightOfRow(KvTableView&, int) override { return kRowHeight; }
  QWidget* viewForRow(KvTableView& table, int row) override;
  QWidget* rowViewForRow(KvTableView& table, int row) override;

 protected:
  KvStockGeneralListGuiCtrl(KvStockGuiCtrl* mainGuiCtrl, KvCDStock* stock);
  // Builds views and buttons; the subclass constructor calls it, then fills its records.
  void buildGui();
  virtual QStringList headerTitleArray() const = 0;
  virtual QWidget* stockListRowItemCellViewForRow(int row) = 0;
  virtual QDateTime dateOfRecord(const kvp::ManagedObject* record) const = 0;
  virtual bool deleteRecord(kvp::ManagedObject* record) = 0;
  // The inspector gets the selected record (null: none).
  virtual void inspectRecord(kvp::ManagedObject* record) = 0;
  // The header is built again on every request (its columns may depend on the width).
  virtual bool headerTitlesFollowWidth() const { return false; }
  // Ends editing in the inspector, adds through `add` and selects the new record.
  void addRecordAndSelect(kvp::ManagedObject* record);
  // New records: the selected record stays selected at its new row while it is among them;
  // otherwise the selected row is kept.
  void setRecords(QList<kvp::ManagedObject*> records, bool dayOrder);
  void sortRecordsByDay();
  void setInspector(KvDetailPaneContainerView* inspector);
  void dropInspector();
  bool eventFilter(QObject* watched, QEvent* event) override;
  // Drops the stock and records deleted meanwhile; true when something went.
  bool dropGoneObjects();
  // Styles a row view for its selection state.
  void applySelection(QWidget* cell, bool selected) const;
  void refreshSelectionStyles();

  KvStockGuiCtrl* mainGuiCtrl_ = nullptr;  // not owned
  KvCDStock* currentStock_ = nullptr;      // not owned
  KvCOpenDatabaseManager* databaseManager_ = nullptr;
  KvCStockManager* stockManager_ = nullptr;
  QList<kvp::ManagedObject*> tableViewContents_;
  bool recordsSet_ = false;
  QPointer<KvView> contentView_;
  KvTableView* tableView_ = nullptr;
  QRectF oldTableViewFrame_;
  KvDetailPaneContainerView* inspectorGuiCtrl_ = nullptr;
  KvView* inspectorBorder_ = nullptr;
  KvFunctionBar* functionBar_ = nullptr;
  KvFunctionBarButton* syncButton_ = nullptr;
  KvFunctionBarButton* addStockItemButton_ = nullptr;
  KvFunctionBarButton* deleteStockItemButton_ = nullptr;
  KvFunctionBarButton* settingsButton_ = nullptr;
};
