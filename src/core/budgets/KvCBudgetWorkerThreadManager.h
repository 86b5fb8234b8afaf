#pragma once

#include "Decimal.h"
#include "KvAnalyserUserObjectProtocol.h"
#include "KvCAnalyserEntryWrapper.h"
#include "ObjectID.h"
#include "PendingChanges.h"

#include <QtCore/QList>
#include <QtCore/QRecursiveMutex>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariantMap>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class KvCAnalyserFactory;
class KvCBudgetManager;
class KvCDBudget;
class QThread;

namespace kvp {
class ManagedObjectContext;
class PersistentStoreCoordinator;
}  // namespace kvp

// The worker of the budget computation: the body of the worker thread, the computation of one
// budget on that thread, and the hand-over of results to the budget manager on the main thread.
//
// Threads: the object lives on the main thread. The worker thread reads only its own read-only
// context, over a coordinator of its own whose stores have their own connections to the files
// (when a store cannot be opened a second time, over the main coordinator, whose lock it then
// shares), with the main context's unsaved changes laid over it from a snapshot of plain values;
// it never touches an object of the main thread and hands over only object IDs (of the main
// context's stores) and values. It waits for the main thread only for the hand-over of each
// budget's results and for an exchange rate, except after a cancellation: then the thread stops
// (its rate look-ups answer 0 at once), posts its end without waiting and ends, so the main
// thread may wait for it while serving the hops still in flight. The back reference to the
// budget manager is read and cleared under the object's lock; a forwarding call holds the lock.
// Not copyable.
class KvCBudgetWorkerThreadManager : public QObject, public KvAnalyserUserObjectProtocol {
  Q_OBJECT

 public:
  // What a thread is given to start with.
  struct Job {
    kvp::ObjectID budgetObjectID;  // of the main context
    // The main context's coordinator (shared; its calls take its own lock).
    std::shared_ptr<kvp::PersistentStoreCoordinator> coordinator;
    // Options that open a store of the coordinator read-only (see newReadOnlyCoordinator).
    QVariantMap readOnlyStoreOptions;
    // The main context's unsaved changes at the start and the count they were taken at.
    std::shared_ptr<const kvp::PendingChanges> pendingChanges;
    quint64 pendingChangesCount = 0;
    // Grows with every save of the main context: the worker then opens the stores again, so
    // that nothing it read before is served from its stores' caches.
    quint64 saveCount = 0;
    // The current rate from → to, asked on the main thread (0: none).
    std::function<kvp::Decimal(const QString&, const QString&)> currentExchangeRateFromTo;
    std::shared_ptr<KvCAnalyserFactory> analysers;
  };
  // One worker thread and its dictionary (the budget it works on). `budgetObjectID`,
  // `budgetSyncID`, `pendingChanges` and `saveCount` are written by the main thread only before the
  // thread starts and during a hand-over, while the worker waits for it.
  struct Thread {
    std::unique_ptr<QThread> thread;
    std::atomic<bool> cancelled = false;
    kvp::ObjectID budgetObjectID;
    QString budgetSyncID;
    // The main context's unsaved changes the next budget is computed with; the count of
    // changes they were taken at.
    std::shared_ptr<const kvp::PendingChanges> pendingChanges;
    quint64 pendingChangesCount = 0;
    quint64 saveCount = 0;
  };
  // The results of one budget.
  struct Results {
    kvp::ObjectID budgetObjectID;
    Thread* thread = nullptr;
    bool computed = false;
    bool isCircaSum = false;
    // The currencies of lines left out for want of a rate (sorted, each once).
    QStringList missingRateCurrencies;
    std::optional<kvp::Decimal> remainingAmount;  // none for an unknown type
    // Sums by category or contact ID; a null ID for entries without one.
    std::optional<QList<std::pair<kvp::ObjectID, kvp::Decimal>>> categoryMapTable;
    std::optional<QList<std::pair<kvp::ObjectID, kvp::Decimal>>> contactMapTable;
    std::optional<QList<KvCAnalyserEntryWrapper>>
        relevantTransactionObjects;  // entity pointers cleared
  };

  explicit KvCBudgetWorkerThreadManager(QObject* parent = nullptr);
  ~KvCBudgetWorkerThreadManager() override;

  KvCBudgetManager* budgetManager() const;
  void setBudgetManager(KvCBudgetManager* manager);

  // Makes and starts a thread (lowest priority) that computes `job`'s budget and then the
  // budgets the manager hands it. Main thread.
  std::shared_ptr<Thread> startThreadForJob(const Job& job);

  // The body of a worker thread.
  void startBackgroundUpdateForBudgetWithIDInDict(const Job& job,
                                                  const std::shared_ptr<Thread>& thread);
  // The results for a budget of the worker's context; none when the budget is missing,
  // deleted or detached. IDs as the worker's context has them. Worker thread.
  std::optional<Results> backgroundUpdateForBackgroundBudget(KvCDBudget* budget, const Job& job,
                                                             Thread* thread);
  // Forwarded under the lock to the manager (main thread); none without one.
  std::optional<kvp::ObjectID> finishedBudgetUpdateThreadWithResults(const Results& results);
  void finishedBudgetUpdateThreadByCancel(const Results& results);

  // The most worker threads of this object that ever ran at once (tests check it stays 1).
  int maximumConcurrentThreads() const { return m_maximumRunning.load(); }

 private:
  // Main thread: the thread's body has ended (after a cancellation or without a next budget).
  void threadEnded(Thread* thread, const Results& results, bool cancelled);

  mutable QRecursiveMutex m_lock;               // a forwarded call may reach setBudgetManager
  KvCBudgetManager* m_budgetManager = nullptr;  // not owned; guarded by m_lock
  std::atomic<int> m_running = 0;
  std::atomic<int> m_maximumRunning = 0;
};
