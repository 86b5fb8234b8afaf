// Saving, the encryption thread, requests to the window and the iCloud state of
// KvCOpenDatabaseManager.
#include "KvCDatabaseManagerInterface.h"
#include "KvCDatabasePackageFiles.h"
#include "KvCExchangeRateManagerInterface.h"
#include "KvCMainAppManagerInterface.h"
#include "KvCOpenDatabaseGuiCtrlProtocol.h"
#include "KvCDMediaObject.h"
#include "KvCOpenDatabaseManager.h"

#include "FetchRequest.h"
#include "Localization.h"
#include "ManagedObject.h"
#include "ManagedObjectContext.h"
#include "Predicate.h"
#include "UndoManager.h"

#include <QtCore/QDebug>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QThread>
#include <QtCore/QTimer>

#include <algorithm>

// Saves the database and carries out what follows from a save, decides when to save unasked, and
// passes requests on to the window and the iCloud service. A save writes the store, then the
// metadata file, then starts a worker thread that writes the key file and works off the queued
// resource files; an earlier worker is joined first. Changes and key presses move an autosave
// timer whose deadline bounds the wait. The worker reports to the window through queued calls, and
// m_isCurrentlySaving marks the part of the save that runs before the worker takes over.
bool KvCOpenDatabaseManager::saveManagedObjectContext(kvp::StoreError* error) {
  return m_managedObjectContext->save(error);
}

// Shortens stored attachment names that are too long, as part of the save about to happen. If the
// fetch fails the repair is skipped and the save goes on.
void KvCOpenDatabaseManager::leaveRoomInStoredAttachmentNames() {
  kvp::FetchRequest request;
  request.setEntityName(KvCDMediaObject::EntityName);
  const auto objects = m_managedObjectContext->executeFetchRequest(request);
  if (!objects) return;
  QList<KvCDMediaObject*> cramped;
  for (kvp::ManagedObject* object : *objects)
    if (auto* media = dynamic_cast<KvCDMediaObject*>(object);
        media && media->file_name().toUtf8().size() > KvCDMediaObject::kLongestStoredName)
      cramped.append(media);
  if (cramped.isEmpty()) return;
  // A repair, not the user's change: nothing for undo to take back.
  kvp::UndoManager* undo = m_managedObjectContext->undoManager();
  // Lets the user's own pending changes reach undo while it still records them; after the next
  // line they would be left out.
  m_managedObjectContext->processPendingChanges();
  if (undo) undo->disableUndoRegistration();
  for (KvCDMediaObject* media : std::as_const(cramped)) media->leaveRoomInStoredName();
  // The repair has to be processed before registration is switched on again, or it would become an
  // undo step after all.
  m_managedObjectContext->processPendingChanges();
  if (undo) undo->enableUndoRegistration();
}

// Returns true once the store and the metadata file are written and the worker has been started.
// Encryption and upload may still fail later and are reported by the worker.
bool KvCOpenDatabaseManager::saveChangesWithSyncToiCloud(KvErrorPtr* error, bool sync) {
  if (!m_managedObjectContext) return false;
  // Keeps the autosave and removeFilesNoLongerUndoable out while the save runs. Each return below
  // has to clear it, or neither would work again.
  m_isCurrentlySaving = true;
  // Before the store is written, so that the repaired names are part of this save.
  leaveRoomInStoredAttachmentNames();
  setDatabaseMetadata();
  kvp::StoreError saveError;
  const bool saved = saveManagedObjectContext(&saveError);
  // On a full disk the store's errors say only that its file could not be written: the user
  // learns what is wrong instead, as at a password change.
  if (!saved &&
      KvCDatabasePackageFiles::lacksSpaceForCopyOf(databaseStoreFileURL().toLocalFile())) {
    if (!saveError.isNull())
      qWarning().noquote() << "The store could not be saved on a full disk:"
                           << saveError.localizedDescription();
    KvError::chainError(error, KvError::errorWithTitleDescription(kvp::tr("_ERROR"),
                                                                  kvp::tr("_DB_SAVE_DISK_FULL")));
    m_isCurrentlySaving = false;
    return false;
  }
  // Done for a successful save as well, so a caller can get true together with an error.
  if (!saveError.isNull()) KvError::chainError(error, KvError::errorWithNSError(saveError));
  if (!saved) {
    if (saveError.isNull())
      KvError::chainError(error,
                          KvError::errorWithTitleDescription(QString(), kvp::tr("_UNKNOWN_ERROR")));
    m_isCurrentlySaving = false;
    return false;
  }
  // Repeated after each successful write of the store, not just when the file is first made.
  KvCDatabasePackageFiles::restrictToOwner(databaseStoreFileURL().toLocalFile());

  KvCMainAppManagerInterface* main = KvCMainAppManagerInterface::defaultManager();
  m_externalMetadataDict.insert(QStringLiteral("lastModified"), QDateTime::currentDateTimeUtc());
  m_externalMetadataDict.insert(QStringLiteral("databaseModelVersion"), qint64(3));
  const QString version = main ? main->applicationShortVersion() : QString();
  // Without a known version the value from an earlier save stays.
  if (!version.isEmpty())
    m_externalMetadataDict.insert(QStringLiteral("lastWritingAppVersion"), version);
  m_externalMetadataDict.insert(QStringLiteral("lastWritingApp"),
                                main ? main->applicationName() : QStringLiteral("Kavaro"));
  // The store is already written here, yet the save counts as failed. The error may still be
  // empty, which is why saveOnItsOwn has a text of its own ready.
  if (!saveMetadataFile()) {
    m_isCurrentlySaving = false;
    return false;
  }
  cancelAutosave();  // saved: nothing waits any more

  // The old worker must have ended before its thread object is replaced below. If it was stopped
  // before it took the queues, they remain for the new one.
  cancelCryptAndSyncThread();
  // The deletions saved now that no undo can take back any more take their files with them.
  releaseKeptFilesNoLongerUndoable();
  ThreadArgument argument;
  argument.syncToiCloud = sync;
  // The lock lasts as long as this if statement. The worker gets its own password in the argument
  // and does not read the cached one.
  if (std::lock_guard<std::recursive_mutex> lock(m_lock); !m_cachedDatabasePassword.isEmpty())
    argument.password = m_cachedDatabasePassword;
  // The worker cannot read m_quietSave in its place, as saveOnItsOwn resets it as soon as this
  // method returns.
  const bool announce = m_openDatabaseGuiCtrl && !m_quietSave;
  if (announce && argument.password)
    argument.announceSaved = true;  // once the key file is written
  else if (announce)
    m_openDatabaseGuiCtrl->displayLowImportantMessageForUser(kvp::tr("_SAVED"));
  // Comes before the worker starts, because the worker uploads the encrypted exchange rate file if
  // there is one.
  if (m_exchangeRateManager) m_exchangeRateManager->saveForiCloudSync(error);

  // The pointer must be stored before start(): asyncEncryptFiles compares it with the thread it
  // runs on and gives up if they differ.
  m_cryptAndSyncThread.reset(QThread::create([this, argument] { asyncEncryptFiles(argument); }));
  m_cryptAndSyncThread->setObjectName(QStringLiteral("KvCryptAndSyncThread"));
  m_cryptAndSyncThread->start();
  m_isCurrentlySaving = false;
  return true;
}

bool KvCOpenDatabaseManager::isAutosaveScheduled() const { return m_autosaveTimer->isActive(); }

void KvCOpenDatabaseManager::setAutosaveDelaysForTesting(int quietMs, int latestMs) {
  m_autosaveQuietMs = quietMs;
  m_autosaveLatestMs = latestMs;
}

// Sets a deadline that has already passed, so autosave() takes in an open edit instead of waiting
// for its end. Without a scheduled save it does nothing.
void KvCOpenDatabaseManager::runScheduledAutosaveAtItsLatestTimeForTesting() {
  if (!m_autosaveTimer->isActive()) return;
  m_autosaveTimer->stop();
  m_autosaveDeadline = QDeadlineTimer(0);
  autosave();
}

// Without a window there is no autosave at all; such a database is saved on request.
void KvCOpenDatabaseManager::scheduleAutosave() {
  if (m_managedObjectContext && m_openDatabaseGuiCtrl) restartAutosaveTimer();
}

void KvCOpenDatabaseManager::restartAutosaveTimer() {
  // The first unsaved change fixes the latest time; a stream of changes or key presses moves
  // only the quiet wait, never past it.
  if (m_autosaveDeadline.isForever()) m_autosaveDeadline.setRemainingTime(m_autosaveLatestMs);
  // With a quiet wait of 2000 ms and a latest time of 10000 ms, a change at 0 sets the timer to
  // 2000. A change at 9000 sets it to 1000, the time left. Once the deadline has passed the result
  // is 0 and the save is due at once.
  m_autosaveTimer->start(
      int(std::clamp<qint64>(m_autosaveDeadline.remainingTime(), 0, m_autosaveQuietMs)));
}

// The endless deadline is the sign that no change is waiting. If just the timer were stopped, the
// next change would inherit the old deadline and be saved too early.
void KvCOpenDatabaseManager::cancelAutosave() {
  m_autosaveTimer->stop();
  m_autosaveDeadline = QDeadlineTimer(QDeadlineTimer::Forever);
}

// Watches the keys without swallowing them: the event goes on to the base class in every case.
// InputMethod covers text that arrives composed rather than as single key presses.
bool KvCOpenDatabaseManager::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if ((type == QEvent::KeyPress || type == QEvent::InputMethod) && m_openDatabaseGuiCtrl) {
    if (m_autosaveTimer->isActive()) {
      restartAutosaveTimer();  // one save per burst of typing, after it
    } else {
      // Text typed into a field starts the latest time of its save as a change does; whether
      // the key went into a field is known once it has been delivered.
      QTimer::singleShot(0, this, [this] {
        // Tested again, since delivering the key may have scheduled a save or taken the window
        // away.
        if (!m_autosaveTimer->isActive() && m_openDatabaseGuiCtrl &&
            m_openDatabaseGuiCtrl->isUserEditingInDatabaseGUI())
          scheduleAutosave();
      });
    }
  }
  return QObject::eventFilter(watched, event);
}

bool KvCOpenDatabaseManager::isWorkHoldingSaveBack() const {
  KvCDatabaseManagerInterface* manager = databaseManagerService();
  return m_isCurrentlySaving || isAnyImportWriting() || isImportingForAnyAccount() ||
         (manager && manager->workingOnDatabaseMergeFor(ownURL()));
}

// Saves without the notice that a save went well, but a failure is still shown to the user.
bool KvCOpenDatabaseManager::saveOnItsOwn() {
  KvErrorPtr error;
  // Needs to be set just for the call, because the save reads it before it returns, also for the
  // notice the worker would send.
  m_quietSave = true;
  const bool saved = saveChangesWithSyncToiCloud(&error, true);
  m_quietSave = false;
  if (!saved) {
    // Shown once; the next change tries again, with a latest time of its own.
    cancelAutosave();
    presentError(error ? error
                       : KvError::errorWithTitleDescription(QString(), kvp::tr("_UNKNOWN_ERROR")));
  } else if (error) {
    // The data is stored, so the user is not interrupted for what went wrong beside it.
    qWarning().noquote() << "Error while saving:" << error->description();
  }
  return saved;
}

void KvCOpenDatabaseManager::autosave() {
  if (!m_managedObjectContext || !m_openDatabaseGuiCtrl) return;
  // The rows of an import or a synchronisation, and a merge's reading, are saved when they have
  // ended, not half-way.
  if (isWorkHoldingSaveBack()) {
    // Uses the full quiet wait on purpose. restartAutosaveTimer() would give 0 once the deadline
    // has passed, and the timer would fire again and again until the import or merge ends.
    m_autosaveTimer->start(m_autosaveQuietMs);
    return;
  }
  if (m_openDatabaseGuiCtrl->isUserEditingInDatabaseGUI()) {
    // Text still being typed into a field waits for the end of that edit, but not beyond the
    // latest time: then it is taken in as leaving the field would, and the edit goes on.
    if (!m_autosaveDeadline.hasExpired()) {
      restartAutosaveTimer();
      return;
    }
    // Reached when the deadline has passed with the field still open.
    m_openDatabaseGuiCtrl->commitPendingEditInDatabaseGUI();
    // Taking in the edit runs code of the window, after which the context or the window may be
    // gone.
    if (!m_managedObjectContext || !m_openDatabaseGuiCtrl) return;
  }
  if (!hasChangesToSave()) {
    // Clears the deadline too, so that the next change gets its full time.
    cancelAutosave();
    return;
  }
  saveOnItsOwn();
}

bool KvCOpenDatabaseManager::hasChangesToSave() const {
  return m_managedObjectContext && m_managedObjectContext->hasChanges();
}

// Asks the worker to stop and blocks until it has. The worker notices the request at its next
// check, so a step already under way, such as working off the update queue, is finished first.
void KvCOpenDatabaseManager::cancelCryptAndSyncThread() {
  if (!m_cryptAndSyncThread) return;
  if (!m_cryptAndSyncThread->isFinished()) m_cryptAndSyncThread->requestInterruption();
  m_cryptAndSyncThread->wait();
  m_cryptAndSyncThread.reset();
}

bool KvCOpenDatabaseManager::isCryptAndSyncThreadRunning() const {
  return m_cryptAndSyncThread && m_cryptAndSyncThread->isRunning();
}

// Lets the worker finish its job instead of cutting it short, and keeps the thread object.
void KvCOpenDatabaseManager::waitForCryptAndSyncThread() {
  if (m_cryptAndSyncThread) m_cryptAndSyncThread->wait();
}

// Asks about the calling thread, so the answer has meaning in code that the worker runs.
bool KvCOpenDatabaseManager::isCryptThreadCancelled() const {
  return QThread::currentThread()->isInterruptionRequested();
}

// Can be called from the worker: the error is shown later in this object's thread. It is captured
// by value, as the caller's reference may be gone by then.
void KvCOpenDatabaseManager::presentErrorOnMainThread(const KvErrorPtr& error) {
  if (!error) return;
  QMetaObject::invokeMethod(
      this, [this, error] { presentError(error); }, Qt::QueuedConnection);
}

// The body of the worker: key file, main files to the cloud, resource files, deletions. A stop
// between the steps leaves the queues not yet taken for the worker of the next save.
void KvCOpenDatabaseManager::asyncEncryptFiles(const ThreadArgument& argument) {
  if (QThread::currentThread() != m_cryptAndSyncThread.get()) {
    presentErrorOnMainThread(KvError::errorWithTitleDescription(
        QStringLiteral("Encrypting on wrong Thread"),
        QStringLiteral(
            "Ecryption is not performed on the correct Thread. Encryption was canceled!")));
    return;
  }
  if (isCryptThreadCancelled()) return;
  // Without a password there is no key file to write and no upload of the main files, but the
  // queues are still worked off.
  if (argument.password) {
    KvErrorPtr keyFileError;
    if (!encryptFilesWithPassword(&keyFileError, *argument.password)) {
      // Without the key file the resources saved with new passwords could not be read again:
      // the save failed, and the user hears it as any failed save (the next save tries again).
      if (!isCryptThreadCancelled())
        presentErrorOnMainThread(keyFileError ? keyFileError
                                              : KvError::errorWithTitleDescription(
                                                    QString(), kvp::tr("_UNKNOWN_ERROR")));
      // Leaves both queues untouched, so the resource files are not written with passwords the key
      // file does not hold.
      return;
    }
    // Now that the key file is written, the notice held back by the save is true. It is queued
    // because the window belongs to the other thread.
    if (argument.announceSaved)
      QMetaObject::invokeMethod(
          this,
          [this] {
            if (m_openDatabaseGuiCtrl)
              m_openDatabaseGuiCtrl->displayLowImportantMessageForUser(kvp::tr("_SAVED"));
          },
          Qt::QueuedConnection);
    if (!isCryptThreadCancelled() && argument.syncToiCloud) saveEncryptedMainFilesToiCloud();
  }
  if (isCryptThreadCancelled()) return;
  // The caller's wish is not enough: without a connected cloud database the queues are worked off
  // locally.
  const bool cloud = argument.syncToiCloud && isDatabaseConnectedToiCloud();
  updateFilesToUpdateWithCloudSync(cloud);
  // Deletions come last and wait in their queue if a newer save has asked this worker to stop.
  if (!isCryptThreadCancelled()) deleteFilesToDeleteWithCloudSync(cloud);
}

// Writes the key file with the database password. An empty password gives false without an error,
// for which the caller puts in a general text.
bool KvCOpenDatabaseManager::encryptFilesWithPassword(KvErrorPtr* error,
                                                      const kvp::SecureBuffer& password) {
  if (password.isEmpty()) return false;
  if (!KvCDatabasePackageFiles::makeFolderIn(ownURL().toLocalFile(),
                                             databaseEncryptedFilesURL().toLocalFile(), error))
    return false;
  makeKeyDataAvailable();
  // A plain text copy is needed for the call. It is overwritten whether the call succeeds or not,
  // which is why the result is kept in a variable first.
  QString text = password.toString();
  const bool written = saveKeyDataWithPasswordError(text, error);
  kvp::SecureBuffer::wipe(text);
  return written;
}

// Returns true when there is no cloud connection, since nothing had to be uploaded.
bool KvCOpenDatabaseManager::saveEncryptedMainFilesToiCloud() {
  if (!isDatabaseConnectedToiCloud()) return true;
  QVariantMap iCloudMetadata;
  // A cloud database this version is not compatible with is left as it is, and the user is told
  // that the local one was not uploaded.
  if (!isiCloudDatabaseVersionCompatibleWithThisAppVersionWithiCloudMetaDataDictResult(
          &iCloudMetadata)) {
    KvCMainAppManagerInterface* main = KvCMainAppManagerInterface::defaultManager();
    const QString app = main ? main->applicationName() : QStringLiteral("Kavaro");
    const QString version =
        iCloudMetadata.value(QStringLiteral("lastWritingAppVersion")).toString();
    const QString first =
        version.isEmpty()
            ? kvp::tr("_ICLOUD_DB_HAS_NEWER_MODEL_DESC").arg(app, app)
            : kvp::tr("_ICLOUD_DB_HAS_NEWER_MODEL_DESC_WITH_VERSION").arg(app, app, version);
    presentErrorOnMainThread(KvError::errorWithTitleDescription(
        kvp::tr("_ICLOUD_DB_HAS_NEWER_MODEL").arg(app),
        QStringLiteral("%1\n\n%2").arg(first, kvp::tr("_THIS_DB_NOT_SAVED_TO_ICLOUD"))));
    return false;
  }
  if (!storeFileExists() || !QFileInfo::exists(databaseExternalMetadataFileURL().toLocalFile()))
    return false;
  // Store, key file and metadata go up in one call because they belong together; the exchange
  // rates are added if their file exists.
  QList<QUrl> files = {databaseStoreFileURL(), keyFileURLForDatabaseURL(ownURL()),
                       databaseExternalMetadataFileURL()};
  const QString exchangeRates = databaseEncryptedExchangeRateDBFilePathForDatabaseURL(ownURL());
  if (QFileInfo::exists(exchangeRates)) files.append(QUrl::fromLocalFile(exchangeRates));
  KvCDatabaseManagerInterface* manager = databaseManagerService();
  if (!manager) return false;
  if (KvErrorPtr uploadError = manager->updateFilesToiCloudForDatabase(files, ownURL())) {
    presentErrorOnMainThread(uploadError);
    return false;
  }
  const QUrl oldData = QUrl::fromLocalFile(QDir(databaseEncryptedFilesURL().toLocalFile())
                                               .filePath(QStringLiteral("data.kvdata.crypt")));
  // Clears away the old data file in the cloud. The upload has succeeded by now, so a failure here
  // is logged and does not change the result.
  if (KvErrorPtr removeError = manager->removeFilesFromiCloudForDatabase({oldData}, ownURL()))
    qWarning().noquote() << "error:" << removeError->description();
  return true;
}

// ---- Requests to the window.

void KvCOpenDatabaseManager::presentError(const KvErrorPtr& error) {
  // Without a window the error goes to the log, so it is not lost.
  if (error && m_openDatabaseGuiCtrl)
    m_openDatabaseGuiCtrl->presentErrorInDatabaseGUI(error);
  else
    qWarning().noquote() << "Error:" << (error ? error->description() : QStringLiteral("(null)"));
}

void KvCOpenDatabaseManager::presentLowImportantMessageToUser(const QString& message) {
  if (!message.isEmpty() && m_openDatabaseGuiCtrl)
    m_openDatabaseGuiCtrl->displayLowImportantMessageForUser(message);
}

namespace {
// Returns false in any case, so that the PIN requests can return its result directly.
bool noGuiForPin(KvErrorPtr* error, const QString& title) {
  if (error) {
    auto missing = KvError::errorWithTitleDescription(
        title, QStringLiteral("OpenDatabaseGuiCtrl is missing!!!"));
    // The earlier error has to be attached before it is replaced, or the caller would lose it.
    if (*error) missing->addSubError(*error);
    *error = missing;
  }
  return false;
}
}  // namespace

bool KvCOpenDatabaseManager::hbciPINForErrorTargetResultActionCancelActionUserInfo(
    kvp::ManagedObject* provider, KvErrorPtr* error,
    const std::function<void(const QString&, const QVariant&)>& result,
    const std::function<void(const QVariant&)>& cancel, const QVariant& userInfo) {
  // A missing provider gives false without an error; a missing window gives false with one.
  if (!provider) return false;
  if (!m_openDatabaseGuiCtrl)
    return noGuiForPin(error, QStringLiteral("There is no GUI to ask for HBCI PIN"));
  return m_openDatabaseGuiCtrl->askGUIForHBCIPIN(provider, error, result, cancel, userInfo);
}

bool KvCOpenDatabaseManager::ofxPINForErrorTargetResultActionCancelActionUserInfo(
    kvp::ManagedObject* provider, KvErrorPtr* error,
    const std::function<void(const QString&, const QVariant&)>& result,
    const std::function<void(const QVariant&)>& cancel, const QVariant& userInfo) {
  if (!provider) return false;
  if (!m_openDatabaseGuiCtrl)
    return noGuiForPin(error, QStringLiteral("There is no GUI to ask for OFX PIN"));
  return m_openDatabaseGuiCtrl->askGUIForOFXPIN(provider, error, result, cancel, userInfo);
}

// Asks through the open window if there is one, otherwise through the application. Returns false
// when neither is there, in which case neither callback is called from here.
bool KvCOpenDatabaseManager::askUserForDatabasePasswordWithErrorTargetActionCancelActionUserInfo(
    KvErrorPtr* error, const std::function<void(const QString&, const QVariant&)>& result,
    const std::function<void(const QVariant&)>& cancel, const QVariant& userInfo) {
  KvCMainAppManagerInterface* main = KvCMainAppManagerInterface::defaultManager();
  if (m_openDatabaseGuiCtrl) {
    const QString question = main ? main->dbPasswordQuestionFor(ownURL())
                                  : kvp::tr("_DB_PASSWORD_FOR").arg(databasePresentationName());
    return m_openDatabaseGuiCtrl->askGUIForDatabasePasswordWithAuthentication(
        question, error, result, cancel, userInfo);
  }
  return main &&
         main->askUserForDatabasePasswordFor(ownURL(), error, result, cancel, userInfo, this);
}

// Like the show requests that follow, this is dropped silently when there is no window or the
// window does not offer that view.
void KvCOpenDatabaseManager::showContactInGui(kvp::ManagedObject* contact) {
  if (m_openDatabaseGuiCtrl && m_openDatabaseGuiCtrl->respondsToShowContactInContactGui())
    m_openDatabaseGuiCtrl->showContactInContactGui(contact);
}
void KvCOpenDatabaseManager::showAccountListAndSelect(kvp::ManagedObject* folder, bool select) {
  if (m_openDatabaseGuiCtrl && m_openDatabaseGuiCtrl->respondsToShowAccountListAndSelect())
    m_openDatabaseGuiCtrl->showAccountListAndSelect(folder, select);
}
void KvCOpenDatabaseManager::showAccounts() { showAccounts(QList<kvp::ManagedObject*>()); }
void KvCOpenDatabaseManager::showAccounts(const QList<kvp::ManagedObject*>& accounts) {
  if (m_openDatabaseGuiCtrl && m_openDatabaseGuiCtrl->respondsToShowAccountsInGui())
    m_openDatabaseGuiCtrl->showAccountsInGui(accounts);
}
void KvCOpenDatabaseManager::showEntryInGui(kvp::ManagedObject* entry) {
  if (m_openDatabaseGuiCtrl && m_openDatabaseGuiCtrl->respondsToShowEntryInTransactionGui())
    m_openDatabaseGuiCtrl->showEntryInTransactionGui(entry);
}
void KvCOpenDatabaseManager::showEntriesInGui(const QList<kvp::ManagedObject*>& entries) {
  if (m_openDatabaseGuiCtrl && m_openDatabaseGuiCtrl->respondsToShowEntriesInTransactionGui())
    m_openDatabaseGuiCtrl->showEntriesInTransactionGui(entries);
}
void KvCOpenDatabaseManager::showCategoryInGui(kvp::ManagedObject* category) {
  if (m_openDatabaseGuiCtrl && m_openDatabaseGuiCtrl->respondsToShowCategoryInCategoryGui())
    m_openDatabaseGuiCtrl->showCategoryInCategoryGui(category);
}
void KvCOpenDatabaseManager::showOnlineProviderSettingsInGui(kvp::ManagedObject* provider) {
  if (m_openDatabaseGuiCtrl && m_openDatabaseGuiCtrl->respondsToShowOnlineProviderInSettingsGui())
    m_openDatabaseGuiCtrl->showOnlineProviderInSettingsGui(provider);
}
void KvCOpenDatabaseManager::showWizardInGui() {
  if (m_openDatabaseGuiCtrl && m_openDatabaseGuiCtrl->respondsToShowWizardInSettingsGui())
    m_openDatabaseGuiCtrl->showWizardInSettingsGui();
}
void KvCOpenDatabaseManager::showBudgetAndSelect(kvp::ManagedObject* budget, bool select) {
  if (m_openDatabaseGuiCtrl && m_openDatabaseGuiCtrl->respondsToShowBudgetAndSelect())
    m_openDatabaseGuiCtrl->showBudgetAndSelect(budget, select);
}
void KvCOpenDatabaseManager::showBudgetListAndSelect(kvp::ManagedObject* folder, bool select) {
  if (m_openDatabaseGuiCtrl && m_openDatabaseGuiCtrl->respondsToShowBudgetListAndSelect())
    m_openDatabaseGuiCtrl->showBudgetListAndSelect(folder, select);
}
void KvCOpenDatabaseManager::showStockAndSelect(kvp::ManagedObject* stock, bool select) {
  if (m_openDatabaseGuiCtrl && m_openDatabaseGuiCtrl->respondsToShowStockAndSelect())
    m_openDatabaseGuiCtrl->showStockAndSelect(stock, select);
}
void KvCOpenDatabaseManager::showStockListAndSelect(kvp::ManagedObject* folder, bool select) {
  if (m_openDatabaseGuiCtrl && m_openDatabaseGuiCtrl->respondsToShowStockListAndSelect())
    m_openDatabaseGuiCtrl->showStockListAndSelect(folder, select);
}

// Fetches one ID at a time, so the accounts come in the order of the IDs. Empty and unknown IDs
// are passed over.
void KvCOpenDatabaseManager::showAccountsWithSyncIDs(const QStringList& syncIDs) {
  if (syncIDs.isEmpty() || !m_managedObjectContext) return;
  QList<kvp::ManagedObject*> accounts;
  for (const QString& syncID : syncIDs) {
    if (syncID.isEmpty()) continue;
    kvp::FetchRequest request;
    request.setEntityName(QStringLiteral("Account"));
    request.setPredicate(kvp::Predicate::format(QStringLiteral("sync_unique_id == %@"), syncID));
    kvp::StoreError error;
    const auto found = m_managedObjectContext->executeFetchRequest(request, &error);
    // No list means the fetch failed, unlike an empty list, which means no match. The remaining
    // IDs are still tried.
    if (!found) {
      qWarning().noquote() << "error fetching accounts:" << error.localizedDescription();
      continue;
    }
    // If several accounts share an ID the first is taken, and an account already in the list is
    // not added again.
    if (!found->isEmpty() && !accounts.contains(found->first())) accounts.append(found->first());
  }
  // An empty list would be the request made by showAccounts() without arguments, so the window is
  // left alone instead.
  if (!accounts.isEmpty()) showAccounts(accounts);
}

// ---- iCloud and WLAN.

bool KvCOpenDatabaseManager::isDatabaseSyncedOverWifi() {
  KvCDatabaseManagerInterface* manager = databaseManagerService();
  return manager && manager->isDatabaseAtURLSyncedOverWiFi(ownURL());
}
bool KvCOpenDatabaseManager::deleteWLANConnection() {
  KvCDatabaseManagerInterface* manager = databaseManagerService();
  return manager && manager->deleteSyncMetadataFileForDatabaseAtURL(ownURL());
}
bool KvCOpenDatabaseManager::isDatabaseMarkedToSyncWithiCloud() {
  KvCDatabaseManagerInterface* manager = databaseManagerService();
  return manager && manager->isDatabaseMarkedToSyncWithiCloud(ownURL());
}
bool KvCOpenDatabaseManager::isDatabaseConnectedToiCloud() {
  KvCDatabaseManagerInterface* manager = databaseManagerService();
  return manager && manager->isDatabaseSyncedWithiCloud(ownURL());
}
// Writes progress only when it returns true; otherwise the caller's value stays as it was.
// isUploadingToiCloud does the same.
bool KvCOpenDatabaseManager::isDownloadingFromiCloud(double* progress) {
  KvCDatabaseManagerInterface* manager = databaseManagerService();
  if (!manager) return false;
  const QUrl iCloud = manager->urlToUbiquityDatabaseFor(ownURL());
  if (iCloud.isEmpty() || !manager->isiCloudDatabaseDownloading(iCloud)) return false;
  if (progress) *progress = manager->iCloudDownloadProgressFor(iCloud);
  return true;
}
bool KvCOpenDatabaseManager::isUploadingToiCloud(double* progress) {
  KvCDatabaseManagerInterface* manager = databaseManagerService();
  if (!manager) return false;
  const QUrl iCloud = manager->urlToUbiquityDatabaseFor(ownURL());
  if (iCloud.isEmpty() || !manager->isiCloudDatabaseUploading(iCloud)) return false;
  if (progress) *progress = manager->iCloudUploadProgressFor(iCloud);
  return true;
}
bool KvCOpenDatabaseManager::isDatabaseAvailableOniCloud() {
  KvCDatabaseManagerInterface* manager = databaseManagerService();
  if (!manager) return false;
  return isDatabaseConnectedToiCloud() || manager->isDatabaseAvailableOniCloud(ownURL());
}
bool KvCOpenDatabaseManager::
    isiCloudDatabaseVersionCompatibleWithThisAppVersionWithiCloudMetaDataDictResult(
        QVariantMap* result) {
  KvCDatabaseManagerInterface* manager = databaseManagerService();
  // Without the service there is no newer cloud version to protect, so the answer is yes and
  // result is not filled in.
  if (!manager) return true;
  return manager
      ->isiCloudDatabaseVersionCompatibleWithThisAppVersionForLocalDatabaseURLICloudMetaDataDict(
          ownURL(), result);
}
// Does nothing if the database is connected or already available in the cloud. Otherwise the sync
// ID is stored first and the database moved after that, so a failure to store the ID means nothing
// is moved.
bool KvCOpenDatabaseManager::makeDatabaseAvailableOniCloud(KvErrorPtr* error) {
  if (isDatabaseConnectedToiCloud() || isDatabaseAvailableOniCloud()) return true;
  KvCDatabaseManagerInterface* manager = databaseManagerService();
  if (!manager) return false;
  m_syncIDsDictionary.insert(QStringLiteral("iCloud"), newResourcePassword());
  if (!saveSyncIDsDictionary()) {
    if (error)
      KvError::chainError(
          error, KvError::errorWithTitleDescription(kvp::tr("_ERROR"),
                                                    kvp::tr("_ICLOUD_ID_COULD_NOT_BE_CREATED")));
    return false;
  }
  if (KvErrorPtr moveError = manager->moveDatabaseAtURLToiCloud(ownURL())) {
    KvError::chainError(error, moveError);
    return false;
  }
  // The files already in the package have not changed, so without this mark the next synchronised
  // save would not upload them.
  markAllEncryptedRessourcesAsChanged();
  return true;
}
bool KvCOpenDatabaseManager::disconnectDatabaseFromiCloud(KvErrorPtr* error) {
  if (!isDatabaseConnectedToiCloud()) return true;
  KvCDatabaseManagerInterface* manager = databaseManagerService();
  // The manager needs no test of its own: isDatabaseConnectedToiCloud() is true only if there is
  // one. The ID is removed after the cloud copy, so a failure leaves the connection's ID in place.
  if (KvErrorPtr removeError = manager->removeDatabaseAtLocalURLFromiCloud(ownURL())) {
    KvError::chainError(error, removeError);
    return false;
  }
  m_syncIDsDictionary.remove(QStringLiteral("iCloud"));
  saveSyncIDsDictionary();
  return true;
}
// Forgets the local sync ID and leaves the database in the cloud alone, unlike
// disconnectDatabaseFromiCloud.
bool KvCOpenDatabaseManager::deleteOnlyConnectionToiCloudDatabase() {
  if (!databaseManagerService()) return false;
  m_syncIDsDictionary.remove(QStringLiteral("iCloud"));
  saveSyncIDsDictionary();
  return true;
}
bool KvCOpenDatabaseManager::removeiCloudDatabaseFromDevice() {
  KvCDatabaseManagerInterface* manager = databaseManagerService();
  return manager && manager->removeiCloudDatabaseFromDevice(ownURL());
}
bool KvCOpenDatabaseManager::deleteCurrentLocalDatabaseAndSwitchToiCloudVersion(
    KvErrorPtr* /*error*/) {
  return false;
}

// Either starts an update from the cloud or compares the state of the transfer with the last one
// seen. The flags make a message appear at a change of state, not at each check.
void KvCOpenDatabaseManager::checkForiCloudUpdate() {
  KvCDatabaseManagerInterface* manager = databaseManagerService();
  if (!manager) return;
  if (manager->shouldWeUpdateLocalDatabaseWithiCloudDatabase(ownURL())) {
    KvErrorPtr error;
    // Stores local changes before the update, without uploading them. If that fails it is logged
    // and the update still goes ahead.
    if (!saveChangesWithSyncToiCloud(&error, false))
      qWarning().noquote() << "Error while saving:" << (error ? error->description() : QString());
    manager->updateLocalDatabaseWithiCloudVersionForPasswordForceOpenAfterUpdate(ownURL(),
                                                                                 QString(), false);
    return;
  }
  const QVariantMap item = manager->iCloudMetadataFor(ownURL());
  if (item.isEmpty()) return;
  const QString status =
      item.value(QStringLiteral("NSMetadataUbiquitousItemDownloadingStatusKey")).toString();
  const bool current = status == QStringLiteral("NSMetadataUbiquitousItemDownloadingStatusCurrent");
  // Kept as a QVariant because a missing value and false are treated differently below.
  const QVariant uploaded = item.value(QStringLiteral("NSMetadataUbiquitousItemIsUploadedKey"));
  const bool uploading =
      item.value(QStringLiteral("NSMetadataUbiquitousItemIsUploadingKey")).toBool();
  const bool downloading =
      item.value(QStringLiteral("NSMetadataUbiquitousItemIsDownloadingKey")).toBool();
  // With no sign of a transfer or of a finished state, the flags keep their values.
  if (!current && !uploaded.toBool() && !uploading && !downloading) return;
  if (downloading && !m_isDownloadingFromCloud) {
    m_isDownloadingFromCloud = true;
    presentLowImportantMessageToUser(kvp::tr("_ICLOUD_TIP_DATABASE_DOWNLOADING"));
  } else if (m_isDownloadingFromCloud && current) {
    m_isDownloadingFromCloud = false;
  }
  if (uploading && !m_isUploadingToCloud) {
    m_isUploadingToCloud = true;
    m_isUploadedToiCloud = false;
    presentLowImportantMessageToUser(kvp::tr("_ICLOUD_TIP_DATABASE_UPLOADING"));
  } else if (uploaded.isValid()) {
    // Checks that see uploading, uploaded, uploaded give one message for the start, one for the
    // end and none for the third, when m_isUploadingToCloud is false and m_isUploadedToiCloud is
    // true.
    if (uploaded.toBool() && (m_isUploadingToCloud || !m_isUploadedToiCloud)) {
      m_isUploadingToCloud = false;
      m_isUploadedToiCloud = true;
      presentLowImportantMessageToUser(kvp::tr("_ICLOUD_TIP_DATABASE_UPLOADED"));
    } else if (!uploaded.toBool() && m_isUploadedToiCloud) {
      // Lets the next finished upload be announced, even if no check saw it while it was running.
      m_isUploadedToiCloud = false;
    }
  }
}
