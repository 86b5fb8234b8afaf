// A batch whose changes are registered for undo in the middle (a deletion processes the context's
// pending changes) must still be undone and redone as a whole: the balance differences it collects
// are stored only at its end.
#include "LedgerTestSupport.h"

#include "KvCLedgerValues.h"
#include "UndoManager.h"

#include <algorithm>

using namespace ledgertest;
using V = KvCLedgerValues;

namespace {

class BatchUndoTest : public LedgerFixture {
 protected:
  void SetUp() override {
    LedgerFixture::SetUp();
    account = newAccount("E", "EUR", "100");
    early = tm->addNewTransactionWithDateAmountToAccount(day(2026, 6, 10), dec("30"), account);
    later = tm->addNewTransactionWithDateAmountToAccount(day(2026, 6, 12), dec("5"), account);
    save();
    // Registrations outside any group, as between the turns of an import, each make a group.
    context()->undoManager()->removeAllActions();
  }

  // The account's days and balance recomputed from its entries; empty when they agree.
  QString fault() const {
    QList<KvCDDayBalance*> days = account->day_balances();
    days.removeIf([](KvCDDayBalance* d) { return d->isDeleted(); });
    std::sort(days.begin(), days.end(), [](auto* a, auto* b) { return a->date() < b->date(); });
    QStringList faults;
    kvp::Decimal end = V::orZero(V::stored(account, "start_amount"));
    kvp::Decimal balance = end;
    for (KvCDDayBalance* d : days) {
      const QString name = d->date().date().toString(Qt::ISODate);
      if (V::stored(d, "start_balance") != end)
        faults << name + " start " + d->start_balance().toString();
      for (KvCDEntry* e : d->entries())
        if (e->is_active()) end = end + V::orZero(V::stored(e, "amount"));
      if (V::stored(d, "end_balance") != end)
        faults << name + " end " + d->end_balance().toString();
      if (d->date() < day(2026, 6, 15, 23)) balance = end;
    }
    if (account->computedBalance() != balance)
      faults << "balance " + account->computedBalance().toString();
    return faults.join("; ");
  }

  KvCDAccount* account = nullptr;
  KvCDEntry* early = nullptr;
  KvCDEntry* later = nullptr;
};

TEST_F(BatchUndoTest, ABatchIsUndoneAndRedoneAsAWhole) {
  struct Row {
    const char* name;
    bool addFirst;  // an earlier entry first: its shift of the later days is collected too
    const char* balanceAfter;
  };
  const Row rows[] = {{"delete", false, "105"}, {"add earlier, then delete", true, "112"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    kvp::UndoManager* undo = context()->undoManager();
    tm->beginBatchImport();
    if (row.addFirst)
      tm->addNewTransactionWithDateAmountToAccount(day(2026, 6, 8), dec("7"), account);
    ASSERT_TRUE(tm->deleteTransactionDeleteTransferPartner(early, 0));
    tm->endBatchImport();
    EXPECT_EQ(fault().toStdString(), "");
    EXPECT_EQ(account->computedBalance(), dec(row.balanceAfter));

    undo->undo();
    EXPECT_EQ(fault().toStdString(), "");
    EXPECT_EQ(account->computedBalance(), dec("135"));
    EXPECT_FALSE(early->isDeleted());
    EXPECT_FALSE(undo->canUndo());

    undo->redo();
    EXPECT_EQ(fault().toStdString(), "");
    EXPECT_EQ(account->computedBalance(), dec(row.balanceAfter));
    undo->undo();
    EXPECT_EQ(fault().toStdString(), "");
  }
}

TEST_F(BatchUndoTest, GroupingByEventKeepsTheBatchWithTheRestOfTheTurn) {
  kvp::UndoManager* undo = context()->undoManager();
  undo->setGroupsByEvent(true);
  // A deletion (its own batch) and a start amount change in one turn of the event loop are one
  // user action and one undo step.
  ASSERT_TRUE(tm->deleteTransactionDeleteTransferPartner(early, 0));
  ASSERT_TRUE(accounts->changeStartAmountForAccount(dec("50"), account));
  EXPECT_EQ(account->computedBalance(), dec("55"));
  undo->undo();
  EXPECT_EQ(fault().toStdString(), "");
  EXPECT_EQ(account->computedBalance(), dec("135"));
  EXPECT_FALSE(early->isDeleted());
  EXPECT_FALSE(undo->canUndo());
}

}  // namespace
