// The reconcile periods: pairs by sync ID, periods deleted on the other side into their trash set,
// new ones only for an account that exists in A and stays, attributes by the winner rule or by
// asking. Dates count by calendar day; a period never changes its account.

#include "KvCDatabaseMergeManager.h"

#include "KvCDAccount.h"
#include "KvHelper.h"

#include "Decimal.h"
#include "Localization.h"
#include "ManagedObject.h"
#include "ManagedObjectContext.h"

#include <QtCore/QHash>

namespace {

// Merges the reconcile periods of B into A. mergeReconcilePeriodsWithError fetches B's periods,
// has the map built that pairs each with an existing or newly created period of A, and then merges
// pair by pair. Creation looks up the account in mappedAccounts and accountObjectsToDelete, so the
// accounts must have been merged before. Periods of A whose sync ID is in the delete log are
// collected in reconcileObjectsToDelete and take no part in the pairing.
const char* const kReconcileKeys[] = {"start_balance", "end_balance", "period_modus", "start_date",
                                      "end_date"};

bool reconcileValueAbsent(const QVariant& value) { return !value.isValid() || value.isNull(); }

// Two absent values are equal, an absent and a present one differ. Start dates of 1 March 08:00
// and 1 March 17:00 are equal, as the day alone counts; balances are compared as decimals and
// period_modus as an integer.
bool reconcilesDiffer(const kvp::ManagedObject* a, const kvp::ManagedObject* b) {
  for (const char* name : kReconcileKeys) {
    const QString key = QLatin1String(name);
    const QVariant x = a->primitiveValueForKey(key), y = b->primitiveValueForKey(key);
    if (reconcileValueAbsent(x) && reconcileValueAbsent(y)) continue;
    if (reconcileValueAbsent(x) != reconcileValueAbsent(y)) return true;
    if (key.endsWith(QLatin1String("_date"))) {
      if (!KvHelper::helper()->sameDateDate2(a->dateValue(key), b->dateValue(key))) return true;
    } else if (key == QLatin1String("period_modus")) {
      if (a->integerValue(key) != b->integerValue(key)) return true;
    } else if (!(a->decimalValue(key) == b->decimalValue(key))) {
      return true;
    }
  }
  return false;
}

}  // namespace

bool KvCDatabaseMergeManager::buildReconcileMapTableWithBReconcileObjectsWithReconcileMapTable(
    const QList<kvp::ManagedObject*>& periodsB, ObjectMapTable& map, KvErrorPtr* error) {
  auto candidates =
      allObjectsOfEntityNamedOfMocWithError(QStringLiteral("Reconcile"), m_mocA.get(), error);
  if (!candidates) return false;
  const auto deleted = deletedSyncIDsForKindWithError(QStringLiteral("Reconcile"), error);
  if (!deleted) return false;
  const QString idKey = QStringLiteral("sync_unique_id");
  // Runs from the end because removeAt shifts the later entries: going forward, the period after a
  // removed one would be skipped.
  for (qsizetype i = candidates->size() - 1; i >= 0; --i) {
    kvp::ManagedObject* period = candidates->at(i);
    if (!deleted->contains(period->stringValue(idKey))) continue;
    candidates->removeAt(i);
    // The deleted period is detached from its account here, before it goes into the trash set.
    period->setRelatedObject(QStringLiteral("account"), nullptr);
    reconcileObjectsToDelete.insert(period);
  }
  // The trash set is complete by now, so without periods in B there is nothing left to pair.
  if (periodsB.isEmpty()) return true;
  QHash<QString, kvp::ManagedObject*> byID;
  for (kvp::ManagedObject* period : std::as_const(*candidates)) {
    const QString id = period->stringValue(idKey);
    if (!id.isEmpty()) byID.insert(id, period);
  }
  QList<kvp::ManagedObject*> created;
  for (kvp::ManagedObject* b : periodsB) {
    const QString id = b->stringValue(idKey);
    // take removes the period from the lookup, so one period of A is paired at most once. A period
    // of B whose ID is in the delete log is neither paired nor created, which keeps the deletion
    // in force.
    if (!id.isEmpty() && byID.contains(id))
      map.setObjectForKey(byID.take(id), b);
    else if (!deleted->contains(id))
      created << b;
  }
  fillMapTableByCreateNewReconcileForReconcileFromBWithReconcileMapTable(created, map);
  return true;
}

void KvCDatabaseMergeManager::
    fillMapTableByCreateNewReconcileForReconcileFromBWithReconcileMapTable(
        const QList<kvp::ManagedObject*>& periodsB, ObjectMapTable& map) {
  for (kvp::ManagedObject* b : periodsB) {
    kvp::ManagedObject* accountB = b->relatedObject(QStringLiteral("account"));
    const auto accountA = accountB ? mappedAccounts.objectForKey(accountB) : std::nullopt;
    // A period is left out if its account has no counterpart in A or if that counterpart is about
    // to be deleted.
    if (!accountA || accountObjectsToDelete.contains(*accountA)) continue;
    kvp::ManagedObject* a = m_mocA->insertNewObjectForEntityForName(QStringLiteral("Reconcile"));
    if (!a) continue;
    for (const char* key : kReconcileKeys)
      a->setPrimitiveValueForKey(b->primitiveValueForKey(QLatin1String(key)), QLatin1String(key));
    a->setRelatedObject(QStringLiteral("account"), *accountA);
    // With B's ID and date the new period is found by ID in a later merge, and the equal dates let
    // the merge loop of this run pass over it.
    for (const char* key : {"sync_unique_id", "sync_last_change_date"})
      a->setPrimitiveValueForKey(b->primitiveValueForKey(QLatin1String(key)), QLatin1String(key));
    map.setObjectForKey(a, b);
  }
}

// A value that B lacks leaves A's value in place. A also takes B's change date, so the pair counts
// as settled while neither changes.
void KvCDatabaseMergeManager::transferAttributesFromReconcileBToReconcileA(kvp::ManagedObject* b,
                                                                           kvp::ManagedObject* a) {
  for (const char* name : kReconcileKeys) {
    const QString key = QLatin1String(name);
    const QVariant value = b->primitiveValueForKey(key);
    if (reconcileValueAbsent(value)) continue;
    a->willChangeValueForKey(key);
    a->setPrimitiveValueForKey(value, key);
    a->didChangeValueForKey(key);
  }
  a->setPrimitiveValueForKey(b->primitiveValueForKey(QStringLiteral("sync_last_change_date")),
                             QStringLiteral("sync_last_change_date"));
}

bool KvCDatabaseMergeManager::mergeReconcileAWithReconcileBWithReconcileMapTable(
    kvp::ManagedObject* a, kvp::ManagedObject* b, ObjectMapTable&, KvErrorPtr*) {
  const QString dateKey = QStringLiteral("sync_last_change_date");
  const QDateTime dateA = a->dateValue(dateKey), dateB = b->dateValue(dateKey);
  // Equal valid dates mean the pair is already in step, so the contents are not compared.
  if (dateA.isValid() && dateB.isValid() && dateA == dateB) return true;
  kvp::ManagedObject* w = winnerObjectForSyncDateAObjectAAndSyncDateBObjectB(dateA, a, dateB, b);
  if (w == b) {
    transferAttributesFromReconcileBToReconcileA(b, a);
    return true;
  }
  // A won, so its date is already no older than B's and needs no raising.
  if (w) return true;
  // Keeping A is the preset, so periods that differ only in their change dates raise no question
  // but still get A's date raised. After a cancel neither values nor date are touched.
  quint64 answer = AnswerKeepA;
  if (reconcilesDiffer(a, b)) {
    auto* account = dynamic_cast<KvCDAccount*>(a->relatedObject(QStringLiteral("account")));
    answer =
        askTheUserAboutConflictObjectsObjectAObjectBAllowBothPropertyToHighlightUserDictContextObject(
            kvp::tr("_RECONCILE_OBJECT_CONFLICT_QUEST", "KvCDatabaseMerge")
                .arg(account ? account->title_for_gui() : QString()),
            QVariant::fromValue<kvp::ManagedObject*>(a),
            QVariant::fromValue<kvp::ManagedObject*>(b), false, QString(), std::nullopt,
            QVariant());
  }
  if (answer == AnswerTakeB)
    transferAttributesFromReconcileBToReconcileA(b, a);
  else if (answer != AnswerCancel)
    // Kept against B: no older than B, so that the next synchronisation keeps the decision.
    raiseKeptDateToB(a, b);
  return true;
}

bool KvCDatabaseMergeManager::mergeReconcilePeriodsWithError(KvErrorPtr* error, float progress) {
  // A cancelled merge is no failure: the phase reports true and leaves error alone.
  if (isThreadCancelled()) return true;
  auto periodsB =
      allObjectsOfEntityNamedOfMocWithError(QStringLiteral("Reconcile"), m_mocB.get(), error);
  if (!periodsB) return false;
  // Sorting by sync ID gives creation and questions an order that does not depend on the fetch.
  std::stable_sort(periodsB->begin(), periodsB->end(), [](auto* x, auto* y) {
    return x->stringValue(QStringLiteral("sync_unique_id")) <
           y->stringValue(QStringLiteral("sync_unique_id"));
  });
  if (!periodsB->isEmpty()) {
    updateGuiProgressDescription(kvp::tr("_MERGE_RECONCILE_OBJECTS", "KvCDatabaseMerge"));
    updateGuiProgressTo(progress);
  }
  ObjectMapTable map;
  // Built also without B periods, so that A's deleted ones reach their trash set.
  if (!buildReconcileMapTableWithBReconcileObjectsWithReconcileMapTable(*periodsB, map, error))
    return false;
  for (kvp::ManagedObject* b : std::as_const(*periodsB)) {
    if (isThreadCancelled()) break;
    // Periods that were left out while building the map have no entry and are passed over.
    if (const auto a = map.objectForKey(b))
      mergeReconcileAWithReconcileBWithReconcileMapTable(*a, b, map, error);
  }
  // Also reached after a cancel, since the break leaves only the merge loop.
  for (kvp::ManagedObject* b : std::as_const(*periodsB)) m_mocB->refreshObject(b, false);
  return true;
}
