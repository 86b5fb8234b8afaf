// The dictionary fetch of the store (one SQL statement per request) against the same question
// answered from the objects.
#include "AnalysesTestSupport.h"

#include <map>
#include <random>

namespace analysestest {
namespace {

using GroupSums = std::map<std::pair<qint64, qint64>, std::pair<qint64, QString>>;

// A value that is not an object id, such as the invalid QVariant a row yields for a key it lacks,
// becomes -1. The object side writes the same -1 for an entry without account or category, so such
// groups meet under one key.
qint64 keyOf(const QVariant& value) {
  return value.metaType() == QMetaType::fromType<kvp::ObjectID>()
             ? value.value<kvp::ObjectID>().referenceObject()
             : -1;
}

class AggregateFetch : public AnalysesFixture {
 protected:
  kvp::FetchRequest groupedRequest() const {
    kvp::FetchRequest request;
    request.setEntityName(QStringLiteral("Entry"));
    request.setIncludesSubentities(false);
    // Both date bounds are inclusive. The first test spreads its entries from 1 December 2025 over
    // 420 days, to 24 January 2027 at the latest, so the range can have entries to drop at either
    // end.
    request.setPredicate(kvp::Predicate::withFormat(
        QStringLiteral("is_active == YES AND day_balance.date >= %@ AND day_balance.date <= %@"),
        {QVariant(day(2026, 1, 1, 0)), QVariant(day(2026, 12, 31, 23))}));
    request.setResultType(kvp::FetchRequest::ResultType::Dictionaries);
    request.setPropertiesToGroupBy(
        {QStringLiteral("day_balance.account"), QStringLiteral("category")});
    request.setAggregates(
        {{QStringLiteral("count"), kvp::FetchRequest::Aggregate::Function::Count, QString()},
         {QStringLiteral("sum"), kvp::FetchRequest::Aggregate::Function::Sum,
          QStringLiteral("amount")}});
    return request;
  }
  // A failed fetch is reported by the expectation and then treated as no rows, so the caller's
  // comparison fails too instead of reading an empty optional. Rows are assigned, not added up: if
  // one group came back as two rows, the second would replace the first and the count would fall
  // short of the objects'.
  GroupSums viaDictionaries(const kvp::FetchRequest& request) {
    GroupSums sums;
    kvp::StoreError error;
    const auto rows = context()->executeFetchRequestForDictionaries(request, &error);
    EXPECT_TRUE(rows.has_value());
    for (const QVariantMap& row : rows.value_or(QList<QVariantMap>()))
      sums[{keyOf(row.value("day_balance.account")), keyOf(row.value("category"))}] = {
          row.value("count").value<qint64>(), row.value("sum").value<kvp::Decimal>().toString()};
    return sums;
  }
  // Takes the request by value, since it changes the result type and the caller goes on using the
  // dictionary form. The predicate then picks the entries and the grouping is done here by hand,
  // so the expected result uses none of the summing under test.
  GroupSums viaObjects(kvp::FetchRequest request) {
    request.setResultType(kvp::FetchRequest::ResultType::ManagedObjects);
    std::map<std::pair<qint64, qint64>, std::pair<qint64, kvp::Decimal>> exact;
    for (kvp::ManagedObject* object :
         context()->executeFetchRequest(request).value_or(QList<kvp::ManagedObject*>())) {
      auto* e = dynamic_cast<KvCDEntry*>(object);
      const qint64 account = e->account() ? e->account()->objectID().referenceObject() : -1;
      const qint64 category = e->category() ? e->category()->objectID().referenceObject() : -1;
      auto& slot = exact[{account, category}];
      ++slot.first;
      slot.second = slot.second.adding(e->amount());
    }
    GroupSums sums;
    for (const auto& [key, value] : exact) sums[key] = {value.first, value.second.toString()};
    return sums;
  }
};

TEST_F(AggregateFetch, GroupsCountAndSumExactlyLikeTheObjects) {
  std::mt19937 random(36);
  QList<KvCDAccount*> all{newAccount("A", "EUR"), newAccount("B", "EUR"), newAccount("C", "USD")};
  QList<KvCDCategory*> categories{nullptr, category("Food"), category("Rent")};
  QList<KvCDEntry*> entries;
  for (int i = 0; i < 300; ++i) {
    // The cast to qint64 comes before the subtraction because the generator returns unsigned
    // numbers: a draw of 0 has to become -10000 cents, not wrap round to a huge value. Amounts run
    // from -10000 to 10000 cents.
    KvCDEntry* e = entry(all[random() % 3], day(2025, 12, 1).addDays(random() % 420),
                         cents(qint64(random() % 20001) - 10000));
    tm->changeCategoryToForTransaction(categories[random() % 3], e);
    // Entries 0, 40 and so on to 280 turn inactive, eight in all, which gives the predicate's
    // is_active test something to drop.
    if (i % 40 == 0) tm->changeActiveStateToForTransaction(false, e);
    entries << e;
  }
  // Amounts beyond cents (written around the manager) need decimal addition, and 0.1 + 0.2
  // must not become 0.30000000000000004.
  entries[1]->setAmount(dec("-0.335"));
  entries[2]->setAmount(dec("0.1"));
  entries[3]->setAmount(dec("0.2"));
  save();
  const kvp::FetchRequest request = groupedRequest();
  const GroupSums sql = viaDictionaries(request);
  // Three accounts and three category choices, one of them none, allow nine groups. Asking for six
  // keeps the equality below from passing on nearly empty maps.
  EXPECT_GE(sql.size(), 6u);
  EXPECT_EQ(sql, viaObjects(request));

  // An unsaved edit counts at once, and equally after saving.
  tm->changeAmountToForTransaction(dec("-1234.56"), entries[10]);
  tm->changeCategoryToForTransaction(categories[1], entries[11]);
  // Nothing has been saved since the edits, so this fetch must take pending changes into account.
  // The inequality proves that the edits reached the result, the equality that they reached it
  // correctly.
  const GroupSums unsaved = viaDictionaries(request);
  EXPECT_NE(unsaved, sql);
  EXPECT_EQ(unsaved, viaObjects(request));
  save();
  EXPECT_EQ(viaDictionaries(request), unsaved);
}

// Counts and sums of one sign each, side by side in one request: every group of the objects
// split by the sign of its amounts, from the store as from the unsaved objects.
TEST_F(AggregateFetch, SignedAggregatesSplitEachGroupBySign) {
  using Aggregate = kvp::FetchRequest::Aggregate;
  std::mt19937 random(37);
  QList<KvCDAccount*> all{newAccount("A", "EUR"), newAccount("B", "EUR")};
  QList<KvCDCategory*> categories{nullptr, category("Food"), category("Rent")};
  QList<KvCDEntry*> entries;
  for (int i = 0; i < 200; ++i) {
    // These days end on 27 October 2026 at the latest and no entry is made inactive, so the
    // request's predicate keeps all 200 entries and the groups differ by account, category and
    // sign alone.
    KvCDEntry* e = entry(all[random() % 2], day(2026, 1, 1).addDays(random() % 300),
                         cents(qint64(random() % 20001) - 10000));
    tm->changeCategoryToForTransaction(categories[random() % 3], e);
    entries << e;
  }
  // Zero counts on neither side; amounts beyond cents on both sides need decimal addition.
  entries[0]->setAmount(dec("0"));
  entries[1]->setAmount(dec("-0.335"));
  entries[2]->setAmount(dec("0.1"));
  entries[3]->setAmount(dec("0.2"));
  entries[4]->setAmount(dec("-0.1"));
  entries[5]->setAmount(dec("-0.2"));
  save();
  kvp::FetchRequest request = groupedRequest();
  // Replaces the count and sum of the grouped request. The sign condition belongs to each
  // aggregate and not to the predicate, so a group whose amounts are all above zero still has a
  // row, with nothing on its below side.
  request.setAggregates({{QStringLiteral("countBelow"), Aggregate::Function::Count,
                          QStringLiteral("amount"), Aggregate::Only::BelowZero},
                         {QStringLiteral("sumBelow"), Aggregate::Function::Sum,
                          QStringLiteral("amount"), Aggregate::Only::BelowZero},
                         {QStringLiteral("countAbove"), Aggregate::Function::Count,
                          QStringLiteral("amount"), Aggregate::Only::AboveZero},
                         {QStringLiteral("sumAbove"), Aggregate::Function::Sum,
                          QStringLiteral("amount"), Aggregate::Only::AboveZero}});
  using Signed = std::map<std::pair<qint64, qint64>, QStringList>;
  auto viaRows = [&] {
    Signed sums;
    kvp::StoreError error;
    for (const QVariantMap& row : context()
                                      ->executeFetchRequestForDictionaries(request, &error)
                                      .value_or(QList<QVariantMap>()))
      sums[{keyOf(row.value("day_balance.account")), keyOf(row.value("category"))}] = {
          QString::number(row.value("countBelow").value<qint64>()),
          row.value("sumBelow").value<kvp::Decimal>().toString(),
          QString::number(row.value("countAbove").value<qint64>()),
          row.value("sumAbove").value<kvp::Decimal>().toString()};
    return sums;
  };
  auto viaEntries = [&] {
    kvp::FetchRequest objects = request;
    objects.setResultType(kvp::FetchRequest::ResultType::ManagedObjects);
    std::map<std::pair<qint64, qint64>, std::pair<qint64, kvp::Decimal>> below, above;
    for (kvp::ManagedObject* object :
         context()->executeFetchRequest(objects).value_or(QList<kvp::ManagedObject*>())) {
      auto* e = dynamic_cast<KvCDEntry*>(object);
      const std::pair<qint64, qint64> key{
          e->account() ? e->account()->objectID().referenceObject() : -1,
          e->category() ? e->category()->objectID().referenceObject() : -1};
      // Indexing creates both slots at zero before the sign is looked at. Otherwise a group with
      // zero amounts alone, or with one sign alone, would lack a key that the rows do have. It
      // also lets the loop further down walk one map for both.
      below[key];
      above[key];
      if (e->amount().isZero()) continue;
      auto& slot = e->amount() < kvp::Decimal::zero() ? below[key] : above[key];
      ++slot.first;
      slot.second = slot.second.adding(e->amount());
    }
    Signed sums;
    for (const auto& [key, value] : below)
      sums[key] = {QString::number(value.first), value.second.toString(),
                   QString::number(above[key].first), above[key].second.toString()};
    return sums;
  };
  const Signed stored = viaRows();
  EXPECT_GE(stored.size(), 6u);
  EXPECT_EQ(stored, viaEntries());
  // The random amounts stay within 100.00 either way, so this value is sure to change entry 10's
  // group on the above side.
  tm->changeAmountToForTransaction(dec("1234.56"), entries[10]);
  const Signed unsaved = viaRows();
  EXPECT_NE(unsaved, stored);
  EXPECT_EQ(unsaved, viaEntries());
}

TEST_F(AggregateFetch, RowsThroughToOneKeyPaths) {
  KvCDAccount* a = newAccount("A", "EUR");
  KvCDAccount* b = newAccount("B", "EUR");
  KvErrorPtr error;
  KvCDEntry* moved = entry(a, day(2026, 2, 3), "-10");
  ASSERT_TRUE(tm->transferEntryToAccountError(moved, b, &error));
  entry(a, day(2026, 2, 4), "-2.5");
  save();
  kvp::FetchRequest request;
  request.setEntityName(QStringLiteral("Entry"));
  request.setIncludesSubentities(false);
  request.setPredicate(kvp::Predicate::withFormat(QStringLiteral("day_balance.account == %@"),
                                                  {kvp::Predicate::argument(a)}));
  request.setResultType(kvp::FetchRequest::ResultType::Dictionaries);
  // No grouping here, so each entry gives its own row. A row is keyed by the whole path as
  // written, and a to-one relationship comes back as an object id rather than an object.
  request.setPropertiesToFetch({QStringLiteral("amount"), QStringLiteral("day_balance.date"),
                                QStringLiteral("day_balance.account"), QStringLiteral("category")});
  request.setSortDescriptors({kvp::SortDescriptor(QStringLiteral("amount"))});
  for (int pass = 0; pass < 2; ++pass) {
    kvp::StoreError error;
    const auto rows = context()->executeFetchRequestForDictionaries(request, &error);
    ASSERT_TRUE(rows) << pass << " " << error.localizedDescription().toStdString();
    ASSERT_EQ(rows->size(), 2);
    QList<QVariantMap> sorted = *rows;
    std::sort(sorted.begin(), sorted.end(), [](const QVariantMap& x, const QVariantMap& y) {
      return x.value("amount").value<kvp::Decimal>() < y.value("amount").value<kvp::Decimal>();
    });
    EXPECT_EQ(sorted[0].value("amount").value<kvp::Decimal>(), dec("-10"));
    EXPECT_EQ(sorted[0].value("day_balance.date").toDateTime(), moved->date());
    EXPECT_EQ(sorted[0].value("day_balance.account").value<kvp::ObjectID>(), a->objectID());
    // An entry without category leaves the key out of its row altogether, which is the case keyOf
    // turns into -1.
    EXPECT_FALSE(sorted[1].contains("category"));
    // The second pass answers from memory: an unsaved change is pending.
    b->setTitle(QStringLiteral("B2"));
  }
}

}  // namespace
}  // namespace analysestest
