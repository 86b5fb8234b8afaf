/*
 * Checks that the read-only store can read database files with Z-prefixed tables against a model,
 * and that a refused save leaves the file unchanged. The fixture builds the files itself through
 * the sqlite3 API: writeStandard() lists the statements, exec() runs them and adds the metadata,
 * then open() puts a coordinator and context on the path in file. That order matters, because file
 * names nothing on disk until exec() or a test has written it.
 */
#include "FetchRequest.h"
#include "ManagedObject.h"
#include "ManagedObjectContext.h"
#include "ManagedObjectModel.h"
#include "PersistentStoreCoordinator.h"
#include "PropertyList.h"
#include "SQLiteReadOnlyStore.h"
#include "SortDescriptor.h"
#include "StoreError.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimeZone>
#include <gtest/gtest.h>

#include <sqlite3.h>

using namespace kvp;

namespace {

// Item is abstract, and the rows of its children Book and Disc lie together in one table, ZITEM.
// The relationships cover a to-one (holder), its to-many inverse (items) and a many-to-many pair
// (tags and holders) that is read from a join table.
const char* const kROModel = R"({"name": "Old", "entities": [
  {"name": "Holder", "attributes": [{"name": "name", "type": "string"}],
   "relationships": [{"name": "items", "destination": "Item", "inverse": "holder", "toMany": true},
                     {"name": "tags", "destination": "Tag", "inverse": "holders", "toMany": true}]},
  {"name": "Item", "abstract": true, "attributes": [
     {"name": "count", "type": "integer32"}, {"name": "amount", "type": "decimal"},
     {"name": "when", "type": "date"}, {"name": "flag", "type": "boolean"},
     {"name": "ratio", "type": "double"}, {"name": "blob", "type": "binary"},
     {"name": "note", "type": "string"}],
   "relationships": [{"name": "holder", "destination": "Holder", "inverse": "items"}]},
  {"name": "Book", "parent": "Item", "attributes": [{"name": "pages", "type": "integer32"}]},
  {"name": "Disc", "parent": "Item", "attributes": []},
  {"name": "Tag", "attributes": [{"name": "label", "type": "string"}],
   "relationships": [{"name": "holders", "destination": "Holder", "inverse": "tags", "toMany": true}]}
]})";

class SQLiteReadOnlyStoreTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    StoreError error;
    model = ManagedObjectModel::fromJson(kROModel, &error);
    ASSERT_TRUE(model) << error.localizedDescription().toStdString();
    SQLiteReadOnlyStore::registerType();
    file = dir.filePath("old.sqlite");
  }

  // The ASSERT macros return from this function only, so it has to be void, and the calling test
  // goes on after a failure.
  void exec(const QStringList& statements, bool withMetadata = true) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.toUtf8().constData(), &db), SQLITE_OK);
    for (const QString& s : statements)
      ASSERT_EQ(sqlite3_exec(db, s.toUtf8().constData(), nullptr, nullptr, nullptr), SQLITE_OK)
          << s.toStdString() << ": " << sqlite3_errmsg(db);
    if (withMetadata) {
      // The metadata is a property list in a single blob of Z_METADATA. The layout test reads the
      // database_version of 4 back.
      const QByteArray plist = PropertyList::dataFromPropertyList(
          QVariantMap{{"database_version", 4}, {"NSStoreUUID", "UUID-1"}},
          PropertyList::Format::Binary);
      sqlite3_exec(db, "CREATE TABLE Z_METADATA (Z_VERSION INTEGER, Z_UUID TEXT, Z_PLIST BLOB)",
                   nullptr, nullptr, nullptr);
      sqlite3_stmt* s = nullptr;
      sqlite3_prepare_v2(db, "INSERT INTO Z_METADATA VALUES (1, 'UUID-1', ?)", -1, &s, nullptr);
      // Parameters count from 1. SQLITE_TRANSIENT makes SQLite copy the bytes, so the statement
      // does not depend on how long plist lives.
      sqlite3_bind_blob(s, 1, plist.constData(), int(plist.size()), SQLITE_TRANSIENT);
      EXPECT_EQ(sqlite3_step(s), SQLITE_DONE);
      sqlite3_finalize(s);
    }
    sqlite3_close(db);
  }

  // The standard file: two holders, books and discs of one shared table, a join table.
  void writeStandard() {
    // Z_ENT names the entity of a row through Z_PRIMARYKEY, so ZITEM row 1 with 3 is a Book and
    // row 2 with 4 a Disc. The value columns of ZITEM have no declared type, so SQLite stores what
    // is given without converting it: '12.34' stays text and 'seven' can sit in ZCOUNT. In Z_TAGS,
    // holder 1 gets tags 2 and 1, while holder 2 points at tag 7, which does not exist.
    exec({"CREATE TABLE Z_PRIMARYKEY (Z_ENT INTEGER, Z_NAME TEXT)",
          "INSERT INTO Z_PRIMARYKEY VALUES (1,'Holder'),(2,'Item'),(3,'Book'),(4,'Disc'),(5,'Tag')",
          "CREATE TABLE ZHOLDER (Z_PK INTEGER PRIMARY KEY, Z_ENT INTEGER, ZNAME)",
          "INSERT INTO ZHOLDER VALUES (1, 1, 'first'), (2, 1, 'second')",
          // No ZNOTE column: an older version without that attribute.
          "CREATE TABLE ZITEM (Z_PK INTEGER PRIMARY KEY, Z_ENT INTEGER, ZCOUNT, ZAMOUNT, ZWHEN, "
          "ZFLAG, ZRATIO, ZBLOB, ZPAGES, ZHOLDER)",
          // 2001-01-02 00:00 UTC is 86400 s after the reference date.
          "INSERT INTO ZITEM VALUES (1, 3, 7, '12.34', 86400, 1, 0.5, x'0102', 300, 1)",
          "INSERT INTO ZITEM VALUES (2, 4, 'seven', x'00', 'noon', 'yes', 'half', 'text', NULL, 1)",
          "INSERT INTO ZITEM VALUES (3, 3, 1, 1.5, -86400.5, 0, 2, NULL, 10, 99)",  // dangling
          "INSERT INTO ZITEM VALUES (4, 9, 1, 1, 1, 1, 1, NULL, 1, 2)",  // unknown entity
          "CREATE TABLE ZTAG (Z_PK INTEGER PRIMARY KEY, Z_ENT INTEGER, ZLABEL)",
          "INSERT INTO ZTAG VALUES (1, 5, 'red'), (2, 5, 'blue')",
          "CREATE TABLE Z_TAGS (Z_SOURCE INTEGER, Z_TARGET INTEGER)",
          "INSERT INTO Z_TAGS VALUES (1, 2), (1, 1), (2, 7)"});
  }

  // Every call replaces coordinator, so the file is opened anew. On failure the result is null and
  // error is left for the caller to inspect.
  std::unique_ptr<ManagedObjectContext> open(StoreError* error) {
    coordinator = std::make_shared<PersistentStoreCoordinator>(model);
    if (!coordinator->addPersistentStore(
            SQLiteReadOnlyStore::StoreType, QString(), QUrl::fromLocalFile(file),
            {{PersistentStoreCoordinator::ReadOnlyOption, true}}, error))
      return nullptr;
    auto context = std::make_unique<ManagedObjectContext>();
    context->setPersistentStoreCoordinator(coordinator);
    return context;
  }

  // A failed fetch comes back as an empty list without an error, so callers notice it only through
  // the size. Without a sortKey no order is requested.
  QList<ManagedObject*> fetch(ManagedObjectContext* context, const char* entity,
                              const char* sortKey = nullptr) {
    FetchRequest request;
    request.setEntityName(QString::fromLatin1(entity));
    if (sortKey) request.setSortDescriptors({SortDescriptor(QString::fromLatin1(sortKey), true)});
    return context->executeFetchRequest(request).value_or(QList<ManagedObject*>());
  }

  QTemporaryDir dir;
  QString file;
  std::shared_ptr<const ManagedObjectModel> model;
  std::shared_ptr<PersistentStoreCoordinator> coordinator;
};

TEST_F(SQLiteReadOnlyStoreTest, ReadsTheTableLayoutAndTakesBadValuesAsNone) {
  writeStandard();
  StoreError error;
  auto context = open(&error);
  ASSERT_TRUE(context) << error.localizedDescription().toStdString();
  EXPECT_EQ(coordinator->persistentStores().first()->metadata().value("database_version"), 4);

  // Fetching the abstract Item returns books and discs together. The loop below picks them by
  // entity and count, not by position, since the disc has no readable count to sort by.
  const auto items = fetch(context.get(), "Item", "count");
  ASSERT_EQ(items.size(), 3);  // the row of an unknown entity number is left out
  ManagedObject* book = nullptr;
  ManagedObject* disc = nullptr;
  for (ManagedObject* item : items) {
    if (item->entity()->name() == "Disc") disc = item;
    if (item->integerValue("count") == 7) book = item;
  }
  ASSERT_TRUE(book && disc);
  EXPECT_EQ(book->entity()->name(), "Book");
  EXPECT_EQ(book->integerValue("pages"), 300);
  EXPECT_EQ(book->decimalValue("amount"), Decimal::fromString(u"12.34"));
  EXPECT_EQ(book->dateValue("when"), QDateTime(QDate(2001, 1, 2), QTime(0, 0), QTimeZone::utc()));
  EXPECT_TRUE(book->boolValue("flag"));
  EXPECT_EQ(book->doubleValue("ratio"), 0.5);
  EXPECT_EQ(book->dataValue("blob"), QByteArray("\x01\x02", 2));
  EXPECT_FALSE(book->valueForKey("note").isValid());  // no column
  // Wrong column types read as no value.
  for (const char* key : {"count", "amount", "when", "flag", "ratio", "blob"})
    EXPECT_FALSE(disc->valueForKey(key).isValid()) << key;

  // To-one, to-many through the inverse, and a join table; dangling keys name nothing.
  const auto holders = fetch(context.get(), "Holder", "name");
  ASSERT_EQ(holders.size(), 2);
  EXPECT_EQ(book->relatedObject("holder"), holders[0]);
  // ZITEM rows 1 and 2 name holder 1. Only row 4 names holder 2, and that row was left out for its
  // entity number, so the second count is 0.
  EXPECT_EQ(holders[0]->relatedObjectCount("items"), 2);
  EXPECT_EQ(holders[1]->relatedObjectCount("items"), 0);
  QStringList labels;
  for (ManagedObject* tag : holders[0]->relatedObjects("tags")) labels << tag->stringValue("label");
  EXPECT_EQ(labels, (QStringList{"blue", "red"}));
  EXPECT_EQ(holders[1]->relatedObjectCount("tags"), 0);
  for (ManagedObject* item : items)
    if (item->integerValue("count") == 1) {
      EXPECT_EQ(item->relatedObject("holder"), nullptr);
    }
}

TEST_F(SQLiteReadOnlyStoreTest, SavesAreRefusedAndTheFileStaysAsItWas) {
  writeStandard();
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray before = QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
  // Closed before the store opens the file; the same QFile is opened again for the second hash.
  f.close();
  StoreError error;
  auto context = open(&error);
  ASSERT_TRUE(context);
  // One changed and one inserted object, so the refused save has both kinds of pending work.
  fetch(context.get(), "Holder").first()->setValueForKey(QStringLiteral("changed"), "name");
  context->insertNewObjectForEntityForName("Tag");
  StoreError saveError;
  EXPECT_FALSE(context->save(&saveError));
  EXPECT_FALSE(saveError.isNull());
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256), before);
}

TEST_F(SQLiteReadOnlyStoreTest, MetadataAndCompatibilityComeFromTheFile) {
  // opens and compatible are separate: a file opens once its metadata can be read, but fits the
  // model only if the tables of the root entities exist. Without ZITEM the file still opens but is
  // not compatible. Book and Disc need no table of their own, and missing attribute columns do not
  // count, since these tables have only Z_PK.
  const struct {
    const char* what;
    QStringList statements;
    bool metadata;
    bool opens;
    bool compatible;
  } cases[] = {
      {"all tables",
       {"CREATE TABLE ZHOLDER (Z_PK INTEGER)", "CREATE TABLE ZITEM (Z_PK INTEGER)",
        "CREATE TABLE ZTAG (Z_PK INTEGER)"},
       true,
       true,
       true},
      {"a root table missing",
       {"CREATE TABLE ZHOLDER (Z_PK INTEGER)", "CREATE TABLE ZTAG (Z_PK INTEGER)"},
       true,
       true,
       false},
      {"no metadata", {"CREATE TABLE ZHOLDER (Z_PK INTEGER)"}, false, false, false},
      {"not a database", {}, false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts without a file, or CREATE TABLE would fail on the tables left by the case
    // before.
    QFile::remove(file);
    // An empty statement list marks the file that is no database, filled with 4096 letters x.
    // garbage goes out of scope at the end of the block, which flushes and closes it before the
    // store reads.
    if (c.statements.isEmpty()) {
      QFile garbage(file);
      ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
      garbage.write(QByteArray(4096, 'x'));
    } else {
      exec(c.statements, c.metadata);
    }
    StoreError error;
    EXPECT_EQ(SQLiteReadOnlyStore::metadataForStoreAtPath(file, &error).has_value(), c.opens);
    EXPECT_EQ(error.isNull(), c.opens);
    EXPECT_EQ(SQLiteReadOnlyStore::isModelCompatibleWithStoreAtPath(*model, file), c.compatible);
    StoreError openError;
    EXPECT_EQ(open(&openError) != nullptr, c.opens);
  }
  // sqlite3_open, as used in exec(), creates a missing file, so a check for existence follows the
  // failed read.
  StoreError missing;
  EXPECT_FALSE(SQLiteReadOnlyStore::metadataForStoreAtPath(dir.filePath("none"), &missing));
  EXPECT_FALSE(QFile::exists(dir.filePath("none")));  // never created by opening
}

}  // namespace

// A file the user chose, or the installation's, is read where links lead: only what SQLite writes
// (and what lies in the program's own folders) is reached with no link followed.
TEST_F(SQLiteReadOnlyStoreTest, AFileOutsideTheProgramsFoldersIsReadThroughLinks) {
  writeStandard();
  const QString linkedFolder = dir.filePath("via");
  ASSERT_TRUE(QFile::link(dir.path(), linkedFolder));
  ASSERT_TRUE(QFile::link(file, dir.filePath("linked.sqlite")));
  // The path now goes through two links, one for the folder and one for the file. It is changed
  // only after writeStandard(), which has to create the real file first.
  file = QDir(linkedFolder).filePath("linked.sqlite");
  StoreError error;
  auto context = open(&error);
  ASSERT_TRUE(context) << error.localizedDescription().toStdString();
  EXPECT_EQ(fetch(context.get(), "Holder").size(), 2);
}
