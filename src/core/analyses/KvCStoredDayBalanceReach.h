#pragma once

#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <QtCore/QSet>

namespace kvp {
class ManagedObject;
class ManagedObjectContext;
}  // namespace kvp

// The accounts and the first and last day of the day balances saved in the store. A statement
// over entries that keeps only those of some accounts within some dates, where the accounts and
// dates take in everything saved, keeps every entry: leaving such a filter out lets the store
// read the entries in file order instead of looking each one up through its day balance, which
// over the whole history is several times faster (and sooner costs nothing for a narrow range,
// whose filter is kept). Main thread only, like the context it reads.
struct KvCStoredDayBalanceReach {
  QSet<kvp::ManagedObject*> accounts;
  QDateTime first, last;
  bool known = false;  // false when the store could not be read: keep every filter

  // Reads the saved day balances of `context` (their accounts counted through the account index,
  // the first and last date through the date index).
  static KvCStoredDayBalanceReach ofContext(kvp::ManagedObjectContext* context);

  // Whether entries of day balances of `chosen` accounts from `start` to `end` (both included)
  // are all the saved entries.
  bool isCoveredBy(const QList<kvp::ManagedObject*>& chosen, const QDateTime& start,
                   const QDateTime& end) const;
};
