#pragma once

#include <QtCore/QString>

#include <functional>
#include <memory>
#include <variant>

#include "KvError.h"

class KvCDAccount;
class KvCDAccountRelationship;
class KvCDBasisEntry;
class KvCDEntry;
class KvCDOnlineProvider;
class KvCDHBCIProvider;
class KvCOnlineManager;
class KvCOpenDatabaseManager;
class KvHbciJobProgressSheet;
class KvHBCI_ResultObject_HIDAB;
class KvHBCI_ResultObject_HITUB;
class KvHBCISegmentHICDB;
class KvHBCISegmentHICSB;
class QWidget;

// An order held at the bank, by its exact kind: national standing order, national scheduled
// transfer, SEPA standing order, SEPA scheduled transfer (none: a new order).
using KvTransactionListHeldOrder =
    std::variant<std::monostate, std::shared_ptr<const KvHBCI_ResultObject_HIDAB>,
                 std::shared_ptr<const KvHBCI_ResultObject_HITUB>,
                 std::shared_ptr<const KvHBCISegmentHICDB>,
                 std::shared_ptr<const KvHBCISegmentHICSB>>;

// A PIN-administration job of a bank, held by the list from one account menu to the next.
class KvTransactionListAdministrationJob {
 public:
  virtual ~KvTransactionListAdministrationJob() = default;
  virtual void startJobChangePIN() = 0;
};

// What the transaction list asks of online banking for an account: the jobs the bank offers,
// whether an import runs, and the windows of the banking jobs (payment order, the orders held
// at the bank, the PIN change). The online-banking GUI installs its implementation; until then
// the least default answers that nothing is offered, nothing runs and no window is available, so
// the banking buttons and menu items stay hidden. Main thread only.
class KvTransactionListOnlineServices {
 public:
  KvTransactionListOnlineServices() = default;
  virtual ~KvTransactionListOnlineServices() = default;
  KvTransactionListOnlineServices(const KvTransactionListOnlineServices&) = delete;
  KvTransactionListOnlineServices& operator=(const KvTransactionListOnlineServices&) = delete;
  virtual bool syncSupportedForAcount(KvCDAccount* /*account*/) { return false; }
  virtual bool transferJobsSupportedForAcount(KvCDAccount* /*account*/) { return false; }
  virtual bool stockOrdersJobsSupportedForAcount(KvCDAccount* /*account*/) { return false; }
  virtual bool isImportingForAccount(KvCDAccount* /*account*/) { return false; }
  // The bank's homepage from its directory; empty when unknown.
  virtual QString hompageURLForBankIDAndCountry(const QString& /*bankID*/, qint64 /*country*/) {
    return QString();
  }
  // A FinTS job code ("HKCCS") the bank allows for the account, or offers at all.
  virtual bool isHBCIJobSupportedForAccount(const QString& /*job*/, KvCDAccount* /*account*/) {
    return false;
  }
  virtual bool isHBCIJobSupportedForOnlineProvider(const QString& /*job*/,
                                                   KvCDHBCIProvider* /*provider*/) {
    return false;
  }
  // The bank offers "HKPSP" or "HKPAE".
  virtual bool administrationJobsSupportedForHBCIProvider(KvCDHBCIProvider* /*provider*/) {
    return false;
  }

  // ---- Updates (none start by default) ----
  // The fast update of an account with an online relation; a failure is answered.
  virtual KvErrorPtr startOptimizedOnlineSyncForAccount(KvCDAccount* /*account*/) {
    return nullptr;
  }
  // The complete update, with the PIN when the login needs one.
  virtual KvErrorPtr startAccountSyncForAccountWithPIN(KvCDAccount* /*account*/,
                                                       const QString& /*pin*/) {
    return nullptr;
  }
  // Asks for the login's PIN or password in a dialog of the window; `done` runs with the text
  // when the user confirms (never when cancelled). A failure to open the dialog is answered.
  virtual KvErrorPtr askForPINOfProvider(KvCDOnlineProvider* /*provider*/, QWidget* /*window*/,
                                         std::function<void(const QString&)> /*done*/) {
    return nullptr;
  }

  // ---- The windows of the banking jobs (factories; none by default) ----
  virtual bool transferGuiAvailable() { return false; }
  // A payment order with the account preselected, filled from the entry when one is given.
  virtual void showTransferGui(KvCOpenDatabaseManager* /*database*/, KvCDAccount* /*account*/,
                               KvCDEntry* /*payeeFrom*/) {}
  // Opens a transfer to the contact's bank account (only asked while transferGuiAvailable()).
  virtual void showTransferGuiForAccountRelation(KvCOpenDatabaseManager* /*database*/,
                                                 KvCDAccountRelationship* /*relation*/) {}
  // The payment-order window editing an order held at the bank for the account (the orders
  // pane's change of an order; only asked while transferGuiAvailable()).
  virtual void showTransferGuiEditingOrder(KvCOpenDatabaseManager* /*database*/,
                                           KvCDAccount* /*account*/,
                                           const KvTransactionListHeldOrder& /*order*/) {}
  virtual bool stockOrdersGuiAvailable() { return false; }
  // The orders held at the bank for the organizer's selection.
  virtual void showStockOrders(KvCOpenDatabaseManager* /*database*/) {}
  // The transfer-form printing window, with the entry or split when one is given (only asked
  // while transferTemplatePrintingAvailable()).
  virtual bool transferTemplatePrintingAvailable() { return false; }
  virtual void showTransferTemplatePrinting(KvCDBasisEntry* /*entry*/) {}
  virtual std::unique_ptr<KvTransactionListAdministrationJob> newAdministrationJobGuiCtrl(
      KvCDHBCIProvider* /*provider*/, KvCDAccount* /*account*/) {
    return nullptr;
  }
  // The progress sheet of a job started outside the payment-order window (the deletion of an
  // order held at the bank): the job's target until it posts its closing notification.
  virtual std::shared_ptr<KvHbciJobProgressSheet> newJobProgressSheet(
      KvCOnlineManager* /*onlineManager*/, KvCDAccount* /*account*/) {
    return nullptr;
  }

  // A job is offered only when the bank supports it and its window exists.
  bool offersTransferForAccount(KvCDAccount* account) {
    return account && transferGuiAvailable() && transferJobsSupportedForAcount(account);
  }
  bool offersStockOrdersForAccount(KvCDAccount* account) {
    return account && stockOrdersGuiAvailable() && stockOrdersJobsSupportedForAcount(account);
  }

  // The installed services, or the least default (never null).
  static std::shared_ptr<KvTransactionListOnlineServices> installed();
  // Replaces the installed services; null brings back the least default.
  static void install(std::shared_ptr<KvTransactionListOnlineServices> services);
};
