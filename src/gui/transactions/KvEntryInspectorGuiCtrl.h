#pragma once

#include <QtCore/QList>

#include "KvView.h"

class KvCDBasisEntry;
class KvCTransactionsManager;
class KvLabel;

// The entry inspector beside the transaction list, in the least form the list needs until the
// inspector is built: it holds the inspected entries and splits and the manager, and names how
// many objects it inspects. The full inspector replaces this class in place. Main thread only;
// objects and manager are not owned.
class KvEntryInspectorGuiCtrl : public KvView {
 public:
  explicit KvEntryInspectorGuiCtrl(const QRectF& frame = QRectF(), QWidget* parent = nullptr);

  KvCTransactionsManager* transactionsManager() const { return manager_; }
  void setTransactionsManager(KvCTransactionsManager* manager) { manager_ = manager; }
  const QList<KvCDBasisEntry*>& transactions() const { return transactions_; }
  void setTransactions(const QList<KvCDBasisEntry*>& objects);
  void updateGui();
  void layoutSubviews() override;

 private:
  KvCTransactionsManager* manager_ = nullptr;
  QList<KvCDBasisEntry*> transactions_;
  KvLabel* label_ = nullptr;
};
