// Random operations on three accounts (one in another currency); after every step the ledger is
// recomputed from scratch and compared. Seeds are fixed; KV_LEDGER_SEEDS="7,8,9" adds more.
// A batch may span several steps, which then run outside the test's undo groups. Recurring rules
// take part: creation, changes of pattern and end, splits, answers to their questions, merges;
// every rule's entries must then sit on occurrences of the rule, one entry per occurrence.
#include "LedgerTestSupport.h"

#include "KvCDRecurringRule.h"
#include "DatabaseTestSupport.h"

#include "KvCLedgerValues.h"

#include <QtCore/QProcess>
#include <QtCore/QTextStream>

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <iostream>
#include <iterator>
#include <random>

using namespace ledgertest;
using V = KvCLedgerValues;

namespace {

// runSeed() is the centre: it draws an operation, runs it and calls check(), which joins the
// faults of the accounts with those of the rules. The database, the window and irregularRules live
// as long as the fixture, so seeds run one after the other build on each other's ledger.
class LedgerProperty : public LedgerFixture {
 protected:
  void SetUp() override {
    LedgerFixture::SetUp();
    // Day rates for every day: USD→EUR 0.80…0.94, EUR→USD its inverse rounded to 4 places.
    services->dayRates = [](const QDateTime& date, const QString& from, const QString& to) {
      // The rate depends only on the day of the month, so a recomputation finds the same one. 10
      // June gives 0.80 + 10 × 0.01 = 0.90 and back 1 / 0.90 = 1.1111; 15 June starts again at
      // 0.80.
      const kvp::Decimal usdEur = dec("0.80") + kvp::Decimal(date.date().day() % 15) * dec("0.01");
      if (from == "USD" && to == "EUR") return usdEur;
      if (from == "EUR" && to == "USD") return kvp::Decimal::one().dividingBy(usdEur).rounded(4);
      // Any other pair of currencies has no rate.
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
    // Otherwise a random undo could take back the setup itself and remove the accounts that each
    // step looks up by title.
    context()->undoManager()->removeAllActions();
    attachWindow();
  }
  void TearDown() override {
    // The background thread is awaited while the window is still attached; only then is the window
    // taken away, before the base class tears down.
    if (db) {
      db->waitForCryptAndSyncThread();
      db->setOpenDatabaseGuiCtrl(nullptr);
    }
    LedgerFixture::TearDown();
  }
  // Needed again after each reopen, because the new database object has no window yet. The fresh
  // window also drops questions recorded by the old one.
  void attachWindow() {
    window = std::make_shared<dbtest::RecordingWindow>();
    db->setOpenDatabaseGuiCtrl(window);
  }

  // The rules' entries against their patterns; empty when they hold. A rule split at an entry
  // the user had moved starts on that day, so its older entries may lie off its pattern: such
  // rules (by identity) are only checked for one entry per occurrence.
  QString ruleFaults() {
    QStringList faults;
    for (KvCDRecurringRule* rule : all<KvCDRecurringRule>(QStringLiteral("RecurringRule"))) {
      if (rule->isDeleted()) continue;
      // Kept per rule, since entries of two different rules may share an occurrence date.
      QSet<QDate> seen;
      const QDate start = rule->start_date().toUTC().date();
      for (KvCDEntry* entry : rule->entries()) {
        if (entry->isDeleted()) continue;
        // The occurrence date is compared, not the entry's present date, because an entry that was
        // moved still stands for its original occurrence.
        const QDate original = entry->original_date().toUTC().date();
        if (!original.isValid()) {
          faults << "rule entry without occurrence date";
          continue;
        }
        if (seen.contains(original)) faults << "two entries for " + original.toString(Qt::ISODate);
        seen.insert(original);
        // Stands after the duplicate check on purpose, so that irregular rules and entries before
        // the rule's start are still checked for duplicates.
        if (irregularRules.contains(rule->sync_unique_id()) || original < start) continue;
        bool onPattern = false;
        // Relies on occurrences rising with k. If the steps give 25 May, 1 June and 8 June, an
        // original date of 3 June stops the search at 8 June and counts as off the pattern. The
        // bound of 2000 ends the search when the date is never reached.
        for (quint64 k = 0; k < 2000; ++k) {
          const QDate occurrence =
              tm->getDateAfterThisDateStepsRecurringRule(rule->start_date(), k, rule)
                  .toUTC()
                  .date();
          if (!occurrence.isValid() || occurrence > original) break;
          if (occurrence == original) {
            onPattern = true;
            break;
          }
        }
        if (!onPattern)
          faults << QStringLiteral("entry of %1 off the pattern %2×%3 from %4")
                        .arg(original.toString(Qt::ISODate))
                        .arg(rule->repeat_modus())
                        .arg(rule->repeat_factor())
                        .arg(start.toString(Qt::ISODate));
      }
    }
    return faults.join("; ");
  }

  // Answers every question shown (a bounded number), with a random button.
  void answerQuestions(const std::function<int(int)>& pick) {
    // An answer may raise a further question, so the list is read anew each round. After eight
    // rounds the rest is dropped, which keeps a chain of questions from running on and from
    // leaking into a later step.
    for (int round = 0; round < 8 && !window->errors.isEmpty(); ++round) {
      const KvErrorPtr question = window->errors.takeFirst();
      const auto buttons = question->buttonDefinitions();
      if (!buttons.isEmpty()) buttons.at(pick(int(buttons.size())))->perform();
    }
    window->errors.clear();
  }

  // Looked up by title on each call, because a reopen replaces the objects. Steps index the list
  // with pick(3), so it has to keep three accounts.
  QList<KvCDAccount*> ledgerAccounts() const {
    return {accountTitled("A"), accountTitled("B"), accountTitled("C")};
  }

  // Returns an empty text when ledger and rules both hold; otherwise the faults found, joined by
  // "; ".
  QString check() {
    const QString ledger = ledgerFaults(ledgerAccounts());
    const QString rules = ruleFaults();
    return ledger.isEmpty() ? rules : ledger + (rules.isEmpty() ? QString() : "; " + rules);
  }

  std::shared_ptr<dbtest::RecordingWindow> window;
  // Holds identities rather than pointers, so that a rule is still recognised after a reopen. It
  // is never cleared between seeds, as their rules stay in the ledger too.
  QSet<QString> irregularRules;

  // The values of one call are drawn one statement each, so that a seed replays the same steps
  // with every compiler: last argument first (the order the seeds were written against) or,
  // with firstArgumentFirst, first argument first (which walks other paths from the same seeds).
  static void drawArguments(bool firstArgumentFirst,
                            std::initializer_list<std::function<void()>> draws) {
    if (firstArgumentFirst)
      std::for_each(draws.begin(), draws.end(), [](const auto& draw) { draw(); });
    else
      std::for_each(std::rbegin(draws), std::rend(draws), [](const auto& draw) { draw(); });
  }

  // Runs random steps on the ledger as it stands. A failed ASSERT returns from this method only,
  // so callers must look at HasFatalFailure() before going on. Each draw from the generator shifts
  // all later ones, so adding, removing or reordering a draw changes what a seed plays.
  void runSeed(unsigned seed, int steps, bool firstArgumentFirst = false) {
    std::mt19937 rng(seed);
    // Gives 0 to n - 1 and needs n of at least 1; for an empty list the range would be invalid,
    // hence the isEmpty() checks before each pick from a list.
    auto pick = [&](int n) { return int(std::uniform_int_distribution<int>(0, n - 1)(rng)); };
    // Draws whole hundredths to keep amounts exact: 12345 becomes 123.45, and the limits are
    // -500.00 and 500.00.
    auto amount = [&] {
      return kvp::Decimal(std::uniform_int_distribution<int>(-50000, 50000)(rng))
          .multiplyingByPowerOf10(-2);
    };
    // Up to 44 one-day steps after 25 May 2026, thus no later than 8 July. The narrow span makes
    // entries often share a day.
    auto date = [&] {
      return KvHelper::helper()->addOneDayRecurrences(day(2026, 5, 25), quint64(pick(45)));
    };
    int batchDepth = 0;
    const bool trace = qEnvironmentVariableIsSet("KV_LEDGER_TRACE");
    for (int step = 0; step < steps; ++step) {
      // Accounts, entries, splits and rules are fetched anew in each step, because the step before
      // may have deleted them, undone their creation or reopened the database.
      const QList<KvCDAccount*> acc = ledgerAccounts();
      const QList<KvCDEntry*> entries = all<KvCDEntry>(QStringLiteral("Entry"));
      const QList<KvCDSplitEntry*> splits = all<KvCDSplitEntry>(QStringLiteral("SplitEntry"));
      // Drawn even when the chosen operation has no use for it.
      KvCDEntry* someEntry = entries.isEmpty() ? nullptr : entries[pick(int(entries.size()))];
      QList<KvCDEntry*> ruled;
      QList<KvCDRecurringRule*> rules;
      for (KvCDRecurringRule* r : all<KvCDRecurringRule>(QStringLiteral("RecurringRule")))
        if (!r->isDeleted()) rules << r;
      for (KvCDEntry* e : entries)
        if (e->recurring_rule()) ruled << e;
      KvCDEntry* someRuled = ruled.isEmpty() ? nullptr : ruled[pick(int(ruled.size()))];
      KvCDRecurringRule* someRule = rules.isEmpty() ? nullptr : rules[pick(int(rules.size()))];
      const qint64 codes[] = {1, 2, 3, 4, 101, 102, 103, 104};
      // Must match the cases 0 to 26 below. Inserting holds two of them and so comes up twice as
      // often as any other operation.
      const int op = pick(27);
      QString what;
      auto* undo = context()->undoManager();
      // Decided before the switch and kept for the whole step. The step that begins a batch at
      // depth 0 therefore still closes its group at the end, while the step that ends the batch
      // opened none and closes none.
      const bool grouped = batchDepth == 0 && undo;
      if (grouped) undo->beginUndoGrouping();
      switch (op) {
        case 0:
        case 1:
          what = "insert";
          {
            QDateTime when;
            kvp::Decimal value;
            KvCDAccount* account = nullptr;
            drawArguments(firstArgumentFirst, {[&] { when = date(); }, [&] { value = amount(); },
                                               [&] { account = acc[pick(3)]; }});
            tm->addNewTransactionWithDateAmountToAccount(when, value, account);
          }
          break;
        case 2:
          what = "amount";
          if (someEntry) tm->changeAmountToForTransaction(amount(), someEntry);
          break;
        case 3:
          what = "split";
          if (someEntry) {
            KvCDSplitEntry* split = tm->addNewSplitToTransaction(someEntry);
            // Only amounts of zero or more here; negative ones reach a split through the "split
            // amount" step.
            tm->changeAmountToForSplit(amount().abs(), split);
          }
          break;
        case 4:
          what = "split amount";
          if (!splits.isEmpty()) {
            kvp::Decimal value;
            KvCDSplitEntry* split = nullptr;
            drawArguments(firstArgumentFirst, {[&] { value = amount(); },
                                               [&] { split = splits[pick(int(splits.size()))]; }});
            tm->changeAmountToForSplit(value, split);
          }
          break;
        case 5:
          what = "date";
          if (someEntry) tm->changeDateToForTransaction(date(), someEntry);
          break;
        case 6: {
          what = "move";
          // An entry that is part of a transfer, itself or through one of its splits, is left
          // where it is.
          bool transfer = someEntry && someEntry->transfer_entry();
          if (someEntry)
            for (KvCDSplitEntry* s : someEntry->splits())
              transfer = transfer || s->transfer_entry();
          if (someEntry && !transfer) tm->changeAccountToForEntry(acc[pick(3)], someEntry);
          break;
        }
        case 7:
          what = "active";
          if (someEntry) tm->changeActiveStateToForTransaction(!someEntry->is_active(), someEntry);
          break;
        case 8:
          what = "transfer";
          // The target is drawn blindly, so it can be the entry's own account, and the entry may
          // already have a partner. The ledger has to hold in these cases as well.
          if (someEntry) tm->transferEntryToAccountError(someEntry, acc[pick(3)], nullptr);
          break;
        case 9:
          what = "transfer split";
          if (!splits.isEmpty()) {
            KvCDSplitEntry* split = nullptr;
            KvCDAccount* account = nullptr;
            drawArguments(firstArgumentFirst, {[&] { split = splits[pick(int(splits.size()))]; },
                                               [&] { account = acc[pick(3)]; }});
            tm->transferEntryToAccountError(split, account, nullptr);
          }
          break;
        case 10:
          what = "remove transfer";
          if (someEntry)
            tm->removeTransferForEntryDeleteTransferPartner(someEntry, quint64(pick(3)));
          break;
        case 11:
          what = "copy";
          if (someEntry) tm->duplicateEntry(someEntry);
          break;
        case 12: {
          what = "delete";
          QList<KvCDBasisEntry*> victims;
          // Takes one to three entries, drawn with repetition, and adds their transfer partners.
          // The list can therefore name an entry twice or hold both sides of a transfer, which the
          // deletion has to cope with.
          for (int i = 0, n = 1 + pick(3); i < n && !entries.isEmpty(); ++i) {
            KvCDEntry* e = entries[pick(int(entries.size()))];
            victims << e;
            if (e->transfer_entry()) victims << e->transfer_entry();
          }
          // The split may belong to an entry that is already in the list.
          if (!splits.isEmpty() && pick(2)) victims << splits[pick(int(splits.size()))];
          tm->deleteTransactionsOrSplitsDeleteTransferPartner(victims, quint64(pick(3)));
          break;
        }
        case 13:
          what = "start amount";
          {
            kvp::Decimal value;
            KvCDAccount* account = nullptr;
            drawArguments(firstArgumentFirst,
                          {[&] { value = amount(); }, [&] { account = acc[pick(3)]; }});
            accounts->changeStartAmountForAccount(value, account);
          }
          break;
        case 14:
          what = batchDepth < 2 ? "begin batch" : "end batch";
          // Batches nest up to two deep: at depth 0 or 1 another one begins, at depth 2 the inner
          // one ends.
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
            // The group opened for this step is closed first, so that undo() is not called inside
            // it. A new one is opened afterwards for the common end of the step to close.
            undo->endUndoGrouping();
            if (undo->canUndo()) undo->undo();
            // A redo could hide a wrong undo: the state between the two must hold as well.
            const QString undone = check();
            ASSERT_TRUE(undone.isEmpty())
                << "seed " << seed << " step " << step << " (undo): " << undone.toStdString();
            // The draw comes before canRedo(), so the random sequence does not depend on whether a
            // redo is possible.
            if (pick(2) && undo->canRedo()) undo->redo();
            undo->beginUndoGrouping();
          }
          break;
        case 17:
          what = "save/reopen";
          // Reopens in about one of three such steps, and never inside a batch. Afterwards the
          // lists and pointers fetched at the start of the step belong to the closed database and
          // must not be used again.
          if (batchDepth == 0 && pick(3) == 0) {
            undo->endUndoGrouping();
            db->waitForCryptAndSyncThread();
            reopen();
            attachWindow();
            // The reopened database has its own undo manager, and the group that the end of the
            // step closes must be open in that one.
            undo = context()->undoManager();
            undo->beginUndoGrouping();
          }
          break;
        case 18:
          what = "rule from entry";
          // Only an entry that has no rule yet and belongs to a day can start one.
          if (someEntry && !someEntry->recurring_rule() && someEntry->day_balance()) {
            qint64 code = 0;
            int factor = 0;
            drawArguments(firstArgumentFirst,
                          {[&] { code = codes[pick(8)]; }, [&] { factor = 1 + pick(3); }});
            tm->createRecurringTransactionRuleFromTransactionRepeatModusRepeatFactorError(
                someEntry, code, factor, nullptr);
          }
          break;
        case 19:
          what = "rule pattern";
          if (someRule) {
            qint64 code = 0;
            int factor = 0;
            quint64 mode = 0;
            // The factor runs from 0 to 3 here, so a change to zero is tried too; creating a rule
            // draws 1 to 3.
            drawArguments(firstArgumentFirst,
                          {[&] { code = codes[pick(8)]; }, [&] { factor = pick(4); },
                           [&] { mode = quint64(pick(3)); }});
            tm->changeRepeatModusToRepeatFactorForRuleDeleteTransferPartnerError(
                code, factor, someRule, mode, nullptr);
          }
          break;
        case 20:
          what = "rule end";
          if (someRule) {
            // The kinds are no end, an end after 0 to 7 times and an end on a date. That date is
            // drawn without regard to the rule's start and may lie before it.
            const int kind = pick(3);
            if (kind == 0) tm->changeEndModeToNeverForRuleError(someRule, nullptr);
            if (kind == 1) {
              int times = 0;
              quint64 mode = 0;
              drawArguments(firstArgumentFirst,
                            {[&] { times = pick(8); }, [&] { mode = quint64(pick(3)); }});
              tm->changeEndModeToXTimesForRuleDeleteTransferPartnerError(times, someRule, mode,
                                                                         nullptr);
            }
            if (kind == 2) {
              QDateTime end;
              quint64 mode = 0;
              drawArguments(firstArgumentFirst,
                            {[&] { end = date(); }, [&] { mode = quint64(pick(3)); }});
              tm->changeEndModeToDateForRuleDeleteTransferPartnerError(end, someRule, mode,
                                                                       nullptr);
            }
          }
          break;
        case 21:
          what = "rule split";
          if (someRuled) {
            // Read before the split, which may give the entry another rule.
            KvCDRecurringRule* before = someRuled->recurring_rule();
            const bool moved =
                someRuled->date().toUTC().date() != someRuled->original_date().toUTC().date();
            const bool irregular = irregularRules.contains(before->sync_unique_id());
            KvCDRecurringRule* after = tm->splitRuleOnReccuringEntry(someRuled);
            // Irregularity is passed on. An entry of 10 June moved to 12 June makes the new rule
            // irregular, and so does a split of a rule that was irregular already. Without this,
            // ruleFaults() would report older entries of such rules as off the pattern.
            if (after && after != before && (moved || irregular))
              irregularRules.insert(after->sync_unique_id());
          }
          break;
        case 22: {
          what = "recurring question";
          if (someRuled) {
            // The same calls take an entry or a split, so when there are splits the first one is
            // used about half of the time.
            KvCDBasisEntry* target = someRuled;
            if (!someRuled->splits().isEmpty() && pick(2)) target = someRuled->splits().first();
            switch (pick(5)) {
              case 0:
                tm->changeAmountToRespectingRecurringRuleForTransaction(amount(), target);
                break;
              case 1:
                tm->setTitleRespectingRecurringRuleForTransaction(QString::number(pick(3)), target);
                break;
              case 2:
                tm->changeAmountSignRespectingRecurringRuleForTransaction(target);
                break;
              case 3:
                tm->transferAndRemoveOtherTransfersForEntryRespectingRecurringRuleToAccountError(
                    target, acc[pick(3)], nullptr);
                break;
              default:
                tm->changeTransferTextAndRemoveOtherTransfersRespectingRecurringRuleForEntry(
                    "payee", target);
                break;
            }
            // Answered within the step, so that the changes made by the answers fall into the same
            // undo group and are covered by the same check.
            answerQuestions(pick);
          }
          break;
        }
        case 23:
          what = "recurring delete";
          if (someRuled) {
            // With splits present, about half of the steps delete the first split. Of the
            // remaining steps about a third add a split and the others delete the entry.
            if (!someRuled->splits().isEmpty() && pick(2))
              tm->deleteSplitRespectingRecurringRuleDeleteTransferPartner(
                  someRuled->splits().first(), quint64(pick(3)));
            else if (pick(3) == 0)
              tm->addNewSplitRespectingRecurringRuleToTransaction(someRuled);
            else
              tm->deleteTransactionRespectingRecurringRuleDeleteTransferPartner(someRuled,
                                                                                quint64(pick(3)));
            answerQuestions(pick);
          }
          break;
        case 24:
          what = "merge";
          if (entries.size() >= 2) {
            // Both draws can hit the same entry; that pair is skipped, as are entries of different
            // accounts and a first amount that is not a number.
            KvCDEntry* a = entries[pick(int(entries.size()))];
            KvCDEntry* b = entries[pick(int(entries.size()))];
            // Same amounts, so that the merge goes on to its questions.
            if (a != b && a->account() == b->account() && !a->amount().isNaN()) {
              tm->changeAmountToForTransaction(a->amount(), b);
              tm->mergeTransactionsATransactionB(a, b);
              answerQuestions(pick);
            }
          }
          break;
        case 25:
          what = "rule delete";
          if (someRule)
            tm->deleteRuleAndAllConnectedTransactionsDeleteTransferPartner(someRule,
                                                                           quint64(pick(3)));
          break;
        case 26:
          what = "rule remove";
          if (someRuled)
            tm->removeRecurringRuleFromTransactionDeleteTransferPartner(someRuled,
                                                                        quint64(pick(3)));
          break;
      }
      // Asks the context again, since a reopen in this step has replaced the undo manager.
      if (grouped) context()->undoManager()->endUndoGrouping();
      // KV_LEDGER_TRACE=1 lists the steps, to find the one whose undo group went wrong.
      if (trace)
        std::cerr << "seed " << seed << " step " << step << ": " << what.toStdString()
                  << ", batch depth " << batchDepth << "\n";
      // Balances are final only at the outermost end of a batch.
      if (batchDepth == 0) {
        const QString fault = check();
        ASSERT_TRUE(fault.isEmpty()) << "seed " << seed << " step " << step << " ("
                                     << what.toStdString() << "): " << fault.toStdString();
      }
    }
    while (batchDepth-- > 0) tm->endBatchImport();
    // All batches are closed by now, so a run that stopped inside one is checked as well, and the
    // next seed starts at depth 0.
    const QString fault = check();
    ASSERT_TRUE(fault.isEmpty()) << "seed " << seed << " at the end: " << fault.toStdString();
  }

  void runSeeds(bool firstArgumentFirst);
  void runAgainstTheLedgerTool(bool firstArgumentFirst);

  // The independent check: each account's active entries as a journal; ledger's daily running
  // total plus the start amount must equal the stored end balances.
  void checkWithLedgerTool() {
    for (KvCDAccount* account : ledgerAccounts()) {
      QList<KvCDDayBalance*> days;
      for (KvCDDayBalance* d : all<KvCDDayBalance>(QStringLiteral("DayBalance")))
        if (d->account() == account) days.append(d);
      // The comparison below carries a running total from day to day and needs them in date order.
      std::sort(days.begin(), days.end(), [](auto* a, auto* b) { return a->date() < b->date(); });
      QString journal;
      QTextStream out(&journal);
      for (KvCDDayBalance* d : days)
        for (KvCDEntry* e : d->entries()) {
          if (!e->is_active()) continue;
          // The second posting has no amount, so ledger fills in the opposite one. An amount of
          // 12.5 on 10 June gives "2026/06/10 entry", "Assets:A  12.5 X" and "Equity:Other"; the
          // two spaces separate the account name from the amount.
          out << d->date().toString("yyyy/MM/dd") << " entry\n    Assets:A  "
              << V::orZero(V::stored(e, "amount")).toString() << " X\n    Equity:Other\n";
        }
      // The stream buffers its output, so the journal may be incomplete before this.
      out.flush();
      QTemporaryDir tmp;
      const QString path = QDir(tmp.path()).filePath("journal.dat");
      QFile file(path);
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
      file.write(journal.toUtf8());
      file.close();
      QProcess ledger;
      // When the program is not installed at this path, the wait below returns false and the test
      // fails rather than being skipped.
      ledger.start("/usr/bin/ledger",
                   {"-f", path, "register", "Assets:A", "--daily", "--empty", "--format",
                    "%(format_date(date, \"%Y-%m-%d\")) %(display_total)\n"});
      ASSERT_TRUE(ledger.waitForFinished(60000));
      std::map<QString, kvp::Decimal> totals;
      for (const QString& line :
           QString::fromUtf8(ledger.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts)) {
        // The first field is the date and the second the running total. If a day has several
        // lines, the last one wins, which is the total at the end of that day.
        const QStringList parts = line.simplified().split(' ');
        ASSERT_GE(parts.size(), 2) << line.toStdString();
        // "0" without a commodity or "12.50 X".
        totals[parts[0]] = kvp::Decimal::fromString(parts[1]);
      }
      const kvp::Decimal start = V::orZero(V::stored(account, "start_amount"));
      kvp::Decimal running = start;
      for (KvCDDayBalance* d : days) {
        const QString key = d->date().toString("yyyy-MM-dd");
        // Ledger's total is already cumulative, so it is added to the start amount and not to the
        // previous value. With a start of 100 and entries of 30 and -5, the totals 30 and 25 give
        // 130 and 125. A day without a total keeps the value before it.
        if (totals.count(key)) running = start + totals[key];
        EXPECT_EQ(V::stored(d, "end_balance"), running)
            << account->title().toStdString() << " " << key.toStdString() << " ledger total "
            << running.toString().toStdString();
      }
    }
  }
};

// Empty parts are skipped and text that is no number counts as seed 0: "7,,8" adds 7 and 8, "7,x"
// adds 7 and 0.
QList<unsigned> seeds() {
  QList<unsigned> result{1, 2, 3, 4};
  for (const QString& s : qEnvironmentVariable("KV_LEDGER_SEEDS").split(',', Qt::SkipEmptyParts))
    result << s.toUInt();
  return result;
}

// Seeds 1 to 4 (and those added) one after the other on the same ledger.
void LedgerProperty::runSeeds(bool firstArgumentFirst) {
  // A failure under seed 3 can depend on what seeds 1 and 2 left behind, so running it alone may
  // not show it.
  for (unsigned seed : seeds()) {
    SCOPED_TRACE(seed);
    runSeed(seed, 120, firstArgumentFirst);
    // Going on would only report follow-up faults of a ledger that is already wrong.
    if (HasFatalFailure()) return;
  }
}

void LedgerProperty::runAgainstTheLedgerTool(bool firstArgumentFirst) {
  runSeed(11, 150, firstArgumentFirst);
  // Comparing with the tool makes sense only once the ledger has passed its own check.
  if (HasFatalFailure()) return;
  checkWithLedgerTool();
}

TEST_F(LedgerProperty, InvariantsHoldAfterEveryStep) { runSeeds(false); }

// The same seeds with the values of each call drawn first argument first: other paths.
TEST_F(LedgerProperty, InvariantsHoldAfterEveryStepFirstArgumentFirst) { runSeeds(true); }

TEST_F(LedgerProperty, FinalLedgerAgreesWithTheLedgerTool) { runAgainstTheLedgerTool(false); }

// Seed 11 drawn first argument first splits a daily rule and turns the new part monthly.
TEST_F(LedgerProperty, FinalLedgerAgreesWithTheLedgerToolFirstArgumentFirst) {
  runAgainstTheLedgerTool(true);
}

}  // namespace
