/*
 * Drives the encrypted store through whole round trips: a test fills a context, saves, closes the
 * store and looks at the file again through a new context, plain SQL or the command-line shell.
 * Most tests start from the same small graph of folders, items and tags, so the counts and titles
 * they expect come from there. Inner blocks set the order: an opened store closes at the end of
 * its block, before the file is read or changed from outside. The later tests change the password,
 * which replaces the store file, and then cover recovery, workers and locking.
 */
#include "StoreFixture.h"

#include "CryptStoreError.h"
#include "CryptStoreFileSwap.h"
#include "Localization.h"
#include "CryptStoreSchema.h"
#include "LogCapture.h"
#include "QtPrinting.h"
#include "SqlcipherCli.h"

#include "Decimal.h"
#include "DecimalSupport.h"
#include "Predicate.h"
#include "UndoManager.h"

#include <sqlite3.h>

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QLocale>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <atomic>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

using kvp::ManagedObject;
using kvp::Predicate;
using kvp::SortDescriptor;
using kvp::StoreError;

namespace {

// The first 16 bytes of an unencrypted SQLite file. The length is given because the last of them
// is a zero byte, which a QByteArray made from the bare literal would drop. An encrypted store
// does not begin with these bytes.
const QByteArray plainHeader("SQLite format 3\0", 16);

// Gives an empty array when the file cannot be opened. That differs from the plain header too, so
// the tests that expect another header also read the file with its password.
QByteArray fileHeader(const QString& file) {
  QFile f(file);
  return f.open(QIODevice::ReadOnly) ? f.read(16) : QByteArray();
}

// A decimal value as the object graph holds it.
QVariant decimal(const char* text) { return kvp::decimal::fromString(QString::fromLatin1(text)); }

// The plain text of a decimal value read back from the store.
QString decimalText(const QVariant& value) {
  if (value.metaType() == QMetaType::fromType<kvp::Decimal>())
    return value.value<kvp::Decimal>().toString();
  return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
}

QDateTime utc(qint64 msecs) { return QDateTime::fromMSecsSinceEpoch(msecs, Qt::UTC); }

// Fills a store with one folder holding three items of different kinds, and two tags.
void fillTestStore(kvp::ManagedObjectContext& context) {
  ManagedObject* folder = context.insertNewObjectForEntityForName(QStringLiteral("Folder"));
  folder->setValueForKey(QStringLiteral("Inbox"), QStringLiteral("name"));
  ManagedObject* other = context.insertNewObjectForEntityForName(QStringLiteral("Folder"));
  other->setValueForKey(QStringLiteral("Archive"), QStringLiteral("name"));

  ManagedObject* note = context.insertNewObjectForEntityForName(QStringLiteral("Note"));
  note->setValueForKey(QStringLiteral("Café au lait"), QStringLiteral("title"));
  note->setValueForKey(decimal("12.34"), QStringLiteral("amount"));
  // The 123 milliseconds show whether the store keeps parts of a second.
  note->setValueForKey(utc(1700000000123), QStringLiteral("when"));
  note->setValueForKey(true, QStringLiteral("flag"));
  note->setValueForKey(qint64(42), QStringLiteral("count"));
  // This is 2 to the power of 53 plus 1, the first whole number a double cannot hold. Passed
  // through a double on its way it would come back as 9007199254740992.
  note->setValueForKey(qint64(9007199254740993LL), QStringLiteral("big"));
  note->setValueForKey(0.1, QStringLiteral("ratio"));
  // The length is needed because the data starts with a zero byte; read as a C string it would be
  // empty.
  note->setValueForKey(QByteArray("\x00\x01\x02", 3), QStringLiteral("data"));
  note->setValueForKey(QStringLiteral("text of the note"), QStringLiteral("text"));

  ManagedObject* task = context.insertNewObjectForEntityForName(QStringLiteral("Task"));
  task->setValueForKey(QStringLiteral("Food"), QStringLiteral("title"));
  // A negative amount close to zero: it must keep its sign and both decimals, and it is the item
  // that "amount > 0" leaves out.
  task->setValueForKey(decimal("-0.01"), QStringLiteral("amount"));
  task->setValueForKey(false, QStringLiteral("done"));

  ManagedObject* urgent = context.insertNewObjectForEntityForName(QStringLiteral("UrgentTask"));
  urgent->setValueForKey(QStringLiteral("good"), QStringLiteral("title"));
  urgent->setValueForKey(decimal("100"), QStringLiteral("amount"));
  urgent->setValueForKey(qint64(3), QStringLiteral("level"));

  // The task stands before the note although it was made later, so reading the list back in this
  // order shows that the place is stored and not the order of creation.
  folder->setRelatedObjects(QStringLiteral("items"), {task, note});
  // Set from the item's side, unlike the list above, so both directions of the relationship are
  // used.
  urgent->setRelatedObject(QStringLiteral("folder"), other);
  // Set on the note alone; the tests expect the urgent task to point back.
  note->setRelatedObject(QStringLiteral("link"), urgent);

  ManagedObject* red = context.insertNewObjectForEntityForName(QStringLiteral("Tag"));
  red->setValueForKey(QStringLiteral("red"), QStringLiteral("name"));
  ManagedObject* blue = context.insertNewObjectForEntityForName(QStringLiteral("Tag"));
  blue->setValueForKey(QStringLiteral("blue"), QStringLiteral("name"));
  // The note gets two tags and the task one, which makes three rows in the join table.
  note->addRelatedObject(QStringLiteral("tags"), red);
  note->addRelatedObject(QStringLiteral("tags"), blue);
  task->addRelatedObject(QStringLiteral("tags"), red);
}

// Finds an object by its title, or by its name when its entity has no title, as with folders and
// tags. It gives the first match in list order, or null when there is none.
ManagedObject* byTitle(const QList<ManagedObject*>& objects, const QString& title) {
  for (ManagedObject* object : objects) {
    const QString key = object->entity()->attributeNamed(QStringLiteral("title"))
                            ? QStringLiteral("title")
                            : QStringLiteral("name");
    if (object->stringValue(key) == title) return object;
  }
  return nullptr;
}

}  // namespace

// The fixture's path() is "store.kvstore" in a temporary folder, and openTest() opens that file
// with the password "secret" when a test gives no other. Queries that go around the store
// therefore use the same password.
class CryptStoreTest : public StoreFixture {};

TEST_F(CryptStoreTest, NewStoreHasMetadataEntityIDsAndTables) {
  {
    // The store is closed at the end of this block, before the queries below open the file on
    // connections of their own.
    OpenedStore opened = openTest();
    ASSERT_TRUE(opened);
    const QVariantMap metadata = opened.store->metadata();
    EXPECT_EQ(metadata.value(kvp::IncrementalStore::StoreTypeKey).toString(),
              QStringLiteral("CryptStore"));
    EXPECT_FALSE(metadata.value(kvp::IncrementalStore::StoreUUIDKey).toString().isEmpty());
  }
  const QString file = path();
  // Roots without sub-entities first, then each hierarchy depth first.
  EXPECT_EQ(queryText(file, QStringLiteral("secret"),
                      QStringLiteral(
                          "SELECT group_concat(Z_ENT || ':' || Z_NAME || ':' || Z_SUPER, ' ') FROM "
                          "(SELECT * FROM T_PRIMARYKEY ORDER BY Z_ENT);")),
            QStringLiteral(
                "1:Folder:0 2:Tag:0 3:Person:0 4:Playlist:0 5:Song:0 6:Item:0 7:Note:6 8:Task:6 "
                "9:UrgentTask:8"));
  // Column 1 of table_info is the column's name. The names are sorted because their order in the
  // table is not what is tested here.
  QStringList itemColumns =
      queryColumn(file, QStringLiteral("secret"), QStringLiteral("PRAGMA table_info(TE_ITEM);"), 1);
  itemColumns.sort();
  // One table holds the whole hierarchy, so ZLEVEL of the urgent task stands beside ZDATA of the
  // note. RLINK points into a hierarchy and has R6_LINK beside it; RFOLDER points to an entity
  // without sub-entities and has no such partner. R_ORDER_FOLDER is the item's place in its
  // folder's list.
  EXPECT_EQ(itemColumns.join(QLatin1Char(' ')),
            QStringLiteral("R6_LINK RFOLDER RLINK R_ORDER_FOLDER ZAMOUNT ZBIG ZCOUNT ZDATA ZDONE "
                           "ZFLAG ZLEVEL ZRATIO "
                           "ZTEXT ZTITLE ZWHEN Z_ENT Z_PK Z_VERSION"));
  // The folder's list of items leaves no column here: it is stored in the items' own rows.
  EXPECT_EQ(
      queryColumn(file, QStringLiteral("secret"), QStringLiteral("PRAGMA table_info(TE_FOLDER);"),
                  1),
      (QStringList{QStringLiteral("Z_PK"), QStringLiteral("Z_VERSION"), QStringLiteral("ZNAME")}));
  // The pair of keys is the primary key, so the same tag and item cannot be linked twice.
  EXPECT_EQ(queryText(file, QStringLiteral("secret"),
                      QStringLiteral("SELECT sql FROM sqlite_master WHERE name='R_2ITEMS';")),
            QStringLiteral("CREATE TABLE R_2ITEMS (R_2TAGS INTEGER, R_6ITEMS INTEGER, PRIMARY KEY "
                           "(R_2TAGS, R_6ITEMS))"));
  // Both ends of this relationship are Person, so two columns named after the entity would clash;
  // the second one has a fixed name instead.
  EXPECT_EQ(queryText(file, QStringLiteral("secret"),
                      QStringLiteral("SELECT sql FROM sqlite_master WHERE name='R_3FRIENDS';")),
            QStringLiteral("CREATE TABLE R_3FRIENDS (R_3FRIENDS INTEGER, Z_REFLEXIVE INTEGER, "
                           "PRIMARY KEY (R_3FRIENDS, "
                           "Z_REFLEXIVE))"));
  // The place in the list is a column outside the primary key, so moving a song does not change
  // which pair the row stands for. The order belongs to the songs of a playlist; the other
  // direction has no such column.
  EXPECT_EQ(
      queryText(file, QStringLiteral("secret"),
                QStringLiteral("SELECT sql FROM sqlite_master WHERE name='R_4SONGS';")),
      QStringLiteral(
          "CREATE TABLE R_4SONGS (R_4PLAYLISTS INTEGER, R_5SONGS INTEGER, R_ORDER_5SONGS INTEGER, "
          "PRIMARY KEY (R_4PLAYLISTS, R_5SONGS))"));
  EXPECT_EQ(
      queryText(file, QStringLiteral("secret"),
                QStringLiteral(
                    "SELECT group_concat(name, ' ') FROM (SELECT name FROM sqlite_master WHERE "
                    "type='index' AND tbl_name='TE_ITEM' ORDER BY name);")),
      QStringLiteral(
          "TE_ITEM_RFOLDER_INDEX TE_ITEM_RLINK_INDEX TE_ITEM_ZTITLE_INDEX TE_ITEM_Z_ENT_INDEX"));
}

TEST_F(CryptStoreTest, SaveReopenAndReadEveryValueType) {
  {
    OpenedStore opened = openTest();
    ASSERT_TRUE(opened);
    fillTestStore(*opened.context);
    StoreError error;
    ASSERT_TRUE(opened.context->save(&error)) << error.localizedDescription().toStdString();
  }
  // A new store with a new context, so the values below come from the file and not from objects
  // still in memory.
  OpenedStore reopened = openTest();
  ASSERT_TRUE(reopened);
  // A fetch of Item also gives its sub-entities: one note, one task and one urgent task.
  const QList<ManagedObject*> items = fetch(*reopened.context, QStringLiteral("Item"));
  ASSERT_EQ(items.size(), 3);
  ManagedObject* note = byTitle(items, QStringLiteral("Café au lait"));
  ASSERT_NE(note, nullptr);
  EXPECT_EQ(note->entity()->name(), QStringLiteral("Note"));
  EXPECT_EQ(decimalText(note->valueForKey(QStringLiteral("amount"))), QStringLiteral("12.34"));
  EXPECT_EQ(note->dateValue(QStringLiteral("when")), utc(1700000000123));
  EXPECT_TRUE(note->boolValue(QStringLiteral("flag")));
  EXPECT_EQ(note->integerValue(QStringLiteral("count")), 42);
  EXPECT_EQ(note->integerValue(QStringLiteral("big")), 9007199254740993LL);
  EXPECT_EQ(note->doubleValue(QStringLiteral("ratio")), 0.1);
  EXPECT_EQ(note->dataValue(QStringLiteral("data")), QByteArray("\x00\x01\x02", 3));
  EXPECT_EQ(note->stringValue(QStringLiteral("text")), QStringLiteral("text of the note"));

  ManagedObject* urgent = byTitle(items, QStringLiteral("good"));
  ASSERT_NE(urgent, nullptr);
  EXPECT_EQ(urgent->entity()->name(), QStringLiteral("UrgentTask"));
  EXPECT_EQ(urgent->integerValue(QStringLiteral("level")), 3);
  // Never set, so it has to come back as no value and not as a date at zero.
  EXPECT_FALSE(urgent->valueForKey(QStringLiteral("when")).isValid());
  // A to-one relationship to a hierarchy keeps the related row's own entity.
  EXPECT_EQ(note->relatedObject(QStringLiteral("link")), urgent);
  // The link was set on the note alone. It is its own inverse, so the urgent task points back
  // after loading.
  EXPECT_EQ(urgent->relatedObject(QStringLiteral("link")), note);
  EXPECT_EQ(urgent->relatedObject(QStringLiteral("folder"))->stringValue(QStringLiteral("name")),
            QStringLiteral("Archive"));
  EXPECT_EQ(
      decimalText(byTitle(items, QStringLiteral("Food"))->valueForKey(QStringLiteral("amount"))),
      QStringLiteral("-0.01"));

  // Sub-entity fetches are restricted to their entity and its sub-entities.
  EXPECT_EQ(fetch(*reopened.context, QStringLiteral("Task")).size(), 2);
  // UrgentTask has no sub-entities. The two tasks counted before are this one and the plain one.
  EXPECT_EQ(fetch(*reopened.context, QStringLiteral("UrgentTask")).size(), 1);
  EXPECT_EQ(fetch(*reopened.context, QStringLiteral("Note")).size(), 1);
  kvp::FetchRequest onlyTasks(reopened.context->entityForName(QStringLiteral("Task")));
  // Without sub-entities the urgent task drops out and one row is left.
  onlyTasks.setIncludesSubentities(false);
  EXPECT_EQ(reopened.context->executeFetchRequest(onlyTasks)->size(), 1);
}

// A link planted where SQLite makes its journal beside the store (a package handed over with
// "store.kvstore-journal" pointing at one of the user's files, or nowhere yet): the store is not
// opened, so SQLite neither writes its journal through the link nor reads one from it, and what
// the link points to stays as it was or is never made.
TEST_F(CryptStoreTest, AStoreWithALinkAtItsJournalsPlaceIsNotOpened) {
  {
    // The store has to exist with data first. On a new file, a refusal could have other causes
    // than the link.
    OpenedStore opened = openTest();
    ASSERT_TRUE(opened);
    fillTestStore(*opened.context);
    StoreError error;
    ASSERT_TRUE(opened.context->save(&error)) << error.localizedDescription().toStdString();
  }
  const QString outside = path(QStringLiteral("outside.txt"));
  {
    QFile file(outside);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("the user's own file");
  }
  for (const char* suffix : {"-journal", "-wal"}) {
    // Each suffix is tried with an existing file, which would be overwritten, and with a path
    // where nothing is yet, which would be created if the link were followed.
    for (const QString& target : {outside, path(QStringLiteral("nowhere.txt"))}) {
      SCOPED_TRACE(std::string(suffix) + " -> " + target.toStdString());
      const QString place = path() + QLatin1String(suffix);
      ASSERT_TRUE(QFile::link(target, place));
      {
        OpenedStore opened = openTest();
        EXPECT_FALSE(opened) << "opened with a link at its journal's place";
        // Should the store open after all, a save makes SQLite start a journal, so the checks
        // below can also tell whether the link was written through.
        if (opened) {
          opened.context->insertNewObjectForEntityForName(QStringLiteral("Tag"))
              ->setValueForKey(QStringLiteral("green"), QStringLiteral("name"));
          StoreError error;
          opened.context->save(&error);
        }
      }
      QFile file(outside);
      ASSERT_TRUE(file.open(QIODevice::ReadOnly));
      EXPECT_EQ(file.readAll(), QByteArray("the user's own file"));
      EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("nowhere.txt"))));
      // Removes the link itself and not its target, so the next round can plant its own and the
      // store can open at the end.
      ASSERT_TRUE(QFile::remove(place));
    }
  }
  OpenedStore reopened = openTest();
  EXPECT_TRUE(reopened) << "the store opens once the link is gone";
}

// A link planted at the journal's place while the store is open (after the check at its open)
// is not written through: SQLite's own opens take no link either.
TEST_F(CryptStoreTest, ALinkPlantedAtTheJournalsPlaceWhileOpenIsNotWrittenThrough) {
  const QString outside = path(QStringLiteral("outside.txt"));
  {
    QFile file(outside);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("the user's own file");
  }
  // Each round opens the store again and adds the test data once more. Nothing here counts rows,
  // so the doubled data does no harm.
  for (const QString& target : {outside, path(QStringLiteral("nowhere.txt"))}) {
    SCOPED_TRACE(target.toStdString());
    OpenedStore opened = openTest();
    ASSERT_TRUE(opened);
    fillTestStore(*opened.context);
    StoreError error;
    // This save shows that the store can write before the link is there, so the refusal below is
    // due to the link.
    ASSERT_TRUE(opened.context->save(&error)) << error.localizedDescription().toStdString();
    const QString place = path() + QLatin1String("-journal");
    // Making a link fails when something is at its place already, so this also shows that the
    // earlier save left no journal behind.
    ASSERT_TRUE(QFile::link(target, place));
    opened.context->insertNewObjectForEntityForName(QStringLiteral("Tag"))
        ->setValueForKey(QStringLiteral("green"), QStringLiteral("name"));
    // A save needs a rollback journal at exactly this place, so it has to fail as a whole and
    // report that.
    EXPECT_FALSE(opened.context->save(&error)) << "saved with a link at its journal's place";
    QFile file(outside);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("the user's own file"));
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("nowhere.txt"))));
    // The link is still a link: the failed save neither removed it nor put a file of its own
    // there.
    EXPECT_TRUE(QFileInfo(place).isSymLink());
    ASSERT_TRUE(QFile::remove(place));
  }
}

TEST_F(CryptStoreTest, OrderedOneToManyKeepsAndRewritesItsOrder) {
  {
    OpenedStore opened = openTest();
    fillTestStore(*opened.context);
    ASSERT_TRUE(opened.context->save());
  }
  {
    OpenedStore opened = openTest();
    ManagedObject* inbox =
        byTitle(fetch(*opened.context, QStringLiteral("Folder")), QStringLiteral("Inbox"));
    ASSERT_NE(inbox, nullptr);
    // The order given to setRelatedObjects when the store was filled.
    EXPECT_EQ(strings(inbox->relatedObjects(QStringLiteral("items")), QStringLiteral("title")),
              (QStringList{QStringLiteral("Food"), QStringLiteral("Café au lait")}));
    ManagedObject* urgent =
        byTitle(fetch(*opened.context, QStringLiteral("Item")), QStringLiteral("good"));
    // The urgent task leaves Archive for the front of Inbox, giving good, Food, Café.
    inbox->insertRelatedObject(QStringLiteral("items"), urgent, 0);
    // The note is in the list already, so inserting it at 1 moves it and adds no second entry:
    // good, Café, Food.
    inbox->insertRelatedObject(
        QStringLiteral("items"),
        byTitle(inbox->relatedObjects(QStringLiteral("items")), QStringLiteral("Café au lait")), 1);
    ASSERT_TRUE(opened.context->save());
  }
  OpenedStore opened = openTest();
  ManagedObject* inbox =
      byTitle(fetch(*opened.context, QStringLiteral("Folder")), QStringLiteral("Inbox"));
  EXPECT_EQ(strings(inbox->relatedObjects(QStringLiteral("items")), QStringLiteral("title")),
            (QStringList{QStringLiteral("good"), QStringLiteral("Café au lait"),
                         QStringLiteral("Food")}));
  // All three items are in Inbox by now, so the rows with a folder form one list. Its places have
  // to run from 0 without gaps or repeats after the two moves.
  EXPECT_EQ(
      queryText(
          path(), QStringLiteral("secret"),
          QStringLiteral(
              "SELECT group_concat(R_ORDER_FOLDER, ',') FROM (SELECT R_ORDER_FOLDER FROM TE_ITEM "
              "WHERE RFOLDER IS NOT NULL ORDER BY R_ORDER_FOLDER);")),
      QStringLiteral("0,1,2"));
}

// New members of a new owner get their place with their own row; a saved member moved into a
// new owner and a new member of a saved owner get theirs by update, in the same save.
TEST_F(CryptStoreTest, NewAndMovedMembersOfOrderedListsKeepTheirPlaces) {
  {
    OpenedStore opened = openTest();
    fillTestStore(*opened.context);
    ASSERT_TRUE(opened.context->save());
  }
  {
    OpenedStore opened = openTest();
    kvp::ManagedObjectContext& context = *opened.context;
    ManagedObject* trip = context.insertNewObjectForEntityForName(QStringLiteral("Folder"));
    trip->setValueForKey(QStringLiteral("Trip"), QStringLiteral("name"));
    QList<ManagedObject*> items;
    // Different kinds from the same table, so the places must not depend on the entity of a
    // member.
    for (const char* kind : {"Task", "Note", "UrgentTask"}) {
      ManagedObject* item = context.insertNewObjectForEntityForName(QString::fromLatin1(kind));
      item->setValueForKey(QStringLiteral("new %1").arg(QString::fromLatin1(kind)),
                           QStringLiteral("title"));
      items.append(item);
    }
    ManagedObject* moved = byTitle(fetch(context, QStringLiteral("Item")), QStringLiteral("good"));
    ASSERT_NE(moved, nullptr);
    // The saved item goes between new ones. It had a place in Archive before, which must be
    // replaced by 1, its place in this list.
    items.insert(1, moved);
    trip->setRelatedObjects(QStringLiteral("items"), items);
    ManagedObject* inbox =
        byTitle(fetch(context, QStringLiteral("Folder")), QStringLiteral("Inbox"));
    ASSERT_NE(inbox, nullptr);
    ManagedObject* first = context.insertNewObjectForEntityForName(QStringLiteral("Task"));
    first->setValueForKey(QStringLiteral("first"), QStringLiteral("title"));
    // Putting a new item in front moves the two saved members of Inbox from 0 and 1 to 1 and 2, so
    // rows that were not edited themselves must be written as well.
    inbox->insertRelatedObject(QStringLiteral("items"), first, 0);
    ASSERT_TRUE(context.save());
  }
  OpenedStore opened = openTest();
  const QList<ManagedObject*> folders = fetch(*opened.context, QStringLiteral("Folder"));
  ManagedObject* trip = byTitle(folders, QStringLiteral("Trip"));
  ManagedObject* inbox = byTitle(folders, QStringLiteral("Inbox"));
  // Looked up again by name, because the pointers of the block above belonged to a context that
  // has ended.
  ASSERT_TRUE(trip && inbox);
  EXPECT_EQ(strings(trip->relatedObjects(QStringLiteral("items")), QStringLiteral("title")),
            (QStringList{QStringLiteral("new Task"), QStringLiteral("good"),
                         QStringLiteral("new Note"), QStringLiteral("new UrgentTask")}));
  EXPECT_EQ(strings(inbox->relatedObjects(QStringLiteral("items")), QStringLiteral("title")),
            (QStringList{QStringLiteral("first"), QStringLiteral("Food"),
                         QStringLiteral("Café au lait")}));
}

TEST_F(CryptStoreTest, ManyToManyLinksAreWrittenFromTheOwningSideByDifference) {
  {
    OpenedStore opened = openTest();
    fillTestStore(*opened.context);
    ASSERT_TRUE(opened.context->save());
  }
  // Two links of the note and one of the task.
  const QString countLinks = QStringLiteral("SELECT COUNT(*) FROM R_2ITEMS;");
  EXPECT_EQ(queryText(path(), QStringLiteral("secret"), countLinks), QStringLiteral("3"));
  {
    OpenedStore opened = openTest();
    // Sorted by name, so index 0 is blue and index 1 is red in the lines below.
    const QList<ManagedObject*> tags =
        fetch(*opened.context, QStringLiteral("Tag"), {}, {SortDescriptor(QStringLiteral("name"))});
    ASSERT_EQ(strings(tags, QStringLiteral("name")),
              (QStringList{QStringLiteral("blue"), QStringLiteral("red")}));
    EXPECT_EQ(tags.at(1)->relatedObjectCount(QStringLiteral("items")), 2);
    ManagedObject* note =
        byTitle(fetch(*opened.context, QStringLiteral("Item")), QStringLiteral("Café au lait"));
    EXPECT_EQ(note->relatedObjectCount(QStringLiteral("tags")), 2);
    ManagedObject* urgent =
        byTitle(fetch(*opened.context, QStringLiteral("Item")), QStringLiteral("good"));
    // One link removed and one added in the same save.
    note->removeRelatedObject(QStringLiteral("tags"), tags.at(0));
    urgent->addRelatedObject(QStringLiteral("tags"), tags.at(0));
    ASSERT_TRUE(opened.context->save());
  }
  EXPECT_EQ(queryText(path(), QStringLiteral("secret"), countLinks), QStringLiteral("3"));
  OpenedStore opened = openTest();
  ManagedObject* blue =
      byTitle(fetch(*opened.context, QStringLiteral("Tag")), QStringLiteral("blue"));
  EXPECT_EQ(strings(blue->relatedObjects(QStringLiteral("items")), QStringLiteral("title")),
            QStringList{QStringLiteral("good")});
  // The join row gives only a key into the shared item table; the object still has to be created
  // with the entity of its own row.
  EXPECT_EQ(blue->relatedObjects(QStringLiteral("items")).first()->entity()->name(),
            QStringLiteral("UrgentTask"));

  // Deleting an object of the owning side removes its join rows.
  opened.context->deleteObject(blue);
  // Blue had one link left, to the urgent task. The two links of red stay.
  ASSERT_TRUE(opened.context->save());
  EXPECT_EQ(queryText(path(), QStringLiteral("secret"), countLinks), QStringLiteral("2"));
}

TEST_F(CryptStoreTest, OrderedAndReflexiveManyToMany) {
  {
    OpenedStore opened = openTest();
    ManagedObject* list =
        opened.context->insertNewObjectForEntityForName(QStringLiteral("Playlist"));
    QList<ManagedObject*> songs;
    for (const char* name : {"a", "b", "c"}) {
      ManagedObject* song = opened.context->insertNewObjectForEntityForName(QStringLiteral("Song"));
      song->setValueForKey(QString::fromLatin1(name), QStringLiteral("name"));
      songs.append(song);
    }
    // c, a, b is neither the order of creation nor the alphabetical one, so it can only come back
    // from the stored places.
    list->setRelatedObjects(QStringLiteral("songs"), {songs.at(2), songs.at(0), songs.at(1)});
    ManagedObject* ann = opened.context->insertNewObjectForEntityForName(QStringLiteral("Person"));
    ann->setValueForKey(QStringLiteral("Ann"), QStringLiteral("name"));
    ManagedObject* bob = opened.context->insertNewObjectForEntityForName(QStringLiteral("Person"));
    bob->setValueForKey(QStringLiteral("Bob"), QStringLiteral("name"));
    ann->addRelatedObject(QStringLiteral("friends"), bob);
    ASSERT_TRUE(opened.context->save());
  }
  OpenedStore opened = openTest();
  // value(0) gives null for an empty list, so a failed load stops at the assertion instead of
  // reading past the end.
  ManagedObject* list = fetch(*opened.context, QStringLiteral("Playlist")).value(0);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(strings(list->relatedObjects(QStringLiteral("songs")), QStringLiteral("name")),
            (QStringList{QStringLiteral("c"), QStringLiteral("a"), QStringLiteral("b")}));
  ManagedObject* song =
      byTitle(fetch(*opened.context, QStringLiteral("Song")), QStringLiteral("a"));
  // The same rows read from the other side, which keeps no order of its own.
  EXPECT_EQ(song->relatedObjects(QStringLiteral("playlists")), QList<ManagedObject*>{list});
  ManagedObject* ann =
      byTitle(fetch(*opened.context, QStringLiteral("Person")), QStringLiteral("Ann"));
  EXPECT_EQ(strings(ann->relatedObjects(QStringLiteral("friends")), QStringLiteral("name")),
            QStringList{QStringLiteral("Bob")});
}

TEST_F(CryptStoreTest, FetchesWithPredicatesSortsAndPaths) {
  {
    OpenedStore opened = openTest();
    fillTestStore(*opened.context);
    ASSERT_TRUE(opened.context->save());
  }
  OpenedStore opened = openTest();
  kvp::ManagedObjectContext& context = *opened.context;
  // Gives the titles of the items a predicate finds and expects the fetch to report no error, so a
  // predicate that cannot be translated is not taken for one that finds nothing. The default sort
  // makes the expected lists independent of the order of the rows.
  const auto titles = [&](const kvp::PredicatePtr& predicate,
                          const QList<SortDescriptor>& sorts = {
                              SortDescriptor(QStringLiteral("title"))}) {
    StoreError error;
    const QStringList result = strings(
        fetch(context, QStringLiteral("Item"), predicate, sorts, &error), QStringLiteral("title"));
    EXPECT_TRUE(error.isNull()) << error.localizedDescription().toStdString();
    return result;
  };
  // With both case and accents ignored, "É" is found as the last letter of "Café", and also
  // wherever a plain "e" stands.
  EXPECT_EQ(titles(Predicate::format("title CONTAINS[cd] %@", "É")),
            QStringList{QStringLiteral("Café au lait")});
  EXPECT_EQ(titles(Predicate::format("title LIKE[c] %@", "?ood")),
            (QStringList{QStringLiteral("Food"), QStringLiteral("good")}));
  // Without options the comparison is exact, and "Caf" fits as it is written.
  EXPECT_EQ(titles(Predicate::format("title BEGINSWITH %@", "Caf")),
            QStringList{QStringLiteral("Café au lait")});
  EXPECT_EQ(titles(Predicate::format("title ENDSWITH[c] %@", "OD")),
            (QStringList{QStringLiteral("Food"), QStringLiteral("good")}));
  // The amounts are 12.34, -0.01 and 100. Only the task's falls below zero, and the comparison
  // must be one of numbers, not of texts.
  EXPECT_EQ(titles(Predicate::format("amount > %@", (decimal("0")))),
            (QStringList{QStringLiteral("Café au lait"), QStringLiteral("good")}));
  // Tests for values that were never set. The note is the one item with a date.
  EXPECT_EQ(titles(Predicate::format("when == nil")),
            (QStringList{QStringLiteral("Food"), QStringLiteral("good")}));
  EXPECT_EQ(titles(Predicate::format("link != nil")),
            (QStringList{QStringLiteral("Café au lait"), QStringLiteral("good")}));
  EXPECT_EQ(titles(Predicate::format("folder.name == %@", "Inbox")),
            (QStringList{QStringLiteral("Café au lait"), QStringLiteral("Food")}));
  // An OR makes the joins outer joins, so items without a folder can match the other part.
  EXPECT_EQ(titles(Predicate::format("folder.name == %@ OR count == 42", "Archive")),
            (QStringList{QStringLiteral("Café au lait"), QStringLiteral("good")}));
  EXPECT_EQ(titles(Predicate::format("NOT (title IN %@)",
                                     QStringList{QStringLiteral("Food"), QStringLiteral("good")})),
            QStringList{QStringLiteral("Café au lait")});
  // An empty list is allowed and matches nothing; it must not become an error.
  EXPECT_EQ(titles(Predicate::format("title IN %@", QStringList{})), QStringList{});
  // Through a many-to-many relationship, each item once (the store answers such paths; the
  // context keeps them for memory, so the request goes to the store itself).
  kvp::FetchRequest throughTags(context.entityForName(QStringLiteral("Item")));
  // The tag red is on the note and on the task. Blue is on the note as well but does not match, so
  // it must not bring the note in a second time.
  throughTags.setPredicate(Predicate::format("tags.name == %@", "red"));
  throughTags.setSortDescriptors({SortDescriptor(QStringLiteral("title"))});
  kvp::StoreRequestResult tagged;
  StoreError taggedError;
  ASSERT_TRUE(opened.store->executeRequest(throughTags, &context, &tagged, &taggedError))
      << taggedError.localizedDescription().toStdString();
  QStringList taggedTitles;
  // The store answers with identifiers, and the context turns them into objects for reading the
  // titles.
  for (const kvp::ObjectID& id : tagged.objectIDs)
    taggedTitles.append(context.objectWithID(id)->stringValue(QStringLiteral("title")));
  EXPECT_EQ(taggedTitles, (QStringList{QStringLiteral("Café au lait"), QStringLiteral("Food")}));
  // The same request as a count goes through the same joins and must again count items, not join
  // rows.
  throughTags.setResultType(kvp::FetchRequest::ResultType::Count);
  ASSERT_TRUE(opened.store->executeRequest(throughTags, &context, &tagged, &taggedError));
  EXPECT_EQ(tagged.count, 2);
  // A to-one path in the sort, and a column name that exists in both tables.
  EXPECT_EQ(titles(Predicate::format("folder != nil"),
                   {SortDescriptor(QStringLiteral("folder.name"), false),
                    SortDescriptor(QStringLiteral("title"))}),
            (QStringList{QStringLiteral("Café au lait"), QStringLiteral("Food"),
                         QStringLiteral("good")}));
  const QList<ManagedObject*> folders = fetch(context, QStringLiteral("Folder"));
  EXPECT_EQ(titles(Predicate::format("folder IN %@", QList<ManagedObject*>{byTitle(
                                                         folders, QStringLiteral("Archive"))})),
            QStringList{QStringLiteral("good")});
  // A single object on the right side instead of a list; the comparison is with the folder's
  // identity and not with its name.
  EXPECT_EQ(titles(Predicate::format("folder == %@", byTitle(folders, QStringLiteral("Inbox")))),
            (QStringList{QStringLiteral("Café au lait"), QStringLiteral("Food")}));

  // Limits and offsets, and counts with the same joins.
  kvp::FetchRequest limited(context.entityForName(QStringLiteral("Item")));
  // In sorted order the items are Café, Food, good. Skipping one and taking one leaves Food.
  limited.setSortDescriptors({SortDescriptor(QStringLiteral("title"))});
  limited.setFetchLimit(1);
  limited.setFetchOffset(1);
  EXPECT_EQ(strings(*context.executeFetchRequest(limited), QStringLiteral("title")),
            QStringList{QStringLiteral("Food")});
  kvp::FetchRequest count(context.entityForName(QStringLiteral("Item")));
  count.setPredicate(Predicate::format("folder.name == %@", "Inbox"));
  EXPECT_EQ(context.countForFetchRequest(count), 2);
  // Two items are in Inbox and "good" is in Archive, so the count needs both parts of the OR.
  count.setPredicate(Predicate::format("folder.name == %@ OR title == %@", "Inbox", "good"));
  EXPECT_EQ(context.countForFetchRequest(count), 3);
}

TEST_F(CryptStoreTest, RefusedFetchFormsGiveErrors) {
  OpenedStore opened = openTest();
  ASSERT_TRUE(opened);
  kvp::FetchRequest request(opened.context->entityForName(QStringLiteral("Item")));
  // An offset without a limit is refused with a message that names the offset, rather than being
  // dropped silently.
  request.setFetchOffset(40);
  StoreError error;
  EXPECT_FALSE(opened.context->executeFetchRequest(request, &error).has_value());
  EXPECT_TRUE(error.localizedDescription().contains(
      QStringLiteral("offset > 0 (current offset = 40) and limit = 0")));

  // A sort needs an attribute at the end of its path. "folder" ends at a relationship, while
  // "folder.name" in the test before is accepted.
  kvp::FetchRequest sortOnRelationship(opened.context->entityForName(QStringLiteral("Item")));
  sortOnRelationship.setSortDescriptors({SortDescriptor(QStringLiteral("folder"))});
  StoreError sortError;
  EXPECT_FALSE(opened.context->executeFetchRequest(sortOnRelationship, &sortError).has_value());
  EXPECT_EQ(sortError.localizedDescription(),
            QStringLiteral("Missing attribute on the end of key path folder"));
}

TEST_F(CryptStoreTest, DeletesAndRowVersions) {
  {
    OpenedStore opened = openTest();
    fillTestStore(*opened.context);
    ASSERT_TRUE(opened.context->save());
  }
  // Joins title and row version of every item in one line, sorted by title, so the whole table is
  // compared at once.
  const QString versions = QStringLiteral(
      "SELECT group_concat(ZTITLE || '=' || Z_VERSION, ' ') FROM (SELECT * FROM "
      "TE_ITEM ORDER BY ZTITLE);");
  // A newly inserted row has version 1, whichever kind of item it is.
  EXPECT_EQ(queryText(path(), QStringLiteral("secret"), versions),
            QStringLiteral("Café au lait=1 Food=1 good=1"));
  {
    OpenedStore opened = openTest();
    const QList<ManagedObject*> items = fetch(*opened.context, QStringLiteral("Item"));
    // The two changes go into one save. The version of the edited row rises by one, and the
    // deleted row disappears from the list.
    byTitle(items, QStringLiteral("Food"))->setValueForKey(qint64(7), QStringLiteral("count"));
    opened.context->deleteObject(byTitle(items, QStringLiteral("good")));
    ASSERT_TRUE(opened.context->save());
  }
  // The deleted item's link to the note was nullified and arrives as an update of the note.
  EXPECT_EQ(queryText(path(), QStringLiteral("secret"), versions),
            QStringLiteral("Café au lait=2 Food=2"));
  OpenedStore opened = openTest();
  const QList<ManagedObject*> items = fetch(*opened.context, QStringLiteral("Item"));
  EXPECT_EQ(items.size(), 2);
  // The note must not keep a key that points to the deleted row.
  EXPECT_EQ(byTitle(items, QStringLiteral("Café au lait"))->relatedObject(QStringLiteral("link")),
            nullptr);
  EXPECT_EQ(byTitle(items, QStringLiteral("Food"))->integerValue(QStringLiteral("count")), 7);
}

TEST_F(CryptStoreTest, PermanentKeysContinueAfterReopen) {
  {
    OpenedStore opened = openTest();
    fillTestStore(*opened.context);
    ASSERT_TRUE(opened.context->save());
  }
  OpenedStore opened = openTest();
  // Three items exist (keys 1 to 3): the next keys of the shared table are 4, 5, 6.
  EXPECT_EQ(opened.store->maximumObjectIDInTable(QStringLiteral("TE_ITEM")), 4);
  // The question above has already used up key 4, so these objects get 5 and 6. Note and
  // UrgentTask draw from one sequence because they share the table TE_ITEM.
  ManagedObject* note = opened.context->insertNewObjectForEntityForName(QStringLiteral("Note"));
  ManagedObject* task =
      opened.context->insertNewObjectForEntityForName(QStringLiteral("UrgentTask"));
  // Permanent keys are given out before any save, so the sequence has to move on without the rows
  // being there yet.
  ASSERT_TRUE(opened.context->obtainPermanentIDsForObjects({note, task}));
  EXPECT_EQ(note->objectID().referenceObject(), 5);
  EXPECT_EQ(task->objectID().referenceObject(), 6);
}

TEST_F(CryptStoreTest, FailedSaveReportsAnErrorAndWritesNothing) {
  {
    // A first opening creates the tables, because the trigger below can only be attached to an
    // existing one.
    OpenedStore opened = openTest();
    ASSERT_TRUE(opened);
  }
  {
    CryptStoreConnection connection;
    ASSERT_TRUE(connection.open(path(), QStringLiteral("secret")));
    // Makes the database itself refuse one particular row, so the save fails in the middle of its
    // work and not in a check beforehand.
    ASSERT_TRUE(connection.execute(
        QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON TE_TAG WHEN NEW.ZNAME = 'bad' BEGIN "
                       "SELECT RAISE(ABORT, 'refused'); END;")));
  }
  OpenedStore opened = openTest();
  // Nine of the ten tags would be accepted. None of them may remain, which shows that the save is
  // undone as a whole.
  for (int i = 0; i < 10; ++i) {
    ManagedObject* tag = opened.context->insertNewObjectForEntityForName(QStringLiteral("Tag"));
    tag->setValueForKey(i == 6 ? QStringLiteral("bad") : QStringLiteral("tag %1").arg(i),
                        QStringLiteral("name"));
  }
  // The metadata is changed in the same save, so it has to be held back together with the rows.
  // The function builds the changed copy from the current metadata.
  opened.store->setMetadata([&] {
    QVariantMap metadata = opened.store->metadata();
    metadata.insert(QStringLiteral("changed"), true);
    return metadata;
  }());
  StoreError error;
  EXPECT_FALSE(opened.context->save(&error));
  EXPECT_FALSE(error.isNull());
  EXPECT_EQ(
      queryText(path(), QStringLiteral("secret"), QStringLiteral("SELECT COUNT(*) FROM TE_TAG;")),
      QStringLiteral("0"));
  bool correct = false;
  // Reads the metadata from the file itself, since the open store still holds the changed copy in
  // memory.
  const auto metadata = CryptStore::metadataForCryptStoreAtURL(
      QUrl::fromLocalFile(path()), QStringLiteral("secret"), &correct, nullptr);
  ASSERT_TRUE(metadata.has_value());
  EXPECT_FALSE(metadata->contains(QStringLiteral("changed")));
}

TEST_F(CryptStoreTest, MissingRowAndTemporaryIDs) {
  OpenedStore opened = openTest();
  ASSERT_TRUE(opened);
  // An identifier of the right form for a row that does not exist. This is an error, as an object
  // with a permanent key is expected to have a row.
  const kvp::ObjectID missing =
      opened.store->newObjectIDForEntity(opened.context->entityForName(QStringLiteral("Tag")), 99);
  StoreError error;
  EXPECT_FALSE(
      opened.store->newValuesForObjectWithID(missing, opened.context.get(), &error).has_value());
  EXPECT_FALSE(error.isNull());
  StoreError noError;
  // A temporary identifier has never been saved. Having no values is the normal answer for it, so
  // no error is set.
  const kvp::ObjectID temporary =
      kvp::ObjectID::temporaryID(opened.context->entityForName(QStringLiteral("Tag")));
  EXPECT_FALSE(opened.store->newValuesForObjectWithID(temporary, opened.context.get(), &noError)
                   .has_value());
  EXPECT_TRUE(noError.isNull());
}

TEST_F(CryptStoreTest, FetchFillsThePropertiesCacheAndSaveEmptiesIt) {
  {
    OpenedStore opened = openTest();
    for (int i = 0; i < 300; ++i) {
      ManagedObject* tag = opened.context->insertNewObjectForEntityForName(QStringLiteral("Tag"));
      tag->setValueForKey(QStringLiteral("tag %1").arg(i), QStringLiteral("name"));
    }
    ASSERT_TRUE(opened.context->save());
  }
  OpenedStore opened = openTest();
  const QList<ManagedObject*> tags = fetch(*opened.context, QStringLiteral("Tag"));
  ASSERT_EQ(tags.size(), 300);
  // The fetch alone puts each row into the cache; no object has been asked for a value yet.
  EXPECT_EQ(opened.store->propertiesCache().size(), 300);
  const auto node = opened.store->newValuesForObjectWithID(tags.first()->objectID(),
                                                           opened.context.get(), nullptr);
  ASSERT_TRUE(node.has_value());
  // The version of the row comes along with the values: 1 after the first save.
  EXPECT_EQ(node->version, 1);
  tags.first()->setValueForKey(QStringLiteral("changed"), QStringLiteral("name"));
  ASSERT_TRUE(opened.context->save());
  // The cache must be dropped as a whole and not just lose the changed row, which is why its
  // presence is asked and not its size.
  EXPECT_FALSE(opened.store->propertiesCache().isPresent());
}

TEST_F(CryptStoreTest, EveryRowOfALargeFetchServesItsObject) {
  // More rows than normal cache growth allows: a fetched list is read without a statement per
  // object.
  constexpr int count = 2500;
  {
    OpenedStore opened = openTest();
    for (int i = 0; i < count; ++i) {
      ManagedObject* tag = opened.context->insertNewObjectForEntityForName(QStringLiteral("Tag"));
      tag->setValueForKey(QStringLiteral("tag %1").arg(i), QStringLiteral("name"));
    }
    ASSERT_TRUE(opened.context->save());
  }
  OpenedStore opened = openTest();
  const QList<ManagedObject*> tags =
      fetch(*opened.context, QStringLiteral("Tag"), {}, {SortDescriptor(QStringLiteral("name"))});
  ASSERT_EQ(tags.size(), count);
  EXPECT_EQ(opened.store->propertiesCache().size(), count);
  // Samples both ends and the middle, so an entry dropped while the cache grew would be likely to
  // show. Each cached value is compared with what the object itself gives.
  for (const ManagedObject* tag : {tags.first(), tags.at(count / 2), tags.last()}) {
    const auto entry = opened.store->propertiesCache().entryForID(tag->objectID());
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(entry->value(QStringLiteral("name")).toString(),
              tag->stringValue(QStringLiteral("name")));
  }
}

// The objects of one fetched list share what the store read for them until they change: each
// keeps its own values through edits of others, undo, refreshes, deletion, a save and the end of
// its context, and what one object changes reaches neither the others nor the store's copy.
TEST_F(CryptStoreTest, ObjectsOfOneFetchedListKeepTheirOwnValues) {
  constexpr int count = 600;  // more than the cache keeps without a fetch
  // Fills the number up to four digits: 7 gives "item 0007".
  const auto title = [](int i) {
    return QStringLiteral("item %1").arg(i, 4, 10, QLatin1Char('0'));
  };
  {
    OpenedStore opened = openTest();
    for (int i = 0; i < count; ++i) {
      ManagedObject* item = opened.context->insertNewObjectForEntityForName(QStringLiteral("Item"));
      item->setValueForKey(title(i), QStringLiteral("title"));
      item->setValueForKey(i, QStringLiteral("count"));
      // Every fourth item has no amount, so rows with and without a value alternate and a value
      // slipping over to a neighbour would be noticed: item 4 has none, item 5 has 5.5.
      if (i % 4 != 0)
        item->setValueForKey(kvp::decimal::fromString(QStringLiteral("%1.5").arg(i)),
                             QStringLiteral("amount"));
    }
    ASSERT_TRUE(opened.context->save());
  }
  OpenedStore opened = openTest();
  kvp::UndoManager undo;
  opened.context->setUndoManager(&undo);
  // Sorted by the number each item carries, so the position in the list is that number.
  QList<ManagedObject*> items =
      fetch(*opened.context, QStringLiteral("Item"), {}, {SortDescriptor(QStringLiteral("count"))});
  ASSERT_EQ(items.size(), count);
  // Checks that an object gives the values saved for number i, including the values that were
  // never set, and that it counts as unchanged. Called after each step to show which objects the
  // step left alone.
  const auto expectStored = [&](const ManagedObject* item, int i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(item->stringValue(QStringLiteral("title")), title(i));
    EXPECT_EQ(item->integerValue(QStringLiteral("count")), i);
    if (i % 4 == 0)
      EXPECT_FALSE(item->valueForKey(QStringLiteral("amount")).isValid());
    else
      EXPECT_EQ(decimalText(item->valueForKey(QStringLiteral("amount"))),
                QStringLiteral("%1.5").arg(i));
    EXPECT_FALSE(item->valueForKey(QStringLiteral("ratio")).isValid());
    EXPECT_TRUE(item->changedValues().isEmpty());
  };
  for (int i = 0; i < count; ++i) expectStored(items.at(i), i);

  // An edit changes its object alone; the saved value stays the read one, and undo brings it back.
  ManagedObject* edited = items.at(1);
  edited->setValueForKey(QStringLiteral("changed"), QStringLiteral("title"));
  edited->setValueForKey(kvp::decimal::fromString(QStringLiteral("-3")), QStringLiteral("amount"));
  EXPECT_EQ(edited->stringValue(QStringLiteral("title")), QStringLiteral("changed"));
  EXPECT_EQ(edited->integerValue(QStringLiteral("count")), 1);
  // The keys of a QVariantMap are sorted, so the amount comes first although the title was changed
  // first.
  EXPECT_EQ(edited->changedValues().keys(),
            (QStringList{QStringLiteral("amount"), QStringLiteral("title")}));
  // The edit must not reach the saved value, which still comes from the row as it was read.
  EXPECT_EQ(
      edited->committedValuesForKeys({QStringLiteral("title")}).value(QStringLiteral("title")),
      title(1));
  // The neighbours on both sides, read in the same fetch, are unaffected by the edit.
  expectStored(items.at(0), 0);
  expectStored(items.at(2), 2);
  opened.context->processPendingChanges();
  // The undo group of the edits closes at the end of the event loop's turn.
  bool turnEnded = false;
  // A queued call runs in a later turn of the event loop, so once the flag is set the turn that
  // holds the edits has ended. Undoing before that would meet a group that is still open.
  QMetaObject::invokeMethod(
      &undo, [&turnEnded]() { turnEnded = true; }, Qt::QueuedConnection);
  ASSERT_TRUE(kvtest::waitUntil([&turnEnded]() { return turnEnded; }));
  ASSERT_TRUE(undo.canUndo());
  undo.undo();
  opened.context->processPendingChanges();
  // Undo restores both values, and the object counts as unchanged again, not as changed back.
  expectStored(edited, 1);

  // Refreshed, with and without merging, an object reads its own row again.
  ManagedObject* merged = items.at(3);
  merged->setValueForKey(QStringLiteral("mine"), QStringLiteral("title"));
  // Merging keeps the object's own unsaved title and takes everything else from the row.
  opened.context->refreshObject(merged, true);
  EXPECT_EQ(merged->stringValue(QStringLiteral("title")), QStringLiteral("mine"));
  EXPECT_EQ(merged->integerValue(QStringLiteral("count")), 3);
  // Without merging the unsaved title is lost as well, and the object is back at its row.
  opened.context->refreshObject(merged, false);
  expectStored(merged, 3);
  opened.context->refreshObject(items.at(4), false);
  expectStored(items.at(4), 4);

  // A deletion and a save leave the others as they were; the change is saved.
  items.at(5)->setValueForKey(QStringLiteral("saved"), QStringLiteral("title"));
  opened.context->deleteObject(items.at(6));
  ASSERT_TRUE(opened.context->save());
  for (int i = 0; i < count; ++i)
    if (i != 5 && i != 6) expectStored(items.at(i), i);
  EXPECT_EQ(items.at(5)->stringValue(QStringLiteral("title")), QStringLiteral("saved"));
  EXPECT_FALSE(items.at(5)->hasChanges());

  // A second context reads the saved rows while the first one ends.
  kvp::ManagedObjectContext other;
  other.setPersistentStoreCoordinator(opened.coordinator);
  // Fetched while the first context is alive and read after it has ended, so the values may not
  // depend on that context.
  const QList<ManagedObject*> again =
      fetch(other, QStringLiteral("Item"), {}, {SortDescriptor(QStringLiteral("count"))});
  // The undo manager is a local object of the test, so it is detached before the context is
  // destroyed.
  opened.context->setUndoManager(nullptr);
  opened.context.reset();
  ASSERT_EQ(again.size(), count - 1);
  for (int i = 0; i < count - 1; ++i) {
    // Item 6 is gone, so positions from 6 on stand for the next number: position 6 holds item 7.
    // Positions 0 to 5 are unchanged.
    const int n = i < 6 ? i : i + 1;
    if (n == 5)
      EXPECT_EQ(again.at(i)->stringValue(QStringLiteral("title")), QStringLiteral("saved"));
    else
      expectStored(again.at(i), n);
  }
}

TEST_F(CryptStoreTest, RefreshTakesTheSavedValuesOfAFetchedRow) {
  {
    OpenedStore opened = openTest();
    fillTestStore(*opened.context);
    ASSERT_TRUE(opened.context->save());
  }
  OpenedStore opened = openTest();
  const QList<ManagedObject*> notes = fetch(*opened.context, QStringLiteral("Note"));
  ASSERT_EQ(notes.size(), 1);
  ManagedObject* note = notes.first();
  // An unsaved edit of an attribute the other context does not touch, so the merge below has no
  // conflict to settle.
  note->setValueForKey(QStringLiteral("mine"), QStringLiteral("text"));

  // Another context on the same store changes and clears values of the row.
  kvp::ManagedObjectContext other;
  other.setPersistentStoreCoordinator(opened.coordinator);
  ManagedObject* theirs = fetch(other, QStringLiteral("Note")).value(0);
  ASSERT_NE(theirs, nullptr);
  theirs->setValueForKey(QStringLiteral("Tea"), QStringLiteral("title"));
  // Clearing a value is tested apart from changing one: the merge has to take over that the ratio
  // is empty and must not keep the old 0.1.
  theirs->setValueForKey(QVariant(), QStringLiteral("ratio"));
  theirs->setValueForKey(qint64(7), QStringLiteral("count"));
  ASSERT_TRUE(other.save());

  // The refetch puts the new row into the store's cache; refreshing reads it from there.
  ASSERT_EQ(fetch(*opened.context, QStringLiteral("Note")).size(), 1);
  ASSERT_TRUE(opened.store->propertiesCache().entryForID(note->objectID()).has_value());
  // Title, ratio and count come from the saved row, while the unsaved text stays.
  opened.context->refreshObject(note, true);
  EXPECT_EQ(note->stringValue(QStringLiteral("title")), QStringLiteral("Tea"));
  EXPECT_FALSE(note->valueForKey(QStringLiteral("ratio")).isValid());
  EXPECT_EQ(note->integerValue(QStringLiteral("count")), 7);
  EXPECT_EQ(note->stringValue(QStringLiteral("text")), QStringLiteral("mine"));
  // The saved values have moved on too, so a later comparison is made with "Tea" and not with the
  // title first read.
  EXPECT_EQ(note->committedValuesForKeys({QStringLiteral("title")}).value(QStringLiteral("title")),
            QStringLiteral("Tea"));

  // Without merging, the object becomes a fault again and reads the saved row whole.
  opened.context->refreshObject(note, false);
  // The other context never wrote the text, so dropping the edit brings back the original one.
  EXPECT_EQ(note->stringValue(QStringLiteral("text")), QStringLiteral("text of the note"));
  EXPECT_FALSE(note->valueForKey(QStringLiteral("ratio")).isValid());
  EXPECT_EQ(decimalText(note->valueForKey(QStringLiteral("amount"))), QStringLiteral("12.34"));
  EXPECT_FALSE(note->hasChanges());
}

TEST_F(CryptStoreTest, WrongPasswordIsCode26WithoutLogLine) {
  {
    OpenedStore opened = openTest();
    ASSERT_TRUE(opened);
  }
  LogCapture log;
  // Starts as true, so the false below has to come from the call.
  bool correct = true;
  StoreError probeError;
  EXPECT_FALSE(CryptStore::metadataForCryptStoreAtURL(
                   QUrl::fromLocalFile(path()), QStringLiteral("wrong"), &correct, &probeError)
                   .has_value());
  EXPECT_FALSE(correct);
  EXPECT_EQ(probeError.domain(), QStringLiteral("NSSQLiteErrorDomain"));
  // SQLITE_NOTADB is 26. With the wrong key the first page does not decrypt to a database, and
  // SQLite cannot tell that from a file of another kind.
  EXPECT_EQ(probeError.code(), SQLITE_NOTADB);

  StoreError addError;
  // Opening the store gives the same code as the probe, so callers can recognise a wrong password
  // in either case.
  EXPECT_FALSE(openTest(QStringLiteral("wrong"), &addError));
  EXPECT_EQ(addError.code(), SQLITE_NOTADB);
  // A wrong password is an ordinary event and must not be logged as a failed statement.
  EXPECT_FALSE(log.contains(QStringLiteral("STATEMENT ERROR")));

  bool right = false;
  const auto metadata = CryptStore::metadataForCryptStoreAtURL(
      QUrl::fromLocalFile(path()), QStringLiteral("secret"), &right, nullptr);
  // The flag starts as false here, and no error object is passed, which the call allows.
  EXPECT_TRUE(right);
  ASSERT_TRUE(metadata.has_value());
  EXPECT_EQ(metadata->value(kvp::IncrementalStore::StoreTypeKey).toString(),
            QStringLiteral("CryptStore"));
}

TEST_F(CryptStoreTest, ProbeOfFolderOrPlainFileWithoutMetadata) {
  // A folder has no store to test the password on. The flag must turn true, so the caller reports
  // the location and does not ask for another password.
  bool correct = false;
  StoreError error;
  EXPECT_FALSE(CryptStore::metadataForCryptStoreAtURL(QUrl::fromLocalFile(m_folder.path()),
                                                      QString(), &correct, &error)
                   .has_value());
  EXPECT_TRUE(correct);
  EXPECT_TRUE(error.localizedDescription().startsWith(
      QStringLiteral("CryptStore file not found at URL: ")));

  {
    // A valid database without the store's tables. Here the outcome is the reverse of the
    // folder's: the password counts as not correct, and no error is set.
    CryptStoreConnection connection;
    ASSERT_TRUE(connection.open(path(QStringLiteral("other.db")), QString()));
    ASSERT_TRUE(connection.execute(QStringLiteral("CREATE TABLE x (y);")));
  }
  StoreError noError;
  EXPECT_FALSE(
      CryptStore::metadataForCryptStoreAtURL(QUrl::fromLocalFile(path(QStringLiteral("other.db"))),
                                             QString(), &correct, &noError)
          .has_value());
  EXPECT_FALSE(correct);
  EXPECT_TRUE(noError.isNull());
}

TEST_F(CryptStoreTest, EmptyPasswordWritesAPlainFileInANewFolder) {
  // Neither "a" nor "b" exists, so opening the store has to create both folders.
  const QString file = m_folder.filePath(QStringLiteral("a/b/plain.kvstore"));
  {
    OpenedStore opened = open(testModel(), file, QString());
    ASSERT_TRUE(opened);
    fillTestStore(*opened.context);
    ASSERT_TRUE(opened.context->save());
  }
  EXPECT_EQ(fileHeader(file), plainHeader);
  // The shell is given no password, so it can read the names only if the file is not encrypted.
  const auto cli =
      SqlcipherCli::run(file, QStringLiteral("SELECT ZNAME FROM TE_TAG ORDER BY ZNAME;"));
  ASSERT_TRUE(cli.started);
  EXPECT_EQ(cli.output.split(QLatin1Char('\n'), Qt::SkipEmptyParts),
            (QStringList{QStringLiteral("blue"), QStringLiteral("red")}));
}

TEST_F(CryptStoreTest, CommandLineShellReadsTheEncryptedStore) {
  {
    // The apostrophe tests the quoting: it must reach the key unchanged, or the shell could not
    // open the file with the same password below.
    OpenedStore opened = openTest(QStringLiteral("pass'word"));
    ASSERT_TRUE(opened);
    fillTestStore(*opened.context);
    ASSERT_TRUE(opened.context->save());
  }
  EXPECT_NE(fileHeader(path()), plainHeader);
  // Reading the list of tables already requires the right key, as the schema is encrypted along
  // with the data.
  const auto cli = SqlcipherCli::run(
      path(), QStringLiteral("SELECT name FROM sqlite_master WHERE type='table' ORDER BY name;"),
      QStringLiteral("pass'word"));
  ASSERT_TRUE(cli.started);
  const QStringList tables = cli.output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  EXPECT_TRUE(tables.contains(QStringLiteral("T_METADATA")));
  EXPECT_TRUE(tables.contains(QStringLiteral("T_PRIMARYKEY")));
  EXPECT_TRUE(tables.contains(QStringLiteral("TE_ITEM")));
  EXPECT_TRUE(tables.contains(QStringLiteral("TE_FOLDER")));
  const auto wrong = SqlcipherCli::run(path(), QStringLiteral("SELECT COUNT(*) FROM T_METADATA;"),
                                       QStringLiteral("other"));
  EXPECT_FALSE(wrong.output.contains(QLatin1Char('1')));
}

TEST_F(CryptStoreTest, PasswordChangeRekeysSetsAndRemovesEncryption) {
  // Starts without a password. The steps below then set one, change it and remove it, all on the
  // same open store.
  OpenedStore opened = open(testModel(), path(), QString());
  ASSERT_TRUE(opened);
  fillTestStore(*opened.context);
  ASSERT_TRUE(opened.context->save());

  // No password to no password: nothing to do.
  EXPECT_EQ(opened.store->changePasswordTo(QString()), CryptStore::PasswordChange::Changed);
  EXPECT_EQ(fileHeader(path()), plainHeader);

  LogCapture log;
  // The new password contains a space and apostrophes, so quoting matters here as it does when a
  // store is opened.
  ASSERT_EQ(opened.store->changePasswordTo(QStringLiteral("n3w 'key'")),
            CryptStore::PasswordChange::Changed);
  EXPECT_NE(fileHeader(path()), plainHeader);
  // Looks for a part of the password, so a quoted or escaped form in the log would be found as
  // well.
  for (const QString& line : log.lines())
    EXPECT_FALSE(line.contains(QStringLiteral("n3w"))) << line.toStdString();
  const auto withNew = SqlcipherCli::run(path(), QStringLiteral("SELECT COUNT(*) FROM TE_ITEM;"),
                                         QStringLiteral("n3w 'key'"));
  EXPECT_EQ(withNew.output.trimmed(), QStringLiteral("3"));
  // The same query without a key must not give the count.
  const auto withoutKey =
      SqlcipherCli::run(path(), QStringLiteral("SELECT COUNT(*) FROM TE_ITEM;"));
  EXPECT_NE(withoutKey.output.trimmed(), QStringLiteral("3"));
  // The change works on a second file beside the store; neither that copy nor a backup may be left
  // afterwards.
  EXPECT_EQ(QDir(m_folder.path()).entryList(QDir::Files),
            QStringList{QStringLiteral("store.kvstore")});

  // The store keeps working on the new file.
  ManagedObject* tag = opened.context->insertNewObjectForEntityForName(QStringLiteral("Tag"));
  tag->setValueForKey(QStringLiteral("after"), QStringLiteral("name"));
  ASSERT_TRUE(opened.context->save());

  // From one password to another. The tag saved after the first change makes three, so the counts
  // below also show that it was carried over.
  ASSERT_EQ(opened.store->changePasswordTo(QStringLiteral("second")),
            CryptStore::PasswordChange::Changed);
  const auto oldKey = SqlcipherCli::run(path(), QStringLiteral("SELECT COUNT(*) FROM TE_TAG;"),
                                        QStringLiteral("n3w 'key'"));
  EXPECT_NE(oldKey.output.trimmed(), QStringLiteral("3"));
  const auto newKey = SqlcipherCli::run(path(), QStringLiteral("SELECT COUNT(*) FROM TE_TAG;"),
                                        QStringLiteral("second"));
  EXPECT_EQ(newKey.output.trimmed(), QStringLiteral("3"));

  ASSERT_EQ(opened.store->changePasswordTo(QString()), CryptStore::PasswordChange::Changed);
  EXPECT_EQ(fileHeader(path()), plainHeader);
  // The context used from the beginning still reads through the store after three changes of the
  // file underneath it.
  EXPECT_EQ(fetch(*opened.context, QStringLiteral("Tag")).size(), 3);
}

TEST_F(CryptStoreTest, FailedPasswordChangeKeepsTheOldFileInUse) {
  OpenedStore opened = openTest(QStringLiteral("old"));
  ASSERT_TRUE(opened);
  fillTestStore(*opened.context);
  ASSERT_TRUE(opened.context->save());
  // Refused at the last moment before the commit: the complete copy is dropped.
  bool asked = false;
  EXPECT_EQ(opened.store->changePasswordTo(
                QStringLiteral("new"), {},
                [&] {
                  // The last argument is asked once the copy is complete and before it takes the
                  // place of the store file. The copy is there at this moment, and returning false
                  // stops the change.
                  asked = true;
                  EXPECT_TRUE(QFileInfo::exists(CryptStoreFileSwap::rekeyedCopyPathFor(path())));
                  return false;
                }),
            CryptStore::PasswordChange::Failed);
  EXPECT_TRUE(asked);
  EXPECT_TRUE(opened.store->isDatabaseOpen());
  EXPECT_TRUE(opened.store->isPasswordCorrect());
  // The refused copy is gone, and the store file is the only one in the folder.
  EXPECT_EQ(QDir(m_folder.path()).entryList(QDir::Files),
            QStringList{QStringLiteral("store.kvstore")});
  const auto withOld = SqlcipherCli::run(path(), QStringLiteral("SELECT COUNT(*) FROM TE_ITEM;"),
                                         QStringLiteral("old"));
  EXPECT_EQ(withOld.output.trimmed(), QStringLiteral("3"));

  // Saving shows that the store still has a writable connection to the old file and has not just
  // kept its flags.
  ManagedObject* tag = opened.context->insertNewObjectForEntityForName(QStringLiteral("Tag"));
  tag->setValueForKey(QStringLiteral("still working"), QStringLiteral("name"));
  EXPECT_TRUE(opened.context->save());
}

// The new file is committed but the store does not open it again (a folder where the store's
// rollback journal goes makes every read fail): the change says so instead of reporting the
// old password as still in use, and the file on the disk opens with the new password.
TEST_F(CryptStoreTest, ACommittedChangeThatDoesNotReopenIsToldApart) {
  OpenedStore opened = openTest(QStringLiteral("old"));
  ASSERT_TRUE(opened);
  fillTestStore(*opened.context);
  ASSERT_TRUE(opened.context->save());
  const QString obstacle = path() + QStringLiteral("-journal");
  EXPECT_EQ(opened.store->changePasswordTo(
                QStringLiteral("new"), {},
                [&] { return QDir().mkpath(obstacle + QStringLiteral("/x")); }),
            CryptStore::PasswordChange::NotReopened);
  // The third outcome leaves the store closed. A caller must not go on as after a failed change,
  // where the old file is still open.
  EXPECT_FALSE(opened.store->isDatabaseOpen());
  // The obstacle has to go first, as it would block the shell and the reopening in the same way.
  ASSERT_TRUE(QDir(obstacle).removeRecursively());
  const auto withNew = SqlcipherCli::run(path(), QStringLiteral("SELECT COUNT(*) FROM TE_ITEM;"),
                                         QStringLiteral("new"));
  EXPECT_EQ(withNew.output.trimmed(), QStringLiteral("3")) << withNew.errors.toStdString();
  // The store, opened again, uses the password the file has.
  EXPECT_TRUE(opened.store->openDatabase());
  EXPECT_TRUE(opened.store->isPasswordCorrect());
}

TEST_F(CryptStoreTest, PasswordChangeWritesCopyValuesUnderTheNewKeyAndIgnoresLeftovers) {
  OpenedStore opened = openTest(QStringLiteral("old"));
  ASSERT_TRUE(opened);
  fillTestStore(*opened.context);
  ASSERT_TRUE(opened.context->save());
  // What an interrupted change left in the way must not block this one.
  for (const QString& leftover : {CryptStoreFileSwap::backupPathFor(path()),
                                  CryptStoreFileSwap::rekeyedCopyPathFor(path())}) {
    QFile file(leftover);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("left over");
  }
  ManagedObject* item = fetch(*opened.context, QStringLiteral("Item")).first();
  const QString before = item->valueForKey(QStringLiteral("title")).toString();
  // The middle argument lists values to write into the copy, each with object, attribute and
  // value. They become valid together with the new password, so a value that belongs to the
  // password is never on disk with the wrong one.
  ASSERT_EQ(opened.store->changePasswordTo(QStringLiteral("new"),
                                           {{item->objectID(), QStringLiteral("title"),
                                             QStringLiteral("written with the key")}}),
            CryptStore::PasswordChange::Changed);
  EXPECT_EQ(QDir(m_folder.path()).entryList(QDir::Files),
            QStringList{QStringLiteral("store.kvstore")});
  // Read from the file with the new password, so this cannot be a value held in the store's
  // memory.
  const auto cli = SqlcipherCli::run(
      path(), QStringLiteral("SELECT count(*) FROM TE_ITEM WHERE ZTITLE='written with the key';"),
      QStringLiteral("new"));
  EXPECT_EQ(cli.output.trimmed(), QStringLiteral("1")) << cli.errors.toStdString();
  EXPECT_NE(before, QStringLiteral("written with the key"));

  // An attribute the entity lacks fails the change before anything is committed.
  EXPECT_EQ(
      opened.store->changePasswordTo(QStringLiteral("third"),
                                     {{item->objectID(), QStringLiteral("noSuchAttribute"), 1}}),
      CryptStore::PasswordChange::Failed);
  EXPECT_TRUE(opened.store->isPasswordCorrect());
  EXPECT_EQ(SqlcipherCli::run(path(), QStringLiteral("SELECT COUNT(*) FROM TE_ITEM;"),
                              QStringLiteral("new"))
                .output.trimmed(),
            QStringLiteral("3"));
}

// What a change interrupted by a kill or power cut left beside the store file, and what opening
// makes of it.
TEST_F(CryptStoreTest, InterruptedChangesAreRecoveredFromWhatIsOnDisk) {
  // A file name in the form of a unique identifier, as one of the copies may have. Recovery has to
  // recognise it by its form, since the name cannot be derived from the store's path.
  const QString unique = QStringLiteral("0F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F9");
  // Which files lie beside each other before the recovery, and what it must make of them. The flag
  // for the outcome is the expected return value; an error is set exactly when it is false.
  struct Case {
    const char* name;
    bool store;
    bool backup;
    bool copy;
    bool uniqueCopy;
    bool recovers;
    QByteArray storeAfter;  // empty: no store file
  };
  // A backup wins over the file at the store's place, so "current" gives way to "old" in the
  // second case. Without a backup an existing store file stays and a copy beside it is dropped.
  // Copies alone are not put in place, because nothing tells whether they are complete.
  const QList<Case> cases = {
      {"killed between the renames of an earlier version", false, true, false, true, true, "old"},
      {"killed before the backup was removed", true, true, false, false, true, "old"},
      {"killed before the commit", true, false, true, false, true, "current"},
      {"only a copy of unknown completeness", false, false, true, true, false, ""},
      {"nothing left over", true, false, false, false, true, "current"},
  };
  for (const Case& c : cases) {
    QTemporaryDir folder;
    const QString store = QDir(folder.path()).filePath(QStringLiteral("store.kvstore"));
    // Writes a small file and tells whether all its bytes went in. The contents are labels that
    // show afterwards which file ended up at the store's place.
    const auto put = [](const QString& file, const QByteArray& bytes) {
      QFile out(file);
      return out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size();
    };
    if (c.store) ASSERT_TRUE(put(store, "current"));
    if (c.backup) ASSERT_TRUE(put(CryptStoreFileSwap::backupPathFor(store), "old"));
    if (c.copy) ASSERT_TRUE(put(CryptStoreFileSwap::rekeyedCopyPathFor(store), "copy"));
    if (c.uniqueCopy) ASSERT_TRUE(put(QDir(folder.path()).filePath(unique), "copy"));
    // An unrelated file in the same folder, which the recovery must leave alone in every case.
    ASSERT_TRUE(put(QDir(folder.path()).filePath(QStringLiteral("other.db")), "kept"));
    StoreError error;
    EXPECT_EQ(CryptStoreFileSwap::recoverInterruptedChange(store, &error), c.recovers) << c.name;
    EXPECT_EQ(error.isNull(), c.recovers) << c.name;
    QFile after(store);
    // No store file and an empty one both read as empty here; the list of files below tells them
    // apart.
    EXPECT_EQ(after.open(QIODevice::ReadOnly) ? after.readAll() : QByteArray(), c.storeAfter)
        << c.name;
    // The complete content of the folder after the recovery. In the cases that recover, backup and
    // copies must be gone, the one with the unique name included.
    QStringList expected{QStringLiteral("other.db")};
    if (!c.storeAfter.isEmpty()) expected << QStringLiteral("store.kvstore");
    if (!c.recovers) {
      // The user reads why, in their language, with the files named.
      EXPECT_NE(kvp::tr("_DB_STORE_FILE_MISSING_COPY_KEPT"),
                QStringLiteral("_DB_STORE_FILE_MISSING_COPY_KEPT"));
      // The message names the store file first and then both copies that were kept, so the whole
      // text is compared and not just a part.
      EXPECT_EQ(error.localizedDescription(),
                kvp::tr("_DB_STORE_FILE_MISSING_COPY_KEPT")
                    .arg(store, QStringList{QDir(folder.path()).filePath(unique),
                                            CryptStoreFileSwap::rekeyedCopyPathFor(store)}
                                    .join(QStringLiteral(", "))))
          << c.name;
      // Kept for whoever recovers it by hand.
      expected << QStringLiteral("store_new.db") << unique;
    }
    // entryList gives the names sorted, and the comparison depends on the order.
    expected.sort();
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files, QDir::Name), expected) << c.name;
  }
}

// A replacement reaches its folder through descriptors (no link followed) and is durable only
// once that folder is on the disk: with no file descriptor left, the replacement fails with the
// reason and changes nothing, the new file still beside the old one.
TEST(CryptStoreFileSwapTest, AReplacementWithoutADescriptorLeftFailsAndChangesNothing) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const QString from = QDir(folder.path()).filePath(QStringLiteral("store_new.db"));
  const QString to = QDir(folder.path()).filePath(QStringLiteral("store.kvstore"));
  // The two files get different contents, so reading them later tells which one is at which place.
  for (const auto& [path, bytes] :
       {std::pair{from, QByteArray("new")}, std::pair{to, QByteArray("old")}}) {
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size());
  }
  // Every descriptor below a lowered limit in use: the rename needs none, the folder sync one.
  rlimit before{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &before), 0);
  rlimit lowered = before;
  // Lowers only the soft limit, which a process may raise again up to the hard one. At most 1024
  // descriptors then have to be used up, however high the original limit is.
  lowered.rlim_cur = std::min<rlim_t>(before.rlim_cur, 1024);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
  std::vector<int> held;
  // Opens files until the system refuses; the failing call ends the loop and its -1 is not kept.
  for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) held.push_back(fd);
  StoreError error;
  const bool replaced = CryptStoreFileSwap::replaceFile(from, to, &error);
  // Everything is released and the limit restored before the first check, because reading the
  // files and reporting a failure need descriptors themselves.
  for (const int fd : held) ::close(fd);
  ::setrlimit(RLIMIT_NOFILE, &before);
  EXPECT_FALSE(replaced);
  EXPECT_FALSE(error.isNull());
  // The message has to name the file to be replaced and the system's reason, so that it can be
  // acted on.
  EXPECT_TRUE(error.localizedDescription().contains(to))
      << error.localizedDescription().toStdString();
  EXPECT_TRUE(error.localizedDescription().contains(QString::fromLocal8Bit(std::strerror(EMFILE))))
      << error.localizedDescription().toStdString();
  // The new content is still under its own name and the old one at the target, so the replacement
  // can simply be tried again.
  QFile before_(from);
  EXPECT_EQ(before_.open(QIODevice::ReadOnly) ? before_.readAll() : QByteArray(), "new");
  QFile after(to);
  EXPECT_EQ(after.open(QIODevice::ReadOnly) ? after.readAll() : QByteArray(), "old");
  // With descriptors to spare the same replacement succeeds.
  StoreError none;
  // Shows that the lack of descriptors was the one cause of the failure, since files and paths are
  // the same.
  EXPECT_TRUE(CryptStoreFileSwap::replaceFile(from, to, &none));
  EXPECT_TRUE(none.isNull());
  EXPECT_FALSE(QFileInfo::exists(from));
  QFile replacedFile(to);
  EXPECT_EQ(replacedFile.open(QIODevice::ReadOnly) ? replacedFile.readAll() : QByteArray(), "new");
}

// A worker's own read-only connection (the budgets compute over one) is made from the store's
// options: after a password was set or changed it opens the file with the password the file has
// now. Before, it keyed the file with the password the store was opened with and failed with
// "file is not a database" (26).
TEST_F(CryptStoreTest, OwnReadOnlyConnectionOpensWithThePasswordTheFileHasNow) {
  // The password at opening, then the changes in order. An empty list means no change at all,
  // while a list with one empty text is a change that removes the password.
  const struct {
    const char* name;
    QString openedWith;
    QStringList changes;
  } cases[] = {
      {"opened with its password", QStringLiteral("old"), {}},
      {"password set after opening", QString(), {QStringLiteral("set")}},
      {"password changed twice", QStringLiteral("old"), {QStringLiteral("a"), QStringLiteral("b")}},
      {"password removed", QStringLiteral("old"), {QString()}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each round uses the same path, so the file of the round before, which has another password,
    // must go first.
    QFile::remove(path());
    OpenedStore opened = openTest(c.openedWith);
    ASSERT_TRUE(opened);
    fillTestStore(*opened.context);
    ASSERT_TRUE(opened.context->save());
    for (const QString& password : c.changes)
      ASSERT_EQ(opened.store->changePasswordTo(password), CryptStore::PasswordChange::Changed);

    kvp::StoreError error;
    // The new coordinator takes the options of the open store and adds the read-only one. No
    // password is passed, so it must come from those options in its current form.
    const std::shared_ptr<kvp::PersistentStoreCoordinator> own =
        opened.coordinator->newReadOnlyCoordinator({{CryptStore::ReadOnlyOption, true}}, &error);
    ASSERT_TRUE(own) << error.localizedDescription().toStdString();
    kvp::ManagedObjectContext reader;
    reader.setPersistentStoreCoordinator(own);
    kvp::FetchRequest request;
    request.setEntityName(QStringLiteral("Item"));
    // Counting needs a decrypted file, so the 3 shows that the password fitted.
    EXPECT_EQ(reader.countForFetchRequest(request), 3);
  }
}

// A worker's read-only child context reads through the main context, so every store call
// (and the properties cache) stays under the coordinator's lock on the main thread.
TEST_F(CryptStoreTest, WorkerContextReadsThroughTheStore) {
  {
    OpenedStore opened = openTest();
    fillTestStore(*opened.context);
    ASSERT_TRUE(opened.context->save());
  }
  OpenedStore opened = openTest();
  ASSERT_TRUE(opened);
  QStringList titles;
  QStringList folders;
  qint64 count = -1;
  // Atomic because the main thread polls it while the worker runs. The lists and the count are
  // plain variables, which the main thread reads only after the worker has ended.
  std::atomic<bool> done{false};
  std::unique_ptr<QThread> worker(QThread::create([&] {
    // The child context is created and destroyed inside the worker, so its objects are never used
    // by another thread. Texts are copied out instead of objects.
    std::unique_ptr<kvp::ManagedObjectContext> child = opened.context->newReadOnlyChildContext();
    kvp::FetchRequest request;
    request.setEntityName(QStringLiteral("Item"));
    request.setPredicate(Predicate::format("folder != nil"));
    request.setSortDescriptors({SortDescriptor(QStringLiteral("title"))});
    if (const auto objects = child->executeFetchRequest(request)) {
      for (ManagedObject* object : *objects) {
        titles.append(object->stringValue(QStringLiteral("title")));
        // Follows a relationship from the worker, which needs a further read through the main
        // context and not just the rows of the fetch.
        folders.append(
            object->relatedObject(QStringLiteral("folder"))->stringValue(QStringLiteral("name")));
      }
    }
    count = child->countForFetchRequest(request);
    done = true;
  }));
  worker->start();
  // The main thread has to stay responsive here, as the worker's reads go through it. Calling
  // wait() straight away could leave both threads waiting for each other.
  ASSERT_TRUE(kvtest::waitUntil([&] { return done.load(); }));
  // The flag is set inside the function, shortly before the thread ends. Waiting for the end makes
  // it correct to read the results and to delete the thread.
  worker->wait();
  EXPECT_EQ(titles, (QStringList{QStringLiteral("Café au lait"), QStringLiteral("Food"),
                                 QStringLiteral("good")}));
  EXPECT_EQ(folders, (QStringList{QStringLiteral("Inbox"), QStringLiteral("Inbox"),
                                  QStringLiteral("Archive")}));
  EXPECT_EQ(count, 3);
}

// Relationship reads (prepared once per relationship and kept) release the file after each
// read; with the exclusive option the connection keeps its lock from its first read on, so
// another connection cannot write the file meanwhile, and the reads still answer.
TEST_F(CryptStoreTest, RelationshipReadsLockTheFileOnlyWhenExclusive) {
  {
    OpenedStore opened = openTest();
    fillTestStore(*opened.context);
    ASSERT_TRUE(opened.context->save());
  }
  for (const bool exclusive : {false, true}) {
    SCOPED_TRACE(exclusive ? "exclusive" : "shared");
    CryptStore::registerStoreType();
    // Put together by hand to pass the exclusive option. The store type has to be registered
    // before a store of that type can be added.
    auto coordinator = std::make_shared<kvp::PersistentStoreCoordinator>(testModel());
    ASSERT_TRUE(coordinator->addPersistentStore(
        CryptStore::StoreType, QString(), QUrl::fromLocalFile(path()),
        {{CryptStore::PasswordOption, QStringLiteral("secret")},
         {CryptStore::ExclusiveOption, exclusive}}));
    kvp::ManagedObjectContext context;
    context.setPersistentStoreCoordinator(coordinator);
    QStringList folders;
    QStringList items;
    for (ManagedObject* item :
         fetch(context, QStringLiteral("Item"), {}, {SortDescriptor(QStringLiteral("title"))})) {
      // Reads the relationship in both directions, to the folder and back to its list, for each
      // item, so the kept statements are used more than once.
      ManagedObject* folder = item->relatedObject(QStringLiteral("folder"));
      folders.append(folder ? folder->stringValue(QStringLiteral("name")) : QString());
      if (folder)
        items.append(
            strings(folder->relatedObjects(QStringLiteral("items")), QStringLiteral("title"))
                .join(QLatin1Char('+')));
    }
    EXPECT_EQ(folders, (QStringList{QStringLiteral("Inbox"), QStringLiteral("Inbox"),
                                    QStringLiteral("Archive")}));
    // Inbox appears twice because two items lead to it, each time with its stored order, Food
    // before Café.
    EXPECT_EQ(items, (QStringList{QStringLiteral("Food+Café au lait"),
                                  QStringLiteral("Food+Café au lait"), QStringLiteral("good")}));

    // The context and its coordinator are still alive here, so a lock they keep is in force. The
    // second connection has the right password; only the lock can stop it.
    CryptStoreConnection other;
    ASSERT_TRUE(other.open(path(), QStringLiteral("secret")));
    // Without a waiting time a locked file is reported at once, and the exclusive round does not
    // stall.
    sqlite3_busy_timeout(other.handle(), 0);
    // Creating a table needs the write lock. It succeeds when the reads have let go of the file
    // and fails while the exclusive connection holds it.
    EXPECT_EQ(other.execute(QStringLiteral("CREATE TABLE probe (x);")), !exclusive);
    // Takes the table away again after the shared round. The result is not checked, because in the
    // exclusive round this statement meets the same lock.
    other.execute(QStringLiteral("DROP TABLE IF EXISTS probe;"));
  }
}
