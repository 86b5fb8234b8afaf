#pragma once

#include <QtCore/QList>
#include <QtCore/QSet>

#include "KvError.h"

#include <QtCore/QString>

class KvCOpenDatabaseManager;
class KvCDAccount;
class KvCDBasisEntry;
class KvCDDayBalance;
class KvCDEntry;
class KvCDSplitEntry;

namespace kvp {
class ManagedObject;
}

// What an open database calls on the accounts manager (with its transactions manager and the
// media-object manager it reaches). The manager's subsystem implements it and the
// application's factory (KvCEntityManagerFactory) makes it; the defaults are the least
// behaviour that lets a database open, save and close without that subsystem.
// Main thread only; the handle owns it.
class KvCAccountsManagerInterface {
 public:
  virtual ~KvCAccountsManagerInterface() = default;
  // ---- GUI refresh after an undo or redo. The accounts manager tells its controllers; the
  // transactions-manager calls are passed on only when its transactions manager exists.
  virtual bool tellGuiToUpdateAllAccounts() { return false; }
  virtual void guiUpdateAccountKeyPath(KvCDAccount* /*account*/, const QString& /*keyPath*/) {}
  virtual void guiUpdateTransactionsAddedToTransactionsManager(
      const QList<KvCDEntry*>& /*entries*/) {}
  virtual void guiUpdateSplitsAddedToTransactionsManager(const QList<KvCDSplitEntry*>& /*splits*/) {
  }
  virtual void guiUpdateTransactionsKeyPathToTransactionsManager(
      const QList<KvCDBasisEntry*>& /*entries*/, const QString& /*keyPath*/) {}
  virtual void guiUpdateForDayBalancesInSetToTransactionsManager(
      const QSet<KvCDDayBalance*>& /*dayBalances*/) {}
  virtual void guiUpdateTransactionListToTransactionsManager() {}
  virtual void updateAllAccountBalancesFromCurrentDayBalances() {}
  virtual void updateAllAccountLists() {}
  virtual void performUpdatesForWidgetNowAndDisableNewUpdates() {}
  virtual void changeCurrencyForAccountList(const QString& /*isoCode*/,
                                            kvp::ManagedObject* /*list*/) {}
  // The transactions manager's recurring-entry operations; false with an error on failure.
  virtual bool createMissingReccuringEntriesForAllRulesWithErrorRespectLastAutoUpdateDate(
      KvErrorPtr* /*error*/, bool /*respect*/) {
    return true;
  }
  virtual bool deleteAllRecurringEntriesAfterFutureDateForAllRulesWithDeleteTransferPartnerError(
      int /*deleteTransferPartner*/, KvErrorPtr* /*error*/) {
    return true;
  }
  // One slice (about 0.1 s) of the garbage collectors; true when the pass is complete.
  virtual bool accountImagesGarbageCollectorSlice() { return true; }
  virtual bool mediaObjectsGarbageCollectorSlice() { return true; }
  virtual void resetGarbageCollectorCaches() {}
  virtual void openDatabaseManagerWillDeallocate() {}
};
