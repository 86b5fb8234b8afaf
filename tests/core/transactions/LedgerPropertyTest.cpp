// Random operations on three accounts (one in another currency); after every step the ledger is
// recomputed from scratch and compared. Seeds are fixed; KV_LEDGER_SEEDS="7,8,9" adds more.
// A batch may span several steps, which then run outside the test's undo groups.
#include "LedgerTestSupport.h"

#include "KvCLedgerValues.h"

#include <QtCore/QProcess>
#include <QtCore/QTextStream>

#include <algorithm>
#include <iostream>
#include <random>

using namespace ledgertest;
using V = KvCLedgerValues;

namespace {

class LedgerProperty : public LedgerFixture {
 protected:
  void SetUp() override {
    LedgerFixture::SetUp();
    // Day rates for every day: USD→EUR 0.80…0.94, EUR→USD its inverse rounded to 4 places.
    services->dayRates = [](const QDateTime& date, const QString& from, const QString& to) {
      const kvp::Decimal usdEur = dec("0.80") + kvp::Decimal(date.date().day() % 15) * dec("0.01");
      if (from == "USD" && to == "EUR") return usdEur;
      if (from == "EUR" && to == "USD") return kvp::Decimal::one().dividingBy(usdEur).rounded(4);
      return kvp::Decimal::notANumber();
    };
    // Stored values must survive a save and reopen (the standard account is titled).
    reopen();
    const auto reopened = all<KvCDAccount>(QStringLiteral("Account"));
    ASSERT_TRUE(!reopened.isEmpty() && !reopened.first()->title().isEmpty());
    root()->setCurrency(QStringLiteral("EUR"));
    newAccount("A", "EUR", "100");
    newAccount("B", "EUR");
    newAccount("C", "USD", "-20.5");
    save();
    context()->undoManager()->removeAllActions();
  }


  QList<KvCDAccount*> ledgerAccounts() const {
    return {accountTitled("A"), accountTitled("B"), accountTitled("C")};
  }

  // The whole ledger recomputed from the entries; empty when it holds.
  QString check() {
    QStringList faults;
    const QDateTime todayEnd = KvHelper::helper()->getLastDayTimeOfDay(KvHelper::actual_Kv_date());
    for (KvCDEntry* entry : all<KvCDEntry>(QStringLiteral("Entry")))
      if (!entry->day_balance() || entry->day_balance()->isDeleted())
        faults << QStringLiteral("entry %1 lies in no day").arg(entry->title());
    QSet<KvCDAccount*> mine;
    for (KvCDAccount* account : ledgerAccounts()) {
      if (!account) return QStringLiteral("an account is missing");
      mine.insert(account);
      QList<KvCDDayBalance*> days;
      for (KvCDDayBalance* d : all<KvCDDayBalance>(QStringLiteral("DayBalance")))
        if (d->account() == account) days.append(d);
      std::sort(days.begin(), days.end(), [](auto* a, auto* b) { return a->date() < b->date(); });
      kvp::Decimal previous = V::orZero(V::stored(account, QStringLiteral("start_amount")));
      kvp::Decimal balance = previous;
      for (qsizetype i = 0; i < days.size(); ++i) {
        KvCDDayBalance* d = days[i];
        const QString name = account->title() + " " + d->date().toString(Qt::ISODate);
        if (i > 0 && days[i - 1]->date().date() == d->date().date()) faults << name + " twice";
        if (d->countOfEntries() == 0) faults << name + " empty";
        if (V::stored(d, "start_balance") != previous)
          faults << name + QStringLiteral(" start %1 != %2").arg(d->start_balance().toString(), previous.toString());
        kvp::Decimal end = previous;
        for (KvCDEntry* e : d->entries())
          if (e->is_active()) end = end + V::orZero(V::stored(e, "amount"));
        if (V::stored(d, "end_balance") != end)
          faults << name + QStringLiteral(" end %1 != %2").arg(d->end_balance().toString(), end.toString());
        previous = end;
        if (d->date() <= todayEnd) balance = end;
      }
      if (account->computedBalance() != balance)
        faults << account->title() + QStringLiteral(" balance %1 != %2").arg(account->computedBalance().toString(), balance.toString());
    }
    // Folder: A and B in EUR, C converted at the current rate, rounded once.
    kvp::Decimal sum;
    for (KvCDAccount* account : KvCAccountsManager::allActiveAccountsInAccountList(root())) {
      const kvp::Decimal b = account->balance();
      if (b.isNaN() || b.isZero()) continue;
      sum = sum + (account->currency() == "EUR" ? b : b * services->currentExchangeRateFromTo(account->currency(), "EUR"));
    }
    if (V::stored(root(), "amount") != V::cents(sum))
      faults << QStringLiteral("folder %1 != %2").arg(root()->amount().toString(), V::cents(sum).toString());
    for (KvCDBasisEntry* x : all<KvCDBasisEntry>(QStringLiteral("BasisEntry"))) {
      KvCDBasisEntry* p = x->transfer_entry();
      if (!p) continue;
      if (p->transfer_entry() != x) faults << "partner link not mutual";
      KvCDAccount* ax = KvCTransactionsManager::accountOf(x);
      KvCDAccount* ap = KvCTransactionsManager::accountOf(p);
      if (!ax || !ap) continue;
      const kvp::Decimal vx = V::orZero(KvCTransactionsManager::signedValue(x));
      const kvp::Decimal vp = V::orZero(KvCTransactionsManager::signedValue(p));
      if (ax->currency() == ap->currency() ? vp != vx.negated() : !((vx.isZero() && vp.isZero()) || vx.sign() == -vp.sign()))
        faults << QStringLiteral("partners %1 / %2 (%3/%4)").arg(vx.toString(), vp.toString(), ax->currency(), ap->currency());
    }
    return faults.join("; ");
  }

  void runSeed(unsigned seed, int steps) {
    std::mt19937 rng(seed);
    auto pick = [&](int n) { return int(std::uniform_int_distribution<int>(0, n - 1)(rng)); };
    auto amount = [&] { return kvp::Decimal(std::uniform_int_distribution<int>(-50000, 50000)(rng)).multiplyingByPowerOf10(-2); };
    auto date = [&] { return KvHelper::helper()->addOneDayRecurrences(day(2026, 5, 25), quint64(pick(45))); };
    int batchDepth = 0;
    const bool trace = qEnvironmentVariableIsSet("KV_LEDGER_TRACE");
    for (int step = 0; step < steps; ++step) {
      const QList<KvCDAccount*> acc = ledgerAccounts();
      const QList<KvCDEntry*> entries = all<KvCDEntry>(QStringLiteral("Entry"));
      const QList<KvCDSplitEntry*> splits = all<KvCDSplitEntry>(QStringLiteral("SplitEntry"));
      KvCDEntry* someEntry = entries.isEmpty() ? nullptr : entries[pick(int(entries.size()))];
      const int op = pick(18);
      QString what;
      auto* undo = context()->undoManager();
      const bool grouped = batchDepth == 0 && undo;
      if (grouped) undo->beginUndoGrouping();
      switch (op) {
        case 0:
        case 1:
          what = "insert";
          tm->addNewTransactionWithDateAmountToAccount(date(), amount(), acc[pick(3)]);
          break;
        case 2:
          what = "amount";
          if (someEntry) tm->changeAmountToForTransaction(amount(), someEntry);
          break;
        case 3:
          what = "split";
          if (someEntry) {
            KvCDSplitEntry* split = tm->addNewSplitToTransaction(someEntry);
            tm->changeAmountToForSplit(amount().abs(), split);
          }
          break;
        case 4:
          what = "split amount";
          if (!splits.isEmpty()) tm->changeAmountToForSplit(amount(), splits[pick(int(splits.size()))]);
          break;
        case 5:
          what = "date";
          if (someEntry) tm->changeDateToForTransaction(date(), someEntry);
          break;
        case 6: {
          what = "move";
          bool transfer = someEntry && someEntry->transfer_entry();
          if (someEntry)
            for (KvCDSplitEntry* s : someEntry->splits()) transfer = transfer || s->transfer_entry();
          if (someEntry && !transfer) tm->changeAccountToForEntry(acc[pick(3)], someEntry);
          break;
        }
        case 7:
          what = "active";
          if (someEntry) tm->changeActiveStateToForTransaction(!someEntry->is_active(), someEntry);
          break;
        case 8:
          what = "transfer";
          if (someEntry) tm->transferEntryToAccountError(someEntry, acc[pick(3)], nullptr);
          break;
        case 9:
          what = "transfer split";
          if (!splits.isEmpty()) tm->transferEntryToAccountError(splits[pick(int(splits.size()))], acc[pick(3)], nullptr);
          break;
        case 10:
          what = "remove transfer";
          if (someEntry) tm->removeTransferForEntryDeleteTransferPartner(someEntry, quint64(pick(3)));
          break;
        case 11:
          what = "copy";
          if (someEntry) tm->duplicateEntry(someEntry);
          break;
        case 12: {
          what = "delete";
          QList<KvCDBasisEntry*> victims;
          for (int i = 0, n = 1 + pick(3); i < n && !entries.isEmpty(); ++i) {
            KvCDEntry* e = entries[pick(int(entries.size()))];
            victims << e;
            if (e->transfer_entry()) victims << e->transfer_entry();
          }
          if (!splits.isEmpty() && pick(2)) victims << splits[pick(int(splits.size()))];
          tm->deleteTransactionsOrSplitsDeleteTransferPartner(victims, quint64(pick(3)));
          break;
        }
        case 13:
          what = "start amount";
          accounts->changeStartAmountForAccount(amount(), acc[pick(3)]);
          break;
        case 14:
          what = batchDepth < 2 ? "begin batch" : "end batch";
          if (batchDepth < 2) {
            if (batchDepth == 0 && grouped) {
              undo->endUndoGrouping();
              undo->beginUndoGrouping();
            }
            tm->beginBatchImport();
            ++batchDepth;
          } else {
            tm->endBatchImport();
            --batchDepth;
          }
          break;
        case 15:
          what = "end batch";
          if (batchDepth > 0) {
            tm->endBatchImportWithUpdatingBudgets(pick(2));
            --batchDepth;
          }
          break;
        case 16:
          what = "undo/redo";
          if (batchDepth == 0) {
            undo->endUndoGrouping();
            if (undo->canUndo()) undo->undo();
            // A redo could hide a wrong undo: the state between the two must hold as well.
            const QString undone = check();
            ASSERT_TRUE(undone.isEmpty()) << "seed " << seed << " step " << step << " (undo): " << undone.toStdString();
            if (pick(2) && undo->canRedo()) undo->redo();
            undo->beginUndoGrouping();
          }
          break;
        case 17:
          what = "save/reopen";
          if (batchDepth == 0 && pick(3) == 0) {
            undo->endUndoGrouping();
            reopen();
            undo = context()->undoManager();
            undo->beginUndoGrouping();
          }
          break;
      }
      if (grouped) context()->undoManager()->endUndoGrouping();
      // KV_LEDGER_TRACE=1 lists the steps, to find the one whose undo group went wrong.
      if (trace) std::cerr << "seed " << seed << " step " << step << ": " << what.toStdString() << ", batch depth " << batchDepth << "\n";
      // Balances are final only at the outermost end of a batch.
      if (batchDepth == 0) {
        const QString fault = check();
        ASSERT_TRUE(fault.isEmpty()) << "seed " << seed << " step " << step << " (" << what.toStdString()
                                     << "): " << fault.toStdString();
      }
    }
    while (batchDepth-- > 0) tm->endBatchImport();
    const QString fault = check();
    ASSERT_TRUE(fault.isEmpty()) << "seed " << seed << " at the end: " << fault.toStdString();
  }

  // The independent check: each account's active entries as a journal; ledger's daily running
  // total plus the start amount must equal the stored end balances.
  void checkWithLedgerTool() {
    for (KvCDAccount* account : ledgerAccounts()) {
      QList<KvCDDayBalance*> days;
      for (KvCDDayBalance* d : all<KvCDDayBalance>(QStringLiteral("DayBalance")))
        if (d->account() == account) days.append(d);
      std::sort(days.begin(), days.end(), [](auto* a, auto* b) { return a->date() < b->date(); });
      QString journal;
      QTextStream out(&journal);
      for (KvCDDayBalance* d : days)
        for (KvCDEntry* e : d->entries()) {
          if (!e->is_active()) continue;
          out << d->date().toString("yyyy/MM/dd") << " entry\n    Assets:A  " << V::orZero(V::stored(e, "amount")).toString()
              << " X\n    Equity:Other\n";
        }
      out.flush();
      QTemporaryDir tmp;
      const QString path = QDir(tmp.path()).filePath("journal.dat");
      QFile file(path);
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
      file.write(journal.toUtf8());
      file.close();
      QProcess ledger;
      ledger.start("/usr/bin/ledger", {"-f", path, "register", "Assets:A", "--daily", "--empty", "--format",
                                       "%(format_date(date, \"%Y-%m-%d\")) %(display_total)\n"});
      ASSERT_TRUE(ledger.waitForFinished(60000));
      std::map<QString, kvp::Decimal> totals;
      for (const QString& line : QString::fromUtf8(ledger.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts)) {
        const QStringList parts = line.simplified().split(' ');
        ASSERT_GE(parts.size(), 2) << line.toStdString();
        // "0" without a commodity or "12.50 X".
        totals[parts[0]] = kvp::Decimal::fromString(parts[1]);
      }
      const kvp::Decimal start = V::orZero(V::stored(account, "start_amount"));
      kvp::Decimal running = start;
      for (KvCDDayBalance* d : days) {
        const QString key = d->date().toString("yyyy-MM-dd");
        if (totals.count(key)) running = start + totals[key];
        EXPECT_EQ(V::stored(d, "end_balance"), running)
            << account->title().toStdString() << " " << key.toStdString() << " ledger total " << running.toString().toStdString();
      }
    }
  }
};

QList<unsigned> seeds() {
  QList<unsigned> result{1, 2, 3, 4};
  for (const QString& s : qEnvironmentVariable("KV_LEDGER_SEEDS").split(',', Qt::SkipEmptyParts)) result << s.toUInt();
  return result;
}

TEST_F(LedgerProperty, InvariantsHoldAfterEveryStep) {
  for (unsigned seed : seeds()) {
    SCOPED_TRACE(seed);
    runSeed(seed, 120);
    if (HasFatalFailure()) return;
  }
}

TEST_F(LedgerProperty, FinalLedgerAgreesWithTheLedgerTool) {
  runSeed(11, 150);
  if (HasFatalFailure()) return;
  checkWithLedgerTool();
}

}  // namespace
