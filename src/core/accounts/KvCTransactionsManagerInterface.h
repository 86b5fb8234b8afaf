#pragma once

#include "Decimal.h"
#include "KvCEntryBuilderInterface.h"
#include "KvError.h"

#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <QtCore/QSet>
#include <QtCore/QString>

class KvCDAccount;
class KvCDAccountRelationship;
class KvCDBasisEntry;
class KvCDCategory;
class KvCDContact;
class KvCDDayBalance;
class KvCDEntry;
class KvCDRecurringRule;
class KvCDSplitEntry;

// What the accounts manager needs of the transactions manager of the same database. The
// transactions subsystem implements it; the accounts manager makes it through the maker it
// was given and owns it. Main thread only.
class KvCTransactionsManagerInterface : public KvCEntryBuilderInterface {
 public:
  virtual ~KvCTransactionsManagerInterface() = default;
  // Adds `difference` to the start and end balance of each day balance (nothing for an empty
  // list or a zero or missing difference) and queues them for the GUI.
  virtual void updateDayBalancesInArrayWithDiffAmount(const QList<KvCDDayBalance*>& dayBalances,
                                                      const kvp::Decimal& difference) = 0;
  // Tells the controllers about the queued day balances.
  virtual void guiUpdateForOutstandingDayBalances() = 0;
  // Removes the dismissed warnings of every day of the account; false for null.
  virtual bool resetAllDayBalanceWarningsForAccount(KvCDAccount* account) = 0;
  // The accounts manager goes away: the back reference is dropped.
  virtual void accountsManagerWillDeallocate() = 0;

  // GUI refresh after an undo or redo (each sends its callback to the registered controllers).
  virtual void guiUpdateTransactionsAdded(const QList<KvCDEntry*>& entries) = 0;
  virtual void guiUpdateSplitsAdded(const QList<KvCDSplitEntry*>& splits) = 0;
  virtual void guiUpdateTransactionsKeyPath(const QList<KvCDBasisEntry*>& entries,
                                            const QString& keyPath) = 0;
  virtual void guiUpdateForDayBalancesInSet(const QSet<KvCDDayBalance*>& dayBalances) = 0;
  virtual void guiUpdateTransactionList() = 0;

  // Equal within 0.00001; false when either is NaN.
  virtual bool isAmountAEqualToAmountB(const kvp::Decimal& a, const kvp::Decimal& b) const {
    if (a.isNaN() || b.isNaN()) return false;
    const kvp::Decimal small = kvp::Decimal::fromString(QStringLiteral("0.00001"));
    return a + small > b && a - small < b;
  }
  // Recomputes the day's end balance from its start and active entries and shifts the later
  // days when it was wrong; an information of the repair goes into `error`. False when the day
  // cannot be checked. The default checks nothing.
  virtual bool checkAndRepairDataForDayBalanceResultErrorObject(KvCDDayBalance* /*dayBalance*/,
                                                                KvErrorPtr* /*error*/) {
    return true;
  }

  // Recurring rules: the creation run over every open rule (only those not run today with
  // `respect`), and the cut of every rule back to the creation window with the partner-deletion
  // mode. True; the default has no rules.
  virtual bool createMissingReccuringEntriesForAllRulesWithErrorRespectLastAutoUpdateDate(
      KvErrorPtr* /*error*/, bool /*respect*/) {
    return true;
  }
  virtual bool deleteAllRecurringEntriesAfterFutureDateForAllRulesWithDeleteTransferPartnerError(
      quint64 /*mode*/, KvErrorPtr* /*error*/) {
    return true;
  }

  // The attachments manager's clean-up: one slice (true when the pass is complete), and
  // forgetting its lists so that the next slice starts a new pass.
  virtual bool mediaObjectsGarbageCollectorSlice() = 0;
  virtual void clearMediaFilesGarbageCollectorCache() = 0;
};
