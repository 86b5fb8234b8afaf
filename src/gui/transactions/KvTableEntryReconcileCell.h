#pragma once

#include <memory>

#include "KvTableEntryIconCell.h"

class KvMenu;

// The reconcile column: a transaction's reconcile state as its symbol (open, pending,
// reconciled); its button opens the reconcile menu at the current state.
class KvTableEntryReconcileCell : public KvTableEntryIconCell {
 public:
  explicit KvTableEntryReconcileCell(const QRectF& frame = QRectF(), QWidget* parent = nullptr);
  ~KvTableEntryReconcileCell() override;

  void updateDataFromEntry() override;
  void updateEntriesKeyPath(const QList<KvCDBasisEntry*>& entries, const QString& keyPath) override;
  std::unique_ptr<KvMenu> reconcileMenu();
  // Tags 0…2 change the state; any other tag only shows the stored one again.
  void changeReconileState(qint64 tag);

 protected:
  void buttonAction() override;

 private:
  quint64 colorsObserver_ = 0;
};
