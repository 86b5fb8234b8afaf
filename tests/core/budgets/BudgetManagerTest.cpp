// Budgets and their folders, the settings, and the computation in the background: results,
// queue order, abandoned computations, closing.
#include "BudgetTestSupport.h"

#include "KvCDUser.h"

using namespace budgettest;

namespace {

// Exercises the budget manager: setters, folder moves, remaining amounts, the queue and closing. A
// changed budget is queued and computed by one worker at a time, so a test calls settle() before
// it reads a result. Where the order matters, analysers->hold() stops the computation of a named
// budget, driveUntil() waits until it is really stopped, more work is queued, and release() lets
// it go on; computedNames() then tells the order. Expected amounts start from the 100 that
// newBudget gives by default.
class BudgetManagerTest : public BudgetFixture {};

TEST_F(BudgetManagerTest, NewBudgetsAndTheSettersRules) {
  auto* user = dynamic_cast<KvCDUser*>(db->currentUser());
  // With no main currency to take over, the new budget gets USD instead of an empty currency.
  user->setMain_currency(QString());
  KvCDBudget* budget = bm->addNewBudgetToBudgetList(nullptr);
  ASSERT_NE(budget, nullptr);
  EXPECT_EQ(budget->currency(), QStringLiteral("USD"));
  EXPECT_EQ(budget->start_date(), day(2026, 6, 1, 0));
  EXPECT_EQ(budget->end_date(), QDateTime(QDate(2026, 6, 30), QTime(23, 59, 59), Qt::UTC));
  EXPECT_EQ(budget->budget_amount(), dec("100"));
  EXPECT_NEAR(budget->budget_warning_factor(), 0.7, 1e-6);
  EXPECT_EQ(budget->list(), bm->mainBudgetList());
  ASSERT_TRUE(settle());

  // The factor is clamped to 0 to 1 and the setter still answers true: 1.5 is stored as 1, -0.2 as
  // 0.
  struct Row {
    float factor;
    float stored;
  } factors[] = {{1.5f, 1.0f}, {-0.2f, 0.0f}, {0.25f, 0.25f}};
  for (const Row& row : factors) {
    EXPECT_TRUE(bm->changeWarningFactorForBudget(row.factor, budget));
    EXPECT_FLOAT_EQ(float(budget->budget_warning_factor()), row.stored);
  }
  // The sign is dropped and the amount rounded to cents, halves upwards: 7.005 becomes 7.01, where
  // rounding to even would give 7.00. The last row also leaves 7.01 in the budget for the check of
  // an unchanged value.
  struct Amount {
    const char* given;
    const char* stored;
  } amounts[] = {{"-12.34", "12.34"}, {"12.341", "12.34"}, {"7.005", "7.01"}};
  for (const Amount& row : amounts) {
    EXPECT_TRUE(bm->changeAmountForBudget(dec(row.given), budget));
    EXPECT_EQ(budget->budget_amount(), dec(row.stored)) << row.given;
  }
  ASSERT_TRUE(settle());
  // An unchanged value answers YES without a callback or a new computation.
  gui.calls.clear();
  // Taken after settle(), so the computations asked for by the changes above are already in it and
  // cannot be mistaken for new work.
  const int computations = int(analysers->computedNames().size());
  EXPECT_TRUE(bm->changeAmountForBudget(dec("7.01"), budget));
  EXPECT_TRUE(bm->changeUseCategoriesForAnalyserObject(budget->use_categories(), budget));
  EXPECT_TRUE(gui.calls.isEmpty());
  EXPECT_FALSE(bm->isComputing());
  EXPECT_EQ(analysers->computedNames().size(), computations);
  // Wrong kinds and missing values.
  EXPECT_FALSE(bm->changeCurrencyForAnalyserObject(QString(), budget));
  EXPECT_FALSE(bm->changeNameForAnalyserObject(QStringLiteral("x"), nullptr));
  EXPECT_FALSE(bm->changeAmountForBudget(kvp::Decimal::notANumber(), budget));
  EXPECT_FALSE(
      bm->setTimePeriodStartDateEndDateForAnalyserObject(3, QDateTime(), day(2026, 6, 2), budget));
}

TEST_F(BudgetManagerTest, MovingWithinTheFolderTree) {
  KvCDBudgetList* root = bm->mainBudgetList();
  // A new database may hold starter budgets: they stay in front.
  const QList<KvCDAnalyserListObject*> first = root->list_objects();
  // Indexes below count from n: a, b and folder stand at n, n+1 and n+2, so n+3 equals the member
  // count. inner is not among them, as it lies in folder.
  const qsizetype n = first.size();
  KvCDBudget* a = newBudget(QStringLiteral("A"), 0);
  KvCDBudget* b = newBudget(QStringLiteral("B"), 0);
  KvCDBudgetList* folder = bm->addNewBudgetListToBudgetList(nullptr);
  KvCDBudgetList* inner = bm->addNewBudgetListToBudgetList(folder);
  ASSERT_EQ(root->list_objects(), (first + QList<KvCDAnalyserListObject*>{a, b, folder}));
  // The index equal to the member count makes it the last; one above is refused.
  EXPECT_TRUE(bm->setBudgetIndexInBudgetListToIndexForBudgetInBudgetList(n + 3, a, root));
  // The index is counted while a is still in the list: n+3 asks for the place behind folder, and a
  // ends at n+2 once its old place closes up.
  EXPECT_EQ(root->list_objects(), (first + QList<KvCDAnalyserListObject*>{b, folder, a}));
  EXPECT_FALSE(bm->setBudgetIndexInBudgetListToIndexForBudgetInBudgetList(n + 4, a, root));
  EXPECT_TRUE(bm->setBudgetIndexInBudgetListToIndexForBudgetInBudgetList(n, a, root));
  EXPECT_EQ(root->list_objects(), (first + QList<KvCDAnalyserListObject*>{a, b, folder}));
  EXPECT_TRUE(bm->setBudgetIndexInBudgetListToIndexForBudgetInBudgetList(0, a, inner));
  EXPECT_EQ(a->list(), inner);
  // Putting a folder into itself or into its own child would make a ring that no longer hangs on
  // the root, so both are refused.
  EXPECT_FALSE(
      bm->setBudgetListIndexInBudgetListToIndexForBudgetListInBudgetList(0, folder, folder));
  EXPECT_FALSE(
      bm->setBudgetListIndexInBudgetListToIndexForBudgetListInBudgetList(0, folder, inner));
  // inner leaves folder and takes a with it. Deleting it later therefore deletes a too, while b,
  // which lies in the root, stays.
  EXPECT_TRUE(bm->setBudgetListIndexInBudgetListToIndexForBudgetListInBudgetList(0, inner, root));
  EXPECT_EQ(root->list_objects().first(), inner);
  ASSERT_TRUE(settle());
  EXPECT_TRUE(bm->deleteBudgetList(inner));
  EXPECT_TRUE(a->isDeleted());
  EXPECT_FALSE(b->isDeleted());
}

TEST_F(BudgetManagerTest, RemainingAmountsOfTheFourTypes) {
  KvCDAccount* eur = newAccount(QStringLiteral("E"), QStringLiteral("EUR"));
  tm->addNewTransactionWithDateAmountToAccount(day(2026, 6, 3), dec("-30"), eur);
  KvCDEntry* income = tm->addNewTransactionWithDateAmountToAccount(day(2026, 6, 4), dec("50"), eur);
  tm->addNewTransactionWithDateAmountToAccount(day(2026, 5, 31), dec("-999"),
                                               eur);  // before the period
  KvCDBudget* expenses = newBudget(QStringLiteral("Exp"), 0);
  KvCDBudget* loss = newBudget(QStringLiteral("Loss"), 1);
  KvCDBudget* target = newBudget(QStringLiteral("Inc"), 2);
  KvCDBudget* profit = newBudget(QStringLiteral("Profit"), 3);
  KvCDBudget* unknown = newBudget(QStringLiteral("Seven"), 7);
  EXPECT_TRUE(expenses->budget_remaining_amount().isNaN());  // in progress: none
  EXPECT_FALSE(expenses->budget_status().isValid());
  ASSERT_TRUE(settle());
  // June has -30 and +50. Expenses: 100 - 30 = 70; income target: 100 - 50 = 50; profit: 100 - 20
  // = 80. The loss budget keeps its full 100, since a net gain is no loss.
  EXPECT_EQ(expenses->budget_remaining_amount(), dec("70"));
  EXPECT_EQ(target->budget_remaining_amount(), dec("50"));
  EXPECT_EQ(loss->budget_remaining_amount(), dec("100"));  // a net profit of 20
  EXPECT_EQ(profit->budget_remaining_amount(), dec("80"));
  // A type the manager does not know ends without an amount but with status 3, unlike a budget
  // still in progress, whose status is invalid.
  EXPECT_TRUE(unknown->budget_remaining_amount().isNaN());
  EXPECT_EQ(unknown->budget_status().toLongLong(), 3);
  EXPECT_EQ(expenses->budget_is_circa_remaining_amount().toBool(), false);
  // The category map of a budget filtering by category: everything without category.
  ASSERT_TRUE(expenses->cachedCategoryMapTable.has_value());
  // Entries without a category are kept under the null key. The +50 is missing from both the map
  // and the list, because this budget sums expenses only.
  EXPECT_EQ(expenses->cachedCategoryMapTable->objectForKey(KvCDBudget::nullObjectKey()),
            dec("-30"));
  EXPECT_EQ(expenses->cachedRelevantTransactions.size(), 1);
  bm->changeUseCategoriesForAnalyserObject(false, expenses);
  ASSERT_TRUE(settle());
  EXPECT_FALSE(expenses->cachedCategoryMapTable.has_value());

  // A USD account converts at the current rate and makes the result approximate.
  KvCDAccount* usd = newAccount(QStringLiteral("U"), QStringLiteral("USD"));
  tm->beginBatchImport();  // the batch's end asks for the budgets of its accounts
  tm->addNewTransactionWithDateAmountToAccount(day(2026, 6, 5), dec("-10"), usd);
  tm->endBatchImport();
  ASSERT_TRUE(settle());
  // 70 falls to 65: the ten dollars count as 5 euros at the fixture's rate.
  EXPECT_EQ(expenses->budget_remaining_amount(), dec("65"));
  EXPECT_EQ(expenses->budget_is_circa_remaining_amount().toBool(), true);
  EXPECT_TRUE(expenses->current_missing_rate_currencies.isEmpty());
  // A pound account no rate converts: its −45.90 counts as nothing, and the budget names the
  // rate it lacks and lists the entry apart, in pounds, as not converted.
  KvCDAccount* gbp = newAccount(QStringLiteral("P"), QStringLiteral("GBP"));
  tm->beginBatchImport();
  KvCDEntry* pounds =
      tm->addNewTransactionWithDateAmountToAccount(day(2026, 6, 6), dec("-45.90"), gbp);
  tm->endBatchImport();
  ASSERT_TRUE(settle());
  EXPECT_EQ(expenses->budget_remaining_amount(), dec("65"));
  EXPECT_EQ(expenses->current_missing_rate_currencies, QStringList{QStringLiteral("GBP")});
  const KvCAnalyserEntryWrapper* unconverted = nullptr;
  for (const KvCAnalyserEntryWrapper& line : expenses->cachedRelevantTransactions)
    if (line.notConverted) {
      EXPECT_EQ(unconverted, nullptr) << "one line is not converted";
      unconverted = &line;
    }
  ASSERT_NE(unconverted, nullptr);
  EXPECT_EQ(unconverted->originalEntry, pounds);
  EXPECT_EQ(unconverted->amount, dec("-45.90"));
  EXPECT_EQ(unconverted->currency, QStringLiteral("GBP"));

  // Entry changes through the ledger restart the computation of the concerned budgets.
  tm->changeAmountToForTransaction(dec("70"), income);
  ASSERT_TRUE(settle());
  EXPECT_EQ(target->budget_remaining_amount(), dec("30"));
  EXPECT_EQ(analysers->isHolding(), false);
  EXPECT_LE(bm->workerThreadManager()->maximumConcurrentThreads(), 1);
}

TEST_F(BudgetManagerTest, QueueOrderAndAbandonedComputations) {
  KvCDAccount* eur = newAccount(QStringLiteral("E"), QStringLiteral("EUR"));
  tm->addNewTransactionWithDateAmountToAccount(day(2026, 6, 3), dec("-30"), eur);
  KvCDBudget* running = newBudget(QStringLiteral("Running"), 0);
  KvCDBudget* changed = newBudget(QStringLiteral("Changed"), 0);
  KvCDBudget* other = newBudget(QStringLiteral("Other"), 0);
  ASSERT_TRUE(settle());
  analysers->clear();

  // Three changes of one budget while another computes: queued once, as the last, computed next.
  analysers->hold(QStringLiteral("Running"));
  bm->updateBudget(running);
  // Waiting matters: until the worker has taken Running and stopped in it, the queue asserted
  // below could still contain it.
  ASSERT_TRUE(driveUntil([&] { return analysers->isHolding(); }));
  bm->updateBudget(other);
  bm->changeAmountForBudget(dec("200"), changed);
  bm->changeAmountForBudget(dec("300"), changed);
  bm->changeAmountForBudget(dec("400"), changed);
  // The queue is worked from its end, so changed overtakes other although it was queued later. It
  // stands there once despite three changes, and the last amount counts: 400 - 30 = 370.
  EXPECT_EQ(bm->budgetComputationQueue(), (QList<KvCDBudget*>{other, changed}));
  analysers->release();
  ASSERT_TRUE(settle());
  EXPECT_EQ(analysers->computedNames(), QStringList({"Running", "Changed", "Other"}));
  EXPECT_EQ(changed->budget_remaining_amount(), dec("370"));

  // A running budget changed meanwhile: the stale result is dropped and it is computed again.
  analysers->clear();
  analysers->hold(QStringLiteral("Running"));
  bm->updateBudget(running);
  ASSERT_TRUE(driveUntil([&] { return analysers->isHolding(); }));
  // The held run has begun with the old amount, so its result may not be stored. The second run
  // gives 50 - 30 = 20.
  bm->changeAmountForBudget(dec("50"), running);
  analysers->release();
  ASSERT_TRUE(settle());
  EXPECT_EQ(analysers->computedNames(), QStringList({"Running", "Running"}));
  EXPECT_EQ(running->budget_remaining_amount(), dec("20"));
  EXPECT_EQ(bm->workerThreadManager()->maximumConcurrentThreads(), 1);

  // January to March: March first.
  analysers->clear();
  KvCDBudget* months[3];
  for (int m = 1; m <= 3; ++m) {
    months[m - 1] = newBudget(QStringLiteral("M%1").arg(m), 0);
    bm->setTimePeriodStartDateEndDateForAnalyserObject(3, day(2026, m, 1, 0), day(2026, m, 28, 23),
                                                       months[m - 1]);
  }
  // Creating the budgets and setting their periods queued computations of their own; they are
  // finished and their names cleared before the order is measured.
  ASSERT_TRUE(settle());
  analysers->clear();
  analysers->hold(QStringLiteral("Running"));
  bm->updateBudget(running);
  ASSERT_TRUE(driveUntil([&] { return analysers->isHolding(); }));
  bm->updateBudgetsFromArray({months[0], months[1], months[2]});
  analysers->release();
  ASSERT_TRUE(settle());
  EXPECT_EQ(analysers->computedNames(), QStringList({"Running", "M3", "M2", "M1"}));

  // A deleted queued budget is skipped.
  analysers->clear();
  analysers->hold(QStringLiteral("Running"));
  bm->updateBudget(running);
  ASSERT_TRUE(driveUntil([&] { return analysers->isHolding(); }));
  bm->updateBudget(other);
  EXPECT_TRUE(bm->deleteBudgets({other}));
  analysers->release();
  ASSERT_TRUE(settle());
  EXPECT_EQ(analysers->computedNames(), QStringList({"Running"}));
}

TEST_F(BudgetManagerTest, ComputationsStayOutOfTheUndoHistoryAndClosingKeepsTheirValues) {
  KvCDAccount* eur = newAccount(QStringLiteral("E"), QStringLiteral("EUR"));
  tm->addNewTransactionWithDateAmountToAccount(day(2026, 6, 3), dec("-30"), eur);
  KvCDBudget* budget = newBudget(QStringLiteral("B"), 0);
  KvCDBudget* held = newBudget(QStringLiteral("Held"), 0);
  ASSERT_TRUE(settle());
  save();
  kvp::UndoManager* undo = context()->undoManager();
  // Emptied after the save, so anything to undo later can only come from the computations.
  undo->removeAllActions();
  bm->updateAllBudgets();
  ASSERT_TRUE(settle());
  // Flushes changes that wait for the end of the event turn; without it an undo action could still
  // be registered after the check.
  context()->processPendingChanges();
  EXPECT_FALSE(undo->canUndo());
  EXPECT_EQ(budget->budget_remaining_amount(), dec("70"));

  // Closing while one budget computes: its value stays empty, the other's is stored.
  analysers->hold(QStringLiteral("Held"));
  bm->updateBudget(held);
  ASSERT_TRUE(driveUntil([&] { return analysers->isHolding(); }));
  // Released right before closing, and nothing drives the event loop in between, so the manager
  // closes while Held still counts as computing.
  analysers->release();
  bm->finalizeAllBudgetsForClosingDatabase();
  EXPECT_FALSE(bm->isComputing());
  EXPECT_EQ(budget->valueForKey(QStringLiteral("budget_remaining_amount")).value<kvp::Decimal>(),
            dec("70"));
  EXPECT_TRUE(held->valueForKey(QStringLiteral("budget_remaining_amount")).isNull());
  reopen();
  // The reopened database computes the missing one again.
  ASSERT_TRUE(settle());
  EXPECT_EQ(budgetNamed(QStringLiteral("Held"))->budget_remaining_amount(), dec("70"));
  EXPECT_EQ(budgetNamed(QStringLiteral("B"))->budget_remaining_amount(), dec("70"));
}

}  // namespace

namespace {

TEST_F(BudgetManagerTest, AHandleReopenedAfterClosingComputesAgain) {
  save();
  db->closeDatabase();
  bool wrong = true;
  ASSERT_TRUE(db->openDatabaseWithPasswordClosedBecauseOfWrongPassword(QString(), &wrong));
  // The managers are fetched anew, accounts first because tm comes from it. The fixture's old
  // pointers belong to the session that was closed.
  accounts = dynamic_cast<KvCAccountsManager*>(db->accountsManager());
  tm = dynamic_cast<KvCTransactionsManager*>(accounts->transactionsManager());
  bm = dynamic_cast<KvCBudgetManager*>(db->budgetManager());
  KvCDAccount* eur = newAccount(QStringLiteral("E"), QStringLiteral("EUR"));
  // Account, entry and budget are made after the opening, so 70 can only come from a computation
  // by the reopened handle, not from a stored value.
  tm->addNewTransactionWithDateAmountToAccount(day(2026, 6, 3), dec("-30"), eur);
  KvCDBudget* budget = newBudget(QStringLiteral("B"), 0);
  ASSERT_TRUE(settle());
  EXPECT_EQ(budget->budget_remaining_amount(), dec("70"));
}

}  // namespace
