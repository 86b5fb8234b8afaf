/*
 * Runs the import of one old database on a worker thread and reports it to a delegate.
 * startMigration starts internalMigrate, which opens the old store, checks the password, builds an
 * empty new package in a temporary folder, has the data converted and moves the package into the
 * databases folder; a stage that fails ends the run. The password that passed the check stays in a
 * member, because the new store is opened with it. The worker reaches the main thread through
 * queued calls on this object, and gets the password back through a lock and a condition variable.
 */
#include "Kavaro3DatabaseImportManager.h"

#include "CryptStore.h"
#include "FetchRequest.h"
#include "ManagedObject.h"
#include "Kavaro3DatabaseImportDelegateProtocol.h"
#include "KvCCountryManager.h"
#include "KvCDEntityClasses.h"
#include "KvCDatabaseManager.h"
#include "KvCMainAppManager.h"
#include "KvCOpenDatabaseManager.h"
#include "Localization.h"
#include "ManagedObjectContext.h"
#include "ManagedObjectModel.h"
#include "PersistentStoreCoordinator.h"
#include "StoreError.h"
#include "md5wrapper.h"
#include "OpenedFolder.h"
#include "DataFolder.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDebug>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QThread>
#include <QtCore/QUuid>

namespace {

const char* const kKv3Table = "Kv3ImporterLocalizable";

QString kv3Text(const char* key) { return kvp::tr(key, kKv3Table); }

KvErrorPtr wrongPasswordError() {
  return KvError::errorWithTitleDescription(kv3Text("_KV3_DB_WRONG_PASSWORD"),
                                            kv3Text("_KV3_IMPORT_CANCELED_WRONG_PASSWORD"));
}

QString newUniqueString() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(); }

// The private folder that holds a temporary package: the package's parent.
QString holdingFolderOf(const QUrl& package) {
  return QFileInfo(QDir::cleanPath(package.toLocalFile())).absolutePath();
}

// Renames the finished package into its place, never over an entry already there.
bool movedWhole(const QString& source, const QString& target) {
  QString fromName, toName;
  const kvp::OpenedFolder from = kvp::OpenedFolder::holderOf(source, &fromName);
  const kvp::OpenedFolder to = kvp::OpenedFolder::holderOf(target, &toName);
  // Both folders must have opened before the rename is tried.
  return from.isValid() && to.isValid() &&
         kvp::OpenedFolder::renameNoReplace(from, fromName, to, toName);
}

}  // namespace

Kavaro3DatabaseImportManager::Kavaro3DatabaseImportManager(const QUrl& databaseURL,
                                                           const QUrl& databasesFolder,
                                                           QObject* parent)
    : QObject(parent), m_kavaro3DatabaseURL(databaseURL), m_databasesFolder(databasesFolder) {}

// The worker uses both contexts, so it has to end before either database is closed.
Kavaro3DatabaseImportManager::~Kavaro3DatabaseImportManager() {
  waitForWorker();
  closeKavaro4Database();
  closeKavaro3Database();
}

void Kavaro3DatabaseImportManager::waitForWorker() {
  if (m_importThread) m_importThread->wait();
}

QString Kavaro3DatabaseImportManager::nameOfFinalDatabase() {
  // The worker asks for this name too, while it builds the package. The first non-empty result is
  // cached and returned from then on.
  std::lock_guard<std::mutex> locker(m_lock);
  if (!m_cachedFinalDatabaseName.isEmpty()) return m_cachedFinalDatabaseName;
  if (m_kavaro3DatabaseURL.isEmpty()) return {};
  // A package URL may end in a slash, which would leave the file name empty; cleanPath removes it.
  // Only the last suffix is dropped: "Home.2.kvdb" gives "Home.2".
  const QString base =
      QFileInfo(QDir::cleanPath(m_kavaro3DatabaseURL.toLocalFile())).completeBaseName();
  m_cachedFinalDatabaseName = KvCDatabaseManager::filteredDatabaseName(base);
  return m_cachedFinalDatabaseName;
}

void Kavaro3DatabaseImportManager::startMigration() {
  // Without a source there is nothing to run, so the importer counts as finished at once and the
  // delegate hears nothing.
  if (m_kavaro3DatabaseURL.isEmpty() || m_importThread) {
    m_finished = true;
    return;
  }
  m_progress = 0;
  m_finished = false;
  m_importThread.reset(QThread::create([this] { internalMigrate(); }));
  // A lower priority than the interface's: the conversion is long and not urgent.
  m_importThread->start(QThread::LowPriority);
}

KvCCountryManager* Kavaro3DatabaseImportManager::internalCountryManager() {
  if (!m_internalCountryManager) m_internalCountryManager = std::make_unique<KvCCountryManager>();
  return m_internalCountryManager.get();
}

// The worker's whole run. The returns below tell the delegate exactly one ending, and by then the
// temporary package has been moved or removed.
void Kavaro3DatabaseImportManager::internalMigrate() {
  tellDelegateOnMainThreadBeginOfImport();
  KvErrorPtr error;
  if (!kavaro3ManagedObjectContext(&error)) {
    closeKavaro3Database();
    tellDelegateImportFinishedWithError(error);
    return;
  }
  if (!checkPasswordForKavaro3DB()) {
    KvErrorPtr wrong = wrongPasswordError();
    // Anything already noted while the old store was opened is kept below the password error.
    if (error) wrong->addSubError(error);
    tellDelegateImportFinishedWithError(wrong);
    return;
  }
  m_kavaro4TempDatabaseURL = createTemporaryDatabase(&error);
  if (m_kavaro4TempDatabaseURL.isEmpty()) {
    closeKavaro3Database();
    tellDelegateImportFinishedWithError(error);
    return;
  }
  updateProgressFromThreadTo(0.05);
  const bool converted = importKavaro3DatabaseToKavaro4DatabaseWithError(&error);
  // The map and the lists hold bare pointers to objects the two contexts own, so they are emptied
  // before the contexts go.
  m_accountsMapTable.reset();
  m_convertedAccounts.clear();
  m_convertedLists.clear();
  m_accountsWithKv3OnlineProvider.clear();
  closeKavaro3Database();
  // The new store must be closed before its package is moved or deleted.
  closeKavaro4Database();
  const QUrl temp = m_kavaro4TempDatabaseURL;
  m_kavaro4TempDatabaseURL.clear();
  if (converted) {
    KvErrorPtr moveError;
    if (copyFinalDatabaseToDatabases(temp, &moveError)) {
      deleteTempDatabase(temp);  // only the empty private folder is left
      // Sent before the ending: Qt delivers queued calls to one object in order, so the delegate
      // sees full progress first.
      updateProgressFromThreadTo(1);
      // After a successful conversion `error` holds no failure, just the warnings gathered on the
      // way.
      tellDelegateOnMainThreadImportFinishedSuccessfullyWithWarnings(error);
      return;
    }
    // The move failed, so the finished package is deleted with its temporary folder; the old
    // database is not touched here.
    deleteTempDatabase(temp);
    updateProgressFromThreadTo(1);
    tellDelegateImportFinishedWithError(moveError);
    return;
  }
  deleteTempDatabase(temp);
  updateProgressFromThreadTo(1);
  tellDelegateImportFinishedWithError(error);
}

QString Kavaro3DatabaseImportManager::askUserForKavaro3Password() {
  m_userEnteredPassword.clear();
  // A blocking queued call to the thread it comes from would wait for itself, so a call on the
  // object's own thread gives null.
  if (QThread::currentThread() == thread()) return {};
  const QString name =
      QFileInfo(QDir::cleanPath(m_kavaro3DatabaseURL.toLocalFile())).completeBaseName();
  {
    // The flag is raised before the dialog opens, since an answer may come while it is still
    // opening. The lock is let go again before the blocking call, because `finish` takes it on the
    // main thread.
    std::lock_guard<std::mutex> locker(m_passwordLock);
    m_isPasswordDialogRunning = true;
  }
  QMetaObject::invokeMethod(
      this, [this, name] { openPasswordDiaglogOnMainThread(name); }, Qt::BlockingQueuedConnection);
  std::unique_lock<std::mutex> locker(m_passwordLock);
  // The blocking call returns once the dialog has been asked for, not once it is answered; this
  // waits for the answer. The condition is tested first, so an answer already given is not missed.
  m_passwordDone.wait(locker, [this] { return !m_isPasswordDialogRunning; });
  return m_userEnteredPassword.isEmpty() ? QString() : m_userEnteredPassword.toString();
}

void Kavaro3DatabaseImportManager::openPasswordDiaglogOnMainThread(const QString& databaseName) {
  // Every way out of the question goes through here, or the worker would wait forever. An empty
  // password leaves the member empty, which the worker reads as cancelled.
  auto finish = [this](const QString& password) {
    std::lock_guard<std::mutex> locker(m_passwordLock);
    if (!password.isEmpty()) m_userEnteredPassword = kvp::SecureBuffer(password);
    m_isPasswordDialogRunning = false;
    m_passwordDone.notify_all();
  };
  QString question = kv3Text("_KV3_DB_ENTER_PASSWORD_QUEST").arg(databaseName);
  if (m_passwordFails > 0)
    question = kv3Text("_KV3_DB_WRONG_PASSWORD_LONG") + QStringLiteral("\n\n") + question;
  bool shown = false;
  if (m_passwordDialog) {
    shown = m_passwordDialog(question, finish, [finish] { finish(QString()); });
  } else if (KvCMainAppManager* app = KvCMainAppManager::defaultManager()) {
    shown = app->askUserForPasswordWithLocalizedQuestion(
        question, nullptr, [finish](const QString& password, const QVariant&) { finish(password); },
        [finish](const QVariant&) { finish(QString()); }, QVariant());
  }
  // With no dialog to show, the question ends as if cancelled.
  if (!shown) finish(QString());
}

QString Kavaro3DatabaseImportManager::md5hashFrom(const QString& text) {
  // Null stays null, while an empty text is hashed like any other.
  if (text.isNull()) return {};
  return md5wrapper::getHashFromString(text);
}

// Compares the MD5 hash of the password with the one stored in the old user record. Without
// exactly one user, a password in use and a stored hash there is nothing to compare, and the run
// goes on.
bool Kavaro3DatabaseImportManager::checkPasswordForKavaro3DB() {
  if (!m_moc_kavaro3DB) return true;
  kvp::FetchRequest request;
  request.setEntityName(QStringLiteral("User"));
  const auto users = m_moc_kavaro3DB->executeFetchRequest(request);
  if (!users || users->size() != 1) return true;
  kvp::ManagedObject* user = users->first();
  if (!user->valueForKey(QStringLiteral("use_password")).toBool()) return true;
  const QString test = user->stringValue(QStringLiteral("password_test_string"));
  if (test.isEmpty()) return true;
  m_passwordFails = 0;
  // A password already held uses up the first try, so the user is asked up to three times either
  // way.
  const int attempts = m_userEnteredPassword.isEmpty() ? 3 : 4;
  for (int attempt = 0; attempt < attempts; ++attempt) {
    kvp::SecureBuffer password = m_userEnteredPassword;
    if (password.isEmpty()) {
      QString typed = askUserForKavaro3Password();
      password = kvp::SecureBuffer(typed);
      kvp::SecureBuffer::wipe(typed);
    }
    // Cancelling ends the check at once, whatever tries are left.
    if (password.isEmpty()) return false;
    QString hash;
    password.reveal([&hash](QByteArrayView utf8) {
      hash = md5wrapper::getHashFromBytes(reinterpret_cast<const unsigned char*>(utf8.data()),
                                          size_t(utf8.size()));
    });
    if (hash == test) {
      // Kept for createTemporaryDatabase, which gives the new store the same password.
      m_userEnteredPassword = std::move(password);
      return true;
    }
    // Clearing it makes the next round ask again, and the raised count puts the wrong-password
    // text above the question.
    m_userEnteredPassword.clear();
    ++m_passwordFails;
  }
  m_userEnteredPassword.clear();
  return false;
}

QVariantMap Kavaro3DatabaseImportManager::standardStoreOptions() {
  return KvCOpenDatabaseManager::standardStoreOptions();
}

// Builds the empty new package and leaves its context ready for the conversion. The caller gets
// just an empty URL on failure, so it can't remove the folder itself.
QUrl Kavaro3DatabaseImportManager::createTemporaryDatabase(KvErrorPtr* error) {
  const QUrl holder = KvCOpenDatabaseManager::createTempFolder();
  if (holder.isEmpty()) {
    KvError::chainError(error, KvError::errorWithTitleDescription(
                                   kvp::tr("_ERROR"), QStringLiteral("No temporary folder.")));
    return {};
  }
  // The unique prefix keeps two imports of one database apart, here and in the databases folder.
  // Both values go into one arg call, so a "%1" inside the database name is left as text.
  const QString folder =
      QDir(holder.toLocalFile())
          .filePath(QStringLiteral("%1 - %2.kvdb").arg(newUniqueString(), nameOfFinalDatabase()));
  if (QFileInfo::exists(folder)) return {};
  const QUrl package = QUrl::fromLocalFile(folder);
  // Access is narrowed before the store writes its first file into the folder.
  if (!kvp::DataFolder::made(folder) || !kvp::DataFolder::restrictToOwner(folder)) {
    KvError::chainError(
        error, KvError::errorWithTitleDescription(
                   kvp::tr("_ERROR"), QStringLiteral("Cannot create the folder %1.").arg(folder)));
    kvp::OpenedFolder::removeTreeAtPath(holder.toLocalFile());
    return {};
  }
  const QString modelPath =
      KvCOpenDatabaseManager::urlForModelNamed(KvCOpenDatabaseManager::currentModelName());
  m_model_kavaro4DB = modelPath.isEmpty() ? nullptr : kvp::ManagedObjectModel::fromFile(modelPath);
  if (!m_model_kavaro4DB) {
    kvp::OpenedFolder::removeTreeAtPath(holder.toLocalFile());
    return {};
  }
  QVariantMap options = standardStoreOptions();
  QString password =
      m_userEnteredPassword.isEmpty() ? QStringLiteral("") : m_userEnteredPassword.toString();
  options.insert(QStringLiteral("cryptstore_password"), password);
  // The store type must be known before the coordinator is asked to add a store of that type.
  CryptStore::registerStoreType();
  auto coordinator = std::make_shared<kvp::PersistentStoreCoordinator>(m_model_kavaro4DB);
  kvp::StoreError storeError;
  kvp::IncrementalStore* store = coordinator->addPersistentStore(
      CryptStore::StoreType, QString(),
      KvCOpenDatabaseManager::databaseStoreFileURLForDatabaseURL(package), options, &storeError);
  // Copies of a QString share their data, so the one in the options is dropped before the wipe.
  options.remove(QStringLiteral("cryptstore_password"));
  kvp::SecureBuffer::wipe(password);
  if (!store) {
    KvError::chainError(error, KvError::errorWithNSError(storeError));
    kvp::OpenedFolder::removeTreeAtPath(holder.toLocalFile());
    return {};
  }
  // Read, extended and written back, so entries the store already put there stay.
  QVariantMap metadata = coordinator->metadataForPersistentStore(store);
  metadata.insert(KvCOpenDatabaseManager::metadataDatabaseVersionKey(),
                  KvCOpenDatabaseManager::currentModelVersion());
  metadata.insert(QStringLiteral("creatorApp"), QStringLiteral("Kavaro4"));
  coordinator->setMetadataForPersistentStore(metadata, store);
  m_persistentStoreCoordinator_kavaro4DB = coordinator;
  // The new store's objects are the ledger's entity classes.
  KvCDEntityClasses::registerClasses();
  m_moc_kavaro4DB = std::make_unique<kvp::ManagedObjectContext>();
  m_moc_kavaro4DB->setPersistentStoreCoordinator(coordinator);
  return package;
}

// Removes the whole private folder when its path begins with the temporary container's, otherwise
// just the package. An empty URL or a folder already gone is ignored.
void Kavaro3DatabaseImportManager::deleteTempDatabase(const QUrl& url) {
  if (url.isEmpty()) return;
  const QString holder = holdingFolderOf(url);
  // The package sits alone in a private folder of the temporary container.
  if (QFileInfo(holder).isDir() &&
      holder.startsWith(
          QDir::cleanPath(KvCOpenDatabaseManager::tempContainerFolder().toLocalFile())))
    kvp::OpenedFolder::removeTreeAtPath(holder);
  else if (QFileInfo(url.toLocalFile()).isDir())
    kvp::OpenedFolder::removeTreeAtPath(url.toLocalFile());
}

bool Kavaro3DatabaseImportManager::copyFinalDatabaseToDatabases(const QUrl& url,
                                                                KvErrorPtr* error) {
  if (url.isEmpty() || !QFileInfo(url.toLocalFile()).isDir()) return false;
  const QString source = QDir::cleanPath(url.toLocalFile());
  const QString folder = QDir::cleanPath(m_databasesFolder.toLocalFile());
  // The package keeps its temporary name, unique prefix included.
  const QString target = QDir(folder).filePath(QFileInfo(source).fileName());
  if (m_databasesFolder.isEmpty() || !kvp::DataFolder::made(folder) ||
      !movedWhole(source, target)) {
    KvError::chainError(
        error,
        KvError::errorWithTitleDescription(
            kvp::tr("_ERROR"), QStringLiteral("Cannot move the new database to %1.").arg(target)));
    return false;
  }
  return true;
}

// Goes from the user object to the context, the coordinator and the model, so nothing is released
// while a later one still uses it. A second call finds null pointers and does nothing.
void Kavaro3DatabaseImportManager::closeKavaro4Database() {
  m_user_Kv4 = nullptr;
  m_moc_kavaro4DB.reset();
  m_persistentStoreCoordinator_kavaro4DB.reset();
  m_model_kavaro4DB.reset();
}

// Blocks until the delegate has returned, so its begin call is over before the old store is
// opened.
void Kavaro3DatabaseImportManager::tellDelegateOnMainThreadBeginOfImport() {
  QMetaObject::invokeMethod(
      this,
      [this] {
        if (m_delegate) m_delegate->beginImportForURLWithImportManager(m_kavaro3DatabaseURL, this);
      },
      Qt::BlockingQueuedConnection);
}

void Kavaro3DatabaseImportManager::tellDelegateImportFinishedWithError(const KvErrorPtr& error) {
  QMetaObject::invokeMethod(
      this,
      [this, error] {
        // Set before the delegate is called, so isFinished is already true inside its callback.
        m_finished = true;
        if (m_delegate)
          m_delegate->finishedImportForURLWithErrorWithImportManager(m_kavaro3DatabaseURL, error,
                                                                     this);
      },
      Qt::BlockingQueuedConnection);
}

void Kavaro3DatabaseImportManager::tellDelegateOnMainThreadImportFinishedSuccessfullyWithWarnings(
    const KvErrorPtr& warnings) {
  QMetaObject::invokeMethod(
      this,
      [this, warnings] {
        m_finished = true;
        if (m_delegate)
          m_delegate->finidhedImportSuccessfullyForURLWithImportManagerWarnings(
              m_kavaro3DatabaseURL, this, warnings);
      },
      Qt::BlockingQueuedConnection);
}

void Kavaro3DatabaseImportManager::updateProgressFromThreadTo(double progress) {
  // Stored on each call, so progress() is exact even when the delegate is not told.
  m_progress = progress;
  const QDateTime now = QDateTime::currentDateTimeUtc();
  // At most one report in 300 ms reaches the delegate, except the first and the final 1. After a
  // report at 0 ms, one at 200 is dropped and one at 350 is sent.
  if (m_progressReported && m_lastProgressChangeDate.msecsTo(now) <= 300 && progress < 1) return;
  m_progressReported = true;
  // Moved only for reports that pass, so dropped ones don't lengthen the wait.
  m_lastProgressChangeDate = now;
  if (!m_delegate) return;
  QMetaObject::invokeMethod(
      this,
      [this, progress] {
        // Tested again because the delegate may have been cleared before the queued call runs.
        if (m_delegate)
          m_delegate->importProgressChangedToForURLWithImportManager(progress, m_kavaro3DatabaseURL,
                                                                     this);
      },
      Qt::QueuedConnection);
}
