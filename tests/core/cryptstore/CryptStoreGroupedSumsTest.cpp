// Grouped sums of a dictionary fetch are summed in memory instead of by SQLite's GROUP BY: the
// same groups, in the same order, with the same counts and sums as the plain grouped statement
// gives on the same file, whatever the keys (nulls, empty and case-different texts, bytes beyond
// ASCII, integral and fractional reals, missing relationships).

#include "CryptStoreRowGrouper.h"
#include "CryptStoreStatement.h"
#include "StoreFixture.h"

#include "Decimal.h"
#include "DecimalSupport.h"
#include "FetchRequest.h"

#include <functional>
#include <limits>
#include <random>

namespace {

// The store and the direct SQLite connection open the same file with this one password. If the two
// differed, the direct connection could not read the rows to compare with.
const QString kPassword = QStringLiteral("secret");

using Aggregate = kvp::FetchRequest::Aggregate;

// Adds the one grouped request that two tests share to the store fixture, so that both check the
// same keys and aggregates.
class CryptStoreGroupedSumsTest : public StoreFixture {
 protected:
  // The keys come in the order folder, title, ratio, and the GROUP BY of the comparison statement
  // must name its columns in that same order: the tests compare the sequence of the groups as well
  // as their contents.
  static kvp::FetchRequest groupedRequest(kvp::ManagedObjectContext& context) {
    kvp::FetchRequest request(context.entityForName(QStringLiteral("Item")));
    request.setResultType(kvp::FetchRequest::ResultType::Dictionaries);
    request.setPropertiesToGroupBy(
        {QStringLiteral("folder"), QStringLiteral("title"), QStringLiteral("ratio")});
    // The first count names no attribute and so counts rows, like COUNT(*), including those
    // without an amount. The others read the amount: one counts and two sum by sign, and the last
    // sums both signs.
    request.setAggregates(
        {{QStringLiteral("count"), Aggregate::Function::Count, QString()},
         {QStringLiteral("countBelow"), Aggregate::Function::Count, QStringLiteral("amount"),
          Aggregate::Only::BelowZero},
         {QStringLiteral("sumBelow"), Aggregate::Function::Sum, QStringLiteral("amount"),
          Aggregate::Only::BelowZero},
         {QStringLiteral("sumAbove"), Aggregate::Function::Sum, QStringLiteral("amount"),
          Aggregate::Only::AboveZero},
         {QStringLiteral("sum"), Aggregate::Function::Sum, QStringLiteral("amount")}});
    return request;
  }
};

// Gives a fetched value the text that the comparison statement's column gets, so that rows can be
// compared as joined strings. Null is tested first and gets a marker of its own, which keeps a
// null title apart from an empty one. A key missing from a row's map reads as an invalid QVariant
// and gets the same marker.
QString cell(const QVariant& value) {
  if (!value.isValid() || value.isNull()) return QStringLiteral("<null>");
  // A relationship is fetched as an object ID, while the statement reads the number in RFOLDER;
  // the reference object is the part of the ID that is compared with it.
  if (value.metaType() == QMetaType::fromType<kvp::ObjectID>())
    return QString::number(value.value<kvp::ObjectID>().referenceObject());
  if (value.metaType() == QMetaType::fromType<kvp::Decimal>())
    return value.value<kvp::Decimal>().toString();
  // QString::number formats the statement's ratio too, so both sides shorten alike: 2.0 becomes
  // "2" and 2.5 stays "2.5".
  if (value.metaType() == QMetaType::fromType<double>()) return QString::number(value.toDouble());
  return value.toString();
}

}  // namespace

TEST_F(CryptStoreGroupedSumsTest, GroupsAndOrderAreThoseOfTheGroupedStatement) {
  {
    // The block closes the writing store before the direct connection opens the file. The fetch
    // further down gets a newly opened store, so its context holds none of the objects made here.
    OpenedStore opened = openTest(kPassword);
    ASSERT_TRUE(opened);
    // The null entry stands for no folder, so about a third of the items are grouped under a null
    // relationship.
    QList<kvp::ManagedObject*> folders{nullptr};
    for (const char* name : {"A", "B"}) {
      kvp::ManagedObject* folder =
          opened.context->insertNewObjectForEntityForName(QStringLiteral("Folder"));
      folder->setValueForKey(QString::fromLatin1(name), QStringLiteral("name"));
      folders << folder;
    }
    // With three folder choices, nine titles and five ratios there can be at most 3 * 9 * 5 = 135
    // groups, so 600 objects put several rows into many of them.
    const QList<QVariant> titles{QVariant(),
                                 QString(""),
                                 QStringLiteral("a"),
                                 QStringLiteral("A"),
                                 QStringLiteral("ab"),
                                 QStringLiteral("b"),
                                 QStringLiteral("\u00e4"),
                                 QStringLiteral("Z\u00fcrich"),
                                 QStringLiteral("zz")};
    const QList<QVariant> ratios{QVariant(), 2.0, 2.5, -1.0, 0.0};
    const QStringList entities{QStringLiteral("Item"), QStringLiteral("Note"),
                               QStringLiteral("Task")};
    // The fixed seed makes each run insert the same rows, since the standard prescribes the
    // sequence of mt19937. A failure can therefore be repeated.
    std::mt19937 random(41);
    for (int i = 0; i < 600; ++i) {
      kvp::ManagedObject* item =
          opened.context->insertNewObjectForEntityForName(entities[int(random() % 3)]);
      item->setRelatedObject(QStringLiteral("folder"), folders[int(random() % 3)]);
      item->setValueForKey(titles[int(random() % titles.size())], QStringLiteral("title"));
      item->setValueForKey(ratios[int(random() % ratios.size())], QStringLiteral("ratio"));
      // The remainder is cast to a signed type before 10000 is taken off, because the generator's
      // results are unsigned and would wrap below zero. The amounts run from -100.00 to 100.00 in
      // whole cents: a remainder of 12345 gives 2345, scaled to 23.45.
      if (random() % 10 != 0)  // some without amount
        item->setValueForKey(
            QVariant::fromValue(
                kvp::Decimal(qint64(random() % 20001) - 10000).multiplyingByPowerOf10(-2)),
            QStringLiteral("amount"));
    }
    ASSERT_TRUE(opened.context->save());
  }

  // The groups as the grouped statement gives them, each as text.
  QStringList expected;
  {
    CryptStoreConnection connection;
    ASSERT_TRUE(connection.open(path(), kPassword));
    // Each amount is rounded to integer cents before it is summed, so the sums are exact. A CASE
    // without ELSE gives NULL for the other sign, which COUNT and SUM pass over. There is no ORDER
    // BY: the order the fetch must match is the one GROUP BY itself produces.
    CryptStoreStatement statement = connection.prepare(QStringLiteral(
        "SELECT RFOLDER, ZTITLE, ZRATIO, COUNT(*), COUNT(CASE WHEN ZAMOUNT < 0 THEN 1 END), "
        "SUM(CASE WHEN ZAMOUNT < 0 THEN CAST(ROUND(ZAMOUNT * 100) AS INTEGER) END), "
        "SUM(CASE WHEN ZAMOUNT > 0 THEN CAST(ROUND(ZAMOUNT * 100) AS INTEGER) END), "
        "SUM(CAST(ROUND(ZAMOUNT * 100) AS INTEGER)) FROM TE_ITEM GROUP BY RFOLDER, ZTITLE, "
        "ZRATIO;"));
    ASSERT_TRUE(statement.isValid());
    // Marks null the same way as cell() does, so that a null key and an empty text stay two
    // different groups in the comparison.
    auto text = [&](int column) {
      return statement.isNull(column) ? QStringLiteral("<null>") : statement.columnText(column);
    };
    // Turns summed cents back into a decimal, 2345 into 23.45, and formats it with the same
    // toString() that cell() uses. There is no null check: SQLite reads a NULL sum as the integer
    // 0, so a group with no amount of the wanted sign is expected to answer zero and not null.
    auto cents = [&](int column) {
      return kvp::Decimal(static_cast<long long>(statement.columnInt64(column)))
          .multiplyingByPowerOf10(-2)
          .toString();
    };
    // The fields are joined in the order in which the fetched rows are joined below, and the rows
    // are kept in the order they are stepped.
    while (statement.next())
      expected << QStringList{text(0),
                              text(1),
                              statement.isNull(2) ? QStringLiteral("<null>")
                                                  : QString::number(statement.columnDouble(2)),
                              text(3),
                              text(4),
                              cents(5),
                              cents(6),
                              cents(7)}
                      .join(QLatin1Char('|'));
  }
  // Guards the comparison against passing on little data: with few groups, neither the order nor
  // the mixture of keys would be tested much.
  ASSERT_GE(expected.size(), 60);

  OpenedStore opened = openTest(kPassword);
  ASSERT_TRUE(opened);
  kvp::StoreError error;
  const auto rows =
      opened.context->executeFetchRequestForDictionaries(groupedRequest(*opened.context), &error);
  ASSERT_TRUE(rows.has_value()) << error.localizedDescription().toStdString();
  QStringList fetched;
  // A key with a null value may have no entry in the map; row.value() then returns an invalid
  // value, which cell() writes as the null marker.
  for (const QVariantMap& row : *rows)
    fetched << QStringList{cell(row.value("folder")),     cell(row.value("title")),
                           cell(row.value("ratio")),      cell(row.value("count")),
                           cell(row.value("countBelow")), cell(row.value("sumBelow")),
                           cell(row.value("sumAbove")),   cell(row.value("sum"))}
                   .join(QLatin1Char('|'));
  // Comparing the lists checks order too: the right groups in another sequence fail here.
  EXPECT_EQ(fetched, expected);
}

// A group's sum beyond the 64-bit integers fails the fetch, as the grouped statement fails,
// instead of answering a wrapped-around sum.
TEST_F(CryptStoreGroupedSumsTest, ASumBeyondTheIntegersFailsTheFetch) {
  {
    OpenedStore opened = openTest(kPassword);
    ASSERT_TRUE(opened);
    // Both items get the same title, so that their amounts meet in one group.
    for (int i = 0; i < 2; ++i) {
      kvp::ManagedObject* item =
          opened.context->insertNewObjectForEntityForName(QStringLiteral("Item"));
      item->setValueForKey(QStringLiteral("huge"), QStringLiteral("title"));
      // Each amount is 5 * 10^18 cents, which still fits a signed 64-bit integer with its limit
      // near 9.22 * 10^18. The two together make 10^19, so it is the addition that overflows and
      // not the conversion of a single row.
      item->setValueForKey(QVariant::fromValue(kvp::Decimal(qint64(50000000000000000))),
                           QStringLiteral("amount"));
    }
    ASSERT_TRUE(opened.context->save());
  }
  OpenedStore opened = openTest(kPassword);
  ASSERT_TRUE(opened);
  kvp::FetchRequest request(opened.context->entityForName(QStringLiteral("Item")));
  request.setResultType(kvp::FetchRequest::ResultType::Dictionaries);
  request.setPropertiesToGroupBy({QStringLiteral("title")});
  request.setAggregates(
      {{QStringLiteral("sum"), Aggregate::Function::Sum, QStringLiteral("amount")}});
  kvp::StoreError error;
  EXPECT_FALSE(opened.context->executeFetchRequestForDictionaries(request, &error).has_value());
}

// The grouper works out each row's counts and cents from the amount it reads once, instead of
// SQLite evaluating a CASE per sign and sum: row by row the same values as those expressions
// give, for integers and reals, halves either side of zero, sub-cent amounts, products beyond
// 2^52, negative zero and null; a text amount and one of 2^52 cents or more (where SQLite's
// ROUND differs between its versions) are left to SQLite.
TEST_F(CryptStoreGroupedSumsTest, RowValuesAreThoseOfTheSQLExpressions) {
  // Uses a file of its own without a password, since the grouper is tested here directly on a
  // statement and not through a store.
  CryptStoreConnection connection;
  ASSERT_TRUE(connection.open(path(QStringLiteral("values.sqlite")), QString()));
  // DECIMAL gives the column numeric affinity: a bound 1.0 is stored as the integer 1, a
  // fractional value stays a real, and a text that is no number stays text. The rows therefore
  // reach the grouper in several storage classes.
  ASSERT_TRUE(connection.execute(QStringLiteral("CREATE TABLE t (k INTEGER, a DECIMAL);")));
  // 0.125 times 100 is exactly 12.5, which ROUND takes away from zero to 13, and -0.125 gives -13.
  // 1.005 times 100 comes out just under 100.5 in binary and rounds to 100. 45035996273704.95
  // makes 4503599627370495 cents, one less than 2^52 and so still the grouper's to work out.
  const QList<QVariant> amounts{QVariant(),
                                0.0,
                                -0.0,
                                1.0,
                                -1.0,
                                0.5,
                                -0.5,
                                0.005,
                                -0.005,
                                0.015,
                                -0.015,
                                1.005,
                                2.675,
                                -2.675,
                                0.125,
                                -0.125,
                                12.34,
                                -12.34,
                                0.001,
                                -0.001,
                                1e-9,
                                -1e-9,
                                1e12 + 0.5,
                                -1e12 - 0.5,
                                45035996273704.95,
                                -45035996273704.95,
                                123456789.123456789};
  // The two large integers make 4503599627370400 cents either side of zero, below 2^52 as well, so
  // that integers are also tested close to the limit.
  const QList<qint64> integers{0, 7, -7, 45035996273704, -45035996273704};
  int key = 0;
  // Inserts one row under the next key, with the amount bound by the caller. A failed ASSERT in
  // here leaves the lambda and not the test; the row count checked after the comparison would then
  // show the missing row.
  auto insert = [&](const std::function<void(CryptStoreStatement&)>& bind) {
    CryptStoreStatement statement =
        connection.prepare(QStringLiteral("INSERT INTO t (k, a) VALUES (?, ?);"));
    ASSERT_TRUE(statement.isValid());
    statement.bindInt64(1, key++);
    bind(statement);
    statement.next();
  };
  for (const QVariant& amount : amounts)
    insert([&amount](CryptStoreStatement& s) {
      // For the invalid variant nothing is bound, and SQLite takes an unbound parameter as NULL.
      if (amount.isValid()) s.bindDouble(2, amount.toDouble());
    });
  for (const qint64 integer : integers)
    insert([integer](CryptStoreStatement& s) { s.bindInt64(2, integer); });

  using Value = CryptStoreRowGrouper::Value;
  // Runs parallel to the expressions below: the value at index i is compared with the expression
  // at index i, so an entry added to one list needs its partner at the same place in the other.
  // The 0 picks the first amount column, counted apart from the key columns.
  const std::vector<Value> values{{Value::Kind::One, 0, Value::Sign::Any},
                                  {Value::Kind::Count, 0, Value::Sign::BelowZero},
                                  {Value::Kind::Count, 0, Value::Sign::AboveZero},
                                  {Value::Kind::Cents, 0, Value::Sign::Any},
                                  {Value::Kind::Cents, 0, Value::Sign::BelowZero},
                                  {Value::Kind::Cents, 0, Value::Sign::AboveZero},
                                  {Value::Kind::BeyondCents, 0, Value::Sign::Any},
                                  {Value::Kind::BeyondCents, 0, Value::Sign::BelowZero},
                                  {Value::Kind::BeyondCents, 0, Value::Sign::AboveZero}};
  const QString cents = QStringLiteral("CAST(ROUND(a * 100) AS INTEGER)");
  // Tells amounts that are not whole cents. For 0.001 the product 0.1 is 0.1 away from its
  // rounding 0, which counts; the tolerance of 1e-7 keeps the tiny binary error in a product of
  // whole cents from counting.
  const QString beyond = QStringLiteral("a IS NOT NULL AND ABS(a * 100 - ROUND(a * 100)) > 1e-7");
  // The sums by sign have no ELSE, so a null amount or one of the other sign gives NULL, which
  // reads as 0. The grouper has to report 0 for such a row too.
  const QStringList expressions{
      QStringLiteral("1"),
      QStringLiteral("CASE WHEN a < 0 THEN 1 ELSE 0 END"),
      QStringLiteral("CASE WHEN a > 0 THEN 1 ELSE 0 END"),
      cents,
      QStringLiteral("CASE WHEN a < 0 THEN %1 END").arg(cents),
      QStringLiteral("CASE WHEN a > 0 THEN %1 END").arg(cents),
      QStringLiteral("CASE WHEN %1 THEN 1 ELSE 0 END").arg(beyond),
      QStringLiteral("CASE WHEN a < 0 AND %1 THEN 1 ELSE 0 END").arg(beyond),
      QStringLiteral("CASE WHEN a > 0 AND %1 THEN 1 ELSE 0 END").arg(beyond)};
  // The expressions follow k and a, so expression i is column 2 + i of the statement.
  CryptStoreStatement statement = connection.prepare(
      QStringLiteral("SELECT k, a, %1 FROM t ORDER BY k;").arg(expressions.join(',')));
  ASSERT_TRUE(statement.isValid());
  // One group per row: the group's sums are the row's values.
  CryptStoreRowGrouper grouper(1, 1, values);
  int rows = 0;
  while (statement.next()) {
    bool isNew = false;
    // The result is a group's number, or a negative code when the row is declined. It is asserted
    // before it is used as an index into the values.
    const qsizetype group = grouper.add(statement, &isNew);
    ASSERT_GE(group, 0) << "row " << rows;
    EXPECT_TRUE(isNew);
    for (int i = 0; i < int(values.size()); ++i)
      EXPECT_EQ(grouper.value(group, i), statement.columnInt64(2 + i))
          << "row " << rows << " (" << statement.columnText(1).toStdString() << "), "
          << expressions[i].toStdString();
    ++rows;
  }
  EXPECT_EQ(rows, amounts.size() + integers.size());

  // Text, and 2^52 cents or more: the grouper declines.
  ASSERT_TRUE(connection.execute(QStringLiteral(
      "INSERT INTO t (k, a) VALUES (1000, 'x'), (1001, 45035996273705), (1002, -45035996273705), "
      "(1003, 9e15), (1004, 9223372036854775807), (1005, 1e300);")));
  // The condition on k leaves out the rows the grouper has already taken. The integer
  // 45035996273705 makes 4503599627370500 cents, just past 2^52 = 4503599627370496, while the
  // accepted rows end just below it.
  CryptStoreStatement declined =
      connection.prepare(QStringLiteral("SELECT k, a FROM t WHERE k >= 1000;"));
  int declinedRows = 0;
  while (declined.next()) {
    // Starts out true so that the check below shows add() clearing the flag for a declined row,
    // and not merely leaving it alone.
    bool isNew = true;
    EXPECT_EQ(grouper.add(declined, &isNew), CryptStoreRowGrouper::kNotNumeric)
        << declined.columnText(1).toStdString();
    EXPECT_FALSE(isNew);
    ++declinedRows;
  }
  EXPECT_EQ(declinedRows, 6);
  // The declined rows had keys the grouper had not met, yet the number of groups is unchanged:
  // declining a row must not leave an empty group behind.
  EXPECT_EQ(grouper.size(), rows);
}

// A text amount written behind the store's back: the fetch still answers the grouped
// statement's counts and sums (SQLite sums that fetch itself).
TEST_F(CryptStoreGroupedSumsTest, ATextAmountIsSummedAsTheGroupedStatementSumsIt) {
  {
    OpenedStore opened = openTest(kPassword);
    ASSERT_TRUE(opened);
    // The amounts are -2, -1, 0 and 1, with the titles b, a, b, a. Group a therefore holds -1 and
    // 1, and group b holds -2 and 0.
    for (int i = 0; i < 4; ++i) {
      kvp::ManagedObject* item =
          opened.context->insertNewObjectForEntityForName(QStringLiteral("Item"));
      item->setValueForKey(i % 2 ? QStringLiteral("a") : QStringLiteral("b"),
                           QStringLiteral("title"));
      item->setValueForKey(QVariant::fromValue(kvp::Decimal(qint64(i) - 2)),
                           QStringLiteral("amount"));
    }
    ASSERT_TRUE(opened.context->save());
  }
  QStringList expected;
  {
    CryptStoreConnection connection;
    ASSERT_TRUE(connection.open(path(), kPassword));
    // Changes group b's -2 into a text. SQLite sorts text above numbers, so 'x' is not below zero
    // but does count as above it, and then adds 0 because 'x' * 100 is 0. The statement answers a
    // count of 1 and a sum of 1 for a, and 0 and 0 for b.
    ASSERT_TRUE(
        connection.execute(QStringLiteral("UPDATE TE_ITEM SET ZAMOUNT = 'x' WHERE ZAMOUNT = -2;")));
    CryptStoreStatement statement = connection.prepare(QStringLiteral(
        "SELECT ZTITLE, COUNT(CASE WHEN ZAMOUNT < 0 THEN 1 END), "
        "SUM(CASE WHEN ZAMOUNT > 0 THEN CAST(ROUND(ZAMOUNT * 100) AS INTEGER) END) FROM TE_ITEM "
        "GROUP BY ZTITLE;"));
    ASSERT_TRUE(statement.isValid());
    while (statement.next())
      expected << QStringList{statement.columnText(0), statement.columnText(1),
                              kvp::Decimal(static_cast<long long>(statement.columnInt64(2)))
                                  .multiplyingByPowerOf10(-2)
                                  .toString()}
                      .join(QLatin1Char('|'));
  }
  OpenedStore opened = openTest(kPassword);
  ASSERT_TRUE(opened);
  kvp::FetchRequest request(opened.context->entityForName(QStringLiteral("Item")));
  request.setResultType(kvp::FetchRequest::ResultType::Dictionaries);
  // The aggregates match the columns of the statement above: title, count below zero, sum above
  // zero.
  request.setPropertiesToGroupBy({QStringLiteral("title")});
  request.setAggregates({{QStringLiteral("countBelow"), Aggregate::Function::Count,
                          QStringLiteral("amount"), Aggregate::Only::BelowZero},
                         {QStringLiteral("sumAbove"), Aggregate::Function::Sum,
                          QStringLiteral("amount"), Aggregate::Only::AboveZero}});
  kvp::StoreError error;
  const auto rows = opened.context->executeFetchRequestForDictionaries(request, &error);
  ASSERT_TRUE(rows.has_value()) << error.localizedDescription().toStdString();
  QStringList fetched;
  for (const QVariantMap& row : *rows)
    fetched << QStringList{cell(row.value("title")), cell(row.value("countBelow")),
                           cell(row.value("sumAbove"))}
                   .join(QLatin1Char('|'));
  EXPECT_EQ(fetched, expected);
}

// The grouper's groups and their order against SQLite's GROUP BY on the same rows, keys of every
// kind: null, integers, integral reals that equal an integer, fractional reals, texts that differ
// in case or length, blobs with the same bytes as a text; enough distinct keys that the groups
// outgrow the grouper's first table.
TEST_F(CryptStoreGroupedSumsTest, GrouperKeysAreThoseOfSQLiteGroupBy) {
  CryptStoreConnection connection;
  ASSERT_TRUE(connection.open(path(QStringLiteral("keys.sqlite")), QString()));
  // No column affinity: every value keeps the storage class it was bound with.
  ASSERT_TRUE(connection.execute(QStringLiteral("CREATE TABLE g (k1, k2, a);")));
  // Each entry binds one key value to the parameter it is given, so the same list serves both key
  // columns. The integer 1 and the real 1.0 must share a group, while the text "1" and the blob
  // holding "a" must stay apart from the number and the text they resemble.
  const std::vector<std::function<void(CryptStoreStatement&, int)>> cells{
      [](CryptStoreStatement& s, int i) { s.bindNull(i); },
      [](CryptStoreStatement& s, int i) { s.bindInt64(i, 1); },
      [](CryptStoreStatement& s, int i) { s.bindDouble(i, 1.0); },  // the group of 1
      [](CryptStoreStatement& s, int i) { s.bindInt64(i, -1); },
      [](CryptStoreStatement& s, int i) { s.bindDouble(i, -1.0); },
      [](CryptStoreStatement& s, int i) { s.bindInt64(i, 0); },
      [](CryptStoreStatement& s, int i) { s.bindDouble(i, -0.0); },
      [](CryptStoreStatement& s, int i) { s.bindDouble(i, 1.5); },
      [](CryptStoreStatement& s, int i) { s.bindDouble(i, -1e300); },
      [](CryptStoreStatement& s, int i) {
        // This value, 2^63 - 1, has no exact double, so a key that went through a real on its way
        // would not come back the same.
        s.bindInt64(i, std::numeric_limits<std::int64_t>::max());
      },
      [](CryptStoreStatement& s, int i) { s.bindText(i, QStringLiteral("a")); },
      [](CryptStoreStatement& s, int i) { s.bindText(i, QStringLiteral("A")); },
      [](CryptStoreStatement& s, int i) { s.bindText(i, QStringLiteral("ab")); },
      [](CryptStoreStatement& s, int i) { s.bindText(i, QString("")); },
      [](CryptStoreStatement& s, int i) { s.bindText(i, QStringLiteral("\u00e4")); },
      [](CryptStoreStatement& s, int i) { s.bindText(i, QStringLiteral("1")); },
      [](CryptStoreStatement& s, int i) { s.bindBlob(i, QByteArray("a")); },
      [](CryptStoreStatement& s, int i) { s.bindBlob(i, QByteArray("a\0b", 3)); },
      [](CryptStoreStatement& s, int i) { s.bindBlob(i, QByteArray()); },
  };
  std::mt19937 random(7);
  // One transaction around all the inserts; otherwise SQLite would commit each of the 3000 rows by
  // itself.
  ASSERT_TRUE(connection.execute(QStringLiteral("BEGIN;")));
  for (int row = 0; row < 3000; ++row) {
    CryptStoreStatement insert =
        connection.prepare(QStringLiteral("INSERT INTO g (k1, k2, a) VALUES (?, ?, ?);"));
    ASSERT_TRUE(insert.isValid());
    // The second key also takes plain integers: hundreds of groups in all.
    cells[random() % cells.size()](insert, 1);
    // Half of the rows take an integer from -30 to 29, a range that also holds the -1, 0 and 1 of
    // the list above, so values from both sources meet in one group.
    if (random() % 2)
      insert.bindInt64(2, qint64(random() % 60) - 30);
    else
      cells[random() % cells.size()](insert, 2);
    // The amounts are whole cents between -100 and 100, far from the limit at which the grouper
    // declines a row. This test is about the keys.
    insert.bindDouble(3, double(qint64(random() % 20001) - 10000) / 100);
    insert.next();
  }
  ASSERT_TRUE(connection.execute(QStringLiteral("COMMIT;")));

  // A key as text: numbers by their value (an integral real as its integer), texts and blobs
  // apart, each by its bytes.
  auto keyText = [](const QString& k) {
    // A letter in front keeps the kinds apart: 1 and 1.0 both give n1, the text "a" gives t61 and
    // the blob "a" gives b61. Seventeen digits are enough to tell any two different doubles apart.
    return QStringLiteral(
               "CASE typeof(%1) WHEN 'null' THEN 'null' WHEN 'integer' THEN 'n' || %1 "
               "WHEN 'real' THEN CASE WHEN %1 = CAST(%1 AS INTEGER) THEN 'n' || CAST(%1 AS "
               "INTEGER) ELSE 'r' || printf('%!.17g', %1) END WHEN 'text' THEN 't' || hex(%1) "
               "ELSE 'b' || hex(%1) END")
        .arg(k);
  };
  QStringList expected;
  {
    // k1 and k2 are bare columns here, taken from some row of the group. That is why they go
    // through the key text: a group holding both 1 and 1.0 reads n1 whichever row SQLite picks.
    CryptStoreStatement statement = connection.prepare(
        QStringLiteral("SELECT %1, %2, COUNT(*), SUM(CAST(ROUND(a * 100) AS INTEGER)) FROM g "
                       "GROUP BY k1, k2;")
            .arg(keyText(QStringLiteral("k1")), keyText(QStringLiteral("k2"))));
    ASSERT_TRUE(statement.isValid());
    while (statement.next())
      expected << QStringList{statement.columnText(0), statement.columnText(1),
                              statement.columnText(2), statement.columnText(3)}
                      .join(QLatin1Char('|'));
  }
  ASSERT_GT(expected.size(), 300);

  using Value = CryptStoreRowGrouper::Value;
  // Two key columns, then one amount. Value 0 adds one per row and so matches COUNT(*); value 1
  // sums the cents.
  CryptStoreRowGrouper grouper(
      2, 1, {{Value::Kind::One, 0, Value::Sign::Any}, {Value::Kind::Cents, 0, Value::Sign::Any}});
  QStringList keys;  // per group, its first row's keys
  CryptStoreStatement statement =
      connection.prepare(QStringLiteral("SELECT k1, k2, a, %1, %2 FROM g;")
                             .arg(keyText(QStringLiteral("k1")), keyText(QStringLiteral("k2"))));
  ASSERT_TRUE(statement.isValid());
  while (statement.next()) {
    bool isNew = false;
    const qsizetype group = grouper.add(statement, &isNew);
    ASSERT_GE(group, 0);
    if (isNew) {
      // New groups are numbered from 0 in the order in which they first appear. The list of keys
      // relies on this, since keys[group] is looked up by that number afterwards.
      ASSERT_EQ(group, keys.size());
      keys << statement.columnText(3) + QLatin1Char('|') + statement.columnText(4);
    }
  }
  ASSERT_EQ(grouper.size(), keys.size());
  QStringList fetched;
  // ordered() lists the group numbers in the order of GROUP BY, which is not the order of first
  // appearance, so both the keys and the values are looked up by number.
  for (const qsizetype group : grouper.ordered())
    fetched << QStringList{keys[group], QString::number(grouper.value(group, 0)),
                           QString::number(grouper.value(group, 1))}
                   .join(QLatin1Char('|'));
  EXPECT_EQ(fetched, expected);
}

// The rows by column hold what the dictionaries hold, an invalid value where a dictionary has
// no entry: for a plain fetch, a grouped one, and one answered from unsaved objects.
TEST_F(CryptStoreGroupedSumsTest, RowsByColumnHoldTheDictionariesValues) {
  OpenedStore opened = openTest(kPassword);
  ASSERT_TRUE(opened);
  kvp::ManagedObject* folder =
      opened.context->insertNewObjectForEntityForName(QStringLiteral("Folder"));
  folder->setValueForKey(QStringLiteral("F"), QStringLiteral("name"));
  const QList<QVariant> titles{QVariant(), QString(""), QStringLiteral("a"), QStringLiteral("A")};
  // 12.345 is beyond cents: its groups are summed decimally.
  const QList<QVariant> amounts{
      QVariant(), QVariant::fromValue(kvp::Decimal(-250).multiplyingByPowerOf10(-2)),
      QVariant::fromValue(kvp::Decimal(1)),
      QVariant::fromValue(kvp::Decimal(12345).multiplyingByPowerOf10(-3))};
  // Each combination of two folder choices, four titles and four amounts occurs once: 2 * 4 * 4 =
  // 32. Item 13, for instance, has the folder, the title "a" and the amount -2.5. The grouped
  // fetch gets eight groups of four, each holding all four amounts, so each sum of both signs is
  // 10.845.
  for (int i = 0; i < 32; ++i) {
    kvp::ManagedObject* item =
        opened.context->insertNewObjectForEntityForName(QStringLiteral("Item"));
    if (i % 2) item->setRelatedObject(QStringLiteral("folder"), folder);
    item->setValueForKey(titles[(i / 2) % titles.size()], QStringLiteral("title"));
    item->setValueForKey(amounts[(i / 8) % amounts.size()], QStringLiteral("amount"));
  }
  kvp::FetchRequest plain(opened.context->entityForName(QStringLiteral("Item")));
  plain.setResultType(kvp::FetchRequest::ResultType::Dictionaries);
  plain.setPropertiesToFetch(
      {QStringLiteral("title"), QStringLiteral("folder"), QStringLiteral("amount")});
  const kvp::FetchRequest grouped = groupedRequest(*opened.context);

  // Runs one request both ways and compares the answers row by row. The keys must be given in the
  // order of the request, since the columns are expected in that order.
  auto check = [&](const kvp::FetchRequest& request, const QStringList& keys, const char* what) {
    SCOPED_TRACE(what);
    kvp::StoreError error;
    const auto dictionaries = opened.context->executeFetchRequestForDictionaries(request, &error);
    ASSERT_TRUE(dictionaries.has_value()) << error.localizedDescription().toStdString();
    const auto rows = opened.context->executeFetchRequestForRows(request, &error);
    ASSERT_TRUE(rows.has_value()) << error.localizedDescription().toStdString();
    EXPECT_EQ(rows->keys(), keys);
    ASSERT_EQ(rows->size(), dictionaries->size());
    // An unknown key answers column -1, and asking a row for column -1 below gives an invalid
    // value instead of reading out of range.
    EXPECT_EQ(rows->column(QStringLiteral("nothing")), -1);
    // Both flags must end up true: without a missing entry and a present one among the rows, the
    // comparison would leave one of the two cases untested.
    bool sawNull = false, sawValue = false;
    for (qsizetype row = 0; row < rows->size(); ++row) {
      const QVariantMap& dictionary = (*dictionaries)[row];
      EXPECT_EQ(rows->dictionary(row), dictionary) << "row " << row;
      for (const QString& key : keys) {
        const QVariant& value = rows->value(row, rows->column(key));
        // Validity is checked apart from the text, because cell() writes an invalid value and a
        // null one alike.
        EXPECT_EQ(value.isValid(), dictionary.contains(key)) << key.toStdString();
        EXPECT_EQ(cell(value), cell(dictionary.value(key))) << key.toStdString();
        (value.isValid() ? sawValue : sawNull) = true;
      }
      EXPECT_FALSE(rows->value(row, -1).isValid());
    }
    EXPECT_TRUE(sawNull);
    EXPECT_TRUE(sawValue);
  };
  const QStringList plainKeys{QStringLiteral("title"), QStringLiteral("folder"),
                              QStringLiteral("amount")};
  const QStringList groupedKeys{QStringLiteral("folder"),     QStringLiteral("title"),
                                QStringLiteral("ratio"),      QStringLiteral("count"),
                                QStringLiteral("countBelow"), QStringLiteral("sumBelow"),
                                QStringLiteral("sumAbove"),   QStringLiteral("sum")};
  check(plain, plainKeys, "unsaved, plain");
  check(grouped, groupedKeys, "unsaved, grouped");
  // Saving is the only difference between the two pairs of checks: before it the rows are answered
  // from the unsaved objects, after it from the stored ones.
  ASSERT_TRUE(opened.context->save());
  check(plain, plainKeys, "stored, plain");
  check(grouped, groupedKeys, "stored, grouped");
}

// The key path "self" answers each row's own object ID, of the row's entity, as the objects
// have it: from the store's statement and, while unsaved changes count, from the objects alike.
// A fetch whose rows may be of several kinds refuses it.
TEST_F(CryptStoreGroupedSumsTest, SelfAnswersEachRowsOwnObjectID) {
  OpenedStore opened = openTest(kPassword);
  ASSERT_TRUE(opened);
  kvp::ManagedObjectContext& context = *opened.context;
  // Makes four objects of each kind: Note for 0, 3, 6 and 9, Task for 1, 4, 7 and 10, UrgentTask
  // for the rest. The number in the title makes it unique, so a title tells which object a row
  // belongs to.
  for (int i = 0; i < 12; ++i) {
    const QString kind =
        i % 3 == 0 ? QStringLiteral("Note") : (i % 3 == 1 ? QStringLiteral("Task") : "UrgentTask");
    context.insertNewObjectForEntityForName(kind)->setValueForKey(
        QStringLiteral("%1 %2").arg(kind).arg(i), QStringLiteral("title"));
  }
  ASSERT_TRUE(context.save());
  // Returns an empty optional when the fetch is refused, which the calls below test for. The
  // properties are named in the order self, title, and the column numbers 0 and 1 used afterwards
  // depend on that.
  auto rowsOf = [&](const QString& entity, bool subentities, bool pending) {
    kvp::FetchRequest request(context.entityForName(entity));
    request.setIncludesSubentities(subentities);
    request.setIncludesPendingChanges(pending);
    request.setResultType(kvp::FetchRequest::ResultType::Dictionaries);
    request.setPropertiesToFetch({QStringLiteral("self"), QStringLiteral("title")});
    kvp::StoreError error;
    return context.executeFetchRequestForRows(request, &error);
  };
  // Each row's title is that of the object its ID names, and each object comes once.
  auto expectOwnIDs = [&](const std::optional<kvp::DictionaryRows>& rows, const QString& entity,
                          qsizetype count, const std::string& where) {
    ASSERT_TRUE(rows) << where;
    ASSERT_EQ(rows->size(), count) << where;
    // Collects the objects the IDs lead to. Two rows with the same ID would leave the set smaller
    // than the count of rows.
    QSet<kvp::ManagedObject*> seen;
    for (qsizetype row = 0; row < rows->size(); ++row) {
      const QVariant& id = rows->value(row, 0);
      // Asserted before the value is taken, since QVariant hands out a default-constructed ID when
      // it holds another type that does not convert.
      ASSERT_EQ(id.metaType(), QMetaType::fromType<kvp::ObjectID>()) << where;
      kvp::ManagedObject* object = context.objectWithID(id.value<kvp::ObjectID>());
      ASSERT_TRUE(object) << where;
      EXPECT_EQ(object->entity()->name(), entity) << where;
      EXPECT_EQ(object->valueForKey(QStringLiteral("title")), rows->value(row, 1)) << where;
      seen.insert(object);
    }
    EXPECT_EQ(seen.size(), count) << where;
  };
  expectOwnIDs(rowsOf(QStringLiteral("Note"), true, false), QStringLiteral("Note"), 4, "notes");
  // Without subentities the four urgent tasks are left out and the rows are of one kind, so self
  // is answered. The same entity with its subentities is refused just below.
  expectOwnIDs(rowsOf(QStringLiteral("Task"), false, false), QStringLiteral("Task"), 4,
               "tasks alone");
  EXPECT_FALSE(rowsOf(QStringLiteral("Task"), true, false)) << "tasks and urgent tasks";
  EXPECT_FALSE(rowsOf(QStringLiteral("Item"), true, false)) << "every kind";
  // Unsaved: the rows come from the objects, with the same IDs.
  kvp::FetchRequest notes(context.entityForName(QStringLiteral("Note")));
  const auto objects = context.executeFetchRequest(notes);
  ASSERT_TRUE(objects && !objects->isEmpty());
  // The new title is not saved, so the row must carry "renamed" to agree with the object. A row
  // read from the file would still have the old title and fail the comparison.
  objects->first()->setValueForKey(QStringLiteral("renamed"), QStringLiteral("title"));
  expectOwnIDs(rowsOf(QStringLiteral("Note"), true, true), QStringLiteral("Note"), 4,
               "unsaved notes");
}
