// The file merge of category images as a table: which side is encrypted, where B keeps the file,
// whether files may go towards B. The delegate is the database manager's, except that new
// folders are captured for the test instead of being stored.

#include "../database/DemoDatabaseTestSupport.h"
#include "KvCDCategory.h"
#include "KvCFileEncryptDecrypt.h"
#include "MergeTestSupport.h"
#include "PlantedLinks.h"

#include <QtCore/QUuid>

using namespace mergetest;

namespace {

using Kind = KvDatabaseMergeDelegateProtocol::ResourceKind;

// Forwards to the database manager; records the end and keeps each handed-over folder's files.
class CapturingDelegate : public KvDatabaseMergeDelegateProtocol {
 public:
  // The database manager is borrowed and must outlive the delegate. Questions about key files,
  // folder contents and single files go to it, while passwords, results and new folders are dealt
  // with here.
  explicit CapturingDelegate(KvCDatabaseManager* real) : real_(real) {}
  // A list instead of one value, so that a merge reporting its end twice fails the comparison with
  // exactly {"finished"}.
  QStringList ends;
  // "A:1" / "B:0" (database, encrypted kind?) → file name → bytes.
  QMap<QString, QMap<QString, QByteArray>> handedOver;
  // Side A's URL, compared with the URL of each handed-over folder and key file to label it "A" or
  // "B". It has to be set before the merge starts: with an empty URL here, A's folders would be
  // filed under "B".
  QUrl a;

  void mergeFailedWithErrorForMergeManager(const KvErrorPtr& error, Engine*) override {
    ends << "failed:" + (error ? error->description() : QString());
  }
  void mergeCanceledforMergeManager(Engine*) override { ends << "cancelled"; }
  // The names the engine reported as left out, read at its end.
  QStringList skipped;
  void mergeFinishedSucessfullyWithMergedStoreFileURLForMergeManager(const QUrl& url,
                                                                     Engine* engine) override {
    ends << "finished";
    // The delegate receives the general engine type, and the list of left-out names belongs to the
    // concrete merge manager. It is copied here because the test drops its own reference to the
    // engine and looks at the list after the engine is gone.
    if (auto* merge = dynamic_cast<KvCDatabaseMergeManager*>(engine))
      skipped = merge->skippedResourceFileNames();
    // The merged store is thrown away: the table judges the folders, the key files and the
    // left-out names, not the merged rows.
    QFile::remove(url.toLocalFile());
  }
  // The user's answer to every password question, given later through the event loop.
  QString password;
  int passwordQuestions = 0;
  void passwordForDatabaseNameForMergeManager(const QString&, Engine* manager) override {
    ++passwordQuestions;
    // The answer is copied into the lambda when the question is asked, but the engine is held as a
    // plain pointer, so it must still be alive when the event loop runs this.
    QTimer::singleShot(0,
                       [manager, answer = password] { manager->databasePasswordAnswer(answer); });
  }
  void localURLOfKeyFileForDatabaseURLForMergeManager(const QUrl& url, Engine* manager) override {
    real_->localURLOfKeyFileForDatabaseURLForMergeManager(url, manager);
  }
  // The key dictionaries the merge wrote, by side.
  QMap<QString, QVariantMap> savedKeys;
  void saveFinalLocalKeyFileAtURLForDatabaseURLForMergeManager(const QUrl& file,
                                                               const QUrl& database,
                                                               Engine*) override {
    // The key file is read with the test's password before it is deleted below. If it cannot be
    // read, the side stays missing from savedKeys, which the case with the dropped entry notices.
    if (const auto keys = KvCOpenDatabaseManager::externalKeysFileDictForKeyFileURLPasswordError(
            file, password, nullptr))
      savedKeys.insert(database == a ? "A" : "B", *keys);
    QFile::remove(file.toLocalFile());
  }
  void contentsOfFolderOfKindForDatabaseURLForMergeManager(Kind kind, const QUrl& url,
                                                           Engine* manager) override {
    real_->contentsOfFolderOfKindForDatabaseURLForMergeManager(kind, url, manager);
  }
  void localFileURLOfKindForImageNameForDatabaseURLForMergeManager(Kind kind, const QString& name,
                                                                   const QUrl& url,
                                                                   Engine* manager) override {
    real_->localFileURLOfKindForImageNameForDatabaseURLForMergeManager(kind, name, url, manager);
  }
  void saveNewLocalFolderURLOfKindForDatabaseURLForMergeManager(Kind kind, const QUrl& folder,
                                                                const QUrl& url, Engine*) override {
    // The key relies on encrypted kinds having odd enum values: an encrypted folder for A becomes
    // "A:1", a plain one for B "B:0". The [] operator creates the entry even when the folder holds
    // no files, so an empty handover remains visible as a key with an empty map.
    QMap<QString, QByteArray>& files =
        handedOver[QStringLiteral("%1:%2").arg(url == a ? "A" : "B").arg(int(kind) % 2)];
    const QDir dir(folder.toLocalFile());
    // Hidden files are listed too, so a stray temporary or dot file left in the folder would show
    // up as an unexpected name.
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden))
      files.insert(name, dbtest::readFile(dir.filePath(name)));
    // The folder is deleted once its bytes are in memory; nothing later may rely on the path.
    QDir(folder.toLocalFile()).removeRecursively();
  }

 private:
  KvCDatabaseManager* real_;
};

class ResourceFileMergeTest : public LocalMergeTest {
 protected:
  // Returns the password that the database keeps for its category images, which differs in role
  // from the user's password that opens it. The database is opened just for this question and
  // closed again with both the saving and the sync flag off. An expectation is used instead of an
  // assertion because gtest's ASSERT macros need a function that returns void.
  QString resourcePassword(const QUrl& url, const QString& password) {
    EXPECT_TRUE(manager->openDatabaseAtURLWithPassword(url, password));
    const QString result =
        manager->openDatabaseManagerForURL(url)->passwordForResourceType("CategoryImages");
    manager->closeDatabaseAtURLWithSavingWithCloudSyncIfAvailable(url, false, false);
    return result;
  }
  static QString folder(Kind kind, const QUrl& url) {
    return KvCDatabaseManager::resourceFolderURLOfKindForDatabaseURL(kind, url).toLocalFile();
  }
};

// Each case creates A with one category per image name, copies the closed package to make B,
// encrypts the sides the case asks for and puts the picture on one side. It then merges and checks
// what was handed over, in which form, and that neither package changed. As both sides hold the
// same rows, the files are the one difference of interest.
TEST_F(ResourceFileMergeTest, MissingFilesTravelThroughTheDelegateInTheTargetsForm) {
  const QByteArray picture = "\x89PNG picture bytes";
  enum Where { PlainInB, CryptInB, PlainInA };
  struct Case {
    // The defaults describe the common case: a single photo.png, a complete key file, no further
    // files and nothing left out. Rows that need something else spell out the trailing arguments.
    Case(const char* t, bool a, bool b, Where w, bool i, QStringList n, QString k, QStringList x,
         QString f = "photo.png", bool d = false, QStringList m = {}, QStringList s = {})
        : title(t),
          encryptedA(a),
          encryptedB(b),
          where(w),
          ignoreAToB(i),
          names(std::move(n)),
          expectedKey(std::move(k)),
          expected(std::move(x)),
          file(std::move(f)),
          dropKeyEntryA(d),
          moreFiles(std::move(m)),
          skipped(std::move(s)) {}
    const char* title;
    // A side marked here gets its password after B was copied from A, so the two can differ in
    // encryption while holding the same rows.
    bool encryptedA, encryptedB;
    Where where;
    bool ignoreAToB;
    // One category is made per entry, so a repeated name gives two objects that share one file,
    // and the file must still be handed over once.
    QStringList names;      // image names of the categories
    // In the form the delegate builds, such as "A:1" for an encrypted folder meant for A. An empty
    // string means that no folder may be handed over at all, which is stricter than a folder
    // without files.
    QString expectedKey;    // the handed-over folder ("" none)
    // Listed in sorted order, because they are compared with the keys of a QMap.
    QStringList expected;   // its files
    QString file;           // the file B (or A) holds
    bool dropKeyEntryA;     // A's key file lacks the kind's password
    QStringList moreFiles;  // further files beside it
    QStringList skipped;    // names reported as left out
  } cases[] = {
      {"plain to plain", false, false, PlainInB, true, {"photo.png"}, "A:0", {"photo.png"}},
      {"plain into encrypted A",
       true,
       false,
       PlainInB,
       true,
       {"photo.png"},
       "A:1",
       {"photo.png.crypt"}},
      {"encrypted B into plain A",
       false,
       true,
       CryptInB,
       true,
       {"photo.png"},
       "A:0",
       {"photo.png"}},
      {"towards B when allowed",
       false,
       false,
       PlainInA,
       false,
       {"photo.png"},
       "B:0",
       {"photo.png"}},
      {"never towards B in a local merge", false, false, PlainInA, true, {"photo.png"}, "", {}},
      {"two objects, one file",
       false,
       false,
       PlainInB,
       true,
       {"photo.png", "photo.png"},
       "A:0",
       {"photo.png"}},
      // A name one short of the longest file name: its encrypted form cannot be written.
      {"a failing encryption hands over nothing in clear",
       true,
       false,
       PlainInB,
       true,
       {QString(251, 'p')},
       "A:1",
       {},
       QString(251, 'p')},
      {"a key file without the kind's entry gains one",
       true,
       false,
       PlainInB,
       true,
       {"photo.png"},
       "A:1",
       {"photo.png.crypt"},
       "photo.png",
       true},
      {"a name like another's encrypted form",
       true,
       false,
       PlainInB,
       true,
       {"photo.png", "photo.png.crypt"},
       "A:1",
       {"photo.png.crypt", "photo.png.crypt.crypt"},
       "photo.png",
       false,
       {"photo.png.crypt"}},
      {"names that are no plain file names",
       false,
       false,
       PlainInB,
       true,
       {"../x.png", "a/b.png", "a\\b.png", ".."},
       "",
       {},
       "photo.png",
       false,
       {},
       {"../x.png", "a/b.png", "a\\b.png", ".."}},
      // Qt reads a path beginning with ":" as one of its resources: such a file is never copied.
      {"names of Qt resources",
       false,
       false,
       PlainInB,
       true,
       {":x.png", ":"},
       "",
       {},
       ":x.png",
       false,
       {},
       {":x.png", ":"}},
  };
  const QString password = "secret";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    const QUrl a = makeDatabase(QStringLiteral("IA %1").arg(c.title));
    ASSERT_TRUE(manager->openDatabaseAtURLWithPassword(a, QString()));
    kvp::ManagedObjectContext* context =
        manager->openDatabaseManagerForURL(a)->managedObjectContext();
    // The names are stored as they are, including ones like "../x.png": the merge has to cope with
    // whatever the rows contain.
    for (const QString& name : c.names)
      KvCDCategory::insertNewObjectInContext(context)->setImage_name(name);
    ASSERT_TRUE(manager->openDatabaseManagerForURL(a)->saveChanges(nullptr));
    // Background work on the package has to be over before it is closed and copied, otherwise the
    // copy could catch it half written.
    manager->openDatabaseManagerForURL(a)->waitForCryptAndSyncThread();
    manager->closeDatabaseAtURL(a);
    const QString copy = QDir(manager->databasesFolderURL().toLocalFile())
                             .filePath(KvCDatabaseManager::newDatabaseID() + " - IB.kvdb");
    // A byte copy gives B the same objects as A. The manager learns of the new package through the
    // reload that follows.
    copyPackage(a.toLocalFile(), copy);
    manager->reloadAvailableDatabases();
    const QUrl b = QUrl::fromLocalFile(copy);
    for (const auto& [url, encrypted] : {std::pair{a, c.encryptedA}, std::pair{b, c.encryptedB}}) {
      if (!encrypted) continue;
      ASSERT_TRUE(manager->openDatabaseAtURLWithPassword(url, QString()));
      KvCOpenDatabaseManager* handle = manager->openDatabaseManagerForURL(url);
      // Both databases were made without a password, hence the empty old one. The same new
      // password serves either side, so the delegate can give one answer to every question.
      ASSERT_TRUE(handle->setNewPasswordWithOldPasswordError(password, QString(), nullptr));
      handle->waitForCryptAndSyncThread();
      manager->closeDatabaseAtURL(url);
    }
    // The file where the case puts it.
    const QString source = c.where == PlainInA ? folder(Kind::DecryptedCategoryImages, a)
                                               : folder(Kind::DecryptedCategoryImages, b);
    // Written in clear even for CryptInB, where the block below turns it into the encrypted form.
    ASSERT_TRUE(dbtest::writeFile(source + "/" + c.file, picture));
    for (const QString& more : c.moreFiles)
      ASSERT_TRUE(dbtest::writeFile(source + "/" + more, picture));
    // After this B holds the encrypted file alone. The clear one is removed, or the merge could
    // take that and the case would prove nothing about decryption.
    if (c.where == CryptInB) {
      const QString key = resourcePassword(b, password);
      ASSERT_FALSE(key.isEmpty());
      const QString target = folder(Kind::EncryptedCategoryImages, b);
      QDir().mkpath(target);
      ASSERT_TRUE(KvCFileEncryptDecrypt().encryptFileAtPathIntoFolderPathWithPasswordError(
          source + "/" + c.file, target, key));
      QFile::remove(source + "/" + c.file);
    }
    // A neighbour whose name begins with the file's name does not count as the file.
    ASSERT_TRUE(dbtest::writeFile(
        folder(Kind::DecryptedCategoryImages, c.where == PlainInA ? b : a) + "/photo.png2",
        "other"));
    // A stays encrypted with the same password, but its key file no longer says how category
    // images are encrypted. This has to happen before the digests are taken, since it changes A's
    // package.
    if (c.dropKeyEntryA) {
      auto keys = KvCOpenDatabaseManager::externalKeysFileDictForDatabaseURLPasswordError(
          a, password, nullptr);
      ASSERT_TRUE(keys && keys->contains("CategoryImages"));
      keys->remove("CategoryImages");
      ASSERT_TRUE(KvCOpenDatabaseManager::saveKeyDataDictWithPasswordForDatabaseURLError(
          *keys, password, a, nullptr));
    }
    // Used further down to decrypt what was handed over. It stays empty for a plain A, and for a
    // dropped entry there is no password to read yet: the merge creates one, and it is picked up
    // from the saved key file afterwards.
    QString keyA = c.encryptedA && !c.dropKeyEntryA ? resourcePassword(a, password) : QString();
    // Taken after the last step of the preparation, so that a difference later on can come from
    // the merge alone.
    const QByteArray digestA = packageDigest(a.toLocalFile());
    const QByteArray digestB = packageDigest(b.toLocalFile());

    // Declared before the engine, which is given its address, and still alive when the wait for
    // the engine's end below is over.
    CapturingDelegate delegate(manager);
    delegate.password = password;
    delegate.a = a;
    auto engine = KvCDatabaseMergeManager::create(a, b);
    engine->setSyncLogsPauseMilliseconds(0);
    engine->setMergeDelegate(&delegate);
    engine->setIgnoreMergeOfResourceFilesFromDatabase_A_To_B(c.ignoreAToB);
    // Watches the engine without keeping it alive. Once the test gives up its own reference, this
    // expires when the merge has let go of the last one, which is later than the reported end.
    std::weak_ptr<KvCDatabaseMergeManager> weak = engine;
    ASSERT_TRUE(engine->startMergeWithError(nullptr));
    engine.reset();
    ASSERT_TRUE(kvtest::waitUntil([&] { return weak.expired(); }, std::chrono::seconds(60)));
    // One single end, and a successful one. The number of password questions in the message helps
    // to tell a refused password from other failures.
    ASSERT_EQ(delegate.ends, QStringList{"finished"})
        << delegate.passwordQuestions << " password questions";
    if (c.dropKeyEntryA) {
      // The merged database's key file names a fresh password, which encrypted the file.
      ASSERT_TRUE(delegate.savedKeys.contains("A"));
      keyA = delegate.savedKeys.value("A").value("CategoryImages").toString();
      EXPECT_FALSE(keyA.isEmpty());
    }
    // Holds for the case that sends a file towards B as well: the engine hands the folder to the
    // delegate, which captures it, and does not write into the package itself.
    EXPECT_EQ(packageDigest(a.toLocalFile()), digestA);
    EXPECT_EQ(packageDigest(b.toLocalFile()), digestB);
    QStringList skipped = delegate.skipped;
    // The order in which names are left out is not part of the contract, so both lists are sorted
    // before they are compared.
    skipped.sort();
    QStringList expectedSkipped = c.skipped;
    expectedSkipped.sort();
    EXPECT_EQ(skipped, expectedSkipped);

    if (c.expectedKey.isEmpty()) {
      // The message is built just when the check fails, so firstKey() is not called on an empty
      // map.
      EXPECT_TRUE(delegate.handedOver.isEmpty()) << delegate.handedOver.firstKey().toStdString();
    } else {
      // Exactly one folder for one side: a second one, or the plain form beside the encrypted one,
      // would add a key and fail here.
      ASSERT_EQ(delegate.handedOver.keys(), QStringList{c.expectedKey});
      const auto files = delegate.handedOver.value(c.expectedKey);
      // For the 251-letter name the list is empty: with ".crypt" it would have 257 characters,
      // more than the 255 bytes common file systems allow, and the clear file must not take its
      // place.
      EXPECT_EQ(files.keys(), c.expected);
      for (const QString& name : files.keys()) {
        QByteArray bytes = files.value(name);
        // One layer is removed per file. With photo.png and photo.png.crypt both encrypted for A,
        // the names are photo.png.crypt and photo.png.crypt.crypt, and each gives the picture
        // after a single decryption.
        if (name.endsWith(".crypt"))
          bytes = KvCFileEncryptDecrypt().decryptDataWithPasswordError(bytes, keyA);
        EXPECT_EQ(bytes, picture) << name.toStdString();
      }
    }
    // Nothing was written beside the packages.
    EXPECT_FALSE(
        QFileInfo::exists(QDir(manager->databasesFolderURL().toLocalFile()).filePath("x.png")));
    manager->deleteDatabaseAtURL(a);
    manager->deleteDatabaseAtURL(b);
  }
}

// A demo database with pictures of every kind and an attachment, merged with a byte copy of
// itself: nothing is asked, no row changes, and the merged package holds exactly A's files.
TEST_F(ResourceFileMergeTest, ADemoDatabaseWithFilesMergedWithItsCopyAsksAndChangesNothing) {
  // Ties a plain folder kind to its encrypted counterpart, to the name under which the database
  // keeps that type's password, and to the one file placed there.
  struct FileOf {
    Kind plain, crypt;
    const char* type;
    const char* name;
  };
  // The first three rows must stay in the order of `owners` below, which is paired with them by
  // index. The media file comes last because it hangs on an object of its own.
  const FileOf files[] = {
      {Kind::DecryptedCategoryImages, Kind::EncryptedCategoryImages, "CategoryImages", "cat.png"},
      {Kind::DecryptedContactImages, Kind::EncryptedContactImages, "ContactImages", "face.png"},
      {Kind::DecryptedAccountImages, Kind::EncryptedAccountImages, "AccountImages", "acct.png"},
      {Kind::DecryptedMediaFiles, Kind::EncryptedMediaFiles, "MediaFiles", "doc.pdf"},
  };
  for (const bool encrypted : {false, true}) {
    SCOPED_TRACE(encrypted ? "encrypted folders" : "plain folders");
    const QString databases = manager->databasesFolderURL().toLocalFile();
    QDir().mkpath(databases);
    const QUrl a = demotest::makeDemo(databases, 31, demotest::gmt(2026, 4, 1));
    ASSERT_FALSE(a.isEmpty());
    manager->reloadAvailableDatabases();
    const QString password = encrypted ? "secret" : QString();
    ASSERT_TRUE(manager->openDatabaseAtURLWithPassword(a, QString()));
    KvCOpenDatabaseManager* handle = manager->openDatabaseManagerForURL(a);
    kvp::ManagedObjectContext* context = handle->managedObjectContext();
    // Sorts by the sync identifier so that the chosen object does not depend on the order of the
    // fetch. Gives null when the demo data has no object of that entity.
    const auto first = [&](const char* entity) {
      QList<kvp::ManagedObject*> objects = demotest::objectsOf(context, entity);
      std::sort(objects.begin(), objects.end(), [](auto* x, auto* y) {
        return x->stringValue("sync_unique_id") < y->stringValue("sync_unique_id");
      });
      return objects.isEmpty() ? nullptr : objects.first();
    };
    const char* const owners[] = {"Category", "Contact", "Account"};
    for (int i = 0; i < 3; ++i) {
      kvp::ManagedObject* object = first(owners[i]);
      ASSERT_TRUE(object) << owners[i];
      object->setValueForKey(QString::fromLatin1(files[i].name), "image_name");
    }
    // Unlike the images, an attachment is a separate object that carries the file name and points
    // to its entry.
    kvp::ManagedObject* media = context->insertNewObjectForEntityForName("MediaObject");
    media->setValueForKey(QStringLiteral("doc.pdf"), "file_name");
    media->setRelatedObject("entry", first("Entry"));
    ASSERT_TRUE(handle->saveChanges(nullptr));
    handle->waitForCryptAndSyncThread();
    if (encrypted) {
      ASSERT_TRUE(handle->setNewPasswordWithOldPasswordError(password, QString(), nullptr));
      handle->waitForCryptAndSyncThread();
    }
    manager->closeDatabaseAtURL(a);
    for (const FileOf& file : files) {
      const QString plain = folder(file.plain, a);
      QDir().mkpath(plain);
      // The bytes contain the name, for example "bytes of cat.png", so the four files differ from
      // one another.
      ASSERT_TRUE(dbtest::writeFile(plain + "/" + file.name, QByteArray("bytes of ") + file.name));
      if (!encrypted) continue;
      // The database is opened for its password of this type and closed again before the encrypted
      // file is laid into the package; the clear file then goes, leaving one form of each file.
      ASSERT_TRUE(manager->openDatabaseAtURLWithPassword(a, password));
      const QString key = manager->openDatabaseManagerForURL(a)->passwordForResourceType(file.type);
      manager->closeDatabaseAtURLWithSavingWithCloudSyncIfAvailable(a, false, false);
      ASSERT_FALSE(key.isEmpty());
      QDir().mkpath(folder(file.crypt, a));
      ASSERT_TRUE(KvCFileEncryptDecrypt().encryptFileAtPathIntoFolderPathWithPasswordError(
          plain + "/" + file.name, folder(file.crypt, a), key));
      QFile::remove(plain + "/" + file.name);
    }
    const QString copy = QDir(databases).filePath(KvCDatabaseManager::newDatabaseID() +
                                                  QStringLiteral(" - Copy %1.kvdb").arg(encrypted));
    copyPackage(a.toLocalFile(), copy);
    manager->reloadAvailableDatabases();
    const QByteArray digestA = packageDigest(a.toLocalFile());
    const QByteArray digestB = packageDigest(copy);

    // Questions left from the pass with plain folders must not count in the encrypted one.
    gui.mergeGui->questions.clear();
    gui.mergeGui->sameObjectQuestions.clear();
    if (encrypted) gui.passwords = {password};
    const QUrl merged = merge(a, QUrl::fromLocalFile(copy));
    ASSERT_FALSE(merged.isEmpty());
    EXPECT_TRUE(gui.mergeGui->questions.isEmpty());
    EXPECT_TRUE(gui.mergeGui->sameObjectQuestions.isEmpty());
    EXPECT_EQ(packageDigest(a.toLocalFile()), digestA);
    EXPECT_EQ(packageDigest(copy), digestB);
    // Keeps the folder comparison from passing on empty lists: over the eight folders there must
    // be four files, in the plain folders in the first pass and in the encrypted ones in the
    // second.
    int filesOfA = 0;
    for (const FileOf& file : files)
      for (const Kind kind : {file.plain, file.crypt}) {
        const QStringList want = QDir(folder(kind, a)).entryList(QDir::Files);
        filesOfA += want.size();
        EXPECT_EQ(QDir(folder(kind, merged)).entryList(QDir::Files), want) << file.name;
      }
    EXPECT_EQ(filesOfA, 4);

    // A Python script compares the rows of A's store with those of the merged one, so the result
    // does not rest on the code under test. It gets the password to be able to read encrypted
    // stores.
    QProcess oracle;
    oracle.start("/usr/bin/python3",
                 {kvtest::fixturePath("oracle/merge_model.py"), "identity",
                  KvCOpenDatabaseManager::databaseStoreFileURLForDatabaseURL(a).toLocalFile(),
                  KvCOpenDatabaseManager::databaseStoreFileURLForDatabaseURL(merged).toLocalFile(),
                  password});
    ASSERT_TRUE(oracle.waitForFinished(120000));
    const QString out = QString::fromUtf8(oracle.readAllStandardOutput());
    EXPECT_EQ(oracle.exitCode(), 0)
        << out.toStdString() << oracle.readAllStandardError().toStdString();
    // Takes what follows the marker as a number, so the count has to be the last thing printed:
    // "identical rows: 250" gives 250, while a missing marker or trailing text gives 0 and fails.
    // The lower bound rules out a match between nearly empty stores.
    EXPECT_GT(out.section("identical rows: ", 1).trimmed().toInt(), 100) << out.toStdString();
    for (const QUrl& url : {a, merged, QUrl::fromLocalFile(copy)})
      manager->deleteDatabaseAtURL(url);
  }
}

// The titles and texts of `errors` and of the errors below them, as an alert shows them.
QString toldTexts(const QList<KvErrorPtr>& errors) {
  QString told;
  for (const KvErrorPtr& error : errors) {
    if (!error) continue;
    // Goes depth first, one "title: text" line per error followed by the lines of its sub-errors.
    // Null entries are skipped and an empty list adds nothing, which ends the recursion.
    told +=
        error->title() + ": " + error->error_description() + "\n" + toldTexts(error->subErrors());
  }
  return told;
}

// Side B of a merge may have come from elsewhere (a package copied in with its links, restored
// from an archive) and hold links. A link at each folder and file of B's package, the places taken
// from B's own tree, never carries an outside file into the merged database, and a link among
// the files the merge takes from B is named to the user when the merge ends.
TEST_F(ResourceFileMergeTest, ALinkInSideBNeverCarriesAnOutsideFileIn) {
  const QString databases = manager->databasesFolderURL().toLocalFile();
  QDir().mkpath(databases);
  const QUrl a = demotest::makeDemo(databases, 17, demotest::gmt(2026, 4, 1));
  ASSERT_FALSE(a.isEmpty());
  manager->reloadAvailableDatabases();
  ASSERT_TRUE(manager->openDatabaseAtURLWithPassword(a, QString()));
  {
    // The handle and the objects belong to the open database; the block ends their scope before it
    // is closed.
    KvCOpenDatabaseManager* handle = manager->openDatabaseManagerForURL(a);
    kvp::ManagedObjectContext* context = handle->managedObjectContext();
    const QList<kvp::ManagedObject*> entries = demotest::objectsOf(context, "Entry");
    const QList<kvp::ManagedObject*> categories = demotest::objectsOf(context, "Category");
    // Guards the calls to first() below, which need a list that is not empty.
    ASSERT_FALSE(entries.isEmpty() || categories.isEmpty());
    kvp::ManagedObject* media = context->insertNewObjectForEntityForName("MediaObject");
    media->setValueForKey(QStringLiteral("doc.pdf"), "file_name");
    media->setRelatedObject("entry", entries.first());
    categories.first()->setValueForKey(QStringLiteral("cat.png"), "image_name");
    ASSERT_TRUE(handle->saveChanges(nullptr));
    handle->waitForCryptAndSyncThread();
  }
  manager->closeDatabaseAtURL(a);
  // B: the same database, holding the files A lacks.
  QTemporaryDir models;
  // Kept outside the databases folder, so the manager does not list it and it stays unchanged as
  // the pattern for each round's B.
  const QString model = models.filePath("B.kvdb");
  copyPackage(a.toLocalFile(), model);
  ASSERT_TRUE(dbtest::writeFile(
      folder(Kind::DecryptedMediaFiles, QUrl::fromLocalFile(model)) + "/doc.pdf", "document"));
  ASSERT_TRUE(dbtest::writeFile(
      folder(Kind::DecryptedCategoryImages, QUrl::fromLocalFile(model)) + "/cat.png", "picture"));
  // Read from the real package rather than written down, so a folder or file added to the package
  // format is tried as well. The paths are relative, such as "MediaObjects/doc.pdf".
  const QStringList places = plantedlinks::treeEntries(model);
  ASSERT_TRUE(places.contains("MediaObjects/doc.pdf")) << places.join(",").toStdString();
  // The top folders from which this merge needs files, because A's rows name doc.pdf and cat.png
  // but A lacks both files.
  const QStringList readFromB = {
      QDir(model).relativeFilePath(folder(Kind::DecryptedMediaFiles, QUrl::fromLocalFile(model))),
      QDir(model).relativeFilePath(
          folder(Kind::DecryptedCategoryImages, QUrl::fromLocalFile(model)))};

  for (qsizetype i = 0; i < places.size(); ++i) {
    const QString& place = places[i];
    SCOPED_TRACE(place.toStdString());
    const QString b = QDir(databases).filePath(KvCDatabaseManager::newDatabaseID() +
                                               QStringLiteral(" - B%1.kvdb").arg(i));
    // A fresh copy per round, since planting a link replaces what was at that place.
    copyPackage(model, b);
    QTemporaryDir outside;
    // A new random marker each round, so a match cannot stem from an earlier one.
    const QByteArray marker = "outside-" + QUuid::createUuid().toByteArray(QUuid::Id128);
    // The outside folder lives until the round ends, so the link has a real target while the merge
    // runs.
    ASSERT_TRUE(plantedlinks::plantLink(b, place, outside.path(), marker));
    manager->reloadAvailableDatabases();
    gui.errors.clear();
    // A store that cannot be read may be taken for one with a password: the user cancels.
    gui.passwords = {std::nullopt, std::nullopt};
    const QUrl merged = merge(a, QUrl::fromLocalFile(b));
    // Has to run before the databases are deleted below, and covers the whole databases folder,
    // including working files beside the merged package.
    EXPECT_EQ(plantedlinks::filesHolding(databases, marker), QStringList());
    const bool isStore = place == KvCOpenDatabaseManager::kStoreFileName;
    // The first path component decides: "MediaObjects/doc.pdf" and "MediaObjects" itself both give
    // "MediaObjects". For other places the marker search above is the whole check, as the merge
    // has no need to report a link there.
    if (readFromB.contains(place.section('/', 0, 0)) || isStore) {
      // A linked store stops the merge, as there are no rows to read without it. A linked file or
      // folder merely costs that file: the merge still delivers a database and names the link.
      EXPECT_EQ(merged.isEmpty(), isStore);
      const QString told = toldTexts(gui.errors);
      EXPECT_TRUE(told.contains(b + "/" + place)) << told.toStdString();
    }
    for (const QUrl& url : {merged, QUrl::fromLocalFile(b)})
      if (!url.isEmpty()) manager->deleteDatabaseAtURL(url);
  }

  // A link that leads to a whole database elsewhere is not read either: at B's store, and B's
  // package itself a link. Nothing is merged, and the link is named.
  for (const bool wholePackage : {false, true}) {
    SCOPED_TRACE(wholePackage ? "package" : "store");
    QTemporaryDir outside;
    const QString elsewhere = outside.filePath("Elsewhere.kvdb");
    // A complete, readable database, so a merge that followed the link would succeed and be
    // noticed by the checks below.
    copyPackage(model, elsewhere);
    const QString b = QDir(databases).filePath(KvCDatabaseManager::newDatabaseID() +
                                               QStringLiteral(" - Linked.kvdb"));
    QString link = b;
    if (wholePackage) {
      ASSERT_TRUE(QFile::link(elsewhere, b));
    } else {
      copyPackage(model, b);
      link = QDir(b).filePath(KvCOpenDatabaseManager::kStoreFileName);
      // QFile::link does not replace an existing file, so the real store has to go first.
      ASSERT_TRUE(QFile::remove(link));
      ASSERT_TRUE(
          QFile::link(QDir(elsewhere).filePath(KvCOpenDatabaseManager::kStoreFileName), link));
    }
    manager->reloadAvailableDatabases();
    gui.errors.clear();
    gui.passwords = {std::nullopt, std::nullopt};
    const QUrl merged = merge(a, QUrl::fromLocalFile(b));
    EXPECT_TRUE(merged.isEmpty());
    const QString told = toldTexts(gui.errors);
    EXPECT_TRUE(told.contains(link)) << told.toStdString();
    if (!merged.isEmpty()) manager->deleteDatabaseAtURL(merged);
    // In the package round this removes the link itself, so the recursive removal after it cannot
    // reach the database it leads to. In the store round `b` is a real folder, which QFile::remove
    // leaves alone and the next line clears.
    QFile::remove(b);
    QDir(b).removeRecursively();
  }
  manager->deleteDatabaseAtURL(a);
}

}  // namespace
