/*
 * Checks how a model is turned into tables, columns and entity IDs, and that objects saved through
 * such a schema can be found again by queries. Names are asked of the schema of an opened store.
 * The test for a gap in the IDs instead damages the ID table of a closed file and then loads a
 * schema directly on a connection, so that the error and the log message can be examined.
 */
#include "StoreFixture.h"

#include "CryptStoreSchema.h"
#include "LogCapture.h"

#include "DecimalSupport.h"
#include "QtPrinting.h"

using kvp::StoreError;

class CryptStoreSchemaTest : public StoreFixture {};

// The names and IDs of the application's model.
TEST_F(CryptStoreSchemaTest, ApplicationModelBuildsEveryTable) {
  ASSERT_TRUE(applicationModel());
  EXPECT_EQ(applicationModel()->entities().size(), 42);
  OpenedStore opened = open(applicationModel(), path(), QStringLiteral("pw"));
  ASSERT_TRUE(opened);
  // Refers into opened.store, so it may be used only while opened lives.
  const CryptStoreSchema& schema = opened.store->schema();
  EXPECT_EQ(schema.primarykeyDict().size(), 42);
  const auto* account = applicationModel()->entityNamed(QStringLiteral("Account"));
  EXPECT_EQ(CryptStoreSchema::tableNameForEntity(account), QStringLiteral("TE_ACCOUNTLISTOBJECT"));
  EXPECT_EQ(schema.entityNameForEntityID(schema.entityIDForEntity(account)),
            QStringLiteral("Account"));
  // The IDs of the 42 entities run from 1 to 42, so 0 and 43 lie just outside the range and give
  // an empty name.
  EXPECT_EQ(schema.entityNameForEntityID(0), QString());
  EXPECT_EQ(schema.entityNameForEntityID(43), QString());
  const QStringList columns = schema.columnNamesWithTypeForEntity(account);
  // Attribute columns start with Z and relationship columns with R, followed by the name in upper
  // case. The relationship list has a second column, R_ORDER_LIST, for the order.
  EXPECT_TRUE(columns.contains(QStringLiteral("ZSYNC_UNIQUE_ID VARCHAR")));
  EXPECT_TRUE(columns.contains(QStringLiteral("RLIST INTEGER")));
  EXPECT_TRUE(columns.contains(QStringLiteral("R_ORDER_LIST INTEGER")));
  EXPECT_TRUE(columns.contains(QStringLiteral("ZSTART_AMOUNT DECIMAL")));
  EXPECT_TRUE(columns.contains(QStringLiteral("Z_ENT INTEGER")));

  // The application's own counting query through a to-one path.
  kvp::FetchRequest count(opened.context->entityForName(QStringLiteral("Entry")));
  kvp::ManagedObject* entry =
      opened.context->insertNewObjectForEntityForName(QStringLiteral("Entry"));
  kvp::ManagedObject* day =
      opened.context->insertNewObjectForEntityForName(QStringLiteral("DayBalance"));
  kvp::ManagedObject* acct =
      opened.context->insertNewObjectForEntityForName(QStringLiteral("Account"));
  entry->setValueForKey(qint64(11), QStringLiteral("flag"));
  entry->setRelatedObject(QStringLiteral("day_balance"), day);
  day->setRelatedObject(QStringLiteral("account"), acct);
  // The query follows the links from entry to day to account, so all three objects are saved
  // first. The flag of 11 passes the test for at least 10, which gives one match.
  ASSERT_TRUE(opened.context->save());
  count.setPredicate(kvp::Predicate::format("flag >= 10 AND (day_balance.account == %@)", acct));
  StoreError error;
  EXPECT_EQ(opened.context->countForFetchRequest(count, &error), 1)
      << error.localizedDescription().toStdString();
}

TEST_F(CryptStoreSchemaTest, GapInTheEntityIDsFailsToLoad) {
  {
    // Creates the file with a complete ID table; the end of the block closes the store before the
    // file is changed.
    OpenedStore opened = openTest();
    ASSERT_TRUE(opened);
  }
  {
    CryptStoreConnection connection;
    ASSERT_TRUE(connection.open(path(), QStringLiteral("secret")));
    // Leaves a hole between the IDs 1 and 3.
    ASSERT_TRUE(connection.execute(QStringLiteral("DELETE FROM T_PRIMARYKEY WHERE Z_ENT = 2;")));
  }
  CryptStoreConnection connection;
  ASSERT_TRUE(connection.open(path(), QStringLiteral("secret")));
  CryptStoreSchema schema(testModel(), &connection);
  // Must exist before the load, whose log message it collects.
  LogCapture log;
  StoreError error;
  EXPECT_FALSE(schema.loadPrimaryKeyTable(&error));
  // Compared letter for letter, so the wording and spelling must match those in the schema code.
  EXPECT_EQ(error.localizedDescription(), QStringLiteral("PrimeryKeyTable entityID 2 missing"));
  EXPECT_TRUE(log.contains(QStringLiteral("Error: PrimeryKeyTable entityID missing")));
  // After the failed load the entity has no ID, which is reported as 0, a value outside the valid
  // range.
  EXPECT_EQ(schema.entityIDForEntity(testModel()->entityNamed(QStringLiteral("Folder"))), 0);
}

TEST_F(CryptStoreSchemaTest, ManyToManyNamesAreTheSameFromBothSides) {
  OpenedStore opened = openTest();
  ASSERT_TRUE(opened);
  const CryptStoreSchema& schema = opened.store->schema();
  const auto* tags =
      testModel()->entityNamed(QStringLiteral("Item"))->relationshipNamed(QStringLiteral("tags"));
  const auto* items = tags->inverseRelationship();
  // Both sides name the table after items, the side that counts as the relevant direction, so the
  // two relationships share one table.
  EXPECT_EQ(schema.tableNameForManyToManyRelation(tags), QStringLiteral("R_2ITEMS"));
  EXPECT_EQ(schema.tableNameForManyToManyRelation(items), QStringLiteral("R_2ITEMS"));
  EXPECT_TRUE(schema.isRelevantDirectionForManyToManyRelation(items));
  EXPECT_FALSE(schema.isRelevantDirectionForManyToManyRelation(tags));
  // Unlike the table name, this column name follows the relationship that is passed in.
  EXPECT_EQ(schema.manyToManyRelationColumnNameForRelation(tags), QStringLiteral("R_2TAGS"));
  EXPECT_EQ(schema.manyToManyRelationOrderColumnNameForRelation(items),
            QStringLiteral("R_ORDER_6ITEMS"));
  // One entity can stand for several IDs, so the result is a list, here in ascending order.
  EXPECT_EQ(schema.entityIDsForEntity(testModel()->entityNamed(QStringLiteral("Item"))),
            (QList<int>{6, 7, 8, 9}));
}

// The exchange-rate store's own model, with the query the exchange-rate manager makes.
TEST_F(CryptStoreSchemaTest, ExchangeRateModelStoresAndFindsRates) {
  const auto model = kvp::ManagedObjectModel::fromFile(kvp::Bundle::pathForResource(
      QStringLiteral("ExchangeRateModel"), QStringLiteral("json"), QStringLiteral("model")));
  ASSERT_TRUE(model);
  const QDateTime day = QDateTime::fromMSecsSinceEpoch(1700000000000, Qt::UTC);
  {
    OpenedStore opened =
        open(model, path(QStringLiteral("rates.db")), QStringLiteral("resource password"));
    ASSERT_TRUE(opened);
    kvp::ManagedObject* rate =
        opened.context->insertNewObjectForEntityForName(QStringLiteral("ExchangeRate"));
    rate->setValueForKey(QStringLiteral("EUR"), QStringLiteral("from_currency"));
    rate->setValueForKey(QStringLiteral("USD"), QStringLiteral("to_currency"));
    // Built from text, so the rate does not pass through a binary double on its way in.
    rate->setValueForKey(kvp::decimal::fromString(QStringLiteral("1.0893")),
                         QStringLiteral("exchange_rate"));
    rate->setValueForKey(qint64(1), QStringLiteral("source"));
    // Equal to the upper bound of the query below, which is inclusive; a date read back even
    // slightly later would not match.
    rate->setValueForKey(day, QStringLiteral("date"));
    ASSERT_TRUE(opened.context->save());
  }
  // The first store has gone out of scope, so the rate found here comes from the file.
  OpenedStore opened =
      open(model, path(QStringLiteral("rates.db")), QStringLiteral("resource password"));
  ASSERT_TRUE(opened);
  kvp::FetchRequest request(opened.context->entityForName(QStringLiteral("ExchangeRate")));
  request.setPredicate(kvp::Predicate::format(
      "(date >= %@) AND (date <= %@) AND (from_currency == %@) AND (to_currency == %@)",
      day.addDays(-1), day, "EUR", "USD"));
  const auto rates = opened.context->executeFetchRequest(request);
  ASSERT_TRUE(rates.has_value());
  ASSERT_EQ(rates->size(), 1);
  EXPECT_DOUBLE_EQ(
      kvp::decimal::toDouble(rates->first()->valueForKey(QStringLiteral("exchange_rate"))), 1.0893);
}
