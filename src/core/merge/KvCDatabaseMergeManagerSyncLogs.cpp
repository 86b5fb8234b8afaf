// Delete logs: B's deletions copied into A before the kinds are merged, and the pruning of old
// logs (at the end of every merge and from the open database's update service).

#include "KvCDatabaseMergeManager.h"

#include "FetchRequest.h"
#include "KvCDUser.h"
#include "KvHelper.h"
#include "Localization.h"
#include "ManagedObject.h"
#include "ManagedObjectContext.h"
#include "Predicate.h"
#include "SortDescriptor.h"

#include <QtCore/QHash>
#include <QtCore/QSet>
#include <QtCore/QThread>

namespace {

// Logs of each kind that stay once they are old.
int pruneQuotaForKind(const QString& kind) {
  // A kind missing from this table gets a quota of 0, so none of its old logs survive pruning.
  static const QHash<QString, int> quotas = {
      {QStringLiteral("Entry"), 5000},     {QStringLiteral("SplitEntry"), 500},
      {QStringLiteral("Account"), 200},    {QStringLiteral("Stock"), 200},
      {QStringLiteral("DayBalance"), 100}, {QStringLiteral("StockBuy"), 100},
      {QStringLiteral("Contact"), 100},    {QStringLiteral("RecurringRule"), 100},
      {QStringLiteral("Category"), 20}};
  return quotas.value(kind, 0);
}

const QString kDeleteLogEntity = QStringLiteral("SyncDeleteLog");
const QString kDeletedID = QStringLiteral("id_of_deleted_object");

}  // namespace

// An empty optional means the fetch failed, while an empty list means there are no logs; callers
// have to tell the two apart.
std::optional<QList<kvp::ManagedObject*>> KvCDatabaseMergeManager::allDeleteLogsOfMocWithError(
    kvp::ManagedObjectContext* context, KvErrorPtr* error) {
  // A null context adds nothing to the error, unlike a failed fetch.
  if (!context) return std::nullopt;
  kvp::FetchRequest request;
  request.setEntityName(kDeleteLogEntity);
  kvp::StoreError fetchError;
  auto logs = context->executeFetchRequest(request, &fetchError);
  if (!logs) KvError::chainError(error, KvError::errorWithNSError(fetchError));
  return logs;
}

bool KvCDatabaseMergeManager::mergeDeleteLogsWithError(KvErrorPtr* error) {
  return copyDeleteLogsOfMocBIntoMocAWithError(m_mocB.get(), m_mocA.get(), error);
}

// Adds to A the deletions that only B knows, matching logs by the ID of the deleted object.
// Nothing is saved here, so the new logs stay pending in A's context.
bool KvCDatabaseMergeManager::copyDeleteLogsOfMocBIntoMocAWithError(kvp::ManagedObjectContext* mocB,
                                                                    kvp::ManagedObjectContext* mocA,
                                                                    KvErrorPtr* error) {
  if (!mocA || !mocB) return false;
  const auto logsB = allDeleteLogsOfMocWithError(mocB, error);
  if (!logsB) return false;
  // With nothing to copy, A's logs need not be fetched at all.
  if (logsB->isEmpty()) return true;
  const auto logsA = allDeleteLogsOfMocWithError(mocA, error);
  if (!logsA) return false;

  QList<kvp::ManagedObject*> toCopy;
  if (!logsA->isEmpty()) {
    // A's deletions by ID; a matched ID leaves the index, so it matches one B log only.
    QSet<QString> known;
    for (const kvp::ManagedObject* log : *logsA) {
      const QString id = log->stringValue(kDeletedID);
      if (!id.isEmpty()) known.insert(id);
    }
    for (kvp::ManagedObject* log : *logsB) {
      const QString id = log->stringValue(kDeletedID);
      if (id.isEmpty()) continue;
      // remove() is true only while the ID is still in the index. With x in A and x, x, y in B,
      // the first x is matched, and the second x and y are copied.
      if (!known.remove(id)) toCopy << log;
    }
  } else {
    toCopy = *logsB;
  }

  static const QStringList copied = {QStringLiteral("sync_unique_id"), kDeletedID,
                                     QStringLiteral("date_of_deletion"),
                                     QStringLiteral("object_kind")};
  for (const kvp::ManagedObject* logB : std::as_const(toCopy)) {
    kvp::ManagedObject* logA = mocA->insertNewObjectForEntityForName(kDeleteLogEntity);
    // Logs inserted in earlier rounds remain in A's context when this returns false.
    if (!logA) {
      KvError::chainError(error, KvError::errorWithTitleDescription(
                                     kvp::tr("_DB_MERGE_ERROR_TITLE", "KvCDatabaseMerge"),
                                     QStringLiteral("A delete log could not be created")));
      return false;
    }
    // The copy takes over B's sync_unique_id too, so the log has the same identity on both sides.
    for (const QString& key : copied)
      logA->setPrimitiveValueForKey(logB->primitiveValueForKey(key), key);
  }
  for (kvp::ManagedObject* log : *logsB) mocB->refreshObject(log, false);
  return true;
}

bool KvCDatabaseMergeManager::mergeSyncLogsWithErrorMinProgressMaxProgress(KvErrorPtr* error,
                                                                           float min, float max) {
  updateGuiProgressDescription(kvp::tr("_MERGE_SYNC_LOGS", "KvCDatabaseMerge"));
  if (!mergeDeleteLogsWithError(error)) return false;
  // Half of the given range is reported: from 0.2 to 0.4 the progress moves to 0.3.
  updateGuiProgressTo(min + (max - min) * 0.5f);
  if (m_syncLogsPauseMs > 0) QThread::msleep(ulong(m_syncLogsPauseMs));
  return true;
}

// Prunes only when the store holds more than kPruneStartCount logs, and then only those past the
// age limit and beyond their kind's quota. Deletions are left unsaved in the context.
bool KvCDatabaseMergeManager::deleteOldDeleteSyncLogsWithErrorManagedObjectContext(
    KvErrorPtr* error, kvp::ManagedObjectContext* context, const QDateTime& givenNow) {
  if (!context) return false;
  // One time serves both the age limit and the stored check date.
  const QDateTime now = givenNow.isValid() ? givenNow : KvHelper::actual_sync_date();
  kvp::FetchRequest countRequest;
  countRequest.setEntityName(kDeleteLogEntity);
  kvp::StoreError countError;
  const qint64 count = context->countForFetchRequest(countRequest, &countError);
  // A negative count signals failure; the error is chained only if the store supplied one.
  if (count < 0) {
    if (!countError.isNull()) KvError::chainError(error, KvError::errorWithNSError(countError));
    return false;
  }
  // The count covers logs of every age. Exactly kPruneStartCount logs still means no pruning, but
  // the check is recorded as done.
  if (count <= kPruneStartCount) {
    setLastSyncLogCheckDateForUserInMoc(context, now);
    return true;
  }

  kvp::FetchRequest request;
  request.setEntityName(kDeleteLogEntity);
  request.setPredicate(kvp::Predicate::format(QStringLiteral("date_of_deletion < %@"),
                                              now.addSecs(-kPruneAgeSeconds)));
  // Newest first, so that the quotas below are used up by the most recent of the old logs.
  request.setSortDescriptors({kvp::SortDescriptor(QStringLiteral("date_of_deletion"), false)});
  kvp::StoreError fetchError;
  const auto oldLogs = context->executeFetchRequest(request, &fetchError);
  if (!oldLogs) {
    KvError::chainError(error, KvError::errorWithNSError(fetchError));
    return false;
  }
  QHash<QString, int> stayed;
  for (kvp::ManagedObject* log : *oldLogs) {
    const QString kind = log->stringValue(QStringLiteral("object_kind"));
    // A reference into the hash, starting at 0 for a new kind, so the increment below is
    // remembered for the next log of that kind.
    int& kept = stayed[kind];
    // With 25 old Category logs and a quota of 20, the newest 20 stay and 5 are deleted. Logs
    // without a kind are always deleted.
    if (!kind.isEmpty() && kept < pruneQuotaForKind(kind))
      ++kept;
    else
      context->deleteObject(log);
  }
  // Reached only after a full pass; a failed count or fetch leaves the previous check date in
  // place.
  setLastSyncLogCheckDateForUserInMoc(context, now);
  return true;
}

// Stamps every user in the context. A failed fetch is silently ignored, so callers cannot tell
// whether the date was stored.
void KvCDatabaseMergeManager::setLastSyncLogCheckDateForUserInMoc(
    kvp::ManagedObjectContext* context, const QDateTime& givenNow) {
  if (!context) return;
  const QDateTime now = givenNow.isValid() ? givenNow : KvHelper::actual_sync_date();
  kvp::FetchRequest request;
  request.setEntityName(QStringLiteral("User"));
  const auto users = context->executeFetchRequest(request);
  if (!users) return;
  for (kvp::ManagedObject* object : *users) {
    auto* user = dynamic_cast<KvCDUser*>(object);
    if (!user) continue;
    // The whole dictionary is written back, so existing preferences must be read first to survive;
    // a user without any starts from an empty map.
    QVariantMap prefs = user->prefsDictionary().value_or(QVariantMap());
    prefs.insert(QStringLiteral("lastSyncLogsCleanDate"), now);
    // A housekeeping date, not a change of the user's: no change stamp.
    const QString key = QStringLiteral("prefs_data");
    // The value is set through the primitive setter, so the change notifications are sent by hand
    // around it.
    user->willChangeValueForKey(key);
    user->setPrimitiveValueForKey(KvCDUser::archiveOfDictionary(prefs), key);
    user->didChangeValueForKey(key);
  }
}
