/*
 * Checks that database packages of older kinds are brought to the current store format, and that a
 * failed attempt leaves something that still opens. The fixture replaces the resources folder with
 * a folder of links, so that a script-made older model can lie beside the real ones, and writes
 * stores with that model through the object graph. The tests then either call the migration
 * manager directly, to see its result and error, or open the package through the open-database
 * manager, which migrates on the way. Migration results read 0 for failure, 1 for success and 2
 * for a wrong password. The resources folder and the user defaults are shared by the whole
 * process, so they are put back after a test.
 */
#include "DatabaseTestSupport.h"

#include "KvCDatabaseMigrationManager.h"
#include "KvCEntityManagerFactory.h"
#include "KvCFileEncryptDecrypt.h"
#include "KvCMainAppManager.h"

#include "Bundle.h"
#include "CryptStore.h"
#include "DateFormatter.h"
#include "FetchRequest.h"
#include "ManagedObjectModel.h"
#include "PersistentStoreCoordinator.h"
#include "UserDefaults.h"

#include <QtCore/QDirIterator>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>

namespace {

// Every text of an error and its sub-errors, for looking for a name in it.
QString migrationErrorTexts(const KvErrorPtr& error) {
  // Ends the recursion, and lets callers pass an error that was not set.
  if (!error) return {};
  QString text = error->title() + QLatin1Char(' ') + error->error_description();
  // Goes down depth first, since the text a test looks for may sit in a nested error while the
  // outer one has just a general title.
  for (const KvErrorPtr& sub : error->subErrors())
    text += QLatin1Char('\n') + migrationErrorTexts(sub);
  return text;
}

// Packages of older models, written through the object graph with a script-made older model
// (the current one plus "RecuringRule" and "recuring_rule"), which the tests make available
// among the resources under the names of the older model versions.
class MigrationTest : public testing::Test {
 protected:
  // Builds a stand-by resources folder from links instead of copies. "model" has to be a real
  // directory with links to single files: were the directory itself a link, a model written by
  // provideOlderModel would land in the real resources.
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    // Read before the folder is switched below, as the real path is needed later for the current
    // model. It is made absolute because a relative link target would be resolved from the folder
    // of the link.
    realResources = QFileInfo(kvp::Bundle::resourcesFolder()).absoluteFilePath();
    resources = QDir(dir.path()).filePath(QStringLiteral("resources"));
    ASSERT_TRUE(QDir().mkpath(resources + QStringLiteral("/model")));
    for (const QFileInfo& entry :
         QDir(realResources).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot))
      if (entry.fileName() != QLatin1String("model"))
        QFile::link(entry.absoluteFilePath(), QDir(resources).filePath(entry.fileName()));
    for (const QFileInfo& entry :
         QDir(realResources + QStringLiteral("/model")).entryInfoList(QDir::Files))
      QFile::link(entry.absoluteFilePath(),
                  QDir(resources).filePath(QStringLiteral("model/") + entry.fileName()));
    kvp::Bundle::setResourcesFolderForTesting(resources);
    // writeOlderStore and the repair test add stores of this type straight to a coordinator,
    // without an open-database manager that could have registered it.
    CryptStore::registerStoreType();
  }
  // Removing the two addresses keeps the providers of the next test from being repaired on the
  // settings of this one.
  void TearDown() override {
    kvp::Bundle::setResourcesFolderForTesting(QString());
    kvp::UserDefaults::standardUserDefaults().removeObjectForKey(
        KvCDatabaseMigrationManager::kRepairServletURLKey);
    kvp::UserDefaults::standardUserDefaults().removeObjectForKey(
        KvCDatabaseMigrationManager::kRepairGatewayURLKey);
  }

  // Makes the older model available as `name` ("Kavaro4_DataModel_2"); its path.
  QString provideOlderModel(const QString& name) {
    // Written into the test's own model folder, where the migration looks models up by name.
    const QString out = QDir(resources).filePath(QStringLiteral("model/") + name + ".json");
    QProcess process;
    // The arguments are the script, the current model to start from, the file to write and the
    // name of the model.
    process.start(QStringLiteral("/usr/bin/python3"),
                  {kvtest::fixturePath(QStringLiteral("make_older_model.py")),
                   realResources + QStringLiteral("/model/Kavaro4_DataModel_3.json"), out, name});
    // EXPECT is used because ASSERT needs a function that returns void. The exit code is looked at
    // only once the process has ended within 60 seconds. After a failure the path is still
    // returned, and loading the model from it then fails in the caller.
    EXPECT_TRUE(process.waitForFinished(60000) && process.exitCode() == 0)
        << process.readAllStandardError().toStdString();
    return out;
  }

  // Makes just the folder, without a store in it, so a bare call gives a new, empty package. The
  // same name gives the same folder again within one test.
  QUrl package(const QString& name = QStringLiteral("Home.kvdb")) const {
    const QString path = QDir(dir.path()).filePath(QStringLiteral("Databases/") + name);
    QDir().mkpath(path);
    return QUrl::fromLocalFile(path);
  }
  // Asks the open-database manager for the place, so that the stores written here lie where the
  // open will look for them.
  static QString storePath(const QUrl& url) {
    return KvCOpenDatabaseManager::databaseStoreFileURLForDatabaseURL(url).toLocalFile();
  }

  // A store of the older model at `path`: a user, two accounts (one coloured, one on a
  // recurring rule of the old kind), a category with a sub-category and two providers.
  void writeOlderStore(const QString& modelPath, const QString& path, const QString& password,
                       qint64 version) {
    // A failing ASSERT leaves this helper but not the test that called it. The version is
    // independent of the model: a test can stamp a store of the older model with the current
    // version 3 to get one that does not fit.
    kvp::StoreError error;
    auto model = kvp::ManagedObjectModel::fromFile(modelPath, &error);
    ASSERT_TRUE(model) << error.localizedDescription().toStdString();
    auto coordinator = std::make_shared<kvp::PersistentStoreCoordinator>(model);
    kvp::IncrementalStore* store = coordinator->addPersistentStore(
        CryptStore::StoreType, QString(), QUrl::fromLocalFile(path),
        KvCDatabaseMigrationManager::standardStoreOptions(password), &error);
    ASSERT_TRUE(store) << error.localizedDescription().toStdString();
    // The metadata is read, extended and set as a whole, so the entries the store made itself are
    // kept. This comes before the single save at the end.
    QVariantMap metadata = coordinator->metadataForPersistentStore(store);
    metadata.insert(QStringLiteral("databaseVersionKey"), version);
    coordinator->setMetadataForPersistentStore(metadata, store);
    kvp::ManagedObjectContext context;
    context.setPersistentStoreCoordinator(coordinator);
    kvp::ManagedObject* user = context.insertNewObjectForEntityForName(QStringLiteral("User"));
    // The value comes first and the key second, in the manner of key-value coding.
    user->setValueForKey(QStringLiteral("Kim"), QStringLiteral("name"));
    kvp::ManagedObject* list =
        context.insertNewObjectForEntityForName(QStringLiteral("AccountList"));
    list->setValueForKey(QStringLiteral("Main"), QStringLiteral("title"));
    user->setValueForKey(QVariant::fromValue(list), QStringLiteral("mainAccountList"));
    // This entity exists in the older model but not in the current one, so the migration has to
    // drop it together with the reference from the account.
    kvp::ManagedObject* rule =
        context.insertNewObjectForEntityForName(QStringLiteral("RecuringRule"));
    rule->setValueForKey(QStringLiteral("monthly rent"), QStringLiteral("title"));
    // The two accounts cover both sides of the colour repair: "Savings" brings a colour that must
    // survive, "Giro" has none and must be given one.
    for (const char* title : {"Giro", "Savings"}) {
      kvp::ManagedObject* account =
          context.insertNewObjectForEntityForName(QStringLiteral("Account"));
      account->setValueForKey(QString::fromLatin1(title), QStringLiteral("title"));
      account->setValueForKey(QVariant::fromValue(list), QStringLiteral("list"));
      // Derived from the title, so a test can work out the expected id for whichever account it
      // holds: "Giro" has "UNIQUE-Giro".
      account->setValueForKey(QStringLiteral("UNIQUE-") + title, QStringLiteral("sync_unique_id"));
      if (QLatin1String(title) == QLatin1String("Savings"))
        account->setValueForKey(QByteArray(16, '\x11'), QStringLiteral("color"));
      else
        account->setValueForKey(QVariant::fromValue(rule), QStringLiteral("recuring_rule"));
    }
    kvp::ManagedObject* food = context.insertNewObjectForEntityForName(QStringLiteral("Category"));
    food->setValueForKey(QStringLiteral("Food"), QStringLiteral("name"));
    kvp::ManagedObject* bread = context.insertNewObjectForEntityForName(QStringLiteral("Category"));
    bread->setValueForKey(QStringLiteral("Bread"), QStringLiteral("name"));
    // Links the child to its parent, to see that a relationship within one entity survives the
    // copy.
    bread->setValueForKey(QVariant::fromValue(food), QStringLiteral("super_category"));
    // Two providers on different addresses, so that a repair set up for one of them can be seen to
    // spare the other. The first address goes on past the "/pintan" that a test configures, which
    // a comparison for equality would miss.
    const struct {
      const char* bank;
      const char* url;
    } providers[] = {{"20090500", "https://servlet.old.example/pintan/x"},
                     {"10020030", "https://gateway.old.example/fints"}};
    for (const auto& p : providers) {
      kvp::ManagedObject* provider =
          context.insertNewObjectForEntityForName(QStringLiteral("HBCIProvider"));
      provider->setValueForKey(QString::fromLatin1(p.bank), QStringLiteral("bank_id"));
      provider->setValueForKey(QString::fromLatin1(p.url), QStringLiteral("server_url"));
      // The starting value that tells an untouched provider from a repaired one, which has 300.
      provider->setValueForKey(220, QStringLiteral("version"));
    }
    ASSERT_TRUE(context.save(&error)) << error.localizedDescription().toStdString();
  }

  // Opens the package through the open-database manager (which migrates when it must).
  std::unique_ptr<KvCOpenDatabaseManager> open(const QUrl& url, const QString& password,
                                               bool* opened) {
    // The manager is returned even when the open failed, so callers must look at *opened before
    // they use the context. They also have to keep the manager for as long as they use its
    // context.
    auto db = std::make_unique<KvCOpenDatabaseManager>(url);
    bool wrong = false;
    *opened = db->openDatabaseWithPasswordClosedBecauseOfWrongPassword(password, &wrong) &&
              !wrong && db->managedObjectContext();
    return db;
  }

  // A failed fetch gives an empty list, just like an entity without objects. A loop over the
  // result then checks nothing, which is why tests also compare titles or counts.
  static QList<kvp::ManagedObject*> all(kvp::ManagedObjectContext* context, const QString& entity) {
    kvp::FetchRequest request;
    request.setEntityName(entity);
    return context->executeFetchRequest(request).value_or(QList<kvp::ManagedObject*>());
  }

  // The backups of the packages named `prefix`… (other cases of the process make their own).
  static QStringList backupsIn(const QString& folderName, const QString& prefix) {
    // The backup folder lies outside the temporary folder of the test and outlives it. Callers
    // pass the package name with its "#", so "Home#" finds the backups of Home.kvdb but not those
    // of a package whose name merely starts with "Home".
    const QString folder =
        QDir(KvCMainAppManager::backupFolderURL().toLocalFile()).filePath(folderName);
    return QDir(folder).entryList({prefix + QLatin1Char('*')}, QDir::Dirs | QDir::NoDotAndDotDot);
  }

  static bool temporaryFilesLeft() {
    // A folder that does not exist lists as empty and so counts as nothing left.
    const QString tmp = KvCOpenDatabaseManager::tempContainerFolder().toLocalFile();
    return !QDir(tmp).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty();
  }

  // Made anew for each test and deleted with it. Deleting removes the links in it, not the
  // resources they point to.
  QTemporaryDir dir;
  // Absolute path of the resources in use before the switch; the current model is read from here.
  QString realResources;
  QString resources;
};

TEST_F(MigrationTest, NeedsMigrationTellsOlderStoresWrongPasswordsAndCurrentOnes) {
  const QString older = provideOlderModel(QStringLiteral("Kavaro4_DataModel_2"));
  const QUrl olderPackage = package(QStringLiteral("Older.kvdb"));
  writeOlderStore(older, storePath(olderPackage), QStringLiteral("pw"), 2);
  const QUrl current = package(QStringLiteral("Current.kvdb"));
  {
    // Opening an empty package creates a store of the current model in it.
    auto db = std::make_unique<KvCOpenDatabaseManager>(current);
    bool wrong = false;
    ASSERT_TRUE(db->openDatabaseWithPasswordClosedBecauseOfWrongPassword(QString(), &wrong));
    ASSERT_TRUE(db->saveChanges(nullptr));
    // Background work has to end before the close, because the store file is copied right
    // afterwards.
    db->waitForCryptAndSyncThread();
    db->closeDatabase();
  }
  // A current store with a file of the older generation beside it. The content "x" is no database,
  // so the expected answer rests on the file being there, not on reading it.
  const QUrl generation = package(QStringLiteral("Generation.kvdb"));
  ASSERT_TRUE(QFile::copy(storePath(current), storePath(generation)));
  ASSERT_TRUE(dbtest::writeFile(QDir(generation.toLocalFile()).filePath("data.kvdata"), "x"));
  // No store here at all, just the encrypted form of the older file; its presence is enough too.
  const QUrl encrypted = package(QStringLiteral("Encrypted.kvdb"));
  ASSERT_TRUE(dbtest::writeFile(
      QDir(encrypted.toLocalFile()).filePath("Encrypted/data.kvdata.crypt"), "x"));

  // Here 0 means nothing to migrate, 1 a migration is needed and 2 the password does not open the
  // store. "Generation" expects 1 although "any" is not the password of its store, so the older
  // file must be noticed before the password of the store matters.
  const struct {
    QUrl url;
    QString password;
    int expected;
    const char* what;
  } cases[] = {
      {QUrl::fromLocalFile(dir.path() + "/missing.kvdb"), QString(), 0, "no package"},
      {package(QStringLiteral("New.kvdb")), QString(), 0, "package without a store"},
      {current, QString(), 0, "store of the current model"},
      {olderPackage, QStringLiteral("pw"), 1, "store of an older model"},
      {olderPackage, QStringLiteral("wrong"), 2, "wrong password"},
      {generation, QStringLiteral("any"), 1, "older generation beside a current store"},
      {encrypted, QString(), 1, "encrypted older generation"},
  };
  KvCEntityManagerFactory factory;
  for (const auto& c : cases)
    EXPECT_EQ(factory.needsMigrationForDatabaseContainerURLWithPassword(c.url, c.password, nullptr),
              c.expected)
        << c.what;
  // The two packages hold the same store and differ just in data.kvdata, so that file alone
  // decides.
  EXPECT_TRUE(
      KvCDatabaseMigrationManager::doWeHaveAnOldVerdaniDBAtDatabaseContainerURL(generation));
  EXPECT_FALSE(KvCDatabaseMigrationManager::doWeHaveAnOldVerdaniDBAtDatabaseContainerURL(current));
}

TEST_F(MigrationTest, AnOlderModelStoreIsCopiedRepairedBackedUpAndOpens) {
  const QString older = provideOlderModel(QStringLiteral("Kavaro4_DataModel_2"));
  const QUrl url = package();
  writeOlderStore(older, storePath(url), QStringLiteral("secret"), 2);
  // Kept from before the migration, to compare with the backup byte for byte.
  const QByteArray oldBytes = dbtest::readFile(storePath(url));
  // Just the servlet address is set. Of the two providers this fits the one with bank_id 20090500;
  // the one on the gateway has to stay as it is.
  kvp::UserDefaults::standardUserDefaults().setObjectForKey(
      QStringLiteral("https://servlet.old.example/pintan"),
      KvCDatabaseMigrationManager::kRepairServletURLKey);

  // Through the open itself: the factory migrates, then the database opens on the new store.
  bool opened = false;
  auto db = open(url, QStringLiteral("secret"), &opened);
  ASSERT_TRUE(opened);
  EXPECT_FALSE(temporaryFilesLeft());

  // Read from the file with the old password, not through the open context: the new store must be
  // locked with the same password and carry the new version 3 instead of 2.
  bool correct = false;
  const auto metadata = CryptStore::metadataForCryptStoreAtURL(
      QUrl::fromLocalFile(storePath(url)), QStringLiteral("secret"), &correct, nullptr);
  ASSERT_TRUE(metadata);
  EXPECT_EQ(metadata->value("databaseVersionKey").toLongLong(), 3);
  EXPECT_EQ(metadata->value("creatorApp").toString(), "Kavaro4");

  // Exactly one, so the open must not have migrated a second time.
  const QStringList backups =
      backupsIn(KvCDatabaseMigrationManager::kMigrationBackupsFolderName, "Home#");
  ASSERT_EQ(backups.size(), 1);
  EXPECT_TRUE(
      QRegularExpression(QStringLiteral("^Home#\\d{8}_\\d\\d_\\d\\d_\\d\\d_\\d{4}_parts\\.kvdb$"))
          .match(backups.first())
          .hasMatch())
      << backups.first().toStdString();
  // The backup is a package of its own, with the store under its usual file name.
  const QString backupStore =
      QDir(KvCMainAppManager::backupFolderURL().toLocalFile())
          .filePath(KvCDatabaseMigrationManager::kMigrationBackupsFolderName + "/" +
                    backups.first() + "/store.kvcryptdata");
  // Equal bytes mean the backup is the old store file itself and not a newly written copy of its
  // data.
  EXPECT_EQ(dbtest::readFile(backupStore), oldBytes);
  // While the stores are swapped the old one waits in the package under a "premigration" name;
  // after a full run it must have moved on to the backups.
  EXPECT_TRUE(QDir(url.toLocalFile()).entryList({"*.premigration*"}).isEmpty());

  kvp::ManagedObjectContext* context = db->managedObjectContext();
  // The new store runs on the current model, though "Giro" pointed to an object of this entity in
  // the old one.
  EXPECT_EQ(context->entityForName(QStringLiteral("RecuringRule")), nullptr);
  QStringList titles;
  for (kvp::ManagedObject* account : all(context, QStringLiteral("Account"))) {
    titles << account->stringValue(QStringLiteral("title"));
    EXPECT_FALSE(account->dataValue(QStringLiteral("color")).isEmpty()) << "every account coloured";
    EXPECT_EQ(account->stringValue(QStringLiteral("sync_unique_id")),
              "UNIQUE-" + account->stringValue(QStringLiteral("title")));
    EXPECT_EQ(account->relatedObject(QStringLiteral("list"))->stringValue(QStringLiteral("title")),
              "Main");
    // The colour repair must fill gaps and not overwrite: the 16 bytes written for "Savings" are
    // still there.
    if (account->stringValue(QStringLiteral("title")) == QLatin1String("Savings")) {
      EXPECT_EQ(account->dataValue(QStringLiteral("color")), QByteArray(16, '\x11'));
    }
  }
  // The fetch asks for no order, so the titles are sorted before comparing.
  titles.sort();
  EXPECT_EQ(titles, QStringList({"Giro", "Savings"}));
  // Counted because the check inside the loop would also pass if "Bread" had been lost.
  int breads = 0;
  for (kvp::ManagedObject* category : all(context, QStringLiteral("Category"))) {
    if (category->stringValue(QStringLiteral("name")) != QLatin1String("Bread")) continue;
    ++breads;
    EXPECT_EQ(category->relatedObject(QStringLiteral("super_category"))
                  ->stringValue(QStringLiteral("name")),
              "Food");
  }
  EXPECT_EQ(breads, 1);
  // A repair clears the address and raises the version together. 20090500 is on ".../pintan/x" and
  // the setting is ".../pintan", so it ends with no address and 300; 10020030 keeps its address
  // and 220.
  for (kvp::ManagedObject* provider : all(context, QStringLiteral("HBCIProvider"))) {
    const bool repaired = provider->stringValue(QStringLiteral("bank_id")) == "20090500";
    EXPECT_EQ(provider->valueForKey(QStringLiteral("server_url")).isNull(), repaired);
    EXPECT_EQ(provider->integerValue(QStringLiteral("version")), repaired ? 300 : 220);
  }
  db->closeDatabase();
}

TEST_F(MigrationTest, UnfitStoresAndMissingModelsFailAndLeaveTheStoreAlone) {
  const QString older = provideOlderModel(QStringLiteral("Kavaro4_DataModel_2"));
  // The order matters: the second case deletes the older model, which the first still needs for
  // writing its store.
  const struct {
    qint64 version;
    bool removeModel;
    const char* expectedText;
  } cases[] = {
      {3, false, "version 3 already"},   // current version, model does not fit
      {2, true, "Kavaro4_DataModel_2"},  // the model of the store is not available
  };
  for (const auto& c : cases) {
    const QUrl url = package(QStringLiteral("V%1.kvdb").arg(c.version));
    writeOlderStore(older, storePath(url), QString(), c.version);
    const QByteArray before = dbtest::readFile(storePath(url));
    // Deleted after the store is written, since writing needs the model as well.
    if (c.removeModel) QFile::remove(older);
    KvErrorPtr error;
    KvCDatabaseMigrationManager migration;
    EXPECT_EQ(
        migration
            .standardMigrationToActualFormatForDatabaseContainerURLWithPasswordOpenDatabasemanagerError(
                url, QString(), nullptr, &error),
        0);
    ASSERT_TRUE(error);
    // The title is the same for both causes; what went wrong is found in the texts of the error
    // and its sub-errors.
    EXPECT_EQ(error->title(), kvp::tr("_MIGRATION_FOR_DB_FAILED"));
    EXPECT_TRUE(migrationErrorTexts(error).contains(QLatin1String(c.expectedText)))
        << migrationErrorTexts(error).toStdString();
    // Failure must not alter the user's data, so the file is compared as a whole and not just
    // opened.
    EXPECT_EQ(dbtest::readFile(storePath(url)), before);
    EXPECT_FALSE(temporaryFilesLeft());
  }
}

TEST_F(MigrationTest, AFailedMoveAtEachStepLeavesAStoreThatOpens) {
  const QString older = provideOlderModel(QStringLiteral("Kavaro4_DataModel_2"));
  using Step = KvCDatabaseMigrationManager::FileStep;
  // The first two steps come before the new store is in place, so failing there fails the
  // migration. When the backup fails the new store is already in use, so the migration still
  // counts as done and gives 1.
  const struct {
    Step step;
    int result;
  } cases[] = {{Step::SetOldStoreAside, 0}, {Step::MoveNewStoreIn, 0}, {Step::BackUpOldStore, 1}};
  int index = 0;
  for (const auto& c : cases) {
    // The index is raised first, so the packages are Fail1 to Fail3 and the messages below show
    // the same numbers.
    const QUrl url = package(QStringLiteral("Fail%1.kvdb").arg(++index));
    writeOlderStore(older, storePath(url), QStringLiteral("pw"), 2);
    const QByteArray before = dbtest::readFile(storePath(url));
    // A manager of its own for each case, so the failing step does not reach the open further
    // down, which works without it.
    KvCDatabaseMigrationManager migration;
    migration.setFailingStepForTesting(c.step);
    KvErrorPtr error;
    EXPECT_EQ(
        migration
            .standardMigrationToActualFormatForDatabaseContainerURLWithPasswordOpenDatabasemanagerError(
                url, QStringLiteral("pw"), nullptr, &error),
        c.result)
        << index;
    EXPECT_FALSE(temporaryFilesLeft()) << index;
    if (c.result == 0) {
      // The old store is back in its place, unchanged.
      EXPECT_EQ(dbtest::readFile(storePath(url)), before) << index;
      EXPECT_TRUE(QDir(url.toLocalFile()).entryList({"*.premigration*"}).isEmpty()) << index;
    } else {
      // The old store waits beside the new one instead of being lost.
      EXPECT_EQ(QDir(url.toLocalFile()).entryList({"*.premigration*"}).size(), 1) << index;
    }
    // After a result of 0 this open migrates again from the restored store, now without the
    // failure; after 1 it finds the new store. Both ways must end with the two accounts.
    bool opened = false;
    auto db = open(url, QStringLiteral("pw"), &opened);
    EXPECT_TRUE(opened) << index;
    if (opened) {
      EXPECT_EQ(dbtest::count(db->managedObjectContext(), QStringLiteral("Account")), 2) << index;
      db->closeDatabase();
    }
  }
}

TEST_F(MigrationTest, AnOlderGenerationStoreIsConvertedAndItsBankingCachesGo) {
  const QString older = provideOlderModel(QStringLiteral("Kavaro4_DataModel"));
  // Objects refer to one another by id: "@c" puts "Bread" under the category with the id "c",
  // which is "Food".
  const QString scenario = QDir(dir.path()).filePath("scenario.json");
  ASSERT_TRUE(dbtest::writeFile(scenario,
                                R"({"version": null, "objects": [
           {"entity": "User", "id": "u", "values": {"name": "Kim"}},
           {"entity": "Account", "id": "a", "values": {"title": "Giro"}},
           {"entity": "Category", "id": "c", "values": {"name": "Food"}},
           {"entity": "Category", "id": "d", "values": {"name": "Bread", "super_category": "@c"}}]})"));
  const QString written = QDir(dir.path()).filePath("written");
  QProcess process;
  process.start(QStringLiteral("/usr/bin/python3"),
                {kvtest::fixturePath(QStringLiteral("../import/kavaro3/make_kavaro3_package.py")),
                 older, written, scenario});
  ASSERT_TRUE(process.waitForFinished(60000) && process.exitCode() == 0)
      << process.readAllStandardError().toStdString();

  // The same old file is converted once in the clear and once encrypted, each in its own package.
  for (const bool encrypted : {false, true}) {
    const QUrl url =
        package(encrypted ? QStringLiteral("Crypt.kvdb") : QStringLiteral("Clear.kvdb"));
    const QString clear = QDir(url.toLocalFile()).filePath("data.kvdata");
    ASSERT_TRUE(QFile::copy(written + "/data.Kv3data", clear));
    // Two cache folders that have to go and one neighbour that has to stay, so that clearing the
    // whole HBCI folder would be noticed.
    for (const char* cache : {"HBCI/UPDs/a", "HBCI/BPDs/b", "HBCI/keep"})
      ASSERT_TRUE(dbtest::writeFile(QDir(url.toLocalFile()).filePath(cache), "x"));
    if (encrypted) {
      const QString folder = QDir(url.toLocalFile()).filePath("Encrypted");
      QDir().mkpath(folder);
      ASSERT_TRUE(KvCFileEncryptDecrypt().encryptFileAtPathIntoFolderPathWithPasswordError(
          clear, folder, QStringLiteral("pw")));
      // Without this the package would hold both forms, and the clear one could be converted
      // without a password.
      QFile::remove(clear);
      // A wrong password is tried first. It must give 2 and leave the encrypted file, which is the
      // sole copy of the data in the package and is needed for the open below.
      KvCDatabaseMigrationManager wrong;
      KvErrorPtr error;
      EXPECT_EQ(
          wrong
              .standardMigrationToActualFormatForDatabaseContainerURLWithPasswordOpenDatabasemanagerError(
                  url, QStringLiteral("nope"), nullptr, &error),
          2);
      EXPECT_TRUE(QFileInfo::exists(folder + "/data.kvdata.crypt"));
    }
    bool opened = false;
    auto db = open(url, encrypted ? QStringLiteral("pw") : QString(), &opened);
    ASSERT_TRUE(opened) << encrypted;
    EXPECT_EQ(dbtest::count(db->managedObjectContext(), QStringLiteral("Account")), 1);
    EXPECT_EQ(dbtest::count(db->managedObjectContext(), QStringLiteral("Category")), 2);
    db->closeDatabase();
    const QDir packageDir(url.toLocalFile());
    // Once converted, the old file has to be gone in both forms; its presence would make the
    // package count as needing migration again.
    EXPECT_FALSE(packageDir.exists("data.kvdata"));
    EXPECT_FALSE(packageDir.exists("Encrypted/data.kvdata.crypt"));
    EXPECT_FALSE(packageDir.exists("HBCI/UPDs"));
    EXPECT_FALSE(packageDir.exists("HBCI/BPDs"));
    EXPECT_TRUE(packageDir.exists("HBCI/keep"));
    EXPECT_FALSE(temporaryFilesLeft());
  }
  // One backup per package. For "Crypt" this also shows that the attempt with the wrong password
  // made none.
  EXPECT_EQ(
      backupsIn(KvCDatabaseMigrationManager::kOlderGenerationBackupsFolderName, "Clear#").size(),
      1);
  EXPECT_EQ(
      backupsIn(KvCDatabaseMigrationManager::kOlderGenerationBackupsFolderName, "Crypt#").size(),
      1);
}

TEST_F(MigrationTest, BackupNamesFollowTheFixedPattern) {
  KvCDatabaseMigrationManager migration;
  // Traced: 2024-03-07 gives 20240307, the time 09_05_04, and 321 milliseconds the four digits
  // 3210. The space in the name stays, the closing slash is ignored and ".kvdb" moves to the end.
  // Using the system's time zone keeps the hour at 09 wherever the test runs.
  const QDateTime when(QDate(2024, 3, 7), QTime(9, 5, 4, 321), QTimeZone::systemTimeZone());
  EXPECT_EQ(migration.backupFolderNameForDatabaseURL(QUrl::fromLocalFile("/x/A b.kvdb/"), when),
            "A b#20240307_09_05_04_3210_parts.kvdb");
}

TEST_F(MigrationTest, RepairsTouchOnlyProvidersOnTheConfiguredFormerAddresses) {
  // The current model, straight from the real resources: the repair is tested by itself, without a
  // migration.
  auto model = kvp::ManagedObjectModel::fromFile(realResources + "/model/Kavaro4_DataModel_3.json");
  ASSERT_TRUE(model);
  // The three flags follow the order of the providers below. On the servlet the address is not
  // enough: 20090500 is repaired there, 10020030 is not. On the gateway 10020030 is repaired.
  const struct {
    const char* servlet;
    const char* gateway;
    bool servletBankRepaired, otherBankOnServletRepaired, gatewayRepaired;
  } cases[] = {
      {"", "", false, false, false},  // the default: nothing is known, nothing repaired
      {"https://servlet.old.example/", "", true, false, false},
      {"", "https://gateway.old.example/", false, false, true},
      {"https://servlet.old.example/", "https://gateway.old.example/", true, false, true},
  };
  int index = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(index);
    // Both keys are written in each round, also when empty, so that an address from the round
    // before does not linger. This has to precede repairMOC, which works by these settings.
    auto& defaults = kvp::UserDefaults::standardUserDefaults();
    defaults.setObjectForKey(QString::fromLatin1(c.servlet),
                             KvCDatabaseMigrationManager::kRepairServletURLKey);
    defaults.setObjectForKey(QString::fromLatin1(c.gateway),
                             KvCDatabaseMigrationManager::kRepairGatewayURLKey);
    // Each round gets a store of its own, repair0 to repair3, so no providers carry over.
    auto coordinator = std::make_shared<kvp::PersistentStoreCoordinator>(model);
    ASSERT_TRUE(coordinator->addPersistentStore(
        CryptStore::StoreType, QString(),
        QUrl::fromLocalFile(QDir(dir.path()).filePath(QStringLiteral("repair%1").arg(index++))),
        KvCDatabaseMigrationManager::standardStoreOptions(QString())));
    kvp::ManagedObjectContext context;
    context.setPersistentStoreCoordinator(coordinator);
    const struct {
      const char* bank;
      const char* url;
    } providers[] = {{"20090500", "https://servlet.old.example/pintan"},
                     {"10020030", "https://servlet.old.example/pintan"},
                     {"10020030", "https://gateway.old.example/fints"}};
    // Keeps the order of creation, so that an index means the same provider here and in the
    // expected flags.
    QList<kvp::ManagedObject*> made;
    for (const auto& p : providers) {
      kvp::ManagedObject* provider =
          context.insertNewObjectForEntityForName(QStringLiteral("HBCIProvider"));
      provider->setValueForKey(QString::fromLatin1(p.bank), QStringLiteral("bank_id"));
      provider->setValueForKey(QString::fromLatin1(p.url), QStringLiteral("server_url"));
      provider->setValueForKey(220, QStringLiteral("version"));
      made << provider;
    }
    // Made without a colour. It must get one in all four rounds, including the first, where no
    // address is configured.
    kvp::ManagedObject* account =
        context.insertNewObjectForEntityForName(QStringLiteral("Account"));
    // Nothing has been saved at this point, so the repair has to reach objects that are so far
    // just inserted in the context.
    KvCDatabaseMigrationManager::repairMOC(&context);
    EXPECT_FALSE(account->dataValue(QStringLiteral("color")).isEmpty());
    const bool expected[] = {c.servletBankRepaired, c.otherBankOnServletRepaired,
                             c.gatewayRepaired};
    // Address and version must change together or not at all: no address with 300, or an address
    // with 220.
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(made[i]->valueForKey(QStringLiteral("server_url")).isNull(), expected[i]) << i;
      EXPECT_EQ(made[i]->integerValue(QStringLiteral("version")), expected[i] ? 300 : 220) << i;
    }
  }
}

}  // namespace
