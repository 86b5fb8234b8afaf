#pragma once

#include <QtCore/QPointer>

#include "KvOverviewTransactionListInterface.h"

class KvExternalTransactionListView;

// The overview's list of newest entries: an external transaction list view behind the overview's
// list contract. Owns the view (deleted with this object even when the page holds it). Main
// thread only.
class KvOverviewExternalTransactionList : public KvOverviewTransactionListInterface {
 public:
  KvOverviewExternalTransactionList();
  ~KvOverviewExternalTransactionList() override;
  KvOverviewExternalTransactionList(const KvOverviewExternalTransactionList&) = delete;
  KvOverviewExternalTransactionList& operator=(const KvOverviewExternalTransactionList&) = delete;

  KvExternalTransactionListView* listView() const;

  QWidget* view() override;
  void setTransactions(const QList<KvCDEntry*>& entries) override;
  void setTitle(const QString& title) override;
  void setFont(const QFont& font) override;
  void setInsetTop(double inset) override;
  void setOpenDatabaseManager(KvCOpenDatabaseManager* manager) override;

 private:
  QPointer<KvExternalTransactionListView> view_;
};
