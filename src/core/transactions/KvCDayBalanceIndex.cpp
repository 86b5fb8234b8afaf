/*
 * Keeps, per account, an ordered map from the start of a calendar day in milliseconds to that
 * day's balance. Lookups go through daysOf, which builds the map again when the relation's count
 * differs, and they return false when two days share a key.
 */
#include "KvCDayBalanceIndex.h"

#include "KvCDAccount.h"
#include "KvCDDayBalance.h"
#include "KvHelper.h"

qint64 KvCDayBalanceIndex::keyOfDay(const QDateTime& date) {
  return KvHelper::helper()->getFirstDayTimeOfDay(date).toMSecsSinceEpoch();
}

KvCDayBalanceIndex::Days* KvCDayBalanceIndex::daysOf(KvCDAccount* account) {
  if (!account) return nullptr;
  const qsizetype count = account->countOfDay_balances();
  auto it = m_accounts.find(account);
  // The count includes the days skipped below, so it is compared with the whole relation, not with
  // the map's size.
  if (it == m_accounts.end() || it->relationCount != count) {
    Days days;
    days.relationCount = count;
    for (KvCDDayBalance* day : account->day_balances()) {
      if (day->isDeleted()) continue;
      const QDateTime date = day->date();
      if (!date.isValid()) continue;
      // emplace keeps the first day of a key; a second one only sets the flag.
      if (!days.byKey.emplace(keyOfDay(date), day).second) days.duplicates = true;
    }
    it = m_accounts.insert(account, std::move(days));
  }
  return it->duplicates ? nullptr : &*it;
}

bool KvCDayBalanceIndex::dayBalanceForKey(KvCDAccount* account, qint64 key,
                                          KvCDDayBalance** found) {
  Days* days = daysOf(account);
  if (!days) return false;
  const auto it = days->byKey.find(key);
  KvCDDayBalance* day = it == days->byKey.end() ? nullptr : it->second;
  // An equal count can hide a swap, as when one day goes and another comes, so the hit itself is
  // checked.
  if (day && (day->isDeleted() || day->account() != account)) {
    // Changed behind the index's back: build it again next time.
    m_accounts.remove(account);
    return false;
  }
  *found = day;
  return true;
}

bool KvCDayBalanceIndex::daysBetween(KvCDAccount* account, qint64 after, const qint64* before,
                                     QList<KvCDDayBalance*>* result) {
  Days* days = daysOf(account);
  if (!days) return false;
  result->clear();
  // Both bounds are exclusive: with keys 10, 20 and 30, after 10 and before 30 give only 20.
  for (auto it = days->byKey.upper_bound(after); it != days->byKey.end(); ++it) {
    if (before && it->first >= *before) break;
    result->append(it->second);
  }
  return true;
}

bool KvCDayBalanceIndex::latestBefore(KvCDAccount* account, qint64 key, KvCDDayBalance** found) {
  Days* days = daysOf(account);
  if (!days) return false;
  // lower_bound finds the first key not below the given one, so its predecessor is the latest
  // earlier day: keys 10 and 20 with key 20 give 10.
  auto it = days->byKey.lower_bound(key);
  *found = it == days->byKey.begin() ? nullptr : std::prev(it)->second;
  return true;
}

void KvCDayBalanceIndex::inserted(KvCDDayBalance* day, KvCDAccount* account) {
  const auto it = m_accounts.find(account);
  // An account not indexed yet needs no update, as its first lookup reads the relation.
  if (it == m_accounts.end() || !day) return;
  ++it->relationCount;
  if (!it->byKey.emplace(keyOfDay(day->date()), day).second) it->duplicates = true;
}

void KvCDayBalanceIndex::removed(KvCDDayBalance* day, KvCDAccount* account) {
  const auto it = m_accounts.find(account);
  if (it == m_accounts.end() || !day) return;
  --it->relationCount;
  // The day is found by its current date; if that no longer leads to this day, the account's whole
  // entry is dropped and built again on next use.
  const auto at = it->byKey.find(keyOfDay(day->date()));
  if (at != it->byKey.end() && at->second == day)
    it->byKey.erase(at);
  else
    m_accounts.erase(it);
}
