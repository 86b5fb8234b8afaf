// The analysers' grouped store path against the line-by-line object path (the reference), over
// seeded databases: equal groups (counts and exact sums), equal chart values, and unsaved edits
// counted like saved ones.
#include "AnalysesTestSupport.h"

#include "KvCDDayBalance.h"
#include "KvCIncomeAnalyser.h"
#include "KvCIncomeExpensesAnalyser.h"
#include "KvCProfitLossAnalyser.h"
#include "KvCStoredDayBalanceReach.h"

#include "FetchRequest.h"

#include <map>
#include <random>

namespace analysestest {
namespace {

using Canonical = std::map<QString, std::pair<qint64, QString>>;

// No object gives a dash and an object without a key name a question mark, so the two cases cannot
// be mistaken for each other in the joined key.
QString nameOf(kvp::ManagedObject* object) {
  if (!object) return QStringLiteral("-");
  return KvCExpensesAnalyser::keyName(object).value_or(QStringLiteral("?"));
}

// Brings group lists into a form where order and splitting no longer matter: groups that agree in
// every field of the key are added together, so counts 2 and 1 with sums -10 and -2.5 become one
// entry of 3 and -12.5. Objects enter by name, so objects of one kind need different names in a
// test, or their groups would merge unseen.
Canonical canonical(const QList<KvCAnalyserLineGroup>& groups) {
  std::map<QString, std::pair<qint64, kvp::Decimal>> exact;
  for (const KvCAnalyserLineGroup& g : groups) {
    const QString key = QStringList{g.date.toString(Qt::ISODate),
                                    nameOf(g.account),
                                    nameOf(g.category),
                                    nameOf(g.transfer_contact),
                                    nameOf(g.transferAccount),
                                    g.transferText,
                                    g.tags,
                                    g.type,
                                    g.currency,
                                    g.originalCurrency,
                                    g.isCircaAmount ? "~" : "="}
                            .join(QLatin1Char('|'));
    auto& slot = exact[key];
    slot.first += g.count;
    slot.second = slot.second.adding(g.sum);
  }
  Canonical result;
  for (const auto& [key, value] : exact) result[key] = {value.first, value.second.toString()};
  return result;
}

// The shape goes in front of the cells, so charts of different size can't compare equal, and a
// missing chart gives an empty list. A result longer than two therefore means that the chart has
// at least one cell.
QList<float> values(KvCChartDataMatrixInterface* chart) {
  QList<float> result;
  if (!chart) return result;
  result << float(chart->rows()) << float(chart->columns());
  for (qint64 r = 0; r < chart->rows(); ++r)
    for (qint64 c = 0; c < chart->columns(); ++c) result << chart->floatValueAtRowColumn(r, c);
  return result;
}

class AggregateGroups : public AnalysesFixture {
 protected:
  // Three accounts (one in dollars), a category tree, contacts, tags, transfer texts, splits
  // (some of them transfers, some beyond cents), transfers and inactive entries, one in a
  // hundred beyond cents.
  void seed(unsigned seedValue) {
    // One seed yields the same data on every run of a build. The arguments of one call may be
    // evaluated in a different order elsewhere, so the data may differ between compilers.
    std::mt19937 random(seedValue);
    accountsList = {newAccount("A", "EUR", "100"), newAccount("B", "EUR"),
                    newAccount("C", "USD", "50")};
    food = category("Food");
    KvCDCategory* restaurants = category("Restaurants", food);
    KvCDCategory* lunch = category("Lunch", restaurants);
    const QList<KvCDCategory*> categories{
        nullptr, food, restaurants, lunch, category("Rent"), category("Salary")};
    // Doubled empty choices weight the draw: about half of the transactions stay without contact
    // and about a third without tags. The transfer texts include spellings that differ by case
    // alone, which both paths have to treat alike.
    const QList<KvCDContact*> contacts{nullptr, nullptr, contact("Shop"), contact("Bakery")};
    const QStringList tags{"", "", "trip", "Trip work", "work", "\"long trip\""};
    const QStringList texts{"", "Market", "market", "MARKET", "Rent Co"};
    // From -30000 to 10000 cents, so about three in four amounts are negative. The cast keeps the
    // subtraction out of unsigned arithmetic.
    auto amount = [&]() { return cents(qint64(random() % 40001) - 30000); };
    for (int i = 0; i < 220; ++i) {
      KvCDAccount* account = accountsList[random() % 3];
      KvCDEntry* e = tm->addNewTransactionWithDateAmountToAccount(
          day(2026, 1, 1).addDays(random() % 200), amount(), account);
      tm->changeCategoryToForTransaction(categories[random() % categories.size()], e);
      if (KvCDContact* who = contacts[random() % contacts.size()])
        tm->changeTransferContactForEntry(who, e);
      tm->changeTagsForTransaction(tags[random() % tags.size()], e);
      tm->changeTransferTextForEntry(texts[random() % texts.size()], e);
      // Zero makes a transfer, one and two give splits, three an inactive entry, and the remaining
      // six in ten stay plain.
      const unsigned kind = random() % 10;
      KvErrorPtr error;
      if (kind == 0) {
        // The step of one or two, taken modulo three, never lands on the entry's own account: from
        // index 2 it gives 0 or 1.
        tm->transferEntryToAccountError(
            e, accountsList[(random() % 2 + 1 + accountsList.indexOf(account)) % 3], &error);
      } else if (kind == 1 || kind == 2) {
        // One to three splits, each with its own chance of a category, contact, tags or transfer,
        // so the lines of one transaction can fall into different groups.
        for (unsigned n = random() % 3 + 1; n > 0; --n) {
          KvCDSplitEntry* s = split(e, cents(qint64(random() % 5000)));
          if (random() % 2)
            tm->changeCategoryToForTransaction(categories[random() % categories.size()], s);
          if (random() % 3 == 0)
            tm->changeTransferContactForEntry(contacts[random() % contacts.size()], s);
          if (random() % 3 == 0) tm->changeTagsForSplit(tags[random() % tags.size()], s);
          // Beyond cents: the remainder too.
          if (random() % 9 == 0) tm->changeAmountToForSplit(dec("0.125"), s);
          if (random() % 5 == 0)
            tm->transferEntryToAccountError(
                s, accountsList[(accountsList.indexOf(account) + 1) % 3], &error);
        }
      } else if (kind == 3) {
        tm->changeActiveStateToForTransaction(false, e);
      }
      // Entries 7, 107 and 207. The amount is set last and directly on the entry, so it may also
      // hit a transaction that has splits or a transfer by then.
      if (i % 100 == 7) e->setAmount(dec("-12.345"));
    }
  }
  // January to July takes in every seeded day, so a variant that leaves the range alone sees the
  // whole data. The two options passed in are set before a variant's own changes.
  KvCDChart* settings(qint64 transferOption, qint64 resultMode) {
    KvCDChart* c = chart(day(2026, 1, 1), day(2026, 7, 31), 2, resultMode);
    c->setTransfer_entry_option(transferOption);
    return c;
  }
  // The order matters: variants pick accounts by index, and index 2 is the one in dollars.
  QList<KvCDAccount*> accountsList;
  KvCDCategory* food = nullptr;
};

// One chart configuration. The changes are a plain function pointer, so the lambdas in the table
// can't capture; food and the accounts, which exist only after seeding, come in as parameters.
struct Variant {
  const char* name;
  qint64 transferOption;
  qint64 resultMode;
  void (*apply)(KvCDChart*, KvCDCategory* food, const QList<KvCDAccount*>& accounts);
};

const Variant variants[] = {
    {"plain", 0, 1, [](KvCDChart*, KvCDCategory*, const QList<KvCDAccount*>&) {}},
    {"no transfers", 1, 0, [](KvCDChart*, KvCDCategory*, const QList<KvCDAccount*>&) {}},
    {"outside transfers", 2, 2, [](KvCDChart*, KvCDCategory*, const QList<KvCDAccount*>&) {}},
    {"option 7", 7, 1, [](KvCDChart*, KvCDCategory*, const QList<KvCDAccount*>&) {}},
    {"merged food", 2, 1,
     [](KvCDChart* c, KvCDCategory* food, const QList<KvCDAccount*>&) {
       c->setUse_categories(true);
       c->setCategories({food});
       // Lunch lies below Restaurants and that below Food, so merging has to climb two levels to
       // reach the chosen category.
       c->setIs_merge_subcategories(true);
       c->setIs_using_no_category_objects(true);
     }},
    {"all merged", 0, 1,
     [](KvCDChart* c, KvCDCategory*, const QList<KvCDAccount*>&) {
       c->setUse_categories(true);
       c->setIs_all_categories(true);
       c->setIs_merge_subcategories(true);
     }},
    {"tags", 0, 2,
     [](KvCDChart* c, KvCDCategory*, const QList<KvCDAccount*>&) {
       c->setUse_tags(true);
       // One seeded tag text holds both the wanted word, in another case, and the unwanted one, so
       // the two conditions meet on the same transactions.
       c->setTags(QStringLiteral("trip"));
       c->setTags_negative(QStringLiteral("work"));
     }},
    {"all contacts", 0, 2,
     [](KvCDChart* c, KvCDCategory*, const QList<KvCDAccount*>&) {
       c->setUse_contacts(true);
       c->setIs_all_contacts(true);
     }},
    {"in dollars", 2, 0,
     [](KvCDChart* c, KvCDCategory*, const QList<KvCDAccount*>&) {
       c->setCurrency(QStringLiteral("USD"));
     }},
    {"no currency", 0, 0,
     [](KvCDChart* c, KvCDCategory*, const QList<KvCDAccount*>&) { c->setCurrency(QString()); }},
    // A range inside the data: the statements keep their filter on days and accounts.
    {"spring only", 0, 1,
     [](KvCDChart* c, KvCDCategory*, const QList<KvCDAccount*>&) {
       c->setStart_date(KvHelper::helper()->getFirstDayTimeOfDay(day(2026, 3, 1)));
       c->setEnd_date(KvHelper::helper()->getLastDayTimeOfDay(day(2026, 4, 30)));
     }},
    // Some of the accounts: transfers to the others count as outside ones.
    {"two accounts", 2, 0,
     [](KvCDChart* c, KvCDCategory*, const QList<KvCDAccount*>& accounts) {
       c->setIs_auto_active_accounts(false);
       c->setAccounts({accounts[0], accounts[2]});
     }},
    {"spring only, no currency", 2, 1,
     [](KvCDChart* c, KvCDCategory*, const QList<KvCDAccount*>&) {
       c->setCurrency(QString());
       c->setStart_date(KvHelper::helper()->getFirstDayTimeOfDay(day(2026, 3, 1)));
       c->setEnd_date(KvHelper::helper()->getLastDayTimeOfDay(day(2026, 4, 30)));
     }},
};

class AggregateGroupsSeeds : public AggregateGroups,
                             public testing::WithParamInterface<unsigned> {};

// Asks three analysers the same question twice for each variant: once through grouped statements,
// once through the individual lines, which are then grouped in memory. With thirteen variants that
// makes 39 comparisons per seed.
TEST_P(AggregateGroupsSeeds, StoreGroupsEqualTheLinesOfTheObjectPath) {
  {
    const unsigned seedValue = GetParam();
    seed(seedValue);
    save();
    for (const Variant& variant : variants) {
      KvCDChart* c = settings(variant.transferOption, variant.resultMode);
      variant.apply(c, food, accountsList);
      // The chart was changed just now, so it is saved before the analysers ask the store. With an
      // unsaved transaction pending the grouped path declines, as a later test shows, and the
      // assertion on it would fail.
      save();
      const std::shared_ptr<KvCExpensesAnalyser> analysers[] = {
          manager->addExpensesAnalyserForAnalyserObject(c, &user),
          manager->addIncomeAnalyserForAnalyserObject(c, &user),
          manager->addProfitLossAnalyserForAnalyserObject(c, &user)};
      for (const auto& analyser : analysers) {
        const auto& analyserObject = *analyser;
        const std::string where =
            std::to_string(seedValue) + " " + variant.name + " " + typeid(analyserObject).name();
        QDateTime start, end;
        ASSERT_TRUE(analyser->mainRange(&start, &end));
        QList<KvCAnalyserLineGroup> groups;
        ASSERT_TRUE(analyser->aggregateGroupsWithStartDateEndDate(start, end, &groups)) << where;
        QList<KvCAnalyserEntryWrapper> lines = analyser->relevantDataObjects();
        // Two empty results would be equal as well, so each variant has to yield lines.
        EXPECT_FALSE(lines.isEmpty()) << where;
        EXPECT_EQ(canonical(groups), canonical(KvCExpensesAnalyser::groupsOfLines(lines))) << where;
        qint64 count = 0;
        for (const KvCAnalyserLineGroup& g : groups) count += g.count;
        // A line belongs to exactly one group, so the counts have to add up to the number of
        // lines. This is checked against the lines themselves and not against their regrouping.
        EXPECT_EQ(count, lines.size()) << where;
        // The chart columns: grouped sums and line sums give the same decimals.
        const auto fromGroups = analyser->structuredDataFromGroups(&groups, start, end);
        const auto fromLines =
            analyser->structuredDataFromRelevantObjectsOfArray(&lines, start, end);
        ASSERT_TRUE(fromGroups && fromLines) << where;
        ASSERT_EQ(fromGroups->structData.size(), fromLines->structData.size()) << where;
        for (qsizetype k = 0; k < fromGroups->structData.size(); ++k) {
          const auto& g = fromGroups->structData[k];
          const auto& l = fromLines->structData[k];
          // A column may be absent. Both sides have to agree on that before either is read, and a
          // column absent on both has nothing to compare.
          ASSERT_EQ(g.has_value(), l.has_value()) << where << " column " << k;
          if (!g) continue;
          // The loop looks up the keys of the grouped column alone, so without the size check
          // additional keys on the line side would go unseen.
          ASSERT_EQ(g->size(), l->size()) << where;
          for (auto it = g->cbegin(); it != g->cend(); ++it)
            EXPECT_EQ(it.value().toString(), l->value(it.key()).toString())
                << where << " column " << k;
        }
        analyser->removeAnalyserUserObject(&user);
      }
    }
  }
}

// Expenses and income read together (one split statement, each line to the sides it fits) give
// each side exactly the groups it gets alone; so does income and expenses side by side.
TEST_P(AggregateGroupsSeeds, SidesReadTogetherEqualSidesReadAlone) {
  // Reads each side on its own first and then all three in one call. Equal groups mean that
  // sharing a statement neither hands a line to the wrong side nor drops it.
  const unsigned seedValue = GetParam();
  seed(seedValue);
  save();
  for (const Variant& variant : variants) {
    KvCDChart* c = settings(variant.transferOption, variant.resultMode);
    variant.apply(c, food, accountsList);
    save();
    const std::string where = std::to_string(seedValue) + " " + variant.name;
    auto expenses = manager->addExpensesAnalyserForAnalyserObject(c, &user);
    auto income = manager->addIncomeAnalyserForAnalyserObject(c, &user);
    auto profitLoss = manager->addProfitLossAnalyserForAnalyserObject(c, &user);
    QDateTime start, end;
    ASSERT_TRUE(expenses->mainRange(&start, &end));
    QList<KvCAnalyserLineGroup> alone[3], together[3];
    ASSERT_TRUE(expenses->aggregateGroupsWithStartDateEndDate(start, end, &alone[0])) << where;
    ASSERT_TRUE(income->aggregateGroupsWithStartDateEndDate(start, end, &alone[1])) << where;
    ASSERT_TRUE(profitLoss->aggregateGroupsWithStartDateEndDate(start, end, &alone[2])) << where;
    // The call gets raw pointers, so the shared pointers above have to outlive it, and each
    // analyser has a list of its own to fill.
    ASSERT_TRUE(KvCExpensesAnalyser::aggregateGroupsOfAnalysers({{expenses.get(), &together[0]},
                                                                 {income.get(), &together[1]},
                                                                 {profitLoss.get(), &together[2]}},
                                                                start, end))
        << where;
    for (int k = 0; k < 3; ++k) {
      EXPECT_FALSE(alone[k].isEmpty()) << where << " side " << k;
      EXPECT_EQ(canonical(together[k]), canonical(alone[k])) << where << " side " << k;
    }
    // The chart's two sides hold the groups of the two analysers alone.
    auto both = manager->addIncomeExpensesAnalyserForAnalyserObject(c, &user);
    // The combined analyser is updated first, and the assertion then makes sure that both inner
    // analysers exist before their groups are read.
    both->updateAnalyse();
    ASSERT_TRUE(both->internal_expensesAnalyser() && both->internal_incomeAnalyser()) << where;
    EXPECT_EQ(canonical(both->internal_expensesAnalyser()->lineGroups()),
              canonical(expenses->lineGroups()))
        << where;
    EXPECT_EQ(canonical(both->internal_incomeAnalyser()->lineGroups()),
              canonical(income->lineGroups()))
        << where;
    const std::shared_ptr<KvCExpensesAnalyser> used[] = {expenses, income, profitLoss};
    for (const auto& analyser : used) analyser->removeAnalyserUserObject(&user);
    both->removeAnalyserUserObject(&user);
  }
}

INSTANTIATE_TEST_SUITE_P(Seeds, AggregateGroupsSeeds, testing::Values(1u, 2u, 3u));

TEST_F(AggregateGroups, AChartAfterAnUnsavedEditEqualsTheOneAfterSaving) {
  seed(4);
  KvCDChart* c = settings(2, 1);
  save();
  auto saved = manager->addExpensesAnalyserForAnalyserObject(c, &user);
  const QList<float> before = values(saved->chartDataSource());
  ASSERT_GT(before.size(), 2);
  // Larger than any seeded amount, which stop at 300.00, and placed in the chart's range, so the
  // edit has to show in the chart.
  auto* edited = tm->addNewTransactionWithDateAmountToAccount(day(2026, 3, 3), dec("-777.77"),
                                                              accountsList[0]);
  tm->changeCategoryToForTransaction(food, edited);
  auto unsaved = manager->addExpensesAnalyserForAnalyserObject(c, &user);
  QDateTime start, end;
  ASSERT_TRUE(unsaved->mainRange(&start, &end));
  QList<KvCAnalyserLineGroup> none;
  // With a pending change the grouped path reports false, so the chart read next can't rest on it
  // and still has to hold the edit.
  EXPECT_FALSE(unsaved->aggregateGroupsWithStartDateEndDate(start, end, &none));
  const QList<float> withEdit = values(unsaved->chartDataSource());
  EXPECT_NE(withEdit, before);
  save();
  auto after = manager->addExpensesAnalyserForAnalyserObject(c, &user);
  EXPECT_EQ(values(after->chartDataSource()), withEdit);
  // Income and expenses side by side read the same groups.
  auto both = manager->addIncomeExpensesAnalyserForAnalyserObject(c, &user);
  ASSERT_TRUE(both->chartDataSource());
  EXPECT_EQ(
      both->countOfRelevantDataObjects(),
      after->relevantDataObjects().size() +
          manager->addIncomeAnalyserForAnalyserObject(c, &user)->relevantDataObjects().size());
}

// Whether a range and accounts take in every saved day balance (then the statements over entries
// leave their filter out): every account with day balances, and the first and last saved day.
TEST_F(AggregateGroups, StoredDayBalanceReachNeedsEveryAccountAndTheWholeRange) {
  EXPECT_TRUE(KvCStoredDayBalanceReach::ofContext(context()).isCoveredBy({}, day(2026, 1, 1),
                                                                         day(2026, 1, 1)))
      << "an empty store: nothing to leave out";
  seed(5);
  save();
  const KvCStoredDayBalanceReach reach = KvCStoredDayBalanceReach::ofContext(context());
  ASSERT_TRUE(reach.known);
  ASSERT_EQ(reach.accounts.size(), 3);
  const QList<kvp::ManagedObject*> all{accountsList[0], accountsList[1], accountsList[2]};
  const QDateTime first = reach.first, last = reach.last;
  ASSERT_TRUE(first.isValid() && first < last);
  // Coverage is all or nothing. Dropping one account or cutting one day at either end is enough to
  // lose it, a range wider by nine days keeps it, and invalid dates cover nothing.
  const struct {
    const char* name;
    QList<kvp::ManagedObject*> accounts;
    QDateTime start, end;
    bool covered;
  } cases[] = {
      {"everything", all, first, last, true},
      {"wider range", all, first.addDays(-9), last.addDays(9), true},
      {"one account missing", {accountsList[0], accountsList[2]}, first, last, false},
      {"starts a day late", all, first.addDays(1), last, false},
      {"ends a day early", all, first, last.addDays(-1), false},
      {"no range", all, QDateTime(), QDateTime(), false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(reach.isCoveredBy(c.accounts, c.start, c.end), c.covered) << c.name;
  // Day balances not saved yet are not in the store's reach.
  tm->addNewTransactionWithDateAmountToAccount(last.addDays(30), dec("-1"), accountsList[1]);
  // If pending day balances counted, the last day would now be 30 days later.
  EXPECT_EQ(KvCStoredDayBalanceReach::ofContext(context()).last, last);
  EXPECT_EQ(KvCStoredDayBalanceReach::ofContext(context()).first, first);
  // A saved day balance without date: no range takes it in.
  save();
  kvp::FetchRequest request;
  request.setEntityName(QStringLiteral("DayBalance"));
  const auto balances = context()->executeFetchRequest(request);
  ASSERT_TRUE(balances && !balances->isEmpty());
  dynamic_cast<KvCDDayBalance*>(balances->at(1))->setDate(QDateTime());
  save();
  const KvCStoredDayBalanceReach undated = KvCStoredDayBalanceReach::ofContext(context());
  EXPECT_FALSE(undated.known);
  // This range reaches 99 days past the old end, well beyond the transaction saved 30 days after
  // it, so the missing date is the sole reason left for the refusal.
  EXPECT_FALSE(undated.isCoveredBy(all, first.addDays(-9), last.addDays(99)));
}

// Transactions with splits are summed into the grouped rows and taken out again by the fields
// the splits statement gives, when their amounts are whole cents; a transaction beyond cents
// leaves them out in the statement instead. Either way the groups are the object path's: twins
// without splits share their rows (the row keeps the twin), on both sides, in a foreign account
// (rows keyed by amount) and at home.
TEST_F(AggregateGroups, SplitTransactionsLeaveTheGroupedRowsTheyShare) {
  seed(5);
  // Writes two transactions alike in day, amount, category and tag, then splits the second. For
  // -50.00 with a split of 20.00 the first remains a line of -50.00, while the second turns into
  // -20.00 and a remainder of -30.00. No seeded entry carries this tag, so the twins share rows
  // with each other alone.
  auto addTwins = [&](KvCDAccount* account, int dayOffset, const char* amount,
                      const char* splitAmount) {
    for (int twin = 0; twin < 2; ++twin) {
      KvCDEntry* e = tm->addNewTransactionWithDateAmountToAccount(
          day(2026, 2, 1).addDays(dayOffset), dec(amount), account);
      tm->changeCategoryToForTransaction(food, e);
      tm->changeTagsForTransaction(QStringLiteral("twin"), e);
      if (twin == 1) split(e, splitAmount);
    }
  };
  // Compares both sides, read together, with their own lines. It builds a new chart each time, so
  // it can be called again after more transactions have been saved.
  auto expectObjectPath = [&](const std::string& when) {
    for (const Variant& variant : variants) {
      // Two variants are enough here: one leaves the chart's currency as it is, the other sets
      // dollars, which makes the euro accounts foreign.
      if (std::string(variant.name) != "plain" && std::string(variant.name) != "in dollars")
        continue;
      KvCDChart* c = settings(variant.transferOption, variant.resultMode);
      variant.apply(c, food, accountsList);
      save();
      auto expenses = manager->addExpensesAnalyserForAnalyserObject(c, &user);
      auto income = manager->addIncomeAnalyserForAnalyserObject(c, &user);
      QDateTime start, end;
      ASSERT_TRUE(expenses->mainRange(&start, &end));
      QList<KvCAnalyserLineGroup> groups[2];
      ASSERT_TRUE(KvCExpensesAnalyser::aggregateGroupsOfAnalysers(
          {{expenses.get(), &groups[0]}, {income.get(), &groups[1]}}, start, end));
      const std::shared_ptr<KvCExpensesAnalyser> sides[] = {expenses, income};
      for (int k = 0; k < 2; ++k) {
        const std::string where = when + " " + variant.name + " side " + std::to_string(k);
        const QList<KvCAnalyserLineGroup> lines =
            KvCExpensesAnalyser::groupsOfLines(sides[k]->relevantDataObjects());
        EXPECT_FALSE(lines.isEmpty()) << where;
        EXPECT_EQ(canonical(groups[k]), canonical(lines)) << where;
      }
      expenses->removeAnalyserUserObject(&user);
      income->removeAnalyserUserObject(&user);
    }
  };
  for (KvCDAccount* account : accountsList) {
    // An expense pair and an income pair on different days for each account; the second leaves
    // 80.10 - 30.05 = 50.05 as the remainder.
    addTwins(account, 0, "-50.00", "20.00");
    addTwins(account, 1, "80.10", "30.05");
  }
  save();
  expectObjectPath("whole cents");
  // One transaction with splits beyond cents: the statement leaves them out itself.
  addTwins(accountsList[0], 2, "-40.005", "10.00");
  addTwins(accountsList[2], 3, "7.125", "1.00");
  save();
  expectObjectPath("beyond cents");
}

// Inactive transactions with splits leave no line, whether the statements filter on days and
// accounts (a range inside the data) or read every split and its entry's flag (the whole range).
TEST_F(AggregateGroups, InactiveTransactionsWithSplitsLeaveNoLine) {
  seed(9);
  QList<KvCDEntry*> inactive;
  for (KvCDAccount* account : accountsList)
    for (int n = 0; n < 3; ++n) {
      // The three days are 10 March, 30 March and 19 April, which lie in the whole range and in
      // the spring one alike. The middle one is an income of 91.17, the other two are expenses of
      // 93.19.
      KvCDEntry* e = tm->addNewTransactionWithDateAmountToAccount(
          day(2026, 3, 10).addDays(n * 20), dec(n % 2 ? "91.17" : "-93.19"), account);
      tm->changeCategoryToForTransaction(food, e);
      // Tagged apart: each split a group of its own.
      tm->changeTagsForSplit(QStringLiteral("first"), split(e, "13.11"));
      // After both splits the remainder is 93.19 - 13.11 - 17.13 = 62.95 for an expense and 91.17
      // - 13.11 - 17.13 = 60.93 for an income. These are among the amounts searched for further
      // down.
      tm->changeTagsForSplit(QStringLiteral("second"), split(e, "17.13"));
      // The flag is set on the entry after its splits exist, so it has to hold back the split
      // lines as well as the remainder.
      tm->changeActiveStateToForTransaction(false, e);
      inactive << e;
    }
  save();
  for (const Variant& variant : variants) {
    const std::string name = variant.name;
    if (name != "plain" && name != "spring only" && name != "in dollars") continue;
    KvCDChart* c = settings(variant.transferOption, variant.resultMode);
    variant.apply(c, food, accountsList);
    save();
    const std::shared_ptr<KvCExpensesAnalyser> analysers[] = {
        manager->addExpensesAnalyserForAnalyserObject(c, &user),
        manager->addProfitLossAnalyserForAnalyserObject(c, &user)};
    for (const auto& analyser : analysers) {
      QDateTime start, end;
      ASSERT_TRUE(analyser->mainRange(&start, &end));
      QList<KvCAnalyserLineGroup> groups;
      ASSERT_TRUE(analyser->aggregateGroupsWithStartDateEndDate(start, end, &groups)) << name;
      const QList<KvCAnalyserEntryWrapper> lines = analyser->relevantDataObjects();
      // Equality alone would also hold if both paths let inactive lines through, hence the search
      // for their amounts below.
      EXPECT_EQ(canonical(groups), canonical(KvCExpensesAnalyser::groupsOfLines(lines))) << name;
      // No group holds an amount of the inactive ones.
      for (const KvCAnalyserLineGroup& g : groups)
        for (const char* amount : {"-13.11", "-17.13", "13.11", "17.13", "-62.95", "60.93"})
          EXPECT_NE(g.sum.toString(), QString::fromLatin1(amount)) << name;
      analyser->removeAnalyserUserObject(&user);
    }
  }
  // Active again: their lines come back.
  for (KvCDEntry* e : inactive) tm->changeActiveStateToForTransaction(true, e);
  save();
  KvCDChart* c = settings(0, 1);
  save();
  auto expenses = manager->addExpensesAnalyserForAnalyserObject(c, &user);
  QDateTime start, end;
  ASSERT_TRUE(expenses->mainRange(&start, &end));
  QList<KvCAnalyserLineGroup> groups;
  ASSERT_TRUE(expenses->aggregateGroupsWithStartDateEndDate(start, end, &groups));
  EXPECT_EQ(canonical(groups),
            canonical(KvCExpensesAnalyser::groupsOfLines(expenses->relevantDataObjects())));
  // The day, account and tag set this split apart from the others, so its group holds the split
  // alone and its sum is exactly -13.11. Finding it shows that the earlier search looked for an
  // amount that really appears once the entry is active.
  bool found = false;
  for (const KvCAnalyserLineGroup& g : groups)
    if (g.sum.toString() == QStringLiteral("-13.11")) found = true;
  EXPECT_TRUE(found);
  expenses->removeAnalyserUserObject(&user);
}

}  // namespace
}  // namespace analysestest
