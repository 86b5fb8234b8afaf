// The budget worker reads through a store connection of its own with a snapshot of the main
// context's unsaved changes: it computes while the main thread does not serve it, and counts
// saved and unsaved entries once each, also when the database is saved during a computation.

#include "BudgetTestSupport.h"

#include "KvCDDayBalance.h"
#include "KvKeyDerivation.h"

namespace {

using namespace budgettest;

class BudgetWorkerTest : public BudgetFixture {
 protected:
  void SetUp() override {
    password = QStringLiteral("worker pass");
    BudgetFixture::SetUp();
    giro = newAccount(QStringLiteral("Giro"), QStringLiteral("EUR"));
    kept = tm->addNewTransactionWithDateAmountToAccount(day(2026, 6, 2), dec("-10"), giro);
    changed = tm->addNewTransactionWithDateAmountToAccount(day(2026, 6, 3), dec("-20"), giro);
    dropped = tm->addNewTransactionWithDateAmountToAccount(day(2026, 6, 4), dec("-40"), giro);
    budget = newBudget(QStringLiteral("B"), 0, "300");
    ASSERT_TRUE(settle());
    save();
    // Unsaved: a new entry, a changed amount and date, a deletion.
    tm->addNewTransactionWithDateAmountToAccount(day(2026, 6, 5), dec("-1.25"), giro);
    ASSERT_TRUE(tm->changeAmountToForTransaction(dec("-22.50"), changed));
    ASSERT_TRUE(tm->changeDateToForTransaction(day(2026, 6, 9), kept));
    ASSERT_TRUE(tm->deleteTransactionDeleteTransferPartner(dropped, 0));
    ASSERT_TRUE(settle());
  }
  // 300 and the expenses of June, from the main context's entries.
  kvp::Decimal expected() {
    kvp::Decimal remaining = dec("300");
    for (KvCDEntry* entry : all<KvCDEntry>(QStringLiteral("Entry")))
      if (!entry->isDeleted() && entry->is_active() && entry->amount() < kvp::Decimal::zero())
        remaining = remaining + entry->amount();
    return remaining;
  }

  KvCDAccount* giro = nullptr;
  KvCDEntry* kept = nullptr;
  KvCDEntry* changed = nullptr;
  KvCDEntry* dropped = nullptr;
  KvCDBudget* budget = nullptr;
};

TEST_F(BudgetWorkerTest, TheWorkerComputesWhileTheMainThreadServesNothing) {
  EXPECT_EQ(expected(), dec("266.25"));
  EXPECT_EQ(budget->budget_remaining_amount(), expected());
  const int before = analysers->finishedAnalyses();
  bm->updateBudget(budget);
  // The main thread waits without running its event loop: a worker that needed it would stall.
  EXPECT_TRUE(analysers->waitForFinishedAnalyses(before + 1, std::chrono::seconds(20)));
  ASSERT_TRUE(settle());
  EXPECT_EQ(budget->budget_remaining_amount(), dec("266.25"));
  // The details name the main context's objects.
  ASSERT_EQ(budget->cachedRelevantTransactions.size(), 3);
  for (const KvCAnalyserEntryWrapper& wrapper : budget->cachedRelevantTransactions) {
    ASSERT_NE(wrapper.originalEntry, nullptr);
    EXPECT_EQ(wrapper.originalEntry->managedObjectContext(), context());
    EXPECT_NE(wrapper.originalEntry, dropped);
    // Nothing of the worker's context, which is gone by now.
    EXPECT_EQ(wrapper.account, giro);
    EXPECT_EQ(wrapper.transferAccount, nullptr);
    EXPECT_EQ(wrapper.remitteeContact, nullptr);
  }
}

TEST_F(BudgetWorkerTest, ASaveDuringAComputationCountsNothingTwice) {
  analysers->hold(QStringLiteral("B"));
  bm->updateBudget(budget);
  ASSERT_TRUE(driveUntil([&] { return analysers->isHolding(); }));
  // The worker holds a snapshot of the changes that are now written.
  save();
  analysers->release();
  ASSERT_TRUE(settle());
  EXPECT_EQ(budget->budget_remaining_amount(), dec("266.25"));
  EXPECT_EQ(budget->budget_remaining_amount(), expected());
  reopen();
  ASSERT_TRUE(settle());
  EXPECT_EQ(budgetNamed(QStringLiteral("B"))->budget_remaining_amount(), dec("266.25"));
}

// The worker's own read-only connection, made again after every save, keys the file with the
// key the open derived: committed edits derive nothing.
TEST_F(BudgetWorkerTest, CommittedEditsDeriveNoKeyForTheWorkersConnection) {
  save();
  ASSERT_TRUE(settle());
  const quint64 before = KvKeyDerivation::count();
  for (int edit = 0; edit < 3; ++edit) {
    const int finished = analysers->finishedAnalyses();
    tm->addNewTransactionWithDateAmountToAccount(day(2026, 6, 10 + edit), dec("-1"), giro);
    save();
    bm->updateBudget(budget);
    ASSERT_TRUE(driveUntil([&] { return analysers->finishedAnalyses() > finished; }));
    ASSERT_TRUE(settle());
  }
  EXPECT_EQ(KvKeyDerivation::count() - before, 0u);
  EXPECT_EQ(budget->budget_remaining_amount(), expected());
  EXPECT_EQ(budget->budget_remaining_amount(), dec("263.25"));
}

}  // namespace
