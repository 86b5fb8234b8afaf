// Grouped sums of a dictionary fetch are summed in memory instead of by SQLite's GROUP BY: the
// same groups, in the same order, with the same counts and sums as the plain grouped statement
// gives on the same file, whatever the keys (nulls, empty and case-different texts, bytes beyond
// ASCII, integral and fractional reals, missing relationships).

#include "StoreFixture.h"

#include "Decimal.h"
#include "DecimalSupport.h"
#include "FetchRequest.h"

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
