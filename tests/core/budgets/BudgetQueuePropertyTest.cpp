// The computation queue against a plain recomputation: random entry changes through the ledger,
// budget changes, requests while a computation runs, deletions, nested batches, undo, close and
// reopen. Whenever the event loop is idle, every budget's values must equal what the test
// computes itself on the main thread. Seeds are fixed; KV_BUDGET_PROPERTY_SEEDS adds more
// ("4,5,6"); a failure names its seed and step.
#include "BudgetTestSupport.h"

#include "KvCDAccount.h"
#include "KvCDDayBalance.h"
#include "KvCNumberFormatter.h"

#include <random>

using namespace budgettest;

namespace {

// What recompute finds for one budget, in the same three parts that the queue stores on the budget
// itself.
struct Expected {
  kvp::Decimal remaining;
  bool circa = false;
  qint64 status = 0;
};

class BudgetQueuePropertyTest : public BudgetFixture {
 protected:
  // What the least analyser and the remaining-amount table give, computed here on the main
  // thread with the test's own loop over accounts, days and entries.
  Expected recompute(KvCDBudget* budget) {
    // Hand-picked accounts and those matched by the automatic flags go into one set, so an account
    // that is both is summed only once.
    const QList<KvCDAccount*> handPicked = budget->accounts();
    QSet<KvCDAccount*> chosen(handPicked.begin(), handPicked.end());
    for (KvCDAccount* account : all<KvCDAccount>(QStringLiteral("Account"))) {
      // An old account is never active here, even when it is included in funds, so each account
      // falls under exactly one of the three automatic flags.
      const bool old = account->old_account();
      const bool active = !old && account->included_in_funds();
      if ((old && budget->is_auto_old_accounts()) ||
          (active && budget->is_auto_active_accounts()) ||
          (!old && !active && budget->is_auto_inactive_accounts()))
        chosen.insert(account);
    }
    const qint64 type = budget->budget_type();
    const kvp::DecimalHandler& cents = KvCNumberFormatter::standardKavaroNumberHandler();
    const QList<KvCDCategory*> picked = budget->categories();
    kvp::Decimal total = kvp::Decimal::zero();
    Expected result;
    for (KvCDAccount* account : chosen) {
      for (KvCDDayBalance* dayBalance : account->day_balances()) {
        // Both ends of the period are inclusive: a day balance dated exactly at the start or the
        // end counts.
        if (dayBalance->isDeleted() || dayBalance->date() < budget->start_date() ||
            dayBalance->date() > budget->end_date())
          continue;
        for (KvCDEntry* entry : dayBalance->entries()) {
          if (entry->isDeleted() || !entry->is_active() || entry->amount().isNaN()) continue;
          const kvp::Decimal amount = entry->amount();
          // Type 0 sums only expenses and type 2 only income, while types 1 and 3 net both. An
          // amount of zero is dropped for types 0 and 2 before the currency check, so it cannot
          // make them circa, but for types 1 and 3 it can.
          if (type == 0 && !(amount < kvp::Decimal::zero())) continue;
          if (type == 2 && !(amount > kvp::Decimal::zero())) continue;
          if (budget->use_categories()) {
            KvCDCategory* category = entry->category();
            // An entry without a category is decided by the no-category flag alone, even when all
            // categories are chosen.
            const bool keep = category ? (budget->is_all_categories() || picked.contains(category))
                                       : budget->is_using_no_category_objects();
            if (!keep) continue;
          }
          // Only the absence of a contact is tested; entries with a contact pass whichever contact
          // it is.
          if (budget->use_contacts() && !entry->transfer_contact() &&
              !budget->is_using_no_contact_objects())
            continue;
          if (account->currency() == budget->currency()) {
            total = total + amount;
          } else {
            // The mark is set before the rate is looked up, so an entry whose rate is zero adds
            // nothing to the total but still makes the result circa. The handler is applied to
            // each converted amount, not once to the sum.
            result.circa = true;
            const kvp::Decimal rate =
                services->currentExchangeRateFromTo(account->currency(), budget->currency());
            if (!rate.isZero()) total = total + amount.multiplyingBy(rate, cents);
          }
        }
      }
    }
    const kvp::Decimal b = budget->budget_amount();
    const kvp::Decimal zero = kvp::Decimal::zero();
    // With an amount of 100 and entries of -30 and +20, type 0 leaves 100 - 30 = 70, type 1 nets
    // to -10 and leaves 90, type 2 leaves 100 - 20 = 80, and type 3 stays at 100 because its net
    // total is not positive.
    if (type == 0) result.remaining = b.adding(total, cents);
    if (type == 1) result.remaining = total < zero ? b.adding(total, cents) : b;
    if (type == 2) result.remaining = b.subtracting(total, cents);
    if (type == 3) result.remaining = total > zero ? b.subtracting(total, cents) : b;
    // The status formula is the manager's own, so this checks that the queue stored it for the
    // right inputs; BudgetStatusTest checks the formula itself. The fixture's pinned now keeps
    // both sides on the same clock.
    result.status = KvCBudgetManager::budgetStatusFor(
        type, result.remaining, b.toDouble(), budget->budget_warning_factor(), budget->start_date(),
        budget->end_date(), now);
    return result;
  }

  // Empty when every budget agrees with the plain recomputation.
  QString disagreements() {
    // Faults are gathered rather than stopping at the first, so one failure message shows how far
    // the damage reaches. Call this only after settle, since a computation still running counts as
    // a fault itself.
    QStringList faults;
    if (bm->isComputing()) faults << "still computing";
    if (bm->workerThreadManager() && bm->workerThreadManager()->maximumConcurrentThreads() > 1)
      faults << "more than one worker";
    for (KvCDBudget* budget : all<KvCDBudget>(QStringLiteral("Budget"))) {
      // recompute has no formula for types above 3, so those budgets are not compared.
      if (budget->isDeleted() || budget->budget_type() > 3) continue;
      const Expected expected = recompute(budget);
      const kvp::Decimal remaining = budget->budget_remaining_amount();
      if (remaining != expected.remaining)
        faults << QStringLiteral("%1 remaining %2, expected %3")
                      .arg(budget->name(), remaining.toString(), expected.remaining.toString());
      // An unset circa value reads as false and passes when false is expected. An unset status
      // would likewise read as 0, which is a real status, hence the extra isValid check below.
      if (budget->budget_is_circa_remaining_amount().toBool() != expected.circa)
        faults << QStringLiteral("%1 circa").arg(budget->name());
      if (budget->budget_status().toLongLong() != expected.status ||
          !budget->budget_status().isValid())
        faults << QStringLiteral("%1 status %2, expected %3")
                      .arg(budget->name(), budget->budget_status().toString())
                      .arg(expected.status);
    }
    return faults.join(QStringLiteral("; "));
  }

  void runSeed(unsigned seed);
};

// Builds three accounts, two categories, twenty budgets and thirty entries, then applies thirty
// random operations, driving the queue to idle and comparing all budgets after each one. A failed
// ASSERT only returns from this function, so the caller must check for it.
void BudgetQueuePropertyTest::runSeed(unsigned seed) {
  // Everything random comes from this one generator, so adding, removing or reordering a draw
  // changes all that follows for the same seed.
  std::mt19937 random(seed);
  auto pick = [&](int n) { return int(random() % unsigned(n)); };
  // Draws 0 to 20000, shifts to -10000 to 10000 and scales to -100.00 to 100.00, so both signs
  // and, now and then, zero occur.
  auto amount = [&] { return kvp::Decimal(pick(20001) - 10000).multiplyingByPowerOf10(-2); };
  // Entries up to today only: the ledger asks for budget updates only for accounts whose
  // balance as of today moved, so switching a future entry's activity would leave its budgets
  // stale (reported; the ledger's to mend).
  auto someDay = [&] {
    // April to June, with June cut off at the 15th, the fixture's today. Days stop at 28, the last
    // day of the budget periods below, so an entry in a budget's month is always inside its
    // period.
    const int month = 4 + pick(3);
    return day(2026, month, 1 + pick(month == 6 ? 15 : 28));
  };

  // The dollar account brings conversion and circa into play. The third account is left out of
  // funds, so only the automatic inactive flag or a hand pick brings it into a budget.
  KvCDAccount* eurA = newAccount(QStringLiteral("EA"), QStringLiteral("EUR"));
  KvCDAccount* usd = newAccount(QStringLiteral("UB"), QStringLiteral("USD"));
  KvCDAccount* eurC = newAccount(QStringLiteral("EC"), QStringLiteral("EUR"));
  accounts->changeIncludedInFundsForAccount(true, eurA);
  accounts->changeIncludedInFundsForAccount(true, usd);
  accounts->changeIncludedInFundsForAccount(false, eurC);
  QList<KvCDAccount*> accountList{eurA, usd, eurC};
  QList<KvCDCategory*> categories;
  for (int i = 0; i < 2; ++i) {
    KvCDCategory* category = KvCDCategory::insertNewObjectInContext(context());
    category->setName(QStringLiteral("cat%1").arg(i));
    categories << category;
  }
  for (int i = 0; i < 20; ++i) {
    // The types cycle through 0 to 3, giving five budgets of each. The leading b of the name is
    // what liveBudgets looks for.
    KvCDBudget* budget = newBudget(QStringLiteral("b%1").arg(i), i % 4, "100");
    // April to July, so some periods start after today and begin with no entries in them.
    const int month = 4 + pick(4);
    bm->setTimePeriodStartDateEndDateForAnalyserObject(
        3, day(2026, month, 1, 0), QDateTime(QDate(2026, month, 28), QTime(23, 59, 59), Qt::UTC),
        budget);
    // newBudget has already switched active accounts on. Switching them off for about a third of
    // the budgets lets some end up with no account at all, where the remaining amount must equal
    // the budget amount.
    if (pick(2)) bm->changeIsAutoInactiveAccountsForAnalyserObject(true, budget);
    if (pick(3) == 0) bm->changeIsAutoActiveAccountsForAnalyserObject(false, budget);
    if (pick(2)) bm->addAccountToAnalyserObject(accountList[pick(3)], budget);
    if (pick(3) == 0) bm->changeCurrencyForAnalyserObject(QStringLiteral("USD"), budget);
  }
  QList<KvCDEntry*> entries;
  tm->beginBatchImport();
  for (int i = 0; i < 30; ++i)
    entries << tm->addNewTransactionWithDateAmountToAccount(someDay(), amount(),
                                                            accountList[pick(3)]);
  tm->endBatchImport();
  ASSERT_TRUE(settle());
  ASSERT_EQ(disagreements().toStdString(), "") << "seed " << seed << " setup";

  // Fetched anew at each step, because undo, deletion and reopening change which objects exist and
  // pointers kept from earlier steps may no longer be usable.
  auto liveEntries = [&] {
    QList<KvCDEntry*> live;
    for (KvCDEntry* e : all<KvCDEntry>(QStringLiteral("Entry")))
      if (!e->isDeleted()) live << e;
    return live;
  };
  auto liveBudgets = [&] {
    QList<KvCDBudget*> live;
    for (KvCDBudget* b : all<KvCDBudget>(QStringLiteral("Budget")))
      if (!b->isDeleted() && b->name().startsWith(u'b')) live << b;
    return live;
  };

  for (int step = 0; step < 30; ++step) {
    // Values 0 to 10 have their own case and 11 falls to the default. The entry and the budget are
    // drawn before the switch, whether or not the operation uses them.
    const int op = pick(12);
    QList<KvCDEntry*> live = liveEntries();
    QList<KvCDBudget*> budgets = liveBudgets();
    // pick takes a remainder by its argument, so an empty list must be ruled out before drawing
    // from it.
    KvCDEntry* entry = live.isEmpty() ? nullptr : live[pick(int(live.size()))];
    KvCDBudget* budget = budgets.isEmpty() ? nullptr : budgets[pick(int(budgets.size()))];
    switch (op) {
      case 0: {  // new entries in a batch
        tm->beginBatchImport();
        tm->addNewTransactionWithDateAmountToAccount(someDay(), amount(), accountList[pick(3)]);
        tm->addNewTransactionWithDateAmountToAccount(someDay(), amount(), accountList[pick(3)]);
        tm->endBatchImport();
        break;
      }
      case 1:
        if (entry) tm->changeAmountToForTransaction(amount(), entry);
        break;
      case 2:
        if (entry)
          tm->changeCategoryToForTransaction(pick(3) ? categories[pick(2)] : nullptr, entry);
        break;
      case 3:
        if (entry) tm->changeActiveStateToForTransaction(!entry->is_active(), entry);
        break;
      case 4:
        if (budget) {
          switch (pick(5)) {
            case 0:
              // Stays within 0 to 3, the types recompute can check.
              bm->changeTypeForBudget(quint64(pick(4)), budget);
              break;
            case 1:
              bm->changeAmountForBudget(amount(), budget);
              break;
            case 2: {
              const int month = 4 + pick(4);
              bm->setTimePeriodStartDateEndDateForAnalyserObject(
                  3, day(2026, month, 1, 0),
                  QDateTime(QDate(2026, month, 28), QTime(23, 59, 59), Qt::UTC), budget);
              break;
            }
            case 3:
              if (pick(2)) {
                bm->changeIsAllCategoriesForAnalyserObject(false, budget);
                bm->addCategoryToAnalyserObject(categories[pick(2)], budget);
              } else {
                bm->changeIsUsingNoCategoryObjectsForAnalyserObject(
                    !budget->is_using_no_category_objects(), budget);
              }
              break;
            case 4:
              // Factors run from 0.00 to 1.00 in hundredths, both ends included.
              bm->changeWarningFactorForBudget(float(pick(101)) / 100.0f, budget);
              break;
          }
        }
        break;
      case 5: {  // requests while a computation runs
        if (!budget || budgets.size() < 3) break;
        // The hold must be in place before the update is requested, or the worker could pass the
        // budget by unheld. The requests below then arrive while that computation is blocked,
        // including a second one for the held budget itself.
        analysers->hold(budget->name());
        bm->updateBudget(budget);
        ASSERT_TRUE(driveUntil([&] { return analysers->isHolding(); }))
            << "seed " << seed << " step " << step;
        // The drawn budget may be the held one, so a budget can also change its own amount during
        // its computation.
        bm->changeAmountForBudget(amount(), budgets[pick(int(budgets.size()))]);
        if (entry) tm->changeAmountToForTransaction(amount(), entry);
        bm->updateBudget(budget);
        // Must come before the settle at the end of the step, which would otherwise wait out its
        // whole bound on the blocked worker.
        analysers->release();
        break;
      }
      case 6:
        // Deletes only while more than ten budgets are left, so the later steps keep enough to
        // work on.
        if (budget && budgets.size() > 10) bm->deleteBudgets({budget});
        break;
      case 7: {  // nested batches
        tm->beginBatchImport();
        tm->addNewTransactionWithDateAmountToAccount(someDay(), amount(), accountList[pick(3)]);
        tm->beginBatchImport();
        if (entry) tm->changeAmountToForTransaction(amount(), entry);
        tm->endBatchImport();
        tm->endBatchImport();
        break;
      }
      case 8:
        // What gets taken back depends on the earlier steps and may even reach into the setup. The
        // check needs no knowledge of it, since it recomputes from whatever state is left.
        context()->processPendingChanges();
        if (context()->undoManager()->canUndo()) context()->undoManager()->undo();
        break;
      case 9: {  // close and reopen: the stored values are the transient ones
        // Keyed by name because the budget objects do not survive the reopening.
        QMap<QString, QString> before;
        for (KvCDBudget* b : liveBudgets())
          before[b->name()] =
              b->budget_remaining_amount().toString() + "/" + b->budget_status().toString();
        reopen();
        for (KvCDBudget* b : liveBudgets()) {
          // Read before the loop is driven to idle again, so a later recomputation cannot cover up
          // a value that was not saved. A name missing from the map gives an empty string, which
          // never equals the joined text.
          const QString stored = b->valueForKey(QStringLiteral("budget_remaining_amount"))
                                     .value<kvp::Decimal>()
                                     .toString() +
                                 "/" + b->valueForKey(QStringLiteral("budget_status")).toString();
          EXPECT_EQ(stored.toStdString(), before.value(b->name()).toStdString())
              << "seed " << seed << " step " << step << " " << b->name().toStdString();
        }
        // The old pointers died with the closed database. Sorting the categories by name puts cat0
        // back at index 0, so a draw means the same category as before.
        accountList = {accountTitled("EA"), accountTitled("UB"), accountTitled("EC")};
        categories.clear();
        for (KvCDCategory* c : all<KvCDCategory>(QStringLiteral("Category")))
          if (c->name().startsWith(QStringLiteral("cat"))) categories << c;
        std::sort(categories.begin(), categories.end(),
                  [](KvCDCategory* a, KvCDCategory* b) { return a->name() < b->name(); });
        break;
      }
      case 10: {  // a recomputation leaves nothing to undo
        ASSERT_TRUE(settle());
        context()->processPendingChanges();
        // The history is emptied only once the queue is idle, so anything undoable afterwards must
        // come from updateAllBudgets. Later undo steps cannot reach back past this point either.
        context()->undoManager()->removeAllActions();
        bm->updateAllBudgets();
        ASSERT_TRUE(settle());
        context()->processPendingChanges();
        EXPECT_FALSE(context()->undoManager()->canUndo()) << "seed " << seed << " step " << step;
        break;
      }
      default:
        if (entry) tm->changeDateToForTransaction(someDay(), entry);
        break;
    }
    ASSERT_TRUE(settle()) << "seed " << seed << " step " << step;
    ASSERT_EQ(disagreements().toStdString(), "")
        << "seed " << seed << " step " << step << " op " << op;
  }
}

TEST_F(BudgetQueuePropertyTest, TheQueueAgreesWithAPlainRecomputation) {
  std::vector<unsigned> seeds{1, 2, 3};
  // An unset variable adds no seeds, because empty parts are skipped. Text that is not a number
  // becomes seed 0.
  for (const QString& extra :
       qEnvironmentVariable("KV_BUDGET_PROPERTY_SEEDS").split(u',', Qt::SkipEmptyParts))
    seeds.push_back(extra.toUInt());
  for (unsigned seed : seeds) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    // SetUp has already opened a database, and each seed uses the same path. The store is closed
    // and its folder emptied first, or a seed would start with the data of the one before.
    close();
    dir.remove();
    ASSERT_TRUE(QDir().mkpath(dir.path()));
    open();
    runSeed(seed);
    // An ASSERT inside runSeed leaves only that function; without this check the next seed would
    // run after a failure.
    if (HasFatalFailure()) return;
  }
}

}  // namespace
