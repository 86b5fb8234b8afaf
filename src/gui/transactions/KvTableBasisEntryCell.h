#pragma once

#include <QtCore/QString>

#include <memory>

#include "KvCTransactionsGuiProtocol.h"
#include "KvTransactionListCellProtocol.h"
#include "KvView.h"

class KvCDBasisEntry;
class KvCDEntry;
class KvSplitRemainderDummyObject;

// One cell of the multi-column transaction list: shows one attribute of one transaction, split
// or split remainder, edits it in place where it can, hands every change to the transactions
// manager and, while it has a manager, is registered with it so that it refreshes whenever its
// attribute changes, whoever changed it. A cell holds an entry or a remainder, never both. The
// table takes a cell back for reuse by moving it out of its row view: the cell then drops its
// objects and registration, so a reused cell never shows or hears its previous row. Main thread
// only; entry and manager are not owned (the manager tells the cell before it goes).
class KvTableBasisEntryCell : public KvView,
                              public KvCTransactionsGuiProtocol,
                              public KvTransactionListCellProtocol {
 public:
  explicit KvTableBasisEntryCell(const QRectF& frame = QRectF(), QWidget* parent = nullptr);
  ~KvTableBasisEntryCell() override;

  KvCDBasisEntry* entry() const { return entry_; }
  // Entry as a transaction, or null for a split.
  KvCDEntry* transaction() const;
  void setEntry(KvCDBasisEntry* entry);
  KvSplitRemainderDummyObject* splitRemainderObject() const { return remainder_.get(); }
  void setSplitRemainderObject(std::shared_ptr<KvSplitRemainderDummyObject> remainder);
  KvCTransactionsManager* transactionsManager() const { return manager_; }
  virtual void setTransactionsManager(KvCTransactionsManager* manager);
  // Drops the manager registration and both objects (the table took the cell back).
  virtual void removeFromSuperview();
  void setShowSplitLine(bool show);
  KvView* splitLineView() const { return splitLine_; }

  virtual void updateDataFromEntry() {}
  virtual void updateDataFromSplitRemainderObject() {}

  // ---- KvTransactionListCellProtocol: the row's style (1 while selected) ----
  void setBackgroundStyle(int style) override;
  int backgroundStyle() const override { return backgroundStyle_; }
  void setDrawInspectorBorder(bool) override {}
  bool isSelectedStyle() const { return backgroundStyle_ == 1; }

  // ---- KvCTransactionsGuiProtocol ----
  void entryAdded(KvCDEntry*) override {}
  void entriesAdded(const QList<KvCDEntry*>&) override {}
  void entriesDeleted(const QList<KvCDAccount*>&) override {}
  // Refreshes a remainder row when its transaction or one of its splits changed amount.
  void updateEntriesKeyPath(const QList<KvCDBasisEntry*>& entries, const QString& keyPath) override;
  void updateTransactionList() override;
  void updateAllDayBalancesInSet(const QSet<KvCDDayBalance*>&) override {}
  void updateSortOfEntriesForDayBalancesInSet(const QSet<KvCDDayBalance*>&) override {}
  void transactionsManagerWillDeallocate(KvCTransactionsManager* manager) override;
  void splitAdded(KvCDSplitEntry* split) override;
  void splitsAdded(const QList<KvCDSplitEntry*>& splits) override;
  void splitsDeletedFromEntries(const QList<KvCDEntry*>& entries) override;

 protected:
  bool event(QEvent* event) override;
  // A row the table parks hidden in its row view drops its object and registration too.
  void setVisible(bool visible) override;
  // Whether the changed objects name the cell's entry, and the key path is nil or `key`.
  bool changesConcernEntry(const QList<KvCDBasisEntry*>& entries, const QString& keyPath,
                           const QString& key) const;
  // Whether the split is the cell's entry or one of its transaction's splits.
  bool splitConcernsEntry(const KvCDSplitEntry* split) const;
  virtual void selectionStyleChanged() {}

 private:
  KvCDBasisEntry* entry_ = nullptr;
  std::shared_ptr<KvSplitRemainderDummyObject> remainder_;
  KvCTransactionsManager* manager_ = nullptr;
  KvView* splitLine_ = nullptr;
  int backgroundStyle_ = 0;
};
