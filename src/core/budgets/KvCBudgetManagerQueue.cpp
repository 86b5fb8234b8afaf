// The computation queue of the budget manager and the take-over of the worker's results.
#include "KvCBudgetManager.h"

#include "KvCDBasisEntry.h"
#include "KvCDBudget.h"
#include "KvCDCategory.h"
#include "KvCDContact.h"
#include "KvCLedgerServicesInterface.h"
#include "KvCOpenDatabaseManager.h"

#include "CryptStore.h"
#include "ManagedObjectContext.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QDebug>
#include <QtCore/QThread>

namespace {

// The main context's object for an ID, without reading its values (a fault for an object the
// context has not met yet); null for a deleted object or an unknown temporary ID (an object
// saved since the snapshot the worker used).
kvp::ManagedObject* objectFor(kvp::ManagedObjectContext* context, const kvp::ObjectID& id) {
  if (id.isNull()) return nullptr;
  if (kvp::ManagedObject* registered = context->objectRegisteredForID(id))
    return registered->isDeleted() ? nullptr : registered;
  if (id.isTemporaryID()) return nullptr;
  return context->objectWithID(id);
}

// No list gives no map, which stays distinct from an empty map. Sums of objects that can no longer
// be found in the main context are dropped, so the entries of the map may add up to less than the
// list did.
std::optional<KvMapTable<kvp::Decimal>> mapForMainContext(
    kvp::ManagedObjectContext* context,
    const std::optional<QList<std::pair<kvp::ObjectID, kvp::Decimal>>>& sums) {
  if (!sums) return std::nullopt;
  KvMapTable<kvp::Decimal> map = KvMapTable<kvp::Decimal>::mapTableWithWeakToStrongObjects();
  for (const auto& [id, amount] : *sums) {
    // Entries without a category or contact are summed under a null ID, which becomes the shared
    // placeholder key because a map key has to be an object.
    if (id.isNull()) {
      map.setObjectForKey(amount, KvCDBudget::nullObjectKey());
    } else if (kvp::ManagedObject* object = objectFor(context, id)) {
      map.setObjectForKey(amount, object);
    }
  }
  return map;
}

}  // namespace

// The queue is worked off from its end, so the budget queued last is computed first. Removing an
// older occurrence before appending keeps each budget in the queue at most once and moves it to
// the front of the work. A computation already running for it is cancelled, since its result would
// be outdated.
void KvCBudgetManager::queueBudget(KvCDBudget* budget) {
  if (m_runningBudgets.contains(budget)) cancelRunningBudgetUpdateJobForBudget(budget);
  if (!m_queue.isEmpty() && m_queue.last() == budget) return;
  m_queue.removeAll(budget);
  m_queue.append(budget);
}

void KvCBudgetManager::registerBudgetForUpdate(KvCDBudget* budget) {
  if (!budget) return;
  if (m_runningBudgets.contains(budget)) cancelRunningBudgetUpdateJobForBudget(budget);
  // Results find their way back to the budget by its ID, and a save during the computation would
  // replace a temporary one. A failure is only logged; the budget is queued all the same.
  if (budget->objectID().isTemporaryID() && budget->managedObjectContext()) {
    kvp::StoreError error;
    if (!budget->managedObjectContext()->obtainPermanentIDsForObjects({budget}, &error))
      qWarning().noquote()
          << QStringLiteral("Error obtaining permanent ID for Budget: %1").arg(error.description());
  }
  queueBudget(budget);
  checkToStartNewBudgetUpdatesFromQueue();
}

// Since the queue is taken from its end, the sorted list is computed in reverse. Given C outside
// any folder and the folder members A ending in March and B ending in June, the order is A, B, C
// and the work runs C, B, A. Null entries are skipped.
void KvCBudgetManager::registerBudgetsForUpdate(const QList<KvCDBudget*>& budgets) {
  if (budgets.isEmpty()) return;
  // Folder members first, among them by ascending end date (a missing end date ties with all);
  // a stable insertion keeps equal budgets in their given order without needing a strict order.
  QList<KvCDBudget*> ordered;
  auto before = [](const KvCDBudget* a, const KvCDBudget* b) {
    const bool memberA = a->list() != nullptr, memberB = b->list() != nullptr;
    if (memberA != memberB) return memberA;
    if (!memberA) return false;
    const QDateTime endA = a->end_date(), endB = b->end_date();
    return endA.isValid() && endB.isValid() && endA < endB;
  };
  for (KvCDBudget* budget : budgets) {
    if (!budget) continue;
    qsizetype at = ordered.size();
    while (at > 0 && before(budget, ordered[at - 1])) --at;
    ordered.insert(at, budget);
  }
  QList<kvp::ManagedObject*> temporary;
  for (KvCDBudget* budget : ordered)
    if (budget->objectID().isTemporaryID() && budget->managedObjectContext())
      temporary.append(budget);
  if (!temporary.isEmpty()) {
    kvp::StoreError error;
    // One call serves the whole batch through the first budget's context, so the budgets must all
    // belong to that context.
    if (!temporary.first()->managedObjectContext()->obtainPermanentIDsForObjects(temporary, &error))
      qWarning().noquote()
          << QStringLiteral("Error obtaining permanent ID for Budget: %1").arg(error.description());
  }
  for (KvCDBudget* budget : ordered) queueBudget(budget);
  // Starting only now lets the whole batch be in the queue before its last budget is taken.
  checkToStartNewBudgetUpdatesFromQueue();
}

// Ties budget and thread together: cancelling finds the thread by this ID, and the set of running
// budgets decides later whether the results are still wanted.
void KvCBudgetManager::markRunning(KvCDBudget* budget,
                                   KvCBudgetWorkerThreadManager::Thread* thread) {
  thread->budgetObjectID = budget->objectID();
  thread->budgetSyncID = budget->sync_unique_id();
  budget->setBudgetAnalyseStillInProgress(true);
  m_runningBudgets.insert(budget);
}

// Starts at most one thread, and only while none is listed; a cancelled thread counts until its
// end has been reported. The loop goes round again only to pass over budgets that are no longer
// usable.
void KvCBudgetManager::checkToStartNewBudgetUpdatesFromQueue() {
  for (;;) {
    if (m_updateStartsDisabled) return;
    if (m_queue.isEmpty()) return;
    if (!m_updateThreads.isEmpty()) return;
    KvCDBudget* budget = m_queue.takeLast();
    if (!isUsable(budget)) continue;
    kvp::ManagedObjectContext* context = managedObjectContext();
    if (!context) return;
    KvCBudgetWorkerThreadManager::Job job;
    job.budgetObjectID = budget->objectID();
    job.coordinator = context->persistentStoreCoordinator();
    job.readOnlyStoreOptions.insert(CryptStore::ReadOnlyOption, true);
    job.pendingChanges = pendingChanges(&job.pendingChangesCount);
    job.saveCount = m_saveCount;
    job.analysers = m_analysers;
    // Runs on the main thread, where the worker sends its rate requests. The services are looked
    // up at each request, and without them the answer is 0, meaning no rate.
    job.currentExchangeRateFromTo = [this](const QString& from, const QString& to) {
      KvCLedgerServicesInterface* rates = services();
      return rates ? rates->currentExchangeRateFromTo(from, to) : kvp::Decimal::zero();
    };
    if (!m_worker) {
      m_worker = std::make_unique<KvCBudgetWorkerThreadManager>();
      // Must come before the thread starts, because results and the thread's end reach this
      // manager only through that reference.
      m_worker->setBudgetManager(this);
    }
    std::shared_ptr<KvCBudgetWorkerThreadManager::Thread> thread = m_worker->startThreadForJob(job);
    // The thread hands over only through the main thread's event loop, so its dictionary is
    // complete before it is read.
    markRunning(budget, thread.get());
    m_updateThreads.append(thread);
    return;
  }
}

// Takes over one budget's results and answers with the ID of the next budget for the same thread.
// No answer makes the thread leave its loop and end. The worker is blocked during this call, which
// is why its record may be changed here.
std::optional<kvp::ObjectID> KvCBudgetManager::finishedBudgetUpdateThreadWithResults(
    const KvCBudgetWorkerThreadManager::Results& results) {
  kvp::ManagedObjectContext* context = managedObjectContext();
  KvCDBudget* budget = nullptr;
  if (context && !results.budgetObjectID.isNull())
    budget = dynamic_cast<KvCDBudget*>(context->objectRegisteredForID(results.budgetObjectID));
  // A budget cancelled after the worker's last check is no longer in the set, so its late results
  // are ignored and the newer request in the queue stands.
  if (budget && m_runningBudgets.contains(budget)) {
    m_runningBudgets.remove(budget);
    budget->cachedCategoryMapTable = mapForMainContext(context, results.categoryMapTable);
    budget->cachedContactMapTable = mapForMainContext(context, results.contactMapTable);
    budget->cachedRelevantTransactions.clear();
    if (results.relevantTransactionObjects) {
      for (KvCAnalyserEntryWrapper wrapper : *results.relevantTransactionObjects) {
        auto* entry =
            dynamic_cast<KvCDBasisEntry*>(objectFor(context, wrapper.originalManagedObjectID));
        // An entry deleted since the snapshot drops out of the list, although the remaining amount
        // computed with it is still taken over.
        if (!entry) continue;
        wrapper.originalEntry = entry;
        wrapper.account = entry->account();
        wrapper.category = dynamic_cast<KvCDCategory*>(objectFor(context, wrapper.categoryID));
        wrapper.transfer_contact =
            dynamic_cast<KvCDContact*>(objectFor(context, wrapper.contactID));
        budget->cachedRelevantTransactions.append(wrapper);
      }
    }
    // Without a computed amount an invalid value is stored, so a figure from an earlier run does
    // not linger.
    budget->current_remaining_amount =
        results.remainingAmount ? QVariant::fromValue(*results.remainingAmount) : QVariant();
    budget->current_is_circa_remaining_amount =
        results.computed ? QVariant(results.isCircaSum) : QVariant();
    budget->current_missing_rate_currencies =
        results.computed ? results.missingRateCurrencies : QStringList();
    budget->setBudgetAnalyseStillInProgress(false);
    updateBudgetStatusForBudget(budget);
  }
  if (budget) guiUpdateBudgetKeyPath(budget, QString());

  // The same thread goes on with the next queued budget, unless it was cancelled meanwhile.
  KvCBudgetWorkerThreadManager::Thread* thread = results.thread;
  const bool listed = std::any_of(m_updateThreads.begin(), m_updateThreads.end(),
                                  [thread](const auto& record) { return record.get() == thread; });
  // The order of the tests matters: the thread pointer is followed only once it is known to be in
  // the list, which keeps the record alive.
  if (m_updateStartsDisabled || !listed || !thread || thread->cancelled) return std::nullopt;
  while (!m_queue.isEmpty()) {
    KvCDBudget* next = m_queue.takeLast();
    if (!isUsable(next) || next->objectID().isNull()) continue;
    markRunning(next, thread);
    // The worker waits for this answer: the snapshot may be renewed for it.
    if (context && thread->pendingChangesCount != context->changeCount())
      thread->pendingChanges = pendingChanges(&thread->pendingChangesCount);
    thread->saveCount = m_saveCount;
    return next->objectID();
  }
  return std::nullopt;
}

// Hands out the same shared snapshot until the context's change count moves. The worker compares
// snapshots by pointer, so a fresh copy for each call would make it rebuild its context for every
// budget.
std::shared_ptr<const kvp::PendingChanges> KvCBudgetManager::pendingChanges(quint64* count) {
  kvp::ManagedObjectContext* context = managedObjectContext();
  if (!context) return std::make_shared<const kvp::PendingChanges>();
  if (!m_pendingChanges || m_pendingChangesCount != context->changeCount()) {
    m_pendingChanges = context->pendingChangesSnapshot();
    m_pendingChangesCount = context->changeCount();
  }
  if (count) *count = m_pendingChangesCount;
  return m_pendingChanges;
}

void KvCBudgetManager::budgetWorkerThreadEnded(KvCBudgetWorkerThreadManager::Thread* thread) {
  for (qsizetype i = 0; i < m_updateThreads.size(); ++i) {
    if (m_updateThreads[i].get() != thread) continue;
    // The record leaves the list before the queue is looked at, as a listed thread blocks every
    // new start. The local reference keeps the QThread alive until the wait is over, because Qt
    // does not allow a running thread object to be destroyed.
    const std::shared_ptr<KvCBudgetWorkerThreadManager::Thread> record = m_updateThreads.takeAt(i);
    record->thread->wait();  // its body has returned; only the thread's exit is left
    break;
  }
  checkToStartNewBudgetUpdatesFromQueue();
}

void KvCBudgetManager::finishedBudgetUpdateThreadByCancel(
    const KvCBudgetWorkerThreadManager::Results& results) {
  budgetWorkerThreadEnded(results.thread);
}

// Only raises a flag; the thread notices it at its next check and ends by itself. While it is
// still listed the check below starts nothing, and the queue goes on when the thread's end is
// reported.
void KvCBudgetManager::cancelRunningBudgetUpdateJobForBudget(KvCDBudget* budget) {
  if (!budget) return;
  for (const auto& record : m_updateThreads)
    if (record->budgetObjectID == budget->objectID()) record->cancelled = true;
  m_runningBudgets.remove(budget);
  checkToStartNewBudgetUpdatesFromQueue();
}

// Does not wait. The threads stay listed until they have ended, so isComputing can still be true
// afterwards. Starts remain disabled until openDatabaseBudgetUpdates finds no thread listed.
void KvCBudgetManager::cancelAllRunningAndQueuesBudgetUpdatesAndDoNotStartNewUpdateJobs() {
  m_updateStartsDisabled = true;
  for (const auto& record : m_updateThreads) record->cancelled = true;
  m_queue.clear();
  m_runningBudgets.clear();
}

bool KvCBudgetManager::isComputing() const {
  return !m_queue.isEmpty() || !m_runningBudgets.isEmpty() || !m_updateThreads.isEmpty();
}

// Blocks until no thread is listed. Starts should be disabled beforehand: an end reported during
// the wait otherwise starts the next queued budget, which this loop then has to cancel too.
void KvCBudgetManager::waitForWorkerThreads() {
  kvp::ManagedObjectContext* context = managedObjectContext();
  while (!m_updateThreads.isEmpty()) {
    const std::shared_ptr<KvCBudgetWorkerThreadManager::Thread> record = m_updateThreads.first();
    record->cancelled = true;
    // The worker may be waiting for the main thread (a rate, a hand-over): serve those while
    // waiting.
    if (context) QCoreApplication::sendPostedEvents(context, QEvent::MetaCall);
    if (m_worker) QCoreApplication::sendPostedEvents(m_worker.get(), QEvent::MetaCall);
    // The short wait of 5 ms alternates with serving calls, since a plain wait would deadlock with
    // a worker blocked on this thread. A served call may already have removed the record, in which
    // case removeOne finds nothing.
    if (record->thread->wait(QDeadlineTimer(5))) m_updateThreads.removeOne(record);
  }
}
