// Life, stack, opening and closing, managers and settings of KvCOpenDatabaseManager.
#include "KvCOpenDatabaseManager.h"
#include "KvCOrdersInDoubt.h"

#include "KvCAccountsManagerInterface.h"
#include "KvCAnalyserManagerInterface.h"
#include "KvCBudgetManagerInterface.h"
#include "KvCCategoryManagerInterface.h"
#include "KvCChartsManagerInterface.h"
#include "KvCContactManagerInterface.h"
#include "KvCDatabaseManagerInterface.h"
#include "KvCDatabasePackageFiles.h"
#include "DataFolder.h"
#include "KvCDatabasePackageLock.h"
#include "KvCEntityManagerFactory.h"
#include "KvCExchangeRateManagerInterface.h"
#include "KvCMainAppManagerInterface.h"
#include "KvCManagedObjectContext.h"
#include "KvCMocUndoManager.h"
#include "KvCNumberFormatter.h"
#include "KvCObjectToCloseOnDatabaseCloseProtocol.h"
#include "KvCOnlineManagerInterface.h"
#include "KvCOpenDatabaseGuiCtrlProtocol.h"
#include "KvCReconcileManagerInterface.h"
#include "KvCReportsManagerInterface.h"
#include "KvCStandardDatabase.h"
#include "KvCStockManagerInterface.h"
#include "KvCUserDialogManager.h"

#include "CryptStore.h"
#include "CryptStoreFileSwap.h"
#include "CryptStoreKey.h"
#include "Decimal.h"
#include "KeyedArchiver.h"
#include "KeyedUnarchiver.h"
#include "Localization.h"
#include "ManagedObject.h"
#include "ManagedObjectContext.h"
#include "ManagedObjectModel.h"
#include "NotificationCenter.h"
#include "PersistentStoreCoordinator.h"
#include "Predicate.h"
#include "UndoManager.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDebug>
#include <QtCore/QDir>
#include <QtCore/QEvent>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QThread>
#include <QtCore/QTimer>

#include <cerrno>
#include <utility>

namespace {

// Class names handed to the unarchiver when userPrefsDictionary decodes the stored preferences. A
// preference value of a further class needs its name added here, otherwise it cannot be expected
// to come back from the archive.
const QStringList kPrefsClasses = {QStringLiteral("NSMutableDictionary"),
                                   QStringLiteral("NSDictionary"),
                                   QStringLiteral("NSString"),
                                   QStringLiteral("NSNumber"),
                                   QStringLiteral("NSDate"),
                                   QStringLiteral("NSData"),
                                   QStringLiteral("NSArray"),
                                   QStringLiteral("NSMutableArray"),
                                   QStringLiteral("NSDecimalNumber")};

// In seconds, because it is compared with QDateTime::secsTo: 62 × 86400 = 5356800. The comparison
// is strictly greater, so a clean-up exactly 62 days old does not yet trigger another.
constexpr qint64 kSyncLogCleanInterval = 5356800;  // 62 days

// Fills the product name into error texts. The fixed fallback keeps those texts complete when no
// main application manager is registered.
QString appName() {
  KvCMainAppManagerInterface* main = KvCMainAppManagerInterface::defaultManager();
  return main ? main->applicationName() : QStringLiteral("Kavaro");
}

// For errors that cannot rely on a database window, such as a failed opening or closing. Without a
// main application manager the error goes to the log, where a null one is written as "(null)".
void presentThroughMainAppManager(const KvErrorPtr& error) {
  if (KvCMainAppManagerInterface* main = KvCMainAppManagerInterface::defaultManager())
    main->presentError(error);
  else
    qWarning().noquote() << "Error:" << (error ? error->description() : QStringLiteral("(null)"));
}

}  // namespace

// Prepares the handle without building the stack; that happens in
// openDatabaseWithPasswordClosedBecauseOfWrongPassword or on the first call of
// managedObjectContext. A null factory is replaced by the default one, so the rest of the class
// uses m_factory without testing it.
KvCOpenDatabaseManager::KvCOpenDatabaseManager(const QUrl& url,
                                               std::shared_ptr<KvCEntityManagerFactory> factory,
                                               QObject* parent)
    : QObject(parent),
      m_factory(factory ? std::move(factory) : std::make_shared<KvCEntityManagerFactory>()),
      m_databaseURL(canonicalDatabaseURL(url)) {
  // Both timers fire once per start and are not started here. The collector gets its delay with
  // each restart, such as the 120 passed at the end of postOpenSequence, while the autosave delay
  // is fixed below.
  m_resourcesGarbageCollectorTimer = new QTimer(this);  // owned by the handle (Qt parent)
  m_resourcesGarbageCollectorTimer->setSingleShot(true);
  connect(m_resourcesGarbageCollectorTimer, &QTimer::timeout, this,
          &KvCOpenDatabaseManager::runResourceFilesGarbageCollector);
  m_autosaveTimer = new QTimer(this);  // owned by the handle (Qt parent)
  m_autosaveTimer->setSingleShot(true);
  m_autosaveTimer->setInterval(kAutosaveDelayMs);
  connect(m_autosaveTimer, &QTimer::timeout, this, &KvCOpenDatabaseManager::autosave);
  // Every link in the package is named to the user as it opens; none is followed.
  if (const QString package = m_databaseURL.toLocalFile();
      !package.isEmpty() && !package.startsWith(QLatin1String("/proc/")))
    kvp::DataFolder::nameLinksBelow(package);
  loadSyncIDsDictionary();
  loadMetadataFile();
  kvp::NotificationCenter::defaultCenter().addObserver(
      iCloudMetadataUpdatedNotification(), nullptr,
      [this](const kvp::Notification&) { checkForiCloudUpdate(); }, this);
}

// Tears down without saving: background work and importers stop first, then the window, the
// registered objects and the managers are told, then the managers go, and the stack goes last. It
// also runs after a normal close, when much of this is already gone, hence the null tests.
KvCOpenDatabaseManager::~KvCOpenDatabaseManager() {
  invalidateResourceGarbageCollector();
  cancelCryptAndSyncThread();
  for (KvCImportQueue& queue : m_importQueues) queue.importer.reset();  // they work on the context
  if (m_openDatabaseGuiCtrl) m_openDatabaseGuiCtrl->openDatabaseManagerWillDeallocate(this);
  m_openDatabaseGuiCtrl.reset();
  // The list is copied and emptied before the calls, because an object may answer by calling
  // removeObjectToCloseOnDatabaseClose, which would otherwise change the list during the loop.
  const auto registry = m_guisToCloseOnDBClose;
  m_guisToCloseOnDBClose.clear();
  for (KvCObjectToCloseOnDatabaseCloseProtocol* object : registry)
    object->openDatabaseManagerWillDeallocate(this);
  if (m_contactManager) m_contactManager->openDatabaseManagerWillDeallocate();
  if (m_accountsManager) m_accountsManager->openDatabaseManagerWillDeallocate();
  if (m_reconcileManager) m_reconcileManager->openDatabaseManagerWillDeallocate();
  if (m_stockManager) m_stockManager->openDatabaseManagerWillDeallocate();
  if (m_budgetManager) m_budgetManager->openDatabaseManagerWillDeallocate();
  if (m_chartsManager) m_chartsManager->openDatabaseManagerWillDeallocate();
  if (m_reportsManager) m_reportsManager->openDatabaseManagerWillDeallocate();
  if (m_exchangeRateManager) m_exchangeRateManager->setOpenDBManager(nullptr);
  // Managers go before the context they work on.
  m_contactManager.reset();
  m_accountsManager.reset();
  m_onlineManager.reset();
  m_exchangeRateManager.reset();
  m_analyserManager.reset();
  m_categoryManager.reset();
  m_budgetManager.reset();
  m_stockManager.reset();
  m_reconcileManager.reset();
  m_chartsManager.reset();
  m_reportsManager.reset();
  // Last, since it destroys the context and the coordinator and then gives the package lock back.
  // After a close it finds empty members and does no harm.
  releaseStack();
}

// Null when there is no main application manager. closeDatabaseWithSaveingWithCloudSync then
// closes the context itself instead of asking the database manager.
KvCDatabaseManagerInterface* KvCOpenDatabaseManager::databaseManagerService() const {
  KvCMainAppManagerInterface* main = KvCMainAppManagerInterface::defaultManager();
  return main ? main->databaseManager() : nullptr;
}

void KvCOpenDatabaseManager::setOpenDatabaseGuiCtrl(
    std::shared_ptr<KvCOpenDatabaseGuiCtrlProtocol> controller) {
  // Autosave depends on a window being attached. Taking the window away cancels a pending
  // autosave; attaching one schedules a save for changes made while there was none.
  m_openDatabaseGuiCtrl = std::move(controller);
  if (!m_openDatabaseGuiCtrl)
    cancelAutosave();
  else if (hasChangesToSave())
    scheduleAutosave();
}

// Returns an ordinary string copy that the caller has to wipe after use, as managedObjectContext
// does by hand and the opening does through WipeOnExit. The lock covers the buffer only while it
// is copied.
QString KvCOpenDatabaseManager::cachedDatabasePassword() const {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  return m_cachedDatabasePassword.toString();
}

bool KvCOpenDatabaseManager::hasCachedDatabasePassword() const {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  return !m_cachedDatabasePassword.isEmpty();
}

// Replaces the SecureBuffer as a whole. Closing passes a null string here, which leaves no
// password cached for a later opening.
void KvCOpenDatabaseManager::setCachedDatabasePassword(const QString& password) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  m_cachedDatabasePassword = kvp::SecureBuffer(password);
}

bool KvCOpenDatabaseManager::storeFileExists() const {
  return QFileInfo::exists(databaseStoreFileURL().toLocalFile());
}

// ---- The stack.

QVariantMap KvCOpenDatabaseManager::standardStoreOptions() {
  // SQLite's DELETE journal mode removes the rollback journal when a transaction ends. In WAL
  // mode, committed changes can wait in a separate file until a checkpoint, so the store file
  // alone might not hold the whole database.
  return {{QStringLiteral("NSSQLitePragmasOption"),
           QVariantMap{{QStringLiteral("journal_mode"), QStringLiteral("DELETE")}}}};
}

// Builds the coordinator in numbered steps, each of which can end the opening with null.
// wrongPassword is written on some of these ways out only, so the caller must preset it, as the
// opening does with false. m_coordinator is assigned only after the store was added, so a failed
// attempt can simply be repeated.
std::shared_ptr<kvp::PersistentStoreCoordinator>
KvCOpenDatabaseManager::persistentStoreCoordinatorErrorPasswordFailedBecauseOfWrongPassword(
    KvErrorPtr* error, const QString& password, bool* wrongPassword) {
  // A coordinator that already exists is returned as it is; the password passed in is not compared
  // with anything here.
  if (m_coordinator) return m_coordinator;
  const QUrl url = ownURL();

  // One process per database: the lock comes before anything reads, repairs or migrates the
  // store.
  if (!lockPackage(error)) return nullptr;

  // 0. What an interrupted password change left is put right before anything reads the store.
  kvp::StoreError recoveryError;
  // The migration check below already takes the password to the database, so a half-finished
  // change has to be settled before it. A failure here is reported as something other than a wrong
  // password, so the caller does not ask for the password again.
  if (!CryptStoreFileSwap::recoverInterruptedChange(databaseStoreFileURL().toLocalFile(),
                                                    &recoveryError)) {
    KvError::chainError(error, KvError::errorWithNSError(recoveryError));
    if (wrongPassword) *wrongPassword = false;
    return nullptr;
  }

  // 1–2. Migration of older models.
  const int migration =
      m_factory->needsMigrationForDatabaseContainerURLWithPassword(url, password, this);
  // The check answers 2 for a wrong password and 1 when a migration is needed; with other values
  // the opening goes on with the store as it is.
  if (migration == 2) {
    if (wrongPassword) *wrongPassword = true;
    return nullptr;
  }
  // The migration answers 0 for a failure, with the reason in error, and 2 for a wrong password.
  // After any other result the steps below open the migrated store as they would an up-to-date
  // one.
  if (migration == 1) {
    if (m_openDatabaseGuiCtrl) m_openDatabaseGuiCtrl->showDatabaseMigrationGUI();
    const int result = m_factory->standardMigrationToActualFormatForDatabaseContainerURL(
        url, password, this, error);
    // Closed before the result is looked at, so that the migration display also goes away when the
    // migration failed or the password was wrong.
    if (m_openDatabaseGuiCtrl) m_openDatabaseGuiCtrl->closeDatabaseMigrationGui();
    if (result == 0) return nullptr;
    if (result == 2) {
      if (wrongPassword) *wrongPassword = true;
      return nullptr;
    }
  }

  // 3. External metadata from a newer model.
  if (!isDatabaseMetadataCompatibel(error)) return nullptr;

  // 4. A used package without its store.
  const QString storePath = databaseStoreFileURL().toLocalFile();
  // A package that holds encrypted files or media but no store has been in use, and going on would
  // start an empty database beside the old files. A package with neither passes, because that is
  // what a new database looks like.
  if (!QFileInfo::exists(storePath) &&
      (QFileInfo::exists(databaseEncryptedFilesURL().toLocalFile()) ||
       QFileInfo::exists(databaseMediaObjectFilesURL().toLocalFile()))) {
    auto missing = KvError::errorWithTitleDescription(
        QString(),
        QStringLiteral(
            "Database Store not found. Expected an encrypted database file with store data at %1")
            .arg(storePath));
    missing->setTitle(QString());
    if (error) {
      if (*error) missing->addSubError(*error);
      *error = missing;
    } else {
      qWarning().noquote() << "Error:" << missing->description();
    }
    if (wrongPassword) *wrongPassword = false;
    return nullptr;
  }

  // 5. The model.
  const auto model = managedObjectModel(error);
  if (!model) {
    qWarning()
        << "KvCOpenDatabaseManager:persistentStoreCoordinator No model to generate a store from";
    return nullptr;
  }

  // 6. The package must be a folder; a new one is made.
  const QString packagePath = url.toLocalFile();
  const QFileInfo packageInfo(packagePath);
  // Puts the new error on top and keeps an earlier one as its sub-error, so no cause gets lost.
  // Without an error pointer it does nothing.
  auto headError = [error](const KvErrorPtr& head) {
    if (!error) return;
    if (*error) head->addSubError(*error);
    *error = head;
  };
  if (packageInfo.exists() && !packageInfo.isDir()) {
    auto notFolder = KvError::errorWithTitleDescription(
        QString(), QStringLiteral("Expected a database folder to store data, found a file (%1).")
                       .arg(packagePath));
    notFolder->setTitle(QString());
    headError(notFolder);
    return nullptr;
  }
  // lockPackage has already tried to make a missing folder and passed over a failure. If the
  // folder is still missing here, the second attempt delivers the error that is reported.
  if (!packageInfo.exists()) {
    KvErrorPtr makeError;
    if (!KvCDatabasePackageFiles::makeFolder(packagePath, &makeError)) {
      headError(makeError);
      return nullptr;
    }
  }

  // 7. The store's metadata, read with the password.
  if (!kvp::PersistentStoreCoordinator::isStoreTypeRegistered(CryptStore::StoreType))
    CryptStore::registerStoreType();
  // Starts as true, so that metadata missing for another reason, as with a new database, is not
  // taken for a wrong password. In that case the metadata checks below are skipped and
  // addPersistentStore decides whether the store can be used.
  bool passwordCorrect = true;
  kvp::StoreError metadataError;
  const std::shared_ptr<const CryptStoreKey> storeKey = storeKeyForPassword(password);
  const std::optional<QVariantMap> metadata = CryptStore::metadataForCryptStoreAtURL(
      databaseStoreFileURL(), storeKey, &passwordCorrect, &metadataError);
  if (!passwordCorrect) {
    if (wrongPassword) *wrongPassword = true;
    return nullptr;
  }

  if (metadata) {
    // 8. A foreign creator is only reported.
    const QString creator = metadata->value(QStringLiteral("creatorApp")).toString();
    if (!creator.isEmpty() && creator != QStringLiteral("Kavaro4") &&
        creator != QStringLiteral("Verdani") && error)
      KvError::chainError(error, KvError::errorWithTitleDescription(
                                     kvp::tr("_DB_MANAGER_ERROR_WRONG_DB_CREATOR"),
                                     kvp::tr("_DB_MANAGER_ERROR_WRONG_DB_CREATOR_DESC")));
    // 9. A store of a newer version.
    if (metadata->value(metadataDatabaseVersionKey()).toLongLong() >= 4) {
      // Reached for a stored version of 4 or higher. Version 3 passes, and so does a store without
      // this key, because an absent value reads as 0.
      if (error) {
        const QString name = appName();
        KvError::chainError(
            error,
            KvError::errorWithTitleDescription(
                kvp::tr("_DB_MANAGER_ERROR_DB_VERSION_FROM_NEWER_VERSION"),
                kvp::tr("_DB_MANAGER_ERROR_DB_VERSION_FROM_NEWER_VERSION_DESC").arg(name, name)));
      }
      return nullptr;
    }
  }

  // 10–11. The coordinator with the store.
  if (metadata && !model->isConfigurationCompatibleWithStoreMetadata(*metadata)) {
    KvError::chainError(error,
                        KvError::errorWithTitleDescription(
                            kvp::tr("_DB_MODEL_NOT_COMPATIBEL_TO_STORE_FILE"),
                            kvp::tr("_DB_MODEL_NOT_COMPATIBEL_TO_STORE_FILE_DESC").arg(appName())));
    return nullptr;
  }
  auto coordinator = std::make_shared<kvp::PersistentStoreCoordinator>(model);
  // The journal options are joined by the key and password, since the coordinator passes only this
  // map on to the store it creates.
  QVariantMap options = standardStoreOptions();
  CryptStore::insertKeyOptions(&options, storeKey, password);
  kvp::StoreError addError;
  kvp::IncrementalStore* store = coordinator->addPersistentStore(
      CryptStore::StoreType, QString(), databaseStoreFileURL(), options, &addError);
  if (!store) {
    headError(KvError::errorWithNSError(addError));
    return nullptr;
  }
  // Done after the store was added, because a new database has no file before that whose access
  // could be restricted.
  KvCDatabasePackageFiles::restrictToOwner(storePath);
  // A borrowed pointer: the store belongs to the coordinator. releaseStack clears it before it
  // lets the coordinator go.
  m_cryptStore = dynamic_cast<CryptStore*>(store);
  m_coordinator = coordinator;
  // A store file that replaced this device's takes over the orders in doubt of the one it
  // replaced (read while the password is still known).
  KvCOrdersInDoubt::takeOverReplacedStore(*this, storeKey);
  // The store file is keyed: its connections (the workers' too) take the derived key, and the
  // password goes.
  storeKey->forgetPassword();
  return m_coordinator;
}

// Wraps the coordinator in a context and ties that context to autosave and the application's event
// filter. On failure it gives back the package lock and the derived keys, so another program or a
// later attempt finds the package free.
kvp::ManagedObjectContext*
KvCOpenDatabaseManager::managedObjectContextErrorDatabasePasswordFailedBecauseOfWrongPassword(
    KvErrorPtr* error, const QString& password, bool* wrongPassword) {
  // An open context is returned without looking at the password. Whoever has to verify a password
  // for an open database uses checkDatabasePassword, as the opening does.
  if (m_managedObjectContext) return m_managedObjectContext.get();
  if (m_databaseURL.isEmpty()) return nullptr;
  KvErrorPtr inner;
  const auto coordinator = persistentStoreCoordinatorErrorPasswordFailedBecauseOfWrongPassword(
      &inner, password, wrongPassword);
  if (coordinator) {
    // The context must be a KvCManagedObjectContext, because postOpenSequence casts it to that
    // type statically when it makes the undo manager.
    auto context = std::make_unique<KvCManagedObjectContext>(this);
    context->setPersistentStoreCoordinator(coordinator);
    // Saved on its own while the database has a window (see scheduleAutosave).
    connect(context.get(), &kvp::ManagedObjectContext::objectsDidChange, this,
            &KvCOpenDatabaseManager::scheduleAutosave);
    // The filter belongs to the life of the context: releaseStack removes it again. There may be
    // no application object at all, hence the test.
    if (QCoreApplication* application = QCoreApplication::instance())
      application->installEventFilter(this);
    m_managedObjectContext = std::move(context);
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    ++m_filePresenterRetainCount;  // no file coordination on this platform: only the count is kept
    return m_managedObjectContext.get();
  }
  m_packageLock.reset();  // a database that did not open holds nothing
  forgetDerivedKeys();
  // A wrong password is an ordinary answer and is not logged as a failure to initialise. Callers
  // that pass no flag get no line here either.
  if (wrongPassword && !*wrongPassword) qWarning() << "Error: Failed to initialize the database";
  // This general error is made for a wrong password too, so callers look at the flag before they
  // show it. The specific cause from the coordinator becomes a sub-error.
  auto failure =
      KvError::errorWithTitleDescription(kvp::tr("_DB_MANAGER_FAILED_TO_INIT_STORE"),
                                         kvp::tr("_DB_MANAGER_ERROR_BUILDING_UP_DATA_FILE"));
  if (inner) failure->addSubError(inner);
  if (error) {
    if (*error) failure->addSubError(*error);
    *error = failure;
  } else {
    qWarning().noquote() << "Error:" << failure->description();
  }
  return nullptr;
}

// Not a plain getter: without a context it builds the whole stack with the cached password, and a
// failure only reaches the log. Code that must not cause an opening tests m_managedObjectContext
// directly, as the manager getters below do. The steps of postOpenSequence do not run on this
// path.
kvp::ManagedObjectContext* KvCOpenDatabaseManager::managedObjectContext() {
  if (m_managedObjectContext) return m_managedObjectContext.get();
  QString password = cachedDatabasePassword();
  kvp::ManagedObjectContext* context =
      managedObjectContextErrorDatabasePasswordFailedBecauseOfWrongPassword(nullptr, password,
                                                                            nullptr);
  kvp::SecureBuffer::wipe(password);
  return context;
}

// ---- Opening.

bool KvCOpenDatabaseManager::openDatabaseWithPasswordClosedBecauseOfWrongPassword(
    const QString& password, bool* closedBecauseOfWrongPassword) {
  // Set while the stack is built, when the store itself rejects the password. A rejection by
  // checkDatabasePassword further down is written straight to the caller's flag.
  bool wrong = false;
  if (closedBecauseOfWrongPassword) *closedBecauseOfWrongPassword = false;
  if (m_databaseURL.isEmpty()) return false;

  KvErrorPtr inner;
  // Without a password given, the cached one opens; its copy is wiped on every way out.
  QString cached = password.isNull() ? cachedDatabasePassword() : QString();
  const kvp::WipeOnExit wipeCached(cached);
  // Null and empty differ here: QString() means no password was given and takes the cached one,
  // while an empty but non-null string is used as an empty password.
  const QString& usedPassword = password.isNull() ? cached : password;
  // A database that is already open skips building and checking and goes straight to
  // postOpenSequence.
  if (!m_managedObjectContext) {
    const QFileInfo package(m_databaseURL.toLocalFile());
    // A package that does not exist yet is made by the coordinator; anything else must be a folder.
    if (!package.exists() || package.isDir()) {
      kvp::ManagedObjectContext* context =
          managedObjectContextErrorDatabasePasswordFailedBecauseOfWrongPassword(
              &inner, usedPassword, &wrong);
      // The user record carries the settings used throughout this file, such as main_currency,
      // future_days and prefs_data. It is an object of the context, so releaseStack clears this
      // pointer before the context goes.
      if (context) m_currentUser = KvCStandardDatabase::makeUserAvailable(context, m_factory.get());
    } else {
      KvError::chainError(
          &inner, KvError::errorWithTitleDescription(
                      QString(), QStringLiteral("Expected a database folder to store data, found a "
                                                "file (%1).")
                                     .arg(package.filePath())));
    }

    if (m_managedObjectContext && isPasswordProtected()) {
      // A protected database opens headless when its password is given.
      const QString& candidate = usedPassword;
      // With a window the check below runs even on an empty password. Without one the opening ends
      // quietly: nothing is saved, no error is shown and the wrong-password flag stays false.
      if (!m_openDatabaseGuiCtrl && candidate.isEmpty()) {
        closeDatabaseWithSaveingWithCloudSync(false, false);
        // The call above may return without closing, when something refuses the close, or may hand
        // the work to the database manager. Closing the context directly makes sure that none
        // stays open after a failed opening. The wrong-password branch does the same.
        if (m_managedObjectContext) closeManagedObjectContextWithSaveWithCloudSync(false, false);
        return false;
      }
      // The database manager counts the wrong passwords of an open.
      if (!checkDatabasePassword(candidate)) {
        if (closedBecauseOfWrongPassword) *closedBecauseOfWrongPassword = true;
        closeDatabaseWithSaveingWithCloudSync(false, false);
        if (m_managedObjectContext) closeManagedObjectContextWithSaveWithCloudSync(false, false);
        return false;
      }
    } else if (m_managedObjectContext) {
      checkDatabasePassword(QString());  // no password: forget any cached one
    }
  }

  if (!m_managedObjectContext) {
    // The three outcomes are tested from the most specific to the most general. A wrong password
    // is passed on through the flag alone, without an alert, leaving the caller free to ask again.
    if (wrong) {
      if (closedBecauseOfWrongPassword) *closedBecauseOfWrongPassword = true;
      return false;
    }
    // Tested before the general failure, because the refusal is also buried as a sub-error in
    // inner and would otherwise appear under the message that the database was not found. Taking
    // it with exchange empties the member, so it is shown once.
    if (m_lockRefusal) {
      // Open in another program: the message names it, not a missing or damaged database.
      presentThroughMainAppManager(std::exchange(m_lockRefusal, nullptr));
      return false;
    }
    auto failure = KvError::errorWithTitleDescription(
        kvp::tr("_DB_MANAGER_COULD_NOT_OPEN_DATABASE").arg(databasePresentationName()),
        kvp::tr("_DB_MANAGER_DATABASE_NOT_FOUND"));
    if (inner) failure->addSubError(inner);
    presentThroughMainAppManager(failure);
    return false;
  }

  postOpenSequence();
  return true;
}

// Brings the data up to date after an opening and needs an open context. Balances come before the
// recurring rules, the account lists after them so that their totals take in newly created
// entries, and the window after all calculations. Errors are collected on the way and do not make
// the opening fail.
void KvCOpenDatabaseManager::postOpenSequence() {
  makeKeyDataAvailable();
  KvErrorPtr collected;
  const bool serviceRan = updateServiceForDatabaseWithError(&collected);
  if (KvCAccountsManagerInterface* accounts = accountsManager())
    accounts->updateAllAccountBalancesFromCurrentDayBalances();
  updateRecurringRulesIfNeeded(&collected);
  if (KvCAccountsManagerInterface* accounts = accountsManager()) accounts->updateAllAccountLists();
  budgetManager()->openDatabaseBudgetUpdates();
  stockManager()->onOpenDatabase();
  chartsManager()->openDatabaseChartsUpdates();
  reportsManager()->openDatabaseReportsUpdates();
  // The service run of a new build can change budget amounts, so every budget is recalculated
  // after it. On an ordinary opening only the missing values are filled in.
  if (serviceRan)
    budgetManager()->updateAllBudgets();
  else
    budgetManager()->updateMissingValueBudgets();
  if (KvCMainAppManagerInterface* main = KvCMainAppManagerInterface::defaultManager())
    main->startSmartCardController();
  // Errors are presented after the window is shown, so that there is something to present them in.
  // An opening without a window skips this whole block.
  if (m_openDatabaseGuiCtrl) {
    m_openDatabaseGuiCtrl->showOpenDatabaseMainGUI(this);
    checkForiCloudUpdate();
    if (collected) presentError(collected);
    // An order the user never heard of because the program ended first.
    if (KvErrorPtr reminder = KvCOrdersInDoubt::reminder(*this)) presentError(reminder);
  }
  // Pending changes are processed before the undo manager is attached on a first opening, so that
  // the opening's own updates do not turn into steps the user could undo.
  m_managedObjectContext->processPendingChanges();
  // The opening's own changes (update service, recurring rules) are saved like any other.
  if (hasChangesToSave()) scheduleAutosave();
  // Made once per stack, so a repeated call for an open database keeps the undo history. The
  // context gets a plain pointer, which closing has to take away with setUndoManager(nullptr)
  // before the undo manager is destroyed.
  if (!m_undoManager) {
    m_undoManager = std::make_unique<KvCMocUndoManager>(
        static_cast<KvCManagedObjectContext*>(m_managedObjectContext.get()));
    m_managedObjectContext->setUndoManager(m_undoManager.get());
    // A group closing may have dropped steps (a new change clears the redo steps): the files
    // only those steps kept go at once. Queued: not inside an undo that is still playing back.
    connect(m_undoManager.get(), &kvp::UndoManager::didCloseUndoGroup, this,
            &KvCOpenDatabaseManager::removeFilesNoLongerUndoable, Qt::QueuedConnection);
  }
  restartResourceFileGarbageCollectorIn(120);
}

// ---- Closing.

KvErrorPtr KvCOpenDatabaseManager::closeRefusal() {
  // A statement fetch cut off would leave the bank's dialogue unended (no HKEND): it is waited
  // for as its import is.
  if (m_onlineManager && (m_onlineManager->isImportingTransactionsOrOtherData() ||
                          m_onlineManager->isSynchronisingWithBank()))
    return KvError::errorWithTitleDescription(
        kvp::tr("_DB_MANAGER_ERROR_CLOSE_DATABASE"),
        kvp::tr("_DB_MANAGER_ERROR_CLOSE_DATABASE_IMPORT_IN_PROGRESS"));
  // A file's rows are written into the context over many turns of the event loop: a close
  // meanwhile would save part of the file and end the import under its window.
  if (isAnyImportWriting())
    return KvError::errorWithTitleDescription(
        kvp::tr("_DB_MANAGER_ERROR_CLOSE_DATABASE"),
        kvp::tr("_DB_MANAGER_ERROR_CLOSE_DATABASE_FILE_IMPORT_IN_PROGRESS"));
  // Closing the context waits for this thread, which would block the caller until the work is
  // done. Refusing here gives the user an explanation instead.
  if (isCryptAndSyncThreadRunning())
    return KvError::errorWithTitleDescription(
        kvp::tr("_DB_MANAGER_ERROR_CLOSE_DATABASE"),
        kvp::tr("_DB_MANAGER_ERROR_CLOSE_DATABASE_OPERATIONS_PENDING"));
  KvErrorPtr refusal;
  // Each registered object is asked, even after one has refused, so the user sees the reasons
  // together. Nothing is closed at this stage. The loop runs over a copy in case an answer changes
  // the list.
  for (KvCObjectToCloseOnDatabaseCloseProtocol* object : QList(m_guisToCloseOnDBClose)) {
    KvErrorPtr reason;
    if (object->canBeCancelClosed(&reason)) continue;
    // An object may refuse without giving a reason. It still gets an error with a title, because
    // callers take a null result as permission to close.
    KvError::chainError(&refusal,
                        reason ? reason
                               : KvError::errorWithTitleDescription(
                                     kvp::tr("_DB_MANAGER_ERROR_CLOSE_DATABASE"), QString()));
  }
  return refusal;
}

void KvCOpenDatabaseManager::cancelPromptsForQuit() {
  // A cancel may close its window, which then leaves the list.
  for (KvCObjectToCloseOnDatabaseCloseProtocol* object : QList(m_guisToCloseOnDBClose))
    if (m_guisToCloseOnDBClose.contains(object)) object->cancelPromptForQuit();
}

// More than a question: once nothing refuses, it really closes the registered objects. It can also
// return false with no error set, when an object does not go through with its close.
bool KvCOpenDatabaseManager::databaseCanBeClosedWithError(KvErrorPtr* error) {
  if (KvErrorPtr refusal = closeRefusal()) {
    KvError::chainError(error, refusal);
    return false;
  }
  // Works from the end, so the object registered last closes first. With A, B and C registered, C
  // goes first; if B then declines, the result is false, A was not asked to close and C stays
  // closed.
  QList<KvCObjectToCloseOnDatabaseCloseProtocol*> remaining = m_guisToCloseOnDBClose;
  while (!remaining.isEmpty()) {
    KvCObjectToCloseOnDatabaseCloseProtocol* object = remaining.takeLast();
    // Success needs both a true answer and the object's removal from the list, so an object has to
    // unregister itself while performCancelClose runs. One that closes later counts as not closed.
    if (!object->performCancelClose(nullptr) || m_guisToCloseOnDBClose.contains(object))
      return false;
  }
  return true;
}

bool KvCOpenDatabaseManager::databaseCanBeClosed() {
  KvErrorPtr error;
  if (databaseCanBeClosedWithError(&error)) return true;
  presentThroughMainAppManager(error);
  return false;
}

bool KvCOpenDatabaseManager::databaseCanBeClosedForLowPriorityOperation() {
  // Work that refuses the close (an import, the encryption) is waited for without an alert.
  if (closeRefusal()) return false;
  // Questions that change nothing come first, and databaseCanBeClosed, which closes windows, comes
  // last. Otherwise a background operation could close some windows and then give up. The dialog
  // manager is tested through its member, so that asking does not create one.
  for (KvCObjectToCloseOnDatabaseCloseProtocol* object : QList(m_guisToCloseOnDBClose))
    if (!object->shouldBeCancelClosed(nullptr)) return false;
  if (m_dialogManager && m_dialogManager->areThereDisplayedDialogs()) return false;
  return databaseCanBeClosed();
}

// Returns false with the database still open when something refuses the close or the save fails.
// Registered windows may already have closed by then, because databaseCanBeClosed closes them as
// part of its check.
bool KvCOpenDatabaseManager::closeDatabaseWithSaveingWithCloudSync(bool save, bool sync) {
  if (!databaseCanBeClosed()) return false;
  // Saved while everything is still there: a save that fails leaves the database open with its
  // window and the changes, and says why, instead of closing past it and dropping them.
  if (save && m_managedObjectContext && hasChangesToSave()) {
    KvErrorPtr error;
    // Saved without cloud sync at this point; the caller's sync wish is passed on to the actual
    // close further down.
    if (!saveChangesWithSyncToiCloud(&error, false)) {
      if (!error)
        error = KvError::errorWithTitleDescription(kvp::tr("_ERROR"), kvp::tr("_UNKNOWN_ERROR"));
      // Shown once, as an autosave's failure is: the autosave still pending would fail the same
      // way moments later and say it again; the next change or close tries again.
      cancelAutosave();
      presentThroughMainAppManager(error);
      return false;
    }
  }
  if (m_openDatabaseGuiCtrl) m_openDatabaseGuiCtrl->closeOpenDatabaseMainGUI();
  // The online manager is told about the close while the context and the other managers still
  // exist, and only then destroyed.
  if (m_onlineManager) m_onlineManager->databaseWillBeClosed();
  m_onlineManager.reset();
  m_accountsManager.reset();
  m_contactManager.reset();
  if (m_stockManager) m_stockManager->databaseWillBeClosed();
  m_stockManager.reset();
  // With a database manager, the close goes through it by URL, together with the save and sync
  // wishes. Without one, the handle closes its own context. The result is true either way.
  if (KvCDatabaseManagerInterface* manager = databaseManagerService())
    manager->closeDatabaseAtURLWithSavingWithCloudSyncIfAvailable(m_databaseURL, save, sync);
  else
    closeManagedObjectContextWithSaveWithCloudSync(save, sync);
  return true;
}

// The close itself, without asking anyone: the checks of databaseCanBeClosed are the caller's
// business. Several members may already be gone when it is called, so each one is tested first.
void KvCOpenDatabaseManager::closeManagedObjectContextWithSaveWithCloudSync(bool save, bool sync) {
  // Importers write into the context and report to the window: they stop before either goes.
  for (KvCImportQueue& queue : m_importQueues) queue.importer.reset();
  // Detached before the final updates below, so that changes made for closing are not recorded as
  // undo steps. The undo manager itself lives on until releaseStack.
  if (m_managedObjectContext) m_managedObjectContext->setUndoManager(nullptr);
  if (m_openDatabaseGuiCtrl) m_openDatabaseGuiCtrl->closeOpenDatabaseMainGUI();
  // Both run before the save, so that whatever they still change in the context is stored with it.
  if (m_budgetManager) m_budgetManager->finalizeAllBudgetsForClosingDatabase();
  if (m_accountsManager) m_accountsManager->performUpdatesForWidgetNowAndDisableNewUpdates();
  if (m_managedObjectContext && save) {
    KvErrorPtr error;
    // A save can succeed and still leave an error, so either sign leads to a message. The close
    // goes on regardless; closeDatabaseWithSaveingWithCloudSync saves beforehand because it can
    // still stop at that point.
    if (!saveChangesWithSyncToiCloud(&error, sync) || error) presentThroughMainAppManager(error);
  }
  // The collector and the background thread have to be finished before files are removed and the
  // stack goes.
  invalidateResourceGarbageCollector();
  waitForCryptAndSyncThread();
  // No undo can bring anything back now: the files kept for one go, once the store holds every
  // change (a close without saving leaves them to the next opening's clean-up).
  if (m_managedObjectContext && !m_managedObjectContext->hasChanges()) {
    releaseKeptFilesNoLongerUndoable(true);
    removeFilesToDelete(sync);
  }
  // Counts objects through the context, so it has to run before releaseStack.
  saveDatabaseStats();
  // Managers that work on the context go with it.
  m_accountsManager.reset();
  m_contactManager.reset();
  m_onlineManager.reset();
  releaseStack();
  // The store file is never deleted here: nothing writes an encrypted copy of it, and it is
  // the only copy of the data.
  setCachedDatabasePassword(QString());
  // Balances the count raised when the context was made. The count stops at 0, so a close without
  // a counted opening does not wrap the unsigned value round.
  decreaseFilePresenterCount();
}

// Used after a failed opening as well as at release, so no derived key stays in the handle without
// an open database. Dropping m_storeKey gives up the handle's own share; others holding the key
// keep theirs.
void KvCOpenDatabaseManager::forgetDerivedKeys() {
  forgetKeyFileKey();
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  m_storeKey.reset();
}

// Each part goes before the one it depends on: the undo manager is detached and destroyed before
// the context, the user record and store pointers are cleared before their owners, and the
// coordinator goes before its model. It can run twice, as it does for a closed handle that is
// later destroyed.
void KvCOpenDatabaseManager::releaseStack() {
  cancelAutosave();
  if (QCoreApplication* application = QCoreApplication::instance())
    application->removeEventFilter(this);
  if (m_managedObjectContext) m_managedObjectContext->setUndoManager(nullptr);
  m_undoManager.reset();
  m_currentUser = nullptr;
  m_managedObjectContext.reset();
  m_cryptStore = nullptr;
  m_coordinator.reset();
  m_managedObjectModel.reset();
  forgetDerivedKeys();
  // Given back only once the store's connection is closed.
  m_packageLock.reset();
}

// True means that the opening may go on, not that a lock is held. When the path is a file or the
// folder cannot be made, it returns true without a lock, and step 6 of the coordinator reports the
// precise error.
bool KvCOpenDatabaseManager::lockPackage(KvErrorPtr* error) {
  // Forgets the refusal of an earlier attempt, so that the opening does not show it for a
  // different failure.
  m_lockRefusal.reset();
  if (m_packageLock) return true;
  const QString packagePath = ownURL().toLocalFile();
  const QFileInfo package(packagePath);
  // Not a folder: the coordinator's own checks refuse it.
  if (package.exists() && !package.isDir()) return true;
  if (!package.exists()) {
    KvErrorPtr makeError;
    if (!KvCDatabasePackageFiles::makeFolder(packagePath, &makeError))
      return true;  // reported there
  }
  KvCDatabasePackageLock::Holder holder;
  QString reason;
  m_packageLock = KvCDatabasePackageLock::lockPackage(packagePath, &holder, &reason);
  if (m_packageLock) return true;
  const QString name = databasePresentationName();
  // A reason means that locking itself failed. An empty one means that another program has the
  // package, and the message then describes that holder.
  if (!reason.isEmpty()) {
    qWarning().noquote() << "Error: the database cannot be locked:" << reason;
    m_lockRefusal =
        KvError::errorWithTitleDescription(kvp::tr("_DB_MANAGER_COULD_NOT_OPEN_DATABASE").arg(name),
                                           kvp::tr("_DB_LOCK_FAILED").arg(reason));
  } else {
    m_lockRefusal =
        KvError::errorWithTitleDescription(kvp::tr("_DB_OPEN_IN_OTHER_PROGRAM").arg(name),
                                           KvCDatabasePackageLock::describeHolder(holder));
  }
  if (error) {
    // A second error with the same texts is made, because sub-errors may be added to this one.
    // m_lockRefusal stays as it is for the opening to present on its own.
    KvErrorPtr head =
        KvError::errorWithTitleDescription(m_lockRefusal->title(), m_lockRefusal->description());
    if (*error) head->addSubError(*error);
    *error = head;
  }
  return false;
}

void KvCOpenDatabaseManager::decreaseFilePresenterCount() {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  if (m_filePresenterRetainCount > 0) --m_filePresenterRetainCount;
}

quint64 KvCOpenDatabaseManager::filePresenterRetainCount() const {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  return m_filePresenterRetainCount;
}

// The list holds plain pointers, so an object must remove itself before it is destroyed. Order
// counts, because closing works from the end, and a repeated registration keeps the first
// position.
void KvCOpenDatabaseManager::addObjectToCloseOnDatabaseClose(
    KvCObjectToCloseOnDatabaseCloseProtocol* object) {
  // The protocol is checked by the type system; only null is left to ignore.
  if (!object || m_guisToCloseOnDBClose.contains(object)) return;
  m_guisToCloseOnDBClose.append(object);
}

void KvCOpenDatabaseManager::removeObjectToCloseOnDatabaseClose(
    KvCObjectToCloseOnDatabaseCloseProtocol* object) {
  m_guisToCloseOnDBClose.removeAll(object);
}

// ---- Managers.

KvCContactManagerInterface* KvCOpenDatabaseManager::contactManager() {
  // The contact, accounts and online managers exist only for an open context, so callers must
  // expect null. Testing the member rather than calling managedObjectContext keeps a getter from
  // opening the database. The handle owns the manager, and the returned pointer ends with the
  // close.
  if (!m_managedObjectContext) return nullptr;
  if (!m_contactManager) m_contactManager = m_factory->newContactManager(this);
  return m_contactManager.get();
}
KvCAccountsManagerInterface* KvCOpenDatabaseManager::accountsManager() {
  if (!m_managedObjectContext) return nullptr;
  if (!m_accountsManager) m_accountsManager = m_factory->newAccountsManager(this);
  return m_accountsManager.get();
}
KvCOnlineManagerInterface* KvCOpenDatabaseManager::onlineManager() {
  if (!m_managedObjectContext) return nullptr;
  if (!m_onlineManager) m_onlineManager = m_factory->newOnlineManager(this);
  return m_onlineManager.get();
}
KvCExchangeRateManagerInterface* KvCOpenDatabaseManager::exchangeRateManager() {
  // Works on its own database file, not on the context, so it is available while the database is
  // closed.
  if (!m_exchangeRateManager)
    m_exchangeRateManager = m_factory->newExchangeRateManager(databaseExchangeRateDBURL(), this);
  return m_exchangeRateManager.get();
}
bool KvCOpenDatabaseManager::setUserExchangeRateFromToForDate(const kvp::Decimal& rate,
                                                              const QString& from,
                                                              const QString& to,
                                                              const QDateTime& date) {
  // False means that the rate was not stored. For a closed database storing it is all there is to
  // do; otherwise the account lists, stock lists, budgets, charts and reports are recalculated,
  // since their amounts may depend on the rate.
  KvCExchangeRateManagerInterface* rates = exchangeRateManager();
  if (!rates || !rates->setUserExchangeRateFromToForDate(rate, from, to, date)) return false;
  if (!isManagedObjectContextAvailable()) return true;
  if (KvCAccountsManagerInterface* accounts = accountsManager()) accounts->updateAllAccountLists();
  if (KvCStockManagerInterface* stocks = stockManager()) stocks->updateAllStockListAmounts();
  if (KvCBudgetManagerInterface* budgets = budgetManager()) budgets->updateAllBudgets();
  if (KvCChartsManagerInterface* charts = chartsManager()) charts->updateAllManagedCharts();
  if (KvCReportsManagerInterface* reports = reportsManager()) reports->updateAllManagedReports();
  return true;
}

KvCAnalyserManagerInterface* KvCOpenDatabaseManager::analyserManager() {
  if (!m_analyserManager) m_analyserManager = m_factory->newAnalyserManager(this);
  return m_analyserManager.get();
}
KvCUserDialogManager* KvCOpenDatabaseManager::dialogManager() {
  if (!m_dialogManager) m_dialogManager = std::make_unique<KvCUserDialogManager>();
  return m_dialogManager.get();
}
KvCCategoryManagerInterface* KvCOpenDatabaseManager::categoryManager() {
  if (!m_categoryManager) m_categoryManager = m_factory->newCategoryManager(this);
  return m_categoryManager.get();
}
KvCBudgetManagerInterface* KvCOpenDatabaseManager::budgetManager() {
  if (!m_budgetManager) m_budgetManager = m_factory->newBudgetManager(this);
  return m_budgetManager.get();
}
KvCStockManagerInterface* KvCOpenDatabaseManager::stockManager() {
  if (!m_stockManager) m_stockManager = m_factory->newStockManager(this);
  return m_stockManager.get();
}
KvCReconcileManagerInterface* KvCOpenDatabaseManager::reconcileManager() {
  if (!m_reconcileManager) m_reconcileManager = m_factory->newReconcileManager(this);
  return m_reconcileManager.get();
}
KvCChartsManagerInterface* KvCOpenDatabaseManager::chartsManager() {
  if (!m_chartsManager) m_chartsManager = m_factory->newChartsManager(this);
  return m_chartsManager.get();
}
KvCReportsManagerInterface* KvCOpenDatabaseManager::reportsManager() {
  if (!m_reportsManager) m_reportsManager = m_factory->newReportsManager(this);
  return m_reportsManager.get();
}

bool KvCOpenDatabaseManager::isImportingForAnyAccount() const {
  // Reads the member, because onlineManager() would create a manager just to learn that it is
  // idle. File imports are not covered here; closeRefusal asks isAnyImportWriting for those.
  return m_onlineManager && m_onlineManager->isImportingTransactionsOrOtherData();
}

// ---- Settings in the user record.

bool KvCOpenDatabaseManager::updateRecurringRules(KvErrorPtr* error) {
  // Passes false, so the rules are worked through whatever the date of the last automatic update.
  // updateRecurringRulesIfNeeded passes true and respects that date. Without an accounts manager
  // there is nothing to do, which counts as success.
  KvCAccountsManagerInterface* accounts = accountsManager();
  return !accounts ||
         accounts->createMissingReccuringEntriesForAllRulesWithErrorRespectLastAutoUpdateDate(
             error, false);
}

bool KvCOpenDatabaseManager::updateRecurringRulesIfNeeded(KvErrorPtr* error) {
  KvCAccountsManagerInterface* accounts = accountsManager();
  return !accounts ||
         accounts->createMissingReccuringEntriesForAllRulesWithErrorRespectLastAutoUpdateDate(error,
                                                                                              true);
}

QString KvCOpenDatabaseManager::mainCurrency() const {
  return m_currentUser ? m_currentUser->stringValue(QStringLiteral("main_currency")) : QString();
}

void KvCOpenDatabaseManager::setMainCurrency(const QString& isoCode) {
  // An unchanged currency ends here, which spares both main lists a needless conversion. The new
  // code is stored in the user record before the lists are changed.
  if (isoCode.isEmpty() || !m_currentUser || mainCurrency() == isoCode) return;
  m_currentUser->setValueForKey(isoCode, QStringLiteral("main_currency"));
  if (kvp::ManagedObject* list = m_currentUser->relatedObject(QStringLiteral("mainAccountList")))
    if (KvCAccountsManagerInterface* accounts = accountsManager())
      accounts->changeCurrencyForAccountList(isoCode, list);
  if (kvp::ManagedObject* list = m_currentUser->relatedObject(QStringLiteral("mainStockList")))
    stockManager()->changeCurrencyForStockList(isoCode, list);
}

void KvCOpenDatabaseManager::setLastRunningSetupVersion(qint64 version) {
  if (!m_currentUser) return;
  // Versions below 1 clear the attribute: 0 stores a null value, while 3 stores 3.
  m_currentUser->setValueForKey(version < 1 ? QVariant() : QVariant(version),
                                QStringLiteral("last_running_setup_version"));
}

void KvCOpenDatabaseManager::setCreateLocalRecurringTransactionsInactive(bool inactive) {
  if (m_currentUser)
    m_currentUser->setValueForKey(inactive, QStringLiteral("local_rec_entries_inactive"));
}

// Stores the new horizon and then brings the recurring entries in line. Going from 30 to 60 days
// creates the missing entries, going from 60 to 30 deletes those that now lie too far ahead, and
// an equal value does nothing.
void KvCOpenDatabaseManager::changeFutureDaysForLocalRecurringTransactions(quint64 days) {
  if (!m_currentUser) return;
  // The limit is applied while the number is still unsigned, because a huge value converted first
  // could turn negative. 999 stays 999, and 1000 or 5000 become 999.
  const qint64 clamped = days >= 1000 ? 999 : qint64(days);
  const qint64 stored = m_currentUser->integerValue(QStringLiteral("future_days"));
  if (clamped == stored) return;
  m_currentUser->setValueForKey(clamped, QStringLiteral("future_days"));
  KvErrorPtr error;
  if (clamped > stored) {
    updateRecurringRules(&error);
  } else if (KvCAccountsManagerInterface* accounts = accountsManager()) {
    accounts->deleteAllRecurringEntriesAfterFutureDateForAllRulesWithDeleteTransferPartnerError(
        2, &error);
  }
  if (error) presentError(error);
}

void KvCOpenDatabaseManager::saveDatabaseStats() {
  KvCMainAppManagerInterface* main = KvCMainAppManagerInterface::defaultManager();
  // Runs only with an open context and when the main application manager permits statistics. It
  // passes on counts and yes/no values, not the contents of records.
  if (!m_managedObjectContext || !main || !main->collectingStatsAllowed()) return;
  // One row per statistic. A null predicate counts all objects of the entity; a null entity marks
  // a value that is not counted but worked out by its key in the loop.
  struct Count {
    const char* key;
    const char* entity;
    const char* predicate;
  };
  static const Count counts[] = {
      {"acc", "Account", nullptr},
      {"acc_mark", "Account", "color_marked == YES"},
      {"accf", "AccountList", nullptr},
      {"accf_mark", "AccountList", "color_marked == YES"},
      {"prov_hbci", "HBCIProvider", nullptr},
      {"prov_hbci_chip", "HBCIProvider", "hbci_medium == 1"},
      {"prov_hbci_pt", "HBCIProvider", "hbci_medium == 0"},
      {"prov_hbci_soft", "HBCIProvider", "hbci_medium == 2"},
      {"cont", "Contact", nullptr},
      {"pwd", nullptr, nullptr},
      {"icloud", nullptr, nullptr},
      {"stocks", "Stock", nullptr},
      {"budgets", "Budget", nullptr},
      {"cats", "Category", nullptr},
      {"charts", "Chart", nullptr},
      {"reports", "Report", nullptr},
  };
  for (const Count& count : counts) {
    const QString key = QString::fromLatin1(count.key);
    // The rows for pwd and icloud have no entity, so they must be dealt with before the fetch
    // request is built. As averages of 1.0 and 0.0 they give the share of databases with that
    // property.
    if (key == QStringLiteral("pwd")) {
      main->addAverageStatisticValueForStatsKey(isPasswordProtected() ? 1.0 : 0.0, key);
      continue;
    }
    if (key == QStringLiteral("icloud")) {
      main->addAverageStatisticValueForStatsKey(isDatabaseConnectedToiCloud() ? 1.0 : 0.0, key);
      continue;
    }
    kvp::FetchRequest request;
    request.setEntityName(QString::fromLatin1(count.entity));
    request.setIncludesSubentities(true);
    if (count.predicate)
      request.setPredicate(kvp::Predicate::format(QString::fromLatin1(count.predicate)));
    kvp::StoreError error;
    const qint64 number = m_managedObjectContext->countForFetchRequest(request, &error);
    // A failed count is left out rather than passed on as 0, which would distort the average.
    if (error.isNull() && number >= 0)
      main->addAverageStatisticValueForStatsKey(double(number), key);
  }
}

// Returns a copy, and changes to it take effect only through setUserPrefsDictionary. A missing
// user, empty data or an archive whose root is not a dictionary gives an empty map; a decoding
// error is also logged.
QVariantMap KvCOpenDatabaseManager::userPrefsDictionary() const {
  if (!m_currentUser) return {};
  const QByteArray data = m_currentUser->dataValue(QStringLiteral("prefs_data"));
  if (data.isEmpty()) return {};
  kvp::SystemError error;
  const QVariant root =
      kvp::KeyedUnarchiver::unarchivedObjectOfClasses(kPrefsClasses, data, &error);
  if (!error.isNull()) qWarning().noquote() << "Exception:" << error.localizedDescription();
  return root.toMap();
}

void KvCOpenDatabaseManager::setUserPrefsDictionary(const QVariantMap& prefs) {
  // Replaces the whole dictionary. Code that changes one key must start from a fresh
  // userPrefsDictionary, or it overwrites what was written in the meantime.
  if (!m_currentUser) return;
  m_currentUser->setValueForKey(kvp::KeyedArchiver::archivedDataWithRootObject(prefs),
                                QStringLiteral("prefs_data"));
}

// ---- Update service.

bool KvCOpenDatabaseManager::updateServiceForDatabaseWithError(KvErrorPtr* error) {
  // The result says whether the once-per-build part ran, not whether all went well;
  // postOpenSequence uses it to choose between a full and a partial budget update. Without a
  // positive build number none of the steps run.
  if (!m_currentUser) return false;
  KvCMainAppManagerInterface* main = KvCMainAppManagerInterface::defaultManager();
  const qint64 build = main ? main->applicationBuildNumber() : -1;
  if (build <= 0) return false;
  QVariantMap prefs = userPrefsDictionary();
  // A changed number of days can wait in the preferences until the next opening. The service
  // applies it and removes the key, so the copy is read again; the old copy written back below
  // would restore the key.
  if (prefs.contains(QStringLiteral("changeRecDaysInFuture"))) {
    serviceForChangeOfDaysInFutureValueWithError(
        prefs.value(QStringLiteral("changeRecDaysInFuture")), error);
    prefs = userPrefsDictionary();
  }
  const QDateTime lastClean = prefs.value(QStringLiteral("lastSyncLogsCleanDate")).toDateTime();
  // Cleans when no date is stored or more than 62 days have passed: after 63 days it runs, after
  // 61 it does not. A failure is only logged and does not reach the caller's error.
  if (!lastClean.isValid() ||
      lastClean.secsTo(QDateTime::currentDateTimeUtc()) > kSyncLogCleanInterval) {
    KvErrorPtr cleanError;
    if (!m_factory->deleteOldDeleteSyncLogsWithErrorManagedObjectContext(
            &cleanError, m_managedObjectContext.get()))
      qWarning().noquote() << "Error cleaning Sync Delete Logs:"
                           << (cleanError ? cleanError->description() : QString());
    // Read again because the clean-up may have changed the preferences, and the copy is written
    // back as a whole at the end.
    prefs = userPrefsDictionary();
  }
  // Compares for equality, so an older build triggers the service as well as a newer one: with 410
  // stored, builds 405 and 411 both run it, and 410 does not.
  if (prefs.value(QStringLiteral("lastRunningServiceBuildVersion")).toLongLong() == build &&
      prefs.contains(QStringLiteral("lastRunningServiceBuildVersion")))
    return false;
  serviceForNegativeBudgetAmounts();
  // Recorded after the service has run, so a run that is cut short is repeated at the next
  // opening.
  prefs.insert(QStringLiteral("lastRunningServiceBuildVersion"), build);
  setUserPrefsDictionary(prefs);
  return true;
}

// Unlike changeFutureDaysForLocalRecurringTransactions, it does not compare old and new values, so
// it both creates missing entries and deletes those beyond the limit. The request is removed from
// the preferences afterwards even when one of these steps reported an error.
void KvCOpenDatabaseManager::serviceForChangeOfDaysInFutureValueWithError(const QVariant& value,
                                                                          KvErrorPtr* error) {
  if (!value.isValid() || !m_currentUser) return;
  const qint64 days = value.toLongLong();
  m_currentUser->setValueForKey(days >= 1000 ? qint64(999) : days, QStringLiteral("future_days"));
  if (KvCAccountsManagerInterface* accounts = accountsManager()) {
    accounts->createMissingReccuringEntriesForAllRulesWithErrorRespectLastAutoUpdateDate(error,
                                                                                         false);
    accounts->deleteAllRecurringEntriesAfterFutureDateForAllRulesWithDeleteTransferPartnerError(
        2, error);
  }
  QVariantMap prefs = userPrefsDictionary();
  prefs.remove(QStringLiteral("changeRecDaysInFuture"));
  setUserPrefsDictionary(prefs);
}

// Turns negative budget amounts positive: -250 becomes 250, while 0 and positive amounts stay
// untouched, so running it again changes nothing. The results stay in the context until the next
// save.
void KvCOpenDatabaseManager::serviceForNegativeBudgetAmounts() {
  if (!m_managedObjectContext) return;
  kvp::StoreError error;
  kvp::FetchRequest request;
  request.setEntityName(QStringLiteral("Budget"));
  const auto budgets = m_managedObjectContext->executeFetchRequest(request, &error);
  if (!budgets) return;
  const kvp::Decimal minusOne(-1);
  for (kvp::ManagedObject* budget : *budgets) {
    const kvp::Decimal amount = budget->decimalValue(QStringLiteral("budget_amount"));
    if (amount < kvp::Decimal()) {
      // Caught for each budget separately, so that one amount the decimal arithmetic rejects keeps
      // its value and the remaining budgets are still converted.
      try {
        const kvp::Decimal positive =
            amount.multiplyingBy(minusOne, KvCNumberFormatter::standardKavaroNumberHandler());
        budget->setValueForKey(QVariant::fromValue(positive), QStringLiteral("budget_amount"));
      } catch (const std::exception& failure) {
        qWarning() << "Error: budget amount could not be turned positive:" << failure.what();
      }
    }
  }
}
