/*
 * Checks what deleting accounts and folders removes and leaves, how the repair of an account's day
 * balances corrects and reports, and which picture files the clean-up deletes. The fixture fixes
 * the clock and installs a service double before opening the ledger; tests steer the double
 * through public fields and read back the budget calls it recorded. A separate checker recomputes
 * an account's day chain from its entries, so stored balances meet an independent result. The
 * clean-up works in slices and remembers its lists, so tests call it until it reports the end and
 * reset it before expecting a new look at the folder.
 */
#include "../transactions/LedgerTestSupport.h"

#include "KvCDRecurringRule.h"
#include "KvCLedgerValues.h"
#include "KvCResourceFilesSliceCollector.h"

#include "Localization.h"

#include <QtCore/QFile>

using namespace ledgertest;
using V = KvCLedgerValues;

namespace {

// Online imports and budget hooks the tests set.
class DeletionServices : public RecordingServices {
 public:
  // The refusal test turns this on together with `importing` and off again before it clears the
  // accounts away, since the titles listed there stay set.
  bool online = false;
  // Matching goes by title, so accounts sharing a title answer alike; tests that create "A", "B"
  // and "C" anew need not update the set with pointers.
  QSet<QString> importing;  // account titles
  // One inner list per call: the outer size counts the questions, the inner size the accounts
  // named in one question.
  QList<QList<KvCDAccount*>> budgetQuestions;
  QList<QList<kvp::ManagedObject*>> budgetUpdates;
  // Handed out for every question, whatever accounts it names. The double does not own these
  // objects.
  QList<kvp::ManagedObject*> budgetsToReturn;
  QStringList removedConnections;
  bool hasOnlineManager() override { return online; }
  bool isImportingForAccount(KvCDAccount* account) override {
    return importing.contains(account->title());
  }
  void removeOnlineProviderConnectionForAccount(KvCDAccount* account) override {
    removedConnections << account->title();
  }
  QList<kvp::ManagedObject*> budgetsWithRelationsToAccounts(
      const QList<KvCDAccount*>& accounts) override {
    budgetQuestions << accounts;
    return budgetsToReturn;
  }
  void updateBudgetsFromArray(const QList<kvp::ManagedObject*>& budgets) override {
    budgetUpdates << budgets;
  }
};

class AccountDeletion : public LedgerFixture {
 protected:
  // Creates the account first and then moves it into the folder. The member count, read before the
  // move, is the position just past the last member, so the account is appended.
  KvCDAccount* accountIn(const QString& title, KvCDAccountList* list, const char* start = "0") {
    KvCDAccount* a = newAccount(title, "EUR", start);
    accounts->setAccountIndexInAccountListToIndexForAccountInAccountList(list->countOfListObjects(),
                                                                         a, list);
    return a;
  }
  // A null parent puts the folder below the root. The currency is set at once because a folder's
  // amount is expressed in it.
  KvCDAccountList* folderIn(const QString& title, KvCDAccountList* parent) {
    KvCDAccountList* f = accounts->addNewAccountListToAccountList(parent);
    f->setTitle(title);
    f->setCurrency("EUR");
    return f;
  }
  KvCDEntry* entry(KvCDAccount* account, const QDateTime& date, const char* amount) {
    return tm->addNewTransactionWithDateAmountToAccount(date, dec(amount), account);
  }
  // The chain of one account recomputed from its entries; empty when it holds.
  QString chainFaults(KvCDAccount* account) {
    // Walks the live days in date order with a running sum that starts from the stored start
    // amount. Each day must begin where the sum stands and end where its entries take it; a
    // mismatch adds a short text, so a failing comparison with "" names the broken dates.
    QList<KvCDDayBalance*> days;
    // Days deleted but not yet saved may still be in the relation and must not count as links of
    // the chain.
    for (KvCDDayBalance* d : account->day_balances())
      if (!d->isDeleted()) days.append(d);
    std::sort(days.begin(), days.end(), [](auto* a, auto* b) { return a->date() < b->date(); });
    QStringList faults;
    kvp::Decimal running = V::orZero(V::stored(account, "start_amount"));
    // Starts at the start amount, which is therefore the expected balance of an account without
    // days up to today.
    kvp::Decimal balance = running;
    for (qsizetype i = 0; i < days.size(); ++i) {
      KvCDDayBalance* d = days[i];
      // After sorting, two day balances of one calendar day are neighbours, so comparing with the
      // previous one is enough. The time of day is left out of the comparison.
      if (i > 0 && days[i - 1]->date().date() == d->date().date())
        faults << "twice " + d->date().toString();
      if (V::stored(d, "start_balance") != running) faults << "start " + d->date().toString();
      // Inactive entries do not move the balance, so they are passed over here.
      for (KvCDEntry* e : d->entries())
        if (e->is_active()) running = running + V::orZero(V::stored(e, "amount"));
      if (V::stored(d, "end_balance") != running) faults << "end " + d->date().toString();
      // Future days continue the chain but not the account's balance. With a start of 100, -30 on
      // 1 June, 20 on 30 June and today 15 June, the sum runs 100, 70, 90 while the expected
      // balance stays 70.
      if (d->date() <= KvHelper::helper()->getLastDayTimeOfDay(KvHelper::actual_Kv_date()))
        balance = running;
    }
    if (account->computedBalance() != balance)
      faults << "balance " + account->computedBalance().toString();
    return faults.join("; ");
  }
  // Slices until the pass is complete (a slice may run out of time on a slow machine).
  void runToEnd() {
    // The limit turns a pass that does not finish into a test failure instead of an endless loop.
    // The failure is not fatal, so the caller's own checks still run.
    for (int i = 0; i < 1000; ++i)
      if (accounts->runAccountImagesGarbageCollector()) return;
    ADD_FAILURE() << "the clean-up did not finish";
  }
  // The same object as `services`, held under its own type so that tests reach the extra fields.
  std::shared_ptr<DeletionServices> deletion;
};

// The fixture opens with `services`; the deletion double takes its place.
class DeletionFixture : public AccountDeletion {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    // Pins today to 15 June 2026, which decides the days that count towards a balance. It is set
    // before the ledger opens, so that opening already sees this date.
    KvHelper::setCurrentDateProviderForTesting([] { return ledgertest::day(2026, 6, 15, 10); });
    deletion = std::make_shared<DeletionServices>();
    deletion->currentRates[{QStringLiteral("USD"), QStringLiteral("EUR")}] = dec("0.9");
    // Has to happen before open(), which works with whatever `services` holds. For this reason
    // open() is called directly here, not through LedgerFixture::SetUp().
    services = deletion;
    LedgerFixture::open();
    // The root exists only once the ledger is open, so its currency cannot be set earlier.
    root()->setCurrency("EUR");
  }
};

TEST_F(DeletionFixture, RefusalsWhileImportingDeleteNothing) {
  // `slot` tells whether the caller passes an error pointer, `prefilled` whether it already holds
  // an error titled "earlier".
  struct Row {
    QStringList importing;
    bool slot;
    bool prefilled;
    QString expectedTitle;  // of the slot's error; empty: none
    int expectedSubErrors;
  };
  const QString canceled = kvp::tr("_ACCOUNT_DELETE_CANCELED");
  // One importing account gives its own error directly. Two give a general error with one
  // sub-error each. An error already in the slot keeps its title and takes the two new ones as
  // sub-errors.
  const Row rows[] = {
      {{"B"}, true, false, canceled, 0},
      {{"A", "C"}, true, false, kvp::tr("_ERROR"), 2},
      {{"A", "C"}, false, false, QString(), 0},
      {{"B", "C"}, true, true, "earlier", 2},
  };
  for (const Row& row : rows) {
    KvCDAccount* a = newAccount("A", "EUR");
    KvCDAccount* b = newAccount("B", "EUR");
    KvCDAccount* c = newAccount("C", "EUR");
    deletion->online = true;
    deletion->importing = QSet<QString>(row.importing.begin(), row.importing.end());
    KvErrorPtr error = row.prefilled ? KvError::errorWithTitleDescription("earlier", "") : nullptr;
    // A single importing account refuses the whole batch, so the others named with it survive as
    // well. A null slot must not change that.
    EXPECT_FALSE(accounts->deleteAccountsError({a, b, c}, row.slot ? &error : nullptr))
        << row.importing.join(",").toStdString();
    EXPECT_FALSE(a->isDeleted() || b->isDeleted() || c->isDeleted());
    if (row.expectedTitle.isEmpty()) {
      EXPECT_EQ(error, nullptr);
    } else {
      ASSERT_NE(error, nullptr);
      EXPECT_EQ(error->title(), row.expectedTitle);
      EXPECT_EQ(error->subErrors().size(), row.expectedSubErrors);
      if (row.expectedSubErrors == 0) {
        EXPECT_EQ(error->error_description(),
                  kvp::tr("_ACCOUNT_DELETE_CANCELED_DESC").arg(row.importing.first()));
      }
    }
    // One account and the first importing one of a folder.
    KvErrorPtr single;
    // In the rows where only A and C import, B can be deleted alone and the error stays null;
    // otherwise the call fails and fills it.
    EXPECT_EQ(accounts->deleteAccountError(b, &single), !row.importing.contains("B"));
    EXPECT_EQ(single != nullptr, row.importing.contains("B"));
    // Going offline lifts the refusal for the clean-up before the next row creates its own
    // accounts. B may already be gone by now and is passed again all the same.
    deletion->online = false;
    accounts->deleteAccountsError({a, b, c}, nullptr);
  }
  KvCDAccountList* f = folderIn("F", nullptr);
  accountIn("X", f);
  deletion->online = true;
  deletion->importing = {"X"};
  KvErrorPtr error;
  // The refusal comes from an account inside the folder, so the message names X and not F.
  EXPECT_FALSE(accounts->deleteAccountListError(f, &error));
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->error_description(), kvp::tr("_ACCOUNT_DELETE_CANCELED_DESC").arg("X"));
  EXPECT_FALSE(f->isDeleted());
  // Nothing to delete counts as success, in contrast to the repair, which refuses a null account.
  EXPECT_TRUE(accounts->deleteAccountListError(nullptr, &error));
}

TEST_F(DeletionFixture, DeletingAnAccountKeepsThePartnerAndAsksBudgetsAround) {
  KvCDAccount* a = newAccount("A", "EUR", "100");
  KvCDAccount* b = newAccount("B", "EUR", "50");
  KvCDEntry* onA = entry(a, day(2026, 6, 1), "-30");
  entry(a, day(2026, 6, 3), "5");
  KvErrorPtr error;
  KvCDBasisEntry* partner = tm->transferEntryToAccountError(onA, b, &error);
  ASSERT_NE(partner, nullptr);
  ASSERT_EQ(partner->transfer_entry(), onA);
  // Inserted straight into the context and tied to both accounts. It must go along with A although
  // B, its transfer account, stays.
  auto* rule =
      dynamic_cast<KvCDRecurringRule*>(context()->insertNewObjectForEntityForName("RecurringRule"));
  rule->setRelatedObject("account", a);
  rule->setRelatedObject("transfer_account", b);
  deletion->budgetsToReturn = {b};  // any object stands in for a budget
  // Checked before the deletion too, so that a fault found afterwards can only come from the
  // deletion.
  ASSERT_EQ(chainFaults(b), "");
  // Earlier steps may have cleaned reports already, so the test compares the difference and not
  // the total.
  const int reportsBefore = services->reportsCleaned;

  EXPECT_TRUE(accounts->deleteAccountsError({a}, &error));
  EXPECT_TRUE(a->isDeleted());
  EXPECT_TRUE(rule->isDeleted());
  EXPECT_TRUE(onA->isDeleted());
  EXPECT_FALSE(partner->isDeleted());
  EXPECT_EQ(partner->transfer_entry(), nullptr);
  int days = 0;
  for (KvCDDayBalance* d : all<KvCDDayBalance>("DayBalance")) {
    days += d->isDeleted() ? 0 : 1;
  }
  EXPECT_EQ(days, 1);  // B's day only
  // One question naming the deleted account, followed by one update: asking again or forgetting
  // the update would fail here.
  ASSERT_EQ(deletion->budgetQuestions.size(), 1);
  EXPECT_EQ(deletion->budgetQuestions.first(), QList<KvCDAccount*>{a});
  ASSERT_EQ(deletion->budgetUpdates.size(), 1);
  EXPECT_EQ(services->reportsCleaned, reportsBefore + 1);
  // With A gone, B is the one account left below the root, so the root's amount has to equal B's
  // balance.
  EXPECT_EQ(V::stored(root(), "amount"), b->computedBalance());
  EXPECT_EQ(chainFaults(b), "");
  save();
}

// The other account's side of a transfer still says where the money went: the deleted account's
// name becomes its payee text, also over a text left from typing before the completion chose the
// account, which was never shown while the transfer was linked; either side may have started it.
TEST_F(DeletionFixture, TheOtherSideOfATransferKeepsTheDeletedAccountsName) {
  KvCDAccount* a = newAccount("Holiday fund", "EUR", "100");
  KvCDAccount* b = newAccount("Giro", "EUR", "50");
  KvCDAccount* c = newAccount("Cash", "EUR", "0");
  KvErrorPtr error;
  // `from` holds the entry the transfer starts with, `to` receives its partner. `ownText` is set
  // on the side that stays; empty means that no text is set.
  struct Case {
    const char* name;
    KvCDAccount* from;
    KvCDAccount* to;
    QString ownText;
    QString expected;
  };
  const Case cases[] = {
      {"from the deleted account", a, b, QString(), QStringLiteral("Holiday fund")},
      {"into the deleted account", c, a, QString(), QStringLiteral("Holiday fund")},
      {"with the half-typed text of the completion", a, c, QStringLiteral("Holi"),
       QStringLiteral("Holiday fund")},
  };
  QList<KvCDBasisEntry*> survivors;
  // Inside this loop `c` is the case and hides the account of the same name, which the table above
  // has already captured as a pointer.
  for (const Case& c : cases) {
    KvCDEntry* start = entry(c.from, day(2026, 6, 2), "-20");
    KvCDBasisEntry* partner = tm->transferEntryToAccountError(start, c.to, &error);
    ASSERT_NE(partner, nullptr) << c.name;
    // The staying side is the one not on A: the partner when the transfer starts there, otherwise
    // the starting entry. For the transfer from Cash into A it is the entry on Cash.
    KvCDBasisEntry* staying = c.from == a ? partner : start;
    // Written after linking, so the text sits on the entry while the link still exists; the
    // deletion has to replace "Holi" and not merely fill an empty text.
    if (!c.ownText.isEmpty()) staying->setTransfer_text(c.ownText);
    survivors << staying;
  }
  EXPECT_TRUE(accounts->deleteAccountsError({a}, &error));
  // Survivors were added in table order, so one index serves both lists.
  for (qsizetype i = 0; i < survivors.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    KvCDBasisEntry* staying = survivors[i];
    EXPECT_FALSE(staying->isDeleted());
    EXPECT_EQ(staying->transfer_entry(), nullptr);
    EXPECT_EQ(staying->transfer_text(), cases[i].expected);
    EXPECT_EQ(staying->transfer_partner_description(), cases[i].expected);
  }
  save();
}

TEST_F(DeletionFixture, FolderDeletionEmptiesTheTreeInsideOut) {
  KvCDAccountList* top = folderIn("Top", nullptr);
  KvCDAccountList* f = folderIn("F", top);
  KvCDAccountList* inner = folderIn("Inner", f);
  KvCDAccountList* innermost = folderIn("Innermost", inner);
  accountIn("Keep", top, "7");
  KvCDAccount* x = accountIn("X", f, "10");
  KvCDAccount* y = accountIn("Y", inner, "20");
  KvCDAccount* z = accountIn("Z", innermost, "30");
  entry(z, day(2026, 6, 2), "1");
  // Starts at the deepest folder and carries the amounts up through Inner and F to Top.
  accounts->updateAccountListBalancesDownFromWithGUIUpdates(innermost, false);
  // 7 in Top itself, 10 in F, 20 in Inner and 30 + 1 in Innermost make 68.
  EXPECT_EQ(V::stored(top, "amount"), dec("68"));

  EXPECT_TRUE(accounts->deleteAccountListError(f, nullptr));
  for (kvp::ManagedObject* o :
       {static_cast<kvp::ManagedObject*>(x), static_cast<kvp::ManagedObject*>(y),
        static_cast<kvp::ManagedObject*>(z), static_cast<kvp::ManagedObject*>(f),
        static_cast<kvp::ManagedObject*>(inner), static_cast<kvp::ManagedObject*>(innermost)})
    EXPECT_TRUE(o->isDeleted());
  // Only Keep with its 7 remains below Top, so the deletion has also recomputed the folder that
  // stays.
  EXPECT_EQ(V::stored(top, "amount"), dec("7"));
  EXPECT_EQ(top->countOfListObjects(), 1);
  // The first question already covers X, Y and Z together, although they lie in three different
  // folders.
  EXPECT_EQ(deletion->budgetQuestions.first().size(), 3);
  // Once saved, the fetch below needs no filter for deleted objects, unlike the count of days in
  // the partner test, which runs before its save.
  save();
  EXPECT_EQ(all<KvCDAccountList>("AccountList").size(), 2);  // root and Top
}

TEST_F(DeletionFixture, RepairReportsOrderAndLeavesAConsistentLedger) {
  struct Row {
    int brokenDays;        // days whose start balance is broken
    bool doubleDay;        // two day balances on one day
    bool brokenBalance;    // stored balance wrong
    int expectedDayItems;  // -1: at least one per broken day
    int expectedMore;
  };
  // A broken start gives two items (start, then end of that day): 30 broken days exceed 20.
  const Row rows[] = {{30, false, true, 21, 1}, {3, true, false, -1, 0}, {0, false, false, 0, 0}};
  for (const Row& row : rows) {
    KvCDAccount* a = newAccount("R", "EUR", "10");
    // One entry of 1 on each of 35 days, 1 April to 5 May. They all lie before the fixed today, so
    // the correct balance of this account is 10 + 35 = 45.
    for (int i = 0; i < 35; ++i) entry(a, day(2026, 4, 1).addDays(i), "1");
    QList<KvCDDayBalance*> days = a->day_balances();
    std::sort(days.begin(), days.end(), [](auto* l, auto* r) { return l->date() < r->date(); });
    // Leaves the first two days intact. Thirty broken days take the positions 2 to 31, within the
    // 35; three take 2 to 4, well away from the double day at 20.
    for (int i = 0; i < row.brokenDays; ++i) days[i + 2]->setStart_balance(dec("999"));
    if (row.doubleDay) {
      auto* twin =
          dynamic_cast<KvCDDayBalance*>(context()->insertNewObjectForEntityForName("DayBalance"));
      // One hour later but the same calendar day. Day 20 ends at 10 + 21 = 31, so the twin runs
      // from 31 to 35 while the following day still starts at 31: the repair has to merge the day
      // and shift what comes after.
      twin->setDate(days[20]->date().addSecs(3600));
      twin->setRelatedObject("account", a);
      twin->setStart_balance(days[20]->end_balance());
      twin->setEnd_balance(days[20]->end_balance() + dec("4"));
      // Attached to the twin directly, since adding it through the transaction manager could put
      // the chain right before the repair sees it.
      auto* e = dynamic_cast<KvCDEntry*>(context()->insertNewObjectForEntityForName("Entry"));
      e->setAmount(dec("4"));
      twin->addEntriesObject(e);
    }
    if (row.brokenBalance) a->setBalance(dec("-1"));
    const int listUpdates = gui.count("updateTransactionList");

    KvErrorPtr report;
    // Finding and fixing faults is still a success; what was repaired is told through the report
    // alone.
    ASSERT_TRUE(accounts->checkAndRepairDataForAccountResultErrorObject(a, &report));
    EXPECT_EQ(chainFaults(a), "") << row.brokenDays;
    // A consistent account gives neither a report nor a view update. There is nothing to take
    // apart, so the row ends here, before the checks that need a report.
    if (!row.brokenDays && !row.doubleDay && !row.brokenBalance) {
      EXPECT_EQ(report, nullptr);
      EXPECT_EQ(gui.count("updateTransactionList"), listUpdates);
      continue;
    }
    ASSERT_NE(report, nullptr);
    // The balance correction on top, the rest below it.
    KvErrorPtr body = report;
    if (row.brokenBalance) {
      EXPECT_EQ(report->title(), kvp::tr("_REPAIRED_ACCOUNT_BALANCE").arg("R"));
      ASSERT_EQ(report->subErrors().size(), 1);
      body = report->subErrors().first();
    }
    // The body's own title comes first and its sub-errors follow, so the checks below cover both
    // levels.
    QStringList titles{body->title()};
    for (const KvErrorPtr& sub : body->subErrors()) titles << sub->title();
    if (row.doubleDay) {
      EXPECT_EQ(titles.first(), kvp::tr("_REPAIRED_DOUBLE_DAY_BALANCES_FOUND"));
    }
    // Beyond 20 day items the rest is one count at the end.
    const QString moreSuffix = kvp::tr("_REPAIRED_N_MORE_ISSUES").section("%1", 1);
    qsizetype dayItems = 0;
    for (const QString& t : titles)
      dayItems += t.startsWith(kvp::tr("_REPAIRED_DAY_BALANCE").section("%1", 0, 0)) ? 1 : 0;
    if (row.expectedDayItems >= 0) {
      EXPECT_EQ(dayItems, row.expectedDayItems);
    } else {
      EXPECT_GE(dayItems, 3);
    }
    EXPECT_EQ(titles.last().endsWith(moreSuffix) && !moreSuffix.isEmpty(), row.expectedMore > 0);
    // Room for 20 items and the closing count.
    EXPECT_LE(body->subErrors().size(), 21);
    EXPECT_GT(gui.count("updateTransactionList"), listUpdates);
    // Repairing again finds nothing.
    KvErrorPtr again;
    ASSERT_TRUE(accounts->checkAndRepairDataForAccountResultErrorObject(a, &again));
    EXPECT_EQ(again, nullptr);
    accounts->deleteAccountError(a, nullptr);
  }
  KvErrorPtr slot;
  // The slot plays no part in the result checked here: a null account makes the call fail.
  EXPECT_FALSE(accounts->checkAndRepairDataForAccountResultErrorObject(nullptr, &slot));
}

// ---- Picture clean-up.

TEST_F(DeletionFixture, PictureCleanUpKeepsReferencedHiddenAndUndoableFiles) {
  const QString folder = db->databaseAccountImagesURL().toLocalFile();
  // The path of an encrypted file is its plain path with ".crypt" added, so cutting the suffix off
  // again leaves the folder that holds the encrypted copies.
  QString encrypted = db->encryptedFilePathFor(folder);
  encrypted.chop(QStringLiteral(".crypt").size());
  QDir().mkpath(folder);
  QDir().mkpath(encrypted);
  auto touch = [](const QString& path) {
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write("x");
  };
  KvCDAccount* a = newAccount("A", "EUR");
  a->setImage_name("AAA-1.png");
  KvCDAccount* gone = newAccount("Gone", "EUR");
  gone->setImage_name("GGG-2.png");
  save();
  accounts->deleteAccountError(gone, nullptr);  // deleted, not saved
  // Covers one reason each: AAA-1 is in use, aaa-1 differs from it in case alone, GGG-2 belongs to
  // an account whose deletion is not saved, and the hidden file is not touched. FREE-3 is the one
  // that goes.
  for (const char* name : {"AAA-1.png", "aaa-1.png", "GGG-2.png", "FREE-3.png", ".hidden"})
    touch(QDir(folder).filePath(name));
  // The account stores the name without ".crypt", so the encrypted copy of AAA-1 has to be
  // recognised despite the longer file name.
  for (const char* name : {"AAA-1.png.crypt", "FREE-3.png.crypt"})
    touch(QDir(encrypted).filePath(name));

  runToEnd();
  EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name),
            (QStringList{".hidden", "AAA-1.png", "GGG-2.png", "aaa-1.png"}));
  EXPECT_EQ(QDir(encrypted).entryList(QDir::Files), QStringList{"AAA-1.png.crypt"});
  // Done: the next call answers at once until the lists are forgotten.
  touch(QDir(folder).filePath("LATE-4.png"));
  EXPECT_TRUE(accounts->runAccountImagesGarbageCollector());
  EXPECT_TRUE(QFile::exists(QDir(folder).filePath("LATE-4.png")));
  // Forgets the finished lists; without this the next call would answer from them as above and
  // LATE-4 would stay.
  accounts->resetGarbageCollectorCaches();
  runToEnd();
  EXPECT_FALSE(QFile::exists(QDir(folder).filePath("LATE-4.png")));
  // Saved, the deletion can still be undone: the picture stays for the account coming back.
  save();
  accounts->clearAccountImagesGarbageCollectorCache();
  runToEnd();
  EXPECT_TRUE(QFile::exists(QDir(folder).filePath("GGG-2.png")));
  // Once no undo can bring it back, its picture goes too.
  context()->undoManager()->removeAllActions();
  save();
  // Needed after the undo actions are gone, since a finished pass does not look at the folder
  // again by itself.
  accounts->clearAccountImagesGarbageCollectorCache();
  runToEnd();
  EXPECT_FALSE(QFile::exists(QDir(folder).filePath("GGG-2.png")));
}

TEST_F(DeletionFixture, PictureCleanUpOfThousandsOfFilesTakesSeveralSlices) {
  const QString folder = db->databaseAccountImagesURL().toLocalFile();
  QDir().mkpath(folder);
  // Enough files that one slice should not get through them; the 50 accounts below refer to F0,
  // F100 and so on up to F4900.
  for (int i = 0; i < 6000; ++i) {
    QFile f(QDir(folder).filePath(QStringLiteral("F%1.png").arg(i)));
    f.open(QIODevice::WriteOnly);
  }
  for (int i = 0; i < 50; ++i)
    newAccount(QString::number(i), "EUR")->setImage_name(QStringLiteral("F%1.png").arg(i * 100));
  int slices = 0;
  bool done = false;
  // Counts the slices itself instead of using runToEnd(), because the number is what the test is
  // about. The limit keeps a pass without an end from hanging the test.
  while (!done && slices < 10000) {
    done = accounts->runAccountImagesGarbageCollector();
    ++slices;
  }
  EXPECT_TRUE(done);
  EXPECT_GT(slices, 1);
  // The F0, F100, … names also keep F1000…F1009 and the like that contain them.
  const QStringList left = QDir(folder).entryList(QDir::Files);
  for (const QString& name : left) {
    bool referenced = false;
    // A file counts as referenced when some account's image name contains the file's key, the same
    // key function the collector offers, so more files than the 50 exact names may stay.
    for (int i = 0; i < 50 && !referenced; ++i)
      referenced = QStringLiteral("F%1.png").arg(i * 100).contains(
          KvCResourceFilesSliceCollector::referenceKeyForFileName(name));
    EXPECT_TRUE(referenced) << name.toStdString() << " of " << left.size();
    // Stops at the first wrong file; otherwise a failed clean-up would report thousands of them.
    if (!referenced) break;
  }
  EXPECT_GE(left.size(), 50);
}

TEST_F(DeletionFixture, WithoutContextTheListsEmptyAndNothingIsDeleted) {
  const QString folder = db->databaseAccountImagesURL().toLocalFile();
  QDir().mkpath(folder);
  QFile f(QDir(folder).filePath("FREE.png"));
  f.open(QIODevice::WriteOnly);
  f.close();
  // Built directly so that its context provider can return null. Without a context nothing tells
  // which pictures are in use, so the slice has to end with an emptied list and leave the free
  // file alone.
  KvCResourceFilesSliceCollector collector(
      "Account", "image_name",
      [&] {
        return std::vector<KvCResourceFilesSliceCollector::Folder>{{folder, "%1", {}}};
      },
      [] { return nullptr; });
  EXPECT_TRUE(collector.runSlice());
  EXPECT_TRUE(QFile::exists(f.fileName()));
  ASSERT_EQ(collector.lists().size(), 1u);
  EXPECT_TRUE(collector.lists()[0]->isEmpty());
}

TEST_F(DeletionFixture, TheOpenDatabaseDriverRunsThePictureCleanUp) {
  const QString folder = db->databaseAccountImagesURL().toLocalFile();
  QDir().mkpath(folder);
  QFile f(QDir(folder).filePath("FREE.png"));
  f.open(QIODevice::WriteOnly);
  f.close();
  // Goes through the database object, not the accounts manager, and proves that the two are
  // connected. One call has to be enough for a folder with a single file.
  db->runResourceFilesGarbageCollector();
  EXPECT_FALSE(QFile::exists(f.fileName()));
}

}  // namespace
