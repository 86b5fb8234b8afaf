#pragma once

#include <QtCore/QList>
#include <QtCore/QSet>
#include <QtCore/QString>

class KvCDAccount;
class KvCDBasisEntry;
class KvCDDayBalance;
class KvCDEntry;
class KvCDSplitEntry;
class KvCTransactionsManager;

// What the transactions manager tells the GUI controllers registered with it. The split
// callbacks are optional: their defaults do nothing. Main thread only.
class KvCTransactionsGuiProtocol {
 public:
  virtual ~KvCTransactionsGuiProtocol() = default;
  virtual void entryAdded(KvCDEntry* entry) = 0;
  virtual void entriesAdded(const QList<KvCDEntry*>& entries) = 0;
  // The accounts whose entries or splits were deleted (the deleted objects are gone).
  virtual void entriesDeleted(const QList<KvCDAccount*>& accounts) = 0;
  // Changed entries and splits; an empty key path means several attributes may have changed.
  virtual void updateEntriesKeyPath(const QList<KvCDBasisEntry*>& entries,
                                    const QString& keyPath) = 0;
  virtual void updateTransactionList() = 0;
  virtual void updateAllDayBalancesInSet(const QSet<KvCDDayBalance*>& dayBalances) = 0;
  virtual void updateSortOfEntriesForDayBalancesInSet(const QSet<KvCDDayBalance*>& dayBalances) = 0;
  virtual void transactionsManagerWillDeallocate(KvCTransactionsManager* manager) = 0;
  virtual void splitAdded(KvCDSplitEntry* /*split*/) {}
  virtual void splitsAdded(const QList<KvCDSplitEntry*>& /*splits*/) {}
  virtual void splitsDeletedFromEntries(const QList<KvCDEntry*>& /*entries*/) {}
};
