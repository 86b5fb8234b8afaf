// Budgets follow every change of the entries they sum: the remaining amounts are compared with
// sums computed here from the entries after each kind of change, on a password-protected store.

#include "BudgetTestSupport.h"

#include "KvCDCategory.h"
#include "KvCDDayBalance.h"

#include <QtCore/QSet>

namespace {

using namespace budgettest;

class BudgetFreshnessTest : public BudgetFixture {
 protected:
  void SetUp() override {
    password = QStringLiteral("budget pass 7");
    BudgetFixture::SetUp();
  }

  // The remaining amount of an expenses budget of 300 over `accounts` in June 2026, computed
  // from the active entries of the main context; `category` (when set) filters.
  kvp::Decimal expected(const QList<KvCDAccount*>& accountList, KvCDCategory* category = nullptr) {
    const QSet<KvCDAccount*> wanted(accountList.cbegin(), accountList.cend());
    kvp::Decimal spent = kvp::Decimal::zero();
    for (KvCDEntry* entry : all<KvCDEntry>(QStringLiteral("Entry"))) {
      if (entry->isDeleted() || !entry->is_active()) continue;
      KvCDDayBalance* dayBalance = entry->day_balance();
      if (!dayBalance || !wanted.contains(dayBalance->account())) continue;
      if (dayBalance->date() < day(2026, 6, 1, 0) || dayBalance->date() > day(2026, 6, 30, 23))
        continue;
      if (category && entry->category() != category) continue;
      if (entry->amount() < kvp::Decimal::zero()) spent = spent + entry->amount();
    }
    return dec("300") + spent;
  }
  // Lets the context announce its changes, then waits for the budgets.
  bool settled() {
    QCoreApplication::processEvents();
    return settle();
  }
  KvCDBudget* budgetOver(const QString& name, KvCDAccount* account) {
    KvCDBudget* budget = newBudget(name, 0, "300");
    budget->setIs_auto_active_accounts(false);
    budget->addAccountsObject(account);
    bm->updateBudget(budget);
    return budget;
  }
};

TEST_F(BudgetFreshnessTest, EveryChangeOfAnEntryReachesTheBudgetsItTouches) {
  KvCDAccount* giro = newAccount(QStringLiteral("Giro"), QStringLiteral("EUR"));
  KvCDAccount* cash = newAccount(QStringLiteral("Cash"), QStringLiteral("EUR"));
  auto* food = KvCDCategory::insertNewObjectInContext(context());
  food->setName(QStringLiteral("Food"));
  KvCDBudget* giroBudget = budgetOver(QStringLiteral("Giro"), giro);
  KvCDBudget* cashBudget = budgetOver(QStringLiteral("Cash"), cash);
  KvCDBudget* foodBudget = newBudget(QStringLiteral("Food"), 0, "300");
  bm->changeIsAllCategoriesForAnalyserObject(false, foodBudget);
  bm->changeIsUsingNoCategoryObjectsForAnalyserObject(false, foodBudget);
  bm->addCategoryToAnalyserObject(food, foodBudget);
  ASSERT_TRUE(settled());
  EXPECT_EQ(giroBudget->budget_remaining_amount(), dec("300"));

  auto check = [&](const char* step) {
    SCOPED_TRACE(step);
    ASSERT_TRUE(settled());
    EXPECT_EQ(giroBudget->budget_remaining_amount(), expected({giro}));
    EXPECT_EQ(cashBudget->budget_remaining_amount(), expected({cash}));
    EXPECT_EQ(foodBudget->budget_remaining_amount(), expected({giro, cash}, food));
  };

  // An entry added outside a batch, in the past and in the future of the month.
  KvCDEntry* groceries =
      tm->addNewTransactionWithDateAmountToAccount(day(2026, 6, 10), dec("-92.10"), giro);
  check("added");
  EXPECT_EQ(giroBudget->budget_remaining_amount(), dec("207.90"));
  KvCDEntry* rent =
      tm->addNewTransactionWithDateAmountToAccount(day(2026, 6, 28), dec("-50"), giro);
  check("added in the future");
  ASSERT_TRUE(tm->changeAmountToForTransaction(dec("-60"), rent));
  check("future amount");
  ASSERT_TRUE(tm->changeAmountToForTransaction(dec("-12.34"), groceries));
  check("amount");
  ASSERT_TRUE(tm->changeCategoryToForTransaction(food, groceries));
  check("category");
  ASSERT_TRUE(tm->changeDateToForTransaction(day(2026, 7, 2), rent));
  check("date out of the period");
  ASSERT_TRUE(tm->changeDateToForTransaction(day(2026, 6, 20), rent));
  check("date into the period");
  ASSERT_TRUE(tm->changeActiveStateToForTransaction(false, rent));
  check("inactive in the future");
  ASSERT_TRUE(tm->changeAccountToForEntry(cash, groceries));
  check("account");
  EXPECT_EQ(cashBudget->budget_remaining_amount(), dec("287.66"));

  // A batch of several entries.
  tm->beginBatchImport();
  for (int i = 1; i <= 5; ++i)
    tm->addNewTransactionWithDateAmountToAccount(day(2026, 6, i), dec("-1.01"), cash);
  tm->endBatchImport();
  check("batch");

  // Deletion, then undo and redo of it.
  kvp::UndoManager* undo = context()->undoManager();
  ASSERT_TRUE(tm->deleteTransactionDeleteTransferPartner(groceries, 0));
  check("deleted");
  EXPECT_EQ(foodBudget->budget_remaining_amount(), dec("300"));
  ASSERT_TRUE(undo->canUndo());
  undo->undo();
  check("undone");
  EXPECT_EQ(foodBudget->budget_remaining_amount(), dec("287.66"));
  undo->redo();
  check("redone");

  // The values written at closing are the fresh ones.
  const kvp::Decimal giroBefore = giroBudget->budget_remaining_amount();
  const kvp::Decimal cashBefore = cashBudget->budget_remaining_amount();
  reopen();
  EXPECT_EQ(budgetNamed(QStringLiteral("Giro"))->budget_remaining_amount(), giroBefore);
  EXPECT_EQ(budgetNamed(QStringLiteral("Cash"))->budget_remaining_amount(), cashBefore);
  ASSERT_TRUE(settled());
  KvCDBudget* reopened = budgetNamed(QStringLiteral("Cash"));
  EXPECT_EQ(reopened->budget_remaining_amount(), expected(reopened->accounts()));
  EXPECT_EQ(reopened->budget_remaining_amount(), dec("294.95"));
}

// A batch that spans many turns of the event loop (an import) computes no budget while it runs,
// however often the context announces its changes, and at its end the budgets of every account
// it changed, also of one changed beside the ledger (as an undo or a merge changes objects).
TEST_F(BudgetFreshnessTest, ABatchOverManyTurnsComputesItsBudgetsWhenItEnds) {
  KvCDAccount* giro = newAccount(QStringLiteral("Giro"), QStringLiteral("EUR"));
  KvCDAccount* cash = newAccount(QStringLiteral("Cash"), QStringLiteral("EUR"));
  KvCDEntry* coffee =
      tm->addNewTransactionWithDateAmountToAccount(day(2026, 6, 2), dec("-4"), cash);
  KvCDBudget* giroBudget = budgetOver(QStringLiteral("Giro"), giro);
  KvCDBudget* cashBudget = budgetOver(QStringLiteral("Cash"), cash);
  ASSERT_TRUE(settled());
  EXPECT_EQ(cashBudget->budget_remaining_amount(), dec("296"));
  const int before = analysers->finishedAnalyses();

  tm->beginBatchImport();
  for (int turn = 0; turn < 4; ++turn) {
    tm->addNewTransactionWithDateAmountToAccount(day(2026, 6, 3 + turn), dec("-10"), giro);
    ASSERT_TRUE(settled());
  }
  coffee->setAmount(dec("-40"));
  ASSERT_TRUE(settled());
  EXPECT_EQ(analysers->finishedAnalyses(), before);
  EXPECT_EQ(giroBudget->budget_remaining_amount(), dec("300"));
  EXPECT_EQ(cashBudget->budget_remaining_amount(), dec("296"));

  tm->endBatchImport();
  ASSERT_TRUE(settled());
  EXPECT_GT(analysers->finishedAnalyses(), before);
  EXPECT_EQ(giroBudget->budget_remaining_amount(), expected({giro}));
  EXPECT_EQ(giroBudget->budget_remaining_amount(), dec("260"));
  EXPECT_EQ(cashBudget->budget_remaining_amount(), expected({cash}));
  EXPECT_EQ(cashBudget->budget_remaining_amount(), dec("260"));
}

}  // namespace
