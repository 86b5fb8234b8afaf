#include "DemoDatabaseTestSupport.h"
#include "KvCDatabaseManager.h"
#include "LogCapture.h"

#include "UserDefaults.h"

#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

namespace {

// While it lives, nothing new can be written into `folder`: its mode forbids new entries, and
// since the owner's mode does not stop a privileged user, a file-size limit of zero makes every
// write fail as well (EFBIG instead of the signal).
class UnwritableFolder {
 public:
  explicit UnwritableFolder(const QString& folder) : m_folder(folder) {
    m_mode = QFile::permissions(folder);
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    m_previousSignal = std::signal(SIGXFSZ, SIG_IGN);
    ::getrlimit(RLIMIT_FSIZE, &m_limit);
    rlimit none = m_limit;
    none.rlim_cur = 0;
    ::setrlimit(RLIMIT_FSIZE, &none);
  }
  ~UnwritableFolder() {
    ::setrlimit(RLIMIT_FSIZE, &m_limit);
    std::signal(SIGXFSZ, m_previousSignal);
    QFile::setPermissions(m_folder, m_mode);
  }
  UnwritableFolder(const UnwritableFolder&) = delete;
  UnwritableFolder& operator=(const UnwritableFolder&) = delete;

 private:
  QString m_folder;
  QFileDevice::Permissions m_mode;
  void (*m_previousSignal)(int) = nullptr;
  rlimit m_limit{};
};

// The database list makes the demo database once per user. The test environment marks it as
// made for every other test; these cases clear the mark and put it back afterwards.
class DemoOnFirstListTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(basis.isValid());
    // Every test program starts with the demo marked as made, so no other test meets one.
    EXPECT_TRUE(marked());
    defaults().removeObjectForKey(KvCDatabaseManager::kDemoDatabaseWasCreatedBeforeKey);
  }
  void TearDown() override {
    defaults().setBoolForKey(true, KvCDatabaseManager::kDemoDatabaseWasCreatedBeforeKey);
  }
  static kvp::UserDefaults& defaults() { return kvp::UserDefaults::standardUserDefaults(); }
  static bool marked() {
    return defaults().boolForKey(KvCDatabaseManager::kDemoDatabaseWasCreatedBeforeKey);
  }
  std::unique_ptr<KvCDatabaseManager> newManager(std::shared_ptr<KvCEntityManagerFactory> factory =
                                                     std::make_shared<demotest::DemoFactory>()) {
    return std::make_unique<KvCDatabaseManager>(basis.path(), std::move(factory));
  }
  // The listed packages whose database ID marks a demo.
  static QList<QUrl> demosIn(KvCDatabaseManager& manager) {
    QList<QUrl> demos;
    for (const QUrl& url : manager.availableDatabases())
      if (manager.databaseIDFromDatabaseFileName(QFileInfo(url.toLocalFile()).fileName())
              .startsWith(KvCDatabaseManager::kDemoDatabasePrefix))
        demos << url;
    return demos;
  }
  // Package folders actually present in the databases folder.
  QStringList packagesOnDisk(KvCDatabaseManager& manager) const {
    return QDir(manager.databasesFolderURL().toLocalFile())
        .entryList({QStringLiteral("*.kvdb")}, QDir::Dirs | QDir::NoDotAndDotDot);
  }

  QTemporaryDir basis;
};

TEST_F(DemoOnFirstListTest, TheFirstLoadMakesOneDemoBesideTheUsersDatabasesAndRemembersIt) {
  auto manager = newManager();
  const QUrl own = manager->createNewDatabaseWithName(QStringLiteral("Home"));
  ASSERT_FALSE(own.isEmpty());
  // Creating a database reloads the list, which already made the demo beside it.
  const QList<QUrl> demos = demosIn(*manager);
  ASSERT_EQ(demos.size(), 1);
  EXPECT_TRUE(marked());
  const QString file = QFileInfo(demos.first().toLocalFile()).completeBaseName();
  EXPECT_EQ(manager->presentationNameFromDatabaseFileName(file), "Demo");
  EXPECT_TRUE(manager->availableDatabases().contains(own));
  EXPECT_EQ(manager->availableDatabases().size(), 2);
  EXPECT_EQ(packagesOnDisk(*manager).size(), 2);
  EXPECT_TRUE(KvCOpenDemoDatabaseManager::isExcludedFromBackupForDatabaseURL(demos.first()));
  // It is a real, filled database that opens without a password.
  {
    KvCOpenDemoDatabaseManager handle(demos.first(), std::make_shared<demotest::DemoFactory>());
    ASSERT_TRUE(handle.openDatabaseWithPasswordClosedBecauseOfWrongPassword(QString(), nullptr));
    EXPECT_FALSE(demotest::objectsOf(handle.managedObjectContext(), "Entry").isEmpty());
    handle.closeDatabaseWithSaveingWithCloudSync(false, false);
  }

  // Reloading, and a new manager on the same folder, find the same single demo.
  manager->reloadAvailableDatabases();
  EXPECT_EQ(demosIn(*manager), demos);
  manager.reset();
  auto again = newManager();
  EXPECT_EQ(demosIn(*again), demos);
  EXPECT_EQ(packagesOnDisk(*again).size(), 2);
}

TEST_F(DemoOnFirstListTest, NoDemoIsMadeOnceMarkedOrWhileOneIsListed) {
  const struct {
    const char* name;
    bool markFirst;    // the user was given a demo before
    bool demoListed;   // a demo package is in the folder already
    bool deleteFirst;  // the demo that was made is deleted before the next load
  } cases[] = {{"marked, empty folder", true, false, false},
               {"unmarked, a demo listed", false, true, false},
               {"made, then deleted by the user", false, false, true}};
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    QDir(basis.path()).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(basis.path()));
    defaults().removeObjectForKey(KvCDatabaseManager::kDemoDatabaseWasCreatedBeforeKey);
    auto manager = newManager();
    QStringList expected;
    if (row.demoListed) {
      const QUrl demo = demotest::makeDemo(manager->databasesFolderURL().toLocalFile(), 7,
                                           demotest::gmt(2026, 3, 15));
      ASSERT_FALSE(demo.isEmpty());
      expected << QFileInfo(demo.toLocalFile()).fileName();
    }
    if (row.markFirst)
      defaults().setBoolForKey(true, KvCDatabaseManager::kDemoDatabaseWasCreatedBeforeKey);
    if (row.deleteFirst) {
      const QList<QUrl> made = demosIn(*manager);
      ASSERT_EQ(made.size(), 1);
      ASSERT_TRUE(manager->deleteDatabaseAtURL(made.first()));
    }
    manager->reloadAvailableDatabases();
    EXPECT_EQ(packagesOnDisk(*manager), expected);
    EXPECT_EQ(manager->availableDatabases().size(), expected.size());
    // A listed demo counts as made: deleting it later must not bring it back.
    EXPECT_TRUE(marked());
  }
}

TEST_F(DemoOnFirstListTest, AFailedDemoKeepsTheListUsableAndIsTriedAgainNextTime) {
  auto manager = newManager();
  const QString folder = manager->databasesFolderURL().toLocalFile();
  const QString own = QDir(folder).filePath(
      KvCDatabaseManager::technicalDatabaseNameWithDatabaseIDAndReadableName("ID1", "Home"));
  ASSERT_TRUE(QDir().mkpath(own));
  {
    UnwritableFolder blocked(folder);
    LogCapture log;
    const QList<QUrl> listed = manager->availableDatabases();
    ASSERT_EQ(listed.size(), 1);
    EXPECT_EQ(QFileInfo(listed.first().toLocalFile()).fileName(), QFileInfo(own).fileName());
    EXPECT_TRUE(log.contains("cannot create the demo database"))
        << log.lines().join('\n').toStdString();
  }
  EXPECT_FALSE(marked());
  EXPECT_EQ(packagesOnDisk(*manager).size(), 1);  // nothing half-made is left

  // The next load, with a writable folder, makes it.
  manager->reloadAvailableDatabases();
  EXPECT_EQ(demosIn(*manager).size(), 1);
  EXPECT_EQ(manager->availableDatabases().size(), 2);
  EXPECT_TRUE(marked());
}

}  // namespace
