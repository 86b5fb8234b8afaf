#pragma once

#include "Decimal.h"
#include "KvCAnalyserObjectManagerProtocol.h"
#include "KvCBudgetManagerInterface.h"
#include "KvCBudgetWorkerThreadManager.h"
#include "KvCControllerRegistry.h"

#include <QtCore/QDateTime>
#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QSet>
#include <QtCore/QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class KvCAccountsManager;
class KvCAnalyserFactory;
class KvCBudgetsGuiProtocol;
class KvCDAccount;
class KvCDAnalyserList;
class KvCDBudget;
class KvCDBudgetList;
class KvCLedgerServicesInterface;

namespace kvp {
class ManagedObject;
class ManagedObjectContext;
struct Notification;
}  // namespace kvp

// The budgets of one open database and their folders: creating, deleting and ordering them,
// their settings, the recomputation of a budget's remaining amount whenever something it
// depends on changes, automatic periods and the budget status.
//
// Computation: requests go into a queue whose end runs next; one worker thread at the lowest
// priority computes the queued budgets in a read-only context of its own (its own connection to
// the store, with a snapshot of the main context's unsaved changes) and hands each result back
// as object IDs and values. While a budget is queued or running its values read as none; the
// newest results are held in memory and written to the store when the database closes. The
// bookkeeping of a computation (start marks, cleared values, status) stays out of the undo
// history.
//
// Besides the requests of the ledger, the accounts and the categories, every change of the
// main context's entries, splits, day balances or accounts (edits, imports, undo and redo,
// merges) recomputes the budgets of the accounts concerned, at the latest when the context
// processes its changes; a budget already requested since the last processing is not asked
// for again. A save while a budget is computed with unsaved changes computes it again: the
// worker might read the saved rows beside the snapshot of them.
//
// The main thread never waits for the worker while the worker may wait for the main thread,
// except when closing and at destruction: then everything is cancelled first (the worker stops
// reading and hands nothing over) and the waiting main thread serves the worker's pending hops.
//
// Setters answer false, changing nothing, for a null, deleted or context-less object or one of
// the wrong kind; true otherwise, also when the value was already equal (no store, no callback).
//
// Main thread only (the thread of the database's context). Not copyable. Controllers are not
// owned.
class KvCBudgetManager : public KvCBudgetManagerInterface, public KvCAnalyserObjectManagerProtocol {
 public:
  // `database` is the back reference (not owned; cleared by openDatabaseManagerWillDeallocate);
  // `analysers` make the analysers (null: KvCLeastAnalyserFactory).
  explicit KvCBudgetManager(KvCOpenDatabaseManager* database,
                            std::shared_ptr<KvCAnalyserFactory> analysers = nullptr);
  ~KvCBudgetManager() override;
  KvCBudgetManager(const KvCBudgetManager&) = delete;
  KvCBudgetManager& operator=(const KvCBudgetManager&) = delete;

  KvCOpenDatabaseManager* openDatabaseManager() const { return m_openDatabaseManager; }
  void openDatabaseManagerWillDeallocate() override;
  kvp::ManagedObjectContext* managedObjectContext() const;

  // ---- Registration and callbacks (each walks a snapshot of the registered controllers).
  bool addBudgetGuiController(KvCBudgetsGuiProtocol* controller);  // false for null
  bool removeBudgetGuiController(KvCBudgetsGuiProtocol* controller);
  void guiUpdateBudgetLists() override;
  void guiUpdateBudgetKeyPath(KvCDBudget* budget, const QString& keyPath) override;
  void guiUpdateBudgetListKeyPath(KvCDBudgetList* list, const QString& keyPath);
  void guiUpdateForDeletingBudget(KvCDBudget* budget);
  void guiUpdateForDeletingBudgetList(KvCDBudgetList* list);

  // ---- Folders and budgets.
  // The user's root folder, made when missing; null without database or user.
  KvCDBudgetList* mainBudgetList();
  // A new budget (monthly, this month, 100, warning 0.7, the main currency or "USD") in the
  // folder (null: the root), queued for computation; null without root.
  KvCDBudget* addNewBudgetToBudgetList(KvCDBudgetList* list) override;
  KvCDBudgetList* addNewBudgetListToBudgetList(KvCDBudgetList* list);
  // True when every budget of the list was deleted (other objects are ignored).
  bool deleteBudgets(const QList<kvp::ManagedObject*>& budgets);
  bool deleteBudgetList(KvCDBudgetList* list);
  bool internalDeleteBudget(KvCDBudget* budget);
  bool internalDeleteBudgetList(KvCDBudgetList* list);
  // The index names the position in the resulting order; false for null arguments, an index
  // past the end, or a folder moved into itself or below itself.
  bool setBudgetIndexInBudgetListToIndexForBudgetInBudgetList(qsizetype index, KvCDBudget* budget,
                                                              KvCDBudgetList* list);
  bool setBudgetListIndexInBudgetListToIndexForBudgetListInBudgetList(qsizetype index,
                                                                      KvCDBudgetList* moved,
                                                                      KvCDBudgetList* list);

  // ---- Settings (KvCAnalyserObjectManagerProtocol; budgets and budget folders only).
  bool changeNameForAnalyserObject(const QString& name, KvCDAnalyserObject* object) override;
  bool changeCurrencyForAnalyserObject(const QString& isoCode, KvCDAnalyserObject* object) override;
  bool changeTransferFilterOptionForAnalyserObject(qint64 option,
                                                   KvCDAnalyserObject* object) override;
  bool changeIsAutoActiveAccountsForAnalyserObject(bool value, KvCDAnalyserObject* object) override;
  bool changeIsAutoInactiveAccountsForAnalyserObject(bool value,
                                                     KvCDAnalyserObject* object) override;
  bool changeIsAutoOldAccountsForAnalyserObject(bool value, KvCDAnalyserObject* object) override;
  bool changeUseContactsForAnalyserObject(bool value, KvCDAnalyserObject* object) override;
  bool changeIsAllContactsForAnalyserObject(bool value, KvCDAnalyserObject* object) override;
  bool changeIsUsingNoContactObjectsForAnalyserObject(bool value,
                                                      KvCDAnalyserObject* object) override;
  bool changeUseCategoriesForAnalyserObject(bool value, KvCDAnalyserObject* object) override;
  bool changeIsAllCategoriesForAnalyserObject(bool value, KvCDAnalyserObject* object) override;
  bool changeIsUsingNoCategoryObjectsForAnalyserObject(bool value,
                                                       KvCDAnalyserObject* object) override;
  bool changeMergeSubcategoriesForAnalyserObject(bool value, KvCDAnalyserObject* object) override;
  bool changeUseTagsForAnalyserObject(bool value, KvCDAnalyserObject* object) override;
  bool changeUseANDTagsForAnalyserObject(bool value, KvCDAnalyserObject* object) override;
  bool changeTagsForAnalyserObject(const QString& tags, KvCDAnalyserObject* object) override;
  bool changeTagsNegativeForAnalyserObject(const QString& tags,
                                           KvCDAnalyserObject* object) override;
  bool setAutoTimePeriodModeToActiveForAnalyserObject(bool active,
                                                      KvCDAnalyserObject* object) override;
  bool setTimePeriodStartDateEndDateForAnalyserObject(qint64 mode, const QDateTime& start,
                                                      const QDateTime& end,
                                                      KvCDAnalyserObject* object) override;
  bool addAccountToAnalyserObject(KvCDAccount* account, KvCDAnalyserObject* object) override;
  bool removeAccountFromAnalyserObject(KvCDAccount* account, KvCDAnalyserObject* object) override;
  bool addContactToAnalyserObject(KvCDContact* contact, KvCDAnalyserObject* object) override;
  bool removeContactFromAnalyserObject(KvCDContact* contact, KvCDAnalyserObject* object) override;
  bool addCategoryToAnalyserObject(KvCDCategory* category, KvCDAnalyserObject* object) override;
  bool removeCategoryFromAnalyserObject(KvCDCategory* category,
                                        KvCDAnalyserObject* object) override;
  bool changeNameForAnalyserListObject(const QString& name,
                                       KvCDAnalyserListObject* object) override;
  bool changeColorForAnalyserListObject(const std::optional<KvColor>& color,
                                        KvCDAnalyserListObject* object) override;
  bool changeColorMarkedForAnalyserListObject(bool marked, KvCDAnalyserListObject* object) override;
  bool changeTypeForBudget(quint64 type, KvCDBudget* budget);
  // Rounded to cents, stored as its absolute value; false for NaN.
  bool changeAmountForBudget(const kvp::Decimal& amount, KvCDBudget* budget);
  // Clamped to 0…1; re-evaluates the status without recomputing.
  bool changeWarningFactorForBudget(float factor, KvCDBudget* budget);
  bool changeIsOpenForBudgetList(bool open, KvCDBudgetList* list);

  // ---- Recomputation requests.
  void updateBudget(KvCDBudget* budget);
  void updateBudgetsFromArray(const QList<KvCDBudget*>& budgets);
  void updateAllBudgets() override;
  void updateMissingValueBudgets() override;
  // The budgets concerned by the accounts (auto classes or hand-picked); none for no accounts
  // or no budgets.
  std::optional<QList<KvCDBudget*>> budgetsWithRelationsToAccounts(
      const QList<KvCDAccount*>& accounts);
  void updateBudgetsWithRelationsToAccounts(const QList<KvCDAccount*>& accounts);
  void updateBudgetsWithTagsAndRelationsToAccounts(const QList<KvCDAccount*>& accounts);

  // ---- Open and close.
  void openDatabaseBudgetUpdates() override;
  // Cancels every computation for good, waits for the worker, then writes the newest values of
  // every budget not marked as running into the store.
  void finalizeAllBudgetsForClosingDatabase() override;

  // ---- Queue (main thread).
  void registerBudgetForUpdate(KvCDBudget* budget);
  void registerBudgetsForUpdate(const QList<KvCDBudget*>& budgets);
  void checkToStartNewBudgetUpdatesFromQueue();
  void cancelRunningBudgetUpdateJobForBudget(KvCDBudget* budget);
  void cancelAllRunningAndQueuesBudgetUpdatesAndDoNotStartNewUpdateJobs();
  // Takes over one budget's results; the next budget for the same thread, or none.
  std::optional<kvp::ObjectID> finishedBudgetUpdateThreadWithResults(
      const KvCBudgetWorkerThreadManager::Results& results);
  void finishedBudgetUpdateThreadByCancel(const KvCBudgetWorkerThreadManager::Results& results);
  // A thread's body has ended: it is joined and forgotten, and the queue may start a new one.
  void budgetWorkerThreadEnded(KvCBudgetWorkerThreadManager::Thread* thread);
  // True while a budget is queued or running or a worker thread exists.
  bool isComputing() const;
  // Blocks until no worker thread exists, serving the worker's hops to the main thread; only
  // after everything was cancelled.
  void waitForWorkerThreads();
  const QList<KvCDBudget*>& budgetComputationQueue() const { return m_queue; }
  const KvCBudgetWorkerThreadManager* workerThreadManager() const { return m_worker.get(); }

  // ---- Periods and status.
  void updateAutoPeriodForBudgetUpdateBudgetIfNeeded(KvCDBudget* budget, bool update);
  void updateAutoTimeBudgetsWithBudgetUpdate(bool update);
  void updateAutoTimeBudgets() { updateAutoTimeBudgetsWithBudgetUpdate(true); }
  void firstWeekdayChanged();
  void updateBudgetStatusForBudget(KvCDBudget* budget);
  // The status of a budget: 0 within, 1 warning, 2 failed, 3 unknown type. `remaining` NaN
  // counts as 0; a period whose length is 0 or less counts as over.
  static qint64 budgetStatusFor(qint64 type, const kvp::Decimal& remaining, double amount,
                                double factor, const QDateTime& start, const QDateTime& end,
                                const QDateTime& now);

 private:
  bool isUsable(const kvp::ManagedObject* object) const;
  KvCDBudget* usableBudget(KvCDAnalyserObject* object) const;
  // The common rule of the setters: `equal` tells an unchanged value; `store` changes it.
  bool changeSetting(KvCDAnalyserObject* object, const char* keyPath,
                     const std::function<bool(KvCDBudget*)>& equal,
                     const std::function<void(KvCDBudget*)>& store);
  // `change` with undo registration switched off around pending-change processing.
  void withoutUndo(const std::function<void()>& change);
  QList<KvCDBudget*> fetchBudgets(const QString& format = QString(),
                                  const QVariantList& arguments = {}) const;
  KvCLedgerServicesInterface* services() const;
  bool moveListObject(qsizetype index, KvCDAnalyserListObject* object, KvCDBudgetList* list);
  void queueBudget(KvCDBudget* budget);
  void markRunning(KvCDBudget* budget, KvCBudgetWorkerThreadManager::Thread* thread);
  // The main context's unsaved changes, taken again only when the context changed since.
  std::shared_ptr<const kvp::PendingChanges> pendingChanges(quint64* count);
  // Whether the ledger collects its changes in batch mode (an import, a merge) just now.
  bool isLedgerInBatchMode() const;
  // The observers of the main context's changes and saves.
  void contextObjectsDidChange(const kvp::Notification& notification);
  void contextDidSave(const kvp::Notification& notification);

  KvCOpenDatabaseManager* m_openDatabaseManager;  // not owned; cleared before it goes away
  std::shared_ptr<KvCAnalyserFactory> m_analysers;
  KvCControllerRegistry<KvCBudgetsGuiProtocol> m_controllers;
  bool m_updateStartsDisabled = false;
  QList<KvCDBudget*> m_queue;          // the end runs next
  QSet<KvCDBudget*> m_runningBudgets;  // handed to the worker, results not taken over
  QList<std::shared_ptr<KvCBudgetWorkerThreadManager::Thread>> m_updateThreads;  // at most one
  std::unique_ptr<KvCBudgetWorkerThreadManager> m_worker;
  std::uint64_t m_firstWeekdayObserver = 0;
  std::uint64_t m_changeObserver = 0;
  std::uint64_t m_saveObserver = 0;
  QSet<KvCDBudget*> m_requesting;             // being asked for (by an outer call)
  QHash<KvCDBudget*, quint64> m_requestedAt;  // the context's change count after a request
  // The accounts changed while the ledger was in batch mode: their budgets are computed when the
  // batch ends (an import of thousands of entries computes them once, not after each turn).
  QSet<KvCDAccount*> m_accountsAwaitingBatchEnd;
  std::shared_ptr<const kvp::PendingChanges> m_pendingChanges;
  quint64 m_pendingChangesCount = 0;
  quint64 m_saveCount = 0;  // saves of the main context
};
