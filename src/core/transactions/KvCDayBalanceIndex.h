#pragma once

#include <QtCore/QDateTime>
#include <QtCore/QHash>
#include <QtCore/QList>

#include <map>

class KvCDAccount;
class KvCDDayBalance;

// The day balances of accounts by calendar day (program time), so that the transactions
// manager places thousands of entries of a batch without walking an account's days for each
// one. An account's part is built on first use from its `day_balances`; it is rebuilt when the
// account's number of days no longer matches (days added or removed by someone else, e.g. an
// undo), and it refuses to serve an account with two days of one calendar day (the caller then
// walks the days, which merges them). The owner keeps it in step with the days it adds and
// removes itself and drops it when its batch ends. Main thread only; holds no ownership.
class KvCDayBalanceIndex {
 public:
  // The key of the calendar day of `date`.
  static qint64 keyOfDay(const QDateTime& date);

  // False when the account cannot be served (see above); `found` is then untouched.
  bool dayBalanceForKey(KvCDAccount* account, qint64 key, KvCDDayBalance** found);
  // The account's days with a key above `after` (and below `before` when given), in date
  // order; false when the account cannot be served.
  bool daysBetween(KvCDAccount* account, qint64 after, const qint64* before,
                   QList<KvCDDayBalance*>* days);
  // The day with the greatest key below `key`; false when the account cannot be served.
  bool latestBefore(KvCDAccount* account, qint64 key, KvCDDayBalance** found);

  // A new day of `account` (placed in the account's days by the caller).
  void inserted(KvCDDayBalance* day, KvCDAccount* account);
  // A day taken out of `account`'s days by the caller.
  void removed(KvCDDayBalance* day, KvCDAccount* account);
  void forget(KvCDAccount* account) { m_accounts.remove(account); }
  void clear() { m_accounts.clear(); }

 private:
  struct Days {
    std::map<qint64, KvCDDayBalance*> byKey;
    qsizetype relationCount = 0;  // the account's `day_balances` count the index stands for
    bool duplicates = false;
  };
  Days* daysOf(KvCDAccount* account);

  QHash<KvCDAccount*, Days> m_accounts;  // accounts and days not owned
};
