/*
 * Creates, finds, edits and deletes the reconciliation periods of an account, and tells the
 * registered views about each stored change. New periods get their dates from calendar arithmetic
 * in the helper, and their balances either from a preceding period or from the stored day
 * balances. All access to stored objects depends on the context of the accounts manager; once that
 * manager is gone, lookups give nullopt and inserts give null. Setters store first and notify
 * afterwards, so a view reading the period back sees the new value. One shared flag silences these
 * messages while a query creates an account's first period.
 */
#include "KvCReconcileManager.h"

#include "KvCAccountsManager.h"
#include "KvCDAccount.h"
#include "KvCDDayBalance.h"
#include "KvCDReconcile.h"
#include "KvCReconcileGuiCtrlProtocol.h"
#include "KvCStoredValue.h"
#include "KvHelper.h"

#include "FetchRequest.h"
#include "ManagedObjectContext.h"

namespace {

// Runs one query sorted ascending by a single key. Nullopt means that there was no context or the
// request failed, while an empty list means the query ran and found nothing; callers rely on the
// difference. Objects that are not of type T are dropped by the cast.
template <typename T>
std::optional<QList<T*>> fetch(kvp::ManagedObjectContext* context, const QString& entity,
                               const kvp::PredicatePtr& predicate, const QString& sortKey) {
  if (!context) return std::nullopt;
  kvp::FetchRequest request;
  request.setEntityName(entity);
  request.setPredicate(predicate);
  request.setSortDescriptors({kvp::SortDescriptor(sortKey, true)});
  const auto objects = context->executeFetchRequest(request);
  if (!objects) return std::nullopt;
  QList<T*> result;
  for (kvp::ManagedObject* object : *objects)
    if (T* typed = dynamic_cast<T*>(object)) result.append(typed);
  return result;
}

}  // namespace

// The transactions manager is taken once, here, whereas the context is asked for anew on each use.
// A null accounts manager is accepted and leaves both pointers null.
KvCReconcileManager::KvCReconcileManager(KvCAccountsManager* accounts)
    : m_accounts(accounts),
      m_transactionsManager(accounts ? accounts->transactionsManager() : nullptr) {}

// Views are told while the registry is still filled. They may unregister from inside the callback,
// because the walk runs over a snapshot.
KvCReconcileManager::~KvCReconcileManager() {
  m_controllers.forEach(
      [this](KvCReconcileGuiCtrlProtocol* c) { c->reconcileManagerWillDeallocate(this); });
  m_controllers.clear();
  m_accounts = nullptr;
  m_transactionsManager = nullptr;
}

// Drops the borrowed pointers before their targets go away. From then on context() answers null,
// so later calls fail quietly instead of reaching a destroyed manager.
void KvCReconcileManager::openDatabaseManagerWillDeallocate() {
  m_accounts = nullptr;
  m_transactionsManager = nullptr;
}

kvp::ManagedObjectContext* KvCReconcileManager::context() const {
  return m_accounts ? m_accounts->managedObjectContext() : nullptr;
}

bool KvCReconcileManager::addReconcileGuiCtrl(KvCReconcileGuiCtrlProtocol* controller) {
  return m_controllers.add(controller);
}

bool KvCReconcileManager::removeReconcileGuiCtrl(KvCReconcileGuiCtrlProtocol* controller) {
  return m_controllers.remove(controller);
}

void KvCReconcileManager::updateGuiCtrlsReconcilesListForAccount(KvCDAccount* account) {
  if (!m_sendUpdatesToGuiCtrl) return;
  m_controllers.forEach(
      [&](KvCReconcileGuiCtrlProtocol* c) { c->updateReconcilesForAccount(account); });
}

void KvCReconcileManager::updateGuiCtrlsForReconcileChangeAtKeyPath(KvCDReconcile* reconcile,
                                                                    const QString& keyPath) {
  if (!m_sendUpdatesToGuiCtrl) return;
  m_controllers.forEach(
      [&](KvCReconcileGuiCtrlProtocol* c) { c->updateReconcileForKeyPath(reconcile, keyPath); });
}

// Creates the bare object without linking it. The account is only checked for null here; each
// caller must fill in the dates and then call addReconcilesObject.
KvCDReconcile* KvCReconcileManager::insertReconcile(KvCDAccount* account) {
  kvp::ManagedObjectContext* moc = context();
  if (!moc || !account) return nullptr;
  return KvCDReconcile::insertNewObjectInContext(moc);
}

// Needs the start and end dates to be set already, since they select the days. The start balance
// comes from the first day and the end balance from the last, and an online balance wins over the
// computed one. NaN marks a missing value: with online_start_balance NaN and start_balance 100,
// the period starts at 100. Without any day in the range both balances stay as they are.
void KvCReconcileManager::takeBalancesFromDayBalances(KvCDReconcile* reconcile,
                                                      KvCDAccount* account) {
  const auto days = dayBalancesForAccountInRangeWithDateAndEndDate(account, reconcile->start_date(),
                                                                   reconcile->end_date());
  if (!days || days->isEmpty()) return;
  const kvp::Decimal onlineStart =
      KvCStoredValue::decimal(days->first(), QStringLiteral("online_start_balance"));
  reconcile->setStart_balance(
      onlineStart.isNaN() ? KvCStoredValue::decimal(days->first(), QStringLiteral("start_balance"))
                          : onlineStart);
  const kvp::Decimal onlineEnd =
      KvCStoredValue::decimal(days->last(), QStringLiteral("online_end_balance"));
  reconcile->setEnd_balance(
      onlineEnd.isNaN() ? KvCStoredValue::decimal(days->last(), QStringLiteral("end_balance"))
                        : onlineEnd);
}

// Adds a period for the current month. On 15 April it runs from 1 April to the end of 30 April,
// and a period ending on 31 March hands its end balance over as the new start balance.
KvCDReconcile* KvCReconcileManager::addNewReconcileToAccount(KvCDAccount* account) {
  KvCDReconcile* reconcile = insertReconcile(account);
  if (!reconcile) return nullptr;
  const KvHelper* helper = KvHelper::helper();
  const QDateTime today = KvHelper::actual_Kv_date();
  const QDateTime start = helper->getFirstDayOfMonthForDate(today);
  reconcile->setStart_date(start);
  reconcile->setEnd_date(helper->getLastDayTimeOfDay(helper->getLastDayOfMonthForDate(today)));
  reconcile->setPeriod_modus(3);
  const auto previous = reconcilesForAccountWithEndDateNextToDate(account, start);
  if (previous && !previous->isEmpty()) {
    // The balance is carried over only from a single predecessor. With several ending on that day
    // none is preferred, and the start balance is not set here.
    if (previous->size() == 1)
      reconcile->setStart_balance(
          KvCStoredValue::decimal(previous->first(), QStringLiteral("end_balance")));
  } else {
    // Also reached when the lookup itself failed, not only when it found nothing.
    takeBalancesFromDayBalances(reconcile, account);
  }
  account->addReconcilesObject(reconcile);
  updateGuiCtrlsReconcilesListForAccount(account);
  return reconcile;
}

// Continues a period with the next one of the same kind and carries the end balance over as the
// start balance. Modes 2 to 5 stand for week, month, quarter and year, and -1 for a free range.
KvCDReconcile* KvCReconcileManager::addNewReconcileFollowingReconcileToAccount(
    KvCDReconcile* previous, KvCDAccount* account) {
  if (!previous || !account) return nullptr;
  KvCDReconcile* reconcile = insertReconcile(account);
  if (!reconcile) return nullptr;
  const KvHelper* helper = KvHelper::helper();
  const QDateTime previousStart = previous->start_date();
  const qint64 mode = previous->period_modus();
  QDateTime start;
  QDateTime lastDay;
  switch (mode) {
    case 2:
      start = helper->getFirstDayOfWeekForDate(helper->addOneWeek(previousStart));
      lastDay = helper->getLastDayOfWeekForDate(start);
      break;
    case 3:
      // Moving on by one month and then going back to its first day aligns the result even if the
      // previous start was not: 15 March becomes 15 April and then 1 April, with 30 April as the
      // last day.
      start = helper->getFirstDayOfMonthForDate(helper->addOneMonth(previousStart));
      lastDay = helper->getLastDayOfMonthForDate(start);
      break;
    case 4:
      start = helper->getFirstDayOfQuarterForDate(helper->addOneQuarter(previousStart));
      lastDay = helper->getLastDayOfQuarterForDate(start);
      break;
    case 5:
      start = helper->getFirstDayOfYearForDate(helper->addOneYear(previousStart));
      lastDay = helper->getLastDayOfYearForDate(start);
      break;
    case -1: {
      // A free range keeps its length and starts the day after the previous end. For 1 to 10 March
      // the difference is 9 days, so the next one runs from 11 to 20 March. A negative difference
      // is raised to 0, because the cast to unsigned would turn it into a huge count.
      start = helper->addOneDay(previous->end_date());
      const qint64 days = helper->getDaysBeetweenDate1AndDate2(previousStart, previous->end_date());
      lastDay = helper->addOneDayRecurrences(start, quint64(days < 0 ? 0 : days));
      break;
    }
    default:
      break;
  }
  // An unknown mode leaves start invalid. The new period then gets neither dates nor mode, but
  // still receives the balance and is added to the account.
  if (start.isValid()) {
    reconcile->setStart_date(start);
    reconcile->setEnd_date(helper->getLastDayTimeOfDay(lastDay));
    reconcile->setPeriod_modus(mode);
  }
  reconcile->setStart_balance(KvCStoredValue::decimal(previous, QStringLiteral("end_balance")));
  account->addReconcilesObject(reconcile);
  updateGuiCtrlsReconcilesListForAccount(account);
  return reconcile;
}

// Adds a period for dates chosen by the caller, without setting balances. Everything is checked
// before the insert, so a refused call leaves no stray object in the context.
KvCDReconcile* KvCReconcileManager::addNewReconcileWithStartDateAndEndDateForTimePeriodToAccount(
    const QDateTime& start, const QDateTime& end, qint64 mode, KvCDAccount* account) {
  if (!account || (!start.isValid() && !end.isValid())) return nullptr;
  const KvHelper* helper = KvHelper::helper();
  QDateTime first;
  QDateTime last;
  if (mode == -1) {
    if (!start.isValid() || !end.isValid()) return nullptr;
    // A free range needs both dates, and they may come in either order. They are stored with their
    // times as given, not widened to whole days.
    if (helper->date1SmallerDate2Date2(start, end)) {
      first = start;
      last = end;
    } else {
      first = end;
      last = start;
    }
  } else if (mode >= 2 && mode <= 5) {
    // Calendar periods need just one date, and the start wins if both are valid. For mode 4 and 10
    // May the result is 1 April to the end of 30 June.
    const QDateTime reference = start.isValid() ? start : end;
    QDateTime lastDay;
    switch (mode) {
      case 2:
        first = helper->getFirstDayOfWeekForDate(reference);
        lastDay = helper->getLastDayOfWeekForDate(reference);
        break;
      case 3:
        first = helper->getFirstDayOfMonthForDate(reference);
        lastDay = helper->getLastDayOfMonthForDate(reference);
        break;
      case 4:
        first = helper->getFirstDayOfQuarterForDate(reference);
        lastDay = helper->getLastDayOfQuarterForDate(reference);
        break;
      default:
        first = helper->getFirstDayOfYearForDate(reference);
        lastDay = helper->getLastDayOfYearForDate(reference);
        break;
    }
    last = helper->getLastDayTimeOfDay(lastDay);
  } else {
    return nullptr;
  }
  KvCDReconcile* reconcile = insertReconcile(account);
  if (!reconcile) return nullptr;
  reconcile->setStart_date(first);
  reconcile->setEnd_date(last);
  reconcile->setPeriod_modus(mode);
  account->addReconcilesObject(reconcile);
  updateGuiCtrlsReconcilesListForAccount(account);
  return reconcile;
}

bool KvCReconcileManager::removeReconcile(KvCDReconcile* reconcile) {
  if (!reconcile || reconcile->isDeleted() || !reconcile->managedObjectContext()) return false;
  // Read before unlinking, because the account is still needed for the message after the period
  // has been deleted.
  KvCDAccount* account = reconcile->account();
  if (account) account->removeReconcilesObject(reconcile);
  // A detached period would still be stored and synchronised; it is deleted (undoably).
  reconcile->managedObjectContext()->deleteObject(reconcile);
  updateGuiCtrlsReconcilesListForAccount(account);
  return true;
}

// Changes only what differs, so views hear of nothing that stayed the same. One changed date is
// reported under its own key path, two as a single combined change, and the mode separately
// afterwards.
bool KvCReconcileManager::changeTimePeriodWithStartDateAndEndDateForReconcile(
    qint64 mode, const QDateTime& start, const QDateTime& end, KvCDReconcile* reconcile) {
  if (!start.isValid() || !end.isValid() || !reconcile) return false;
  const bool sameStart = reconcile->start_date() == start;
  const bool sameEnd = reconcile->end_date() == end;
  if (sameStart || sameEnd) {
    if (!sameStart) changeStartDateForReconcile(start, reconcile);
    if (!sameEnd) changeEndDateForReconcile(end, reconcile);
  } else {
    changeStartDateAndEndDateForReconcile(start, end, reconcile);
  }
  // The null test catches a mode that was never stored, which a plain integer cannot express;
  // comparing numbers alone could take it for an equal mode and skip the write.
  if (reconcile->valueForKey(QStringLiteral("period_modus")).isNull() ||
      reconcile->period_modus() != mode)
    changeTimePeriodForReconcile(mode, reconcile);
  return true;
}

// Both dates are stored before the single message, so no view sees a new start paired with the old
// end.
bool KvCReconcileManager::changeStartDateAndEndDateForReconcile(const QDateTime& start,
                                                                const QDateTime& end,
                                                                KvCDReconcile* reconcile) {
  if (!start.isValid() || !end.isValid() || !reconcile) return false;
  reconcile->setStart_date(start);
  reconcile->setEnd_date(end);
  updateGuiCtrlsForReconcileChangeAtKeyPath(reconcile, QString());
  return true;
}

bool KvCReconcileManager::changeStartDateForReconcile(const QDateTime& date,
                                                      KvCDReconcile* reconcile) {
  if (!date.isValid() || !reconcile) return false;
  reconcile->setStart_date(date);
  updateGuiCtrlsForReconcileChangeAtKeyPath(reconcile, QStringLiteral("start_date"));
  return true;
}

bool KvCReconcileManager::changeEndDateForReconcile(const QDateTime& date,
                                                    KvCDReconcile* reconcile) {
  if (!date.isValid() || !reconcile) return false;
  reconcile->setEnd_date(date);
  updateGuiCtrlsForReconcileChangeAtKeyPath(reconcile, QStringLiteral("end_date"));
  return true;
}

bool KvCReconcileManager::changeTimePeriodForReconcile(qint64 mode, KvCDReconcile* reconcile) {
  if (!reconcile) return false;
  reconcile->setPeriod_modus(mode);
  updateGuiCtrlsForReconcileChangeAtKeyPath(reconcile, QStringLiteral("period_modus"));
  return true;
}

// NaN is refused, so this cannot be used to clear a balance; zero is a valid value.
bool KvCReconcileManager::changeStartBalanceForReconcile(const kvp::Decimal& balance,
                                                         KvCDReconcile* reconcile) {
  if (balance.isNaN() || !reconcile) return false;
  reconcile->setStart_balance(balance);
  updateGuiCtrlsForReconcileChangeAtKeyPath(reconcile, QStringLiteral("start_balance"));
  return true;
}

bool KvCReconcileManager::changeEndBalanceForReconcile(const kvp::Decimal& balance,
                                                       KvCDReconcile* reconcile) {
  if (balance.isNaN() || !reconcile) return false;
  reconcile->setEnd_balance(balance);
  updateGuiCtrlsForReconcileChangeAtKeyPath(reconcile, QStringLiteral("end_balance"));
  return true;
}

// A query with a side effect: an account without periods gets one for the current month, so the
// context may be changed afterwards. Nullopt is given only for a null account; if no period could
// be created the list is empty.
std::optional<QList<KvCDReconcile*>> KvCReconcileManager::reconcilesForAccount(
    KvCDAccount* account) {
  if (!account) return std::nullopt;
  const QList<KvCDReconcile*> existing =
      account->relatedObjectsAs<KvCDReconcile>(QStringLiteral("reconciles"));
  if (!existing.isEmpty()) return existing;
  // The caller receives the new period as the result, so views are not told. Otherwise a view that
  // asks for the list during its own update would trigger another update.
  m_sendUpdatesToGuiCtrl = false;
  KvCDReconcile* reconcile = addNewReconcileToAccount(account);
  if (reconcile) takeBalancesFromDayBalances(reconcile, account);
  m_sendUpdatesToGuiCtrl = true;
  if (!reconcile) return QList<KvCDReconcile*>();
  return QList<KvCDReconcile*>{reconcile};
}

// Finds the periods that end on the day before the given date. The upper bound is exclusive: for 1
// April, ends from 31 March 00:00 up to but not including 1 April 00:00 match, whatever their time
// of day.
std::optional<QList<KvCDReconcile*>> KvCReconcileManager::reconcilesForAccountWithEndDateNextToDate(
    KvCDAccount* account, const QDateTime& date) {
  if (!account || !date.isValid()) return std::nullopt;
  // Any time of the previous calendar day: periods end at 23:59:59, so an exact match on its
  // 00:00 would never find them.
  const KvHelper* helper = KvHelper::helper();
  const QDateTime previousDay = helper->subOneDay(date);
  return fetch<KvCDReconcile>(
      context(), QStringLiteral("Reconcile"),
      kvp::Predicate::format(
          QStringLiteral("(end_date >= %@) AND (end_date < %@) AND account == %@"),
          helper->getFirstDayTimeOfDay(previousDay), helper->getFirstDayTimeOfNextDay(previousDay),
          account),
      QStringLiteral("start_date"));
}

// A period matches if its start or its end lies in the range, both limits included. For 1 to 30
// April, a period from 20 March to 5 April is found through its end.
std::optional<QList<KvCDReconcile*>>
KvCReconcileManager::reconcilesForAccountInRangeWithDateAndEndDate(KvCDAccount* account,
                                                                   const QDateTime& from,
                                                                   const QDateTime& to) {
  if (!account || !from.isValid() || !to.isValid()) return std::nullopt;
  return fetch<KvCDReconcile>(
      context(), QStringLiteral("Reconcile"),
      kvp::Predicate::format(
          QStringLiteral("((start_date >= %@ AND start_date <= %@) OR (end_date >= %@ AND "
                         "end_date <= %@)) AND account == %@"),
          from, to, from, to, account),
      QStringLiteral("start_date"));
}

// Both limits are inclusive. The ascending sort by date matters, because
// takeBalancesFromDayBalances treats the first and last entries as the earliest and latest day.
std::optional<QList<KvCDDayBalance*>>
KvCReconcileManager::dayBalancesForAccountInRangeWithDateAndEndDate(KvCDAccount* account,
                                                                    const QDateTime& from,
                                                                    const QDateTime& to) {
  if (!account || !from.isValid() || !to.isValid()) return std::nullopt;
  return fetch<KvCDDayBalance>(
      context(), QStringLiteral("DayBalance"),
      kvp::Predicate::format(QStringLiteral("date >= %@ AND date <= %@ AND account == %@"), from,
                             to, account),
      QStringLiteral("date"));
}
