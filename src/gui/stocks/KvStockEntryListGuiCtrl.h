#pragma once

#include "KvStockGeneralListGuiCtrl.h"

class KvCDStockEntry;
class KvStockEntryInspectorGuiCtrl;

// The daily price records of one stock in day order (undated first), with date, opening and
// closing price, then low and high from 480 pt of width and the volume from 600 pt. Prices kept
// by hand are edited in the inspector beside the list; a stock with online quotes shows its
// records read-only, without inspector, add and delete. Main thread only.
class KvStockEntryListGuiCtrl : public KvStockGeneralListGuiCtrl {
 public:
  static constexpr double kFiveColumnsWidth = 480;
  static constexpr double kSixColumnsWidth = 600;

  KvStockEntryListGuiCtrl(KvStockGuiCtrl* mainGuiCtrl, KvCDStock* stock);
  ~KvStockEntryListGuiCtrl() override;

  void setStockEntries(const QList<KvCDStockEntry*>& entries);
  // Applies the edit rule of the stock's data source.
  void updateGuiFromStock();
  KvStockEntryInspectorGuiCtrl* entryInspector() const;
  void addStockItemAction() override;
  // The number of columns the table shows at its current width.
  int columnCount() const;

  void updateStockEntryKeyPath(KvCDStockEntry* entry, const QString& keyPath) override;
  void updateStockKeyPath(KvCDStock* stock, const QString& keyPath) override;
  void viewFrameDidChangeFrame(KvView& view, const QRectF& frame) override;

 protected:
  QStringList headerTitleArray() const override;
  QWidget* stockListRowItemCellViewForRow(int row) override;
  QDateTime dateOfRecord(const kvp::ManagedObject* record) const override;
  bool deleteRecord(kvp::ManagedObject* record) override;
  void inspectRecord(kvp::ManagedObject* record) override;
  bool headerTitlesFollowWidth() const override { return true; }

 private:
  static int columnsForWidth(double width);
};
