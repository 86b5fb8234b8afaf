// The kind condition of fetches from tables that hold several entities: left out where every row
// is of a fetched kind (SQLite would otherwise read every row of the kind through the Z_ENT
// index), kept where other kinds are stored; and the values of a long fetched list read in
// batches, each object with its own row's values.

#include "CryptStoreDictionaryFetch.h"
#include "CryptStoreFetchTranslator.h"
#include "CryptStorePropertiesCache.h"
#include "CryptStoreSchema.h"
#include "StoreFixture.h"

#include "DecimalSupport.h"
#include "Predicate.h"

#include <QtCore/QDateTime>
#include <QtCore/QSet>

#include <algorithm>
#include <random>

namespace {

const QString kPassword = QStringLiteral("secret");

struct Saved {
  QList<kvp::ManagedObject*> folders;
};

// Folders "A" and "B"; `notes` notes, `tasks` tasks and `urgent` urgent tasks, every second one
// in folder "A", titled "<Entity> <n>".
Saved saveItems(kvp::ManagedObjectContext& context, int notes, int tasks, int urgent) {
  Saved saved;
  for (const char* name : {"A", "B"}) {
    kvp::ManagedObject* folder = context.insertNewObjectForEntityForName(QStringLiteral("Folder"));
    folder->setValueForKey(QString::fromLatin1(name), QStringLiteral("name"));
    saved.folders.append(folder);
  }
  const auto add = [&](const QString& entity, int count) {
    for (int i = 0; i < count; ++i) {
      kvp::ManagedObject* item = context.insertNewObjectForEntityForName(entity);
      item->setValueForKey(QStringLiteral("%1 %2").arg(entity).arg(i), QStringLiteral("title"));
      item->setRelatedObject(QStringLiteral("folder"), saved.folders.at(i % 2));
    }
  };
  add(QStringLiteral("Note"), notes);
  add(QStringLiteral("Task"), tasks);
  add(QStringLiteral("UrgentTask"), urgent);
  return saved;
}

struct PlanCase {
  const char* entity;
  bool includesSubentities;
  const char* predicate;  // with %@ the folder "A"; empty: none
  const char* sortKey;    // empty: none
};

kvp::FetchRequest requestFor(kvp::ManagedObjectContext& context, const PlanCase& row,
                             kvp::ManagedObject* folderA) {
  kvp::FetchRequest request(context.entityForName(QString::fromLatin1(row.entity)));
  request.setIncludesSubentities(row.includesSubentities);
  const QString predicate = QString::fromLatin1(row.predicate);
  if (predicate.contains(QStringLiteral("%@")))
    request.setPredicate(kvp::Predicate::format(predicate, folderA));
  else if (!predicate.isEmpty())
    request.setPredicate(kvp::Predicate::format(predicate));
  if (*row.sortKey)
    request.setSortDescriptors({kvp::SortDescriptor(QString::fromLatin1(row.sortKey))});
  return request;
}

// What SQLite plans for the statement the store builds for `request`, read as the store reads
// the stored kinds.
QString planFor(const QString& file, const CryptStore& store, const kvp::FetchRequest& request) {
  const kvp::EntityDescription* entity =
      store.schema().model().entityNamed(request.entity()->name());
  CryptStoreFetchTranslator translator(&store.schema(), request, entity);
  CryptStoreConnection connection;
  if (!connection.open(file, kPassword)) return QStringLiteral("<open failed>");
  translator.readStoredKinds(connection);
  kvp::StoreError error;
  if (!translator.build(&error))
    return QStringLiteral("<refused: %1>").arg(error.localizedDescription());
  CryptStoreStatement statement =
      connection.prepare(QStringLiteral("EXPLAIN QUERY PLAN ") + translator.selectStatement());
  if (!statement.isValid())
    return QStringLiteral("<invalid: %1>").arg(translator.selectStatement());
  CryptStoreFetchTranslator::bindValues(translator.bindings(), statement);
  QStringList steps;
  while (statement.next()) steps.append(statement.columnText(3));
  return steps.join(QStringLiteral("; "));
}

// The titles a fetch should answer, from the titles' own entity and folder.
QStringList expectedTitles(const QStringList& all, const PlanCase& row) {
  QStringList expected;
  const QString entity = QString::fromLatin1(row.entity);
  for (const QString& title : all) {
    const QString kind = title.section(QLatin1Char(' '), 0, 0);
    const int number = title.section(QLatin1Char(' '), 1, 1).toInt();
    bool kindMatches = kind == entity;
    if (!kindMatches && row.includesSubentities)
      kindMatches = entity == QStringLiteral("Item") ||
                    (entity == QStringLiteral("Task") && kind == QStringLiteral("UrgentTask"));
    const bool inA = number % 2 == 0;
    const QString predicate = QString::fromLatin1(row.predicate);
    const bool predicateMatches =
        predicate.isEmpty() || (predicate.contains(QStringLiteral("!=")) ? !inA : inA);
    if (kindMatches && predicateMatches) expected.append(title);
  }
  expected.sort();
  return expected;
}

const PlanCase planCases[] = {
    {"Note", true, "", ""},
    {"Note", true, "folder == %@", ""},
    {"Note", true, "folder.name == 'A'", "folder.name"},
    {"Note", true, "folder != %@", "title"},
    {"Task", true, "folder == %@", ""},
    {"Task", false, "folder == %@", ""},
    {"UrgentTask", true, "", ""},
    {"UrgentTask", true, "folder.name == 'A'", "folder.name"},
    {"Item", true, "folder == %@", "title"},
};

class CryptStoreFetchPlanTest : public StoreFixture {};

}  // namespace

// Only notes are stored: no fetch of notes needs (or may be planned through) the kind index.
TEST_F(CryptStoreFetchPlanTest, TableOfOneKindIsFetchedWithoutTheKindIndex) {
  {
    OpenedStore opened = openTest(kPassword);
    ASSERT_TRUE(opened);
    saveItems(*opened.context, 300, 0, 0);
    ASSERT_TRUE(opened.context->save());
  }
  OpenedStore opened = openTest(kPassword);
  ASSERT_TRUE(opened);
  kvp::ManagedObject* folderA =
      fetch(*opened.context, QStringLiteral("Folder"), kvp::Predicate::format("name == 'A'"))
          .value(0);
  ASSERT_NE(folderA, nullptr);
  QStringList all =
      strings(fetch(*opened.context, QStringLiteral("Item")), QStringLiteral("title"));
  ASSERT_EQ(all.size(), 300);
  for (const PlanCase& row : planCases) {
    if (QString::fromLatin1(row.entity) != QStringLiteral("Note") &&
        QString::fromLatin1(row.entity) != QStringLiteral("Item"))
      continue;
    SCOPED_TRACE(std::string(row.entity) + " where " + row.predicate);
    const kvp::FetchRequest request = requestFor(*opened.context, row, folderA);
    const QString plan = planFor(path(), *opened.store, request);
    EXPECT_FALSE(plan.contains(QStringLiteral("Z_ENT_INDEX"))) << plan.toStdString();
    EXPECT_FALSE(plan.contains(QStringLiteral("<"))) << plan.toStdString();
    QStringList titles =
        strings(*opened.context->executeFetchRequest(request), QStringLiteral("title"));
    titles.sort();
    EXPECT_EQ(titles, expectedTitles(all, row));
    EXPECT_EQ(opened.context->countForFetchRequest(request), titles.size());
  }
}

// Notes, tasks and urgent tasks in one table: each fetch answers its own kinds only; beside the
// folder's terms the kind only filters, and alone it still finds a rare kind through its index.
TEST_F(CryptStoreFetchPlanTest, TableOfSeveralKindsKeepsTheKindCondition) {
  {
    OpenedStore opened = openTest(kPassword);
    ASSERT_TRUE(opened);
    saveItems(*opened.context, 200, 60, 7);
    ASSERT_TRUE(opened.context->save());
  }
  OpenedStore opened = openTest(kPassword);
  ASSERT_TRUE(opened);
  kvp::ManagedObject* folderA =
      fetch(*opened.context, QStringLiteral("Folder"), kvp::Predicate::format("name == 'A'"))
          .value(0);
  ASSERT_NE(folderA, nullptr);
  const QStringList all =
      strings(fetch(*opened.context, QStringLiteral("Item")), QStringLiteral("title"));
  ASSERT_EQ(all.size(), 267);
  for (const PlanCase& row : planCases) {
    SCOPED_TRACE(std::string(row.entity) + (row.includesSubentities ? "" : " only") + " where " +
                 row.predicate);
    const kvp::FetchRequest request = requestFor(*opened.context, row, folderA);
    QStringList titles =
        strings(*opened.context->executeFetchRequest(request), QStringLiteral("title"));
    titles.sort();
    EXPECT_EQ(titles, expectedTitles(all, row));
    EXPECT_EQ(opened.context->countForFetchRequest(request), titles.size());
    const QString plan = planFor(path(), *opened.store, request);
    EXPECT_FALSE(plan.contains(QStringLiteral("<"))) << plan.toStdString();
    if (*row.predicate && QString::fromLatin1(row.predicate).contains(QStringLiteral("=="))) {
      EXPECT_FALSE(plan.contains(QStringLiteral("Z_ENT_INDEX"))) << plan.toStdString();
    }
  }
  // Alone, the kind condition of a rare kind is an index lookup, not a scan of the table.
  const PlanCase rare{"UrgentTask", true, "", ""};
  EXPECT_TRUE(planFor(path(), *opened.store, requestFor(*opened.context, rare, folderA))
                  .contains(QStringLiteral("Z_ENT_INDEX")));
}

// A list longer than the cache keeps, its values dropped by a save: every object still reads its
// own row's values (of its own kind, NULLs absent), in any order, and a read fills the cache with
// the rows of the objects after it instead of reading one row per object.
TEST_F(CryptStoreFetchPlanTest, ValuesOfALongFetchedListAreReadInBatches) {
  constexpr int count = 1300;
  const QDateTime start(QDate(2024, 3, 1), QTime(8, 30), Qt::UTC);
  {
    OpenedStore opened = openTest(kPassword);
    ASSERT_TRUE(opened);
    for (int i = 0; i < count; ++i) {
      const QString entity = i % 3 == 0   ? QStringLiteral("Note")
                             : i % 3 == 1 ? QStringLiteral("Task")
                                          : QStringLiteral("UrgentTask");
      kvp::ManagedObject* item = opened.context->insertNewObjectForEntityForName(entity);
      item->setValueForKey(QStringLiteral("%1").arg(i, 5, 10, QLatin1Char('0')),
                           QStringLiteral("title"));
      item->setValueForKey(i, QStringLiteral("count"));
      if (i % 5 != 0)
        item->setValueForKey(kvp::decimal::fromString(QStringLiteral("%1.25").arg(i)),
                             QStringLiteral("amount"));
      item->setValueForKey(start.addSecs(i * 60), QStringLiteral("when"));
      if (entity == QStringLiteral("Note"))
        item->setValueForKey(QStringLiteral("text %1").arg(i), QStringLiteral("text"));
      else if (entity == QStringLiteral("Task"))
        item->setValueForKey(i % 2 == 0, QStringLiteral("done"));
      else
        item->setValueForKey(i % 7, QStringLiteral("level"));
    }
    ASSERT_TRUE(opened.context->save());
  }
  OpenedStore opened = openTest(kPassword);
  ASSERT_TRUE(opened);
  QList<kvp::ManagedObject*> items = fetch(*opened.context, QStringLiteral("Item"), {},
                                           {kvp::SortDescriptor(QStringLiteral("count"), false)});
  ASSERT_EQ(items.size(), count);
  // A save empties the cache the fetch filled.
  opened.context->insertNewObjectForEntityForName(QStringLiteral("Folder"))
      ->setValueForKey(QStringLiteral("C"), QStringLiteral("name"));
  ASSERT_TRUE(opened.context->save());
  ASSERT_EQ(opened.store->propertiesCache().size(), 0);

  items.first()->valueForKey(QStringLiteral("title"));
  EXPECT_GE(opened.store->propertiesCache().size(), 100)
      << "a read of one object reads those after it";

  std::mt19937 random(5);
  std::shuffle(items.begin() + 1, items.end(), random);
  for (kvp::ManagedObject* item : std::as_const(items)) {
    const int i = item->valueForKey(QStringLiteral("count")).toInt();
    SCOPED_TRACE(i);
    const QString entity = i % 3 == 0   ? QStringLiteral("Note")
                           : i % 3 == 1 ? QStringLiteral("Task")
                                        : QStringLiteral("UrgentTask");
    ASSERT_EQ(item->entity()->name(), entity);
    EXPECT_EQ(item->valueForKey(QStringLiteral("title")).toString(),
              QStringLiteral("%1").arg(i, 5, 10, QLatin1Char('0')));
    if (i % 5 == 0)
      EXPECT_FALSE(item->valueForKey(QStringLiteral("amount")).isValid());
    else
      EXPECT_DOUBLE_EQ(kvp::decimal::toDouble(item->valueForKey(QStringLiteral("amount"))),
                       i + 0.25);
    EXPECT_EQ(item->valueForKey(QStringLiteral("when")).toDateTime(), start.addSecs(i * 60));
    if (entity == QStringLiteral("Note"))
      EXPECT_EQ(item->valueForKey(QStringLiteral("text")).toString(),
                QStringLiteral("text %1").arg(i));
    else if (entity == QStringLiteral("Task"))
      EXPECT_EQ(item->valueForKey(QStringLiteral("done")).toBool(), i % 2 == 0);
    else
      EXPECT_EQ(item->valueForKey(QStringLiteral("level")).toInt(), i % 7);
    EXPECT_FALSE(item->valueForKey(QStringLiteral("data")).isValid());
  }
}

namespace {

kvp::FetchRequest countsByFolder(kvp::ManagedObjectContext& context, const char* entity,
                                 bool includesSubentities) {
  kvp::FetchRequest request(context.entityForName(QString::fromLatin1(entity)));
  request.setIncludesSubentities(includesSubentities);
  request.setResultType(kvp::FetchRequest::ResultType::Dictionaries);
  request.setPropertiesToGroupBy({QStringLiteral("folder")});
  request.setAggregates(
      {{QStringLiteral("count"), kvp::FetchRequest::Aggregate::Function::Count, QString()},
       {QStringLiteral("again"), kvp::FetchRequest::Aggregate::Function::Count, QString()}});
  return request;
}

// Folder name ("" for none) to count, from the objects themselves.
QMap<QString, qint64> countsOfObjects(kvp::ManagedObjectContext& context,
                                      kvp::FetchRequest request) {
  request.setResultType(kvp::FetchRequest::ResultType::ManagedObjects);
  QMap<QString, qint64> counts;
  for (kvp::ManagedObject* item :
       context.executeFetchRequest(request).value_or(QList<kvp::ManagedObject*>())) {
    const kvp::ManagedObject* folder = item->relatedObject(QStringLiteral("folder"));
    ++counts[folder ? folder->valueForKey(QStringLiteral("name")).toString() : QString()];
  }
  return counts;
}

}  // namespace

// Notes, tasks, urgent tasks and a few items without a folder in one table: counts grouped by
// folder answer the asked kinds only (each count aggregate alike), folderless rows in a group of
// their own, a group that holds only other kinds absent.
TEST_F(CryptStoreFetchPlanTest, GroupedCountsOfATableOfSeveralKindsCountTheAskedKindOnly) {
  {
    OpenedStore opened = openTest(kPassword);
    ASSERT_TRUE(opened);
    saveItems(*opened.context, 200, 60, 7);
    for (int i = 0; i < 3; ++i)
      opened.context->insertNewObjectForEntityForName(QStringLiteral("Task"));
    // A folder that holds only notes: no task group for it.
    kvp::ManagedObject* notesOnly =
        opened.context->insertNewObjectForEntityForName(QStringLiteral("Folder"));
    notesOnly->setValueForKey(QStringLiteral("N"), QStringLiteral("name"));
    opened.context->insertNewObjectForEntityForName(QStringLiteral("Note"))
        ->setRelatedObject(QStringLiteral("folder"), notesOnly);
    ASSERT_TRUE(opened.context->save());
  }
  OpenedStore opened = openTest(kPassword);
  ASSERT_TRUE(opened);
  const struct {
    const char* entity;
    bool includesSubentities;
    QMap<QString, qint64> expected;
  } cases[] = {
      {"Task", false, {{"", 3}, {"A", 30}, {"B", 30}}},
      {"Task", true, {{"", 3}, {"A", 34}, {"B", 33}}},
      {"UrgentTask", true, {{"A", 4}, {"B", 3}}},
      {"Note", false, {{"A", 100}, {"B", 100}, {"N", 1}}},
      {"Item", true, {{"", 3}, {"A", 134}, {"B", 133}, {"N", 1}}},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(std::string(row.entity) + (row.includesSubentities ? "" : " only"));
    const kvp::FetchRequest request =
        countsByFolder(*opened.context, row.entity, row.includesSubentities);
    kvp::StoreError error;
    const auto rows = opened.context->executeFetchRequestForDictionaries(request, &error);
    ASSERT_TRUE(rows.has_value()) << error.localizedDescription().toStdString();
    QMap<QString, qint64> counts;
    for (const QVariantMap& group : *rows) {
      const QVariant folder = group.value(QStringLiteral("folder"));
      const QString name = folder.isValid()
                               ? opened.context->objectWithID(folder.value<kvp::ObjectID>())
                                     ->valueForKey(QStringLiteral("name"))
                                     .toString()
                               : QString();
      EXPECT_FALSE(counts.contains(name)) << name.toStdString();
      counts[name] = group.value(QStringLiteral("count")).value<qint64>();
      EXPECT_EQ(group.value(QStringLiteral("again")).value<qint64>(), counts[name]);
    }
    EXPECT_EQ(counts, row.expected);
    EXPECT_EQ(counts, countsOfObjects(*opened.context, request));
  }
}

// Counting one kind of a table of several by folder: the groups are read from the folder index
// alone, and only the other kinds' rows are looked up (through the Z_ENT index), never every
// row of the counted kind.
TEST_F(CryptStoreFetchPlanTest, GroupedCountOfOneKindReadsTheGroupIndexAlone) {
  {
    OpenedStore opened = openTest(kPassword);
    ASSERT_TRUE(opened);
    saveItems(*opened.context, 200, 60, 7);
    ASSERT_TRUE(opened.context->save());
  }
  OpenedStore opened = openTest(kPassword);
  ASSERT_TRUE(opened);
  const kvp::FetchRequest request = countsByFolder(*opened.context, "Note", false);
  const kvp::EntityDescription* entity = opened.store->schema().model().entityNamed("Note");
  CryptStoreFetchTranslator translator(&opened.store->schema(), request, entity);
  CryptStoreConnection connection;
  ASSERT_TRUE(connection.open(path(), kPassword));
  translator.readStoredKinds(connection);
  kvp::StoreError error;
  ASSERT_TRUE(translator.build(&error));
  QString column;
  const kvp::AttributeDescription* attribute = nullptr;
  const kvp::RelationshipDescription* relationship = nullptr;
  ASSERT_TRUE(translator.dictionaryColumnForKeyPath(QStringLiteral("folder"), &column, &attribute,
                                                    &relationship, &error));
  const QString sql = CryptStoreDictionaryFetch::groupedCountStatement(translator, {column}, 1);
  ASSERT_FALSE(sql.isEmpty());
  CryptStoreStatement statement = connection.prepare(QStringLiteral("EXPLAIN QUERY PLAN ") + sql);
  ASSERT_TRUE(statement.isValid()) << sql.toStdString();
  QStringList steps;
  while (statement.next()) steps.append(statement.columnText(3));
  const QString plan = steps.join(QStringLiteral("; "));
  EXPECT_TRUE(plan.contains(QStringLiteral("USING COVERING INDEX TE_ITEM_RFOLDER_INDEX")))
      << plan.toStdString();
  // Every step that reads rows of the table goes through the kind index, for the other kinds.
  for (const QString& step : steps) {
    if (step.contains(QStringLiteral("AS t0")) && !step.contains(QStringLiteral("COVERING"))) {
      EXPECT_TRUE(step.contains(QStringLiteral("Z_ENT_INDEX (Z_ENT"))) << plan.toStdString();
    }
  }
  // With a predicate, or several kinds asked, there is no such statement.
  kvp::FetchRequest several = countsByFolder(*opened.context, "Task", true);
  CryptStoreFetchTranslator severalKinds(&opened.store->schema(), several,
                                         opened.store->schema().model().entityNamed("Task"));
  severalKinds.readStoredKinds(connection);
  ASSERT_TRUE(severalKinds.build(&error));
  EXPECT_TRUE(
      CryptStoreDictionaryFetch::groupedCountStatement(severalKinds, {column}, 1).isEmpty());
}

// Whether rows of the other kinds of a table keep a group column null: only for a column of the
// counted entity's own properties that no sub-entity inherits and no sibling names alike.
TEST_F(CryptStoreFetchPlanTest, OnlyAKindWithoutRelativesOfTheSameColumnHoldsItsColumns) {
  const auto siblings =
      kvp::ManagedObjectModel::fromFile(kvtest::fixturePath(QStringLiteral("SiblingModel.json")));
  ASSERT_TRUE(siblings);
  const struct {
    const kvp::ManagedObjectModel* model;
    const char* entity;
    QStringList columns;
    bool expected;
  } cases[] = {
      {testModel().get(), "Note", {"ZTEXT"}, true},
      {testModel().get(), "UrgentTask", {"ZLEVEL"}, true},
      {testModel().get(), "Task", {"ZDONE"}, false},    // urgent tasks inherit it
      {testModel().get(), "Note", {"RFOLDER"}, false},  // every item has a folder
      {testModel().get(), "Note", {"ZTEXT", "RFOLDER"}, false},
      {testModel().get(), "Item", {"ZTITLE"}, false},
      {testModel().get(), "Note", {"Z_PK"}, false},    // not a property's column
      {testModel().get(), "Note", {"ZDONE"}, false},   // a column of another kind
      {testModel().get(), "Folder", {"ZNAME"}, true},  // a table of one entity
      {siblings.get(), "Box", {"ROWNER"}, false},      // crates name theirs alike
      {siblings.get(), "Box", {"ZS"}, false},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(std::string(row.entity) + " " + row.columns.join(',').toStdString());
    EXPECT_EQ(CryptStoreDictionaryFetch::onlyEntityHoldsColumns(
                  row.model->entityNamed(QString::fromLatin1(row.entity)), row.columns),
              row.expected);
  }
}

// Notes counted by their text, a column of notes alone, in a table with tasks and urgent tasks:
// the notes without text in a group of their own, the other kinds never counted, and the other
// kinds' rows counted through the kind index alone (none looked up for its text).
TEST_F(CryptStoreFetchPlanTest, GroupedCountsByAColumnOfTheCountedKindAloneCountThatKind) {
  {
    OpenedStore opened = openTest(kPassword);
    ASSERT_TRUE(opened);
    saveItems(*opened.context, 0, 40, 9);
    const char* texts[] = {"x", "y", "x", nullptr, "x", "y", nullptr, nullptr, "X", nullptr};
    for (const char* text : texts) {
      kvp::ManagedObject* note =
          opened.context->insertNewObjectForEntityForName(QStringLiteral("Note"));
      if (text) note->setValueForKey(QString::fromLatin1(text), QStringLiteral("text"));
    }
    ASSERT_TRUE(opened.context->save());
  }
  OpenedStore opened = openTest(kPassword);
  ASSERT_TRUE(opened);
  kvp::FetchRequest request(opened.context->entityForName(QStringLiteral("Note")));
  request.setResultType(kvp::FetchRequest::ResultType::Dictionaries);
  request.setPropertiesToGroupBy({QStringLiteral("text")});
  request.setAggregates(
      {{QStringLiteral("count"), kvp::FetchRequest::Aggregate::Function::Count, QString()}});
  kvp::StoreError error;
  const auto rows = opened.context->executeFetchRequestForDictionaries(request, &error);
  ASSERT_TRUE(rows.has_value()) << error.localizedDescription().toStdString();
  QMap<QString, qint64> counts;
  for (const QVariantMap& group : *rows)
    counts[group.value(QStringLiteral("text")).toString()] +=
        group.value(QStringLiteral("count")).value<qint64>();
  const QMap<QString, qint64> expected{{"", 4}, {"X", 1}, {"x", 3}, {"y", 2}};
  EXPECT_EQ(counts, expected);
  EXPECT_EQ(rows->size(), expected.size());

  const kvp::EntityDescription* entity = opened.store->schema().model().entityNamed("Note");
  CryptStoreFetchTranslator translator(&opened.store->schema(), request, entity);
  CryptStoreConnection connection;
  ASSERT_TRUE(connection.open(path(), kPassword));
  translator.readStoredKinds(connection);
  ASSERT_TRUE(translator.build(&error));
  QString column;
  const kvp::AttributeDescription* attribute = nullptr;
  const kvp::RelationshipDescription* relationship = nullptr;
  ASSERT_TRUE(translator.dictionaryColumnForKeyPath(QStringLiteral("text"), &column, &attribute,
                                                    &relationship, &error));
  const QString sql =
      CryptStoreDictionaryFetch::groupedCountStatement(translator, {column}, 1, true);
  ASSERT_FALSE(sql.isEmpty());
  CryptStoreStatement statement = connection.prepare(QStringLiteral("EXPLAIN QUERY PLAN ") + sql);
  ASSERT_TRUE(statement.isValid()) << sql.toStdString();
  QStringList steps;
  while (statement.next()) steps.append(statement.columnText(3));
  const QString plan = steps.join(QStringLiteral("; "));
  EXPECT_TRUE(plan.contains(QStringLiteral("COVERING INDEX TE_ITEM_Z_ENT_INDEX")))
      << plan.toStdString();
  EXPECT_EQ(steps.filter(QStringLiteral("Z_ENT_INDEX")).size(),
            steps.filter(QStringLiteral("COVERING INDEX TE_ITEM_Z_ENT_INDEX")).size())
      << plan.toStdString();
}

namespace {

// The names of the `entity` objects `format` keeps, sorted, and the where clause it becomes.
QStringList namesKept(kvp::ManagedObjectContext& context, const CryptStore& store,
                      const QString& entity, const QString& format, QString* where) {
  kvp::FetchRequest request(context.entityForName(entity));
  request.setPredicate(kvp::Predicate::format(format));
  CryptStoreFetchTranslator translator(&store.schema(), request,
                                       store.schema().model().entityNamed(entity));
  kvp::StoreError error;
  if (!translator.build(&error)) return {QStringLiteral("<refused>")};
  *where = translator.whereClause();
  QStringList names;
  for (kvp::ManagedObject* object :
       context.executeFetchRequest(request).value_or(QList<kvp::ManagedObject*>()))
    names << object->valueForKey(QStringLiteral("name")).toString();
  names.sort();
  return names;
}

}  // namespace

// Folders without items, whatever kind each item is: the items' folder column is theirs alone,
// so the folders pointed at are read once ("NOT IN") instead of counted per folder; "== 1" and
// "> 0" keep the count.
TEST_F(CryptStoreFetchPlanTest, OwnersWithoutRelatedRowsAreReadFromOneListOfThoseReferred) {
  {
    OpenedStore opened = openTest(kPassword);
    ASSERT_TRUE(opened);
    saveItems(*opened.context, 3, 2, 1);
    for (const char* name : {"Empty", "Urgent", "Other"}) {
      kvp::ManagedObject* folder =
          opened.context->insertNewObjectForEntityForName(QStringLiteral("Folder"));
      folder->setValueForKey(QString::fromLatin1(name), QStringLiteral("name"));
      if (QByteArray(name) == "Urgent")
        opened.context->insertNewObjectForEntityForName(QStringLiteral("UrgentTask"))
            ->setRelatedObject(QStringLiteral("folder"), folder);
    }
    opened.context->insertNewObjectForEntityForName(QStringLiteral("Note"));  // no folder
    ASSERT_TRUE(opened.context->save());
  }
  OpenedStore opened = openTest(kPassword);
  ASSERT_TRUE(opened);
  const struct {
    const char* predicate;
    QStringList expected;
    bool listed;
  } cases[] = {
      {"items.@count == 0", {"Empty", "Other"}, true},
      {"items.@count == 0 AND name != 'Other'", {"Empty"}, true},
      {"NOT (items.@count == 0)", {"A", "B", "Urgent"}, true},
      {"items.@count == 1", {"Urgent"}, false},
      {"items.@count > 0", {"A", "B", "Urgent"}, false},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.predicate);
    QString where;
    EXPECT_EQ(namesKept(*opened.context, *opened.store, QStringLiteral("Folder"),
                        QString::fromLatin1(row.predicate), &where),
              row.expected);
    EXPECT_EQ(where.contains(QStringLiteral("NOT IN")), row.listed) << where.toStdString();
  }
}

// Owners without boxes, where crates name their owner column alike: the count keeps its kind
// condition, so an owner of crates alone has no boxes.
TEST_F(CryptStoreFetchPlanTest, OwnersWithoutRelatedRowsOfASiblingSharedColumnKeepTheCount) {
  const auto siblings =
      kvp::ManagedObjectModel::fromFile(kvtest::fixturePath(QStringLiteral("SiblingModel.json")));
  ASSERT_TRUE(siblings);
  {
    OpenedStore opened = open(siblings, path(), kPassword);
    ASSERT_TRUE(opened);
    for (const char* name : {"Boxes", "Crates", "None"}) {
      kvp::ManagedObject* owner =
          opened.context->insertNewObjectForEntityForName(QStringLiteral("Owner"));
      owner->setValueForKey(QString::fromLatin1(name), QStringLiteral("name"));
      if (QByteArray(name) == "None") continue;
      opened.context
          ->insertNewObjectForEntityForName(QByteArray(name) == "Boxes" ? QStringLiteral("Box")
                                                                        : QStringLiteral("Crate"))
          ->setRelatedObject(QStringLiteral("owner"), owner);
    }
    ASSERT_TRUE(opened.context->save());
  }
  OpenedStore opened = open(siblings, path(), kPassword);
  ASSERT_TRUE(opened);
  QString where;
  EXPECT_EQ(namesKept(*opened.context, *opened.store, QStringLiteral("Owner"),
                      QStringLiteral("boxes.@count == 0"), &where),
            (QStringList{"Crates", "None"}));
  EXPECT_FALSE(where.contains(QStringLiteral("NOT IN"))) << where.toStdString();
  EXPECT_EQ(namesKept(*opened.context, *opened.store, QStringLiteral("Owner"),
                      QStringLiteral("crates.@count == 0"), &where),
            (QStringList{"Boxes", "None"}));
}

// Sums grouped by folder read every row: the rows are read in file order and their groups
// sorted, never looked up one by one in the order of the folder index; the sums stay right.
TEST_F(CryptStoreFetchPlanTest, GroupedSumsReadTheRowsInFileOrder) {
  {
    OpenedStore opened = openTest(kPassword);
    ASSERT_TRUE(opened);
    saveItems(*opened.context, 40, 20, 6);
    int n = 0;
    for (kvp::ManagedObject* item : fetch(*opened.context, QStringLiteral("Item")))
      item->setValueForKey(QVariant::fromValue(kvp::Decimal(qint64(++n))),
                           QStringLiteral("amount"));
    ASSERT_TRUE(opened.context->save());
  }
  OpenedStore opened = openTest(kPassword);
  ASSERT_TRUE(opened);
  kvp::FetchRequest request(opened.context->entityForName(QStringLiteral("Item")));
  request.setResultType(kvp::FetchRequest::ResultType::Dictionaries);
  request.setPropertiesToGroupBy({QStringLiteral("folder")});
  request.setAggregates({{QStringLiteral("sum"), kvp::FetchRequest::Aggregate::Function::Sum,
                          QStringLiteral("amount")}});
  const auto rows = opened.context->executeFetchRequestForDictionaries(request);
  ASSERT_TRUE(rows.has_value());
  ASSERT_EQ(rows->size(), 2);
  kvp::Decimal total = kvp::Decimal::zero();
  for (const QVariantMap& row : *rows)
    total = total.adding(row.value(QStringLiteral("sum")).value<kvp::Decimal>());
  EXPECT_EQ(total.toString(), QStringLiteral("2211"));  // 1 + 2 + ... + 66

  CryptStoreConnection connection;
  ASSERT_TRUE(connection.open(path(), kPassword));
  const struct {
    bool countsOnly;
    bool byIndex;
  } cases[] = {{false, false}, {true, true}};
  for (const auto& row : cases) {
    const QString sql =
        QStringLiteral("SELECT t0.RFOLDER, %1 FROM TE_ITEM AS t0%2")
            .arg(row.countsOnly ? QStringLiteral("COUNT(*)") : QStringLiteral("SUM(t0.ZAMOUNT)"),
                 CryptStoreDictionaryFetch::groupByClause({QStringLiteral("t0.RFOLDER")},
                                                          row.countsOnly));
    CryptStoreStatement statement = connection.prepare(QStringLiteral("EXPLAIN QUERY PLAN ") + sql);
    ASSERT_TRUE(statement.isValid()) << sql.toStdString();
    QStringList steps;
    while (statement.next()) steps.append(statement.columnText(3));
    EXPECT_EQ(steps.join(';').contains(QStringLiteral("RFOLDER_INDEX")), row.byIndex)
        << steps.join(';').toStdString();
  }
}

// The store keeps the statements of its fetches: the same fetch with other values answers the
// rows of those values, rows saved since are found, and the store still closes its file.
TEST_F(CryptStoreFetchPlanTest, AFetchRunAgainAnswersItsNewValuesAndRowsSavedSince) {
  OpenedStore opened = openTest(kPassword);
  ASSERT_TRUE(opened);
  saveItems(*opened.context, 20, 10, 0);
  ASSERT_TRUE(opened.context->save());
  const auto titles = [&](const char* entity, const QString& title) {
    QStringList found = strings(fetch(*opened.context, QString::fromLatin1(entity),
                                      kvp::Predicate::format("title BEGINSWITH %@", title)),
                                QStringLiteral("title"));
    found.sort();
    return found;
  };
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    EXPECT_EQ(titles("Note", QStringLiteral("Note 1")),
              QStringList({"Note 1", "Note 10", "Note 11", "Note 12", "Note 13", "Note 14",
                           "Note 15", "Note 16", "Note 17", "Note 18", "Note 19"}));
    EXPECT_EQ(titles("Note", QStringLiteral("Note 7")), QStringList{"Note 7"});
    EXPECT_EQ(titles("Task", QStringLiteral("Task 7")), QStringList{"Task 7"});
    EXPECT_EQ(titles("Note", QStringLiteral("Task")), QStringList());
  }
  kvp::ManagedObject* later =
      opened.context->insertNewObjectForEntityForName(QStringLiteral("Note"));
  later->setValueForKey(QStringLiteral("Note 77"), QStringLiteral("title"));
  ASSERT_TRUE(opened.context->save());
  EXPECT_EQ(titles("Note", QStringLiteral("Note 7")), QStringList({"Note 7", "Note 77"}));
  EXPECT_TRUE(opened.store->closeDatabase());
}
