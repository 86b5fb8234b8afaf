#pragma once

#include <memory>

#include "KvCTransactionsGuiProtocol.h"
#include "KvTransactionListCellProtocol.h"
#include "KvView.h"

class KvAmountView;
class KvLabel;
class KvSplitRemainderDummyObject;

// The row under an expanded entry's splits that shows how much of the entry's amount no split
// covers yet. Registered with its manager while it has one; a row the table takes back drops its
// object and registration. Main thread only; the remainder object is shared with the row array.
class KvSplitRemainderCell : public KvView,
                             public KvCTransactionsGuiProtocol,
                             public KvTransactionListCellProtocol {
 public:
  explicit KvSplitRemainderCell(const QRectF& frame = QRectF(), QWidget* parent = nullptr);
  ~KvSplitRemainderCell() override;

  const std::shared_ptr<KvSplitRemainderDummyObject>& remainderObj() const { return remainder_; }
  void setRemainderObj(const std::shared_ptr<KvSplitRemainderDummyObject>& remainder);
  KvCTransactionsManager* transactionsManager() const { return manager_; }
  // Also refreshes the row.
  void setTransactionsManager(KvCTransactionsManager* manager);
  bool drawInspectorBorder() const { return drawInspectorBorder_; }
  void setDrawInspectorBorder(bool on) override;
  void setBackgroundStyle(int style) override { backgroundStyle_ = style; }
  int backgroundStyle() const override { return backgroundStyle_; }

  void updateDataFromSplitRemainderObject();
  void layoutSubviews() override;
  void setFrame(const QRectF& frame) override;
  void removeFromSuperview();
  void drawRect(QPainter& painter, const QRectF& dirty) override;
  void colorThemeDidChange();

  void entryAdded(KvCDEntry*) override {}
  void entriesAdded(const QList<KvCDEntry*>&) override {}
  void entriesDeleted(const QList<KvCDAccount*>&) override {}
  void updateEntriesKeyPath(const QList<KvCDBasisEntry*>& entries, const QString& keyPath) override;
  void updateTransactionList() override { updateDataFromSplitRemainderObject(); }
  void updateAllDayBalancesInSet(const QSet<KvCDDayBalance*>&) override {}
  void updateSortOfEntriesForDayBalancesInSet(const QSet<KvCDDayBalance*>&) override {}
  void transactionsManagerWillDeallocate(KvCTransactionsManager* manager) override;
  void splitAdded(KvCDSplitEntry* split) override;
  void splitsAdded(const QList<KvCDSplitEntry*>& splits) override;

  KvLabel* labelTextField() const { return labelTextField_; }
  KvAmountView* amountView() const { return amountView_; }

 protected:
  bool event(QEvent* event) override;
  // A row the table parks hidden in its row view drops its object and registration too.
  void setVisible(bool visible) override;

 private:
  std::shared_ptr<KvSplitRemainderDummyObject> remainder_;
  KvCTransactionsManager* manager_ = nullptr;
  bool drawInspectorBorder_ = false;
  int backgroundStyle_ = 0;
  KvLabel* labelTextField_ = nullptr;
  KvAmountView* amountView_ = nullptr;
};
