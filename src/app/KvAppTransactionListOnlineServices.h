#pragma once

#include "KvTransactionListOnlineServices.h"

class KvCOnlineManager;
namespace kvp {
class ManagedObject;
}

// The transaction list's online banking, answered by the online manager of the account's open
// database: the jobs and updates the bank offers for an account, whether an import runs, the
// bank's homepage, the updates with the PIN prompt, the PIN change, the payment-order window and
// the pane of the orders held at the bank. Main thread only.
class KvAppTransactionListOnlineServices : public KvTransactionListOnlineServices {
 public:
  bool syncSupportedForAcount(KvCDAccount* account) override;
  bool transferJobsSupportedForAcount(KvCDAccount* account) override;
  bool stockOrdersJobsSupportedForAcount(KvCDAccount* account) override;
  bool isImportingForAccount(KvCDAccount* account) override;
  QString hompageURLForBankIDAndCountry(const QString& bankID, qint64 country) override;
  bool isHBCIJobSupportedForAccount(const QString& job, KvCDAccount* account) override;
  bool isHBCIJobSupportedForOnlineProvider(const QString& job, KvCDHBCIProvider* provider) override;
  bool administrationJobsSupportedForHBCIProvider(KvCDHBCIProvider* provider) override;
  KvErrorPtr startOptimizedOnlineSyncForAccount(KvCDAccount* account) override;
  KvErrorPtr startAccountSyncForAccountWithPIN(KvCDAccount* account, const QString& pin) override;
  KvErrorPtr askForPINOfProvider(KvCDOnlineProvider* provider, QWidget* window,
                                 std::function<void(const QString&)> done) override;
  // The payment-order window.
  bool transferGuiAvailable() override { return true; }
  void showTransferGui(KvCOpenDatabaseManager* database, KvCDAccount* account,
                       KvCDEntry* payeeFrom) override;
  void showTransferGuiForAccountRelation(KvCOpenDatabaseManager* database,
                                         KvCDAccountRelationship* relation) override;
  void showTransferGuiEditingOrder(KvCOpenDatabaseManager* database, KvCDAccount* account,
                                   const KvTransactionListHeldOrder& order) override;
  // The orders held at the bank: the finances section's orders pane for its selection.
  bool stockOrdersGuiAvailable() override { return true; }
  void showStockOrders(KvCOpenDatabaseManager* database) override;
  // The transfer-form printing window, filled from the one selected transaction or split.
  bool transferTemplatePrintingAvailable() override { return true; }
  void showTransferTemplatePrinting(KvCDBasisEntry* entry) override;
  std::unique_ptr<KvTransactionListAdministrationJob> newAdministrationJobGuiCtrl(
      KvCDHBCIProvider* provider, KvCDAccount* account) override;
  std::shared_ptr<KvHbciJobProgressSheet> newJobProgressSheet(KvCOnlineManager* onlineManager,
                                                              KvCDAccount* account) override;

  // The online manager of the open database that holds `object`'s context; null when none.
  static KvCOnlineManager* onlineManagerFor(const kvp::ManagedObject* object);
};
