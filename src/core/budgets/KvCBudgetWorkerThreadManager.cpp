/*
 * Computes budgets one after another on a background thread and brings each result to the budget
 * manager on the main thread. The thread body reads through its own context, computes a budget
 * there, translates the IDs to those of the main context and blocks until the manager answers with
 * the next budget or none. Context and coordinator are kept from one budget to the next as long as
 * neither the snapshot nor the save count changes. Cancellation is a flag checked between the
 * steps; once it is seen, the thread reports its end without blocking. The manager has to be set
 * before a thread starts, as every report goes through that reference under the lock.
 */
#include "KvCBudgetWorkerThreadManager.h"

#include "KvCAnalyserFactory.h"
#include "KvCAnalyserProtocol.h"
#include "KvCBudgetManager.h"
#include "KvCDBasisEntry.h"
#include "KvCDBudget.h"
#include "KvCDCategory.h"
#include "KvCDContact.h"
#include "KvCNumberFormatter.h"

#include "ManagedObjectContext.h"
#include "PersistentStoreCoordinator.h"

#include <QtCore/QDebug>
#include <QtCore/QHash>
#include <QtCore/QMetaObject>
#include <QtCore/QMutexLocker>
#include <QtCore/QThread>

namespace {

using SumList = QList<std::pair<kvp::ObjectID, kvp::Decimal>>;

// Adds `amount` to the sum of `key`: the first amount unchanged, later ones rounded to cents.
void addToSum(QHash<kvp::ObjectID, kvp::Decimal>* sums, QList<kvp::ObjectID>* order,
              const kvp::ObjectID& key, const kvp::Decimal& amount) {
  auto found = sums->find(key);
  if (found == sums->end()) {
    sums->insert(key, amount);
    // A QHash has no dependable order, so the keys are noted as they first appear and the finished
    // list follows that order.
    order->append(key);
  } else {
    found.value() = found.value().adding(amount, KvCNumberFormatter::standardKavaroNumberHandler());
  }
}

SumList sumList(const QHash<kvp::ObjectID, kvp::Decimal>& sums, const QList<kvp::ObjectID>& order) {
  SumList list;
  list.reserve(order.size());
  for (const kvp::ObjectID& key : order) list.append({key, sums.value(key)});
  return list;
}

// The worker's reading side: its coordinator and the context over it with a snapshot of the
// main context's unsaved changes. Worker thread only.
class WorkerReader {
 public:
  explicit WorkerReader(const KvCBudgetWorkerThreadManager::Job& job) : m_job(job) {}
  // The context for `changes` after `saveCount` saves: the one made last when they are the same
  // snapshot and no save came between.
  kvp::ManagedObjectContext* contextFor(const std::shared_ptr<const kvp::PendingChanges>& changes,
                                        quint64 saveCount) {
    // Comparing the pointers is enough, because the manager hands out the same snapshot object
    // while nothing has changed.
    if (m_context && changes == m_changes && saveCount == m_saveCount) return m_context.get();
    m_context.reset();
    // A save means the stores must be opened again; a mere unsaved change renews only the context.
    // The old context is already gone here, so it never outlives the coordinator it reads through.
    if (saveCount != m_saveCount) m_coordinator.reset();
    m_saveCount = saveCount;
    if (!m_coordinator) {
      kvp::StoreError error;
      m_coordinator = m_job.coordinator->newReadOnlyCoordinator(m_job.readOnlyStoreOptions, &error);
      if (!m_coordinator) {
        qWarning().noquote() << QStringLiteral(
                                    "the budgets are computed over the main store connection: %1")
                                    .arg(error.localizedDescription());
        m_coordinator = m_job.coordinator;
      }
    }
    m_changes = changes;
    // The raw pointer captured by the context's ID translation stays valid because the context is
    // always released before m_coordinator is.
    const kvp::PersistentStoreCoordinator* own = m_coordinator.get();
    m_context = kvp::ManagedObjectContext::newReadOnlyContext(
        m_coordinator, changes ? *changes : kvp::PendingChanges(),
        [own](const kvp::ObjectID& id) { return own->objectIDForSourceObjectID(id); });
    return m_context.get();
  }
  // Both translations return the ID unchanged as long as no coordinator has been opened.
  kvp::ObjectID ownID(const kvp::ObjectID& mainID) const {
    return m_coordinator ? m_coordinator->objectIDForSourceObjectID(mainID) : mainID;
  }
  kvp::ObjectID mainID(const kvp::ObjectID& ownID) const {
    return m_coordinator ? m_coordinator->sourceObjectIDForObjectID(ownID) : ownID;
  }
  // The IDs of results computed in this reader's context turned into the main context's.
  void translate(KvCBudgetWorkerThreadManager::Results* results) const {
    for (auto* sums : {&results->categoryMapTable, &results->contactMapTable})
      if (*sums)
        for (auto& entry : **sums) entry.first = mainID(entry.first);
    if (results->relevantTransactionObjects)
      for (KvCAnalyserEntryWrapper& wrapper : *results->relevantTransactionObjects) {
        wrapper.originalManagedObjectID = mainID(wrapper.originalManagedObjectID);
        wrapper.categoryID = mainID(wrapper.categoryID);
        wrapper.contactID = mainID(wrapper.contactID);
      }
  }
  // The context goes before the coordinator it reads through.
  ~WorkerReader() { m_context.reset(); }

 private:
  KvCBudgetWorkerThreadManager::Job m_job;
  std::shared_ptr<kvp::PersistentStoreCoordinator> m_coordinator;
  // Holding on to the snapshot also keeps its address from being reused, which the pointer
  // comparison in contextFor relies on.
  std::shared_ptr<const kvp::PendingChanges> m_changes;
  quint64 m_saveCount = 0;
  std::unique_ptr<kvp::ManagedObjectContext> m_context;
};

}  // namespace

KvCBudgetWorkerThreadManager::KvCBudgetWorkerThreadManager(QObject* parent) : QObject(parent) {}

KvCBudgetWorkerThreadManager::~KvCBudgetWorkerThreadManager() = default;

KvCBudgetManager* KvCBudgetWorkerThreadManager::budgetManager() const {
  const QMutexLocker locker(&m_lock);
  return m_budgetManager;
}

void KvCBudgetWorkerThreadManager::setBudgetManager(KvCBudgetManager* manager) {
  const QMutexLocker locker(&m_lock);
  m_budgetManager = manager;
}

std::shared_ptr<KvCBudgetWorkerThreadManager::Thread>
KvCBudgetWorkerThreadManager::startThreadForJob(const Job& job) {
  auto record = std::make_shared<Thread>();
  record->pendingChanges = job.pendingChanges;
  record->pendingChangesCount = job.pendingChangesCount;
  record->saveCount = job.saveCount;
  // The record owns the thread, so a strong reference inside the thread's function would make the
  // record keep itself alive. The body takes a strong one only while it runs.
  std::weak_ptr<Thread> weak = record;
  record->thread.reset(QThread::create([this, job, weak] {
    if (const std::shared_ptr<Thread> self = weak.lock())
      startBackgroundUpdateForBudgetWithIDInDict(job, self);
  }));
  record->thread->setObjectName(QStringLiteral("budget worker"));
  record->thread->start(QThread::LowestPriority);
  return record;
}

void KvCBudgetWorkerThreadManager::startBackgroundUpdateForBudgetWithIDInDict(
    const Job& job, const std::shared_ptr<Thread>& thread) {
  const int running = ++m_running;
  // Raises the maximum without a lock. A failed exchange reloads seen, and the loop ends once the
  // value is stored or another thread has stored one at least as high.
  for (int seen = m_maximumRunning.load();
       running > seen && !m_maximumRunning.compare_exchange_weak(seen, running);) {
  }
  // Filled on first use inside the loop, so that the context and coordinator are made, used and
  // released on this thread.
  std::optional<WorkerReader> reader;
  kvp::ObjectID id = job.budgetObjectID;
  Results results;
  bool cancelled = false;
  for (;;) {
    // Starting from empty results means that a budget that cannot be found is reported too, with
    // computed false; the manager then clears its running mark and its old figures.
    results = Results();
    results.budgetObjectID = id;
    results.thread = thread.get();
    if (!id.isNull() && job.coordinator && !thread->cancelled) {
      if (!reader) reader.emplace(job);
      kvp::ManagedObjectContext* context =
          reader->contextFor(thread->pendingChanges, thread->saveCount);
      auto* budget = dynamic_cast<KvCDBudget*>(context->existingObjectWithID(reader->ownID(id)));
      if (budget && !thread->cancelled)
        if (std::optional<Results> computed =
                backgroundUpdateForBackgroundBudget(budget, job, thread.get())) {
          results = *computed;
          reader->translate(&results);
          // The computation filled in the ID of the worker's own context, which translate leaves
          // alone; the manager looks the budget up by the main context's ID.
          results.budgetObjectID = id;
        }
    }
    // Checked before the hand-over, because after a cancellation the main thread may be waiting
    // for this thread to end.
    if (thread->cancelled) {
      cancelled = true;
      break;
    }
    std::optional<kvp::ObjectID> next;
    // Capturing by reference works because this thread stands still until the call has returned.
    // During it the manager may also put a newer snapshot and save count into the thread's record
    // for the next round.
    QMetaObject::invokeMethod(
        this, [&] { next = finishedBudgetUpdateThreadWithResults(results); },
        Qt::BlockingQueuedConnection);
    if (!next) break;
    id = *next;
  }
  // Releases the context and coordinator before the end is announced, so no reading is left when
  // the main thread hears of it.
  reader.reset();
  --m_running;
  // The end is told without waiting: the main thread may be waiting for this thread.
  Thread* raw = thread.get();
  // The results are copied since this stack frame is gone when the call runs. The manager only
  // compares the raw pointer with the records in its list.
  QMetaObject::invokeMethod(
      this, [this, raw, results, cancelled] { threadEnded(raw, results, cancelled); },
      Qt::QueuedConnection);
}

// Adds up the lines an analyser finds for the budget and derives the remaining amount from the
// total. IDs and values are collected while the context's objects can still be read, and the
// pointers are cleared before the list is returned.
std::optional<KvCBudgetWorkerThreadManager::Results>
KvCBudgetWorkerThreadManager::backgroundUpdateForBackgroundBudget(KvCDBudget* budget,
                                                                  const Job& job, Thread* thread) {
  if (!budget || budget->isDeleted() || !budget->managedObjectContext() || !job.analysers)
    return std::nullopt;
  Results results;
  results.budgetObjectID = budget->objectID();
  results.thread = thread;
  results.computed = true;

  KvCAnalyserFactory::Environment environment;
  environment.context = budget->managedObjectContext();
  environment.isCancelled = [thread] { return thread->cancelled.load(); };
  // Captures the job by reference, so the environment must not be used after this call has
  // returned.
  environment.currentExchangeRateFromTo = [this, thread, &job](const QString& from,
                                                               const QString& to) {
    if (thread->cancelled || !job.currentExchangeRateFromTo) return kvp::Decimal::zero();
    // Called on the main thread (a computation done there directly): no hop.
    if (QThread::currentThread() == this->thread()) return job.currentExchangeRateFromTo(from, to);
    kvp::Decimal rate = kvp::Decimal::zero();
    QMetaObject::invokeMethod(
        this,
        [&] {
          // Asked again on the main thread, as the cancellation may have come while the request
          // was waiting in the event queue.
          rate = thread->cancelled ? kvp::Decimal::zero() : job.currentExchangeRateFromTo(from, to);
        },
        Qt::BlockingQueuedConnection);
    return rate;
  };

  const qint64 type = budget->budget_type();
  std::optional<KvCAnalyserFactory::Kind> kind;
  if (type == 0) kind = KvCAnalyserFactory::Kind::Expenses;
  if (type == 2) kind = KvCAnalyserFactory::Kind::Income;
  // Types 1 and 3 share the profit and loss analysis; they differ further down in which sign of
  // the total changes the remaining amount.
  if (type == 1 || type == 3) kind = KvCAnalyserFactory::Kind::ProfitLoss;
  QList<KvCAnalyserEntryWrapper> objects, unconverted;
  if (kind) {
    if (std::unique_ptr<KvCAnalyserProtocol> analyser =
            job.analysers->newAnalyserForAnalyserObjectUserObject(*kind, budget, this,
                                                                  environment)) {
      objects = analyser->relevantDataObjects();
      // Lines no rate converts are left out of the objects: the analyser names their currencies
      // and hands them apart, so that the budget lists them as not converted.
      results.missingRateCurrencies = analyser->missingRateCurrencies();
      unconverted = analyser->unconvertedDataObjects();
      analyser->removeAnalyserUserObject(this);
    }
  } else {
    qWarning().noquote() << QStringLiteral("Error: Unknown BudgetType: %1").arg(type);
  }

  const bool useCategories = budget->use_categories();
  const bool useContacts = budget->use_contacts();
  kvp::Decimal total = kvp::Decimal::zero();
  bool circa = false;
  QHash<kvp::ObjectID, kvp::Decimal> categorySums, contactSums;
  QList<kvp::ObjectID> categoryOrder, contactOrder;
  QList<KvCAnalyserEntryWrapper> relevant;
  relevant.reserve(objects.size() + unconverted.size());
  // Noted before the unconverted lines are added: a budget with nothing but such lines gets a list
  // of entries but no category or contact sums.
  const bool counted = !objects.isEmpty();
  for (KvCAnalyserEntryWrapper& object : unconverted) object.notConverted = true;
  objects += unconverted;
  for (KvCAnalyserEntryWrapper object : objects) {
    if (object.category) object.categoryID = object.category->objectID();
    if (object.transfer_contact) object.contactID = object.transfer_contact->objectID();
    if (object.isCircaAmount) circa = true;
    // An unconverted line is listed but counts for nothing.
    if (!object.notConverted) {
      total = total + object.amount;
      if (useCategories) addToSum(&categorySums, &categoryOrder, object.categoryID, object.amount);
      if (useContacts) addToSum(&contactSums, &contactOrder, object.contactID, object.amount);
    }
    // A line without an entry has already counted in the sums but is not listed, since the main
    // thread could not find an object for it.
    if (object.originalEntry) {
      object.originalManagedObjectID = object.originalEntry->objectID();
      object.originalEntry = nullptr;
      object.category = nullptr;
      object.transfer_contact = nullptr;
      // Every object of the worker's context goes with it: the main thread takes the entry's
      // own account and transfer fields from its copy of the entry.
      object.account = nullptr;
      object.transferAccount = nullptr;
      object.remitteeContact = nullptr;
      object.entryFieldsRead = false;
      relevant.append(object);
    }
  }
  results.isCircaSum = circa;

  const kvp::DecimalHandler& cents = KvCNumberFormatter::standardKavaroNumberHandler();
  const kvp::Decimal amount =
      budget->budget_amount().isNaN() ? kvp::Decimal::zero() : budget->budget_amount();
  const kvp::Decimal zero = kvp::Decimal::zero();
  switch (type) {
    case 0:
      // The total is added with its sign: an amount of 500 and a total of -120 leave 380.
      results.remainingAmount = amount.adding(total, cents);
      break;
    case 1:
      // Only a loss uses up the limit. With an amount of 500, a total of -120 leaves 380, while a
      // total of 40 leaves the full 500.
      results.remainingAmount = total < zero ? amount.adding(total, cents) : amount;
      break;
    case 2:
      results.remainingAmount = amount.subtracting(total, cents);
      break;
    case 3:
      // Only a profit brings the target closer. With a target of 500, a total of 200 leaves 300,
      // while a total of -50 keeps it at 500 instead of raising it to 550.
      results.remainingAmount = total > zero ? amount.subtracting(total, cents) : amount;
      break;
    // The remaining amount stays unset for an unknown type, and the manager then stores an invalid
    // value.
    default:
      qWarning().noquote() << QStringLiteral("Error: Unknown BudgetType: %1").arg(type);
      break;
  }
  if (counted) {
    if (useCategories) results.categoryMapTable = sumList(categorySums, categoryOrder);
    if (useContacts) results.contactMapTable = sumList(contactSums, contactOrder);
  }
  if (!objects.isEmpty()) results.relevantTransactionObjects = relevant;
  return results;
}

std::optional<kvp::ObjectID> KvCBudgetWorkerThreadManager::finishedBudgetUpdateThreadWithResults(
    const Results& results) {
  // The lock is held for the whole forwarded call, so another thread cannot replace the manager in
  // the middle of it. Without a manager the empty answer ends the worker's loop.
  const QMutexLocker locker(&m_lock);
  if (!m_budgetManager) return std::nullopt;
  return m_budgetManager->finishedBudgetUpdateThreadWithResults(results);
}

void KvCBudgetWorkerThreadManager::finishedBudgetUpdateThreadByCancel(const Results& results) {
  const QMutexLocker locker(&m_lock);
  if (m_budgetManager) m_budgetManager->finishedBudgetUpdateThreadByCancel(results);
}

// Runs on the main thread as the last call of a worker. Both branches lead to
// budgetWorkerThreadEnded, which removes the record and looks at the queue again; the cancelled
// one finds the record through results.thread, set for every round.
void KvCBudgetWorkerThreadManager::threadEnded(Thread* thread, const Results& results,
                                               bool cancelled) {
  if (cancelled) {
    finishedBudgetUpdateThreadByCancel(results);
    return;
  }
  const QMutexLocker locker(&m_lock);
  if (m_budgetManager) m_budgetManager->budgetWorkerThreadEnded(thread);
}
