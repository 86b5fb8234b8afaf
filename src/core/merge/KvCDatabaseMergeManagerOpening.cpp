// Opening the two databases (B read-only, A as a copy of its store), the password sequence with
// its one question per database, and the key files read before and handed back after the merge.

#include "KvCDatabaseMergeManager.h"

#include "CryptStore.h"
#include "DataFolder.h"
#include "SystemError.h"
#include "CryptStoreConnection.h"
#include "CryptStoreKey.h"
#include "CryptStoreError.h"
#include "CryptStoreStatement.h"
#include "KvCDUser.h"
#include "KvCDEntityClasses.h"
#include "KvCDatabaseManager.h"
#include "KvCMainAppManager.h"
#include "KvCDatabasePackageLock.h"
#include "KvCMergeWorkingCopyLock.h"
#include "KvCOpenDatabaseManager.h"
#include "KvDatabaseMergeDelegateProtocol.h"
#include "KvKeyDerivationCost.h"
#include "Localization.h"
#include "ManagedObjectContext.h"
#include "ManagedObjectModel.h"
#include "OpenedFolder.h"
#include "PersistentStoreCoordinator.h"

#include <QtCore/QDebug>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>
#include <QtCore/QUuid>

#include <cerrno>

#include <unistd.h>

namespace {

// The page cache of each of the merge's two store connections.
constexpr int kMergePageCacheKiB = 1024;

// Looks the key up in the merge's own translation table; the messages this code shares with
// ordinary opening call kvp::tr without a table name instead.
QString openingMergeText(const char* key) { return kvp::tr(key, "KvCDatabaseMerge"); }

// Side B came from elsewhere: its store and key file are read only as regular files reached from
// B's package with no link followed (B given as its store file: that file itself no link). The
// file held open while it is read, by a path through its descriptor; when a link stood on the
// way, its path in `link`.
struct FileOfSideB {
  // Stays -1 when nothing could be opened. url() means something only from 0 up, so callers test
  // fd before using it.
  int fd = -1;
  QString link;
  // Splits the file's path into a folder relative to the package and a bare name, then opens the
  // folder first and the name inside it. The outcome is read from the fields afterwards: fd when a
  // file is held, link when one stood in the way, and neither when the file was merely not there
  // or lay outside the package.
  FileOfSideB(const QUrl& database, const QUrl& file) {
    const QString root = database.toLocalFile();
    const QString path = file.toLocalFile();
    QString name = QFileInfo(path).fileName();
    // For a package /x/db and a file /x/db/keys/k, below is "keys" and name is "k". A file
    // directly in the package gives ".", which is turned into an empty path meaning the package
    // folder itself.
    QString below = QDir(root).relativeFilePath(QFileInfo(path).path());
    if (below == QLatin1String(".")) below.clear();
    kvp::OpenedFolder folder;
    // Cleared because the ELOOP test below would otherwise be answered by a leftover value from
    // some earlier call.
    errno = 0;
    // Equal URLs mean B was given as a bare store file, so there is no package to descend from and
    // the folder holding the file is opened instead. A path that leads out of the package ("..",
    // or still absolute) matches neither branch, and the folder stays invalid.
    if (database == file)
      folder = kvp::OpenedFolder::holderOf(path, &name);
    else if (!below.startsWith(QLatin1String("..")) && !QDir::isAbsolutePath(below))
      folder = kvp::OpenedFolder::openedInside(root, below, false, &link);
    if (folder.isValid()) fd = folder.openFileForReading(name);
    // ELOOP is how a no-follow open reports a link. A link met on the way down was already put in
    // `link` by openedInside and is kept, as it names the place more exactly than the whole path.
    if (fd < 0 && errno == ELOOP && link.isEmpty()) link = path;
  }
  // The path from url() dies with the descriptor, so the object has to outlive whatever opens that
  // path.
  ~FileOfSideB() {
    if (fd >= 0) ::close(fd);
  }
  // A copy would hold the same descriptor number and close it a second time, perhaps after the
  // number had been given to another file.
  FileOfSideB(const FileOfSideB&) = delete;
  FileOfSideB& operator=(const FileOfSideB&) = delete;
  // Opening this path reaches the file already held by the descriptor instead of walking the
  // package's folders again, so a path swapped in the meantime does not change what is read.
  QUrl url() const { return QUrl::fromLocalFile(QStringLiteral("/proc/self/fd/%1").arg(fd)); }
  // The failure naming the link.
  KvErrorPtr linkError() const {
    return KvError::errorWithTitleDescription(
        openingMergeText("_DB_MERGE_START_FAILED"),
        openingMergeText("_DB_MERGE_LINK_IN_DATABASE_B").arg(link));
  }
};

// Gives the working copy a name that does not collide with those of other merges in the same
// folder.
QString newUniqueText() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(); }

// SQLite's primary result code for a file whose pages do not read (SQLITE_CORRUPT); a wrong key
// reads as "not a database" instead.
constexpr qint64 kSqliteCorrupt = 11;

// SQLite may report an extended code that keeps the primary code in its low byte: 267
// (SQLITE_CORRUPT_VTAB) & 0xff is 11, so it counts as damage as well.
bool isDamagedStoreError(const kvp::StoreError& error) {
  return error.domain() == CryptStoreError::SQLiteDomain && (error.code() & 0xff) == kSqliteCorrupt;
}

}  // namespace

// Loaded at the first call and kept. A failed load leaves m_model null, so the next call tries
// again.
std::shared_ptr<const kvp::ManagedObjectModel> KvCDatabaseMergeManager::managedObjectModel() {
  if (m_model) return m_model;
  const QString path =
      KvCOpenDatabaseManager::urlForModelNamed(KvCOpenDatabaseManager::currentModelName());
  if (!path.isEmpty()) m_model = kvp::ManagedObjectModel::fromFile(path);
  return m_model;
}

// Checks the store's metadata step by step before opening the store itself, and returns null at
// the first check that fails. A wrong password is reported through wrongPassword alone and damage
// to B through m_storeBDamaged alone; in both cases error is left untouched, so the caller can
// tell them from real failures.
std::shared_ptr<kvp::PersistentStoreCoordinator>
KvCDatabaseMergeManager::persistentStoreCoordinatorErrorPasswordFailedBecauseOfWrongPassword(
    bool isA, KvErrorPtr* error, const QString& password, bool* wrongPassword) {
  // A reference to the member, assigned only at the very end. After a failed try it is still null,
  // so the next password starts afresh.
  std::shared_ptr<kvp::PersistentStoreCoordinator>& coordinator =
      isA ? m_coordinatorA : m_coordinatorB;
  if (wrongPassword) *wrongPassword = false;
  // Once a side is open its coordinator is returned whatever password is passed; the password is
  // not checked again.
  if (coordinator) return coordinator;
  const auto model = managedObjectModel();
  if (!model) {
    KvError::chainError(error, KvError::errorWithTitleDescription(
                                   QStringLiteral("Object model is missing"), QString()));
    return nullptr;
  }
  if (!kvp::PersistentStoreCoordinator::isStoreTypeRegistered(CryptStore::StoreType))
    CryptStore::registerStoreType();

  // Held to the end of the method because both the metadata read and addPersistentStore go through
  // the descriptor's path.
  const std::optional<FileOfSideB> heldB =
      isA ? std::nullopt : std::make_optional<FileOfSideB>(m_databaseBURL, m_storeBURL);
  if (heldB && !heldB->link.isEmpty()) {
    KvError::chainError(error, heldB->linkError());
    return nullptr;
  }
  const QUrl readB = heldB && heldB->fd >= 0 ? heldB->url() : m_storeBURL;
  // For A the metadata comes from the original store while the store opened below is the working
  // copy. For B both are the same file.
  const QUrl metadataURL = isA ? m_storeAURL : readB;
  const QUrl storeURL = isA ? m_resultStoreURL : readB;
  bool passwordCorrect = true;
  kvp::StoreError metadataError;
  const std::shared_ptr<const CryptStoreKey> storeKey = storeKeyOfDatabase(isA, password);
  // A's working copy is a copy of its file, with the same salt: the key read for its metadata
  // opens the copy too.
  const auto metadata = CryptStore::metadataForCryptStoreAtURL(metadataURL, storeKey,
                                                               &passwordCorrect, &metadataError);
  // Tested before passwordCorrect, since otherwise a damaged file could lead to a password
  // question that no answer settles. The flag is turned into a message by
  // storeOfDatabaseBIsWholeWithError.
  if (!isA && isDamagedStoreError(metadataError)) {
    // Not a question of the password: B's file is cut short or damaged.
    m_storeBDamaged = true;
    return nullptr;
  }
  // Not chained as an error: openDatabaseResultWithError may still have another password to try.
  if (!passwordCorrect) {
    if (wrongPassword) *wrongPassword = true;
    return nullptr;
  }
  if (!metadata) {
    KvError::chainError(error,
                        KvError::errorWithTitleDescription(
                            QStringLiteral("Metadata missing (maybe empty database)"), QString()));
    return nullptr;
  }
  const QString creator = metadata->value(QStringLiteral("creatorApp")).toString();
  // A store without the creatorApp entry is let through; only an entry naming another creator is
  // refused.
  if (metadata->contains(QStringLiteral("creatorApp")) && creator != QStringLiteral("Kavaro4")) {
    if (error)
      KvError::chainError(error, KvError::errorWithTitleDescription(
                                     kvp::tr("_DB_MANAGER_ERROR_WRONG_DB_CREATOR"),
                                     kvp::tr("_DB_MANAGER_ERROR_WRONG_DB_CREATOR_DESC")));
    return nullptr;
  }
  // A missing entry converts to 0 and so counts as an old version.
  const qint64 version =
      metadata->value(KvCOpenDatabaseManager::metadataDatabaseVersionKey()).toLongLong();
  // Exactly version 3 can be merged: 4 and up is reported as coming from a newer application, 2 or
  // 0 as a database that is too old. No migration is attempted here.
  if (version != 3) {
    if (error) {
      if (version >= 4) {
        const QString process = KvCMainAppManager::applicationNameString();
        KvError::chainError(error,
                            KvError::errorWithTitleDescription(
                                kvp::tr("_DB_MANAGER_ERROR_DB_VERSION_FROM_NEWER_VERSION"),
                                kvp::tr("_DB_MANAGER_ERROR_DB_VERSION_FROM_NEWER_VERSION_DESC")
                                    .arg(process, process)));
      } else {
        KvError::chainError(
            error,
            KvError::errorWithTitleDescription(
                openingMergeText("_DB_MERGE_OLD_DB_VERSION"),
                openingMergeText("_DB_MERGE_OLD_DB_VERSION_DESC").arg(isA ? m_nameA : m_nameB)));
      }
    }
    return nullptr;
  }
  if (!model->isConfigurationCompatibleWithStoreMetadata(*metadata)) {
    KvError::chainError(
        error,
        KvError::errorWithTitleDescription(
            QStringLiteral("Database structure is not compatible to database model"), QString()));
    return nullptr;
  }
  // Errors from here on go on top of what is held.
  auto onTop = [error](const KvErrorPtr& top) {
    if (!error) {
      qWarning().noquote() << "Error:" << top->description();
      return;
    }
    // What was held before becomes a sub-error of the new one, so the earlier cause stays readable
    // beneath it.
    if (*error) top->addSubError(*error);
    *error = top;
  };
  // For A this is the working copy, so createCopyOfDatabaseAStoreFile has to have run before A is
  // opened.
  if (storeURL.isEmpty() || !QFileInfo::exists(storeURL.toLocalFile())) {
    auto missing = KvError::errorWithTitleDescription(
        QString(), QStringLiteral("Database Store not found. Expected an encrypted database file "
                                  "with store data at %1")
                       .arg(storeURL.toLocalFile()));
    missing->setTitle(QString());
    onTop(missing);
    return nullptr;
  }
  // Built in a local variable so that a store that fails to open does not leave a coordinator
  // without a store in the member.
  auto made = std::make_shared<kvp::PersistentStoreCoordinator>(model);
  QVariantMap options = KvCOpenDatabaseManager::standardStoreOptions();
  CryptStore::insertKeyOptions(&options, storeKey, password);
  // Only B is opened read-only; A's working copy stays writable.
  if (!isA) options.insert(kvp::PersistentStoreCoordinator::ReadOnlyOption, true);
  // Both files are this merge's alone (B is refused while open, A is a private copy): each of
  // the many small reads then skips taking the file's lock again.
  options.insert(CryptStore::ExclusiveOption, true);
  // The merge reads each file through about once; a cache the size of the file would hold a
  // copy of each in memory beside the objects read from it.
  options.insert(CryptStore::PageCacheKiBOption, kMergePageCacheKiB);
  kvp::StoreError addError;
  if (!made->addPersistentStore(CryptStore::StoreType, QString(), storeURL, options, &addError)) {
    onTop(KvError::errorWithNSError(addError));
    return nullptr;
  }
  coordinator = made;
  return coordinator;
}

// Returns the side's context, which the manager keeps owning, and builds it on the coordinator at
// the first successful call. On failure the specific cause is wrapped in a general "failed to
// init" error, also when the password was wrong, so a caller who goes on to another password has
// to drop that error first.
kvp::ManagedObjectContext*
KvCDatabaseMergeManager::managedObjectContextErrorDatabasePasswordFailedBecauseOfWrongPassword(
    bool isA, KvErrorPtr* error, const QString& password, bool* wrongPassword) {
  std::unique_ptr<kvp::ManagedObjectContext>& context = isA ? m_mocA : m_mocB;
  if (wrongPassword) *wrongPassword = false;
  if (context) return context.get();
  // No store is known for this side, for A because the working copy has not been made or its
  // copying failed. This returns null without setting an error.
  if ((isA ? m_resultStoreURL : m_storeBURL).isEmpty()) return nullptr;
  KvErrorPtr inner;
  bool wrong = false;
  const auto coordinator = persistentStoreCoordinatorErrorPasswordFailedBecauseOfWrongPassword(
      isA, &inner, password, &wrong);
  if (wrongPassword) *wrongPassword = wrong;
  if (coordinator) {
    // A process that has opened no database yet (a sync peer, the database list) has not
    // registered them: the contexts would make plain objects.
    KvCDEntityClasses::registerClasses();
    context = std::make_unique<kvp::ManagedObjectContext>();
    // From here the password is known to be right, so the manager keeps it along with whether
    // there was one. The protected flag outlives forgetPasswords, and
    // saveKeyFileForDatabaseWithError relies on it once the password is gone.
    context->setPersistentStoreCoordinator(coordinator);
    (isA ? m_passwordA : m_passwordB) = kvp::SecureBuffer(password);
    (isA ? m_protectedA : m_protectedB) = !password.isEmpty();
    return context.get();
  }
  // A wrong password is an expected step in the sequence and is not logged as a failed
  // initialization.
  if (!wrong) qWarning() << "Error: Failed to initialize the database";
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

// Tries the stored password, then the empty one, then a single answer from the user, moving on
// only while the failure is a wrong password. With a stored "abc" on a database without a
// password, the first try is wrong and the second opens it with no question asked. Other failures
// end the sequence at once.
bool KvCDatabaseMergeManager::openDatabaseResultWithError(bool isA, KvErrorPtr* error) {
  kvp::SecureBuffer& stored = isA ? m_passwordA : m_passwordB;
  KvErrorPtr attemptError;
  bool wrong = false;
  // Each password tried is a copy in clear only for its try.
  QString first = stored.toString();
  managedObjectContextErrorDatabasePasswordFailedBecauseOfWrongPassword(isA, &attemptError, first,
                                                                        &wrong);
  // Has to be read before the wipe, which destroys the text it depends on.
  const bool firstWasEmpty = first.isEmpty();
  kvp::SecureBuffer::wipe(first);
  // The stored password may not belong to this database at all. When it was empty, the first try
  // has already covered this case and the same attempt is not repeated.
  if (wrong && !firstWasEmpty) {
    stored.clear();
    attemptError.reset();
    managedObjectContextErrorDatabasePasswordFailedBecauseOfWrongPassword(isA, &attemptError,
                                                                          QString(), &wrong);
  }
  if (wrong) {
    stored.clear();
    // Errors of the earlier tries are dropped, so that the caller sees only the outcome of the
    // last one.
    attemptError.reset();
    const QString question = openingMergeText("_DB_MERGE_ENTER_DATABASE_PASSWORD_QUEST")
                                 .arg(isA ? displayNameForDatabaseA() : displayNameForDatabaseB());
    const QUrl database = isA ? m_databaseAURL : m_databaseBURL;
    const kvp::SecureBuffer answer =
        askGuiFromMergedThreadForPasswordOfDatabaseWithLocalizedQuestion(question, database);
    // A password that comes while the database waits after wrong ones (from another device,
    // whose question did not wait) is refused untried.
    const int seconds = answer.isEmpty() ? 0 : secondsBeforePasswordTryOfDatabase(database);
    // The database stays closed and wrong is still true from the earlier try. The test of seconds
    // further down keeps the wait message from being replaced by the wrong-password message.
    if (seconds > 0) {
      stored.clear();
      attemptError = KvCDatabaseManagerInterface::passwordWaitError(seconds);
    } else {
      QString text = answer.toString();
      managedObjectContextErrorDatabasePasswordFailedBecauseOfWrongPassword(isA, &attemptError,
                                                                            text, &wrong);
      kvp::SecureBuffer::wipe(text);
      // An empty answer, such as when nobody answered, is not reported as a try and so does not
      // count towards the waiting time.
      if (!answer.isEmpty()) notePasswordTriedForDatabase(database, wrong);
    }
    // Replaces the general failure with a message naming the database in question as well as both
    // sides of the merge.
    if (seconds <= 0 && wrong) {
      stored.clear();
      attemptError = KvError::errorWithTitleDescription(
          openingMergeText("_DB_MERGE_WRONG_PASSWORD"),
          openingMergeText("_DB_MERGE_WRONG_PASSWORD_DESC")
              .arg(isA ? displayNameForDatabaseA() : displayNameForDatabaseB(),
                   displayNameForDatabaseA(), displayNameForDatabaseB()));
    }
  }
  if (attemptError) KvError::chainError(error, attemptError);
  // Success is judged by the context alone, whichever try produced it.
  return (isA ? m_mocA : m_mocB) != nullptr;
}

// Returns true when no reason against B's store was found. The empty file and the damage flag are
// checked on each call; the reading of the pages, which takes time on a large store, is done only
// with contentsToo.
bool KvCDatabaseMergeManager::storeOfDatabaseBIsWholeWithError(bool contentsToo,
                                                               KvErrorPtr* error) {
  const FileOfSideB held(m_databaseBURL, m_storeBURL);
  const QString path = held.fd >= 0 ? held.url().toLocalFile() : m_storeBURL.toLocalFile();
  if (!held.link.isEmpty()) {
    KvError::chainError(error, held.linkError());
    return false;
  }
  QString reason;
  // Comes first because SQLite takes a zero-byte file for a valid empty database, so the later
  // check would not object. QFileInfo also gives size 0 for a file that does not exist.
  if (QFileInfo(path).size() == 0) {
    reason = QStringLiteral("the store file is empty");
  } else if (m_storeBDamaged) {
    reason = QStringLiteral("the store's first pages do not read");
  } else if (contentsToo) {
    // Reading B sees only the pages it asks for: a store cut short would merge as a smaller
    // database. Every page is read once before anything is merged.
    CryptStoreConnection connection;
    // The key B opened with: its password may be gone by now.
    const std::shared_ptr<const CryptStoreKey> key =
        m_derivedKeysB.store ? m_derivedKeysB.store : CryptStoreKey::forPassword(QString());
    if (!connection.open(path, key, true)) {
      reason = QStringLiteral("the store file cannot be opened");
    } else {
      // quick_check walks the pages without comparing indexes with their tables, which makes it
      // faster than integrity_check. The argument 1 ends it at the first problem; a sound store
      // yields the single row "ok".
      CryptStoreStatement check = connection.prepare(QStringLiteral("PRAGMA quick_check(1);"));
      const QString answer = check.isValid() && check.next() ? check.columnText(0) : QString();
      // No row at all means that the check itself could not run, so the connection's message is
      // used. It is fetched before the connection is closed.
      if (answer != QLatin1String("ok"))
        reason = answer.isEmpty() ? connection.lastErrorMessage() : answer;
      // The statement goes first, as SQLite does not fully close a connection that still has open
      // statements.
      check.finalize();
      connection.close();
    }
  }
  if (reason.isEmpty()) return true;
  // The technical reason goes to the log only; the user gets a translated message with the
  // database's name.
  qWarning().noquote() << "The store of database B cannot be read whole:" << reason;
  KvError::chainError(
      error,
      KvError::errorWithTitleDescription(
          openingMergeText("_DB_MERGE_DATABASE_DAMAGED"),
          openingMergeText("_DB_MERGE_DATABASE_DAMAGED_DESC").arg(displayNameForDatabaseB())));
  return false;
}

bool KvCDatabaseMergeManager::openDatabaseAResultWithError(KvErrorPtr* error) {
  return openDatabaseResultWithError(true, error);
}

bool KvCDatabaseMergeManager::openDatabaseBResultWithError(KvErrorPtr* error) {
  return openDatabaseResultWithError(false, error);
}

// Tells which database a pending password question is about, and is empty while none is pending.
// The mutex is needed because the merge thread sets and clears the URL while others may read it.
QUrl KvCDatabaseMergeManager::databaseURLOfPasswordQuestion() const {
  const std::lock_guard<std::mutex> lock(m_answerMutex);
  return m_passwordQuestionURL;
}

// The count lives in the database manager on the main thread, so the merge thread asks for it
// there. With no manager or no answer the result is 0, meaning no wait.
int KvCDatabaseMergeManager::secondsBeforePasswordTryOfDatabase(const QUrl& database) {
  const auto answer = askAndWait([this, database] {
    KvCMainAppManager* main = KvCMainAppManager::defaultManager();
    KvCDatabaseManager* databases = main ? main->theDatabaseManager() : nullptr;
    guiAnswerFromAndOnMainThread(
        QVariantMap{{QStringLiteral("seconds"),
                     databases ? databases->secondsBeforeNextPasswordTry(database) : 0}});
  });
  return answer ? answer->value(QStringLiteral("seconds")).toInt() : 0;
}

// Reports the outcome to the same manager that hands out the waiting time, so tries made during a
// merge count together with those made elsewhere. The empty answer carries no data; it just
// replies to askAndWait.
void KvCDatabaseMergeManager::notePasswordTriedForDatabase(const QUrl& database, bool wrong) {
  askAndWait([this, database, wrong] {
    KvCMainAppManager* main = KvCMainAppManager::defaultManager();
    if (KvCDatabaseManager* databases = main ? main->theDatabaseManager() : nullptr)
      databases->passwordTriedForDatabase(database, wrong);
    guiAnswerFromAndOnMainThread(QVariantMap());
  });
}

// Blocks the merge thread until the question is answered. No answer, an answer of another kind and
// a password of an unexpected type come back alike as an empty buffer, so the caller needs to
// handle just that one case.
kvp::SecureBuffer
KvCDatabaseMergeManager::askGuiFromMergedThreadForPasswordOfDatabaseWithLocalizedQuestion(
    const QString& question, const QUrl& database) {
  {
    // Locked in a block of its own: were the mutex still held during the wait,
    // databaseURLOfPasswordQuestion would block until the user had answered.
    const std::lock_guard<std::mutex> lock(m_answerMutex);
    m_passwordQuestionURL = database;
  }
  const auto answer = askAndWait([this, question] {
    // Without a delegate nobody could answer, so an empty password is given at once instead of
    // leaving the merge thread waiting.
    if (m_delegate)
      m_delegate.load()->passwordForDatabaseNameForMergeManager(question, this);
    else
      databasePasswordAnswer(QStringLiteral(""));
  });
  {
    const std::lock_guard<std::mutex> lock(m_answerMutex);
    m_passwordQuestionURL.clear();
  }
  if (!answer ||
      answer->value(QStringLiteral("answerType")).toString() != QStringLiteral("dbPassword"))
    return kvp::SecureBuffer();
  const QVariant password = answer->value(QStringLiteral("password"));
  // Only a SecureBuffer is accepted; a password put into the answer as a plain string is treated
  // as none.
  return password.metaType() == QMetaType::fromType<kvp::SecureBuffer>()
             ? password.value<kvp::SecureBuffer>()
             : kvp::SecureBuffer();
}

// Makes the private file that A is opened from, in an order that matters: the folder, the lock on
// the copy's name, the lock on A's package, then the copy. m_resultStoreURL is set when this
// succeeds and empty after a failed copy.
bool KvCDatabaseMergeManager::createCopyOfDatabaseAStoreFile(KvErrorPtr* error) {
  if (m_storeAURL.isEmpty() || !QFileInfo::exists(m_storeAURL.toLocalFile())) return false;
  const QUrl folder = KvCMainAppManager::mergeFolderURL();
  if (folder.isEmpty()) return false;
  if (!kvp::DataFolder::made(folder.toLocalFile())) {
    KvError::chainError(
        error,
        KvError::errorWithTitleDescription(
            openingMergeText("_DB_MERGE_ERROR_TITLE"),
            QStringLiteral("The merge folder could not be created: %1").arg(folder.toLocalFile())));
    return false;
  }
  kvp::DataFolder::restrictToOwner(folder.toLocalFile());
  const QString copyName = newUniqueText() + QStringLiteral(".kvcryptdata");
  // The lock marks the copy as this merge's; taking it clears what killed merges left behind.
  QString lockError;
  // Taken before the file exists, so that another merge clearing leftovers does not take the new
  // copy for an abandoned one. The member keeps the lock beyond this method, unlike the package
  // lock below.
  m_workingCopyLock =
      KvCMergeWorkingCopyLock::lockCopyInFolder(folder.toLocalFile(), copyName, &lockError);
  if (!m_workingCopyLock) {
    KvError::chainError(error, KvError::errorWithTitleDescription(
                                   openingMergeText("_DB_MERGE_ERROR_TITLE"), lockError));
    return false;
  }
  // Nobody may write A's store while it is copied: the package's lock is held for the copy. (A
  // open in this process was refused at the start, and cannot be opened during the merge.)
  std::unique_ptr<KvCDatabasePackageLock> packageLock;
  const QString package = m_databaseAURL.toLocalFile();
  // A database given as a bare store file has no package to lock, so it is copied without this
  // lock.
  if (QFileInfo(package).isDir()) {
    KvCDatabasePackageLock::Holder holder;
    QString reason;
    packageLock = KvCDatabasePackageLock::lockPackage(package, &holder, &reason);
    if (!packageLock) {
      KvError::chainError(error,
                          KvError::errorWithTitleDescription(
                              openingMergeText("_DB_MERGE_ERROR_TITLE"),
                              reason.isEmpty() ? KvCDatabasePackageLock::describeHolder(holder)
                                               : kvp::tr("_DB_LOCK_FAILED").arg(reason)));
      return false;
    }
  }
  m_resultStoreURL = QUrl::fromLocalFile(QDir(folder.toLocalFile()).filePath(copyName));
  if (!kvp::DataFolder::copyFile(m_storeAURL.toLocalFile(), m_resultStoreURL.toLocalFile())) {
    const QString reason =
        kvp::SystemError::fromErrno(errno, m_storeAURL.toLocalFile()).description();
    // Cleared so that a later attempt to open A stops at the empty URL instead of using a partial
    // copy.
    m_resultStoreURL.clear();
    KvError::chainError(
        error, KvError::errorWithTitleDescription(
                   openingMergeText("_DB_MERGE_ERROR_TITLE"),
                   QStringLiteral("The store of database A could not be copied: %1").arg(reason)));
    return false;
  }
  kvp::DataFolder::restrictToOwner(m_resultStoreURL.toLocalFile());
  return true;
}

// Releases from the top down: the user belongs to the context, and the context works on the
// coordinator. The working copy, its lock and the derived keys are left in place.
void KvCDatabaseMergeManager::closeDatabaseA() {
  m_userA = nullptr;
  m_mocA.reset();
  m_coordinatorA.reset();
}

// Same order as for A. The derived store key is kept, so B's file can still be checked with it
// after closing.
void KvCDatabaseMergeManager::closeDatabaseB() {
  m_userB = nullptr;
  m_mocB.reset();
  m_coordinatorB.reset();
}

// Asks the delegate for the key file and reads it into the side's dictionary. A database without a
// password has no key file to read: that is success with no dictionary, which
// saveKeyFileForDatabaseWithError later takes as nothing to save.
bool KvCDatabaseMergeManager::getKeyFileForDatabaseWithError(bool isA, KvErrorPtr* error) {
  std::optional<QVariantMap>& dict = isA ? m_keyFileDictionaryA : m_keyFileDictionaryB;
  dict.reset();
  if ((isA ? m_passwordA : m_passwordB).isEmpty()) return true;
  const QUrl databaseURL = isA ? m_databaseAURL : m_databaseBURL;
  const auto answer = askAndWait([this, databaseURL] {
    if (m_delegate)
      m_delegate.load()->localURLOfKeyFileForDatabaseURLForMergeManager(databaseURL, this);
    else
      fileURLAnswer(QUrl());
  });
  // No answer at all is not treated as an error here, whereas an answer with an empty URL means
  // the key file is missing and fails.
  if (!answer) return true;
  const QUrl keyFile = answer->value(QStringLiteral("fileURL")).toUrl();
  if (keyFile.isEmpty()) {
    KvError::chainError(error, KvError::errorWithTitleDescription(
                                   isA ? QStringLiteral("Missing keyfile for database A")
                                       : QStringLiteral("Missing keyfile for database B"),
                                   QString()));
    return false;
  }
  DerivedKeys& keys = isA ? m_derivedKeysA : m_derivedKeysB;
  QString password = (isA ? m_passwordA : m_passwordB).toString();
  // Clears the plain text on each of the returns below, the early one for a link included.
  const kvp::WipeOnExit wipePassword(password);
  // B's key file is held to the same rule as its store, so one reached through a link is refused.
  const std::optional<FileOfSideB> heldB =
      isA ? std::nullopt : std::make_optional<FileOfSideB>(m_databaseBURL, keyFile);
  if (heldB && !heldB->link.isEmpty()) {
    KvError::chainError(error, heldB->linkError());
    return false;
  }
  dict = KvCOpenDatabaseManager::externalKeysFileDictForKeyFileURLPasswordError(
      heldB && heldB->fd >= 0 ? heldB->url() : keyFile, password, error, &keys.keyFile);
  // The key that writes the merged key file is derived now, while the password is at hand: a
  // key file of the older form or fewer rounds gets a fresh one.
  if (dict &&
      (!keys.keyFile.isValid() || keys.keyFile.iterations() < KvKeyDerivationCost::keyFileRounds()))
    keys.keyFile = KvCFileEncryptDecrypt::SaltedKey::deriveFresh(password);
  return dict.has_value();
}

// Keeps one derived key per side and derives again only when the password differs from the last
// one tried. After a successful opening the kept key is therefore the one that fits, which
// storeOfDatabaseBIsWholeWithError relies on.
std::shared_ptr<const CryptStoreKey> KvCDatabaseMergeManager::storeKeyOfDatabase(
    bool isA, const QString& password) {
  std::shared_ptr<const CryptStoreKey>& key = (isA ? m_derivedKeysA : m_derivedKeysB).store;
  if (!key || !key->isForPassword(password)) key = CryptStoreKey::forPassword(password);
  return key;
}

// Drops the passwords but keeps the derived keys, with which the key files can still be written
// and B's store checked. Opening a side with a password has to be finished before this is called.
void KvCDatabaseMergeManager::forgetPasswords() {
  m_passwordA.clear();
  m_passwordB.clear();
  for (const DerivedKeys* keys : {&m_derivedKeysA, &m_derivedKeysB})
    if (keys->store) keys->store->forgetPassword();
}

bool KvCDatabaseMergeManager::getKeyFileForDatabaseAWithError(KvErrorPtr* error) {
  return getKeyFileForDatabaseWithError(true, error);
}

bool KvCDatabaseMergeManager::getKeyFileForDatabaseBWithError(KvErrorPtr* error) {
  return getKeyFileForDatabaseWithError(false, error);
}

// Writes the merged dictionary to a temporary key file and hands that to the delegate, which puts
// it in its place. Without a dictionary there is nothing to do, and that counts as success.
bool KvCDatabaseMergeManager::saveKeyFileForDatabaseWithError(bool isA, KvErrorPtr* error) {
  const std::optional<QVariantMap>& dict = isA ? m_keyFileDictionaryA : m_keyFileDictionaryB;
  if (!dict) return true;
  // Asks the flag and not the password, which may already have been forgotten.
  if (!(isA ? m_protectedA : m_protectedB) || !m_delegate) return false;
  // Owner-only, and removed once the delegate has taken the file.
  QTemporaryDir folder;
  if (!folder.isValid()) return false;
  kvp::DataFolder::restrictToOwner(folder.path());
  const QString path = QDir(folder.path()).filePath(KvCOpenDatabaseManager::nameForKeysFile());
  // The key read from (or derived for) the database's key file writes the merged one; the
  // password is gone by now, unless the contexts were handed over ready-made.
  DerivedKeys& keys = isA ? m_derivedKeysA : m_derivedKeysB;
  // The same limit as when the key file was read, so a key replaced there by a fresh one passes
  // here.
  const bool keptKey =
      keys.keyFile.isValid() && keys.keyFile.iterations() >= KvKeyDerivationCost::keyFileRounds();
  if (keptKey) {
    if (!KvCOpenDatabaseManager::saveKeyDataDictWithKeyToFilePathError(*dict, keys.keyFile, path,
                                                                       error))
      return false;
  } else {
    // Reached when no suitable key was kept, as after adoptContextsForBenchmark, which supplies a
    // password and a dictionary but no derived key. An empty password cannot protect the file, so
    // the save fails.
    QString password = (isA ? m_passwordA : m_passwordB).toString();
    const kvp::WipeOnExit wipePassword(password);
    if (password.isEmpty() || !KvCOpenDatabaseManager::saveKeyDataDictWithPasswordToFilePathError(
                                  *dict, password, path, error))
      return false;
  }
  const QUrl databaseURL = isA ? m_databaseAURL : m_databaseBURL;
  // Has to wait: the temporary folder and the file in it are deleted as soon as this method
  // returns.
  runOnMainThreadAndWait([this, path, databaseURL] {
    if (m_delegate)
      m_delegate.load()->saveFinalLocalKeyFileAtURLForDatabaseURLForMergeManager(
          QUrl::fromLocalFile(path), databaseURL, this);
  });
  return true;
}

bool KvCDatabaseMergeManager::saveKeyFileForDatabaseAWithError(KvErrorPtr* error) {
  return saveKeyFileForDatabaseWithError(true, error);
}

bool KvCDatabaseMergeManager::saveKeyFileForDatabaseBWithError(KvErrorPtr* error) {
  return saveKeyFileForDatabaseWithError(false, error);
}

// Puts ready-made contexts in place of the opening steps and takes over their ownership. Side A
// also receives its password and key dictionary, so its key file can be saved afterwards; for B
// just the context and user are set. During a running merge the call does nothing, and the
// contexts passed in are destroyed with the parameters.
void KvCDatabaseMergeManager::adoptContextsForBenchmark(
    std::unique_ptr<kvp::ManagedObjectContext> a, std::unique_ptr<kvp::ManagedObjectContext> b,
    bool completeDifferentDatabases, const QString& passwordA,
    const std::optional<QVariantMap>& keysA) {
  if (isMergeInProgress()) return;
  m_mocA = std::move(a);
  m_mocB = std::move(b);
  // Looked up through the members, because a and b are empty after the moves above.
  m_userA = userOfMoc(m_mocA.get());
  m_userB = userOfMoc(m_mocB.get());
  m_isMergeOfCompleteDifferentDatabases = completeDifferentDatabases;
  m_passwordA = kvp::SecureBuffer(passwordA);
  // Set by hand since the opening that normally records it was skipped; without it, saving A's key
  // file would be refused.
  m_protectedA = !passwordA.isEmpty();
  m_keyFileDictionaryA = keysA;
}
