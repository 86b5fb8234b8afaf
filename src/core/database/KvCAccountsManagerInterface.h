#pragma once

#include "Decimal.h"
#include "KvError.h"

#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <QtCore/QSet>
#include <QtCore/QString>

#include <optional>

class KvCEntryBuilderInterface;
class KvCOpenDatabaseManager;
class KvCDAccount;
class KvCDAccountList;
class KvCDAccountRelationship;
class KvCDBasisEntry;
class KvCDCategory;
class KvCDContact;
class KvCDDayBalance;
class KvCDEntry;
class KvCDRecurringRule;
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

  // ---- Building contents (the demo database). Without the subsystem nothing is made: the
  // creating calls answer null, the changing calls false.
  virtual std::optional<QList<KvCDAccount*>> allAccountsUnsorted() const { return std::nullopt; }
  virtual KvCDAccount* addNewAccountToAccountList(KvCDAccountList* /*list*/) { return nullptr; }
  virtual KvCDAccountList* addNewAccountListToAccountList(KvCDAccountList* /*list*/) {
    return nullptr;
  }
  virtual bool changeStartAmountForAccount(const kvp::Decimal& /*amount*/,
                                           KvCDAccount* /*account*/) {
    return false;
  }
  // The transactions manager's entry-by-entry building; null without the subsystem.
  virtual KvCEntryBuilderInterface* entryBuilder() { return nullptr; }
};
