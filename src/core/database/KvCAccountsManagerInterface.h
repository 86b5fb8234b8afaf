#pragma once

#include "KvError.h"

#include <QtCore/QString>

class KvCOpenDatabaseManager;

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
  virtual void updateAllAccountBalancesFromCurrentDayBalances() {}
  virtual void updateAllAccountLists() {}
  virtual void performUpdatesForWidgetNowAndDisableNewUpdates() {}
  virtual void changeCurrencyForAccountList(const QString& /*isoCode*/, kvp::ManagedObject* /*list*/) {}
  // The transactions manager's recurring-entry operations; false with an error on failure.
  virtual bool createMissingReccuringEntriesForAllRulesWithErrorRespectLastAutoUpdateDate(KvErrorPtr* /*error*/,
                                                                                       bool /*respect*/) {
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
