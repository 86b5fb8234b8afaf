/*
 * Checks the transactions manager against a real ledger: dates and day balances, amounts, splits,
 * transfers, batches, deletion, typed texts, attachments and import data. The fixture tests add
 * entries to three accounts, call the manager and then read the day balances, the account balance,
 * the transfer partner or the calls recorded by the interface stub. Day balances form a chain in
 * which a day starts with the end of the day before, so one change shows in later days too, while
 * the account balance counts entries up to today. Rows of a table share one database, so they
 * compare differences, use separate days or delete what they added. The attachments test stands
 * apart, with a database and factory of its own.
 */
#include "LedgerTestSupport.h"

#include "KvCDMediaObject.h"
#include "KvCDateFormatter.h"
#include "KvCLedgerValues.h"
#include "KvCMediaObjectsManagerInterface.h"
#include "KvCNumberFormatter.h"
#include "Localization.h"
#include "UndoManager.h"

using namespace ledgertest;
using V = KvCLedgerValues;

namespace {

class TransactionsTest : public LedgerFixture {
 protected:
  void SetUp() override {
    LedgerFixture::SetUp();
    eur = newAccount("E", "EUR", "0");
    eur2 = newAccount("E2", "EUR", "0");
    usd = newAccount("U", "USD", "0");
  }
  // Goes through the manager, so the day balance and the account balance are kept up to date,
  // which inserting an entry directly into the context would not do. The default date lies before
  // today and therefore counts in the balance.
  KvCDEntry* add(KvCDAccount* account, const char* amount,
                 const QDateTime& date = day(2026, 6, 10)) {
    return tm->addNewTransactionWithDateAmountToAccount(date, dec(amount), account);
  }
  KvCDAccount* eur = nullptr;
  KvCDAccount* eur2 = nullptr;
  KvCDAccount* usd = nullptr;
};

// The amounts 1 on the 5th, 50 and 2 on the 10th, 3 on the 14th and 4 on the 20th add up to 60.
// Moving the 50 to the 20th and back must leave the end of the 20th at 60.
TEST_F(TransactionsTest, MovingAnEntryShiftsOnlyTheDaysBetween) {
  KvCDEntry* first = add(eur, "1", day(2026, 6, 5));
  KvCDEntry* moved = add(eur, "50", day(2026, 6, 10));
  add(eur, "2", day(2026, 6, 10));
  add(eur, "3", day(2026, 6, 14));
  add(eur, "4", day(2026, 6, 20));
  // A day without entries has no day balance and the lookup gives null, so these helpers may be
  // used just for days that hold an entry.
  auto end = [&](int d) {
    return tm->dayBalanaceForDateAccount(day(2026, 6, d), eur)->end_balance();
  };
  auto start = [&](int d) {
    return tm->dayBalanaceForDateAccount(day(2026, 6, d), eur)->start_balance();
  };
  EXPECT_EQ(end(20), dec("60"));
  EXPECT_TRUE(tm->changeDateToForTransaction(day(2026, 6, 20), moved));
  // Without the 50 the 10th ends at 1 + 2 = 3, the 14th starts there, the 20th starts at 3 + 3 = 6
  // and ends at 6 + 4 + 50 = 60.
  EXPECT_EQ(end(10), dec("3"));
  EXPECT_EQ(start(14), dec("3"));
  EXPECT_EQ(start(20), dec("6"));
  EXPECT_EQ(end(20), dec("60"));
  EXPECT_TRUE(tm->changeDateToForTransaction(day(2026, 6, 10), moved));
  // With the 50 back, the 10th ends at 1 + 50 + 2 = 53 and the 20th starts at 53 + 3 = 56.
  EXPECT_EQ(end(10), dec("53"));
  EXPECT_EQ(start(20), dec("56"));
  // The only entry of a day leaves: the day goes.
  EXPECT_TRUE(tm->changeDateToForTransaction(day(2026, 6, 7), first));
  EXPECT_EQ(tm->dayBalanaceForDateAccount(day(2026, 6, 5), eur), nullptr);
  // Another time on the same day changes nothing.
  bool changed = true;
  // The flag starts as true, so the call has to write false into it and may not merely leave it
  // alone.
  EXPECT_EQ(
      tm->setDateForTransactionOnAccountChangedDate(day(2026, 6, 7, 18), first, eur, &changed),
      dec("0"));
  EXPECT_FALSE(changed);
}

TEST_F(TransactionsTest, DateChangesReportTheDifferenceAsOfToday) {
  struct Row {
    QDateTime from, to;
    const char* result;
  };
  // Today lies between the 14th and the 22nd. An entry of 40 leaving the past takes 40 out of
  // today's balance and one coming back adds 40, while a move within the past or within the future
  // makes no difference. Entries of earlier rows stay in the account, which does no harm because
  // the result is a difference.
  const Row rows[] = {
      {day(2026, 6, 14), day(2026, 6, 22), "-40"},
      {day(2026, 6, 22), day(2026, 6, 14), "40"},
      {day(2026, 6, 22), day(2026, 7, 22), "0"},
      {day(2026, 6, 1), day(2026, 6, 14), "0"},
  };
  for (const Row& row : rows) {
    KvCDEntry* e = add(eur, "40", row.from);
    EXPECT_EQ(tm->setDateForTransactionOnAccountChangedDate(row.to, e, eur, nullptr),
              dec(row.result))
        << row.from.toString().toStdString();
  }
}

TEST_F(TransactionsTest, AmountsRoundToCentsAndComparingUsesTheSmallTolerance) {
  KvCDEntry* e = add(eur, "10.00");
  gui.calls.clear();
  // 10.004 is rounded to 10.00 before the comparison, so the difference is 0 and the interface
  // hears nothing.
  EXPECT_EQ(tm->internalChangeAmountToForTransactionUpdateTransferPartner(dec("10.004"), e, true),
            dec("0"));
  EXPECT_TRUE(gui.calls.empty());
  // A difference of 0.000009 still counts as equal and one of 0.00001 no longer does. An amount
  // that is not a number equals no amount here.
  EXPECT_TRUE(tm->isAmountAEqualToAmountB(dec("1.000009"), dec("1")));
  EXPECT_FALSE(tm->isAmountAEqualToAmountB(dec("1.00001"), dec("1")));
  EXPECT_FALSE(tm->isAmountAEqualToAmountB(kvp::Decimal::notANumber(), dec("1")));
}

TEST_F(TransactionsTest, PartnerAmountsFollowTheTable) {
  // Only EUR to USD has a rate. Asking for the opposite direction gives not-a-number, so a
  // conversion done the wrong way round cannot yield the expected amount.
  services->dayRates = [](const QDateTime&, const QString& from, const QString& to) {
    return from == "EUR" && to == "USD" ? dec("1.1") : kvp::Decimal::notANumber();
  };
  struct Row {
    KvCDAccount** partnerAccount;
    const char* start;
    const char* change;
    const char* partner;
  };
  // In the third row 100 * 1.1 gives 110 with the sign turned. In the fourth, converting would
  // give 132, but the partner keeps 110.00, the amount actually booked on the other account. In
  // the fifth only its sign changes.
  const Row rows[] = {
      {&eur2, "-20", "-50", "50"},       // same currency: mirrored
      {&eur2, "-20", "0", "0"},          // to zero: zero
      {&usd, "0", "-100", "110.00"},     // from zero across currencies: converted
      {&usd, "-100", "-120", "110.00"},  // same sign across currencies: left alone
      {&usd, "-100", "120", "-110.00"},  // sign flips across currencies: negated
  };
  for (const Row& row : rows) {
    KvCDEntry* e = add(eur, row.start);
    KvCDEntry* p =
        dynamic_cast<KvCDEntry*>(tm->transferEntryToAccountError(e, *row.partnerAccount, nullptr));
    ASSERT_NE(p, nullptr);
    // Set directly, so that the last two rows start from a known partner amount whatever rate was
    // used when the transfer was made.
    if (QByteArray(row.change) == "-120" || QByteArray(row.change) == "120")
      p->setAmount(dec("110.00"));
    EXPECT_TRUE(tm->changeAmountToForTransaction(dec(row.change), e));
    EXPECT_EQ(p->amount(), dec(row.partner)) << row.start << " → " << row.change;
  }
}

// A split's amount is relative to its entry, while the partner's is an ordinary signed amount. The
// partner gets the split's amount with the opposite sign of the entry: a split of 60 in an expense
// gives 60 on the other account, a split of 30 in an income gives -30.
TEST_F(TransactionsTest, SplitPartnersFollowTheSignedValue) {
  KvCDEntry* expense = add(eur, "-100");
  KvCDSplitEntry* sixty = tm->addNewSplitToTransaction(expense);
  tm->changeAmountToForSplit(dec("60"), sixty);
  KvCDSplitEntry* forty = tm->addNewSplitToTransaction(expense);
  tm->changeAmountToForSplit(dec("40"), forty);
  auto* partner = dynamic_cast<KvCDEntry*>(tm->transferEntryToAccountError(sixty, eur2, nullptr));
  ASSERT_NE(partner, nullptr);
  EXPECT_EQ(partner->amount(), dec("60"));
  // The splits now add up to 110 against an entry of 100, and the change is accepted all the same.
  EXPECT_TRUE(tm->changeAmountToForSplit(dec("70"), sixty));
  EXPECT_EQ(partner->amount(), dec("70"));
  // Turning the expense into an income reverses the partner to -70, while the split itself keeps
  // 70 because its sign is implied by the entry.
  EXPECT_TRUE(tm->changeAmountToForTransaction(dec("100"), expense));
  EXPECT_EQ(partner->amount(), dec("-70"));
  EXPECT_EQ(sixty->amount(), dec("70"));
  // A split of an income made a transfer gives the negative side.
  KvCDEntry* income = add(eur, "80");
  KvCDSplitEntry* split = tm->addNewSplitToTransaction(income);
  tm->changeAmountToForSplit(dec("30"), split);
  auto* other = dynamic_cast<KvCDEntry*>(tm->transferEntryToAccountError(split, eur2, nullptr));
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(other->amount(), dec("-30"));
}

// Counting an account's new entries reads all of them: an import marking many entries new tells
// the account list once, at the end of its batch, and the count read meanwhile is never stale.
TEST_F(TransactionsTest, NewEntriesOfABatchTellTheAccountListOnceAtItsEnd) {
  RecordingAccountsGui accountsGui;
  ASSERT_TRUE(accounts->addAccountsGuiController(&accountsGui));
  const auto told = [&] {
    return accountsGui.calls.count(QStringLiteral("account:count_of_new_transactions"));
  };
  tm->beginBatchImport();
  QList<KvCDEntry*> entries;
  for (int i = 0; i < 30; ++i) {
    entries << add(eur, "-1");
    tm->setFlagNewImportToForTransaction(true, entries.last());
  }
  EXPECT_EQ(told(), 0);
  EXPECT_EQ(eur->count_of_new_transactions(), 30);
  // Clearing one mark inside the batch must show in the count at once, although the account list
  // has not been told yet.
  tm->setFlagNewImportToForTransaction(false, entries.first());
  EXPECT_EQ(eur->count_of_new_transactions(), 29);
  EXPECT_EQ(told(), 0);
  tm->endBatchImport();
  // The 31 flag changes of the batch, 30 set and one cleared, arrive as one notice.
  EXPECT_EQ(told(), 1);
  EXPECT_EQ(eur->count_of_new_transactions(), 29);
  // Outside a batch it is told at once.
  tm->setFlagNewImportToForTransaction(false, entries.last());
  EXPECT_EQ(told(), 2);
  EXPECT_EQ(eur->count_of_new_transactions(), 28);
  // The controller is a local object registered by address, so it has to be taken out before it
  // goes out of scope.
  accounts->removeAccountsGuiController(&accountsGui);
}

// In these numbers the flag is the colour plus 10 while the entry is marked as new: 13 is colour 3
// and new, colour 5 makes it 15, clearing the mark leaves 5 and setting it again gives 15. Setting
// a colour the entry already has succeeds without a notice.
TEST_F(TransactionsTest, FlagsKeepColourAndNewImportApart) {
  KvCDEntry* e = add(eur, "1");
  e->setFlag(13);
  EXPECT_TRUE(tm->setFlagColorToForTransaction(5, e));
  EXPECT_EQ(e->flag(), 15);
  gui.calls.clear();
  EXPECT_TRUE(tm->setFlagColorToForTransaction(5, e));
  EXPECT_TRUE(gui.calls.empty());
  EXPECT_TRUE(tm->setFlagNewImportToForTransaction(false, e));
  EXPECT_EQ(e->flag(), 5);
  EXPECT_TRUE(tm->setFlagNewImportToForTransaction(true, e));
  EXPECT_EQ(e->flag(), 15);
}

TEST_F(TransactionsTest, TransfersAreRefusedWithTheirReasons) {
  const QString notCreated = kvp::tr("_TRANSFER_ERR_NOT_CREATED");
  KvCDEntry* e = add(eur, "-100");
  KvCDBasisEntry* p = tm->transferEntryToAccountError(e, eur2, nullptr);
  ASSERT_NE(p, nullptr);
  // The same target gives the existing partner; another one is refused.
  EXPECT_EQ(tm->transferEntryToAccountError(e, eur2, nullptr), p);
  KvErrorPtr error;
  EXPECT_EQ(tm->transferEntryToAccountError(e, usd, &error), nullptr);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->title(), notCreated);
  EXPECT_EQ(error->error_description(), kvp::tr("_TRANSFER_ERR_TRANSFER_EXISTS"));

  // An entry cannot become a transfer when one of its splits already is one; the case of inner
  // below is the reverse, a split whose entry is a transfer.
  KvCDEntry* withSplit = add(eur, "-10");
  KvCDSplitEntry* split = tm->addNewSplitToTransaction(withSplit);
  tm->changeAmountToForSplit(dec("10"), split);
  ASSERT_NE(tm->transferEntryToAccountError(split, eur2, nullptr), nullptr);
  // Cleared before the next call, so that the reason of an earlier refusal cannot pass for the new
  // one.
  error.reset();
  EXPECT_EQ(tm->transferEntryToAccountError(withSplit, eur2, &error), nullptr);
  EXPECT_EQ(error->error_description(), kvp::tr("_TRANSFER_ERR_SPLIT_TRANSFER_EXISTS"));

  KvCDSplitEntry* inner = tm->addNewSplitToTransaction(e);
  error.reset();
  EXPECT_EQ(tm->transferEntryToAccountError(inner, usd, &error), nullptr);
  EXPECT_EQ(error->error_description(), kvp::tr("_TRANSFER_ERR_SUPER_TRANSFER_EXISTS"));

  // No rate between the currencies: refused instead of a partner of 0.
  services->currentRates.clear();
  KvCDEntry* lonely = add(eur, "-5");
  error.reset();
  EXPECT_EQ(tm->transferEntryToAccountError(lonely, usd, &error), nullptr);
  EXPECT_EQ(error->error_description(), kvp::tr("_TRANSFER_ERR_NO_EXCHANGE_RATE"));
  // The refusal must not leave a half-made partner: the dollar account still has no day on the
  // 10th, the default date of add().
  EXPECT_EQ(tm->dayBalanaceForDateAccount(day(2026, 6, 10), usd), nullptr);
}

TEST_F(TransactionsTest, LinkingExistingObjectsNeedsMirroredAmounts) {
  struct Row {
    KvCDAccount** other;
    const char* a;
    const char* b;
    bool linked;
  };
  // Within one currency the amounts must mirror each other, and a cent of difference is enough to
  // refuse. Across currencies only opposite signs are needed, as no rate is compared: -50 and 45
  // link, -50 and -45 do not.
  const Row rows[] = {
      {&eur2, "-50", "50", true},
      {&eur2, "-50", "49.99", false},
      {&usd, "-50", "45", true},
      {&usd, "-50", "-45", false},
  };
  for (const Row& row : rows) {
    KvCDEntry* a = add(eur, row.a);
    KvCDEntry* b = add(*row.other, row.b);
    EXPECT_EQ(tm->transferEntryToExistingEntryB(a, b), row.linked) << row.a << " " << row.b;
    EXPECT_EQ(a->transfer_entry() == b, row.linked);
  }
  // Amounts of 0 mirror each other, so here the refusal has to come from the objects themselves:
  // an entry cannot be linked to itself or to its own split.
  KvCDEntry* self = add(eur, "0");
  EXPECT_FALSE(tm->transferEntryToExistingEntryB(self, self));
  KvCDEntry* parent = add(eur, "0");
  KvCDSplitEntry* own = tm->addNewSplitToTransaction(parent);
  EXPECT_FALSE(tm->transferEntryToExistingEntryB(parent, own));
}

TEST_F(TransactionsTest, DeletingBothSidesOfATransferDeletesEachOnce) {
  KvCDEntry* e = add(eur, "-30");
  KvCDBasisEntry* p = tm->transferEntryToAccountError(e, eur2, nullptr);
  EXPECT_EQ(eur2->computedBalance(), dec("30"));
  // With mode 1 the partner goes too, so p is reached twice, as the partner of e and as an item of
  // the list. Both balances must return to exactly 0.
  EXPECT_TRUE(tm->deleteTransactionsOrSplitsDeleteTransferPartner({e, p}, 1));
  EXPECT_TRUE(e->isDeleted());
  EXPECT_TRUE(p->isDeleted());
  EXPECT_EQ(eur->computedBalance(), dec("0"));
  EXPECT_EQ(eur2->computedBalance(), dec("0"));
  // A day balance disappears with its last entry, so none is left in the account.
  EXPECT_TRUE(eur->day_balances().isEmpty());
  // Mode 2 keeps a partner that came from a bank import.
  KvCDEntry* f = add(eur, "-20");
  auto* q = dynamic_cast<KvCDEntry*>(tm->transferEntryToAccountError(f, eur2, nullptr));
  // Import data of a bank source is what marks the partner as imported. Mode 2 then spares it and
  // clears its link, so it does not point to the deleted entry.
  q->setImportDataDictionaryForDataSource({{"sort_index", 1}}, "hbci_mt940");
  EXPECT_TRUE(tm->deleteTransactionDeleteTransferPartner(f, 2));
  EXPECT_FALSE(q->isDeleted());
  EXPECT_EQ(q->transfer_entry(), nullptr);
}

// Both sides of a transfer keep one date, whichever side is moved and however; a partner that is
// the split of another entry stays with its entry.
TEST_F(TransactionsTest, MovingOneSideOfATransferMovesTheOther) {
  const QDateTime from = day(2026, 6, 10), to = day(2026, 6, 3);
  struct Row {
    const char* name;
    bool movePartner;  // the other side is the one moved
    bool bySplit;      // the moved entry's split carries the transfer
    int call;          // 0 single, 1 list, 2 text
  };
  const Row rows[] = {
      {"entry moved alone", false, false, 0},
      {"partner moved alone", true, false, 0},
      {"entry moved in a list", false, false, 1},
      {"partner moved by text", true, false, 2},
      {"entry whose split is a transfer", false, true, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    KvCDEntry* e = add(eur, "-30", from);
    // The transfer hangs either on the entry or on its split, and both share the base type that
    // the transfer call accepts.
    KvCDBasisEntry* side = e;
    if (row.bySplit) {
      KvCDSplitEntry* split = tm->addNewSplitToTransaction(e);
      tm->changeAmountToForSplit(dec("10"), split);
      side = split;
    }
    auto* p = dynamic_cast<KvCDEntry*>(tm->transferEntryToAccountError(side, eur2, nullptr));
    ASSERT_NE(p, nullptr);
    KvCDEntry* moved = row.movePartner ? p : e;
    if (row.call == 0) EXPECT_TRUE(tm->changeDateToForTransaction(to, moved));
    if (row.call == 1) EXPECT_TRUE(tm->changeDateToForTransactions(to, {moved}));
    // The text comes from the same standard formatter that the manager reads with, so the row
    // works with whatever date format is set.
    if (row.call == 2)
      EXPECT_TRUE(tm->changeDateToStringValueForTransaction(
          KvCDateFormatter::standardDateFormatter()->stringFromDate(to), moved));
    // Day balances carry noon as their time, whatever time the entry was given.
    EXPECT_EQ(e->day_balance()->date(), day(2026, 6, 3, 12));
    EXPECT_EQ(p->day_balance()->date(), day(2026, 6, 3, 12));
    EXPECT_EQ(tm->dayBalanaceForDateAccount(from, eur2), nullptr);
    // Both ways of reading an account's balance have to agree after the move.
    EXPECT_EQ(eur->computedBalance(), eur->balance());
    EXPECT_EQ(eur2->computedBalance(), eur2->balance());
    // Removes both sides so that the next row starts with empty accounts.
    tm->deleteTransactionsOrSplitsDeleteTransferPartner({e, p}, 1);
  }
  // A split's entry stays where it is when the other side moves: its other lines keep their date.
  KvCDEntry* whole = add(eur, "-30", from);
  KvCDSplitEntry* split = tm->addNewSplitToTransaction(whole);
  tm->changeAmountToForSplit(dec("10"), split);
  auto* single = dynamic_cast<KvCDEntry*>(tm->transferEntryToAccountError(split, eur2, nullptr));
  ASSERT_NE(single, nullptr);
  // Moving an entry takes along the partner of its split, as the last row shows, but not the other
  // way round: the remaining 20 of the whole entry are not part of this transfer.
  EXPECT_TRUE(tm->changeDateToForTransaction(to, single));
  EXPECT_EQ(single->day_balance()->date(), day(2026, 6, 3, 12));
  EXPECT_EQ(whole->day_balance()->date(), day(2026, 6, 10, 12));
}

TEST_F(TransactionsTest, ABatchNotifiesOnceAtItsOutermostEnd) {
  // Batches nest, so two begins need two ends. After the inner end the interface has heard nothing
  // and the balance still stands at 0.
  tm->beginBatchImport();
  tm->beginBatchImport();
  KvCDEntry* a = add(eur, "1");
  add(eur, "2", day(2026, 6, 11));
  tm->setTitleForTransaction("x", a);
  tm->changeCommentForTransaction("y", a);
  tm->endBatchImport();
  EXPECT_TRUE(gui.calls.empty());
  EXPECT_EQ(eur->computedBalance(), dec("0"));
  tm->endBatchImport();
  // Two added entries give one collective notice and no single ones, and the day balances are
  // announced once. The balance is then brought up to 1 + 2 = 3.
  EXPECT_EQ(gui.count("entriesAdded"), 1);
  EXPECT_EQ(gui.count("entryAdded"), 0);
  EXPECT_EQ(gui.count("updateAllDayBalances"), 1);
  EXPECT_EQ(eur->computedBalance(), dec("3"));
  // The added entry is announced as added, not also as changed.
  EXPECT_EQ(gui.count("updateEntries"), 0);
  // An end without a begin still cleans the report caches.
  const int cleaned = services->reportsCleaned;
  tm->endBatchImport();
  EXPECT_EQ(services->reportsCleaned, cleaned + 1);
}

TEST_F(TransactionsTest, EntriesNeedADayAndDuplicateDaysAreMerged) {
  // An invalid date gives no day to attach the entry to, so none is created.
  EXPECT_EQ(tm->addNewTransactionWithDateAmountToAccount(QDateTime(), dec("1"), eur), nullptr);
  KvCDEntry* a = add(eur, "10", day(2026, 6, 9));
  add(eur, "5", day(2026, 6, 12));
  // A second day balance of the 9th, as an old database may hold.
  KvCDDayBalance* twin = KvCDDayBalance::insertNewObjectInContext(context());
  // Another time on the same calendar day. Twin and its entry are inserted directly into the
  // context, because the manager would have used the day that exists.
  twin->setDate(day(2026, 6, 9, 15));
  twin->setAccount(eur);
  twin->setStart_balance(dec("0"));
  twin->setEnd_balance(dec("7"));
  KvCDEntry* b = KvCDEntry::insertNewObjectInContext(context());
  // An inactive entry does not count in its day, so without this the 7 would be missing from the
  // merged total.
  b->setIs_active(true);
  b->setAmount(dec("7"));
  b->setDay_balance(twin);
  // The lookup itself does the merging: it keeps one day balance, moves the entries there and
  // deletes the other.
  KvCDDayBalance* merged = tm->dayBalanaceForDateAccount(day(2026, 6, 9), eur);
  ASSERT_NE(merged, nullptr);
  EXPECT_TRUE(twin->isDeleted());
  EXPECT_EQ(a->day_balance(), merged);
  EXPECT_EQ(b->day_balance(), merged);
  // The merged day ends at 10 + 7 = 17, and the 12th is shifted with it, starting at 17 and ending
  // at 17 + 5 = 22.
  EXPECT_EQ(merged->end_balance(), dec("17"));
  EXPECT_EQ(tm->dayBalanaceForDateAccount(day(2026, 6, 12), eur)->start_balance(), dec("17"));
  EXPECT_EQ(tm->dayBalanaceForDateAccount(day(2026, 6, 12), eur)->end_balance(), dec("22"));
}

TEST_F(TransactionsTest, RepairingADaySetsItsEndAndShiftsLaterDays) {
  add(eur, "10", day(2026, 6, 9));
  add(eur, "5", day(2026, 6, 12));
  KvCDDayBalance* d = tm->dayBalanaceForDateAccount(day(2026, 6, 9), eur);
  // A wrong end written past the manager. The repair works it out again from the start of the day
  // and its entries, 0 + 10, and returns true.
  d->setEnd_balance(dec("20"));
  KvErrorPtr info;
  EXPECT_TRUE(tm->checkAndRepairDataForDayBalanceResultErrorObject(d, &info));
  EXPECT_EQ(d->end_balance(), dec("10"));
  // The object is filled on success too, as a report of what was repaired, and names the wrong
  // figure.
  ASSERT_TRUE(info);
  EXPECT_TRUE(info->error_description().contains("20")) << info->error_description().toStdString();
}

TEST_F(TransactionsTest, CompletionTakesTheFragmentAsAnArgument) {
  KvCDEntry* a = add(eur, "1");
  tm->changeTransferTextForEntry("Café Müller", a);
  KvCDEntry* b = add(eur, "2");
  tm->changeTransferTextForEntry("Bakery \"Quote\"", b);
  // The search ignores case and accents.
  EXPECT_EQ(tm->findTransferPartnerStringsForAutocompletion("cafe"), QStringList{"Café Müller"});
  // The fragment may sit anywhere in the text, and a quotation mark in it is matched like any
  // other character.
  EXPECT_EQ(tm->findTransferPartnerStringsForAutocompletion("y \"q"),
            QStringList{"Bakery \"Quote\""});
  // Pasted into the predicate text, this fragment would close the string and match everything.
  // Passed as an argument it is plain text that no partner contains, and the result tests false.
  EXPECT_FALSE(tm->findTransferPartnerStringsForAutocompletion(
      "\" OR TRUEPREDICATE OR transfer_text == \""));
}

// The entry of the 15th counts in today's balance and that of the 16th does not. Deactivating the
// first therefore gives 0, and the 16th ends at just its own 1; activating it again gives -30.
TEST_F(TransactionsTest, DeactivatingMovesDaysAndBalance) {
  KvCDEntry* e = add(eur, "-30", day(2026, 6, 15));
  add(eur, "1", day(2026, 6, 16));
  EXPECT_TRUE(tm->changeActiveStateToForTransaction(false, e));
  EXPECT_EQ(eur->computedBalance(), dec("0"));
  EXPECT_EQ(tm->dayBalanaceForDateAccount(day(2026, 6, 16), eur)->end_balance(), dec("1"));
  EXPECT_TRUE(tm->changeActiveStateToForTransaction(true, e));
  EXPECT_EQ(eur->computedBalance(), dec("-30"));
  // A copy of an inactive entry is inactive and moves nothing.
  tm->changeActiveStateToForTransaction(false, e);
  auto* copy = dynamic_cast<KvCDEntry*>(tm->duplicateEntry(e));
  ASSERT_NE(copy, nullptr);
  EXPECT_FALSE(copy->is_active());
  EXPECT_EQ(copy->amount(), dec("-30"));
  EXPECT_EQ(eur->computedBalance(), dec("0"));
}

TEST_F(TransactionsTest, ResettingWarningsRemovesOnlyTheirFlags) {
  add(eur, "1", day(2026, 6, 1));
  add(eur, "2", day(2026, 6, 2));
  KvCDDayBalance* only = tm->dayBalanaceForDateAccount(day(2026, 6, 1), eur);
  KvCDDayBalance* more = tm->dayBalanaceForDateAccount(day(2026, 6, 2), eur);
  // One day holds nothing but a warning flag, the other also an unrelated setting.
  tm->changePrefsDictForDayBalance(QVariantMap{{"ignoreCountWarning", true}}, only);
  tm->changePrefsDictForDayBalance(QVariantMap{{"ignoreBalanceWarning", true}, {"other", 1}}, more);
  EXPECT_TRUE(accounts->resetAllWarningsForAccount(eur));
  // Once its last key is gone the dictionary is removed altogether, not kept as an empty map.
  EXPECT_FALSE(only->prefsDictionary().has_value());
  EXPECT_EQ(more->prefsDictionary().value_or(QVariantMap()), (QVariantMap{{"other", 1}}));
}

}  // namespace

namespace {

// Texts typed by the user for several selected entries: read once with the standard
// formatters, refused without change when they do not parse.
TEST_F(TransactionsTest, TextChangesApplyToEverySelectedEntryOrToNone) {
  KvCDEntry* a = add(eur, "-10", day(2026, 6, 10));
  KvCDEntry* b = add(eur, "-20", day(2026, 6, 12));
  KvCDSplitEntry* s1 = tm->addNewSplitToTransaction(a);
  KvCDSplitEntry* s2 = tm->addNewSplitToTransaction(a);
  // Texts are written with the formatters that the manager reads with, so the test does not depend
  // on the number and date formats in use.
  const auto* numbers = KvCNumberFormatter::standardNumberFormatter();
  const auto* dates = KvCDateFormatter::standardDateFormatter();
  const kvp::Decimal balance = eur->computedBalance();

  gui.calls.clear();
  gui.updates.clear();
  EXPECT_TRUE(tm->changeAmountToStringValueForTransactions(numbers->stringFromNumber(dec("-12.5")),
                                                           {a, b}));
  EXPECT_EQ(a->amount(), dec("-12.50"));
  EXPECT_EQ(b->amount(), dec("-12.50"));
  // One entry goes from -10 to -12.50 and the other from -20 to -12.50, which is -2.50 + 7.50 = 5
  // in all. The 12th ends with both, at -25.
  EXPECT_EQ(eur->computedBalance(), V::add(balance, dec("5")));
  EXPECT_EQ(tm->dayBalanaceForDateAccount(day(2026, 6, 12), eur)->end_balance(), dec("-25"));
  // One notification for the selection (the list operation runs as one batch).
  EXPECT_EQ(gui.updates.size(), 1);

  struct Refused {
    QString text;
    const char* why;
  };
  const Refused refusedAmounts[] = {{QString(), "missing text"},
                                    {QStringLiteral("twelve"), "not a number"}};
  for (const Refused& row : refusedAmounts) {
    EXPECT_FALSE(tm->changeAmountToStringValueForTransactions(row.text, {a, b})) << row.why;
    EXPECT_FALSE(tm->changeAmountToStringValueForSplits(row.text, {s1, s2})) << row.why;
  }
  // An empty selection is refused even though the text is a valid number.
  EXPECT_FALSE(tm->changeAmountToStringValueForTransactions(QStringLiteral("1"), {}));
  EXPECT_EQ(a->amount(), dec("-12.50"));

  EXPECT_TRUE(
      tm->changeAmountToStringValueForSplits(numbers->stringFromNumber(dec("4")), {s1, s2}));
  EXPECT_EQ(s1->amount(), dec("4"));
  EXPECT_EQ(s2->amount(), dec("4"));

  const Refused refusedDates[] = {{QString(), "missing text"},
                                  {QStringLiteral(""), "empty text"},
                                  {QStringLiteral("no date"), "not a date"}};
  // The null and the empty text are separate rows because QString tells them apart; both must be
  // refused. Afterwards the entry still has its old day and no value date.
  for (const Refused& row : refusedDates) {
    EXPECT_FALSE(tm->changeDateToStringValueForTransactions(row.text, {a, b})) << row.why;
    EXPECT_FALSE(tm->changeValutaDateToStringValueForTransaction(row.text, a)) << row.why;
  }
  EXPECT_EQ(a->day_balance()->date(), day(2026, 6, 10, 12));
  EXPECT_FALSE(a->valuta_date().isValid());

  // The 20th lies after today, so moving both entries there raises the balance by 30, the two
  // amounts of -10 and -20 noted at the start giving way to 0.
  const QString twentieth = dates->stringFromDate(day(2026, 6, 20));
  EXPECT_TRUE(tm->changeDateToStringValueForTransactions(twentieth, {a, b}));
  EXPECT_EQ(a->day_balance(), b->day_balance());
  EXPECT_EQ(a->day_balance()->date(), day(2026, 6, 20, 12));
  EXPECT_EQ(tm->dayBalanaceForDateAccount(day(2026, 6, 10), eur), nullptr);
  // Moving both entries past today takes them out of the stored balance.
  EXPECT_EQ(eur->computedBalance(), V::add(balance, dec("30")));

  EXPECT_TRUE(tm->changeValutaDateToStringValueForTransaction(twentieth, a));
  // Compared by day only, because the typed text carries no time.
  EXPECT_TRUE(KvHelper::helper()->sameDateDate2(a->valuta_date(), day(2026, 6, 20)));
}

}  // namespace

namespace {

// The transactions manager makes its attachments manager through the factory and passes the
// clean-up of attachment files on to it; attaching records notifies like any entry change.
class RecordingMediaObjects : public KvCMediaObjectsManagerInterface {
 public:
  // The list belongs to the factory and is only borrowed here, so the factory has to outlive the
  // manager. The test can then read the calls without holding the recorder.
  explicit RecordingMediaObjects(QStringList* calls) : m_calls(calls) {}
  bool runMediaFilesGarbageCollector() override {
    *m_calls << "slice";
    return false;
  }
  void clearMediaFilesGarbageCollectorCache() override { *m_calls << "clear"; }

 private:
  QStringList* m_calls;
};

// Hands out the recorder in place of the real attachments manager and notes which transactions
// manager asked for it, which also shows how often it was asked.
class MediaFactory : public KvCLedgerEntityManagerFactory {
 public:
  std::unique_ptr<KvCMediaObjectsManagerInterface> newMediaObjectsManager(
      KvCTransactionsManager* transactions) override {
    makers << transactions;
    return std::make_unique<RecordingMediaObjects>(&calls);
  }
  QList<KvCTransactionsManager*> makers;
  QStringList calls;
};

// Uses no fixture because the factory has to be given to the database when it is constructed.
TEST(AttachmentsManagerTest, TheTransactionsManagerMakesAndOwnsIt) {
  QTemporaryDir dir;
  // The date provider is global to the process. It is set before the database is opened and reset
  // as the last step, so that other tests do not inherit this day.
  KvHelper::setCurrentDateProviderForTesting([] { return ledgertest::day(2026, 6, 15, 10); });
  auto factory = std::make_shared<MediaFactory>();
  auto db = std::make_unique<KvCOpenDatabaseManager>(
      QUrl::fromLocalFile(QDir(dir.path()).filePath(QStringLiteral("0A1B - Media.kvdb"))), factory);
  ASSERT_TRUE(db->openDatabaseWithPasswordClosedBecauseOfWrongPassword(QString(), nullptr));
  auto* accounts = dynamic_cast<KvCAccountsManager*>(db->accountsManager());
  auto* tm = dynamic_cast<KvCTransactionsManager*>(accounts->transactionsManager());
  ASSERT_NE(tm, nullptr);
  // Exactly one request, with the transactions manager passing itself.
  EXPECT_EQ(factory->makers, QList<KvCTransactionsManager*>({tm}));
  EXPECT_NE(dynamic_cast<RecordingMediaObjects*>(tm->mediaObjectsManager()), nullptr);
  // The open database's clean-up reaches it through the accounts manager.
  EXPECT_FALSE(accounts->mediaObjectsGarbageCollectorSlice());
  accounts->resetGarbageCollectorCaches();
  // The two calls arrived once each and in order, passed on from the accounts manager.
  EXPECT_EQ(factory->calls, QStringList({"slice", "clear"}));

  KvCDAccount* account = accounts->addNewAccountToAccountList(nullptr);
  KvCDEntry* entry =
      tm->addNewTransactionWithDateAmountToAccount(ledgertest::day(2026, 6, 1), dec("-5"), account);
  KvCDSplitEntry* split = tm->addNewSplitToTransaction(entry);
  ledgertest::RecordingTransactionsGui gui;
  tm->addTransactionsGuiController(&gui);
  auto* media = KvCDMediaObject::insertNewObjectInContext(db->managedObjectContext());
  // A missing attachment or a missing owner is refused.
  EXPECT_FALSE(tm->addMediaObjectForTransaction(nullptr, entry));
  EXPECT_FALSE(tm->addMediaObjectForSplit(media, nullptr));
  EXPECT_TRUE(tm->addMediaObjectForTransaction(media, entry));
  EXPECT_EQ(entry->media_objects(), QList<KvCDMediaObject*>({media}));
  EXPECT_EQ(gui.keyPaths.value(0), QStringLiteral("media_objects"));
  tm->beginBatchImport();
  // Inside the batch the attachment is taken from the entry and given to its split. The data
  // changes at once, but both steps are told as one notice at the end, so the count goes from 1 to
  // 2.
  EXPECT_TRUE(tm->deleteMediaObjectForTransaction(media, entry));
  EXPECT_TRUE(tm->addMediaObjectForSplit(media, split));
  EXPECT_EQ(gui.keyPaths.size(), 1);  // recorded, not told, inside the batch
  tm->endBatchImport();
  EXPECT_TRUE(entry->media_objects().isEmpty());
  EXPECT_EQ(split->media_objects(), QList<KvCDMediaObject*>({media}));
  EXPECT_EQ(gui.keyPaths.size(), 2);
  // The controller is a local object registered by address, so it is removed before the database
  // closes.
  tm->removeTransactionsGuiController(&gui);
  db->closeDatabaseWithSaveingWithCloudSync(false, false);
  // Destroyed while the pinned date is still in place and before the temporary folder is deleted.
  db.reset();
  KvHelper::setCurrentDateProviderForTesting({});
}

}  // namespace

namespace {

TEST_F(TransactionsTest, SortingADayKeepsTheOrderOfEqualBankIndices) {
  // Larger bank index first; equal indices, and entries without one, keep their places.
  struct Row {
    const char* name;
    std::vector<int> indices;   // -1: no bank index
    std::vector<int> expected;  // positions of the added entries, in the sorted day
  };
  // In the first row the index 3 stands at positions 1, 2 and 4, which come first in that order,
  // then position 3 with index 2 and position 0 with index 1. An unstable sort could mix the three
  // equal ones.
  const Row rows[] = {
      {"ties", {1, 3, 3, 2, 3}, {1, 2, 4, 3, 0}},
      {"already sorted", {5, 4, 4, 1}, {0, 1, 2, 3}},
      {"none has an index", {-1, -1, -1}, {0, 1, 2}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Gives each row a day of its own, 1 to 3 July, from its place in the table. This needs row to
    // be a reference into the array, since a copy would have an unrelated address.
    const QDateTime date = day(2026, 7, 1 + int(&row - rows));
    QList<KvCDEntry*> added;
    for (const int index : row.indices) {
      KvCDEntry* entry = add(eur, "1", date);
      ASSERT_NE(entry, nullptr);
      if (index >= 0)
        entry->setImportDataDictionaryForDataSource({{"sort_index", index}}, "hbci_mt940");
      added << entry;
    }
    KvCDDayBalance* dayBalance = added.first()->day_balance();
    ASSERT_NE(dayBalance, nullptr);
    // The expected positions refer to the order of adding, so the day has to hold the entries in
    // that order before it is sorted.
    ASSERT_EQ(dayBalance->entries(), added);
    ASSERT_TRUE(tm->sortEntriesForDayBalance(dayBalance));
    QList<KvCDEntry*> expected;
    for (const int position : row.expected) expected << added.at(position);
    EXPECT_EQ(dayBalance->entries(), expected);
  }
}

// Two different placeholders, so that a failed comparison tells whether the source has no data at
// all or just lacks the key.
QVariant importValue(const KvCDEntry* entry, const char* source, const char* key) {
  const std::optional<QVariantMap> data = entry->importDataDictionaryForDataSource(source);
  return data ? data->value(key, QStringLiteral("(no key)")) : QStringLiteral("(no data)");
}

TEST_F(TransactionsTest, ImportDataIsReadAfreshWheneverTheArchiveChanges) {
  KvCDEntry* entry = add(eur, "-12");
  EXPECT_FALSE(entry->importDataDictionaryForDataSource("hbci_mt940"));
  entry->setImportDataDictionaryForDataSource({{"sort_index", 1}}, "hbci_mt940");
  EXPECT_EQ(importValue(entry, "hbci_mt940", "sort_index"), QVariant(1));
  // A second source lands beside the first; both are read back.
  entry->setImportDataDictionaryForDataSource({{"name", "x"}}, "ofx_transaction");
  EXPECT_EQ(importValue(entry, "hbci_mt940", "sort_index"), QVariant(1));
  EXPECT_EQ(importValue(entry, "ofx_transaction", "name"), QVariant(QStringLiteral("x")));

  // The archive written directly, as a merge or another device does.
  const QByteArray first = entry->info_dict();
  entry->setImportDataDictionaryForDataSource({{"sort_index", 2}}, "hbci_mt940");
  EXPECT_EQ(importValue(entry, "hbci_mt940", "sort_index"), QVariant(2));
  // The saved archive holds sort_index 1. Data decoded earlier and kept without regard to the
  // archive would still answer 2 here.
  entry->setInfo_dict(first);
  EXPECT_EQ(importValue(entry, "hbci_mt940", "sort_index"), QVariant(1));
  entry->setInfo_dict(QByteArray());
  // An empty archive means no data for the source and no list of sources either.
  EXPECT_FALSE(entry->importDataDictionaryForDataSource("hbci_mt940"));
  EXPECT_FALSE(entry->availableImportDataKeys());

  // Undo brings the earlier archive back, and its data with it.
  entry->setInfo_dict(first);
  // Settles the edits made so far and then empties the undo list, so that the group below holds
  // the change to 7 and nothing else.
  context()->processPendingChanges();
  kvp::UndoManager* undo = context()->undoManager();
  undo->removeAllActions();
  undo->beginUndoGrouping();
  entry->setImportDataDictionaryForDataSource({{"sort_index", 7}}, "hbci_mt940");
  // The change has to be processed while the group is still open, or it would not be part of what
  // undo takes back.
  context()->processPendingChanges();
  undo->endUndoGrouping();
  EXPECT_EQ(importValue(entry, "hbci_mt940", "sort_index"), QVariant(7));
  undo->undo();
  EXPECT_EQ(importValue(entry, "hbci_mt940", "sort_index"), QVariant(1));
  undo->redo();
  EXPECT_EQ(importValue(entry, "hbci_mt940", "sort_index"), QVariant(7));
}

}  // namespace
