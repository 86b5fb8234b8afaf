// The merge engine: creation, the start with its refusals, the merge thread with its steps and
// its end, the GUI hand-over and the trash sets.

#include "KvCDatabaseMergeManager.h"
#include "DataFolder.h"

#include "KvCDAccount.h"
#include "KvCDUser.h"
#include "KvCDatabaseManager.h"
#include "KvCMainAppManager.h"
#include "KvCMainGuiCtrlProtocol.h"
#include "KvCMergeWorkingCopyLock.h"
#include "KvCOpenDatabaseManager.h"
#include "KvDatabaseMergeDelegateProtocol.h"
#include "KvDatabaseMergeGuiCtrlProtocol.h"
#include "KvHelper.h"
#include "Localization.h"
#include "ManagedObject.h"
#include "ManagedObjectContext.h"
#include "ManagedObjectModel.h"
#include "PersistentStoreCoordinator.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDebug>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QThread>
#include <QtCore/QTimer>

namespace {

QString mergeText(const char* key) { return kvp::tr(key, "KvCDatabaseMerge"); }

// Null when there is no main application manager. Callers cope with that: names are then cut from
// the file name, and the start skips its test for an open database.
KvCDatabaseManager* mergeDatabaseManager() {
  KvCMainAppManager* app = KvCMainAppManager::defaultManager();
  return app ? app->theDatabaseManager() : nullptr;
}

// Without a database manager the name is what follows the first " - " of the file name without its
// last suffix: "0001 - Home.v2.db" gives "Home.v2". A file name without " - " gives an empty
// string there and so ends as the _UNKNOWN text.
QString readableNameOf(const QUrl& url) {
  QString name;
  if (KvCDatabaseManager* manager = mergeDatabaseManager())
    name = manager->presentationNameFromDatabaseFileName(
        QFileInfo(url.toLocalFile()).completeBaseName());
  else
    name = QFileInfo(url.toLocalFile()).completeBaseName().section(QStringLiteral(" - "), 1);
  return name.isEmpty() ? kvp::tr("_UNKNOWN") : name;
}

}  // namespace

int KvCDatabaseMergeManager::removeAbandonedWorkingCopies() {
  const QUrl folder = KvCMainAppManager::mergeFolderURL();
  // With no merge folder there is nothing to search, which counts as 0 entries removed.
  return folder.isEmpty() ? 0
                          : KvCMergeWorkingCopyLock::removeAbandonedInFolder(folder.toLocalFile());
}

std::shared_ptr<KvCDatabaseMergeManager> KvCDatabaseMergeManager::create(const QUrl& databaseAURL,
                                                                         const QUrl& databaseBURL) {
  // The constructor is private, so std::make_shared cannot reach it. The shared_ptr made here is
  // also what lets startMergeWithError call shared_from_this().
  return std::shared_ptr<KvCDatabaseMergeManager>(
      new KvCDatabaseMergeManager(databaseAURL, databaseBURL));
}

KvCDatabaseMergeManager::KvCDatabaseMergeManager(const QUrl& databaseAURL, const QUrl& databaseBURL)
    : m_databaseAURL(databaseAURL),
      m_databaseBURL(databaseBURL),
      m_currentSyncDate(KvHelper::actual_sync_date()) {
  m_nameA = readableNameOf(databaseAURL);
  m_nameB = readableNameOf(databaseBURL);
}

KvCDatabaseMergeManager::~KvCDatabaseMergeManager() {
  // The manager keeps itself alive while its thread runs; this only waits for the thread's
  // last instructions after it reported the end.
  if (m_thread) m_thread->wait();
  // closeMergeGuiCtrl moves m_guiCtrl away, so after an ended or refused merge it is empty here. A
  // controller still held must drop its pointer to this manager before it is closed.
  if (m_guiCtrl) {
    m_guiCtrl->setMergeManagerReferenceToNil();
    m_guiCtrl->closeMergeGuiAndFinish();
    m_guiCtrl.reset();
  }
  // Runs here too because a manager whose merge did not start may still hold data; after a
  // finished merge the containers are already empty and the call changes nothing.
  removeCacheObjects();
}

void KvCDatabaseMergeManager::setIgnoreMergeOfResourceFilesFromDatabase_A_To_B(bool ignore) {
  if (!isMergeInProgress()) m_ignoreAToB = ignore;
}

void KvCDatabaseMergeManager::setLastSyncDateBetweenDatabases(const QDateTime& date) {
  if (!isMergeInProgress()) m_lastSyncDate = date;
}

// Dropped silently while a merge runs: the merge thread reads m_currentSyncDate without a lock
// when it prunes the delete logs.
void KvCDatabaseMergeManager::setCurrentSyncDate(const QDateTime& date) {
  if (!isMergeInProgress()) m_currentSyncDate = date;
}

void KvCDatabaseMergeManager::setSyncLogsPauseMilliseconds(int milliseconds) {
  // A negative pause is stored as 0, so -200 means no pause.
  if (!isMergeInProgress()) m_syncLogsPauseMs = qMax(0, milliseconds);
}

QString KvCDatabaseMergeManager::displayNameForDatabaseA() const {
  const QString device =
      m_extraDevicesInformation
          ? m_extraDevicesInformation->value(QStringLiteral("DatabaseADeviceName")).toString()
          : QString();
  // No device information, a missing key and an empty value all leave the plain name. "Home" with
  // the device "Laptop" becomes "Home (Laptop)".
  return device.isEmpty() ? m_nameA : m_nameA + QStringLiteral(" (%1)").arg(device);
}

QString KvCDatabaseMergeManager::displayNameForDatabaseB() const {
  const QString device =
      m_extraDevicesInformation
          ? m_extraDevicesInformation->value(QStringLiteral("DatabaseBDeviceName")).toString()
          : QString();
  return device.isEmpty() ? m_nameB : m_nameB + QStringLiteral(" (%1)").arg(device);
}

// ---- Start.

bool KvCDatabaseMergeManager::startMergeWithError(KvErrorPtr* error) {
  // m_thread stays set after a merge has ended, so a second start fails here, without an error
  // object. A refused start has not created the thread yet and may be tried again.
  if (isMergeInProgress() || m_thread) return false;  // one manager serves one merge
  // Gives the false that the start returns, so each check can refuse in one statement. It may run
  // before a window exists, since closeMergeGuiCtrl does nothing without one.
  auto refuse = [this, error](const QString& description) {
    closeMergeGuiCtrl();
    KvError::chainError(error, KvError::errorWithTitleDescription(
                                   mergeText("_DB_MERGE_START_FAILED"), description));
    return false;
  };
  if (m_databaseAURL.isEmpty()) return refuse(QStringLiteral("Missing URL for database A"));
  if (m_databaseBURL.isEmpty()) return refuse(QStringLiteral("Missing URL for database B"));
  if (!m_delegate) return refuse(QStringLiteral("Missing merge delegate"));

  // Opened only after the checks that need no file, so those refusals show no window. The refusals
  // below close it again through refuse.
  createAndOpenMergeGuiCtrl();

  KvCDatabaseManager* databases = mergeDatabaseManager();
  // The store file of one side; an empty URL after a refusal.
  auto storeOf = [&](const QUrl& url, bool isA, QUrl* store) {
    const QString letter = isA ? QStringLiteral("A") : QStringLiteral("B");
    const QFileInfo info(url.toLocalFile());
    if (!url.isLocalFile() || !info.exists())
      return refuse(QStringLiteral("Database %1 not found at URL: %2").arg(letter, url.toString()));
    // A folder is a database whose store file lies inside it, and only this form is tested for
    // being open. A plain file is taken as the store itself.
    if (info.isDir()) {
      const QUrl candidate = KvCOpenDatabaseManager::databaseStoreFileURLForDatabaseURL(url);
      // A missing store file leaves *store empty, which the check after both branches turns into
      // the refusal.
      if (QFileInfo::exists(candidate.toLocalFile())) {
        if (databases && databases->isDatabaseOpenAtURL(url))
          return refuse(mergeText("_DB_MERGE_DATABASE_XY_IS_OPEN").arg(isA ? m_nameA : m_nameB));
        *store = candidate;
      }
    } else {
      *store = url;
    }
    if (store->isEmpty())
      return refuse(QStringLiteral("Database %1 Store file not found at URL: %2")
                        .arg(letter, url.toString()));
    return true;
  };
  if (!storeOf(m_databaseAURL, true, &m_storeAURL)) return false;
  if (!storeOf(m_databaseBURL, false, &m_storeBURL)) {
    // storeOf recognises a missing store by an empty URL, so A's URL must not stay behind from a
    // refused start: at a retry it would hide that A's store has gone.
    m_storeAURL.clear();
    return false;
  }

  m_cancelled = false;
  // The own reference and the progress flag are set before the thread starts, because runMerge may
  // reach its end report at once. finishMergeThread takes both back.
  m_keepAlive = shared_from_this();
  m_inProgress = true;
  m_thread.reset(QThread::create([this] { runMerge(); }));
  m_thread->setObjectName(QStringLiteral("KvMergeThread"));
  m_thread->start();
  return true;
}

void KvCDatabaseMergeManager::cancelMerge() {
  if (!isMergeInProgress()) return;
  // Only a flag: the steps look at it between their pieces of work. It is set before the answer
  // slot is filled, so a thread woken from a question already finds the merge cancelled.
  m_cancelled = true;
  // A question still open would keep the thread waiting for an answer that may never come.
  std::lock_guard<std::mutex> lock(m_answerMutex);
  // An answer already stored is left alone. A call from the merge thread itself has no waiter to
  // wake, as that thread cannot be waiting at the same time.
  if (m_questionPending && !m_answerStored && QThread::currentThread() != m_thread.get()) {
    m_answer.reset();
    m_answerStored = true;
    m_answerCondition.notify_all();
  }
}

// Harmless when repeated: runMerge resets the same pointer again after the report.
void KvCDatabaseMergeManager::releaseWorkingCopy() { m_workingCopyLock.reset(); }

// ---- The merge thread.

void KvCDatabaseMergeManager::runMerge() {
  // The steps may return early at many points. Their outcome is read from m_error and the cancel
  // flag alone, so every way out passes through the clean-up below.
  runMergeSteps();

  // The end runs always.
  removeCacheObjects();
  // The contexts close only after the caches are emptied, because the map tables and sets hold
  // plain pointers to objects of these contexts.
  closeDatabaseB();
  // Saves what the steps left unsaved. A failure here becomes the error of the merge, so the
  // result store is removed below and the delegate hears of a failure.
  if (m_mocA && !m_error && !isThreadCancelled()) {
    KvErrorPtr saveError;
    if (!saveMocA(&saveError)) KvError::chainError(&m_error, saveError);
  }
  closeDatabaseA();
  updateGuiProgressTo(0.95f);
  // Read once, after the last save. The removal of the copy and the report both use this value, so
  // a cancel that arrives later cannot make them disagree.
  const bool cancelled = isThreadCancelled();
  if (m_error || cancelled) {
    updateGuiProgressDescription(mergeText("_CANCEL_MERGE"));
    if (!m_resultStoreURL.isEmpty() && QFileInfo::exists(m_resultStoreURL.toLocalFile()))
      kvp::DataFolder::removeFile(m_resultStoreURL.toLocalFile());
    // The copy is gone: its lock goes before the delegate hears the end, so nothing of this
    // merge is left in the merge folder once it counts the merge as ended.
    m_workingCopyLock.reset();
  }
  if (!cancelled && !m_error) updateGuiProgressDescription(mergeText("_CLEAN_UP_AND_FINISH"));
  const KvErrorPtr error = m_error;
  const QUrl result = m_resultStoreURL;
  // The merge thread waits until the delegate has returned, so the result store and its lock stay
  // in place during the report.
  runOnMainThreadAndWait([this, cancelled, error, result] {
    if (!m_delegate) return;
    // A cancel goes before an error: when both are set, only the cancel is reported.
    if (cancelled)
      m_delegate.load()->mergeCanceledforMergeManager(this);
    else if (error)
      m_delegate.load()->mergeFailedWithErrorForMergeManager(error, this);
    else
      m_delegate.load()->mergeFinishedSucessfullyWithMergedStoreFileURLForMergeManager(result,
                                                                                       this);
  });
  // The delegate has taken the copy or it is gone: nothing of this merge needs the lock now (a
  // delegate that let go of it in its report already did so).
  m_workingCopyLock.reset();
  // Queued ahead of the closing call for the same object, so the bar gets its last value before
  // the controller is let go.
  updateGuiProgressTo(1.0f);
  closeMergeGuiCtrl();
  runOnMainThreadAndWait([this] { finishMergeThread(); });
}

void KvCDatabaseMergeManager::runMergeSteps() {
  auto stop = [this] { return m_error || isThreadCancelled(); };
  // A step that fails without saying why still ends the merge with an error.
  auto failed = [this](const KvErrorPtr& stepError) {
    KvError::chainError(&m_error, stepError ? stepError
                                            : KvError::errorWithTitleDescription(
                                                  mergeText("_DB_MERGE_ERROR_TITLE"), QString()));
  };
  // The error is taken by reference on purpose. In calls such as step(open(&e), e) the first
  // argument fills e, and it is read only once the lambda runs; passed by value, it might be
  // copied before it was filled.
  auto step = [&](bool ok, const KvErrorPtr& stepError) {
    if (!ok) failed(stepError);
    return ok;
  };

  // 1. Database B.
  updateGuiProgressTo(0.0f);
  updateGuiProgressDescription(mergeText("_OPEN_DATABASE"));
  {
    // A store that cannot be read whole fails here, before A is copied or anything merged.
    KvErrorPtr e;
    // B is not open yet, so this first check leaves out the contents. They are checked below, once
    // the open has succeeded.
    bool ok = storeOfDatabaseBIsWholeWithError(false, &e);
    if (ok && !openDatabaseBResultWithError(&e)) {
      ok = false;
      // When the open met damaged pages, its own error is replaced by that of the store check,
      // which names database B.
      if (m_storeBDamaged) {
        e.reset();
        storeOfDatabaseBIsWholeWithError(false, &e);
      }
    }
    step(ok && storeOfDatabaseBIsWholeWithError(true, &e), e);
  }
  // 2. The result store: only an error stops here.
  if (stop()) return;
  updateGuiProgressTo(0.01f);
  updateGuiProgressDescription(mergeText("_BACKUP_DATABASE"));
  {
    KvErrorPtr e;
    if (!createCopyOfDatabaseAStoreFile(&e) && e) failed(e);
  }
  // 3. Database A, tried first with B's password.
  if (stop()) return;
  updateGuiProgressTo(0.03f);
  updateGuiProgressDescription(mergeText("_OPEN_DATABASE"));
  if (m_passwordA.isEmpty()) m_passwordA = m_passwordB;
  {
    KvErrorPtr e;
    step(openDatabaseAResultWithError(&e), e);
  }
  // 4. Key files.
  if (stop()) return;
  {
    KvErrorPtr e;
    // B's key file is asked for only if A's step succeeded and nobody cancelled meanwhile.
    if (step(getKeyFileForDatabaseAWithError(&e), e) && !stop()) {
      KvErrorPtr eB;
      step(getKeyFileForDatabaseBWithError(&eB), eB);
    }
  }
  // Both stores are open and both key files read: the keys do the rest, the passwords go.
  forgetPasswords();
  // 5. The user records.
  if (stop()) return;
  updateGuiProgressTo(0.04f);
  updateGuiProgressDescription(mergeText("_MERGE_DATABASE_SETTINGS"));
  {
    KvErrorPtr e;
    if (step(mergeUserWithError(&e), e) && !stop()) {
      KvErrorPtr saveError;
      // saveMocA also answers false for a cancelled merge, without an error. Without the second
      // test a cancel at this moment would be recorded as a general failure; the later saves test
      // the same.
      if (!saveMocA(&saveError) && !isThreadCancelled()) failed(saveError);
    }
  }
  // 6–11. The phases, each followed by a save of A.
  using Phase = bool (KvCDatabaseMergeManager::*)(KvErrorPtr*, float, float);
  struct PhaseStep {
    Phase phase;
    float min;
    float max;
  };
  // Each phase ends at the progress value where the next begins, so the bar does not jump back
  // between them. The accounts take half of the whole bar, from 0.20 to 0.70.
  static const PhaseStep phases[] = {
      {&KvCDatabaseMergeManager::mergeSyncLogsWithErrorMinProgressMaxProgress, 0.045f, 0.07f},
      {&KvCDatabaseMergeManager::mergeCategoriesWithErrorMinProgressMaxProgress, 0.07f, 0.10f},
      {&KvCDatabaseMergeManager::mergeContactsWithErrorMinProgressMaxProgress, 0.10f, 0.20f},
      {&KvCDatabaseMergeManager::
           mergeAccountsAndTransactionsAndOnlineProviderWithErrorMinProgressMaxProgress,
       0.20f, 0.70f},
      {&KvCDatabaseMergeManager::mergeStocksWithErrorMinProgressMaxProgress, 0.70f, 0.80f},
      {&KvCDatabaseMergeManager::mergeBudgetsChartsAndReportsWithErrorMinProgressMaxProgress, 0.80f,
       0.90f},
  };
  for (const PhaseStep& phase : phases) {
    if (stop()) return;
    updateGuiProgressTo(phase.min);
    KvErrorPtr e;
    if (!step((this->*phase.phase)(&e, phase.min, phase.max), e)) return;
    // A phase may return true although the merge was cancelled during it, so this is asked again
    // before the save.
    if (stop()) return;
    KvErrorPtr saveError;
    if (!saveMocA(&saveError) && !isThreadCancelled()) failed(saveError);
  }
  // 12. The trash sets.
  if (stop()) return;
  // Until here the collected objects are still in their context, so the phases above could go on
  // using them.
  deleteTrashSets();
  {
    KvErrorPtr saveError;
    if (!saveMocA(&saveError) && !isThreadCancelled()) failed(saveError);
  }
  // 13. Old delete logs.
  if (stop()) return;
  updateGuiProgressTo(0.99f);
  {
    KvErrorPtr e;
    // The age of the logs is counted from the time of the merge, not from the clock at this step.
    if (step(deleteOldDeleteSyncLogsWithErrorManagedObjectContext(&e, m_mocA.get(),
                                                                  m_currentSyncDate),
             e) &&
        !stop()) {
      KvErrorPtr saveError;
      if (!saveMocA(&saveError) && !isThreadCancelled()) failed(saveError);
    }
  }
  // 14. Key files back to the delegate.
  if (stop()) return;
  // Without a key file dictionary there is nothing to hand back. A failed hand-over ends the merge
  // even without an error object, with the text below.
  if (m_keyFileDictionaryA) {
    KvErrorPtr e;
    if (!saveKeyFileForDatabaseAWithError(&e))
      failed(e ? e
               : KvError::errorWithTitleDescription(
                     mergeText("_DB_MERGE_ERROR_TITLE"),
                     QStringLiteral("Temp file A could not be saved.")));
  }
  if (stop()) return;
  if (m_keyFileDictionaryB) {
    KvErrorPtr e;
    if (!saveKeyFileForDatabaseBWithError(&e))
      failed(e ? e
               : KvError::errorWithTitleDescription(
                     mergeText("_DB_MERGE_ERROR_TITLE"),
                     QStringLiteral("Temp file B could not be saved.")));
  }
}

// Runs on the main thread while the merge thread waits for it. Dropping the last reference right
// here would run the destructor, which waits for that thread in turn, and neither could go on.
void KvCDatabaseMergeManager::finishMergeThread() {
  m_inProgress = false;
  // Released on a later turn of the main loop, after the thread has left this call.
  QTimer::singleShot(0, QCoreApplication::instance(),
                     [keep = std::move(m_keepAlive)]() mutable { keep.reset(); });
}

void KvCDatabaseMergeManager::runOnMainThreadAndWait(const std::function<void()>& work) {
  // A blocking queued call to the caller's own thread would wait for itself, so work already on
  // this object's thread runs directly. From the merge thread it needs a running main event loop.
  if (QThread::currentThread() == thread()) {
    work();
    return;
  }
  QMetaObject::invokeMethod(this, work, Qt::BlockingQueuedConnection);
}

void KvCDatabaseMergeManager::runOnMainThread(std::function<void()> work) {
  // Returns before the work has run, so the work must hold its values as copies and not refer to
  // the caller's locals. Qt drops the call if this object is destroyed first.
  QMetaObject::invokeMethod(this, std::move(work), Qt::QueuedConnection);
}

bool KvCDatabaseMergeManager::saveMocA(KvErrorPtr* error) {
  // False without an error means no open context or a cancelled merge; only a save that really
  // failed fills the error.
  if (!m_mocA || isThreadCancelled()) return false;
  kvp::StoreError saveError;
  if (m_mocA->save(&saveError)) return true;
  KvError::chainError(error, saveError.isNull() ? KvError::errorWithTitleDescription(
                                                      mergeText("_DB_MERGE_ERROR_TITLE"), QString())
                                                : KvError::errorWithNSError(saveError));
  return false;
}

// ---- The GUI.

void KvCDatabaseMergeManager::createAndOpenMergeGuiCtrl() {
  if (!m_guiCtrl) {
    // The delegate's controller is preferred, and the main window is asked only when it gives
    // none. With neither, the merge runs without a window.
    if (m_delegate) m_guiCtrl = m_delegate.load()->mergeGuiCtrl();
    KvCMainAppManager* app = KvCMainAppManager::defaultManager();
    if (!m_guiCtrl && app && app->mainGuiCtrl())
      m_guiCtrl = app->mainGuiCtrl()->createNewMergeDatabaseGuiCtrl();
  }
  if (m_guiCtrl) runOnMainThreadAndWait([this] { m_guiCtrl->showMergeGuiWithMergeManager(this); });
}

void KvCDatabaseMergeManager::closeMergeGuiCtrl() {
  runOnMainThreadAndWait([this] {
    if (!m_guiCtrl) return;
    // Moved out first, so progress updates still to come find m_guiCtrl empty and do nothing, and
    // a second close returns at once.
    std::shared_ptr<KvDatabaseMergeGuiCtrlProtocol> gui = std::move(m_guiCtrl);
    gui->setMergeManagerReferenceToNil();
    // The window closes a second later, when this manager may be gone. The lambda therefore holds
    // the controller itself and does not use the manager.
    QTimer::singleShot(1000, QCoreApplication::instance(),
                       [gui] { gui->closeMergeGuiAndFinish(); });
  });
}

void KvCDatabaseMergeManager::updateGuiProgressTo(float progress) {
  runOnMainThread([this, progress] {
    // Tested inside the queued call, because the controller may have been let go between the
    // request and its turn on the main thread.
    if (m_guiCtrl) m_guiCtrl->updateProgress(progress);
  });
}

void KvCDatabaseMergeManager::updateGuiProgressDescription(const QString& text) {
  runOnMainThread([this, text] {
    if (m_guiCtrl) m_guiCtrl->updateProgressInfo(text);
  });
}

// ---- Trash sets and caches.

bool KvCDatabaseMergeManager::deleteTrashSets() {
  auto deleteAll = [](QSet<kvp::ManagedObject*>& set) {
    // An object without a context is no longer managed by one and is skipped.
    for (kvp::ManagedObject* object : std::as_const(set))
      if (object && object->managedObjectContext())
        object->managedObjectContext()->deleteObject(object);
    set.clear();
  };
  deleteAll(analyserObjectsToDelete);
  deleteAll(reconcileObjectsToDelete);
  deleteAll(transactionObjectsToDelete);
  deleteAll(contactObjectsToDelete);
  deleteAll(categoriesToDelete);
  deleteAll(onlineRelationsToDelete);
  deleteAll(onlineProviderObjectsToDelete);
  deleteAll(recurringRuleObjectsToDelete);
  // An account's day balances go first, detached, then the account; folders are just deleted.
  for (kvp::ManagedObject* object : std::as_const(accountObjectsToDelete)) {
    if (!object || !object->managedObjectContext()) continue;
    // The set holds both accounts and folders; the cast tells them apart, and only accounts have
    // day balances to remove.
    if (dynamic_cast<KvCDAccount*>(object)) {
      for (kvp::ManagedObject* balance : object->relatedObjects(QStringLiteral("day_balances"))) {
        balance->setRelatedObject(QStringLiteral("account"), nullptr);
        object->managedObjectContext()->deleteObject(balance);
      }
    }
    object->managedObjectContext()->deleteObject(object);
  }
  accountObjectsToDelete.clear();
  deleteAll(stockObjectsToDelete);
  return true;
}

void KvCDatabaseMergeManager::removeCacheObjects() {
  forgetPasswords();
  m_keyFileDictionaryA.reset();
  m_keyFileDictionaryB.reset();
  m_derivedKeysA = DerivedKeys();
  m_derivedKeysB = DerivedKeys();
  // Only the pointers are dropped here, not the objects. A map table or set added to the class
  // belongs in these lists too, or its pointers would outlast the contexts that runMerge closes
  // next.
  for (ObjectMapTable* table :
       {&mappedAccounts, &mappedCategories, &mappedContacts, &mappedContactAccountRelations,
        &mappedDayBalances, &specialTransactionsMapTable, &specialTransactionsMappingWithAKeys,
        &specialTransactionsMappingWithBKeys})
    table->removeAllObjects();
  for (QSet<kvp::ManagedObject*>* set : {&addedCategoriesInDatabaseA,
                                         &addedContactsInDatabaseA,
                                         &analyserObjectsToDelete,
                                         &reconcileObjectsToDelete,
                                         &transactionObjectsToDelete,
                                         &contactObjectsToDelete,
                                         &categoriesToDelete,
                                         &onlineRelationsToDelete,
                                         &onlineProviderObjectsToDelete,
                                         &recurringRuleObjectsToDelete,
                                         &accountObjectsToDelete,
                                         &stockObjectsToDelete,
                                         &transactionsFromBToCheckTransfersWithBWinner,
                                         &transactionsFromBToCheckTransfersWithConflict,
                                         &transactionsFromBToCheckDayBalancesWithBWinner,
                                         &transactionsFromBToCheckDayBalancesWithConflict,
                                         &splitsFromBToCheckMainEntryWithBWinner,
                                         &splitsFromBToCheckMainEntryWithConflict,
                                         &structureChangeRecRulesBWinnerB,
                                         &structureChangeRecRulesAWinnerA})
    set->clear();
  // Back to no value, which is different from an empty set: outside the merge of the accounts
  // there is no list of deleted IDs at all.
  deletedTransactionIDs.reset();
  deletedSplitTransactionIDs.reset();
  m_ownersWithMembers.clear();
}
