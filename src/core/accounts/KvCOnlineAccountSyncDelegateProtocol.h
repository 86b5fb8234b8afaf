#pragma once

#include "KvError.h"

class KvCDAccount;

// How the starter of an account synchronisation hears of it: the start at the bank, progress of
// the whole job from 0 to 1, the end (also after an error, a cancellation or a refused import)
// and then the error, if any, and the replaced order caches. Main thread only.
class KvCOnlineAccountSyncDelegateProtocol {
 public:
  virtual ~KvCOnlineAccountSyncDelegateProtocol() = default;
  virtual void importStartsFor(KvCDAccount* account) = 0;
  virtual void importFinishedFor(KvCDAccount* account) = 0;
  virtual void progressUpdateForAccount(float progress, KvCDAccount* account) = 0;
  // After importFinishedFor.
  virtual void importError(const KvErrorPtr& error) = 0;
  virtual void updatedHBCIRecurringTransactionsForAccount(KvCDAccount* /*account*/) {}
  virtual void updatedHBCIDateBasedTransactionsForAccount(KvCDAccount* /*account*/) {}
};
