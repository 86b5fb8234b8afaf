#include "StoreFixture.h"

#include "Predicate.h"

#include <QtCore/QCryptographicHash>

#include <algorithm>

using kvp::ManagedObject;
using kvp::Predicate;
using kvp::StoreError;

// A damaged store file never reads as a smaller store: every open or fetch either answers the
// saved objects or fails with an error, and neither ever writes to the file.
namespace {

QByteArray fileHash(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

bool writeFile(const QString& path, const QByteArray& bytes) {
  QFile::remove(path);
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QStringList sortedValues(const QList<ManagedObject*>& objects, const QString& key) {
  QStringList values;
  for (const ManagedObject* object : objects) values.append(object->stringValue(key));
  std::sort(values.begin(), values.end());
  return values;
}

// What a fetch answers: the sorted values, or nothing with an error.
struct Answer {
  bool failed = false;
  QStringList values;
};

class CryptStoreDamagedFileTest : public StoreFixture {
 protected:
  struct Query {
    const char* entity;
    const char* key;
    const char* format;
  };
  static constexpr Query queries[] = {
      {"Item", "title", nullptr},
      {"Folder", "name", nullptr},
      {"Tag", "name", nullptr},
      {"Item", "title", "tags.name == 'red'"},
      {"Item", "title", "folder.name BEGINSWITH[cd] 'inb'"},
  };

  static Answer run(kvp::ManagedObjectContext& context, const Query& query) {
    StoreError error;
    const QList<ManagedObject*> objects = fetch(
        context, QString::fromLatin1(query.entity),
        query.format ? Predicate::format(QString::fromLatin1(query.format)) : kvp::PredicatePtr(),
        {}, &error);
    if (!error.isNull()) return {true, {}};
    return {false, sortedValues(objects, QString::fromLatin1(query.key))};
  }

  void makeStore(const QString& password) {
    OpenedStore opened = open(testModel(), path(), password);
    ASSERT_TRUE(opened);
    kvp::ManagedObjectContext& context = *opened.context;
    ManagedObject* inbox = context.insertNewObjectForEntityForName(QStringLiteral("Folder"));
    inbox->setValueForKey(QStringLiteral("Inbox"), QStringLiteral("name"));
    ManagedObject* archive = context.insertNewObjectForEntityForName(QStringLiteral("Folder"));
    archive->setValueForKey(QStringLiteral("Archive"), QStringLiteral("name"));
    ManagedObject* red = context.insertNewObjectForEntityForName(QStringLiteral("Tag"));
    red->setValueForKey(QStringLiteral("red"), QStringLiteral("name"));
    ManagedObject* blue = context.insertNewObjectForEntityForName(QStringLiteral("Tag"));
    blue->setValueForKey(QStringLiteral("blue"), QStringLiteral("name"));
    const char* entities[] = {"Note", "Task", "UrgentTask"};
    for (int i = 0; i < 60; ++i) {
      ManagedObject* item =
          context.insertNewObjectForEntityForName(QString::fromLatin1(entities[i % 3]));
      item->setValueForKey(QStringLiteral("item %1 with a longer title to fill pages")
                               .arg(i, 3, 10, QLatin1Char('0')),
                           QStringLiteral("title"));
      item->setValueForKey(qint64(i), QStringLiteral("count"));
      item->setRelatedObject(QStringLiteral("folder"), i % 2 ? inbox : archive);
      item->addRelatedObject(QStringLiteral("tags"), i % 3 ? red : blue);
    }
    StoreError error;
    ASSERT_TRUE(context.save(&error)) << error.localizedDescription().toStdString();
  }

  // Opens `damaged` and runs every query; each must give the saved answer or an error. The
  // file's bytes must not change.
  void checkDamaged(const QString& damaged, const QString& password, const QList<Answer>& saved,
                    const std::string& what, bool strict) {
    SCOPED_TRACE(what);
    const QByteArray before = fileHash(damaged);
    {
      // The metadata probe run before a store is added: the saved metadata or a failure.
      StoreError error;
      bool passwordCorrect = true;
      const auto metadata = CryptStore::metadataForCryptStoreAtURL(
          QUrl::fromLocalFile(damaged), password, &passwordCorrect, &error);
      if (metadata)
        EXPECT_EQ(metadata->value(kvp::IncrementalStore::StoreUUIDKey), m_storeUUID);
      else
        EXPECT_TRUE(!error.isNull() || !passwordCorrect);
    }
    {
      StoreError error;
      OpenedStore opened = open(testModel(), damaged, password, &error);
      if (!opened) {
        EXPECT_FALSE(error.isNull());
      } else {
        for (qsizetype i = 0; i < qsizetype(std::size(queries)); ++i) {
          const Answer answer = run(*opened.context, queries[i]);
          if (strict && !answer.failed) {
            EXPECT_EQ(answer.values, saved[i].values)
                << queries[i].entity << " " << (queries[i].format ? queries[i].format : "");
          }
        }
      }
    }
    EXPECT_EQ(fileHash(damaged), before);
  }

  QVariant m_storeUUID;

  void runDamageTable(const QString& password, bool strict) {
    makeStore(password);
    if (HasFatalFailure()) return;
    QList<Answer> saved;
    {
      OpenedStore opened = openTest(password);
      ASSERT_TRUE(opened);
      for (const Query& query : queries) {
        saved.append(run(*opened.context, query));
        ASSERT_FALSE(saved.last().failed);
      }
      m_storeUUID = opened.store->metadata().value(kvp::IncrementalStore::StoreUUIDKey);
      opened.store->closeDatabase();
    }
    ASSERT_EQ(saved[0].values.size(), 60);
    QFile original(path());
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    const QByteArray bytes = original.readAll();
    original.close();
    const qsizetype pageSize =
        qsizetype(QStringLiteral("%1")
                      .arg(queryText(path(), password, QStringLiteral("PRAGMA page_size;")))
                      .toLongLong());
    ASSERT_GT(pageSize, 0);
    ASSERT_EQ(bytes.size() % pageSize, 0);
    const qsizetype pages = bytes.size() / pageSize;
    ASSERT_GT(pages, 8);
    const QString damaged = path(QStringLiteral("damaged.kvstore"));

    for (qsizetype page = 0; page < pages; ++page) {
      // One byte inside each page, away from its edges.
      for (const qsizetype offset : {pageSize / 2, pageSize - 40}) {
        QByteArray changed = bytes;
        changed[page * pageSize + offset] = char(changed[page * pageSize + offset] ^ 0x5A);
        ASSERT_TRUE(writeFile(damaged, changed));
        checkDamaged(damaged, password, saved,
                     "page " + std::to_string(page) + " offset " + std::to_string(offset), strict);
      }
    }
    // Cut after each page (a file of no pages is a new, empty file).
    for (qsizetype page = 1; page < pages; ++page) {
      ASSERT_TRUE(writeFile(damaged, bytes.left(page * pageSize)));
      checkDamaged(damaged, password, saved, "cut after page " + std::to_string(page), strict);
    }
  }
};

}  // namespace

TEST_F(CryptStoreDamagedFileTest, EncryptedFileAnswersTheSavedObjectsOrFails) {
  runDamageTable(QStringLiteral("secret"), true);
}

// A plain file has no page checksums, so a changed byte can change a value unnoticed; the store
// still never crashes on it and never writes to it.
TEST_F(CryptStoreDamagedFileTest, PlainFileIsNeverWrittenWhenDamaged) {
  runDamageTable(QString(), false);
}

// Before the fix the entity-ID table failed to load silently and every fetch answered nothing.
TEST_F(CryptStoreDamagedFileTest, UnreadableEntityIDTableFailsTheOpen) {
  makeStore(QString());
  ASSERT_FALSE(HasFatalFailure());
  CryptStoreConnection connection;
  ASSERT_TRUE(connection.open(path(), QString()));
  ASSERT_TRUE(connection.execute(QStringLiteral("DROP TABLE T_PRIMARYKEY;")));
  connection.close();
  StoreError error;
  EXPECT_FALSE(openTest(QString(), &error));
  EXPECT_FALSE(error.isNull());
}

// A file with tables of its own but no store metadata is not made into a store.
TEST_F(CryptStoreDamagedFileTest, ForeignFileIsLeftAlone) {
  {
    CryptStoreConnection connection;
    ASSERT_TRUE(connection.open(path(), QString()));
    ASSERT_TRUE(connection.execute(QStringLiteral("CREATE TABLE other (x INTEGER);")));
    connection.close();
  }
  const QByteArray before = fileHash(path());
  StoreError error;
  EXPECT_FALSE(openTest(QString(), &error));
  EXPECT_FALSE(error.isNull());
  EXPECT_EQ(fileHash(path()), before);
}
