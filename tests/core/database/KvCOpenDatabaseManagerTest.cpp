/*
 * Runs the database handle, KvCOpenDatabaseManager, against real packages in temporary folders and
 * judges the result from outside as well: through openssl, Python and a separate SQLCipher shell.
 * The typical path is to open a package, change something, save, wait for the encryption thread,
 * close, then reopen with a second handle or read the files. The fixtures build on each other: a
 * plain database, one with a password, and one with a recording application manager, while the
 * import tests have a fixture of their own with a recording factory. Order matters in nearly every
 * test: a close is refused while the encryption thread runs, and a second handle is refused while
 * the first holds the package. Results that come back from the worker thread or from timers need a
 * turn of the event loop, which is what the waits with a condition provide.
 */
#include "DatabaseTestSupport.h"

#include "KvCDatabasePackageFiles.h"
#include "KvCDatabasePackageLock.h"
#include "KvCEntityManagerFactory.h"
#include "KvCImportManagerInterface.h"
#include "KvCMainAppManagerInterface.h"
#include "KvCFileEncryptDecrypt.h"
#include "KvKeyDerivation.h"
#include "KvKeyDerivationCost.h"
#include "KvCStandardDatabase.h"
#include "../cryptstore/SqlcipherCli.h"

#include "CryptStore.h"
#include "KeyedArchiver.h"
#include "Localization.h"
#include "NotificationCenter.h"
#include "ShippedKeyDerivation.h"
#include "UndoManager.h"
#include "UserDefaults.h"
#include "Decimal.h"

#include <QtCore/QTimer>
#include <QtCore/QElapsedTimer>
#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QSysInfo>
#include <QtGui/QKeyEvent>

using dbtest::RecordingCloser;
using dbtest::RecordingWindow;

namespace {

// The titles and descriptions of an error and all its sub-errors.
QString allTexts(const KvErrorPtr& error) {
  // A null error ends here with an empty string, so callers can pass whatever they got back. For
  // an error with one sub-error the result is four lines: title and description of the error, then
  // title and description of the sub-error. Tests search this text because the telling detail may
  // sit at a nested level.
  if (!error) return QString();
  QString texts = error->title() + QLatin1Char('\n') + error->error_description();
  for (const KvErrorPtr& sub : error->subErrors()) texts += QLatin1Char('\n') + allTexts(sub);
  return texts;
}

// Gives each test its own temporary folder, which goes when the fixture is destroyed. Handles
// created as locals of a test body are destroyed before that, so they never lose their package
// while still open.
class DatabaseTest : public testing::Test {
 protected:
  // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs against an
  // invalid folder.
  void SetUp() override { ASSERT_TRUE(dir.isValid()); }
  // Computes a URL and creates nothing on disk; tests that need the folder without a database make
  // it themselves. The same name gives the same URL each time within a test, so calling it again
  // refers to the same package. The default name has spaces and a hyphen in it, which exercises
  // paths that need care when turned into URLs.
  QUrl package(const QString& name = QStringLiteral("0A1B - Household.kvdb")) const {
    return QUrl::fromLocalFile(QDir(dir.path()).filePath(name));
  }
  // Takes a path relative to the package, such as "Encrypted/AccountImages/acc.png.crypt", and
  // returns the absolute path. The file need not exist.
  QString inPackage(const QString& relative, const QUrl& url) const {
    return QDir(url.toLocalFile()).filePath(relative);
  }
  // Opens a new package headless and saves it.
  std::unique_ptr<KvCOpenDatabaseManager> createDatabase(const QUrl& url) {
    auto db = std::make_unique<KvCOpenDatabaseManager>(url);
    // Starts as true so that the check below proves the open wrote the flag, rather than that
    // nobody touched it.
    bool wrong = true;
    EXPECT_TRUE(db->openDatabaseWithPasswordClosedBecauseOfWrongPassword(QString(), &wrong));
    EXPECT_FALSE(wrong);
    KvErrorPtr error;
    // The open fills in the standard contents, and this save brings them to the disk. The error is
    // printed if the save fails; a null error prints as an empty string, since dereferencing it
    // while building the message would crash the test.
    EXPECT_TRUE(db->saveChanges(&error)) << (error ? error->description().toStdString() : "");
    // Joins the thread started by the save. Without this a caller that closes straight away would
    // be refused, so the returned handle is open, saved and idle.
    db->waitForCryptAndSyncThread();
    return db;
  }
  QTemporaryDir dir;
};

// ---- Package layout.

TEST_F(DatabaseTest, LocationsAppendTheFixedNames) {
  // The path is made up and the test creates nothing there: these functions must work out a
  // location from the URL alone, before a package exists.
  const QUrl url = QUrl::fromLocalFile("/data/X - Y.kvdb");
  const struct {
    QUrl got;
    const char* name;
  } cases[] = {
      {KvCOpenDatabaseManager::databaseStoreFileURLForDatabaseURL(url), "store.kvcryptdata"},
      {KvCOpenDatabaseManager::databaseExternalMetadataFileURLForDatabaseURL(url),
       "externalMetadata.kvmetadata"},
      {KvCOpenDatabaseManager::databaseICloudSyncIDsFileURLForDatabaseURL(url), "syncIDs.kvsync"},
      {KvCOpenDatabaseManager::databaseExchangeRateDBURLForDatabaseURL(url), "erData.kverdata"},
      {KvCOpenDatabaseManager::databaseContactImagesURLForDatabaseURL(url), "ContactImages"},
      {KvCOpenDatabaseManager::databaseCategoryImagesURLForDatabaseURL(url), "CategoryImages"},
      {KvCOpenDatabaseManager::databaseAccountImagesURLForDatabaseURL(url), "AccountImages"},
      {KvCOpenDatabaseManager::databaseEncryptedFilesURLForDatabaseURL(url), "Encrypted"},
      {KvCOpenDatabaseManager::databaseHBCIFileURLForDatabaseURL(url), "HBCI"},
      {KvCOpenDatabaseManager::databaseOFXFileURLForDatabaseURL(url), "OFX"},
      {KvCOpenDatabaseManager::databaseCSVImportFilesURLForDatabaseURL(url), "CSVImportFiles"},
      {KvCOpenDatabaseManager::databaseMediaObjectFilesURLForDatabaseURL(url), "MediaObjects"},
      {KvCOpenDatabaseManager::databaseMediaObjectThumbnailFilesURLForDatabaseURL(url),
       "ThumbnailCache"},
      {KvCOpenDatabaseManager::keyFileURLForDatabaseURL(url), "Encrypted/temp.kvk"},
  };
  // Each row is compared with the package path plus its fixed name. The last row shows that the
  // key file lives inside the Encrypted folder, so whoever deletes that folder deletes the key
  // file with it.
  for (const auto& c : cases)
    EXPECT_EQ(c.got.toLocalFile(), QStringLiteral("/data/X - Y.kvdb/") + c.name) << c.name;
  // This one returns a path instead of a URL. It follows the same pattern as other copies: the
  // path relative to the package goes under Encrypted and ".crypt" is added to the full name, so
  // "erData.kverdata" becomes "Encrypted/erData.kverdata.crypt".
  EXPECT_EQ(KvCOpenDatabaseManager::databaseEncryptedExchangeRateDBFilePathForDatabaseURL(url),
            "/data/X - Y.kvdb/Encrypted/erData.kverdata.crypt");
}

// The encrypted copy keeps the path relative to the package, subfolders included. An empty answer
// means that the path has no copy, and the rows cover each such case: a file that is already a
// copy, one outside the package, the package folder itself and an empty path. Returning a path for
// a copy would encrypt it a second time into a nested Encrypted folder.
TEST_F(DatabaseTest, EncryptedCopyPathsFollowTheMirrorRule) {
  const QUrl url = QUrl::fromLocalFile("/data/X - Y.kvdb");
  const struct {
    const char* file;
    const char* expected;
  } cases[] = {
      {"/data/X - Y.kvdb/ContactImages/4711.png",
       "/data/X - Y.kvdb/Encrypted/ContactImages/4711.png.crypt"},
      {"/data/X - Y.kvdb/erData.kverdata", "/data/X - Y.kvdb/Encrypted/erData.kverdata.crypt"},
      {"/data/X - Y.kvdb/MediaObjects/a/b.pdf",
       "/data/X - Y.kvdb/Encrypted/MediaObjects/a/b.pdf.crypt"},
      {"/data/X - Y.kvdb/Encrypted/ContactImages/4711.png.crypt", ""},  // already a copy
      {"/elsewhere/ContactImages/4711.png", ""},                        // outside the package
      {"/data/X - Y.kvdb", ""},                                         // the package itself
      {"", ""},
  };
  // Qt treats a null and an empty string as equal in a comparison, so the rows that expect ""
  // accept either.
  for (const auto& c : cases)
    EXPECT_EQ(KvCOpenDatabaseManager::encryptedFilePathForForDatabaseURL(c.file, url),
              QString(c.expected))
        << c.file;
  // Without a database URL there is no package to be inside of, so the answer is empty here too.
  EXPECT_TRUE(
      KvCOpenDatabaseManager::encryptedFilePathForForDatabaseURL("/data/X - Y.kvdb/a.png", QUrl())
          .isEmpty());
}

// One package must have one identity however it is reached, or two spellings of a path would pass
// for two databases. The reference value is itself a canonical URL, not the plain one, because the
// temporary folder may lie behind a symbolic link on some systems.
TEST_F(DatabaseTest, APackageIsIdentifiedByItsCanonicalPath) {
  const QUrl url = package();
  // The folder and the link are made first, since a link can only be resolved on the disk.
  ASSERT_TRUE(QDir().mkpath(url.toLocalFile()));
  const QString link = QDir(dir.path()).filePath("link.kvdb");
  ASSERT_TRUE(QFile::link(url.toLocalFile(), link));
  const QUrl canonical = KvCOpenDatabaseManager::canonicalDatabaseURL(url);
  EXPECT_EQ(
      KvCOpenDatabaseManager::canonicalDatabaseURL(QUrl::fromLocalFile(url.toLocalFile() + "/")),
      canonical);
  EXPECT_EQ(KvCOpenDatabaseManager::canonicalDatabaseURL(QUrl::fromLocalFile(link)), canonical);
  // No folder "sub" exists, so the file system could not follow "sub/.."; the path has to be
  // tidied as text before it is resolved.
  EXPECT_EQ(KvCOpenDatabaseManager::canonicalDatabaseURL(
                QUrl::fromLocalFile(dir.path() + "/./sub/../0A1B - Household.kvdb")),
            canonical);
  // The constructor applies the same rule, here to a link and a trailing slash together, so
  // databaseURL() can be compared directly between handles.
  KvCOpenDatabaseManager viaLink(QUrl::fromLocalFile(link + "/"));
  EXPECT_EQ(viaLink.databaseURL(), canonical);
}

// A temporary folder may hold clear data, so other accounts must not be able to look into it. Two
// calls must also give two folders, or one user of a folder could overwrite or delete what another
// put there.
TEST_F(DatabaseTest, TemporaryFoldersArePrivateAndInsideTheBaseFolder) {
  const QUrl folder = KvCOpenDatabaseManager::createTempFolder();
  ASSERT_FALSE(folder.isEmpty());
  // Cleaning the path drops a trailing slash, so that the info and the prefix comparison below
  // work on the same form as the container's path.
  const QFileInfo info(QDir::cleanPath(folder.toLocalFile()));
  EXPECT_TRUE(info.isDir());
  EXPECT_TRUE(info.absoluteFilePath().startsWith(
      QDir::cleanPath(KvCOpenDatabaseManager::tempContainerFolder().toLocalFile())));
  // Mode 0700 passes; the common 0755 would fail with all three of the tested bits set. Execute
  // permission for the group is not part of the mask.
  EXPECT_EQ(info.permissions() &
                (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::ExeOther),
            0);
  EXPECT_NE(KvCOpenDatabaseManager::createTempFolder(), folder);
}

// ---- Metadata files.

TEST_F(DatabaseTest, FirstSaveWritesTheExternalMetadataAndANewerModelIsRefused) {
  const QUrl url = package();
  auto db = createDatabase(url);
  // A static read by URL, which needs no open handle. It is the map that the loop further down
  // changes and writes back.
  const auto metadata =
      KvCOpenDatabaseManager::externalMetadataFileURLForDatabaseURLError(url, nullptr);
  ASSERT_TRUE(metadata.has_value());
  EXPECT_TRUE(metadata->value("lastModified").toDateTime().isValid());
  EXPECT_EQ(metadata->value("databaseModelVersion").toLongLong(), 3);
  EXPECT_EQ(metadata->value("lastWritingApp").toString(), QStringLiteral("Kavaro"));
  const QFileInfo file(
      KvCOpenDatabaseManager::databaseExternalMetadataFileURLForDatabaseURL(url).toLocalFile());
  EXPECT_EQ(file.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), 0);
  // The store keeps its own creator and version.
  const auto storeMetadata = CryptStore::metadataForCryptStoreAtURL(
      KvCOpenDatabaseManager::databaseStoreFileURLForDatabaseURL(url), QString(), nullptr, nullptr);
  // The two metadata sets are separate and differ on purpose: the external file names the last
  // writer as "Kavaro", the store names its creator as "Kavaro4". Both give model version 3, so a
  // change of the model has to reach both.
  ASSERT_TRUE(storeMetadata.has_value());
  EXPECT_EQ(storeMetadata->value("creatorApp").toString(), QStringLiteral("Kavaro4"));
  EXPECT_EQ(storeMetadata->value("databaseVersionKey").toLongLong(), 3);
  // The package must be free before the loop opens it with other handles, since a second handle is
  // refused while one is open.
  db->closeDatabase();

  // Version 3 is the control case: it proves that rewriting the file does no harm, so the refusal
  // of version 4 comes from the number alone.
  for (const qint64 version : {qint64(3), qint64(4)}) {
    // A copy of the metadata read earlier, so the planted file differs from the real one in a
    // single key.
    QVariantMap newer = *metadata;
    newer.insert("databaseModelVersion", version);
    ASSERT_TRUE(dbtest::writeFile(
        KvCOpenDatabaseManager::databaseExternalMetadataFileURLForDatabaseURL(url).toLocalFile(),
        kvp::KeyedArchiver::archivedDataWithRootObject(newer)));
    KvCOpenDatabaseManager reopened(url);
    KvErrorPtr error;
    // The check and the error have to agree: version 3 gives true and leaves the error null,
    // version 4 gives false and sets it. The open below must then follow the same verdict.
    EXPECT_EQ(reopened.isDatabaseMetadataCompatibel(&error), version == 3);
    EXPECT_EQ(error != nullptr, version == 4);
    EXPECT_EQ(reopened.openDatabaseWithPasswordClosedBecauseOfWrongPassword(QString(), nullptr),
              version == 3);
    reopened.closeDatabase();
  }
}

// Covers the three states of the sync IDs file. No file gives no dictionary and no error; a
// readable file gives the dictionary; an unreadable one gives no dictionary but an error. Callers
// need the error to tell "not there" from "damaged", as the missing dictionary looks the same in
// both cases.
TEST_F(DatabaseTest, SyncIDsFileIsNeverEmpty) {
  const QUrl url = package();
  ASSERT_TRUE(QDir().mkpath(url.toLocalFile()));
  KvErrorPtr error;
  EXPECT_FALSE(
      KvCOpenDatabaseManager::syncIDsDictionaryForDatabaseURLError(url, &error).has_value());
  EXPECT_EQ(error, nullptr);
  EXPECT_TRUE(KvCOpenDatabaseManager::writeSyncIDsDictionaryToDiskWithDictionaryForLocalDatabaseURL(
      QVariantMap{{"iCloud", "ID-1"}}, url));
  EXPECT_EQ(
      KvCOpenDatabaseManager::syncIDsDictionaryForDatabaseURLError(url, nullptr)->value("iCloud"),
      "ID-1");
  // An empty map removes the file instead of writing an empty one, while having no map at all, as
  // in the next call, is refused with false. The two must not be mixed up, because the first one
  // deletes what was stored.
  EXPECT_TRUE(KvCOpenDatabaseManager::writeSyncIDsDictionaryToDiskWithDictionaryForLocalDatabaseURL(
      QVariantMap(), url));
  EXPECT_FALSE(QFileInfo::exists(
      KvCOpenDatabaseManager::databaseICloudSyncIDsFileURLForDatabaseURL(url).toLocalFile()));
  EXPECT_FALSE(
      KvCOpenDatabaseManager::writeSyncIDsDictionaryToDiskWithDictionaryForLocalDatabaseURL(
          std::nullopt, url));
  // A damaged file does not stop the handle.
  ASSERT_TRUE(dbtest::writeFile(
      KvCOpenDatabaseManager::databaseICloudSyncIDsFileURLForDatabaseURL(url).toLocalFile(),
      "garbage"));
  EXPECT_FALSE(
      KvCOpenDatabaseManager::syncIDsDictionaryForDatabaseURLError(url, &error).has_value());
  EXPECT_NE(error, nullptr);
  // The constructor reads the damaged file and goes on with an empty dictionary, so a broken side
  // file does not stop the handle from being made.
  KvCOpenDatabaseManager db(url);
  EXPECT_TRUE(db.syncIDsDictionary().isEmpty());
}

// ---- Opening, standard contents, closing.

TEST_F(DatabaseTest, ANewDatabaseGetsTheStandardContentsOnce) {
  const QUrl url = package();
  {
    // The counts below are exact. Adding or removing a standard entry means changing them here,
    // and the 16 categories also appear in the reopen check, the shell queries of other tests and
    // the statistics test.
    auto db = createDatabase(url);
    kvp::ManagedObjectContext* context = db->managedObjectContext();
    EXPECT_EQ(dbtest::count(context, "User"), 1);
    EXPECT_EQ(dbtest::count(context, "Account"), 1);
    EXPECT_EQ(dbtest::count(context, "Category"), 16);
    EXPECT_EQ(dbtest::count(context, "Budget"), 1);
    EXPECT_EQ(dbtest::count(context, "Stock"), 2);
    EXPECT_EQ(dbtest::count(context, "Chart"), 3);
    EXPECT_EQ(dbtest::count(context, "Report"), 1);
    ASSERT_NE(db->currentUser(), nullptr);
    const QString currency = db->mainCurrency();
    // The length is checked and not the code, so the test does not depend on which currency the
    // database starts with.
    EXPECT_EQ(currency.size(), 3);
    // Recurring entries come a month ahead without the user setting a number first.
    EXPECT_EQ(db->currentUser()->valueForKey(QStringLiteral("future_days")).toLongLong(), 30);
    // The standard contents must not be the first thing the user can undo. A context may have no
    // undo manager at all, and that is fine as well.
    EXPECT_FALSE(context->undoManager() && context->undoManager()->canUndo());
    const auto stocks = KvCStandardDatabase::getEntityObjectsEntity(context, "Stock");
    for (kvp::ManagedObject* stock : stocks)
      EXPECT_EQ(stock->stringValue("currency"), QStringLiteral("USD"));
    // Counts the categories whose parent has the image "#car". The comparison yields 0 or 1 and is
    // added to the sum; categories without a parent are passed over.
    int underCar = 0;
    for (kvp::ManagedObject* category :
         KvCStandardDatabase::getEntityObjectsEntity(context, "Category"))
      if (kvp::ManagedObject* parent = category->relatedObject("super_category"))
        underCar += parent->stringValue("image_name") == QStringLiteral("#car");
    EXPECT_EQ(underCar, 2);
    EXPECT_TRUE(db->closeDatabase());
    EXPECT_FALSE(db->isManagedObjectContextAvailable());
  }
  // A second open must find the contents and leave them alone. If it filled the database again,
  // there would be 2 users and 32 categories.
  KvCOpenDatabaseManager reopened(url);
  ASSERT_TRUE(reopened.openDatabaseWithPasswordClosedBecauseOfWrongPassword(QString(), nullptr));
  EXPECT_EQ(dbtest::count(reopened.managedObjectContext(), "User"), 1);
  EXPECT_EQ(dbtest::count(reopened.managedObjectContext(), "Category"), 16);
  // The plain store opens with the independent shell.
  const auto shell = SqlcipherCli::run(
      KvCOpenDatabaseManager::databaseStoreFileURLForDatabaseURL(url).toLocalFile(),
      "SELECT count(*) FROM TE_Category;");
  EXPECT_EQ(shell.output.trimmed(), "16") << shell.errors.toStdString();
  // Without a password there is nothing to protect the resource keys with, so no key file may
  // appear.
  EXPECT_FALSE(
      QFileInfo::exists(KvCOpenDatabaseManager::keyFileURLForDatabaseURL(url).toLocalFile()));
}

// A package that has other content but no store has lost its data. Making a new, empty store there
// would hide the loss, so the open fails and writes nothing. The second half checks a plain file
// standing where the package folder is expected.
TEST_F(DatabaseTest, AUsedPackageWithoutItsStoreAndAFileAreRefused) {
  const QUrl used = package("used.kvdb");
  ASSERT_TRUE(QDir().mkpath(inPackage("MediaObjects", used)));
  KvCOpenDatabaseManager db(used);
  KvErrorPtr error;
  // Starts as true, so the test sees the call clear it: the store is absent, and asking the user
  // for another password would lead nowhere.
  bool wrong = true;
  EXPECT_EQ(db.managedObjectContextErrorDatabasePasswordFailedBecauseOfWrongPassword(
                &error, QString(), &wrong),
            nullptr);
  EXPECT_FALSE(wrong);
  ASSERT_NE(error, nullptr);
  // The cause is wrapped: the error handed back is a general one and the reason comes as its first
  // sub-error.
  ASSERT_FALSE(error->subErrors().isEmpty());
  EXPECT_TRUE(
      error->subErrors().first()->error_description().startsWith("Database Store not found"));
  // The refusal must not leave a store behind, or the next open would succeed with an empty
  // database.
  EXPECT_FALSE(QFileInfo::exists(
      KvCOpenDatabaseManager::databaseStoreFileURLForDatabaseURL(used).toLocalFile()));

  const QUrl file = package("file.kvdb");
  ASSERT_TRUE(dbtest::writeFile(file.toLocalFile(), "x"));
  KvCOpenDatabaseManager fileDb(file);
  EXPECT_FALSE(fileDb.openDatabaseWithPasswordClosedBecauseOfWrongPassword(QString(), nullptr));
}

TEST_F(DatabaseTest, WindowIsShownToldAboutSavesAndClosed) {
  const QUrl url = package();
  auto window = std::make_shared<RecordingWindow>();
  {
    // The handle lives in an inner scope while the window is held outside, so the window can still
    // be asked after the handle is gone that its last call was "dealloc".
    KvCOpenDatabaseManager db(url);
    db.setOpenDatabaseGuiCtrl(window);
    ASSERT_TRUE(db.openDatabaseWithPasswordClosedBecauseOfWrongPassword(QString(), nullptr));
    EXPECT_EQ(window->calls, QStringList{"show"});
    // Opening an open database runs the post-open sequence again.
    ASSERT_TRUE(db.openDatabaseWithPasswordClosedBecauseOfWrongPassword(QString(), nullptr));
    EXPECT_EQ(window->calls, (QStringList{"show", "show"}));
    // The collector is scheduled a moment after the open, so the event loop has to run first. The
    // remaining time is in milliseconds: 120000 is two minutes, with two seconds allowed for the
    // time that has already passed.
    EXPECT_TRUE(kvtest::waitUntil([&] { return db.isResourceGarbageCollectorScheduled(); }));
    EXPECT_NEAR(db.resourceGarbageCollectorRemainingTime(), 120000, 2000);
    ASSERT_TRUE(db.saveChanges(nullptr));
    EXPECT_EQ(window->messages, QStringList{kvp::tr("_SAVED")});
    db.presentError(KvError::errorWithTitleDescription("t", "d"));
    EXPECT_EQ(window->errors.size(), 1);
    // An ID that matches no account must not bring up the account view with one account.
    db.showAccountsWithSyncIDs({db.currentUser() ? "no-such-id" : ""});
    EXPECT_FALSE(window->calls.contains("showAccounts:1"));
    const auto accounts =
        KvCStandardDatabase::getEntityObjectsEntity(db.managedObjectContext(), "Account");
    const QString syncID = accounts.first()->stringValue("sync_unique_id");
    // The standard account may come without a sync ID, and then this part has nothing to look up.
    if (!syncID.isEmpty()) {
      // The same ID twice plus an unknown one counts as one account: duplicates are merged and
      // unknown IDs are dropped, which gives "showAccounts:1" and not 2 or 3.
      db.showAccountsWithSyncIDs({syncID, syncID, "nothing"});
      EXPECT_TRUE(window->calls.contains("showAccounts:1"));
    }
    // Closing is refused while the save's encryption thread runs; wait for it first.
    db.waitForCryptAndSyncThread();
    ASSERT_TRUE(db.closeDatabase());
    EXPECT_TRUE(window->calls.contains("close"));
    // Closing has to stop the timer as well, or the collector would fire for a database that is no
    // longer open.
    EXPECT_FALSE(db.isResourceGarbageCollectorScheduled());
  }
  EXPECT_EQ(window->calls.last(), "dealloc");
}

TEST_F(DatabaseTest, PinRequestsWithoutAWindowFailWithTheMissingGuiError) {
  const QUrl url = package();
  auto db = createDatabase(url);
  // The error argument goes in and comes out. What it held before the call is not lost: it ends up
  // as the sub-error of the new one, which is what the two checks on "earlier" follow.
  KvErrorPtr error = KvError::errorWithTitleDescription("earlier", "");
  EXPECT_FALSE(db->hbciPINForErrorTargetResultActionCancelActionUserInfo(db->currentUser(), &error,
                                                                         {}, {}, {}));
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->title(), "There is no GUI to ask for HBCI PIN");
  ASSERT_EQ(error->subErrors().size(), 1);
  EXPECT_EQ(error->subErrors().first()->title(), "earlier");
  // The OFX request fails the same way, here even without a user object. The error still holds the
  // result of the first request when it goes in, so just the return value is checked.
  EXPECT_FALSE(
      db->ofxPINForErrorTargetResultActionCancelActionUserInfo(nullptr, &error, {}, {}, {}));
}

// ---- Refusal to close.

TEST_F(DatabaseTest, RegisteredWindowsDecideWhetherTheDatabaseCloses) {
  // Closing takes the consent of each registered object. One refusal keeps the database open, and
  // an object that agrees but stays registered counts as a refusal too. The test goes through
  // these cases one after another on the same handle, so the registrations left by one step are
  // the starting point of the next.
  const QUrl url = package();
  auto db = createDatabase(url);
  RecordingCloser refusing(db.get(), false);
  RecordingCloser agreeing(db.get(), true);
  db->addObjectToCloseOnDatabaseClose(&refusing);
  db->addObjectToCloseOnDatabaseClose(&agreeing);
  db->addObjectToCloseOnDatabaseClose(nullptr);
  db->addObjectToCloseOnDatabaseClose(&agreeing);
  // Four registrations leave two objects: the null pointer is ignored, and the object that was
  // already there is not added again.
  EXPECT_EQ(db->objectsToCloseOnDatabaseCloseCount(), 2);
  KvErrorPtr error;
  EXPECT_FALSE(db->databaseCanBeClosedWithError(&error));
  EXPECT_EQ(refusing.asked, 1);
  EXPECT_EQ(agreeing.asked, 1);  // everyone is asked, also after a refusal
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->title(), "Unsaved");
  // The close must have no effect when it is refused: the context is still there and work can go
  // on.
  EXPECT_FALSE(db->closeDatabase());
  EXPECT_TRUE(db->isManagedObjectContextAvailable());

  db->removeObjectToCloseOnDatabaseClose(&refusing);
  // This object agrees and counts its close, but does not remove itself from the list. Taking it
  // for closed would leave a window working on a database that is gone.
  RecordingCloser stubborn(db.get(), true, /*unregisters=*/false);
  db->addObjectToCloseOnDatabaseClose(&stubborn);
  EXPECT_FALSE(db->databaseCanBeClosedWithError(nullptr));  // still registered after closing
  EXPECT_EQ(stubborn.closed, 1);
  db->removeObjectToCloseOnDatabaseClose(&stubborn);

  EXPECT_TRUE(db->databaseCanBeClosedWithError(nullptr));
  // The count covers both attempts since the refusing object was removed, so 1 means that this
  // object was closed exactly once although the first of them failed.
  EXPECT_EQ(agreeing.closed, 1);
  EXPECT_EQ(db->objectsToCloseOnDatabaseCloseCount(), 0);
  // Deleting the handle without a close must still tell the registered objects, because they hold
  // a pointer to it that is about to become invalid.
  RecordingCloser last(db.get(), true);
  db->addObjectToCloseOnDatabaseClose(&last);
  db.reset();
  EXPECT_TRUE(last.forgotten);
}

// ---- Password and key file.

class PasswordTest : public DatabaseTest {
 protected:
  // Creates a database without a password and then sets the first one, giving a null string as the
  // old password. The wait lets the thread finish its files, so callers find the encrypted copies
  // in place and can close at once. Several tests chain closeDatabase() to the call; the temporary
  // handle is then destroyed at the end of that statement, and the package is free for the next
  // one.
  std::unique_ptr<KvCOpenDatabaseManager> protectedDatabase(const QUrl& url,
                                                            const QString& password) {
    auto db = createDatabase(url);
    KvErrorPtr error;
    EXPECT_TRUE(db->setNewPasswordWithOldPasswordError(password, QString(), &error))
        << (error ? error->description().toStdString() : "");
    db->waitForCryptAndSyncThread();
    return db;
  }
};

// A key file that cannot be written (a folder stands where it goes) fails the save as the user
// sees failed saves: the window shows the write's error, and no "Saved" message claims success.
// Once the way is clear, the next save writes the key file and says so.
TEST_F(PasswordTest, AKeyFileThatCannotBeWrittenFailsTheSaveInTheWindow) {
  const QUrl url = package();
  const QString password = QStringLiteral("Schl\u00fcssel 7");
  protectedDatabase(url, password)->closeDatabase();
  auto window = std::make_shared<RecordingWindow>();
  KvCOpenDatabaseManager db(url);
  db.setOpenDatabaseGuiCtrl(window);
  ASSERT_TRUE(db.openDatabaseWithPasswordClosedBecauseOfWrongPassword(password, nullptr));
  // An open in a window may leave changes that are then saved on their own. Those have to be
  // through before the test starts, or their messages would be counted as results of the saves
  // below.
  ASSERT_TRUE(kvtest::waitUntil([&] { return !db.hasChangesToSave(); }));
  db.waitForCryptAndSyncThread();
  // Delivers what the worker thread has posted to the main thread, so that the list cleared next
  // stays clear.
  QCoreApplication::sendPostedEvents();
  ASSERT_TRUE(window->errors.isEmpty());
  window->messages.clear();

  const QString keyFile = KvCOpenDatabaseManager::keyFileURLForDatabaseURL(url).toLocalFile();
  ASSERT_TRUE(QFile::remove(keyFile));
  // Puts a folder in the key file's place. It has a subfolder in it, so it cannot be removed or
  // replaced as easily as an empty one, and writing the key file fails.
  ASSERT_TRUE(QDir().mkpath(QDir(keyFile).filePath(QStringLiteral("in the way"))));
  db.setMainCurrency(QStringLiteral("CHF"));
  db.managedObjectContext()->processPendingChanges();
  // The save itself reports success because the key file is written afterwards by the encryption
  // thread. That is why the failure has to be looked for in the window and not in this return
  // value.
  ASSERT_TRUE(db.saveChanges(nullptr));  // the store itself is written
  db.waitForCryptAndSyncThread();
  // The error comes from the worker and is shown by the main thread, so the event loop must run
  // until it arrives. Joining the thread alone is not enough.
  ASSERT_TRUE(kvtest::waitUntil([&] { return !window->errors.isEmpty(); }))
      << "a key file that was not written went unreported";
  EXPECT_EQ(window->errors.size(), 1);
  EXPECT_TRUE(window->messages.isEmpty()) << "the failed save was announced as saved";

  // With the folder gone the next save can write the key file. The second currency gives this save
  // a change of its own to write.
  ASSERT_TRUE(QDir(keyFile).removeRecursively());
  db.setMainCurrency(QStringLiteral("NOK"));
  db.managedObjectContext()->processPendingChanges();
  ASSERT_TRUE(db.saveChanges(nullptr));
  db.waitForCryptAndSyncThread();
  EXPECT_TRUE(kvtest::waitUntil([&] { return !window->messages.isEmpty(); }));
  EXPECT_EQ(window->messages, QStringList{kvp::tr("_SAVED")});
  // Still the one error of the failed save: the successful one adds nothing.
  EXPECT_EQ(window->errors.size(), 1);
  EXPECT_EQ(dbtest::keyFileThroughOpenssl(keyFile, password), *db.keysDict());
  db.closeDatabase();
}

TEST_F(PasswordTest, AFirstPasswordKeysTheStoreAndWritesAKeyFileTheToolsRead) {
  const QUrl url = package();
  // The picture is there before the password is set, so the test covers files that existed earlier
  // and were never registered for encryption.
  ASSERT_TRUE(dbtest::writeFile(inPackage("AccountImages/acc.png", url), "account picture"));
  int posted = 0;
  // A null sender means that the notification is counted from whichever object posts it. The
  // observer is removed as soon as the password is set, since its lambda refers to a local
  // variable of this test.
  const auto token = kvp::NotificationCenter::defaultCenter().addObserver(
      KvCOpenDatabaseManager::kDatabasePasswordChangedNotification, nullptr,
      [&](const kvp::Notification&) { ++posted; });
  // The password has a letter outside ASCII, which takes two bytes in UTF-8. The handle, openssl
  // and the SQLCipher shell must all turn it into the same bytes, or the outside tools could not
  // read the files.
  auto db = protectedDatabase(url, QString::fromUtf8("G\xc3\xa9heim 1"));
  kvp::NotificationCenter::defaultCenter().removeObserver(token);
  EXPECT_EQ(posted, 1);
  EXPECT_TRUE(db->isPasswordProtected());

  const QString keyFile = KvCOpenDatabaseManager::keyFileURLForDatabaseURL(url).toLocalFile();
  ASSERT_TRUE(QFileInfo::exists(keyFile));
  EXPECT_EQ(QFileInfo(keyFile).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
            0);
  const QVariantMap viaOpenssl =
      dbtest::keyFileThroughOpenssl(keyFile, QString::fromUtf8("G\xc3\xa9heim 1"));
  // A QVariantMap keeps its keys sorted, so the list can be compared in a fixed order. These seven
  // names are the full set of resource types; a new type means a change here and wherever the
  // tests expect a size of 7.
  EXPECT_EQ(QStringList(viaOpenssl.keys()),
            (QStringList{"AccountImages", "CategoryImages", "ContactImages", "ExchangeRateDB",
                         "HBCI", "MediaFiles", "Others"}));
  EXPECT_EQ(viaOpenssl, *db->keysDict());
  // A set drops equal values, so a size of 7 proves that no two resource types share a password.
  QSet<QString> distinct;
  for (const QVariant& value : viaOpenssl) distinct.insert(value.toString());
  EXPECT_EQ(distinct.size(), 7);
  EXPECT_EQ(db->passwordForResourceType("MediaFiles"), viaOpenssl.value("MediaFiles").toString());

  // Existing resource files got their encrypted copies with the per-resource password.
  const QString copy = inPackage("Encrypted/AccountImages/acc.png.crypt", url);
  ASSERT_TRUE(QFileInfo::exists(copy));
  // The copy opens with the password of its resource type, not with the database password. This is
  // what lets the database password change without touching the copies.
  const QByteArray clear = KvCFileEncryptDecrypt().decryptDataWithPasswordError(
      dbtest::readFile(copy), db->passwordForResourceType("AccountImages"));
  EXPECT_EQ(clear, QByteArray("account picture"));

  const QString store =
      KvCOpenDatabaseManager::databaseStoreFileURLForDatabaseURL(url).toLocalFile();
  // The handle must let go of the store before another program opens it.
  db->closeDatabase();
  EXPECT_EQ(SqlcipherCli::run(store, "SELECT count(*) FROM TE_Category;",
                              QString::fromUtf8("G\xc3\xa9heim 1"))
                .output.trimmed(),
            "16");
  // The reverse check: without the password the shell must not get the count. Otherwise the query
  // above would also pass on a store that was never encrypted.
  EXPECT_NE(SqlcipherCli::run(store, "SELECT count(*) FROM TE_Category;").output.trimmed(), "16");
}

TEST_F(PasswordTest, WrongPasswordsAreRefusedAndTheRightOneOpensHeadless) {
  const QUrl url = package();
  protectedDatabase(url, "first")->closeDatabase();
  const QByteArray before = dbtest::readFile(
      KvCOpenDatabaseManager::databaseStoreFileURLForDatabaseURL(url).toLocalFile());
  // A null and an empty password are tried next to a wrong one, because a caller may pass either
  // when the user types nothing. All three must be reported as a wrong password, so that the user
  // is asked again.
  for (const QString& attempt : {QStringLiteral("wrong"), QString(), QStringLiteral("")}) {
    KvCOpenDatabaseManager db(url);
    // Starts as false this time, so that the test sees the refusal set it.
    bool wrong = false;
    EXPECT_FALSE(db.openDatabaseWithPasswordClosedBecauseOfWrongPassword(attempt, &wrong));
    EXPECT_TRUE(wrong) << attempt.toStdString();
    EXPECT_FALSE(db.isManagedObjectContextAvailable());
  }
  // A refused open must not write to the store: the bytes are the same as before the three
  // attempts.
  EXPECT_EQ(dbtest::readFile(
                KvCOpenDatabaseManager::databaseStoreFileURLForDatabaseURL(url).toLocalFile()),
            before);
  KvCOpenDatabaseManager db(url);
  ASSERT_TRUE(db.openDatabaseWithPasswordClosedBecauseOfWrongPassword("first", nullptr));
  EXPECT_EQ(db.cachedDatabasePassword(), "first");
  EXPECT_EQ(db.keysDict()->size(), 7);
}

// The database password protects the key file, and the key file holds the resource passwords.
// Changing the first therefore just needs a new key file, and the resource passwords stay the
// same. If they changed, the existing encrypted copies could no longer be read with them.
TEST_F(PasswordTest, ChangingThePasswordKeepsTheResourcePasswords) {
  const QUrl url = package();
  auto db = protectedDatabase(url, "old");
  const QVariantMap keys = *db->keysDict();
  KvErrorPtr error;
  EXPECT_FALSE(db->setNewPasswordWithOldPasswordError("new", "not the old", &error));
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->title(), kvp::tr("_WRONG_PASSWORD"));
  // An empty string is not a null string here: an empty new password is refused, while a null one,
  // used in the next test, removes the password. Treating both alike would strip the protection
  // from a database when a field was merely left blank.
  EXPECT_FALSE(
      db->setNewPasswordWithOldPasswordError("", "old", nullptr));  // refused without an error
  ASSERT_TRUE(db->setNewPasswordWithOldPasswordError("new", "old", nullptr));
  db->waitForCryptAndSyncThread();
  const QString keyFile = KvCOpenDatabaseManager::keyFileURLForDatabaseURL(url).toLocalFile();
  EXPECT_EQ(dbtest::keyFileThroughOpenssl(keyFile, "new"), keys);
  // The helper gives an empty map when it cannot read the file, so this shows that the old
  // password no longer opens it.
  EXPECT_TRUE(dbtest::keyFileThroughOpenssl(keyFile, "old").isEmpty());
  db->closeDatabase();

  KvCOpenDatabaseManager reopened(url);
  bool wrong = false;
  // The store has been re-keyed as well, not just the key file, so the old password fails at the
  // open.
  EXPECT_FALSE(reopened.openDatabaseWithPasswordClosedBecauseOfWrongPassword("old", &wrong));
  EXPECT_TRUE(wrong);
  ASSERT_TRUE(reopened.openDatabaseWithPasswordClosedBecauseOfWrongPassword("new", nullptr));
  EXPECT_EQ(*reopened.keysDict(), keys);
}

TEST_F(PasswordTest, RemovingThePasswordLeavesClearFilesAndNoMirror) {
  const QUrl url = package();
  ASSERT_TRUE(dbtest::writeFile(inPackage("ContactImages/c.png", url), "contact"));
  auto db = protectedDatabase(url, "secret");
  ASSERT_TRUE(QFileInfo::exists(inPackage("Encrypted/ContactImages/c.png.crypt", url)));
  // Removing the password has to bring back files that exist only as encrypted copies before the
  // copies are deleted. Done in the other order, this picture would be lost.
  QFile::remove(inPackage("ContactImages/c.png", url));  // only the copy is left
  // A null new password means "no password from now on".
  ASSERT_TRUE(db->setNewPasswordWithOldPasswordError(QString(), "secret", nullptr));
  EXPECT_FALSE(db->isPasswordProtected());
  EXPECT_TRUE(db->passwordForResourceType("ContactImages").isEmpty());
  EXPECT_EQ(dbtest::readFile(inPackage("ContactImages/c.png", url)), QByteArray("contact"));
  // The whole folder goes, and the key file inside it, so no leftover suggests that the database
  // is still protected.
  EXPECT_FALSE(QFileInfo::exists(inPackage("Encrypted", url)));
  db->closeDatabase();
  EXPECT_EQ(SqlcipherCli::run(
                KvCOpenDatabaseManager::databaseStoreFileURLForDatabaseURL(url).toLocalFile(),
                "SELECT count(*) FROM TE_User;")
                .output.trimmed(),
            "1");
  KvCOpenDatabaseManager reopened(url);
  EXPECT_TRUE(reopened.openDatabaseWithPasswordClosedBecauseOfWrongPassword(QString(), nullptr));
}

// A handle whose context saves can be made to fail.
class FailingSaveDatabase : public KvCOpenDatabaseManager {
 public:
  using KvCOpenDatabaseManager::KvCOpenDatabaseManager;
  // Off at first, so that the open can do its own saves; the test turns it on right before the
  // step that has to fail.
  bool failSaves = false;

 protected:
  // Replaces the one step that writes the context, so that the rest of a password change runs as
  // usual up to this point. The error pointer may be null and is then left alone. With the flag
  // off the call goes on to the real save.
  bool saveManagedObjectContext(kvp::StoreError* error) override {
    if (failSaves) {
      if (error) *error = kvp::StoreError::withDescription("disk full");
      return false;
    }
    return KvCOpenDatabaseManager::saveManagedObjectContext(error);
  }
};

TEST_F(PasswordTest, AFailedSaveAfterReKeyingNeverLocksTheUserOut) {
  // Both starting points are tried, since the way back differs: one returns to the old password,
  // the other to none at all, which is a null string.
  for (const bool hadPassword : {false, true}) {
    const QUrl url = package(hadPassword ? "had.kvdb" : "none.kvdb");
    {
      auto db = createDatabase(url);
      if (hadPassword) {
        ASSERT_TRUE(db->setNewPasswordWithOldPasswordError("old", QString(), nullptr));
      }
      db->waitForCryptAndSyncThread();
      EXPECT_TRUE(db->closeDatabase());
    }
    const QString old = hadPassword ? QStringLiteral("old") : QString();
    {
      FailingSaveDatabase db(url);
      ASSERT_TRUE(db.openDatabaseWithPasswordClosedBecauseOfWrongPassword(old, nullptr));
      db.failSaves = true;
      KvErrorPtr error;
      // By the time the save fails, the store has been given the new key, and this must be undone.
      // The call returns false with an error, and the cached password is the old one again, so
      // that the handle and the file agree.
      EXPECT_FALSE(db.setNewPasswordWithOldPasswordError("new", old, &error));
      EXPECT_NE(error, nullptr);
      EXPECT_EQ(db.cachedDatabasePassword(), old);
      // The save works again from here on, so that the end of the test does not run into the
      // planted failure.
      db.failSaves = false;
      db.waitForCryptAndSyncThread();
      // Closes without saving and without a cloud sync. A save at this point could put right what
      // the failed change left behind, and the reopen below would then prove nothing.
      db.closeManagedObjectContextWithSaveWithCloudSync(false, false);
    }
    KvCOpenDatabaseManager withOld(url);
    // The proof is a fresh handle: the old password, or none, still opens the file on the disk.
    EXPECT_TRUE(withOld.openDatabaseWithPasswordClosedBecauseOfWrongPassword(old, nullptr))
        << hadPassword;
    EXPECT_EQ(withOld.isPasswordProtected(), hadPassword);
  }
}

// A handle whose store does not open again after a password change commits: a folder where the
// store's rollback journal goes, made just before the commit, makes every read fail.
class NotReopeningDatabase : public KvCOpenDatabaseManager {
 public:
  using KvCOpenDatabaseManager::KvCOpenDatabaseManager;
  // SQLite looks for the rollback journal next to the database, under the same name with
  // "-journal" added.
  QString obstacle() const { return databaseStoreFileURL().toLocalFile() + "-journal"; }

 protected:
  void passwordChangeReached(PasswordChangeMoment moment) override {
    // CopyWritten is the last point before the new file takes the old one's place. A folder made
    // earlier would stop the change itself and not the reopening after it. The subfolder keeps the
    // obstacle from being removed like an empty folder.
    if (moment == PasswordChangeMoment::CopyWritten) QDir().mkpath(obstacle() + "/x");
  }
};

// Once the new file is committed the old password opens nothing: whether or not the database
// had a password, the new one stays in use, the key file written for it stays, and the user is
// told that the new password applies.
TEST_F(PasswordTest, ACommittedChangeThatDoesNotReopenKeepsTheNewPassword) {
  // The counterpart of the test with a failed save: there the way back is still open and the old
  // password stays, here the file has been exchanged and going back would lock the user out.
  for (const bool hadPassword : {false, true}) {
    SCOPED_TRACE(hadPassword ? "had a password" : "had none");
    const QUrl url = package(hadPassword ? "had.kvdb" : "none.kvdb");
    const QString old = hadPassword ? QStringLiteral("old") : QString();
    {
      auto db = createDatabase(url);
      if (hadPassword) ASSERT_TRUE(db->setNewPasswordWithOldPasswordError(old, QString(), nullptr));
      db->waitForCryptAndSyncThread();
      EXPECT_TRUE(db->closeDatabase());
    }
    {
      NotReopeningDatabase db(url);
      ASSERT_TRUE(db.openDatabaseWithPasswordClosedBecauseOfWrongPassword(old, nullptr));
      KvErrorPtr error;
      EXPECT_FALSE(db.setNewPasswordWithOldPasswordError("new", old, &error));
      ASSERT_NE(error, nullptr);
      // The return value is false, though the password has changed. The error is therefore the one
      // way for the user to learn which password to use next time, so its title and its text are
      // both checked.
      EXPECT_EQ(error->title(), kvp::tr("_DB_PASSWORD_CHANGED"));
      EXPECT_TRUE(error->description().contains(kvp::tr("_DB_PASSWORD_CHANGED_NOT_REOPENED")))
          << error->description().toStdString();
      // The handle must keep the new password: it is the one that fits the file on the disk.
      EXPECT_EQ(db.cachedDatabasePassword(), "new");
      EXPECT_TRUE(
          QFileInfo::exists(KvCOpenDatabaseManager::keyFileURLForDatabaseURL(url).toLocalFile()));
      // The obstacle has to go before the handles below open the store, or they would fail for the
      // same reason.
      ASSERT_TRUE(QDir(db.obstacle()).removeRecursively());
      db.waitForCryptAndSyncThread();
      db.closeManagedObjectContextWithSaveWithCloudSync(false, false);
    }
    // Applies only to the case that had a password: the old one must now be reported as wrong, not
    // as some other failure.
    if (hadPassword) {
      KvCOpenDatabaseManager withOld(url);
      bool wrong = false;
      EXPECT_FALSE(withOld.openDatabaseWithPasswordClosedBecauseOfWrongPassword(old, &wrong));
      EXPECT_TRUE(wrong);
      withOld.closeDatabase();
    }
    KvCOpenDatabaseManager withNew(url);
    EXPECT_TRUE(withNew.openDatabaseWithPasswordClosedBecauseOfWrongPassword("new", nullptr));
    EXPECT_TRUE(withNew.isPasswordProtected());
    // The key file written during the change must be readable with the new password, or the
    // encrypted copies could not be opened any more.
    ASSERT_TRUE(withNew.keysDict().has_value());
  }
}

// Without a database manager to count with, wrong passwords are refused and nothing blocks;
// the right one is still taken.
TEST_F(PasswordTest, RepeatedWrongPasswordsNeverBlockTheCaller) {
  const QUrl url = package();
  protectedDatabase(url, "pw")->closeDatabase();
  KvCOpenDatabaseManager db(url);
  ASSERT_TRUE(db.openDatabaseWithPasswordClosedBecauseOfWrongPassword("pw", nullptr));
  // Times the six attempts together: a delay of even 200 ms for each of them would go over the
  // limit of one second.
  QElapsedTimer clock;
  clock.start();
  for (int i = 0; i < 6; ++i) EXPECT_FALSE(db.isDatabasePasswordCorrect("nope"));
  EXPECT_LT(clock.elapsed(), 1000);
  EXPECT_EQ(db.secondsBeforeNextPasswordTry(), 0);
  EXPECT_TRUE(db.isDatabasePasswordCorrect("pw"));
}

// Follows key data through its static functions, without opening a database. Filling adds the
// types that are not there and keeps the others; reading tells a wrong password, an empty password
// and a damaged content apart.
TEST_F(PasswordTest, KeyFileGainsMissingTypesAndDamagedFilesAreErrors) {
  const QUrl url = package();
  ASSERT_TRUE(QDir().mkpath(url.toLocalFile()));
  QVariantMap partial{{"Others", "a"}, {"AccountImages", "b"}};
  ASSERT_TRUE(KvCOpenDatabaseManager::saveKeyDataDictWithPasswordForDatabaseURLError(partial, "pw",
                                                                                     url, nullptr));
  bool added = false;
  // Two of the seven types are given, so five are added. "Others" keeps its value "a", since
  // replacing it would make the files encrypted with it unreadable.
  ASSERT_TRUE(KvCOpenDatabaseManager::fillKeyDataDictWithMissingDataInfosAdded(&partial, &added));
  EXPECT_TRUE(added);
  EXPECT_EQ(partial.size(), 7);
  EXPECT_EQ(partial.value("Others"), "a");
  // The flag is still true from the first call, so this also shows that it is written when nothing
  // is added. Callers use it to decide whether the key file needs to be saved again.
  ASSERT_TRUE(KvCOpenDatabaseManager::fillKeyDataDictWithMissingDataInfosAdded(&partial, &added));
  EXPECT_FALSE(added);
  EXPECT_FALSE(KvCOpenDatabaseManager::fillKeyDataDictWithMissingDataInfosAdded(nullptr, &added));

  KvErrorPtr error;
  EXPECT_FALSE(KvCOpenDatabaseManager::externalKeysFileDictForDatabaseURLPasswordError(url, "other",
                                                                                       &error));
  EXPECT_NE(error, nullptr);
  error.reset();
  // An empty password gives no dictionary and no error: there is nothing to read the file with,
  // which is not a failure. The error is reset first, or the one from the wrong password would
  // still be there.
  EXPECT_FALSE(
      KvCOpenDatabaseManager::externalKeysFileDictForDatabaseURLPasswordError(url, "", &error));
  EXPECT_EQ(error, nullptr);
  // Encrypted with the right password, but the content is no archive. Decryption succeeds here and
  // the reading after it fails, which has to be reported as an error as well.
  const QByteArray notAnArchive =
      KvCFileEncryptDecrypt().encryptDataWithPasswordError("junk", "pw");
  ASSERT_TRUE(dbtest::writeFile(KvCOpenDatabaseManager::keyFileURLForDatabaseURL(url).toLocalFile(),
                                notAnArchive));
  EXPECT_FALSE(
      KvCOpenDatabaseManager::externalKeysFileDictForDatabaseURLPasswordError(url, "pw", &error));
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->title(), kvp::tr("_ERROR"));
}

TEST_F(PasswordTest, AnOpenExtendsAKeyFileThatLacksATypeAndWritesItAgain) {
  const QUrl url = package();
  protectedDatabase(url, "pw")->closeDatabase();
  const QUrl keyFile = KvCOpenDatabaseManager::keyFileURLForDatabaseURL(url);
  QVariantMap keys = *KvCOpenDatabaseManager::externalKeysFileDictForKeyFileURLPasswordError(
      keyFile, "pw", nullptr);
  // take() removes the entry and returns its value, so the file written next has six types while
  // the lost password is kept for comparison.
  const QString media = keys.take("MediaFiles").toString();
  ASSERT_TRUE(KvCOpenDatabaseManager::saveKeyDataDictWithPasswordToFilePathError(
      keys, "pw", keyFile.toLocalFile(), nullptr));
  KvCOpenDatabaseManager db(url);
  ASSERT_TRUE(db.openDatabaseWithPasswordClosedBecauseOfWrongPassword("pw", nullptr));
  // Read while the handle is still open and before the test has saved anything, so it was the open
  // that wrote the file.
  const QVariantMap onDisk = dbtest::keyFileThroughOpenssl(keyFile.toLocalFile(), "pw");
  EXPECT_EQ(onDisk.size(), 7);
  EXPECT_FALSE(onDisk.value("MediaFiles").toString().isEmpty());
  // The replacement is a new random-looking value and not the former one, which nobody can know
  // any more, while the types that were present keep theirs.
  EXPECT_NE(onDisk.value("MediaFiles").toString(), media);
  EXPECT_EQ(onDisk.value("Others"), keys.value("Others"));
}

// The form of a key file as the independent reader sees it: "salted <count>" or "older".
static QString keyFileForm(const QString& keyFile) {
  // Asks a separate Python script, so that the form is not judged by the code that wrote it. If
  // the script cannot run or takes longer than a minute, the output is empty or incomplete and the
  // comparison in the test fails.
  QProcess process;
  process.start(QStringLiteral("/usr/bin/python3"),
                {kvtest::fixturePath(QStringLiteral("check_key_file.py")), QStringLiteral("--form"),
                 keyFile, QStringLiteral("-")});
  process.waitForFinished(60000);
  return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

TEST_F(PasswordTest, KeyFilesAreSaltedAndAnOlderOneIsWrittenAgainAtTheNextOpen) {
  // The shipped count, not the test run's cheap one.
  const ShippedKeyDerivation shipped;
  const QUrl url = package();
  protectedDatabase(url, "pw")->closeDatabase();
  const QString keyFile = KvCOpenDatabaseManager::keyFileURLForDatabaseURL(url).toLocalFile();
  // Every key file written now derives its key slowly, from a salt of its own.
  EXPECT_EQ(keyFileForm(keyFile), "salted 600000");
  const QVariantMap keys = dbtest::keyFileThroughOpenssl(keyFile, "pw");
  ASSERT_EQ(keys.size(), 7);
  const QByteArray first = dbtest::readFile(keyFile);
  // Writes the same keys with the same password once more, to show that the salt is drawn anew for
  // each such call.
  ASSERT_TRUE(KvCOpenDatabaseManager::saveKeyDataDictWithPasswordToFilePathError(keys, "pw",
                                                                                 keyFile, nullptr));
  // Layout of the salted form as the tests rely on it: five leading bytes, then the count in four
  // bytes (5 to 8), then the salt in sixteen (9 to 24). Hence mid(9, 16) is the salt alone.
  EXPECT_NE(dbtest::readFile(keyFile).mid(9, 16), first.mid(9, 16));

  // A key file of an earlier version (the older form) still opens the database ...
  ASSERT_TRUE(
      dbtest::writeFile(keyFile, KvCFileEncryptDecrypt().encryptDataWithPasswordError(
                                     kvp::KeyedArchiver::archivedDataWithRootObject(keys), "pw")));
  // Makes sure that the planted file really has the older form; otherwise the rewriting checked
  // below would not be tested at all.
  ASSERT_EQ(keyFileForm(keyFile), "older");
  ASSERT_EQ(dbtest::keyFileThroughOpenssl(keyFile, "pw"), keys);
  KvCOpenDatabaseManager db(url);
  ASSERT_TRUE(db.openDatabaseWithPasswordClosedBecauseOfWrongPassword("pw", nullptr));
  EXPECT_EQ(*db.keysDict(), keys);
  // ... and is written again in the salted form, with the same keys.
  EXPECT_EQ(keyFileForm(keyFile), "salted 600000");
  EXPECT_EQ(dbtest::keyFileThroughOpenssl(keyFile, "pw"), keys);
  KvErrorPtr error;
  // The wrong password must be noticed in the salted form too, and be reported with an error
  // instead of wrong keys.
  EXPECT_FALSE(KvCOpenDatabaseManager::externalKeysFileDictForKeyFileURLPasswordError(
      QUrl::fromLocalFile(keyFile), "wrong", &error));
  ASSERT_NE(error, nullptr);
}

// Each secret of a database is derived once per open: the store's key (the migration check, the
// metadata read and the store share it) and the key file's. Edits and saves derive nothing and
// leave the key file as it is; a password change derives the new password's keys once each,
// with a fresh salt for the key file.
TEST_F(PasswordTest, AnOpenDerivesEachKeyOnceAndEditsAndSavesDeriveNone) {
  const QUrl url = package();
  protectedDatabase(url, "pw")->closeDatabase();
  const QString keyFile = KvCOpenDatabaseManager::keyFileURLForDatabaseURL(url).toLocalFile();
  const QVariantMap keys = dbtest::keyFileThroughOpenssl(keyFile, "pw");
  ASSERT_EQ(keys.size(), 7);

  // The counter is shared by the whole process and only differences mean anything, so each step
  // notes its value before and subtracts it afterwards.
  const auto since = [](quint64 before) { return KvKeyDerivation::count() - before; };

  KvCOpenDatabaseManager db(url);
  quint64 before = KvKeyDerivation::count();
  ASSERT_TRUE(db.openDatabaseWithPasswordClosedBecauseOfWrongPassword("pw", nullptr));
  // One derivation for the store and one for the key file. A third would mean that one of the
  // steps of the open does not use the key that is already there, and the user would wait longer
  // for it.
  EXPECT_EQ(since(before), 2u) << "open";
  EXPECT_EQ(*db.keysDict(), keys);

  const QByteArray keyFileBytes = dbtest::readFile(keyFile);
  before = KvKeyDerivation::count();
  for (int edit = 0; edit < 3; ++edit) {
    db.currentUser()->setValueForKey(QStringLiteral("Name %1").arg(edit), QStringLiteral("name"));
    KvErrorPtr error;
    ASSERT_TRUE(db.saveChanges(&error)) << (error ? error->description().toStdString() : "");
    db.waitForCryptAndSyncThread();
  }
  EXPECT_EQ(since(before), 0u) << "edits and saves";
  // Compared byte for byte, so the saves did not even write the file again with the same content.
  EXPECT_EQ(dbtest::readFile(keyFile), keyFileBytes);

  // A key file changed on the disk is written again at the next save, with the kept key.
  ASSERT_TRUE(dbtest::writeFile(keyFile, "damaged"));
  KvErrorPtr error;
  db.currentUser()->setValueForKey(QStringLiteral("Name 4"), QStringLiteral("name"));
  ASSERT_TRUE(db.saveChanges(&error));
  db.waitForCryptAndSyncThread();
  // The starting value was taken before the three edits, so this zero covers the edits and the
  // rewriting together.
  EXPECT_EQ(since(before), 0u) << "rewrite with the kept key";
  // The first 25 bytes are the five leading ones, the four of the count and the sixteen of the
  // salt. They must be the same as before, because a key that is kept fits only the salt and count
  // it was derived with. The rest is compared by content, in the next line.
  EXPECT_EQ(dbtest::readFile(keyFile).left(25), keyFileBytes.left(25));
  EXPECT_EQ(dbtest::keyFileThroughOpenssl(keyFile, "pw"), keys);

  before = KvKeyDerivation::count();
  ASSERT_TRUE(db.setNewPasswordWithOldPasswordError("pw2", "pw", &error))
      << (error ? error->description().toStdString() : "");
  db.waitForCryptAndSyncThread();
  // Again one for the store and one for the key file. Checking the old password costs no further
  // derivation.
  EXPECT_EQ(since(before), 2u) << "password change";
  EXPECT_NE(dbtest::readFile(keyFile).mid(9, 16), keyFileBytes.mid(9, 16));
  EXPECT_EQ(dbtest::keyFileThroughOpenssl(keyFile, "pw2"), keys);
  before = KvKeyDerivation::count();
  db.currentUser()->setValueForKey(QStringLiteral("Name 5"), QStringLiteral("name"));
  ASSERT_TRUE(db.saveChanges(&error));
  db.waitForCryptAndSyncThread();
  db.closeDatabase();
  // The keys of the new password are kept in the same way as those of the first one, so neither
  // the save nor the close has to derive them again.
  EXPECT_EQ(since(before), 0u) << "save and close after the change";

  KvCOpenDatabaseManager reopened(url);
  before = KvKeyDerivation::count();
  ASSERT_TRUE(reopened.openDatabaseWithPasswordClosedBecauseOfWrongPassword("pw2", nullptr));
  EXPECT_EQ(since(before), 2u) << "open after the change";
}

// At an open with the right password, a key file derived with fewer rounds than files are written
// with now is written again: a fresh salt, the current count, the same keys (read back with
// Python's PBKDF2). Files of the current count or more are kept byte for byte; a file asking for
// more than the bound is refused without a derivation and left as it is.
TEST_F(PasswordTest, AnOpenRaisesAKeyFileOfFewerRoundsAndRefusesOneOfTooMany) {
  const QUrl url = package();
  protectedDatabase(url, "pw")->closeDatabase();
  const QString keyFile = KvCOpenDatabaseManager::keyFileURLForDatabaseURL(url).toLocalFile();
  const QVariantMap keys = dbtest::keyFileThroughOpenssl(keyFile, "pw");
  ASSERT_EQ(keys.size(), 7);
  const QByteArray archive = kvp::KeyedArchiver::archivedDataWithRootObject(keys);
  // Sixteen readable bytes, the length of a real salt. A planted salt that is known in advance
  // makes it easy to see whether a rewritten file got a fresh one.
  const QByteArray plantedSalt("0123456789abcdef");
  // The count of this test run, taken before any row switches to the shipped one. The first four
  // rows are built around it: far below, just below, equal and three times as much.
  const int current = KvKeyDerivationCost::keyFileRounds();
  struct Row {
    int rounds;
    bool shipped;  // the shipped program opens it (a cheap build's database)
    bool rewritten;
  } rows[] = {{1, false, true},
              {current - 1, false, true},
              {current, false, false},
              {3 * current, false, false},
              {KvKeyDerivationCost::kCheapKeyFileRounds, true, true},
              {KvKeyDerivationCost::kKeyFileRounds, true, false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.rounds << (row.shipped ? " shipped" : ""));
    // The object switches the derivation to the shipped cost for as long as it exists. It is made
    // for each row that needs it and goes at the end of that row, so the next one starts with the
    // test's own count again.
    std::optional<ShippedKeyDerivation> shipped;
    if (row.shipped) shipped.emplace();
    // Asked after the switch above, since the answer depends on it: a file written in a shipped
    // row has to carry the shipped count.
    const int expectedRounds = KvKeyDerivationCost::keyFileRounds();
    const auto key = KvCFileEncryptDecrypt::SaltedKey::derive("pw", plantedSalt, row.rounds);
    const QByteArray planted = KvCFileEncryptDecrypt().encryptSaltedDataWithKey(archive, key);
    ASSERT_TRUE(dbtest::writeFile(keyFile, planted));
    ASSERT_EQ(keyFileForm(keyFile), QStringLiteral("salted %1").arg(row.rounds));
    {
      // The handle is closed in its own scope, so the file read afterwards is what remains after a
      // complete open and close.
      KvCOpenDatabaseManager db(url);
      ASSERT_TRUE(db.openDatabaseWithPasswordClosedBecauseOfWrongPassword("pw", nullptr));
      EXPECT_EQ(*db.keysDict(), keys);
      db.closeDatabase();
    }
    const QByteArray after = dbtest::readFile(keyFile);
    // Equal or higher counts keep the file as it was. Writing a file of three times the rounds
    // again would lower its cost.
    if (!row.rewritten) {
      EXPECT_EQ(after, planted);
      continue;
    }
    EXPECT_EQ(keyFileForm(keyFile), QStringLiteral("salted %1").arg(expectedRounds));
    EXPECT_NE(after.mid(9, 16), plantedSalt);
    EXPECT_EQ(dbtest::keyFileThroughOpenssl(keyFile, "pw"), keys);
  }

  // 20,000,000 rounds: a clear error, no derivation, the file untouched.
  const quint32 planted = 20000000;
  QByteArray tooMany = dbtest::readFile(keyFile);
  // Writes the count into bytes 5 to 8, highest byte first. 20000000 is 0x01312d00, so the shifts
  // by 24, 16, 8 and 0 give 01, 31, 2d and 00. The rest of the file stays valid, so the refusal
  // can only come from the count.
  for (int i = 0; i < 4; ++i) tooMany[5 + i] = char((planted >> (24 - 8 * i)) & 0xff);
  ASSERT_TRUE(dbtest::writeFile(keyFile, tooMany));
  const quint64 before = KvKeyDerivation::count();
  KvErrorPtr error;
  EXPECT_FALSE(KvCOpenDatabaseManager::externalKeysFileDictForKeyFileURLPasswordError(
      QUrl::fromLocalFile(keyFile), "pw", &error));
  // The bound has to be checked before deriving. A file could otherwise make the program compute
  // for a very long time just by stating a large number.
  EXPECT_EQ(KvKeyDerivation::count(), before);
  ASSERT_NE(error, nullptr);
  // The number is looked for in the form of the user's locale, with its group separators, as the
  // message shows it.
  EXPECT_TRUE(allTexts(error).contains(QLocale().toString(20000000)))
      << allTexts(error).toStdString();
  {
    KvCOpenDatabaseManager db(url);
    // The result of the open is not judged here. What counts is that no keys are loaded and,
    // below, that the file is not replaced: it still holds the resource passwords.
    db.openDatabaseWithPasswordClosedBecauseOfWrongPassword("pw", nullptr);
    EXPECT_FALSE(db.keysDict().has_value());
    db.closeDatabase();
  }
  EXPECT_EQ(dbtest::readFile(keyFile), tooMany);
}

// ---- Resource files.

TEST_F(DatabaseTest, RegistrationsMergeAndDeletionsWin) {
  // The handle is never opened: the two lists are kept in memory, and nothing in this test reaches
  // the disk. It fixes how repeated registrations of one path are merged before a save works
  // through them.
  const QUrl url = package();
  KvCOpenDatabaseManager db(url);
  const QString a = inPackage("AccountImages/a.png", url);
  const QString b = inPackage("AccountImages/b.png", url);
  db.registerFileForUpdateAfterSaveNeedsToBeEncryptedAgainPasswordKey(a, false, QString());
  db.registerFileForUpdateAfterSaveNeedsToBeEncryptedAgainPasswordKey(b, true, "AccountImages");
  db.registerFileForUpdateAfterSaveNeedsToBeEncryptedAgainPasswordKey(b, true, "AccountImages");
  db.registerFileForUpdateAfterSaveNeedsToBeEncryptedAgainPasswordKey(a, true, "AccountImages");
  auto entries = db.filesToUpdate();
  ASSERT_EQ(entries.size(), 2);
  // Four calls for two paths leave two entries. The last call was for a, which moves it behind b;
  // its flag went from false to true and its key was filled in.
  EXPECT_EQ(entries[0].filePath, b);
  EXPECT_EQ(entries[1].filePath, a);
  EXPECT_TRUE(entries[1].encryptionUpdate);
  EXPECT_EQ(entries[1].passwordKey, "AccountImages");
  // A later registration without a key keeps the old key; differing flags merge to true.
  db.registerFileForUpdateAfterSaveNeedsToBeEncryptedAgainPasswordKey(a, false, QString());
  entries = db.filesToUpdate();
  EXPECT_TRUE(entries.last().encryptionUpdate);
  EXPECT_EQ(entries.last().passwordKey, "AccountImages");
  db.registerFileForDeletionAfterSave(a);
  db.registerFileForDeletionAfterSave(b);
  // A file that is to be deleted must not be encrypted as well, so registering the deletion takes
  // its update entry out. Otherwise a copy of a deleted file could be made.
  EXPECT_TRUE(db.filesToUpdate().isEmpty());
  EXPECT_EQ(db.filesToDelete(), (QStringList{a, b}));
  // Empty paths are ignored by both functions, so the list of deletions stays at two.
  db.registerFileForUpdateAfterSaveNeedsToBeEncryptedAgainPasswordKey(QString(), true, "x");
  db.registerFileForDeletionAfterSave(QString());
  EXPECT_EQ(db.filesToDelete().size(), 2);
}

TEST_F(PasswordTest, TheEncryptionThreadEncryptsAndDeletesRegisteredFiles) {
  const QUrl url = package();
  auto db = protectedDatabase(url, "pw");
  const QString kept = inPackage("MediaObjects/bill.pdf", url);
  const QString gone = inPackage("CategoryImages/old.png", url);
  ASSERT_TRUE(dbtest::writeFile(kept, "bill"));
  ASSERT_TRUE(dbtest::writeFile(gone, "old"));
  db->registerFileForUpdateAfterSaveNeedsToBeEncryptedAgainPasswordKey(kept, true, "MediaFiles");
  db->registerFileForUpdateAfterSaveNeedsToBeEncryptedAgainPasswordKey(gone, true,
                                                                       "CategoryImages");
  // The registrations are worked off after a save and by the encryption thread, so the test has to
  // save and then wait before it looks at the files.
  ASSERT_TRUE(db->saveChanges(nullptr));
  db->waitForCryptAndSyncThread();
  const QString keptCopy = inPackage("Encrypted/MediaObjects/bill.pdf.crypt", url);
  const QString goneCopy = inPackage("Encrypted/CategoryImages/old.png.crypt", url);
  ASSERT_TRUE(QFileInfo::exists(keptCopy));
  ASSERT_TRUE(QFileInfo::exists(goneCopy));
  EXPECT_EQ(KvCFileEncryptDecrypt().decryptDataWithPasswordError(
                dbtest::readFile(keptCopy), db->passwordForResourceType("MediaFiles")),
            QByteArray("bill"));
  // Entries that were carried out leave the list, or each later save would encrypt the same files
  // again.
  EXPECT_TRUE(db->filesToUpdate().isEmpty());

  // Deletes the clear file and its copy together. A copy left behind would come back as a clear
  // file when missing files are decrypted, and the other file's copy must not be touched.
  db->registerFileForDeletionAfterSave(gone);
  ASSERT_TRUE(db->saveChanges(nullptr));
  db->waitForCryptAndSyncThread();
  EXPECT_FALSE(QFileInfo::exists(gone));
  EXPECT_FALSE(QFileInfo::exists(goneCopy));
  EXPECT_TRUE(QFileInfo::exists(keptCopy));
  EXPECT_TRUE(db->filesToDelete().isEmpty());
  // The copy decrypts again when the clear file is gone.
  QFile::remove(kept);
  // Restores clear files that exist only as a copy, as the one removed in the line above.
  db->decryptAllMissingFiles();
  EXPECT_EQ(dbtest::readFile(kept), QByteArray("bill"));
}

TEST_F(DatabaseTest, WithoutAPasswordSavesDeleteButWriteNoCopies) {
  const QUrl url = package();
  auto db = createDatabase(url);
  const QString image = inPackage("AccountImages/x.png", url);
  const QString old = inPackage("AccountImages/y.png", url);
  ASSERT_TRUE(dbtest::writeFile(image, "x"));
  ASSERT_TRUE(dbtest::writeFile(old, "y"));
  // Registered for encryption although there is no password. The entry must do no harm: the
  // picture stays and no Encrypted folder appears, while the registered deletion is carried out
  // all the same.
  db->registerFileForUpdateAfterSaveNeedsToBeEncryptedAgainPasswordKey(image, true,
                                                                       "AccountImages");
  db->registerFileForDeletionAfterSave(old);
  ASSERT_TRUE(db->saveChanges(nullptr));
  db->waitForCryptAndSyncThread();
  EXPECT_FALSE(QFileInfo::exists(old));
  EXPECT_TRUE(QFileInfo::exists(image));
  EXPECT_FALSE(QFileInfo::exists(inPackage("Encrypted", url)));
}

TEST_F(DatabaseTest, TwoQuickSavesRunOneEncryptionThreadAtATime) {
  const QUrl url = package();
  auto db = createDatabase(url);
  // The second save comes while the thread of the first may still be running. Two threads at work
  // on the same files could disturb each other, so the handle has to end one before it starts the
  // next.
  ASSERT_TRUE(db->saveChanges(nullptr));
  ASSERT_TRUE(db->saveChanges(nullptr));  // cancels and joins the first thread
  db->waitForCryptAndSyncThread();
  EXPECT_FALSE(db->isCryptAndSyncThreadRunning());
  EXPECT_FALSE(db->hasChangesToSave());
}

// ---- Settings and the update service.

// Changes of a database shown in its window reach the disk on their own once the context has
// been quiet a moment, without the "Saved" message; typing postpones that save and none comes in
// the middle of an edit; a database
// without a window (a tool, a test) saves only when asked.
TEST_F(DatabaseTest, ChangesInTheWindowAreSavedOnTheirOwnOnceQuiet) {
  const QUrl url = package();
  // Creates the database and destroys the handle at once, so that the open in the window finds the
  // standard contents and has less to save of its own.
  createDatabase(url).reset();
  auto window = std::make_shared<RecordingWindow>();
  {
    KvCOpenDatabaseManager db(url);
    db.setOpenDatabaseGuiCtrl(window);
    ASSERT_TRUE(db.openDatabaseWithPasswordClosedBecauseOfWrongPassword(QString(), nullptr));
    // Changes from the open itself are saved first; the change made next is then the only one that
    // can start the wait.
    ASSERT_TRUE(kvtest::waitUntil([&] { return !db.hasChangesToSave(); }));
    db.setMainCurrency(QStringLiteral("CHF"));
    db.managedObjectContext()->processPendingChanges();
    EXPECT_TRUE(db.isAutosaveScheduled());
    // A key typed anywhere in the application starts the wait again.
    QObject field;
    QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    // A condition that is never true turns the helper into a plain wait that keeps the event loop
    // running, so timers can fire. A sleep would stop them and the test would prove nothing.
    kvtest::waitUntil([] { return false; },
                      std::chrono::milliseconds(KvCOpenDatabaseManager::kAutosaveDelayMs / 2));
    QCoreApplication::sendEvent(&field, &key);
    // By now 1/2 + 2/3 = 7/6 of the delay has passed since the change, but only 2/3 since the key
    // press. Without a restart of the wait the change would have been saved already.
    kvtest::waitUntil([] { return false; },
                      std::chrono::milliseconds(KvCOpenDatabaseManager::kAutosaveDelayMs * 2 / 3));
    EXPECT_TRUE(db.hasChangesToSave()) << "saved while typing";
    // Nor while the user is in the middle of editing a field.
    window->editing = true;
    // One and a half times the delay, so the save was due within this time and was held back by
    // the edit alone.
    kvtest::waitUntil([] { return false; },
                      std::chrono::milliseconds(KvCOpenDatabaseManager::kAutosaveDelayMs * 3 / 2));
    EXPECT_TRUE(db.hasChangesToSave()) << "saved in the middle of an edit";
    window->editing = false;
    ASSERT_TRUE(kvtest::waitUntil([&] { return !db.hasChangesToSave(); }));
    EXPECT_TRUE(window->messages.isEmpty());
    db.waitForCryptAndSyncThread();
    // Torn down without a save of its own: only the save on its own wrote the change.
    db.closeManagedObjectContextWithSaveWithCloudSync(false, false);
  }
  {
    // The second handle has no window. It reads the currency saved on its own by the first, and
    // its own change stays unsaved and unscheduled.
    KvCOpenDatabaseManager db(url);
    ASSERT_TRUE(db.openDatabaseWithPasswordClosedBecauseOfWrongPassword(QString(), nullptr));
    EXPECT_EQ(db.mainCurrency(), QStringLiteral("CHF"));
    db.setMainCurrency(QStringLiteral("EUR"));
    db.managedObjectContext()->processPendingChanges();
    EXPECT_FALSE(db.isAutosaveScheduled());
    EXPECT_TRUE(db.hasChangesToSave());
  }
}

// Key presses, further changes and a field being typed into put the save on its own off, but
// never beyond the latest time after the first unsaved change: a user who types on and on, or a
// field that keeps the focus, does not keep what is committed from the disk.
TEST_F(DatabaseTest, TypingAndEditingPutTheSaveOnItsOwnOffOnlyUntilItsLatestTime) {
  const QUrl url = package();
  createDatabase(url).reset();
  // Shorter than the real delays to keep the test quick. The events below come every 100 ms, well
  // within the quiet time of 400 ms, so they restart that wait each time and only the latest time
  // can bring the save.
  constexpr int kQuietMs = 400;
  constexpr int kLatestMs = 1500;
  struct Case {
    const char* name;
    bool editing;          // the user types into a field all the while
    bool keys;             // a key press every 100 ms
    bool changes;          // a change of the context every 100 ms
    const char* currency;  // the first change: a currency the database does not have yet
    // The changes alternate with this one, also new: going back to a value an earlier case
    // saved would leave nothing to save without any save.
    const char* other;
  };
  for (const Case& c : {Case{"a field being typed into", true, false, false, "CHF", "NOK"},
                        Case{"a stream of key presses", false, true, false, "GBP", "SEK"},
                        Case{"a stream of changes", false, false, true, "JPY", "DKK"},
                        Case{"all three", true, true, true, "CAD", "AUD"}}) {
    SCOPED_TRACE(c.name);
    auto window = std::make_shared<RecordingWindow>();
    KvCOpenDatabaseManager db(url);
    db.setAutosaveDelaysForTesting(kQuietMs, kLatestMs);
    db.setOpenDatabaseGuiCtrl(window);
    ASSERT_TRUE(db.openDatabaseWithPasswordClosedBecauseOfWrongPassword(QString(), nullptr));
    ASSERT_TRUE(kvtest::waitUntil([&] { return !db.hasChangesToSave(); }));
    window->editing = c.editing;
    // Started before the first change, so the measured time is never shorter than the time the
    // handle itself has waited.
    QElapsedTimer since;
    since.start();
    int step = 0;
    db.setMainCurrency(QString::fromLatin1(c.currency));
    db.managedObjectContext()->processPendingChanges();
    ASSERT_TRUE(db.hasChangesToSave());
    QTimer typist;
    QObject field;
    QObject::connect(&typist, &QTimer::timeout, [&] {
      // Odd steps set the other currency and even steps the first one, so each step is a real
      // change. In the third case this goes JPY, DKK, JPY and so on.
      ++step;
      if (c.keys) {
        QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        QCoreApplication::sendEvent(&field, &key);
      }
      if (c.changes) {
        db.setMainCurrency(QString::fromLatin1(step % 2 ? c.other : c.currency));
        db.managedObjectContext()->processPendingChanges();
      }
    });
    typist.start(100);
    // Waits up to 6 seconds, far more than allowed, so that a late save is told apart from none;
    // the limit itself is checked below.
    ASSERT_TRUE(kvtest::waitUntil([&] { return !db.hasChangesToSave(); },
                                  std::chrono::milliseconds(kLatestMs * 4)))
        << "not saved within " << kLatestMs * 4 << " ms";
    EXPECT_GE(since.elapsed(), kQuietMs) << "saved before the context was quiet";
    // The latest time of 1500 ms plus one second for a slow machine. The lower limit is just the
    // quiet time, as it has to hold in each of the four cases.
    EXPECT_LT(since.elapsed(), kLatestMs + 1000) << "saved long after the latest time";
    // The timer changes the context through a reference to the handle, so it has to stop before
    // the context is closed.
    typist.stop();
    db.waitForCryptAndSyncThread();
    db.closeManagedObjectContextWithSaveWithCloudSync(false, false);
  }
}

// Text typed into a field and left there is taken in by the save on its own at its latest time,
// once, and saved with what was committed; typing alone, without any change yet, starts that
// latest time.
TEST_F(DatabaseTest, TextLeftInAFieldIsTakenInAndSavedAtTheLatestTime) {
  const QUrl url = package();
  createDatabase(url).reset();
  constexpr int kQuietMs = 300;
  constexpr int kLatestMs = 1500;
  auto window = std::make_shared<RecordingWindow>();
  KvCOpenDatabaseManager db(url);
  db.setAutosaveDelaysForTesting(kQuietMs, kLatestMs);
  db.setOpenDatabaseGuiCtrl(window);
  ASSERT_TRUE(db.openDatabaseWithPasswordClosedBecauseOfWrongPassword(QString(), nullptr));
  ASSERT_TRUE(kvtest::waitUntil([&] { return !db.hasChangesToSave(); }));
  ASSERT_FALSE(db.isAutosaveScheduled());
  // Stands for a field that hands its text over when asked: taking it in changes the currency,
  // which makes the context dirty and gives the save something to write.
  window->takeIn = [&] {
    db.setMainCurrency(QStringLiteral("CHF"));
    db.managedObjectContext()->processPendingChanges();
  };
  // A key typed into a field: nothing is committed yet.
  window->editing = true;
  QObject field;
  QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
  QElapsedTimer since;
  since.start();
  // Only a key press, with no change in the context. It has to start the latest time nevertheless,
  // or text left in a field would stay unsaved for as long as the user does nothing else.
  QCoreApplication::sendEvent(&field, &key);
  // Both conditions are needed: the context has no changes at the start, so the second one alone
  // would be met at once.
  ASSERT_TRUE(kvtest::waitUntil([&] { return window->takenIn > 0 && !db.hasChangesToSave(); },
                                std::chrono::milliseconds(kLatestMs * 4)))
      << "the typed text was not taken in and saved";
  // Allows 100 ms for the inaccuracy of timers, so 1400 ms or more passes.
  EXPECT_GE(since.elapsed(), kLatestMs - 100) << "taken in before the latest time";
  EXPECT_EQ(window->takenIn, 1);
  EXPECT_TRUE(window->messages.isEmpty());
  db.waitForCryptAndSyncThread();
  db.closeManagedObjectContextWithSaveWithCloudSync(false, false);
  // The first handle still exists, but its context is closed, and so the package can be opened
  // again.
  KvCOpenDatabaseManager reopened(url);
  ASSERT_TRUE(reopened.openDatabaseWithPasswordClosedBecauseOfWrongPassword(QString(), nullptr));
  EXPECT_EQ(reopened.mainCurrency(), QStringLiteral("CHF"));
}

// An import holds the save on its own back only while it writes its rows: its file panel, its
// account choice and its settings sheet (the import counted as running) do not, and what was
// committed before its rows is saved as they begin; the rows wait for the import's end, so a kill
// leaves none or all of them.
TEST_F(DatabaseTest, AnImportHoldsTheSaveOnItsOwnBackOnlyWhileItWritesItsRows) {
  const QUrl url = package();
  createDatabase(url).reset();
  constexpr int kQuietMs = 400;
  constexpr int kLatestMs = 1500;
  auto window = std::make_shared<RecordingWindow>();
  KvCOpenDatabaseManager db(url);
  db.setAutosaveDelaysForTesting(kQuietMs, kLatestMs);
  db.setOpenDatabaseGuiCtrl(window);
  ASSERT_TRUE(db.openDatabaseWithPasswordClosedBecauseOfWrongPassword(QString(), nullptr));
  ASSERT_TRUE(kvtest::waitUntil([&] { return !db.hasChangesToSave(); }));
  const auto change = [&](const char* currency) {
    db.setMainCurrency(QString::fromLatin1(currency));
    db.managedObjectContext()->processPendingChanges();
  };

  // From here on the import counts as running, but it has not written a row yet. The user may
  // leave the panel open for a long time, and other changes must not wait for that.
  db.startedImport(KvCImportQueue::CSV);  // "Import CSV…" opens its file panel
  change("CHF");
  EXPECT_TRUE(kvtest::waitUntil([&] { return !db.hasChangesToSave(); },
                                std::chrono::milliseconds(kLatestMs * 4)))
      << "an import's open panel held the save back";

  change("NOK");
  db.importStartsWriting(KvCImportQueue::CSV);
  // Checked without a wait: the earlier change has to be saved within the call above. Later it
  // could no longer be separated from the rows.
  EXPECT_FALSE(db.hasChangesToSave()) << "what was committed before the rows was not saved";
  EXPECT_TRUE(window->messages.isEmpty());
  change("SEK");  // a row of the import
  // Twice the latest time, so neither the quiet time nor the latest time may bring a save while
  // rows are being written.
  kvtest::waitUntil([] { return false; }, std::chrono::milliseconds(kLatestMs * 2));
  EXPECT_TRUE(db.hasChangesToSave()) << "saved half-way through the import's rows";
  // The end of the import releases the save, which then takes all rows at once.
  db.endedImport(KvCImportQueue::CSV);
  EXPECT_TRUE(kvtest::waitUntil([&] { return !db.hasChangesToSave(); },
                                std::chrono::milliseconds(kLatestMs * 4)))
      << "not saved after the import's end";
  db.waitForCryptAndSyncThread();
  db.closeManagedObjectContextWithSaveWithCloudSync(false, false);
}

// A database is open in one process at a time: another handle (here or in another program) is
// refused with the holder's program, process and host, without a wrong-password answer; the
// lock of a process that died is taken over; closing removes the lock file.
TEST_F(DatabaseTest, ADatabaseIsOpenInOneProcessAtATime) {
  const QUrl url = package();
  createDatabase(url).reset();
  const QString lockFile = inPackage(KvCDatabasePackageLock::kLockFileName, url);
  {
    KvCOpenDatabaseManager first(url);
    ASSERT_TRUE(first.openDatabaseWithPasswordClosedBecauseOfWrongPassword(QString(), nullptr));
    // Read from the package by path, as another program would do it, and not from the handle.
    const auto holder = KvCDatabasePackageLock::holderOfPackage(url.toLocalFile());
    ASSERT_TRUE(holder);
    EXPECT_EQ(holder->processID, QCoreApplication::applicationPid());
    EXPECT_EQ(holder->host, QSysInfo::machineHostName());
    EXPECT_FALSE(holder->program.isEmpty());

    KvCOpenDatabaseManager second(url);
    // Starts as true and must be cleared. A package that is in use is not a matter of the
    // password, and asking for one would send the user in the wrong direction.
    bool wrong = true;
    EXPECT_FALSE(second.openDatabaseWithPasswordClosedBecauseOfWrongPassword(QString(), &wrong));
    EXPECT_FALSE(wrong);
    KvErrorPtr error;
    EXPECT_EQ(second.managedObjectContextErrorDatabasePasswordFailedBecauseOfWrongPassword(
                  &error, QString(), &wrong),
              nullptr);
    ASSERT_TRUE(error);
    const QString shown = allTexts(error);
    // The user has to be able to find the program that holds the database, so the message must
    // name its process number and, below, its name.
    EXPECT_TRUE(shown.contains(QString::number(QCoreApplication::applicationPid())))
        << shown.toStdString();
    EXPECT_TRUE(shown.contains(holder->program)) << shown.toStdString();
    // The refused handle leaves the holder's lock alone.
    EXPECT_TRUE(KvCDatabasePackageLock::holderOfPackage(url.toLocalFile()));
    first.closeDatabase();
  }
  EXPECT_FALSE(QFileInfo::exists(lockFile));

  // Another program holds the package; then it is killed.
  dbtest::OtherProgramHoldingPackage other(lockFile);
  // Here a real second process holds the lock. The two handles above share one process, so they
  // could not show that the lock works between programs.
  ASSERT_TRUE(other.holds());
  {
    KvCOpenDatabaseManager refused(url);
    KvErrorPtr error;
    bool wrong = false;
    EXPECT_EQ(refused.managedObjectContextErrorDatabasePasswordFailedBecauseOfWrongPassword(
                  &error, QString(), &wrong),
              nullptr);
    EXPECT_FALSE(wrong);
    ASSERT_TRUE(error);
    const QString shown = allTexts(error);
    for (const QString& part : {other.program(), QString::number(other.processID()), other.host()})
      EXPECT_TRUE(shown.contains(part)) << shown.toStdString();
  }
  // A killed program cannot remove its lock. The next open must see that the holder is gone and
  // take over, or the database would stay locked until someone deleted the file by hand.
  other.kill();
  KvCOpenDatabaseManager after(url);
  EXPECT_TRUE(after.openDatabaseWithPasswordClosedBecauseOfWrongPassword(QString(), nullptr));
}

TEST_F(DatabaseTest, UserRecordSettings) {
  const QUrl url = package();
  auto db = createDatabase(url);
  kvp::ManagedObject* user = db->currentUser();
  db->changeFutureDaysForLocalRecurringTransactions(5000);
  // 5000 is over the limit and is stored as 999.
  EXPECT_EQ(user->integerValue("future_days"), 999);
  db->setLastRunningSetupVersion(3);
  EXPECT_EQ(user->integerValue("last_running_setup_version"), 3);
  db->setLastRunningSetupVersion(0);
  // Zero is not stored as a number: it clears the value, which then reads as an invalid variant.
  EXPECT_FALSE(user->valueForKey("last_running_setup_version").isValid());
  db->setMainCurrency("CHF");
  EXPECT_EQ(db->mainCurrency(), "CHF");
  EXPECT_FALSE(db->contextKey().isEmpty());
  // The first call makes the key and later ones return the same. It is saved at once, so that a
  // key already handed out cannot be lost with unsaved changes.
  EXPECT_EQ(db->contextKey(), db->contextKey());
  EXPECT_FALSE(db->hasChangesToSave());  // making the key saved the database
}

TEST_F(DatabaseTest, ManagersThatNeedAContextAreNullBeforeTheOpen) {
  // The handle is made but not opened. The first three managers work on the context, so they are
  // null until there is one, and callers must check for it; the other three are available from the
  // start.
  KvCOpenDatabaseManager db(package());
  EXPECT_EQ(db.accountsManager(), nullptr);
  EXPECT_EQ(db.contactManager(), nullptr);
  EXPECT_EQ(db.onlineManager(), nullptr);
  EXPECT_NE(db.budgetManager(), nullptr);
  EXPECT_NE(db.exchangeRateManager(), nullptr);
  EXPECT_NE(db.dialogManager(), nullptr);
}

}  // namespace

// ---- Import queues.

namespace {

// Makes importers that record their start; the test ends them.
class RecordingImportFactory : public KvCEntityManagerFactory {
 public:
  // Notes its name when started and does nothing more. It never reports its end, so an import runs
  // until the test calls importCanceled(), and the test decides when the queue moves on. The log
  // belongs to the factory, which must therefore outlive its importers.
  struct Importer : KvCImportManagerInterface {
    Importer(QStringList* log, QString name) : log_(log), name_(std::move(name)) {}
    void startImport() override { *log_ << name_; }
    QStringList* log_;
    QString name_;
  };
  QStringList started;
  // Logs entries of the form "kind:file", with "+account" added if an account came along, for
  // example "0:ok.csv+account". A file whose name starts with "refused" gets no importer, which
  // lets a test see what the queue does with null.
  std::unique_ptr<KvCImportManagerInterface> newImportManager(int kind, const QUrl& file,
                                                              kvp::ManagedObject* account,
                                                              KvCOpenDatabaseManager*) override {
    if (file.fileName().startsWith("refused")) return nullptr;
    return std::make_unique<Importer>(&started, QStringLiteral("%1:%2%3").arg(kind).arg(
                                                    file.fileName(), account ? "+account" : ""));
  }
};

// Opens one database per test with the recording factory passed in. It has no window, so nobody
// can be asked for an account.
class ImportQueueTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    db = std::make_unique<KvCOpenDatabaseManager>(
        QUrl::fromLocalFile(dir.filePath("I - Import.kvdb")), factory);
    ASSERT_TRUE(db->openDatabaseWithPasswordClosedBecauseOfWrongPassword(QString(), nullptr));
  }
  QUrl file(const QString& name) const { return QUrl::fromLocalFile(dir.filePath(name)); }
  // Declared before the factory and the handle, and members are destroyed in reverse order: the
  // handle goes first, while its folder and the log of its importers still exist.
  QTemporaryDir dir;
  std::shared_ptr<RecordingImportFactory> factory = std::make_shared<RecordingImportFactory>();
  std::unique_ptr<KvCOpenDatabaseManager> db;
};

// The decision rests on the name alone, as none of these files exists. Upper case counts the same
// as lower case. Only the last extension matters: "/a/qif" has none and "x.csv.gz" ends in "gz",
// so neither is accepted.
TEST(ImportFileKinds, ExtensionsDecideTheKind) {
  EXPECT_TRUE(KvCOpenDatabaseManager::isMT940File(QUrl::fromLocalFile("/a/STATEMENT.TXT")));
  EXPECT_TRUE(KvCOpenDatabaseManager::isOFXFile(QUrl::fromLocalFile("/a/x.QBO")));
  EXPECT_TRUE(KvCOpenDatabaseManager::isCSVFile(QUrl::fromLocalFile("/a/x.tab")));
  EXPECT_TRUE(KvCOpenDatabaseManager::isCategoryFile(QUrl::fromLocalFile("/a/x.kvo3cat")));
  EXPECT_FALSE(KvCOpenDatabaseManager::isQIFFile(QUrl::fromLocalFile("/a/qif")));
  EXPECT_FALSE(KvCOpenDatabaseManager::isCSVFile(QUrl::fromLocalFile("/a/x.csv.gz")));
}

TEST_F(ImportQueueTest, OneImportRunsAtATimeAndTheOthersFollow) {
  db->addImportFileToQueue(KvCImportQueue::QIF, file("a.qif"));
  // The second element is an invalid variant. It starts nothing, as the list of started imports
  // further down shows.
  db->addImportFilesToQueue(KvCImportQueue::QIF, {file("b.qif"), QVariant()});
  db->addImportFileToQueue(KvCImportQueue::OFX, file("c.ofx"));
  db->processImportQueue(KvCImportQueue::QIF);
  // Adding does not start an import, processing does. The 2 is the number of the QIF queue; in the
  // same way OFX shows up as 1 and CSV as 0.
  EXPECT_EQ(factory->started, QStringList{"2:a.qif"});
  EXPECT_TRUE(db->isImporting(KvCImportQueue::QIF));
  db->processImportQueue(KvCImportQueue::OFX);  // waits while the QIF import runs
  EXPECT_EQ(factory->started.size(), 1);
  // An end that is reported with something other than the running importer must not free the
  // queue, or two imports would run at the same time.
  db->importEnded(KvCImportQueue::QIF, nullptr);  // not the running importer: ignored
  EXPECT_TRUE(db->isImporting(KvCImportQueue::QIF));
  db->importCanceled(KvCImportQueue::QIF);
  EXPECT_EQ(factory->started, (QStringList{"2:a.qif", "2:b.qif"}));
  // The QIF queue is empty now, so the import in the OFX queue starts by itself. The earlier
  // request to process it was not lost.
  db->importCanceled(KvCImportQueue::QIF);
  EXPECT_EQ(factory->started, (QStringList{"2:a.qif", "2:b.qif", "1:c.ofx"}));
  EXPECT_TRUE(db->isImporting(KvCImportQueue::OFX));
}

TEST_F(ImportQueueTest, EntriesThatStartNothingAreDroppedSoTheQueuesGoOn) {
  const auto accounts =
      KvCStandardDatabase::getEntityObjectsEntity(db->managedObjectContext(), "Account");
  ASSERT_EQ(accounts.size(), 1);
  // Saved before the ID is taken, so that the link in the entries refers to a stored account.
  ASSERT_TRUE(db->saveChanges(nullptr));
  db->waitForCryptAndSyncThread();
  const QString accountID = accounts.first()->objectID().URIRepresentation().toString();
  // Of the four CSV entries three start nothing: the factory refuses the first, the second names
  // an unknown account, and the third has no account and no window to choose one. Each has to be
  // dropped on the way to the fourth. If one of them stayed, all imports behind it would wait for
  // ever.
  db->addImportFileToQueue(KvCImportQueue::CSV,
                           QVariantMap{{"FileUrl", file("refused.csv")}, {"AccountID", accountID}});
  db->addImportFileToQueue(KvCImportQueue::CSV,
                           QVariantMap{{"FileUrl", file("gone.csv")}, {"AccountID", "x-nothing"}});
  db->addImportFileToQueue(KvCImportQueue::CSV,
                           file("noaccount.csv"));  // no window to choose an account
  db->addImportFileToQueue(KvCImportQueue::CSV,
                           QVariantMap{{"FileUrl", file("ok.csv")}, {"AccountID", accountID}});
  db->addImportFileToQueue(KvCImportQueue::OFX,
                           QVariantMap{{"FileUrl", file("acc.ofx")}, {"AccountID", accountID}});
  db->addImportFileToQueue(KvCImportQueue::QIF, file("after.qif"));
  db->processImportQueue(KvCImportQueue::CSV);
  EXPECT_EQ(factory->started, QStringList{"0:ok.csv+account"});
  db->importCanceled(KvCImportQueue::CSV);
  EXPECT_EQ(factory->started, (QStringList{"0:ok.csv+account", "2:after.qif"}));
  // The OFX entry is given in the form used for CSV files. It starts nothing and is dropped, so
  // the QIF import behind it gets its turn.
  EXPECT_EQ(db->importQueueSize(KvCImportQueue::OFX), 0);
}

TEST_F(ImportQueueTest, KeptCsvFilesAreNumberedNotOverwritten) {
  // Three files with the same name and different content, from three folders. Keeping them in one
  // folder would overwrite the earlier ones, so a number goes before the extension:
  // "Statement-1.csv", then "Statement-2.csv".
  for (const char* name : {"Statement.csv", "x/Statement.csv", "y/Statement.csv"})
    ASSERT_TRUE(dbtest::writeFile(dir.filePath(name), name));
  const QUrl first = db->saveFileForImportTemporary(file("Statement.csv"));
  EXPECT_EQ(first.fileName(), "Statement.csv");
  EXPECT_EQ(db->saveFileForImportTemporary(file("x/Statement.csv")).fileName(), "Statement-1.csv");
  EXPECT_EQ(db->saveFileForImportTemporary(file("y/Statement.csv")).fileName(), "Statement-2.csv");
  EXPECT_EQ(db->existingCSVFiles().size(), 3);
  // A file that cannot be found gives an empty URL, which the caller has to check before it goes
  // on.
  EXPECT_TRUE(db->saveFileForImportTemporary(file("missing.csv")).isEmpty());
  EXPECT_TRUE(db->deleteImportedCSVFileAtURL(first));
  // The second attempt finds nothing to delete and says so with false.
  EXPECT_FALSE(db->deleteImportedCSVFileAtURL(first));
}

}  // namespace

// ---- Update service, statistics and the garbage collector.

namespace {

// Stands in for the application. The build number can be changed during a test, which plays an
// update of the program between two opens. Statistics are kept by key, so a later value replaces
// an earlier one.
class RecordingMainAppManager : public KvCMainAppManagerInterface {
 public:
  qint64 build = 42;
  bool stats = true;
  QVariantMap statistics;
  QList<KvErrorPtr> presented;
  qint64 applicationBuildNumber() override { return build; }
  QString applicationShortVersion() override { return QStringLiteral("4.2"); }
  bool collectingStatsAllowed() override { return stats; }
  void addAverageStatisticValueForStatsKey(double value, const QString& key) override {
    statistics.insert(key, value);
  }
  void presentError(const KvErrorPtr& error) override { presented << error; }
};

// Sets the recording manager as the default of the whole process, so handles find it without being
// given it.
class ServiceTest : public DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    KvCMainAppManagerInterface::setDefaultManager(&main);
  }
  // The manager is a member of this fixture and is destroyed after TearDown, so the pointer has to
  // be cleared here or the next test would use a dead object. Handles local to the test body are
  // gone by now and could still reach it while they closed.
  void TearDown() override { KvCMainAppManagerInterface::setDefaultManager(nullptr); }
  RecordingMainAppManager main;
};

// The repair runs when the build number differs from the one stored in the database. The test
// opens the same package three times: with build 42, again with 42, and then with 43.
TEST_F(ServiceTest, NegativeBudgetsAreRepairedOncePerBuild) {
  const QUrl url = package();
  {
    auto db = createDatabase(url);
    EXPECT_EQ(db->userPrefsDictionary().value("lastRunningServiceBuildVersion").toLongLong(), 42);
    kvp::ManagedObject* budget =
        KvCStandardDatabase::getEntityObjectsEntity(db->managedObjectContext(), "Budget").first();
    // Set after the first open has noted build 42, so the next open with the same build has no
    // reason to look at it. The second planted value, 1200 days, goes through the preferences
    // instead.
    budget->setValueForKey(QVariant::fromValue(kvp::Decimal(-250)), "budget_amount");
    QVariantMap prefs = db->userPrefsDictionary();
    prefs.insert("changeRecDaysInFuture", 1200);
    db->setUserPrefsDictionary(prefs);
    ASSERT_TRUE(db->saveChanges(nullptr));
    db->waitForCryptAndSyncThread();
    EXPECT_TRUE(db->closeDatabase());
  }
  {
    KvCOpenDatabaseManager same(url);  // same build: amounts stay as they are
    ASSERT_TRUE(same.openDatabaseWithPasswordClosedBecauseOfWrongPassword(QString(), nullptr));
    kvp::ManagedObject* budget =
        KvCStandardDatabase::getEntityObjectsEntity(same.managedObjectContext(), "Budget").first();
    EXPECT_EQ(budget->decimalValue("budget_amount"), kvp::Decimal(-250));
    // The days from the preferences are moved to the user record even with the same build, cut
    // from 1200 to 999, and the old entry is removed.
    EXPECT_EQ(same.currentUser()->integerValue("future_days"), 999);
    EXPECT_FALSE(same.userPrefsDictionary().contains("changeRecDaysInFuture"));
    // Closed without saving, so that the file keeps what the first handle wrote and the next open
    // starts from there.
    EXPECT_TRUE(same.closeDatabaseWithSaveingWithCloudSync(false, false));
  }
  main.build = 43;
  KvCOpenDatabaseManager newer(url);
  ASSERT_TRUE(newer.openDatabaseWithPasswordClosedBecauseOfWrongPassword(QString(), nullptr));
  kvp::ManagedObject* budget =
      KvCStandardDatabase::getEntityObjectsEntity(newer.managedObjectContext(), "Budget").first();
  // The repair turns the sign round and keeps the amount: -250 becomes 250.
  EXPECT_EQ(budget->decimalValue("budget_amount"), kvp::Decimal(250));
  EXPECT_EQ(newer.externalMetadataDict().value("lastWritingAppVersion"), "4.2");

  // Closing collects the statistics, so they are read after it. Earlier closes in this test filled
  // the same map, and the values of the last one have replaced theirs.
  newer.closeDatabase();
  const QStringList keys = main.statistics.keys();
  for (const char* key :
       {"acc", "accf", "cats", "budgets", "stocks", "charts", "reports", "pwd", "icloud", "cont"})
    EXPECT_TRUE(keys.contains(key)) << key;
  EXPECT_EQ(main.statistics.value("cats").toDouble(), 16.0);
  EXPECT_EQ(main.statistics.value("pwd").toDouble(), 0.0);
  EXPECT_EQ(main.statistics.value("icloud").toDouble(), 0.0);
}

// Without the cloud service the questions about a connection or a running upload answer false. The
// actions answer true, because there is nothing to be done, and callers can go on as after a
// success.
TEST_F(ServiceTest, WithoutICloudEveryDatabaseIsNotConnected) {
  auto db = createDatabase(package());
  EXPECT_FALSE(db->isDatabaseConnectedToiCloud());
  EXPECT_FALSE(db->isDatabaseSyncedOverWifi());
  EXPECT_FALSE(db->isUploadingToiCloud(nullptr));
  EXPECT_TRUE(db->disconnectDatabaseFromiCloud(nullptr));
  EXPECT_TRUE(db->saveEncryptedMainFilesToiCloud());
  EXPECT_TRUE(db->isUploadedToiCloud());
}

TEST_F(DatabaseTest, GarbageCollectionIsScheduledOnlyWhenDue) {
  auto db = createDatabase(package());
  // The date of the last run is kept in the user defaults, outside the package, and is shared by
  // all databases and tests. It is cleared here and again at the end, so that no test depends on
  // the one before.
  kvp::UserDefaults& defaults = kvp::UserDefaults::standardUserDefaults();
  defaults.setObjectForKey(QVariant(), KvCOpenDatabaseManager::kResourceGarbageCollectorDateKey);
  // The argument is in seconds.
  db->mainThreadRestartResourceFileGarbageCollectorIn(120);
  EXPECT_TRUE(db->isResourceGarbageCollectorScheduled());
  // A finished run notes the current time and removes the timer. The five seconds below allow for
  // the time between the two clock readings.
  db->runResourceFilesGarbageCollector();  // the least managers finish at once
  EXPECT_FALSE(db->isResourceGarbageCollectorScheduled());
  const QDateTime ran =
      defaults.objectForKey(KvCOpenDatabaseManager::kResourceGarbageCollectorDateKey).toDateTime();
  EXPECT_LE(std::abs(ran.secsTo(QDateTime::currentDateTimeUtc())), 5);
  db->mainThreadRestartResourceFileGarbageCollectorIn(120);
  EXPECT_FALSE(db->isResourceGarbageCollectorScheduled());  // a run finished less than 12 h ago
  // Thirteen hours ago is beyond the limit of twelve, so the next request is accepted again.
  defaults.setObjectForKey(QDateTime::currentDateTimeUtc().addSecs(-13 * 3600),
                           KvCOpenDatabaseManager::kResourceGarbageCollectorDateKey);
  db->mainThreadRestartResourceFileGarbageCollectorIn(120);
  EXPECT_TRUE(db->isResourceGarbageCollectorScheduled());
  // A new registration takes the scheduled run back. This happens through the event loop, hence
  // the wait. The file need not exist for it.
  db->registerFileForDeletionAfterSave(inPackage("AccountImages/x.png", package()));
  EXPECT_TRUE(kvtest::waitUntil([&] { return !db->isResourceGarbageCollectorScheduled(); }));
  defaults.setObjectForKey(QVariant(), KvCOpenDatabaseManager::kResourceGarbageCollectorDateKey);
}

TEST_F(PasswordTest, EncryptionErrorsReachTheWindowOnTheMainThread) {
  const QUrl url = package();
  auto db = protectedDatabase(url, "pw");
  auto window = std::make_shared<RecordingWindow>();
  db->setOpenDatabaseGuiCtrl(window);
  // A folder where the encrypted copy's folder should be makes the copy fail.
  ASSERT_TRUE(dbtest::writeFile(inPackage("Encrypted/MediaObjects", url), "in the way"));
  const QString bill = inPackage("MediaObjects/bill.pdf", url);
  ASSERT_TRUE(dbtest::writeFile(bill, "bill"));
  db->registerFileForUpdateAfterSaveNeedsToBeEncryptedAgainPasswordKey(bill, true, "MediaFiles");
  ASSERT_TRUE(db->saveChanges(nullptr));
  db->waitForCryptAndSyncThread();
  // The thread has finished, but the event loop has not run since, so the error is still waiting.
  // A window must be used from the main thread only; if the error were here already, the worker
  // would have called the window itself.
  EXPECT_TRUE(window->errors.isEmpty());  // not shown from the worker thread
  EXPECT_TRUE(kvtest::waitUntil([&] { return !window->errors.isEmpty(); }));
}

}  // namespace
