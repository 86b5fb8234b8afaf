/*
 * Tests the WLAN side of the database manager from the bottom up: a package's sync metadata file,
 * the merging of ID lists and pair dates, the manager inside a started application, and the store
 * of paired devices. The first groups call static functions on dictionaries and a temporary
 * folder. Later ones use a fixture that clears the base folder and starts the application object;
 * several end that object and start it again to see what becomes of files an earlier run left.
 * After such a restart the raw pointers to the manager and its WLAN part must be set anew.
 */
#include "KvCDatabaseManagerWLAN.h"

#include "DatabaseManagerTestSupport.h"
#include "KvCDatabasePackageLock.h"
#include "KvCFileSetReplacement.h"
#include "KvCOpenDatabaseManager.h"
#include "KvCWLANManagerInterface.h"
#include "Localization.h"
#include "KvCWLANPairingStore.h"
#include "KvFileKeychainStore.h"
#include "KvKeychainController.h"
#include "NotificationCenter.h"
#include "SyncTestSupport.h"
#include "TestEnvironment.h"
#include "UserDefaults.h"
#include "WLANTestHost.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonArray>
#include <QtCore/QPoint>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimeZone>
#include <QtCore/QUuid>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>

namespace {

using WLAN = KvCDatabaseManagerWLAN;

// Noon UTC with the zone spelled out, so comparisons do not depend on the machine's time zone. A
// larger d is a later date, and d must be a valid day of May, 1 to 31.
QDateTime day(int d) { return QDateTime(QDate(2026, 5, d), QTime(12, 0), QTimeZone::utc()); }

// Keeps the IDs in the order given. Lists compare by position, so a relation of "1" and "2" is
// unequal to one of "2" and "1"; the tests use this to see which order was stored.
QVariantMap relation(const QString& a, const QString& b, const QDateTime& date) {
  return {{WLAN::kSyncDbIdsKey, QVariantList{a, b}}, {WLAN::kSyncDateKey, date}};
}

QByteArray fileBytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A bare temporary folder stands for the package, since the functions under test need only a place
// for the file and no running manager.
class SyncMetadataFileTest : public testing::Test {
 protected:
  QTemporaryDir folder;
  QUrl package() const { return QUrl::fromLocalFile(folder.path()); }
  QString file() const {
    return WLAN::syncMetadataFileURLForDatabaseAtURL(package()).toLocalFile();
  }
};

// Writes a file through the class, reads it back with the class, then reads it with Python, so
// that a mistake made alike in writing and reading would still show.
TEST_F(SyncMetadataFileTest, AnIdentifierAndDictionaryWrittenAreWhatAnIndependentReaderSees) {
  const QString identifier = QStringLiteral("0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9");
  QVariantMap dictionary;
  // A1 goes in twice and B2 once; the list read back below is A1, B2, so adding skips an ID
  // already present and keeps the order of first arrival.
  WLAN::addDatabaseIDToSyncMetadataFile(QStringLiteral("A1"), dictionary);
  WLAN::addDatabaseIDToSyncMetadataFile(QStringLiteral("B2"), dictionary);
  WLAN::addDatabaseIDToSyncMetadataFile(QStringLiteral("A1"), dictionary);
  ASSERT_TRUE(
      WLAN::updateSyncRelationBetweenDatabaseWithIDForADatabaseWithIDForBForSyncMetadataDictionary(
          "A1", "B2", dictionary));
  const QUrl written =
      WLAN::saveSyncMetadataFileSyncIdentifierForDatabaseAtURL(dictionary, identifier, package());
  ASSERT_EQ(written.toLocalFile(), file());
  EXPECT_EQ(QFileInfo(file()).fileName(), "syncMetadata.kvmetadata");

  QString readIdentifier;
  const auto back =
      WLAN::loadSyncMetadataFileAtURLWithLoadingSyncIdentifier(written, true, &readIdentifier);
  ASSERT_TRUE(back);
  EXPECT_EQ(readIdentifier, identifier);
  EXPECT_EQ(back->value("sync_dbs").toList(), (QVariantList{"A1", "B2"}));
  EXPECT_EQ(WLAN::syncIdentifierOfDatabaseAtURL(package()), identifier);
  EXPECT_TRUE(WLAN::syncMetadataFileAtURLHasSyncIdentifier(written, identifier));

  QString failure;
  // The first 16 bytes are the identifier in binary and the archive starts right after them, so
  // the reader is told to skip 16.
  const QJsonObject read = synctest::readArchiveWithPython(file(), 16, &failure);
  ASSERT_FALSE(read.isEmpty()) << failure.toStdString();
  // python3: uuid.UUID(bytes=first 16 bytes) gives back the text.
  EXPECT_EQ(read.value("identifier").toString(), identifier);
  const QJsonObject root = read.value("root").toObject();
  EXPECT_EQ(root.value("sync_dbs").toArray().size(), 2);
  const QJsonObject stored = root.value("sync_relations").toArray().at(0).toObject();
  EXPECT_EQ(stored.value("sync_db_ids").toArray().at(1).toString(), "B2");
  EXPECT_TRUE(stored.value("sync_date").toObject().contains("$date"));
}

TEST_F(SyncMetadataFileTest, ALowerCaseIdentifierIsTheSameIdentifier) {
  const QString lower = QStringLiteral("0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9");
  ASSERT_FALSE(
      WLAN::saveSyncMetadataFileSyncIdentifierForDatabaseAtURL({}, lower, package()).isEmpty());
  // Case is lost in the binary form: a and A give the same half byte. Reading back therefore gives
  // upper case, whatever was written.
  EXPECT_EQ(fileBytes(file()).left(16), QUuid::fromString(lower).toRfc4122());
  EXPECT_EQ(WLAN::syncIdentifierOfDatabaseAtURL(package()), lower.toUpper());
  const QUrl url = QUrl::fromLocalFile(file());
  EXPECT_TRUE(WLAN::syncMetadataFileAtURLHasSyncIdentifier(url, lower));
  EXPECT_TRUE(WLAN::syncMetadataFileAtURLHasSyncIdentifier(url, lower.toUpper()));
  EXPECT_FALSE(WLAN::syncMetadataFileAtURLHasSyncIdentifier(
      url, QStringLiteral("0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F0")));
  EXPECT_FALSE(WLAN::syncMetadataFileAtURLHasSyncIdentifier(url, QString()));
}

TEST_F(SyncMetadataFileTest, AFailedWriteKeepsTheOldFileAndTextsThatAreNoUUIDWriteNothing) {
  const QString identifier = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
  ASSERT_FALSE(WLAN::saveSyncMetadataFileSyncIdentifierForDatabaseAtURL(
                   {{"sync_dbs", QVariantList{"A1"}}}, identifier, package())
                   .isEmpty());
  const QByteArray before = fileBytes(file());
  // In order: plain words, 32 digits without hyphens, 35 characters instead of 36, braces around a
  // good UUID, and a G among the digits. QUuid itself accepts braces, so the check on the text has
  // to be stricter than its parser.
  for (const QString& text :
       {QStringLiteral("not-a-uuid"), QStringLiteral("0A1B2C3D4E5F60718293A4B5C6D7E8F9"),
        QStringLiteral("0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F"),
        QStringLiteral("{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}"),
        QStringLiteral("0G1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9")})
    EXPECT_TRUE(
        WLAN::saveSyncMetadataFileSyncIdentifierForDatabaseAtURL({}, text, package()).isEmpty())
        << text.toStdString();
  // A dictionary that cannot be archived.
  EXPECT_TRUE(WLAN::saveSyncMetadataFileSyncIdentifierForDatabaseAtURL({{"sync_dbs", QPoint(1, 2)}},
                                                                       identifier, package())
                  .isEmpty());
  EXPECT_EQ(fileBytes(file()), before);

  // With no earlier file, a refused save must not leave a new one behind.
  QTemporaryDir empty;
  EXPECT_TRUE(WLAN::saveSyncMetadataFileSyncIdentifierForDatabaseAtURL(
                  {}, QStringLiteral("bad"), QUrl::fromLocalFile(empty.path()))
                  .isEmpty());
  EXPECT_TRUE(QDir(empty.path()).isEmpty());
}

TEST_F(SyncMetadataFileTest, ShortOrBrokenFilesGiveNoDictionary) {
  const QUrl url = QUrl::fromLocalFile(file());
  // Sizes 0 and 15 are too short for the identifier, 16 has one but no archive, and 24 adds the
  // eight-byte header of a binary property list with nothing behind it. The size in the message
  // tells which case failed.
  for (const QByteArray& content :
       {QByteArray(), QByteArray(15, 'x'), QByteArray(16, 'x'), QByteArray(16, 'x') + "bplist00"}) {
    ASSERT_TRUE(synctest::writeFile(file(), content));
    QString identifier;
    EXPECT_FALSE(WLAN::loadSyncMetadataFileAtURLWithLoadingSyncIdentifier(url, true, &identifier))
        << content.size();
  }
  ASSERT_TRUE(synctest::writeFile(file(), QByteArray(15, 'x')));
  EXPECT_TRUE(WLAN::syncIdentifierOfDatabaseAtURL(package()).isNull());
}

TEST_F(SyncMetadataFileTest, CreatingKeepsAnExistingFileAndMakesANewOneOtherwise) {
  QString first;
  // The optional tells failure apart from a new file's empty dictionary: made holds a value, and
  // that value is empty.
  const auto made = WLAN::createSyncMetadataFileForDatabaseAtURL(package(), &first);
  ASSERT_TRUE(made);
  EXPECT_TRUE(made->isEmpty());
  EXPECT_FALSE(QUuid::fromString(first).isNull());
  EXPECT_EQ(first, first.toUpper());
  QString second;
  // A second call must read the file already there. A fresh identifier here would make lookups by
  // the old one fail.
  ASSERT_TRUE(WLAN::createSyncMetadataFileForDatabaseAtURL(package(), &second));
  EXPECT_EQ(second, first);
}

TEST(SyncIdentifierTest, HexadecimalTextToBytes) {
  // Hyphens are dropped before the digits are paired, so 0A-1B gives the two bytes 0a 1b. An odd
  // count or no digits gives no value. A pair is read up to its first character that is no hex
  // digit: 7G becomes 07 and G7 becomes 00, rather than being refused.
  struct Case {
    const char* text;
    std::optional<QByteArray> bytes;
  } const cases[] = {
      {"0A1b", QByteArray::fromHex("0a1b")},
      {"0A-1B", QByteArray::fromHex("0a1b")},
      {"A", std::nullopt},
      {"", std::nullopt},
      {"7G", QByteArray::fromHex("07")},
      {"G7", QByteArray::fromHex("00")},
      {"ff00", QByteArray::fromHex("ff00")},
  };
  for (const Case& c : cases)
    EXPECT_EQ(WLAN::bytesFromHexString(QString::fromLatin1(c.text)), c.bytes) << c.text;
  // Seventeen bytes go in; the first 16 make the UUID and the trailing ff is ignored.
  EXPECT_EQ(WLAN::createIdentifierForSyncFromData(
                QByteArray::fromHex("0a1b2c3d4e5f60718293a4b5c6d7e8f9ff")),
            "0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9");
  // Below 16 bytes a random UUID comes back instead, 36 characters with its hyphens, so two such
  // calls give different texts.
  const QString random = WLAN::createIdentifierForSyncFromData(QByteArray("short"));
  EXPECT_EQ(random.size(), 36);
  EXPECT_NE(random, WLAN::createIdentifierForSyncFromData(QByteArray()));
}

TEST(SyncRelationsTest, MergingKeepsTheLaterRelationOfEachPairAndEveryID) {
  const QVariantMap first{{"sync_dbs", QVariantList{"1", "2"}},
                          {"sync_relations", QVariantList{relation("1", "2", day(1))}}};
  // The pair 1, 2 stands in both: day(3) beats day(1), so the second's relation takes the first's
  // place. The pair 2, 3 is only here and is appended.
  const QVariantMap second{
      {"sync_dbs", QVariantList{"2", "3"}},
      {"sync_relations", QVariantList{relation("1", "2", day(3)), relation("2", "3", day(2))}}};
  const QVariantMap merged = WLAN::mergeSyncMetadataFileWithSyncMetadataFile(first, second);
  QStringList ids;
  for (const QVariant& id : merged.value("sync_dbs").toList()) ids << id.toString();
  ids.sort();
  EXPECT_EQ(ids, (QStringList{"1", "2", "3"}));
  EXPECT_EQ(merged.value("sync_relations").toList(),
            (QVariantList{relation("1", "2", day(3)), relation("2", "3", day(2))}));

  // Equal dates keep the first's relation; [2, 1] is another list than [1, 2] when merging.
  const QVariantMap reversed{{"sync_relations", QVariantList{relation("2", "1", day(4))}}};
  // Two relations remain for what is one pair in both orders, even though day(4) is later than
  // day(1).
  EXPECT_EQ(
      WLAN::mergeSyncMetadataFileWithSyncMetadataFile(first, reversed).value("sync_relations"),
      (QVariantList{relation("1", "2", day(1)), relation("2", "1", day(4))}));
  // Nothing to merge: "sync_dbs" is there, empty; no relations.
  const QVariantMap none = WLAN::mergeSyncMetadataFileWithSyncMetadataFile({}, {});
  EXPECT_TRUE(none.contains("sync_dbs"));
  EXPECT_FALSE(none.contains("sync_relations"));
}

TEST(SyncRelationsTest, UpdatingAndLookingUpTreatBothOrdersAlike) {
  QVariantMap dictionary{
      {"sync_relations", QVariantList{relation("2", "1", day(1)), relation("2", "3", day(2))}}};
  EXPECT_EQ(WLAN::lastSyncDateBetweenDatabaseWithIDAndDatabaseWithIDInSyncMetadataFile("1", "2",
                                                                                       dictionary),
            day(1));
  ASSERT_TRUE(
      WLAN::updateSyncRelationBetweenDatabaseWithIDForADatabaseWithIDForBForSyncMetadataDictionary(
          "1", "2", dictionary));
  // The entry for 2, 1 is removed and a new one for 1, 2 is added at the end. That moves 2, 3 from
  // index 1 to index 0 and keeps the count at two; without the removal there would be three
  // entries and two dates for one pair.
  const QVariantList relations = dictionary.value("sync_relations").toList();
  ASSERT_EQ(relations.size(), 2);
  EXPECT_EQ(relations.at(0), relation("2", "3", day(2)));
  EXPECT_EQ(relations.at(1).toMap().value("sync_db_ids"), (QVariantList{"1", "2"}));
  // The update stamps the current time, so the clock of the machine has to be past day(2) for this
  // to hold.
  EXPECT_GT(WLAN::lastSyncDateBetweenDatabaseWithIDAndDatabaseWithIDInSyncMetadataFile("2", "1",
                                                                                       dictionary),
            day(2));
  EXPECT_FALSE(
      WLAN::updateSyncRelationBetweenDatabaseWithIDForADatabaseWithIDForBForSyncMetadataDictionary(
          "", "2", dictionary));
  EXPECT_FALSE(
      WLAN::createNewSyncRelationInfoWithCurrentDateBetweenDatabaseWithIDForADatabaseWithIDForB(
          "1", ""));
  // No relation names 4, and an invalid date is the sign for never synchronised.
  EXPECT_FALSE(WLAN::lastSyncDateBetweenDatabaseWithIDAndDatabaseWithIDInSyncMetadataFile(
                   "1", "4", dictionary)
                   .isValid());
}

// The database manager with its WLAN part; `holding` stands for the database a synchronisation
// holds.
class TestWLANPart : public KvCDatabaseManagerWLAN {
 public:
  using KvCDatabaseManagerWLAN::KvCDatabaseManagerWLAN;
  QUrl holding;
  QUrl URLForDatabaseInWiFiSync() override { return holding; }
};

// Starts the application for each test and keeps raw pointers to its manager and WLAN part. Both
// dangle once main is reset; the maker sets part again during the next start, but a test has to
// fetch manager itself.
class DatabaseManagerWLANTest : public testing::Test {
 protected:
  void SetUp() override {
    // Files left by an earlier test would otherwise be found at this start.
    QDir(KvCMainAppManager::basisFolderURL().toLocalFile()).removeRecursively();
    // The maker has to be in place before the start, because the manager makes its WLAN part while
    // it is being set up. Ownership goes out with the returned pointer; part only looks on.
    KvCDatabaseManager::installWLANPartMaker([this](KvCDatabaseManager& manager) {
      auto made = std::make_unique<TestWLANPart>(manager);
      part = made.get();
      return made;
    });
    main = KvCMainAppManager::initWithMainGuiCtrl(&gui);
    ASSERT_TRUE(main);
    manager = main->theDatabaseManager();
    ASSERT_TRUE(part);
    kvtest::waitUntil([&] { return gui.databaseWindow->shown > 0; });
  }
  void TearDown() override {
    // SetUp can stop at an assertion before manager is set, hence the check. The maker goes last;
    // it captures this fixture and must not outlive it.
    if (manager) manager->closeAllOpenDatabases();
    main.reset();
    KvCDatabaseManager::installWLANPartMaker({});
  }
  QUrl makeDatabase(const QString& name) {
    const QUrl url = manager->createNewDatabaseWithName(name);
    EXPECT_FALSE(url.isEmpty());
    EXPECT_TRUE(manager->openDatabaseAtURLWithPassword(url, QString()));
    manager->closeDatabaseAtURLWithSavingWithCloudSyncIfAvailable(url, true, false);
    return url;
  }
  QString id(const QUrl& url) {
    return manager->databaseIDFromDatabaseFileName(QFileInfo(url.toLocalFile()).fileName());
  }

  // Declared before main and so destroyed after it: the application is given a pointer to gui.
  dbtest::RecordingMainGui gui;
  std::unique_ptr<KvCMainAppManager> main;
  KvCDatabaseManager* manager = nullptr;
  TestWLANPart* part = nullptr;
};

TEST_F(DatabaseManagerWLANTest, PackagesAreFoundByTheirSyncIdentifierAndSyncedOnesStillOpen) {
  const QUrl first = makeDatabase(QStringLiteral("Household"));
  const QUrl second = makeDatabase(QStringLiteral("Club"));
  EXPECT_FALSE(manager->isDatabaseAtURLSyncedOverWiFi(second));
  QString identifier;
  ASSERT_TRUE(WLAN::createSyncMetadataFileForDatabaseAtURL(second, &identifier));
  EXPECT_TRUE(manager->isDatabaseAtURLSyncedOverWiFi(second));
  EXPECT_FALSE(manager->isDatabaseAtURLSyncedOverWiFi(first));

  EXPECT_EQ(part->databaseURLForDatabaseSyncedWithIdentifier(identifier).toLocalFile(),
            second.toLocalFile());
  EXPECT_EQ(part->databaseURLForDatabaseSyncedWithIdentifier(identifier.toLower()).toLocalFile(),
            second.toLocalFile());
  EXPECT_TRUE(part->databaseURLForDatabaseSyncedWithIdentifier(
                      QUuid::createUuid().toString(QUuid::WithoutBraces))
                  .isEmpty());
  EXPECT_FALSE(part->databaseWithDatabaseIDHasBeenSynced(id(second)).isEmpty());
  EXPECT_TRUE(part->databaseWithDatabaseIDHasBeenSynced(id(first)).isEmpty());

  QVariantMap dictionary;
  part->addDatabaseIDFromDatabaseURLToSyncMetadataFile(second, dictionary);
  EXPECT_EQ(dictionary.value("sync_dbs").toList(), QVariantList{id(second)});

  // A database synchronised before opens like any other; the one a synchronisation holds not.
  EXPECT_TRUE(manager->openDatabaseAtURLWithPassword(second, QString()));
  manager->closeDatabaseAtURLWithSavingWithCloudSyncIfAvailable(second, false, false);
  // Only this URL changes between the opening that works and the one refused, so the refusal comes
  // from the running synchronisation and not from the metadata file.
  part->holding = second;
  EXPECT_FALSE(manager->openDatabaseAtURLWithPassword(second, QString()));
  EXPECT_FALSE(manager->isDatabaseOpenAtURL(second));
  part->holding = QUrl();

  // Removing the WLAN connection.
  EXPECT_TRUE(manager->deleteSyncMetadataFileForDatabaseAtURL(second));
  EXPECT_FALSE(manager->isDatabaseAtURLSyncedOverWiFi(second));
  // Deleting again succeeds because there is nothing left to delete. An empty URL or a package
  // that does not exist is a failure instead.
  EXPECT_TRUE(manager->deleteSyncMetadataFileForDatabaseAtURL(second));
  EXPECT_FALSE(manager->deleteSyncMetadataFileForDatabaseAtURL(QUrl()));
  EXPECT_FALSE(manager->deleteSyncMetadataFileForDatabaseAtURL(QUrl::fromLocalFile(
      QDir(manager->databasesFolderURL().toLocalFile()).filePath("gone.kvdb"))));
}

TEST_F(DatabaseManagerWLANTest, TheSwitchIsOffUntilTheUserTurnsItOn) {
  kvp::UserDefaults& defaults = kvp::UserDefaults::standardUserDefaults();
  const QString key = KvCWLANManagerInterface::wiFiSyncActiveKey();
  defaults.removeObjectForKey(key);
  EXPECT_FALSE(WLAN::hasWLANSyncEnabled());
  // Asking must not write the default: a stored false would look like a choice the user made.
  EXPECT_FALSE(defaults.hasStoredValueForKey(key));
  defaults.setBoolForKey(true, key);
  EXPECT_TRUE(WLAN::hasWLANSyncEnabled());
  defaults.removeObjectForKey(key);
}

TEST_F(DatabaseManagerWLANTest, TheTemporaryFolderGoesOnlyWhileNoSynchronisationRuns) {
  const QString folder = part->tempSyncFolderPath();
  EXPECT_EQ(QFileInfo(folder).fileName(), "TempSync");
  ASSERT_TRUE(QDir().mkpath(folder + "/inner"));
  // The folder is no database, but a URL that is not empty is enough to count as a running
  // synchronisation.
  part->holding = QUrl::fromLocalFile(folder);
  part->cleanWiFiSyncFolder();
  EXPECT_TRUE(QFileInfo(folder).isDir());
  part->holding = QUrl();
  part->cleanWiFiSyncFolder();
  EXPECT_FALSE(QFileInfo::exists(folder));
}

// A run killed at a question of its merge leaves the other device's package in the temporary
// folder (its store, its files and the lock file nobody holds any more); the next start removes
// it. A package a running run still holds stays.
TEST_F(DatabaseManagerWLANTest, APackageLeftByAKilledRunGoesAtTheNextStartOneStillHeldStays) {
  const QUrl url = makeDatabase(QStringLiteral("Travel"));
  const QDir temp(part->tempSyncFolderPath());
  // Builds a package as a synchronisation would receive it: a new database ID in front of the
  // name, and the files copied under their relative paths, so subfolders keep their shape. Hidden
  // files are asked for explicitly, since the iterator leaves them out otherwise.
  const auto received = [&](const QString& name) {
    const QString package = temp.filePath(KvCDatabaseManager::newDatabaseID() + " - " + name);
    QDirIterator files(url.toLocalFile(), QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
      const QString from = files.next();
      const QString to = QDir(package).filePath(QDir(url.toLocalFile()).relativeFilePath(from));
      EXPECT_TRUE(QDir().mkpath(QFileInfo(to).path()));
      EXPECT_TRUE(QFile::copy(from, to));
    }
    return package;
  };
  const QString left = received("Travel.kvdb");
  // The lock file as the killed process left it: its holder's lines, locked by nobody.
  QFile lockFile(QDir(left).filePath(KvCDatabasePackageLock::kLockFileName));
  ASSERT_TRUE(lockFile.open(QIODevice::WriteOnly));
  lockFile.write("kavaro\n999999\nhost\n");
  lockFile.close();
  const QString held = received("Club.kvdb");
  // The holder has to live through the restart below. The lock it stands for is what sets this
  // package apart from the one left behind.
  auto holder = KvCDatabasePackageLock::lockPackage(held);
  ASSERT_TRUE(holder);

  // The old application has to be gone before the new one starts on the same folders. reset()
  // therefore comes first; the assignment alone would build the new one before dropping the old.
  manager->closeAllOpenDatabases();
  main.reset();
  main = KvCMainAppManager::initWithMainGuiCtrl(&gui);
  ASSERT_TRUE(main);
  manager = main->theDatabaseManager();
  EXPECT_FALSE(QFileInfo::exists(left));
  EXPECT_TRUE(QFileInfo(KvCOpenDatabaseManager::databaseStoreFileURLForDatabaseURL(
                            QUrl::fromLocalFile(held))
                            .toLocalFile())
                  .isFile());
  EXPECT_TRUE(manager->openDatabaseAtURLWithPassword(url, QString())) << "the own database stays";
}

// A take-over whose old store could not go back at the last start (a folder is in its place):
// that package stays closed with the reason, the old store stays kept, and the next start that
// can put it back opens the package with it.
TEST_F(DatabaseManagerWLANTest, APackageWhoseOldFilesDidNotGoBackStaysClosedUntilTheyDo) {
  const QUrl url = makeDatabase(QStringLiteral("Household"));
  const QUrl other = makeDatabase(QStringLiteral("Club"));
  const QString store =
      KvCOpenDatabaseManager::databaseStoreFileURLForDatabaseURL(url).toLocalFile();
  const QString metadata = WLAN::syncMetadataFileURLForDatabaseAtURL(url).toLocalFile();
  QFile oldStore(store);
  // Read before anything is replaced; the bytes are compared with the store after the last
  // restart.
  ASSERT_TRUE(oldStore.open(QIODevice::ReadOnly));
  const QByteArray oldBytes = oldStore.readAll();
  oldStore.close();
  const QString aside =
      QDir(part->tempSyncFolderPath()).filePath(KvCFileSetReplacement::kAsideFolderName);
  const QString incoming = QDir(part->tempSyncFolderPath()).filePath("incoming");
  ASSERT_TRUE(QDir().mkpath(incoming));
  // The store comes first and the metadata second. The order matters: the callback lets the store
  // be replaced and fails at the metadata, when an old store already lies aside.
  QList<QPair<QString, QString>> moves;
  for (const QString& target : {store, metadata}) {
    const QString source = QDir(incoming).filePath(QFileInfo(target).fileName());
    QFile file(source);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("merged");
    moves << qMakePair(source, target);
  }
  // Puts a folder in the store's place. The subfolder x keeps it from being empty, so that neither
  // a file move nor a plain rmdir gets past it.
  const auto block = [&] {
    QFile::remove(store);
    QDir().mkpath(store + "/x");
  };
  ASSERT_FALSE(KvCFileSetReplacement::replace(moves, aside, url.toLocalFile(), true,
                                              [&](const QString& name) {
                                                // Returning true makes the replacement fail at this
                                                // file. By then the store's place is blocked, so
                                                // undoing the first move fails too and the journal
                                                // stays.
                                                if (name != QFileInfo(metadata).fileName())
                                                  return false;
                                                block();
                                                return true;
                                              }));
  // A failed assertion in a lambda leaves only the lambda, so callers wrap the call in
  // ASSERT_NO_FATAL_FAILURE; without it they would go on with a manager that no longer exists.
  const auto restart = [&] {
    manager->closeAllOpenDatabases();
    main.reset();
    main = KvCMainAppManager::initWithMainGuiCtrl(&gui);
    ASSERT_TRUE(main);
    manager = main->theDatabaseManager();
  };
  ASSERT_NO_FATAL_FAILURE(restart());
  // Drops errors the start itself may have shown, so the last one belongs to the opening.
  gui.errors.clear();
  EXPECT_FALSE(manager->openDatabaseAtURLWithPassword(url, QString()));
  ASSERT_FALSE(gui.errors.isEmpty());
  EXPECT_TRUE(gui.errors.last()->description().contains(kvp::tr("_DB_SYNC_ROLLBACK_PENDING")))
      << gui.errors.last()->description().toStdString();
  EXPECT_TRUE(manager->openDatabaseAtURLWithPassword(other, QString())) << "others open";
  manager->closeDatabaseAtURLWithSavingWithCloudSyncIfAvailable(other, false, false);
  // No synchronisation runs here, and still the clean-up has to spare the set-aside folder: it
  // holds the old store.
  part->cleanWiFiSyncFolder();
  EXPECT_TRUE(QFileInfo::exists(QDir(aside).filePath("journal")));

  // With the blocking folder gone, the next start moves the old store back and then removes the
  // set-aside folder, the sign that nothing is pending any more.
  QDir(store).removeRecursively();
  ASSERT_NO_FATAL_FAILURE(restart());
  EXPECT_FALSE(QFileInfo::exists(aside));
  oldStore.setFileName(store);
  ASSERT_TRUE(oldStore.open(QIODevice::ReadOnly));
  EXPECT_EQ(oldStore.readAll(), oldBytes);
  EXPECT_TRUE(manager->openDatabaseAtURLWithPassword(url, QString()));
}

// A take-over in this run whose old store could not go back (a folder is in its place) closes
// its package at once, not only from the next start on: opened, it would mix old and new files,
// and the next start's put-back would overwrite what was saved meanwhile. The old store stays.
TEST_F(DatabaseManagerWLANTest, APackageWhoseOldFilesDidNotGoBackInThisRunStaysClosed) {
  const QUrl url = makeDatabase(QStringLiteral("Household"));
  const QString store =
      KvCOpenDatabaseManager::databaseStoreFileURLForDatabaseURL(url).toLocalFile();
  const QString metadata = WLAN::syncMetadataFileURLForDatabaseAtURL(url).toLocalFile();
  const QString aside =
      QDir(part->tempSyncFolderPath()).filePath(KvCFileSetReplacement::kAsideFolderName);
  const QString incoming = QDir(part->tempSyncFolderPath()).filePath("incoming");
  ASSERT_TRUE(QDir().mkpath(incoming));
  QList<QPair<QString, QString>> moves;
  for (const QString& target : {store, metadata}) {
    const QString source = QDir(incoming).filePath(QFileInfo(target).fileName());
    QFile file(source);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("merged");
    moves << qMakePair(source, target);
  }
  ASSERT_FALSE(KvCFileSetReplacement::replace(moves, aside, url.toLocalFile(), true,
                                              [&](const QString& name) {
                                                if (name != QFileInfo(metadata).fileName())
                                                  return false;
                                                QFile::remove(store);
                                                QDir().mkpath(store + "/x");
                                                return true;
                                              }));
  gui.errors.clear();
  // No restart lies between the failed take-over and this opening, so the package is refused on
  // what this run knows already.
  EXPECT_FALSE(manager->openDatabaseAtURLWithPassword(url, QString()));
  ASSERT_FALSE(gui.errors.isEmpty());
  EXPECT_TRUE(gui.errors.last()->description().contains(kvp::tr("_DB_SYNC_ROLLBACK_PENDING")));
  part->cleanWiFiSyncFolder();
  EXPECT_TRUE(QFileInfo::exists(QDir(aside).filePath("journal"))) << "the old store stays kept";
  // Free again, the next start puts the old store back and the package opens.
  QDir(store).removeRecursively();
  manager->closeAllOpenDatabases();
  main.reset();
  main = KvCMainAppManager::initWithMainGuiCtrl(&gui);
  ASSERT_TRUE(main);
  manager = main->theDatabaseManager();
  EXPECT_FALSE(QFileInfo::exists(aside));
  EXPECT_TRUE(manager->openDatabaseAtURLWithPassword(url, QString()));
}

// A damaged journal of a take-over is not followed at the start: its old files stay kept, the
// package it names stays closed with the reason (every package, when it does not even name
// one), and the temporary folder that holds them is not cleared.
TEST_F(DatabaseManagerWLANTest, ADamagedTakeOverJournalKeepsItsFilesAndItsPackageClosed) {
  const QUrl url = makeDatabase(QStringLiteral("Household"));
  const QUrl other = makeDatabase(QStringLiteral("Club"));
  const QString aside =
      QDir(part->tempSyncFolderPath()).filePath(KvCFileSetReplacement::kAsideFolderName);
  const QString package = QFileInfo(url.toLocalFile()).fileName();
  // The first journal has an entry but no header line, so it names no package. The second has the
  // header with the package's name, and its entry is cut in the middle of the store's file name
  // with no line end.
  for (const QByteArray& journal :
       {QByteArray("0\tstore.kvcryptdata\n"),
        "kavaro-set-aside-1\t" + QFile::encodeName(package) + "\n0\tstore.kvcr"}) {
    const bool namesPackage = journal.contains(QFile::encodeName(package));
    SCOPED_TRACE(namesPackage ? "cut journal" : "unreadable journal");
    ASSERT_TRUE(QDir().mkpath(aside));
    // File 0 is the set-aside copy that the journal's entry 0 stands for; it has to survive the
    // start and the clean-up.
    for (const auto& [name, content] : {std::pair{QStringLiteral("journal"), journal},
                                        std::pair{QStringLiteral("0"), QByteArray("old store")}}) {
      QFile file(QDir(aside).filePath(name));
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
      file.write(content);
    }
    manager->closeAllOpenDatabases();
    main.reset();
    main = KvCMainAppManager::initWithMainGuiCtrl(&gui);
    ASSERT_TRUE(main);
    manager = main->theDatabaseManager();
    gui.errors.clear();
    EXPECT_FALSE(manager->openDatabaseAtURLWithPassword(url, QString()));
    ASSERT_FALSE(gui.errors.isEmpty());
    // The message has to name the folder with the kept files; the path may come with native or
    // forward separators.
    EXPECT_TRUE(gui.errors.last()->description().contains(QDir::toNativeSeparators(aside)) ||
                gui.errors.last()->description().contains(aside))
        << gui.errors.last()->description().toStdString();
    EXPECT_FALSE(gui.errors.last()->description().contains("_DB_SYNC"));
    // True for the cut journal, which names the package of url, and false for the unreadable one,
    // where other is refused as well.
    EXPECT_EQ(manager->openDatabaseAtURLWithPassword(other, QString()), namesPackage);
    manager->closeAllOpenDatabases();
    part->cleanWiFiSyncFolder();
    QFile kept(QDir(aside).filePath("0"));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "old store");
    EXPECT_TRUE(QFileInfo::exists(QDir(aside).filePath("journal")));
    QDir(aside).removeRecursively();
  }
}

// The journal names the files by the path the synchronisation was given, an opening by its
// resolved path: where a link leads to the databases' folder the two differ, and the half
// replaced package stays closed all the same, whichever side went through the link.
TEST_F(DatabaseManagerWLANTest, APackageWhoseOldFilesDidNotGoBackStaysClosedThroughALink) {
  QTemporaryDir links;
  ASSERT_TRUE(links.isValid());
  for (const bool journalThroughLink : {true, false}) {
    SCOPED_TRACE(journalThroughLink ? "the journal names a linked path"
                                    : "the opening names a linked path");
    const QUrl url =
        makeDatabase(journalThroughLink ? QStringLiteral("Household") : QStringLiteral("Club"));
    const QFileInfo real(url.toLocalFile());
    const QString link = links.filePath(journalThroughLink ? "one" : "two");
    // The link leads to the folder above the package, so the package keeps its file name and only
    // the path before it differs.
    ASSERT_TRUE(QFile::link(real.path(), link));
    const QString linked = QDir(link).filePath(real.fileName());
    // Exactly one side goes through the link in each pass. In the first, the journal gets the path
    // below "one" and the opening uses the real path; in the second it is the other way round.
    const QUrl package = QUrl::fromLocalFile(journalThroughLink ? linked : real.filePath());
    const QUrl opened = journalThroughLink ? url : QUrl::fromLocalFile(linked);
    const QString store =
        KvCOpenDatabaseManager::databaseStoreFileURLForDatabaseURL(package).toLocalFile();
    const QString metadata = WLAN::syncMetadataFileURLForDatabaseAtURL(package).toLocalFile();
    const QString aside =
        QDir(part->tempSyncFolderPath()).filePath(KvCFileSetReplacement::kAsideFolderName);
    const QString incoming = QDir(part->tempSyncFolderPath()).filePath("incoming");
    ASSERT_TRUE(QDir().mkpath(incoming));
    QList<QPair<QString, QString>> moves;
    for (const QString& target : {store, metadata}) {
      const QString source = QDir(incoming).filePath(QFileInfo(target).fileName());
      QFile file(source);
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
      file.write("merged");
      moves << qMakePair(source, target);
    }
    // The old store cannot go back: a folder took its place.
    ASSERT_FALSE(KvCFileSetReplacement::replace(moves, aside, package.toLocalFile(), true,
                                                [&](const QString& name) {
                                                  if (name != QFileInfo(metadata).fileName())
                                                    return false;
                                                  QFile::remove(store);
                                                  QDir().mkpath(store + "/x");
                                                  return true;
                                                }));
    const auto restart = [&] {
      manager->closeAllOpenDatabases();
      main.reset();
      main = KvCMainAppManager::initWithMainGuiCtrl(&gui);
      ASSERT_TRUE(main);
      manager = main->theDatabaseManager();
    };
    ASSERT_NO_FATAL_FAILURE(restart());
    gui.errors.clear();
    EXPECT_FALSE(manager->openDatabaseAtURLWithPassword(opened, QString()));
    ASSERT_FALSE(gui.errors.isEmpty());
    EXPECT_TRUE(gui.errors.last()->description().contains(kvp::tr("_DB_SYNC_ROLLBACK_PENDING")));
    manager->closeAllOpenDatabases();
    // Free again, the next start puts the old store back.
    QDir(store).removeRecursively();
    ASSERT_NO_FATAL_FAILURE(restart());
    // This also clears the way for the second pass, which uses the same set-aside folder.
    EXPECT_FALSE(QFileInfo::exists(aside));
  }
}

// Counts what is done to the keychain file (the file store the tests use) and to its lock and
// temporary files: every open, read, write or new file of them is a keychain access. Other
// files of the folder (the user defaults) do not count.
class KeychainWatch {
 public:
  explicit KeychainWatch(const QString& file)
      : m_name(QFile::encodeName(QFileInfo(file).fileName())) {
    // Watches the folder and not the file: a watch on the file would follow the old inode and miss
    // a new file renamed into its place. Non-blocking mode lets accesses() stop when no event is
    // waiting.
    m_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    m_wd = inotify_add_watch(m_fd, QFile::encodeName(QFileInfo(file).absolutePath()).constData(),
                             IN_OPEN | IN_ACCESS | IN_MODIFY | IN_CREATE | IN_MOVED_TO);
  }
  ~KeychainWatch() {
    if (m_fd >= 0) ::close(m_fd);
  }
  KeychainWatch(const KeychainWatch&) = delete;
  KeychainWatch& operator=(const KeychainWatch&) = delete;
  bool watching() const { return m_fd >= 0 && m_wd >= 0; }
  // Empties the queue and returns the total since construction, not since the last call.
  int accesses() {
    alignas(inotify_event) char buffer[8192];
    // One read can return several events, and each is followed by a name field of its own length.
    // With a 16-byte header and len 32 the next event starts 48 bytes on.
    for (ssize_t length; (length = ::read(m_fd, buffer, sizeof buffer)) > 0;)
      for (char* at = buffer; at < buffer + length;) {
        const auto* event = reinterpret_cast<const inotify_event*>(at);
        // An event with len 0 carries no name and concerns the folder itself. The prefix test lets
        // files count whose names begin with the keychain file's name, not just that file.
        if (event->len > 0 && QByteArray(event->name).startsWith(m_name)) ++m_count;
        at += sizeof(inotify_event) + event->len;
      }
    return m_count;
  }

 private:
  QByteArray m_name;
  int m_fd = -1;
  int m_wd = -1;
  int m_count = 0;
};

// The desktop may ask to make a keyring at the keychain's first use: a start with WLAN
// synchronisation off must not touch it; the pane asking for the manager or the switch turned
// on reads (or makes) the device's identity there.
class WLANIdentityOnUseTest : public DatabaseManagerWLANTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(directory.isValid());
    kvp::UserDefaults::standardUserDefaults().removeObjectForKey(
        KvCWLANManagerInterface::wiFiSyncActiveKey());
    const QString service = KvCWLANPairingStore::keychainServiceName();
    // Removes any identity an earlier test made, so a certificate found later was made during this
    // test.
    KvKeychainController::deletePasswordForServiceAccount(service, QStringLiteral("certificate"));
    KvKeychainController::deletePasswordForServiceAccount(service, QStringLiteral("private-key"));
    // The file exists, so a read of it would show.
    KvFileKeychainStore().addItem(QStringLiteral("other"), QStringLiteral("account"), "value");
    ASSERT_TRUE(QFileInfo::exists(KvFileKeychainStore::defaultFilePath()));
    KvCDatabaseManagerWLAN::Configuration configuration;
    configuration.loopbackDirectoryFile = directory.filePath("directory.json");
    configuration.deviceName = QStringLiteral("Anna");
    KvCDatabaseManagerWLAN::setConfiguration(configuration);
    // Begun after the keychain calls above, so they are not counted, and before the base SetUp, so
    // the whole start is.
    watch = std::make_unique<KeychainWatch>(KvFileKeychainStore::defaultFilePath());
    ASSERT_TRUE(watch->watching());
    DatabaseManagerWLANTest::SetUp();
  }
  void TearDown() override {
    DatabaseManagerWLANTest::TearDown();
    kvp::UserDefaults::standardUserDefaults().removeObjectForKey(
        KvCWLANManagerInterface::wiFiSyncActiveKey());
    KvCDatabaseManagerWLAN::setConfiguration(KvCDatabaseManagerWLAN::Configuration());
  }
  // This reads the keychain itself, so a test must call it after its checks of accesses() and not
  // before.
  static QString storedCertificate() {
    return KvKeychainController::getPasswordForServiceAccount(
        KvCWLANPairingStore::keychainServiceName(), QStringLiteral("certificate"));
  }

  QTemporaryDir directory;
  std::unique_ptr<KeychainWatch> watch;
};

TEST_F(WLANIdentityOnUseTest, TheStartLeavesTheKeychainAloneAndThePaneReadsIt) {
  // Started, a database made, opened and closed: nothing of the keychain yet.
  makeDatabase(QStringLiteral("Household"));
  QCoreApplication::processEvents();
  EXPECT_EQ(watch->accesses(), 0);
  // Asking the part only looks; asking the manager makes the WLAN manager when there is none. The
  // last line checks that both then give the same object.
  EXPECT_FALSE(part->theWLANManager());

  // The WLAN pane asks the database manager for the WLAN manager.
  EXPECT_TRUE(manager->wlanManager());
  EXPECT_GT(watch->accesses(), 0);
  EXPECT_FALSE(storedCertificate().isEmpty());
  EXPECT_EQ(manager->wlanManager(), part->theWLANManager());
}

TEST_F(WLANIdentityOnUseTest, TurningTheSwitchOnStartsTheManager) {
  EXPECT_EQ(watch->accesses(), 0);
  // Turned off (or posted without a change): still nothing.
  kvp::NotificationCenter::defaultCenter().post(
      KvCWLANManagerInterface::wiFiSyncActiveChangedNotification());
  EXPECT_EQ(watch->accesses(), 0);
  EXPECT_FALSE(part->theWLANManager());

  // Stored before the notification is posted: the notification alone changes nothing, as the first
  // post shows, and it is the setting that decides.
  kvp::UserDefaults::standardUserDefaults().setBoolForKey(
      true, KvCWLANManagerInterface::wiFiSyncActiveKey());
  kvp::NotificationCenter::defaultCenter().post(
      KvCWLANManagerInterface::wiFiSyncActiveChangedNotification());
  EXPECT_TRUE(part->theWLANManager());
  EXPECT_GT(watch->accesses(), 0);
  EXPECT_FALSE(storedCertificate().isEmpty());
}

}  // namespace

// A second device paired later must not be lost: the stored list is replaced, not added to.
TEST(WLANPairingStoreTest, EveryPairedDeviceIsKeptForTheNextStart) {
  const QByteArray first(32, '\x01');
  const QByteArray second(32, '\x02');
  {
    KvCWLANPairingStore store(nullptr);
    store.storePairing(QStringLiteral("Desk"), first);
    // Storing is finished only once the event loop has run, so the second pairing waits for the
    // first to be listed.
    ASSERT_TRUE(kvtest::waitUntil([&] { return store.pairings().size() == 1; }));
    QCoreApplication::processEvents();
    store.storePairing(QStringLiteral("Laptop"), second);
    ASSERT_TRUE(kvtest::waitUntil([&] { return store.pairings().size() == 2; }));
    QCoreApplication::processEvents();
  }
  // The first store is gone by now, so this one can know the pairings only from what was saved.
  KvCWLANPairingStore again(nullptr);
  EXPECT_EQ(again.pairedFingerprintForName(QStringLiteral("Desk")), first);
  EXPECT_EQ(again.pairedFingerprintForName(QStringLiteral("Laptop")), second);
}

// Anyone on the network may ask to pair: one question shows at a time, and a device whose
// request the user declined is not heard for a while, by its name or from its address.
TEST(WLANPairingStoreTest, OneQuestionAtATimeAndADeclinedDeviceIsNotHeardForAWhile) {
  synctest::WLANTestHost host;
  KvCWLANPairingStore store(&host);
  // No entry means no answer yet, which the test tells apart from false, a refusal.
  QHash<quint64, bool> answers;
  quint64 next = 0;
  // Identifiers count up from 1. The callback keeps its own copy of the identifier, because next
  // may have moved on by the time an answer comes.
  const auto ask = [&](const QString& name, const QString& address, bool fromPeer = true) {
    const quint64 identifier = ++next;
    store.confirmPairing({identifier, name, QStringLiteral("123456"), address, fromPeer},
                         [&answers, identifier](bool value) { answers.insert(identifier, value); });
    return identifier;
  };
  // The host keeps closed alerts in its list: this counts the open ones, while alerts.size()
  // counts the questions shown so far.
  const auto openQuestions = [&] {
    return std::count_if(host.alerts.begin(), host.alerts.end(),
                         [](const synctest::ShownAlert& alert) { return !alert.closed; });
  };
  const quint64 mallory = ask("Mallory", "10.0.0.9");
  ASSERT_TRUE(kvtest::waitUntil([&] { return openQuestions() == 1; }));
  EXPECT_EQ(host.alerts.last().context.value("peer").toString(), "Mallory");
  // A second request meanwhile is refused unseen.
  const quint64 meanwhile = ask("Ben", "10.0.0.7");
  ASSERT_TRUE(kvtest::waitUntil([&] { return answers.contains(meanwhile); }));
  EXPECT_FALSE(answers.value(meanwhile));
  EXPECT_EQ(host.alerts.size(), 1);
  // The user declines.
  synctest::WLANTestHost::press(&host.alerts.last(), "_CANCEL");
  ASSERT_TRUE(answers.contains(mallory));
  EXPECT_FALSE(answers.value(mallory));

  // The same name from elsewhere, or another name from the same address: refused unseen.
  struct Case {
    const char* name;
    const char* address;
  } const refused[] = {{"Mallory", "10.0.0.9"}, {"Mallory", "10.0.0.10"}, {"Eve", "10.0.0.9"}};
  // The first entry matches on both name and address, the second on the name only, the third on
  // the address only; either match alone is enough.
  for (const Case& c : refused) {
    const quint64 asked = ask(c.name, c.address);
    ASSERT_TRUE(kvtest::waitUntil([&] { return answers.contains(asked); })) << c.name;
    EXPECT_FALSE(answers.value(asked)) << c.name << " " << c.address;
  }
  EXPECT_EQ(host.alerts.size(), 1);

  // Another device is asked; only its own question's end closes its question.
  const quint64 ben = ask("Ben", "10.0.0.7");
  ASSERT_TRUE(kvtest::waitUntil([&] { return openQuestions() == 1; }));
  // The end of question 1 arrives late and must leave question 6 open.
  store.pairingQuestionEnded(mallory);
  QCoreApplication::processEvents();
  EXPECT_EQ(openQuestions(), 1);
  store.pairingQuestionEnded(ben);
  ASSERT_TRUE(kvtest::waitUntil([&] { return openQuestions() == 0; }));
  // A question ended this way closes without calling back, neither yes nor no.
  EXPECT_FALSE(answers.contains(ben));

  // This user starting a pairing with the declined device is asked.
  const quint64 own = ask("Mallory", "10.0.0.9", false);
  ASSERT_TRUE(kvtest::waitUntil([&] { return openQuestions() == 1; }));
  synctest::WLANTestHost::press(&host.alerts.last(), "_WLAN_PAIR_BUTTON");
  EXPECT_TRUE(answers.value(own));
  // After the pause the device is heard again.
  store.setDeclinedPause(std::chrono::milliseconds(0));
  // With a pause of zero the earlier refusal has run out at once, so the request that was refused
  // in the loop now shows a question.
  ask("Mallory", "10.0.0.9");
  EXPECT_TRUE(kvtest::waitUntil([&] { return openQuestions() == 1; }));
}
