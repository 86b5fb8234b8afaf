#pragma once

#include <functional>
#include <memory>

#include "KvFinancesContentCtrl.h"
#include "KvNibLoadingPaneController.h"

class KvCTransactionsManager;
class KvTransactionListGuiCtrl;

// The transaction list as the finances section's content pane: makes the list controller on
// loading, hands it the selected accounts and forwards the section's commands. While the list
// reconciles, the reconciliation's view stands in the container in place of the list. Main
// thread only; the transactions manager is not owned and must outlive the pane.
class KvTransactionListPaneCtrl : public KvNibLoadingPaneController, public KvFinancesContentCtrl {
 public:
  // `contentBarChanged` is called whenever the header bar the pane offers changes (entering or
  // leaving reconciling mode).
  KvTransactionListPaneCtrl(KvCTransactionsManager* manager,
                            std::function<void()> contentBarChanged = {});
  ~KvTransactionListPaneCtrl() override;

  // The list controller; null before loading.
  KvTransactionListGuiCtrl* transactionListGuiCtrl() const { return list_.get(); }

  // ---- KvFinancesContentCtrl.
  Kind kind() const override { return Kind::TransactionList; }
  KvContentControllerProtocol* contentController() override { return this; }
  QWidget* contentView() override { return KvNibLoadingPaneController::contentView(); }
  void setAccounts(const QList<kvp::ManagedObject*>& accounts) override;
  void selectEntriesFromArray(const QList<kvp::ManagedObject*>& entries) override;
  QList<kvp::ManagedObject*> selectedEntries() const override;
  void searchButtonAction(QObject* sender) override;
  bool isInReconcilingMode() const override;
  void printAction(QObject* sender) override;
  bool isCSVExportAvailable() const override;
  void exportCSVFile(QObject* sender) override;

  // ---- KvNibLoadingPaneController.
  void loadNib() override;
  void unloadNib() override;
  void addAsSubViewToContainerView(QWidget* container) override;
  void removeFromSuperView() override;
  QWidget* contentHeaderBarView() override;

 private:
  KvCTransactionsManager* manager_;  // not owned
  std::function<void()> contentBarChanged_;
  std::unique_ptr<KvTransactionListGuiCtrl> list_;
};
