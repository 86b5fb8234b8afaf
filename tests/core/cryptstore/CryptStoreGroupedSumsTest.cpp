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

const QString kPassword = QStringLiteral("secret");

using Aggregate = kvp::FetchRequest::Aggregate;

class CryptStoreGroupedSumsTest : public StoreFixture {
 protected:
  static kvp::FetchRequest groupedRequest(kvp::ManagedObjectContext& context) {
    kvp::FetchRequest request(context.entityForName(QStringLiteral("Item")));
    request.setResultType(kvp::FetchRequest::ResultType::Dictionaries);
    request.setPropertiesToGroupBy(
        {QStringLiteral("folder"), QStringLiteral("title"), QStringLiteral("ratio")});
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

QString cell(const QVariant& value) {
  if (!value.isValid() || value.isNull()) return QStringLiteral("<null>");
  if (value.metaType() == QMetaType::fromType<kvp::ObjectID>())
    return QString::number(value.value<kvp::ObjectID>().referenceObject());
  if (value.metaType() == QMetaType::fromType<kvp::Decimal>())
    return value.value<kvp::Decimal>().toString();
  if (value.metaType() == QMetaType::fromType<double>()) return QString::number(value.toDouble());
  return value.toString();
}

}  // namespace

TEST_F(CryptStoreGroupedSumsTest, GroupsAndOrderAreThoseOfTheGroupedStatement) {
  {
    OpenedStore opened = openTest(kPassword);
    ASSERT_TRUE(opened);
    QList<kvp::ManagedObject*> folders{nullptr};
    for (const char* name : {"A", "B"}) {
      kvp::ManagedObject* folder =
          opened.context->insertNewObjectForEntityForName(QStringLiteral("Folder"));
      folder->setValueForKey(QString::fromLatin1(name), QStringLiteral("name"));
      folders << folder;
    }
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
    std::mt19937 random(41);
    for (int i = 0; i < 600; ++i) {
      kvp::ManagedObject* item =
          opened.context->insertNewObjectForEntityForName(entities[int(random() % 3)]);
      item->setRelatedObject(QStringLiteral("folder"), folders[int(random() % 3)]);
      item->setValueForKey(titles[int(random() % titles.size())], QStringLiteral("title"));
      item->setValueForKey(ratios[int(random() % ratios.size())], QStringLiteral("ratio"));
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
    CryptStoreStatement statement = connection.prepare(QStringLiteral(
        "SELECT RFOLDER, ZTITLE, ZRATIO, COUNT(*), COUNT(CASE WHEN ZAMOUNT < 0 THEN 1 END), "
        "SUM(CASE WHEN ZAMOUNT < 0 THEN CAST(ROUND(ZAMOUNT * 100) AS INTEGER) END), "
        "SUM(CASE WHEN ZAMOUNT > 0 THEN CAST(ROUND(ZAMOUNT * 100) AS INTEGER) END), "
        "SUM(CAST(ROUND(ZAMOUNT * 100) AS INTEGER)) FROM TE_ITEM GROUP BY RFOLDER, ZTITLE, "
        "ZRATIO;"));
    ASSERT_TRUE(statement.isValid());
    auto text = [&](int column) {
      return statement.isNull(column) ? QStringLiteral("<null>") : statement.columnText(column);
    };
    auto cents = [&](int column) {
      return kvp::Decimal(static_cast<long long>(statement.columnInt64(column)))
          .multiplyingByPowerOf10(-2)
          .toString();
    };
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
  ASSERT_GE(expected.size(), 60);

  OpenedStore opened = openTest(kPassword);
  ASSERT_TRUE(opened);
  kvp::StoreError error;
  const auto rows =
      opened.context->executeFetchRequestForDictionaries(groupedRequest(*opened.context), &error);
  ASSERT_TRUE(rows.has_value()) << error.localizedDescription().toStdString();
  QStringList fetched;
  for (const QVariantMap& row : *rows)
    fetched << QStringList{cell(row.value("folder")),     cell(row.value("title")),
                           cell(row.value("ratio")),      cell(row.value("count")),
                           cell(row.value("countBelow")), cell(row.value("sumBelow")),
                           cell(row.value("sumAbove")),   cell(row.value("sum"))}
                   .join(QLatin1Char('|'));
  EXPECT_EQ(fetched, expected);
}

// A group's sum beyond the 64-bit integers fails the fetch, as the grouped statement fails,
// instead of answering a wrapped-around sum.
TEST_F(CryptStoreGroupedSumsTest, ASumBeyondTheIntegersFailsTheFetch) {
  {
    OpenedStore opened = openTest(kPassword);
    ASSERT_TRUE(opened);
    for (int i = 0; i < 2; ++i) {
      kvp::ManagedObject* item =
          opened.context->insertNewObjectForEntityForName(QStringLiteral("Item"));
      item->setValueForKey(QStringLiteral("huge"), QStringLiteral("title"));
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
  CryptStoreConnection connection;
  ASSERT_TRUE(connection.open(path(QStringLiteral("values.sqlite")), QString()));
  ASSERT_TRUE(connection.execute(QStringLiteral("CREATE TABLE t (k INTEGER, a DECIMAL);")));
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
  const QList<qint64> integers{0, 7, -7, 45035996273704, -45035996273704};
  int key = 0;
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
      if (amount.isValid()) s.bindDouble(2, amount.toDouble());
    });
  for (const qint64 integer : integers)
    insert([integer](CryptStoreStatement& s) { s.bindInt64(2, integer); });

  using Value = CryptStoreRowGrouper::Value;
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
  const QString beyond = QStringLiteral("a IS NOT NULL AND ABS(a * 100 - ROUND(a * 100)) > 1e-7");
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
  CryptStoreStatement statement = connection.prepare(
      QStringLiteral("SELECT k, a, %1 FROM t ORDER BY k;").arg(expressions.join(',')));
  ASSERT_TRUE(statement.isValid());
  // One group per row: the group's sums are the row's values.
  CryptStoreRowGrouper grouper(1, 1, values);
  int rows = 0;
  while (statement.next()) {
    bool isNew = false;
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
  CryptStoreStatement declined =
      connection.prepare(QStringLiteral("SELECT k, a FROM t WHERE k >= 1000;"));
  int declinedRows = 0;
  while (declined.next()) {
    bool isNew = true;
    EXPECT_EQ(grouper.add(declined, &isNew), CryptStoreRowGrouper::kNotNumeric)
        << declined.columnText(1).toStdString();
    EXPECT_FALSE(isNew);
    ++declinedRows;
  }
  EXPECT_EQ(declinedRows, 6);
  EXPECT_EQ(grouper.size(), rows);
}

// A text amount written behind the store's back: the fetch still answers the grouped
// statement's counts and sums (SQLite sums that fetch itself).
TEST_F(CryptStoreGroupedSumsTest, ATextAmountIsSummedAsTheGroupedStatementSumsIt) {
  {
    OpenedStore opened = openTest(kPassword);
    ASSERT_TRUE(opened);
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
