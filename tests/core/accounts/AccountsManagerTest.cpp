/*
 * Checks how accounts and folders are created, moved and changed, how balances travel from entries
 * over accounts into the folder chain, and how reconcile periods get their dates and balances.
 * Recording controllers stand in for the views and keep the announcements in order. Most tests
 * clear that record just before the step they look at, because building accounts and folders
 * announces too. The reconcile fixture extends the accounts fixture with a second recorder and one
 * account that starts at 10.
 */
#include "../transactions/LedgerTestSupport.h"

#include "KvCDReconcile.h"
#include "KvCLedgerValues.h"
#include "KvCReconcileGuiCtrlProtocol.h"

using namespace ledgertest;
using V = KvCLedgerValues;

namespace {

class AccountsTest : public LedgerFixture {
 protected:
  void SetUp() override {
    LedgerFixture::SetUp();
    // Registered after the base set-up, which provides the manager; announcements made while the
    // ledger opens are therefore not in the record.
    accounts->addAccountsGuiController(&accountsGui);
  }
  void TearDown() override {
    // Runs before the base tear-down, while the manager can still be reached. The check covers a
    // set-up that stopped before there was one.
    if (accounts) accounts->removeAccountsGuiController(&accountsGui);
    LedgerFixture::TearDown();
  }
  KvCDAccountList* folder(const QString& title, KvCDAccountList* parent,
                          const QString& currency = "EUR") {
    KvCDAccountList* list = accounts->addNewAccountListToAccountList(parent);
    list->setTitle(title);
    list->setCurrency(currency);
    return list;
  }
  // An account with a stored balance in a folder (appended).
  KvCDAccount* account(const QString& title, const QString& currency, KvCDAccountList* list,
                       const char* start) {
    KvCDAccount* a = newAccount(title, currency, start);
    accounts->setAccountIndexInAccountListToIndexForAccountInAccountList(list->countOfListObjects(),
                                                                         a, list);
    return a;
  }
  // Reads the title by key because a folder's members can be accounts as well as folders, and the
  // shared base type is all the list gives.
  static QStringList titles(KvCDAccountList* list) {
    QStringList result;
    for (KvCDAccountListObject* member : list->listObjects())
      result << member->valueForKey("title").toString();
    return result;
  }
  RecordingAccountsGui accountsGui;
};

TEST_F(AccountsTest, NewAccountsAndFoldersStartActiveOpenAndAtZero) {
  // A null folder means the root, as the check of list() below shows.
  KvCDAccount* a = accounts->addNewAccountToAccountList(nullptr);
  EXPECT_TRUE(a->included_in_funds());
  EXPECT_FALSE(a->old_account());
  EXPECT_EQ(V::stored(a, "start_amount"), kvp::Decimal::zero());
  EXPECT_EQ(a->computedBalance(), kvp::Decimal::zero());
  EXPECT_EQ(a->list(), root());
  KvCDAccountList* f = accounts->addNewAccountListToAccountList(nullptr);
  EXPECT_TRUE(f->enabled());
  EXPECT_TRUE(f->is_open());
  // One announcement for the account and one for the folder.
  EXPECT_EQ(accountsGui.calls.count("list"), 2);
}

TEST_F(AccountsTest, FolderAmountsConvertOnceAndNeverPartially) {
  KvCDAccountList* top = folder("Top", nullptr);
  KvCDAccountList* sub = folder("Sub", top);
  account("Euro", "EUR", top, "10.004");
  KvCDAccount* usd = account("Dollar", "USD", top, "100");
  account("Inner", "EUR", sub, "5");
  accounts->updateAccountListBalancesDownFromWithGUIUpdates(sub, true);
  // 10.004 + 100 × 0.9 + 5, rounded once.
  EXPECT_EQ(V::stored(top, "amount"), dec("105.00"));
  EXPECT_EQ(V::stored(sub, "amount"), dec("5"));

  // A disabled sub-folder keeps its own amount but leaves the parent.
  accounts->changeEnabledStateForAccountList(false, sub);
  // 10.004 + 90 without the 5 of the sub-folder is 100.004, rounded to 100.00.
  EXPECT_EQ(V::stored(top, "amount"), dec("100.00"));
  EXPECT_EQ(V::stored(sub, "amount"), dec("5"));
  accounts->changeEnabledStateForAccountList(true, sub);

  // An old account that is active still counts.
  accounts->changeOldAccountForAccount(true, usd);
  EXPECT_EQ(V::stored(top, "amount"), dec("105.00"));

  // Without a USD rate the amount is unset, not the EUR part alone.
  services->currentRates.clear();
  accounts->updateAccountListBalanceFor(top);
  EXPECT_TRUE(top->valueForKey("amount").isNull());
  // A foreign account at 0 needs no rate.
  accounts->changeStartAmountForAccount(dec("0"), usd);
  // 10.004 + 0 + 5 is 15.004, rounded to 15.00. The change of the start amount updates the folder
  // by itself, and the amount is set again although the rate is still missing.
  EXPECT_EQ(V::stored(top, "amount"), dec("15.00"));
}

TEST_F(AccountsTest, MovesFollowTheFinalPositionAndRefuseThePastEnd) {
  // `index` is the position wanted for A in a folder holding A, B and C; `order` is what the
  // folder must hold afterwards.
  struct Row {
    qsizetype index;
    bool result;
    QStringList order;
  };
  // The index is the position after the move, so 2 puts A last. 3, the member count, is accepted
  // and means the end as well; 4 is refused and leaves the order alone.
  const Row rows[] = {
      {0, true, {"A", "B", "C"}}, {1, true, {"B", "A", "C"}},  {2, true, {"B", "C", "A"}},
      {3, true, {"B", "C", "A"}}, {4, false, {"A", "B", "C"}},
  };
  for (const Row& row : rows) {
    // A fresh folder per row, so that no row starts from the order the previous one left.
    KvCDAccountList* f = folder("F", nullptr);
    KvCDAccount* a = account("A", "EUR", f, "0");
    account("B", "EUR", f, "0");
    account("C", "EUR", f, "0");
    accountsGui.calls.clear();
    EXPECT_EQ(accounts->setAccountIndexInAccountListToIndexForAccountInAccountList(row.index, a, f),
              row.result)
        << row.index;
    EXPECT_EQ(titles(f), row.order) << row.index;
    // Exactly one list announcement, also for the refused move and for the one that leaves A where
    // it is.
    EXPECT_EQ(accountsGui.calls, QStringList{"list"}) << row.index;
  }
}

TEST_F(AccountsTest, MovesBetweenFoldersRecomputeBothChainsQuietly) {
  KvCDAccountList* from = folder("From", nullptr);
  KvCDAccountList* to = folder("To", nullptr);
  KvCDAccount* a = account("A", "EUR", from, "40");
  account("B", "EUR", to, "2");
  accountsGui.calls.clear();
  // Past the end of the target's members: refused, nothing moves.
  EXPECT_FALSE(accounts->setAccountIndexInAccountListToIndexForAccountInAccountList(5, a, to));
  EXPECT_EQ(a->list(), from);
  EXPECT_TRUE(accounts->setAccountIndexInAccountListToIndexForAccountInAccountList(0, a, to));
  EXPECT_EQ(titles(to), (QStringList{"A", "B"}));
  // The 40 leaves the first folder and joins the 2 in the second, which makes 0 and 42.
  EXPECT_EQ(V::stored(from, "amount"), dec("0"));
  EXPECT_EQ(V::stored(to, "amount"), dec("42"));
  // The amounts of both folders changed, yet no folder announcement is sent; the list announcement
  // at the end has to be enough for the views.
  EXPECT_EQ(accountsGui.calls.filter("folders:").size(), 0);
  EXPECT_EQ(accountsGui.calls.last(), "list");

  // A folder never moves into itself or below itself.
  KvCDAccountList* inner = folder("Inner", to);
  // Such a move would close a circle and cut both folders off from the root, so it is refused for
  // a child as well as for the folder itself.
  EXPECT_FALSE(
      accounts->setAccountListIndexInAccountListToIndexForAccountListInAccountList(0, to, inner));
  EXPECT_FALSE(
      accounts->setAccountListIndexInAccountListToIndexForAccountListInAccountList(0, to, to));
  EXPECT_EQ(inner->list(), to);
}

TEST_F(AccountsTest, ABatchAnnouncesItsFoldersOnceAfterEveryAccount) {
  KvCDAccountList* left = folder("Left", nullptr);
  KvCDAccountList* right = folder("Right", nullptr);
  KvCDAccount* a = account("A", "EUR", left, "10");
  KvCDAccount* b = account("B", "EUR", left, "20");
  KvCDAccount* c = account("C", "EUR", right, "30");
  accountsGui.calls.clear();
  tm->beginBatchImport();
  const QDateTime noon(QDate(2024, 3, 1), QTime(12, 0));
  // A comes twice on purpose: its two entries must still lead to a single balance announcement.
  for (KvCDAccount* target : {a, b, c, a})
    tm->addNewTransactionWithDateAmountToAccount(noon, dec("1.5"), target);
  // Nothing about folders may go out while the batch is open, or views would see amounts that are
  // still changing.
  EXPECT_TRUE(accountsGui.calls.filter("folders:").isEmpty());
  tm->endBatchImport();
  // Three accounts changed; the two folders and the root come in one announcement, after them.
  EXPECT_EQ(accountsGui.calls.filter("account:balance").size(), 3);
  EXPECT_EQ(accountsGui.calls.filter("folders:"), QStringList{"folders:3:amount"});
  // The order matters to a view that reads account balances when it hears about the folders.
  EXPECT_GT(accountsGui.calls.indexOf("folders:3:amount"),
            accountsGui.calls.lastIndexOf("account:balance"));
  // 10 + 20 and three entries of 1.5 make 34.5; the other folder has 30 and one entry, 31.5.
  EXPECT_EQ(V::stored(left, "amount"), dec("34.5"));
  EXPECT_EQ(V::stored(right, "amount"), dec("31.5"));

  // Outside a batch each change still announces its own folder chain.
  accountsGui.calls.clear();
  tm->addNewTransactionWithDateAmountToAccount(noon, dec("1"), c);
  // Two folders this time: the one holding C and the root.
  EXPECT_EQ(accountsGui.calls.filter("folders:"), QStringList{"folders:2:amount"});
}

TEST_F(AccountsTest, UnchangedRulesDifferPerAttribute) {
  KvCDAccount* a = newAccount("A", "EUR");
  accountsGui.calls.clear();
  EXPECT_TRUE(accounts->changeTitleForAccount("A", a));
  EXPECT_TRUE(accounts->changeCommentForAccount(QString(), a));
  EXPECT_TRUE(accounts->changeColorMarkedForAccount(false, a));
  EXPECT_TRUE(accounts->changeColorMarkedForAccount(false, a));
  EXPECT_TRUE(accounts->changeCurrencyForAccount("EUR", a));
  // An unchanged title and currency stay silent, while setting an empty comment is announced. Two
  // calls setting the colour mark to false give one announcement.
  EXPECT_EQ(accountsGui.calls, (QStringList{"account:comment", "account:color_marked"}));
  // Refused because a start amount that is not a number would spread through the whole chain of
  // day balances.
  EXPECT_FALSE(accounts->changeStartAmountForAccount(kvp::Decimal::notANumber(), a));
  EXPECT_FALSE(accounts->changeTitleForAccount("X", nullptr));
  // Deleted but not saved: the object still exists, and changes to it must be refused like changes
  // to a null account.
  context()->deleteObject(a);
  EXPECT_FALSE(accounts->changeTitleForAccount("X", a));
}

TEST_F(AccountsTest, StartAmountShiftsEveryDayAndTheBalance) {
  KvCDAccount* a = newAccount("A", "EUR", "100");
  tm->addNewTransactionWithDateAmountToAccount(day(2026, 6, 1), dec("-30"), a);
  tm->addNewTransactionWithDateAmountToAccount(day(2026, 6, 30), dec("20"), a);
  EXPECT_EQ(a->computedBalance(), dec("70"));
  accountsGui.calls.clear();
  // Raising the start from 100 to 150 adds 50 to both days. The first becomes 150 to 120, the
  // second 120 to 140.
  EXPECT_TRUE(accounts->changeStartAmountForAccount(dec("150"), a));
  QList<KvCDDayBalance*> days = a->day_balances();
  // The chain can only be checked in date order, so the days are sorted first.
  std::sort(days.begin(), days.end(), [](auto* x, auto* y) { return x->date() < y->date(); });
  ASSERT_EQ(days.size(), 2);
  EXPECT_EQ(days[0]->start_balance(), dec("150"));
  EXPECT_EQ(days[0]->end_balance(), dec("120"));
  EXPECT_EQ(days[1]->start_balance(), dec("120"));
  EXPECT_EQ(days[1]->end_balance(), dec("140"));
  // The balance stops at the 1 June entry; the 20 of 30 June lies after today and shows only in
  // the last day's end balance.
  EXPECT_EQ(a->computedBalance(), dec("120"));
  EXPECT_EQ(accountsGui.calls.last(), "account:start_amount");
  // A difference of zero changes nothing and tells nobody.
  accountsGui.calls.clear();
  EXPECT_TRUE(accounts->updateAccountBalanceWithDifferenceForAccount(dec("0"), a));
  EXPECT_TRUE(accountsGui.calls.isEmpty());
}

TEST_F(AccountsTest, BalanceAtOpenIsTheLatestDayNotAfterToday) {
  KvCDAccount* a = newAccount("A", "EUR", "0");
  tm->addNewTransactionWithDateAmountToAccount(day(2026, 6, 10), dec("250"), a);
  tm->addNewTransactionWithDateAmountToAccount(day(2026, 6, 20), dec("-99"), a);
  // Plants a wrong balance, so that the pass below has to replace it from the day balances and
  // cannot pass by doing nothing.
  a->setBalance(dec("1"));
  accounts->updateAllAccountBalancesFromCurrentDayBalances();
  // The day of 10 June ends at 250. The entry of 20 June is still to come, so its -99 is not
  // counted.
  EXPECT_EQ(a->computedBalance(), dec("250"));
}

TEST_F(AccountsTest, TransferSearchTakesTheTextAsAnArgument) {
  KvCDAccount* a = newAccount("Giro", "EUR");
  a->setIban("DE89370400440532013000");
  // The title holds an apostrophe and double quotes, the characters that would end a quoted text
  // if the search were written into the query string.
  KvCDAccount* b = newAccount("Savings's \"box\"", "EUR");
  // Lower case finds the upper-case IBAN, and the start of it is enough.
  const auto found = accounts->searchAccountsForTransferNotIncludingAccounts("de8937", {});
  ASSERT_TRUE(found);
  EXPECT_EQ(*found, QList<KvCDAccount*>{a});
  const auto excluded = accounts->searchAccountsForTransferNotIncludingAccounts("de8937", {a});
  // A hit that is left out still gives a result, only an empty one. This differs from a search
  // without a hit, which gives none, as checked below.
  ASSERT_TRUE(excluded);
  EXPECT_TRUE(excluded->isEmpty());
  const auto quoted = accounts->searchAccountsForTransferNotIncludingAccounts("s's \"box", {});
  ASSERT_TRUE(quoted);
  EXPECT_EQ(*quoted, QList<KvCDAccount*>{b});
  // Written into the query this text would change its meaning and match every account; taken as
  // plain text it matches no title and no IBAN. An empty search text gives no result either.
  EXPECT_FALSE(accounts->searchAccountsForTransferNotIncludingAccounts(
      "\" OR TRUEPREDICATE OR title == \"", {}));
  EXPECT_FALSE(accounts->searchAccountsForTransferNotIncludingAccounts(QString(), {}));
}

TEST_F(AccountsTest, ARegistryNeverCallsAControllerRemovedDuringABroadcast) {
  // Removes another controller from inside the callback, which is when a loop over the registered
  // controllers is most easily upset.
  struct Remover : RecordingAccountsGui {
    KvCAccountsManager* manager = nullptr;
    RecordingAccountsGui* other = nullptr;
    void accountsListUpdated() override {
      RecordingAccountsGui::accountsListUpdated();
      manager->removeAccountsGuiController(other);
    }
  };
  RecordingAccountsGui second;
  Remover first;
  first.manager = accounts;
  first.other = &second;
  // Leaves just the two local controllers, so that the last broadcast below finds nobody
  // registered.
  accounts->removeAccountsGuiController(&accountsGui);
  // `first` has to be registered before `second`; the other way round `second` would be told
  // before its removal.
  accounts->addAccountsGuiController(&first);
  accounts->addAccountsGuiController(&second);
  // True because a controller was told. After the last one is removed the same call returns false.
  EXPECT_TRUE(accounts->tellGuiToUpdateAllAccounts());
  EXPECT_EQ(first.calls.size(), 1);
  EXPECT_TRUE(second.calls.isEmpty());
  // Also needed because `first` is a local object and must not stay registered after the test
  // ends.
  accounts->removeAccountsGuiController(&first);
  EXPECT_FALSE(accounts->tellGuiToUpdateAllAccounts());
  EXPECT_FALSE(accounts->addAccountsGuiController(nullptr));
}

// ---- Reconcile periods.

class RecordingReconcileGui : public KvCReconcileGuiCtrlProtocol {
 public:
  // Both kinds of update go into one list, so a test can check their number and their order
  // together.
  QStringList calls;
  void updateReconcilesForAccount(KvCDAccount*) override { calls << "list"; }
  void updateReconcileForKeyPath(KvCDReconcile*, const QString& keyPath) override {
    calls << "period:" + keyPath;
  }
  void reconcileManagerWillDeallocate(KvCReconcileManager*) override { calls << "dealloc"; }
};

class ReconcileTest : public AccountsTest {
 protected:
  void SetUp() override {
    AccountsTest::SetUp();
    // The database gives out a more general type. The assertion that follows stops the set-up if
    // the cast fails.
    reconcile = dynamic_cast<KvCReconcileManager*>(db->reconcileManager());
    ASSERT_NE(reconcile, nullptr);
    reconcile->addReconcileGuiCtrl(&reconcileGui);
    a = newAccount("A", "EUR", "10");
  }
  void TearDown() override {
    // `reconcile` is still null when the set-up stopped early, and the tear-down runs even then.
    if (reconcile) reconcile->removeReconcileGuiCtrl(&reconcileGui);
    AccountsTest::TearDown();
  }
  KvCReconcileManager* reconcile = nullptr;
  RecordingReconcileGui reconcileGui;
  KvCDAccount* a = nullptr;
};

TEST_F(ReconcileTest, PeriodsCoverWholeUnits) {
  // A start or end left out is an invalid date; the period is then worked out from the other one.
  struct Row {
    QDateTime start, end;
    qint64 mode;
    QDateTime expectedStart, expectedEnd;
  };
  // With mode 3, 20 May gives 1 to 31 May. With mode 4, 3 November gives October to December. With
  // mode 5 the start date decides: 3 March 2026 gives the year 2026, although the end given lies
  // in 2027.
  const Row rows[] = {
      {{},
       day(2026, 5, 20),
       3,
       day(2026, 5, 1, 0),
       QDateTime(QDate(2026, 5, 31), QTime(23, 59, 59), Qt::UTC)},
      {day(2026, 11, 3),
       {},
       4,
       day(2026, 10, 1, 0),
       QDateTime(QDate(2026, 12, 31), QTime(23, 59, 59), Qt::UTC)},
      {day(2026, 3, 3), day(2027, 1, 1), 5, day(2026, 1, 1, 0),
       QDateTime(QDate(2026, 12, 31), QTime(23, 59, 59), Qt::UTC)},
      // Custom dates in reverse order are swapped and kept as given.
      {day(2026, 6, 10), day(2026, 6, 1), -1, day(2026, 6, 1), day(2026, 6, 10)},
  };
  for (const Row& row : rows) {
    KvCDReconcile* r = reconcile->addNewReconcileWithStartDateAndEndDateForTimePeriodToAccount(
        row.start, row.end, row.mode, a);
    ASSERT_NE(r, nullptr) << row.mode;
    EXPECT_EQ(r->start_date(), row.expectedStart) << row.mode;
    EXPECT_EQ(r->end_date(), row.expectedEnd) << row.mode;
    EXPECT_EQ(r->period_modus(), row.mode);
  }
  // Mode 1 gives no period even with a valid date, and mode 3 gives none without a date.
  EXPECT_EQ(reconcile->addNewReconcileWithStartDateAndEndDateForTimePeriodToAccount(
                {}, day(2026, 5, 20), 1, a),
            nullptr);
  EXPECT_EQ(reconcile->addNewReconcileWithStartDateAndEndDateForTimePeriodToAccount({}, {}, 3, a),
            nullptr);
}

TEST_F(ReconcileTest, FollowingPeriodsContinueTheUnit) {
  // Ten whole days, 1 to 10 June. The period that follows has the same length, 11 to 20 June, and
  // starts with the end balance of 12.5.
  KvCDReconcile* custom = reconcile->addNewReconcileWithStartDateAndEndDateForTimePeriodToAccount(
      day(2026, 6, 1, 0), QDateTime(QDate(2026, 6, 10), QTime(23, 59, 59), Qt::UTC), -1, a);
  custom->setEnd_balance(dec("12.5"));
  KvCDReconcile* next = reconcile->addNewReconcileFollowingReconcileToAccount(custom, a);
  EXPECT_EQ(next->start_date(), day(2026, 6, 11, 0));
  EXPECT_EQ(next->end_date(), QDateTime(QDate(2026, 6, 20), QTime(23, 59, 59), Qt::UTC));
  EXPECT_EQ(next->start_balance(), dec("12.5"));
  KvCDReconcile* quarter = reconcile->addNewReconcileWithStartDateAndEndDateForTimePeriodToAccount(
      day(2026, 10, 1), {}, 4, a);
  KvCDReconcile* after = reconcile->addNewReconcileFollowingReconcileToAccount(quarter, a);
  // Whole units are counted by the calendar and not in days: October to December has 92 days, the
  // quarter after it 90, and it begins in the next year.
  EXPECT_EQ(after->start_date(), day(2027, 1, 1, 0));
  EXPECT_EQ(after->end_date(), QDateTime(QDate(2027, 3, 31), QTime(23, 59, 59), Qt::UTC));
}

TEST_F(ReconcileTest, TheFirstListingMakesTheMonthQuietlyFromTheDays) {
  KvCDEntry* e = tm->addNewTransactionWithDateAmountToAccount(day(2026, 6, 3), dec("5"), a);
  tm->addNewTransactionWithDateAmountToAccount(day(2026, 6, 9), dec("7"), a);
  // Gives 9 June an online end balance of 30 that differs from the ledger's 10 + 5 + 7 = 22, so
  // the check below can tell which of the two the period takes.
  tm->changeOnlineEndBalanceForDayBalance(dec("30"),
                                          tm->dayBalanaceForDateAccount(day(2026, 6, 9), a));
  // Cleared after the preparation, so that what remains in the record can only come from the
  // listing.
  reconcileGui.calls.clear();
  const auto periods = reconcile->reconcilesForAccount(a);
  ASSERT_TRUE(periods);
  ASSERT_EQ(periods->size(), 1);
  KvCDReconcile* r = periods->first();
  EXPECT_EQ(r->start_date(), day(2026, 6, 1, 0));
  // No day comes before June, so the period starts from the account's start amount.
  EXPECT_EQ(r->start_balance(), dec("10"));
  EXPECT_EQ(r->end_balance(), dec("30"));
  EXPECT_TRUE(reconcileGui.calls.isEmpty());
  (void)e;
  // Removing deletes the period and tells the view.
  EXPECT_TRUE(reconcile->removeReconcile(r));
  EXPECT_TRUE(r->isDeleted());
  EXPECT_EQ(reconcileGui.calls, QStringList{"list"});
}

TEST_F(ReconcileTest, StartBalanceCarriesOverFromAPeriodEndingLateOnThePreviousDay) {
  // Given a day within May, mode 3 covers the whole month and ends on 31 May at 23:59:59, one
  // second before June begins. A search for a period ending exactly at the new start would miss
  // it.
  KvCDReconcile* may = reconcile->addNewReconcileWithStartDateAndEndDateForTimePeriodToAccount(
      day(2026, 5, 2), {}, 3, a);
  may->setEnd_balance(dec("77.7"));
  KvCDReconcile* june = reconcile->addNewReconcileToAccount(a);
  ASSERT_NE(june, nullptr);
  // Taken from the May period; the account itself still stands at 10.
  EXPECT_EQ(june->start_balance(), dec("77.7"));
}

}  // namespace
