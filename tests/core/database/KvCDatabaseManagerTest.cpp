#include "DatabaseManagerTestSupport.h"

#include "KvCDatabasePackageLock.h"
#include "KvCOpenDatabaseManager.h"

#include "LocalizedCount.h"
#include "Localization.h"
#include "UserDefaults.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimeZone>

#include <sys/stat.h>

#include "NotificationCenter.h"

using dbtest::RecordingCloser;
using dbtest::RecordingMainGui;

namespace {

QString service() { return KvKeychainController::databasePasswordServiceName(); }

// The permission bits of a file or folder (0700, 0600, …).
unsigned mode(const QString& path) {
  struct stat st {};
  return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? unsigned(st.st_mode & 0777)
                                                               : 0xFFFFu;
}

class DatabaseManagerTest : public testing::Test {
 protected:
  void SetUp() override {
    QDir(KvCMainAppManager::basisFolderURL().toLocalFile()).removeRecursively();
    kvp::UserDefaults& defaults = kvp::UserDefaults::standardUserDefaults();
    for (const QString& key :
         {KvCDatabaseManager::kLastOpenDatabaseIDKey, KvCDatabaseManager::kOpenLastDatabaseKey,
          KvCDatabaseManager::kCloseManagerAfterOpenKey, KvCDatabaseManager::kWrongPasswordsKey})
      defaults.removeObjectForKey(key);
    main = KvCMainAppManager::initWithMainGuiCtrl(&gui);
    ASSERT_TRUE(main);
    manager = main->theDatabaseManager();
    kvtest::waitUntil([&] { return gui.databaseWindow->shown > 0; });  // the launch step
    gui.databaseWindow->shown = 0;
  }
  void TearDown() override {
    if (manager) manager->closeAllOpenDatabases();
    main.reset();
  }
  QString folderName(const QUrl& url) const { return QFileInfo(url.toLocalFile()).fileName(); }
  QString id(const QUrl& url) { return manager->databaseIDFromDatabaseFileName(folderName(url)); }
  // A database with `password` (none when empty), closed again.
  QUrl makeDatabase(const QString& name, const QString& password = QString()) {
    const QUrl url = manager->createNewDatabaseWithName(name);
    EXPECT_FALSE(url.isEmpty());
    EXPECT_TRUE(manager->openDatabaseAtURLWithPassword(url, QString()));
    if (!password.isEmpty()) {
      EXPECT_TRUE(manager->openDatabaseManagerForURL(url)->setNewPasswordWithOldPasswordError(
          password, QString(), nullptr));
    }
    manager->closeDatabaseAtURL(url);
    EXPECT_FALSE(manager->isDatabaseOpenAtURL(url));
    return url;
  }

  RecordingMainGui gui;
  std::unique_ptr<KvCMainAppManager> main;
  KvCDatabaseManager* manager = nullptr;
};

// ---- Names.

TEST(DatabaseNames, FilterIdAndReadableName) {
  EXPECT_EQ(KvCDatabaseManager::filteredDatabaseName(
                QString::fromUtf8("Bills 2014 - Home/Office: Q1.final #3")),
            QString::fromUtf8("Bills 2014___Home_Office_ Q1_final _3"));
  const struct {
    const char* in;
    const char* out;
  } filters[] = {{"../../etc", "______etc"},
                 {"a-b", "a_b"},
                 {"a - b - c", "a___b___c"},
                 {"", ""},
                 {"Ünïcode €", "Ünïcode €"}};
  for (const auto& row : filters)
    EXPECT_EQ(KvCDatabaseManager::filteredDatabaseName(QString::fromUtf8(row.in)),
              QString::fromUtf8(row.out))
        << row.in;
  EXPECT_TRUE(KvCDatabaseManager::filteredDatabaseName(QString()).isNull());

  KvCDatabaseManager manager(QDir::tempPath() + "/kv-names", nullptr);
  const struct {
    const char* file;
    const char* id;    // null: none
    const char* name;  // null: none
  } names[] = {{"ABC - Bank - Old", "ABC", "Bank - Old"},
               {"ABC - Bank - Old.kvdb", "ABC", "Bank - Old.kvdb"},
               {"NoSeparator", nullptr, nullptr},
               {" - Name", nullptr, "Name"},
               {"ID - ", "ID", nullptr}};
  for (const auto& row : names) {
    const QString file = QString::fromUtf8(row.file);
    EXPECT_EQ(manager.databaseIDFromDatabaseFileName(file), row.id ? QString(row.id) : QString())
        << row.file;
    EXPECT_EQ(manager.presentationNameFromDatabaseFileName(file),
              row.name ? QString(row.name) : QString())
        << row.file;
  }
  EXPECT_EQ(KvCDatabaseManager::technicalDatabaseNameWithDatabaseIDAndReadableName("ID", "Home"),
            "ID - Home.kvdb");
  const QString fresh = KvCDatabaseManager::newDatabaseID();
  EXPECT_FALSE(fresh.contains(" - "));
  EXPECT_FALSE(fresh.contains('/'));
  EXPECT_NE(fresh, KvCDatabaseManager::newDatabaseID());
  QDir(QDir::tempPath() + "/kv-names").removeRecursively();
}

// ---- List, create, rename, delete.

TEST_F(DatabaseManagerTest, ListsOnlyFoldersWithTheExactExtension) {
  const QDir folder(manager->databasesFolderURL().toLocalFile());
  ASSERT_TRUE(folder.mkpath("A - Listed.kvdb"));
  ASSERT_TRUE(folder.mkpath("Notes.KVDB"));
  ASSERT_TRUE(folder.mkpath("Plain folder"));
  ASSERT_TRUE(dbtest::writeFile(folder.filePath("X - Y.kvdb"), "a file"));
  manager->reloadAvailableDatabases();
  const QList<QUrl> list = manager->availableDatabases();
  ASSERT_EQ(list.size(), 1);
  EXPECT_EQ(folderName(list[0]), "A - Listed.kvdb");
  EXPECT_EQ(manager->databaseURLForDatabaseID("A"), list[0]);
  EXPECT_TRUE(manager->databaseURLForDatabaseID("X").isEmpty());
  EXPECT_TRUE(manager->databaseURLForDatabaseID("").isEmpty());
}

// The list follows the folder: a package copied in by other means appears without a restart
// (and the window is told), one removed by other means goes.
TEST_F(DatabaseManagerTest, TheListFollowsTheDatabasesFolder) {
  const QUrl original = makeDatabase(QStringLiteral("Original"));
  const QDir folder(manager->databasesFolderURL().toLocalFile());
  const int listed = int(manager->availableDatabases().size());
  gui.databaseWindow->changes = 0;

  // Copied in file by file, as a file manager does.
  const QString copy = folder.filePath(QStringLiteral("COPIEDID - Copied.kvdb"));
  ASSERT_TRUE(QDir().mkpath(copy));
  for (const QFileInfo& file :
       QDir(original.toLocalFile()).entryInfoList(QDir::Files | QDir::NoDotAndDotDot))
    ASSERT_TRUE(QFile::copy(file.absoluteFilePath(), QDir(copy).filePath(file.fileName())));
  ASSERT_TRUE(
      kvtest::waitUntil([&] { return manager->availableDatabases().size() == listed + 1; }));
  EXPECT_EQ(manager->databaseURLForDatabaseID(QStringLiteral("COPIEDID")),
            KvCOpenDatabaseManager::canonicalDatabaseURL(QUrl::fromLocalFile(copy)));
  ASSERT_TRUE(kvtest::waitUntil([&] { return gui.databaseWindow->changes > 0; }));

  ASSERT_TRUE(QDir(copy).removeRecursively());
  ASSERT_TRUE(kvtest::waitUntil([&] { return manager->availableDatabases().size() == listed; }));
  EXPECT_TRUE(manager->databaseURLForDatabaseID(QStringLiteral("COPIEDID")).isEmpty());
}

TEST_F(DatabaseManagerTest, CreateKeepsEveryNameInsideTheDatabasesFolder) {
  const int before = gui.databaseWindow->changes;
  EXPECT_TRUE(manager->createNewDatabaseWithName("").isEmpty());
  for (const QString& name :
       {QStringLiteral("../../outside"), QStringLiteral("/etc/passwd"), QStringLiteral("a - b")}) {
    const QUrl url = manager->createNewDatabaseWithName(name);
    ASSERT_FALSE(url.isEmpty()) << name.toStdString();
    EXPECT_EQ(QFileInfo(url.toLocalFile()).absolutePath(),
              manager->databasesFolderURL().toLocalFile());
    EXPECT_TRUE(QFileInfo(url.toLocalFile()).isDir());
    EXPECT_EQ(manager->presentationNameFromDatabaseFileName(
                  QFileInfo(url.toLocalFile()).completeBaseName()),
              KvCDatabaseManager::filteredDatabaseName(name));
    EXPECT_EQ(manager->availableDatabases().count(url), 1);
  }
  EXPECT_EQ(gui.databaseWindow->changes, before + 3);
  EXPECT_FALSE(QFileInfo::exists(
      QDir(manager->databasesFolderURL().toLocalFile()).filePath("../../outside")));
}

TEST_F(DatabaseManagerTest, RenameKeepsTheIdAndNeverReplacesAnotherPackage) {
  const QUrl url = manager->createNewDatabaseWithName("Haushalt");
  const QString databaseID = id(url);
  KvErrorPtr error;
  // Same name: nothing changes.
  EXPECT_TRUE(manager->renameDatabaseAtURLNewNameError(url, "Haushalt", &error));
  EXPECT_TRUE(QFileInfo(url.toLocalFile()).isDir());
  // Case only.
  ASSERT_TRUE(manager->renameDatabaseAtURLNewNameError(url, "haushalt", &error));
  EXPECT_FALSE(error);
  const QUrl lower = manager->databaseURLForDatabaseID(databaseID);
  EXPECT_EQ(folderName(lower), databaseID + " - haushalt.kvdb");
  EXPECT_FALSE(QFileInfo::exists(url.toLocalFile()));
  // An existing other package of the target spelling is never replaced (a case-sensitive file
  // system can hold both spellings).
  const QString other =
      QDir(manager->databasesFolderURL().toLocalFile()).filePath(databaseID + " - HAUSHALT.kvdb");
  ASSERT_TRUE(QDir().mkpath(other));
  ASSERT_TRUE(dbtest::writeFile(other + "/marker", "other"));
  EXPECT_FALSE(manager->renameDatabaseAtURLNewNameError(lower, "HAUSHALT", &error));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->error_description(), kvp::tr("_DB_MANAGER_RENAME_DB_WITH_NAME_ALREADY_EXISTS"));
  EXPECT_EQ(dbtest::readFile(other + "/marker"), "other");
  EXPECT_TRUE(QFileInfo(lower.toLocalFile()).isDir());
  // Not listed: refused without an error; a blank name: refused with the reason.
  error.reset();
  EXPECT_FALSE(manager->renameDatabaseAtURLNewNameError(QUrl::fromLocalFile("/nowhere/A - B.kvdb"),
                                                        "C", &error));
  EXPECT_FALSE(error);
  EXPECT_FALSE(manager->renameDatabaseAtURLNewNameError(lower, " ", &error));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->title(), "The database needs a name");
  EXPECT_TRUE(QFileInfo(lower.toLocalFile()).isDir());
  error.reset();
  // Open: refused with the information.
  ASSERT_TRUE(manager->openDatabaseAtURL(lower));
  EXPECT_FALSE(manager->renameDatabaseAtURLNewNameError(lower, "Neu", &error));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->type(), KvError::Information);
}

TEST_F(DatabaseManagerTest, DeleteRemovesThePackageAndItsKeychainItemButNotWhileOpen) {
  const QUrl url = makeDatabase("Gone", "secret");
  ASSERT_TRUE(KvKeychainController::addOrUpdatePasswordForServiceAccountPassword(service(), id(url),
                                                                                 "secret"));
  ASSERT_TRUE(manager->openDatabaseAtURL(url));  // the keychain answers
  EXPECT_FALSE(manager->deleteDatabaseAtURL(url));
  ASSERT_FALSE(gui.errors.isEmpty());
  EXPECT_EQ(gui.errors.last()->type(), KvError::Information);
  manager->closeDatabaseAtURL(url);
  // Listed without a trailing slash, passed with one.
  EXPECT_TRUE(manager->deleteDatabaseAtURL(QUrl::fromLocalFile(url.toLocalFile() + "/")));
  EXPECT_FALSE(QFileInfo::exists(url.toLocalFile()));
  EXPECT_FALSE(manager->availableDatabases().contains(url));
  EXPECT_EQ(KvKeychainController::getPasswordForServiceAccount(service(), id(url)), "");
  EXPECT_FALSE(manager->deleteDatabaseAtURL(url));  // no longer listed
  EXPECT_TRUE(manager->deleteDatabaseAtURL(QUrl()));
}

// A package in the databases folder that is a link to a folder elsewhere goes as the link: the
// folder it points to, and everything in it, stays.
TEST_F(DatabaseManagerTest, DeletingAPackageThatIsALinkRemovesTheLinkOnly) {
  QTemporaryDir outside;
  ASSERT_TRUE(outside.isValid());
  const QString elsewhere = outside.filePath("Kept.kvdb");
  ASSERT_TRUE(QDir().mkpath(QDir(elsewhere).filePath("Encrypted")));
  for (const QString& name : {QString("store.kvcryptdata"), QString("Encrypted/temp.kvk")}) {
    QFile file(QDir(elsewhere).filePath(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("kept");
  }
  const QString link = QDir(manager->databasesFolderURL().toLocalFile()).filePath("Linked.kvdb");
  ASSERT_TRUE(QDir().mkpath(QFileInfo(link).path()));
  ASSERT_TRUE(QFile::link(elsewhere, link));
  manager->reloadAvailableDatabases();
  const QUrl url = QUrl::fromLocalFile(link);
  ASSERT_TRUE(manager->availableDatabases().contains(url));
  EXPECT_TRUE(manager->deleteDatabaseAtURL(url));
  EXPECT_FALSE(QFileInfo(link).isSymLink());
  EXPECT_TRUE(QFileInfo::exists(QDir(elsewhere).filePath("store.kvcryptdata")));
  EXPECT_TRUE(QFileInfo::exists(QDir(elsewhere).filePath("Encrypted/temp.kvk")));
}

// ---- Opening with passwords.

TEST_F(DatabaseManagerTest, APasswordInTheKeychainOpensOnceWithinTheCall) {
  const QUrl url = makeDatabase("Safe", "right");
  ASSERT_TRUE(KvKeychainController::addOrUpdatePasswordForServiceAccountPassword(service(), id(url),
                                                                                 "right"));
  const int shownBefore = gui.shownCount();
  EXPECT_EQ(KvKeychainController::getPasswordForServiceAccount(service(), id(url)), "right");
  EXPECT_TRUE(manager->openDatabaseAtURL(url))
      << gui.questions << " " << gui.errors.size() << " "
      << (gui.errors.isEmpty() ? std::string() : gui.errors[0]->description().toStdString());
  EXPECT_TRUE(manager->isDatabaseOpenAtURL(url));
  EXPECT_EQ(gui.shownCount(), shownBefore + 1);
  EXPECT_EQ(gui.questions, 1);
  EXPECT_EQ(kvp::UserDefaults::standardUserDefaults().stringForKey("LastOpenDatabaseID"), id(url));
  EXPECT_TRUE(gui.errors.isEmpty());
}

TEST_F(DatabaseManagerTest, AWrongKeychainPasswordIsReportedAndForgotten) {
  const QUrl url = makeDatabase("Safe", "right");
  ASSERT_TRUE(KvKeychainController::addOrUpdatePasswordForServiceAccountPassword(service(), id(url),
                                                                                 "wrong"));
  gui.databaseWindow->shown = 0;
  EXPECT_FALSE(manager->openDatabaseAtURL(url));
  EXPECT_FALSE(manager->isDatabaseOpenAtURL(url));
  ASSERT_EQ(gui.errors.size(), 1);
  EXPECT_EQ(gui.errors[0]->error_description(), kvp::tr("_DB_WRONG_PASSWORD"));
  EXPECT_EQ(KvKeychainController::getPasswordForServiceAccount(service(), id(url)), "");
  EXPECT_TRUE(kvtest::waitUntil([&] { return gui.databaseWindow->shown == 1; }));
  // The next opening asks; the answer opens it.
  EXPECT_FALSE(manager->openDatabaseAtURL(url));
  ASSERT_TRUE(gui.pendingResult);
  gui.pendingResult("right", gui.pendingUserInfo);
  EXPECT_TRUE(manager->isDatabaseOpenAtURL(url));
}

TEST_F(DatabaseManagerTest, WrongPasswordsAtOpenAreSlowedDownWithoutBlocking) {
  const QUrl url = makeDatabase("Safe", "right");
  QDateTime now = QDateTime::currentDateTimeUtc();
  main->setCurrentDateForTesting([&] { return now; });
  const auto lastDescription = [&] {
    return gui.errors.isEmpty() ? QString() : gui.errors.last()->error_description();
  };
  for (int i = 0; i < 3; ++i) {
    EXPECT_FALSE(manager->openDatabaseAtURLWithPassword(url, "wrong"));
    EXPECT_EQ(lastDescription(), kvp::tr("_DB_WRONG_PASSWORD")) << i;
  }
  // After the third, even the right password is not tried until the wait is over; the call
  // returns at once and says why.
  EXPECT_FALSE(manager->openDatabaseAtURLWithPassword(url, "right"));
  EXPECT_EQ(gui.errors.last()->title(), kvp::tr("_DB_PASSWORD_WAIT_TITLE"));
  EXPECT_EQ(lastDescription(), kvp::tr("_DB_PASSWORD_WAIT").arg(2));
  now = now.addSecs(2);
  EXPECT_FALSE(manager->openDatabaseAtURLWithPassword(url, "wrong"));
  // The wait grows with every further wrong password.
  now = now.addSecs(3);
  EXPECT_FALSE(manager->openDatabaseAtURLWithPassword(url, "right"));
  EXPECT_EQ(lastDescription(), kvp::trCount("_DB_PASSWORD_WAIT", 1).arg(1));
  now = now.addSecs(1);
  EXPECT_TRUE(manager->openDatabaseAtURLWithPassword(url, "right"));
  manager->closeDatabaseAtURL(url);
  // A success starts the count again.
  EXPECT_FALSE(manager->openDatabaseAtURLWithPassword(url, "wrong"));
  EXPECT_TRUE(manager->openDatabaseAtURLWithPassword(url, "right"));
}

// A store that cannot be opened for a link at its journal's place (a package from elsewhere) is
// not a wrong password: the right one is neither refused as wrong nor counted toward a wait.
TEST_F(DatabaseManagerTest, ALinkAtTheJournalsPlaceIsNoWrongPassword) {
  const QUrl url = makeDatabase("Safe", "right");
  const QString journal =
      QDir(url.toLocalFile()).filePath(KvCOpenDatabaseManager::kStoreFileName + "-journal");
  QTemporaryDir outside;
  ASSERT_TRUE(outside.isValid());
  const QString target = outside.filePath("notes.txt");
  {
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("the user's notes");
  }
  ASSERT_TRUE(QFile::link(target, journal));
  for (int i = 0; i < 3; ++i) {
    EXPECT_FALSE(manager->openDatabaseAtURLWithPassword(url, "right")) << i;
    for (const KvErrorPtr& error : std::as_const(gui.errors))
      EXPECT_NE(error->error_description(), kvp::tr("_DB_WRONG_PASSWORD")) << i;
  }
  EXPECT_EQ(manager->secondsBeforeNextPasswordTry(url), 0);
  QFile file(target);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), QByteArray("the user's notes"));
  ASSERT_TRUE(QFile::remove(journal));
  EXPECT_TRUE(manager->openDatabaseAtURLWithPassword(url, "right"));
}

// The password change asks for the current password: its wrong answers count with those of the
// open, in the one count of the database, and the wait they bring blocks nobody.
TEST_F(DatabaseManagerTest, WrongCurrentPasswordsCountWithTheOpensWithoutBlocking) {
  const QUrl url = makeDatabase("Safe", "right");
  QDateTime now = QDateTime::currentDateTimeUtc();
  main->setCurrentDateForTesting([&] { return now; });
  ASSERT_TRUE(manager->openDatabaseAtURLWithPassword(url, "right"));
  KvCOpenDatabaseManager* db = manager->openDatabaseManagerForURL(url);
  ASSERT_TRUE(db);
  QElapsedTimer clock;
  clock.start();
  for (int i = 0; i < 3; ++i) {
    KvErrorPtr error;
    EXPECT_FALSE(db->isDatabasePasswordCorrect("wrong", &error)) << i;
    ASSERT_TRUE(error);
    EXPECT_EQ(error->error_description(), kvp::tr("_DB_WRONG_PASSWORD"));
  }
  EXPECT_EQ(manager->secondsBeforeNextPasswordTry(url), 2);
  EXPECT_EQ(db->secondsBeforeNextPasswordTry(), 2);
  // While it waits even the right password is refused untried, by both questions of the change.
  KvErrorPtr error;
  EXPECT_FALSE(db->isDatabasePasswordCorrect("right", &error));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->title(), kvp::tr("_DB_PASSWORD_WAIT_TITLE"));
  EXPECT_EQ(error->error_description(), kvp::trCount("_DB_PASSWORD_WAIT", 2).arg(2));
  error.reset();
  EXPECT_FALSE(db->setNewPasswordWithOldPasswordError("newer", "right", &error));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->title(), kvp::tr("_DB_PASSWORD_WAIT_TITLE"));
  EXPECT_LT(clock.elapsed(), 1000) << "a wrong password blocked the caller";
  now = now.addSecs(2);
  EXPECT_TRUE(db->isDatabasePasswordCorrect("right"));
  EXPECT_EQ(manager->secondsBeforeNextPasswordTry(url), 0);

  // Two wrong answers in the change and one at the next open make three: the open waits.
  EXPECT_FALSE(db->isDatabasePasswordCorrect("wrong"));
  EXPECT_FALSE(db->isDatabasePasswordCorrect("wrong"));
  manager->closeDatabaseAtURL(url);
  EXPECT_FALSE(manager->openDatabaseAtURLWithPassword(url, "wrong"));
  EXPECT_EQ(manager->secondsBeforeNextPasswordTry(url), 2);
  EXPECT_FALSE(manager->openDatabaseAtURLWithPassword(url, "right"));
  EXPECT_EQ(gui.errors.last()->title(), kvp::tr("_DB_PASSWORD_WAIT_TITLE"));
  now = now.addSecs(2);
  EXPECT_TRUE(manager->openDatabaseAtURLWithPassword(url, "right"));
}

// The wait belongs to the database, not to one run of the program or one way to its files: a
// restart (a new manager reading the stored wait from the disk), a link to the package, another
// spelling of its path and a copy with the same identity all wait as long. The right password,
// once the wait is over, ends it for every one of them.
TEST_F(DatabaseManagerTest, TheWaitAfterWrongPasswordsOutlivesARestartAndOtherPaths) {
  const QUrl url = makeDatabase("Safe", "right");
  const QString package = url.toLocalFile();
  QTemporaryDir elsewhere;
  ASSERT_TRUE(elsewhere.isValid());
  const QString link = elsewhere.filePath(folderName(url));
  ASSERT_TRUE(QFile::link(package, link));
  const QString copy = QDir(elsewhere.filePath("copies")).filePath(folderName(url));
  ASSERT_TRUE(QDir().mkpath(copy));
  for (const QString& name : QDir(package).entryList(QDir::Files | QDir::Hidden)) {
    ASSERT_TRUE(QFile::copy(QDir(package).filePath(name), QDir(copy).filePath(name)));
  }
  for (const QString& folder : QDir(package).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    ASSERT_TRUE(QDir().mkpath(QDir(copy).filePath(folder)));
    for (const QString& name : QDir(QDir(package).filePath(folder)).entryList(QDir::Files))
      ASSERT_TRUE(QFile::copy(QDir(package).filePath(folder + "/" + name),
                              QDir(copy).filePath(folder + "/" + name)));
  }
  const QList<QUrl> ways{url, QUrl::fromLocalFile(link),
                         QUrl::fromLocalFile(QFileInfo(package).path() + "/./" + folderName(url)),
                         QUrl::fromLocalFile(copy)};
  QDateTime now = QDateTime::currentDateTimeUtc();
  const auto restart = [&] {
    manager->closeAllOpenDatabases();
    main.reset();
    main = KvCMainAppManager::initWithMainGuiCtrl(&gui);
    ASSERT_TRUE(main);
    manager = main->theDatabaseManager();
    main->setCurrentDateForTesting([&] { return now; });
  };
  main->setCurrentDateForTesting([&] { return now; });
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(manager->openDatabaseAtURLWithPassword(url, "wrong"));
  ASSERT_EQ(manager->secondsBeforeNextPasswordTry(url), 2);
  // A kill right now loses nothing: the wait is in the file the next start reads.
  EXPECT_FALSE(kvp::UserDefaults(kvp::UserDefaults::standardUserDefaults().filePath())
                   .arrayForKey(KvCDatabaseManager::kWrongPasswordsKey)
                   .isEmpty());
  restart();
  for (const QUrl& way : ways) {
    SCOPED_TRACE(way.toLocalFile().toStdString());
    EXPECT_EQ(manager->secondsBeforeNextPasswordTry(way), 2);
    EXPECT_FALSE(manager->openDatabaseAtURLWithPassword(way, "right"));
    EXPECT_EQ(gui.errors.last()->title(), kvp::tr("_DB_PASSWORD_WAIT_TITLE"));
    EXPECT_FALSE(manager->isDatabaseOpenAtURL(way));
  }
  EXPECT_EQ(manager->secondsBeforeNextPasswordTryForDatabaseID(id(url)), 2);
  // A wrong password by another way counts with the others: the fourth doubles the wait.
  now = now.addSecs(2);
  EXPECT_FALSE(manager->openDatabaseAtURLWithPassword(ways[1], "wrong"));
  restart();
  EXPECT_EQ(manager->secondsBeforeNextPasswordTry(ways[3]), 4);
  EXPECT_EQ(manager->secondsBeforeNextPasswordTry(url), 4);
  now = now.addSecs(4);
  EXPECT_TRUE(manager->openDatabaseAtURLWithPassword(ways[2], "right"));
  restart();
  for (const QUrl& way : ways) EXPECT_EQ(manager->secondsBeforeNextPasswordTry(way), 0);
  EXPECT_TRUE(kvp::UserDefaults::standardUserDefaults()
                  .arrayForKey(KvCDatabaseManager::kWrongPasswordsKey)
                  .isEmpty());
  // The count starts again: two wrong passwords are still free.
  EXPECT_FALSE(manager->openDatabaseAtURLWithPassword(url, "wrong"));
  EXPECT_FALSE(manager->openDatabaseAtURLWithPassword(url, "wrong"));
  EXPECT_EQ(manager->secondsBeforeNextPasswordTry(url), 0);
  EXPECT_TRUE(manager->openDatabaseAtURLWithPassword(ways[3], "right"));
}

// A package renamed to a name without its identity (by hand, outside the program) is the same
// database: its store, and with it the wait, went along. So does a copy under any name.
TEST_F(DatabaseManagerTest, TheWaitAfterWrongPasswordsFollowsTheFilesThroughARename) {
  const QUrl url = makeDatabase("Safe", "right");
  QDateTime now = QDateTime::currentDateTimeUtc();
  main->setCurrentDateForTesting([&] { return now; });
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(manager->openDatabaseAtURLWithPassword(url, "wrong"));
  ASSERT_EQ(manager->secondsBeforeNextPasswordTry(url), 2);
  const QString renamed = QDir(QFileInfo(url.toLocalFile()).path()).filePath("Plain.kvdb");
  ASSERT_TRUE(QDir().rename(url.toLocalFile(), renamed));
  const QUrl renamedURL = QUrl::fromLocalFile(renamed);
  ASSERT_TRUE(id(renamedURL).isEmpty());
  EXPECT_EQ(manager->secondsBeforeNextPasswordTry(renamedURL), 2);
  EXPECT_FALSE(manager->openDatabaseAtURLWithPassword(renamedURL, "right"));
  EXPECT_EQ(gui.errors.last()->title(), kvp::tr("_DB_PASSWORD_WAIT_TITLE"));
  // A wrong password under the new name counts with the earlier ones.
  now = now.addSecs(2);
  EXPECT_FALSE(manager->openDatabaseAtURLWithPassword(renamedURL, "wrong"));
  EXPECT_EQ(manager->secondsBeforeNextPasswordTry(renamedURL), 4);
  now = now.addSecs(4);
  EXPECT_TRUE(manager->openDatabaseAtURLWithPassword(renamedURL, "right"));
  manager->closeDatabaseAtURL(renamedURL);
  EXPECT_TRUE(kvp::UserDefaults::standardUserDefaults()
                  .arrayForKey(KvCDatabaseManager::kWrongPasswordsKey)
                  .isEmpty());
}

// A stored count at or beyond the largest number stays there: the next wrong password keeps the
// longest wait instead of wrapping round to a fresh start. Records of the earlier layout (identity
// and path, no store salt) are read as before.
TEST_F(DatabaseManagerTest, AStoredCountNearItsLimitKeepsTheLongestWait) {
  const QUrl url = makeDatabase("Safe", "right");
  const QDateTime now = QDateTime::currentDateTimeUtc();
  main->setCurrentDateForTesting([&] { return now; });
  const struct {
    QVariant stored;
    int seconds;   // the wait after one more wrong password
    qint64 count;  // the count stored then
  } cases[] = {
      {5, 16, 6},
      {2147483646, 256, 2147483647},
      {2147483647, 256, 2147483647},
      {qlonglong(2147483648LL), 256, 2147483647},
      {qlonglong(9223372036854775807LL), 256, 2147483647},
      {-1, 256, 2147483647},
  };
  kvp::UserDefaults& defaults = kvp::UserDefaults::standardUserDefaults();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored.toString().toStdString());
    defaults.setObjectForKey(
        QVariantList{QVariantMap{{"databaseID", id(url)}, {"count", c.stored}}},
        KvCDatabaseManager::kWrongPasswordsKey);
    EXPECT_FALSE(manager->openDatabaseAtURLWithPassword(url, "wrong"));
    EXPECT_EQ(manager->secondsBeforeNextPasswordTry(url), c.seconds);
    const QVariantList records = defaults.arrayForKey(KvCDatabaseManager::kWrongPasswordsKey);
    ASSERT_EQ(records.size(), 1);
    EXPECT_EQ(records.first().toMap().value("count").toLongLong(), c.count);
  }
}

// A time of the next try stored further ahead than the longest wait (the clock was set back after
// a wrong password, or was wrong and has been corrected) never locks the user out for longer: the
// right password opens once the longest wait from the first check is over, and the number shown
// on every check is the wait that really remains.
TEST_F(DatabaseManagerTest, AStoredWaitFarAheadLastsNoLongerThanTheLongestWait) {
  const QUrl url = makeDatabase("Safe", "right");
  const QDateTime start = QDateTime::currentDateTimeUtc();
  QDateTime now = start;
  main->setCurrentDateForTesting([&] { return now; });
  kvp::UserDefaults& defaults = kvp::UserDefaults::standardUserDefaults();
  const auto lastDescription = [&] {
    return gui.errors.isEmpty() ? QString() : gui.errors.last()->error_description();
  };
  for (const qint64 ahead : {qint64(24 * 3600), qint64(10) * 366 * 24 * 3600}) {
    SCOPED_TRACE(ahead);
    now = start;
    defaults.setObjectForKey(
        QVariantList{QVariantMap{{"databaseID", id(url)},
                                 {"count", 9},
                                 {"retryAt", now.addSecs(ahead).toMSecsSinceEpoch()}}},
        KvCDatabaseManager::kWrongPasswordsKey);
    for (const int later : {0, 100, 299}) {
      now = start.addSecs(later);
      EXPECT_EQ(manager->secondsBeforeNextPasswordTry(url), 300 - later) << later;
      EXPECT_FALSE(manager->openDatabaseAtURLWithPassword(url, "right")) << later;
      EXPECT_EQ(lastDescription(), kvp::trCount("_DB_PASSWORD_WAIT", 300 - later).arg(300 - later));
    }
    // The bound is stored: the next start reads it, not the far time.
    const QVariantList records = defaults.arrayForKey(KvCDatabaseManager::kWrongPasswordsKey);
    ASSERT_EQ(records.size(), 1);
    EXPECT_EQ(records.first().toMap().value("retryAt").toLongLong(),
              start.addSecs(300).toMSecsSinceEpoch());
    now = start.addSecs(300);
    EXPECT_EQ(manager->secondsBeforeNextPasswordTryForDatabaseID(id(url)), 0);
    EXPECT_EQ(manager->secondsBeforeNextPasswordTry(url), 0);
    ASSERT_TRUE(manager->openDatabaseAtURLWithPassword(url, "right"));
    manager->closeDatabaseAtURL(url);
  }
}

TEST_F(DatabaseManagerTest, CancellingThePasswordQuestionShowsTheDatabaseWindow) {
  const QUrl url = makeDatabase("Safe", "right");
  gui.databaseWindow->shown = 0;
  EXPECT_FALSE(manager->openDatabaseAtURL(url));
  ASSERT_TRUE(gui.pendingCancel);
  gui.pendingCancel(gui.pendingUserInfo);
  EXPECT_EQ(gui.databaseWindow->shown, 1);
  EXPECT_FALSE(manager->isDatabaseOpenAtURL(url));
}

// ---- Closing, quitting and the last database.

TEST_F(DatabaseManagerTest, ClosingTheLastOpenDatabaseBringsTheWindowBack) {
  const QUrl first = makeDatabase("One");
  const QUrl second = makeDatabase("Two");
  ASSERT_TRUE(manager->openDatabaseAtURL(first));
  ASSERT_TRUE(manager->openDatabaseAtURL(
      QUrl::fromLocalFile(second.toLocalFile() + "/")));  // another spelling
  EXPECT_EQ(manager->countOfOpenDatabases(), 2u);
  kvtest::waitUntil([] { return false; }, std::chrono::milliseconds(150));
  gui.databaseWindow->shown = 0;
  manager->closeDatabaseAtURL(first);
  kvtest::waitUntil([] { return false; }, std::chrono::milliseconds(200));
  EXPECT_EQ(gui.databaseWindow->shown, 0);
  // The handle's own close finds its entry although it was opened with a trailing slash.
  manager->openDatabaseManagerForURL(second)->waitForCryptAndSyncThread();
  ASSERT_TRUE(manager->openDatabaseManagerForURL(second)->closeDatabase());
  EXPECT_EQ(manager->countOfOpenDatabases(), 0u);
  EXPECT_TRUE(kvtest::waitUntil([&] { return gui.databaseWindow->shown == 1; }));
}

// A merge copies its first database's store as it is: it does not start while another program
// has that database open, and says which.
TEST_F(DatabaseManagerTest, AMergeDoesNotStartOnADatabaseAnotherProgramHasOpen) {
  const QUrl first = makeDatabase(QStringLiteral("First"));
  const QUrl second = makeDatabase(QStringLiteral("Second"));
  dbtest::OtherProgramHoldingPackage other(
      QDir(first.toLocalFile()).filePath(KvCDatabasePackageLock::kLockFileName));
  ASSERT_TRUE(other.holds());
  KvErrorPtr error;
  EXPECT_FALSE(manager->mergeDatabaseAWithDatabaseBError(first, second, &error));
  ASSERT_TRUE(error);
  EXPECT_TRUE(error->error_description().contains(QString::number(other.processID())))
      << error->error_description().toStdString();
  EXPECT_TRUE(error->error_description().contains(other.program()));
  EXPECT_FALSE(manager->workingOnDatabaseMergeFor(first));
}

TEST_F(DatabaseManagerTest, QuitAsksEveryDatabaseAndFailsWhenOneRefuses) {
  const QList<QUrl> urls = {makeDatabase("One"), makeDatabase("Two"), makeDatabase("Three")};
  for (const QUrl& url : urls) {
    ASSERT_TRUE(manager->openDatabaseAtURL(url));
    manager->openDatabaseManagerForURL(url)
        ->waitForCryptAndSyncThread();  // a running one refuses too
  }
  KvCOpenDatabaseManager* second = manager->openDatabaseManagerForURL(urls[1]);
  RecordingCloser refusing(second, false);
  second->addObjectToCloseOnDatabaseClose(&refusing);
  EXPECT_FALSE(manager->tryToCloseAllOpenDatabases());
  EXPECT_EQ(refusing.asked, 1);
  EXPECT_FALSE(manager->isDatabaseOpenAtURL(urls[0]));
  EXPECT_TRUE(manager->isDatabaseOpenAtURL(urls[1]));
  EXPECT_FALSE(manager->isDatabaseOpenAtURL(urls[2]));
  second->removeObjectToCloseOnDatabaseClose(&refusing);
  manager->closeAllOpenDatabases();
  EXPECT_EQ(manager->countOfOpenDatabases(), 0u);
}

TEST_F(DatabaseManagerTest, TheLastDatabaseOpensAtLaunchOnlyWhenAskedForAndPresent) {
  const QUrl url = makeDatabase("Last");
  kvp::UserDefaults& defaults = kvp::UserDefaults::standardUserDefaults();
  defaults.setObjectForKey(id(url), KvCDatabaseManager::kLastOpenDatabaseIDKey);
  const auto relaunch = [&] {
    manager->closeAllOpenDatabases();
    main.reset();
    gui.databaseWindow = std::make_shared<dbtest::RecordingDatabaseWindow>();
    main = KvCMainAppManager::initWithMainGuiCtrl(&gui);
    manager = main->theDatabaseManager();
    return kvtest::waitUntil([&] { return gui.databaseWindow->active != nullptr; });
  };
  // Not asked for: the window.
  ASSERT_TRUE(relaunch());
  EXPECT_EQ(gui.databaseWindow->shown, 1);
  EXPECT_EQ(manager->countOfOpenDatabases(), 0u);
  // Asked for: opened, no window.
  defaults.setBoolForKey(true, KvCDatabaseManager::kOpenLastDatabaseKey);
  ASSERT_TRUE(relaunch());
  EXPECT_EQ(gui.databaseWindow->shown, 0);
  EXPECT_TRUE(manager->isDatabaseOpenAtURL(url));
  // Deleted meanwhile: the window.
  manager->closeAllOpenDatabases();
  ASSERT_TRUE(manager->deleteDatabaseAtURL(url));
  ASSERT_TRUE(relaunch());
  EXPECT_EQ(gui.databaseWindow->shown, 1);
}

// ---- Documents waiting for import.

TEST_F(DatabaseManagerTest, WaitingDocumentsAreKeptOncePerDatabaseAndHandedOutOnce) {
  const QString source = QDir(kvtest::temporaryHome()).filePath("statement.csv");
  ASSERT_TRUE(dbtest::writeFile(source, "a;b\n"));
  const QUrl copy = manager->saveFileForImportTemporary(QUrl::fromLocalFile(source));
  ASSERT_FALSE(copy.isEmpty());
  EXPECT_EQ(dbtest::readFile(copy.toLocalFile()), "a;b\n");
  ASSERT_TRUE(dbtest::writeFile(source, "new"));
  EXPECT_EQ(manager->saveFileForImportTemporary(QUrl::fromLocalFile(source)), copy);
  EXPECT_EQ(dbtest::readFile(copy.toLocalFile()), "new");
  // A name beginning with ':' (which Qt would take for one of its resources) is copied into the
  // folder all the same.
  const QString colon = kvtest::temporaryHome() + "/:statement.csv";
  ASSERT_TRUE(dbtest::writeFile(colon, "c;d\n"));
  KvErrorPtr colonError;
  const QUrl colonCopy =
      manager->saveFileForImportTemporary(QUrl::fromLocalFile(colon), &colonError);
  ASSERT_FALSE(colonCopy.isEmpty()) << (colonError ? colonError->description().toStdString() : "");
  EXPECT_EQ(QFileInfo(colonCopy.toLocalFile()).absolutePath(),
            manager->tempFilesForImportFolderURL().toLocalFile());
  EXPECT_EQ(dbtest::readFile(colonCopy.toLocalFile()), "c;d\n");
  QFile::remove(colonCopy.toLocalFile());
  EXPECT_TRUE(
      manager->saveFileForImportTemporary(QUrl::fromLocalFile("/no/such/file.csv")).isEmpty());

  const QUrl database = manager->createNewDatabaseWithName("Import");
  const QVariantMap entry{{"DatabaseURL", database}, {"FileURL", copy}};
  manager->addTemporaryFilesForImport(QVariantList{entry, entry, QVariant("junk")});
  EXPECT_EQ(manager->temporaryFilesForImportToDatabaseAtURL(database), QList<QUrl>{copy});
  EXPECT_TRUE(manager->temporaryFilesForImportToDatabaseAtURL(database).isEmpty());

  // No database open: the user chooses.
  manager->openDatabaseOrShowSelectionForFileURL(copy);
  EXPECT_EQ(gui.databaseWindow->selections, QList<QUrl>{copy});
  manager->cleanFilesForImportFolder();
  EXPECT_FALSE(QFileInfo::exists(manager->tempFilesForImportFolderURL().toLocalFile()));
}

TEST_F(DatabaseManagerTest, NamesThatCannotNameAPackageAreRefusedWithTheReason) {
  const qsizetype limit = manager->maximumDatabaseNameBytes();
  ASSERT_GT(limit, 100);
  const struct {
    QString name;
    const char* title;  // null: created
  } cases[] = {
      {"", "The database needs a name"},
      {"   ", "The database needs a name"},
      {QString(limit + 1, 'x'), "The name is too long"},
      {QString(limit / 2 + 1, QChar(0xE4)), "The name is too long"},  // two bytes each
      {QString(limit, 'y'), nullptr},
  };
  for (const auto& row : cases) {
    KvErrorPtr error;
    const QUrl url = manager->createNewDatabaseWithName(row.name, &error);
    if (!row.title) {
      EXPECT_FALSE(url.isEmpty()) << (error ? error->description().toStdString() : "");
      continue;
    }
    EXPECT_TRUE(url.isEmpty());
    ASSERT_TRUE(error) << row.name.size();
    EXPECT_EQ(error->title(), row.title);
  }
  EXPECT_EQ(manager->availableDatabases().size(), 1);
  // A rename to a name the file system refuses says so (not the system's "File name too long").
  const QUrl url = manager->availableDatabases().constFirst();
  KvErrorPtr error;
  EXPECT_FALSE(manager->renameDatabaseAtURLNewNameError(url, QString(limit + 1, 'z'), &error));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->title(), "The name is too long");
  EXPECT_TRUE(error->error_description().contains(QString::number(limit)))
      << error->description().toStdString();
  EXPECT_TRUE(QFileInfo(url.toLocalFile()).isDir());
}

TEST_F(DatabaseManagerTest, ImportCopiesAreOwnerOnlyAndGoWhenTheirImportEnds) {
  const auto copyOf = [&](const QString& name) {
    const QString source = QDir(kvtest::temporaryHome()).filePath(name);
    EXPECT_TRUE(dbtest::writeFile(source, "data\n"));
    const QUrl copy = manager->saveFileForImportTemporary(QUrl::fromLocalFile(source));
    EXPECT_FALSE(copy.isEmpty());
    return copy;
  };
  const QUrl csv = copyOf("statement.csv");
  EXPECT_EQ(mode(csv.toLocalFile()), 0600u);
  EXPECT_EQ(mode(manager->tempFilesForImportFolderURL().toLocalFile()), 0700u);
  // A file that is not there: the reason, no copy.
  KvErrorPtr error;
  EXPECT_TRUE(manager->saveFileForImportTemporary(QUrl::fromLocalFile("/no/such/file.csv"), &error)
                  .isEmpty());
  ASSERT_TRUE(error);
  EXPECT_TRUE(error->error_description().contains("There is no file “/no/such/file.csv”"));

  // One database open: the copy goes to its queue. No account selection answers here, so the
  // CSV import waits until it is cancelled; the OFX import has no importer and ends at once.
  const QUrl database = manager->createNewDatabaseWithName("Import");
  ASSERT_TRUE(manager->openDatabaseAtURL(database));
  KvCOpenDatabaseManager* handle = manager->openDatabaseManagerForURL(database);
  manager->openDatabaseOrShowSelectionForFileURL(csv);
  EXPECT_TRUE(handle->isImporting(KvCImportQueue::CSV));
  EXPECT_TRUE(QFileInfo::exists(csv.toLocalFile()));
  handle->importCanceled(KvCImportQueue::CSV);
  EXPECT_FALSE(QFileInfo::exists(csv.toLocalFile()));
  const QUrl ofx = copyOf("statement.ofx");
  manager->openDatabaseOrShowSelectionForFileURL(ofx);
  EXPECT_FALSE(QFileInfo::exists(ofx.toLocalFile()));
  // A kind nothing imports: the copy goes and the user is told.
  const QUrl pdf = copyOf("statement.pdf");
  gui.errors.clear();
  manager->openDatabaseOrShowSelectionForFileURL(pdf);
  EXPECT_FALSE(QFileInfo::exists(pdf.toLocalFile()));
  ASSERT_EQ(gui.errors.size(), 1);
  EXPECT_TRUE(gui.errors[0]->title().contains("statement.pdf"));
  // Waiting in the queue when the database closes: removed with the queue.
  const QUrl waiting = copyOf("second.csv");
  const QUrl third = copyOf("third.csv");
  manager->openDatabaseOrShowSelectionForFileURL(waiting);
  manager->openDatabaseOrShowSelectionForFileURL(third);
  manager->closeDatabaseAtURLWithSavingWithCloudSyncIfAvailable(database, false, false);
  kvtest::waitUntil([&] { return !QFileInfo::exists(third.toLocalFile()); });
  EXPECT_FALSE(QFileInfo::exists(waiting.toLocalFile()));
  EXPECT_FALSE(QFileInfo::exists(third.toLocalFile()));
  // Waiting for a database whose password question is cancelled: removed.
  const QUrl forLater = copyOf("later.csv");
  manager->addTemporaryFilesForImport(
      QVariantMap{{"DatabaseURL", database}, {"FileURL", forLater}});
  manager->passwordDialogCanceledForURL(database);
  EXPECT_FALSE(QFileInfo::exists(forLater.toLocalFile()));
}

TEST_F(DatabaseManagerTest, TheDataFolderAndTheSettingsAreOwnerOnly) {
  const QString basis = KvCMainAppManager::basisFolderURL().toLocalFile();
  const QString settings = kvp::UserDefaults::standardUserDefaults().filePath();
  main.reset();
  manager = nullptr;
  ::chmod(QFile::encodeName(basis).constData(), 0755);
  ::chmod(QFile::encodeName(settings).constData(), 0644);
  main = KvCMainAppManager::create();
  ASSERT_TRUE(main);
  manager = main->theDatabaseManager();
  EXPECT_EQ(mode(basis), 0700u);
  EXPECT_EQ(mode(QFileInfo(settings).absolutePath()), 0700u);
  ASSERT_TRUE(QFileInfo::exists(settings));
  EXPECT_EQ(mode(settings), 0600u);
  // The settings are rewritten by replacing the file: the mode stays.
  kvp::UserDefaults::standardUserDefaults().setObjectForKey("x", "OwnerOnlyProbe");
  ASSERT_TRUE(kvp::UserDefaults::standardUserDefaults().synchronize());
  EXPECT_EQ(mode(settings), 0600u);
  kvp::UserDefaults::standardUserDefaults().removeObjectForKey("OwnerOnlyProbe");
}

// ---- The main app manager.

TEST_F(DatabaseManagerTest, OneMainAppManagerAtATimeWithFoldersAndADeviceIdentifier) {
  EXPECT_FALSE(KvCMainAppManager::create());
  EXPECT_EQ(KvCMainAppManager::defaultManager(), main.get());
  const QString uuid = main->currentDeviceUUID();
  EXPECT_TRUE(QRegularExpression("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$")
                  .match(uuid)
                  .hasMatch())
      << uuid.toStdString();
  const QString file =
      KvCMainAppManager::basisFolderURL().toLocalFile() + "/DeviceInfo/dev_info.data";
  ASSERT_TRUE(QFileInfo::exists(file));
  // The next start reads the same identifier; a deleted file gives a new one.
  main.reset();
  main = KvCMainAppManager::create();
  manager = main->theDatabaseManager();
  EXPECT_EQ(main->currentDeviceUUID(), uuid);
  main.reset();
  QFile::remove(file);
  main = KvCMainAppManager::create();
  manager = main->theDatabaseManager();
  EXPECT_NE(main->currentDeviceUUID(), uuid);
  EXPECT_TRUE(QFileInfo(KvCMainAppManager::loggingFolderURL().toLocalFile()).isDir());
  EXPECT_EQ(KvCMainAppManager::deviceNameFromHostName("office-mac.local"), "office-mac");
  EXPECT_EQ(KvCMainAppManager::deviceNameFromHostName("plainhost"), "plainhost");
}

TEST_F(DatabaseManagerTest, TheDayChangeIsPostedTwoSecondsAfterMidnightAndOnActivation) {
  int posted = 0;
  const auto token = kvp::NotificationCenter::defaultCenter().addObserver(
      KvCMainAppManager::kDayDidChangeNotification, nullptr,
      [&](const kvp::Notification&) { ++posted; });
  QDateTime now = QDateTime(QDate(2026, 3, 2), QTime(23, 59, 50), Qt::UTC);
  main->setCurrentDateForTesting([&] { return now; });
  main->updateDayChangeTimer();
  // 9 s to 23:59:59, then 3 s (less the time the loaded machine took since the timer started).
  EXPECT_LE(main->dayChangeTimerRemainingTime(), 12000);
  EXPECT_GT(main->dayChangeTimerRemainingTime(), 9000);
  main->checkForDateChangeAfterAppBecomesActive();  // the first confirmed moment was the real
                                                    // clock's
  posted = 0;
  main->checkForDateChangeAfterAppBecomesActive();
  EXPECT_EQ(posted, 0);
  now = now.addSecs(60);
  main->checkForDateChangeAfterAppBecomesActive();
  EXPECT_EQ(posted, 1);
  main->checkForDateChangeAfterAppBecomesActive();
  EXPECT_EQ(posted, 1);
  kvp::NotificationCenter::defaultCenter().removeObserver(token);
}

}  // namespace
