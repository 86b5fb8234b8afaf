// Changing recurring rules (pattern, end, splitting) and the questions on recurring entries.
#include "RecurringTestSupport.h"

#include "KvCDCategory.h"

#include "Localization.h"

using namespace ledgertest;

namespace {

class RecurringChanges : public RecurringFixture {
 protected:
  QList<QDate> monthlyDays(int year, int fromMonth, int toMonth, int dayOfMonth) {
    QList<QDate> days;
    for (int m = fromMonth; m <= toMonth; ++m) days << QDate(year, m, dayOfMonth);
    return days;
  }
  // The only question shown since the last call; null (and a failure) otherwise.
  KvErrorPtr question() {
    const QList<KvErrorPtr> shown = takeQuestions();
    if (shown.size() != 1) {
      ADD_FAILURE() << shown.size() << " questions shown";
      return nullptr;
    }
    return shown.first();
  }
  bool answer(const char* key) {
    const KvErrorPtr q = question();
    return q && press(q, kvp::tr(key));
  }
};

TEST_F(RecurringChanges, RepeatCodeChangesBringTheEntriesInLine) {
  // Every 1 day to daily: only the code changes, nothing else happens.
  {
    KvCDRecurringRule* r = ruleFromEntry(101, 1, day(2026, 6, 10));
    const QList<QDate> before = originalDays(r);
    const int updates = gui.count("updateEntries");
    tm->changeRepeatModusToRepeatFactorForRuleDeleteTransferPartnerError(1, 1, r, 2, nullptr);
    EXPECT_EQ(r->repeat_modus(), 1);
    EXPECT_EQ(originalDays(r), before);
    EXPECT_EQ(gui.count("updateEntries"), updates);
    tm->deleteRuleAndAllConnectedTransactionsDeleteTransferPartner(r, 0);
  }
  // Weekly to monthly: off-pattern entries go, the monthly ones come.
  {
    KvCDRecurringRule* r = ruleFromEntry(2, 1, day(2026, 1, 5));
    ASSERT_EQ(originalDays(r).size(), 24);
    const int updates = gui.count("updateEntries");
    tm->changeRepeatModusToRepeatFactorForRuleDeleteTransferPartnerError(3, 9, r, 2, nullptr);
    EXPECT_EQ(r->repeat_factor(), 1);
    EXPECT_EQ(originalDays(r), monthlyDays(2026, 1, 6, 5));
    EXPECT_EQ(gui.keyPaths.last(), "recurring_rule");
    EXPECT_GT(gui.count("updateEntries"), updates);
    EXPECT_EQ(faults(), "");
    // Monthly to daily: nothing deleted, the days between filled.
    tm->changeRepeatModusToRepeatFactorForRuleDeleteTransferPartnerError(1, 1, r, 2, nullptr);
    EXPECT_EQ(originalDays(r).size(), QDate(2026, 1, 5).daysTo(QDate(2026, 6, 15)) + 1);
    EXPECT_EQ(faults(), "");
    tm->deleteRuleAndAllConnectedTransactionsDeleteTransferPartner(r, 0);
  }
  // Factor 0: 4 for the same code, 2 for a new one.
  struct Row {
    qint64 fromCode, fromFactor, toCode, toFactor, code, factor;
  };
  const Row rows[] = {{103, 1, 103, 0, 103, 4}, {3, 1, 102, 0, 102, 2}, {102, 3, 102, 3, 102, 3},
                      {2, 1, 4, 5, 4, 1},       {101, 2, 1, 1, 1, 1},   {2, 1, 99, 1, 2, 1}};
  for (const Row& row : rows) {
    KvCDRecurringRule* r = rule(row.fromCode, row.fromFactor, midnight(2026, 6, 1));
    tm->changeRepeatModusToRepeatFactorForRuleDeleteTransferPartnerError(row.toCode, row.toFactor,
                                                                         r, 2, nullptr);
    EXPECT_EQ(r->repeat_modus(), row.code) << row.fromCode << "→" << row.toCode;
    EXPECT_EQ(r->repeat_factor(), row.factor) << row.fromCode << "→" << row.toCode;
  }
}

TEST_F(RecurringChanges, FiveTimesAtFactorTwoAndBack) {
  user()->setFuture_days(999);
  KvCDRecurringRule* r = rule(103, 1, midnight(2026, 1, 15));
  tm->changeEndModeToXTimesForRuleDeleteTransferPartnerError(5, r, 2, nullptr);
  tm->createAllMissingRecurringEntries_whichNotExist_untilTodayOrEnd_forRuleError(r, nullptr);
  EXPECT_EQ(originalDays(r), monthlyDays(2026, 1, 5, 15));
  tm->changeRepeatModusToRepeatFactorForRuleDeleteTransferPartnerError(103, 2, r, 2, nullptr);
  EXPECT_EQ(qdate(r->end_date()), QDate(2026, 9, 15));
  EXPECT_EQ(
      originalDays(r),
      (QList<QDate>{{2026, 1, 15}, {2026, 3, 15}, {2026, 5, 15}, {2026, 7, 15}, {2026, 9, 15}}));
  EXPECT_EQ(faults(), "");
  KvCDEntry* may = entryOn(r, QDate(2026, 5, 15));
  may->setComment("typed by the user");
  tm->changeRepeatModusToRepeatFactorForRuleDeleteTransferPartnerError(103, 1, r, 2, nullptr);
  EXPECT_EQ(qdate(r->end_date()), QDate(2026, 5, 15));
  EXPECT_FALSE(may->isDeleted());  // the entry of the last day stays, with what the user typed
  EXPECT_EQ(originalDays(r), monthlyDays(2026, 1, 5, 15));
  EXPECT_EQ(faults(), "");
}

TEST_F(RecurringChanges, EndChanges) {
  user()->setFuture_days(60);
  KvCDRecurringRule* r = ruleFromEntry(2, 1, day(2026, 6, 1));
  ASSERT_EQ(entryDays(r).last(), QDate(2026, 8, 10));
  // After 0 times is after 1 time; the end date is the last second of that day.
  tm->changeEndModeToXTimesForRuleDeleteTransferPartnerError(0, r, 2, nullptr);
  EXPECT_EQ(r->end_number(), 1);
  EXPECT_EQ(qdate(r->end_date()), QDate(2026, 6, 1));
  EXPECT_EQ(entryDays(r), QList<QDate>{QDate(2026, 6, 1)});
  // On a date before the start: refused with the error, the rule unchanged.
  KvErrorPtr error;
  EXPECT_FALSE(
      tm->changeEndModeToDateForRuleDeleteTransferPartnerError(day(2026, 5, 31), r, 2, &error));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->title(), kvp::tr("_LOCAL_REC_ENTRIES_ERROR_START_BEFORE_END"));
  EXPECT_EQ(r->end_modus(), 1);
  // On the start day itself: accepted.
  EXPECT_TRUE(
      tm->changeEndModeToDateForRuleDeleteTransferPartnerError(day(2026, 6, 1), r, 2, nullptr));
  EXPECT_EQ(r->end_modus(), 2);
  // Later end date: the entries up to it come back.
  EXPECT_TRUE(
      tm->changeEndModeToDateForRuleDeleteTransferPartnerError(day(2026, 6, 29), r, 2, nullptr));
  EXPECT_EQ(entryDays(r).last(), QDate(2026, 6, 29));
  EXPECT_TRUE(r->finished());
  // Never: open again, up to the window.
  tm->changeEndModeToNeverForRuleError(r, nullptr);
  EXPECT_FALSE(r->end_date().isValid());
  EXPECT_FALSE(r->finished());
  EXPECT_EQ(entryDays(r).last(), QDate(2026, 8, 10));
  EXPECT_EQ(faults(), "");
}

// An entry the user moved to another day still stands for the day it was made for: a change of
// the end neither makes that occurrence a second time nor skips the one after it.
TEST_F(RecurringChanges, AnEndChangeAfterMovingAnEntryKeepsOneEntryPerOccurrence) {
  struct Case {
    const char* name;
    QDate movedTo;
  };
  const Case cases[] = {{"moved back", QDate(2026, 7, 15)}, {"moved on", QDate(2026, 8, 20)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    user()->setFuture_days(60);
    KvCDRecurringRule* r = ruleFromEntry(3, 1, day(2026, 6, 1));
    ASSERT_EQ(originalDays(r), monthlyDays(2026, 6, 8, 1));
    KvCDEntry* august = entryOn(r, QDate(2026, 8, 1));
    ASSERT_TRUE(august);
    tm->changeDateToForTransaction(day(c.movedTo.year(), c.movedTo.month(), c.movedTo.day()),
                                   august);
    tm->changeEndModeToXTimesForRuleDeleteTransferPartnerError(5, r, 2, nullptr);
    EXPECT_EQ(originalDays(r), monthlyDays(2026, 6, 8, 1));
    // A longer window brings the next occurrence, once.
    user()->setFuture_days(100);
    tm->changeEndModeToNeverForRuleError(r, nullptr);
    EXPECT_EQ(originalDays(r), monthlyDays(2026, 6, 9, 1));
    EXPECT_EQ(faults(), "");
    tm->deleteRuleAndAllConnectedTransactionsDeleteTransferPartner(r, 2);
  }
}

TEST_F(RecurringChanges, SplittingARule) {
  user()->setFuture_days(999);
  KvCDRecurringRule* r = rule(3, 1, midnight(2026, 1, 15));
  tm->changeEndModeToXTimesForRuleDeleteTransferPartnerError(10, r, 2, nullptr);
  tm->createAllMissingRecurringEntries_whichNotExist_untilTodayOrEnd_forRuleError(r, nullptr);
  ASSERT_EQ(originalDays(r).size(), 10);
  // At the start day: the same rule, nothing changes.
  EXPECT_EQ(tm->splitRuleOnReccuringEntry(entryOn(r, QDate(2026, 1, 15))), r);
  EXPECT_EQ(r->end_modus(), 1);
  KvCDRecurringRule* later = tm->splitRuleOnReccuringEntry(entryOn(r, QDate(2026, 4, 15)));
  ASSERT_NE(later, nullptr);
  ASSERT_NE(later, r);
  EXPECT_EQ(r->end_modus(), 2);
  EXPECT_EQ(qdate(r->end_date()), QDate(2026, 4, 14));
  EXPECT_EQ(originalDays(r), monthlyDays(2026, 1, 3, 15));
  EXPECT_EQ(qdate(later->start_date()), QDate(2026, 4, 15));
  EXPECT_EQ(later->end_modus(), 2);
  EXPECT_EQ(qdate(later->end_date()), QDate(2026, 10, 15));
  EXPECT_EQ(originalDays(later), monthlyDays(2026, 4, 10, 15));
  EXPECT_NE(later->sync_unique_id(), r->sync_unique_id());
  // Both rules create nothing more.
  tm->createMissingRecurringEntriesAfterLastCreationDateForError(r, nullptr);
  tm->createMissingRecurringEntriesAfterLastCreationDateForError(later, nullptr);
  EXPECT_EQ(originalDays(r).size() + originalDays(later).size(), 10);
  EXPECT_EQ(faults(), "");
}

// A daily or weekly rule split off another keeps that rule's day of the month, which it never
// reads; once it turns monthly its months must follow its own start date, not that old day.
TEST_F(RecurringChanges, SplitRuleTurnedMonthlyFollowsItsStartDate) {
  struct Row {
    qint64 fromCode;
    QDate splitDay;
    qint64 toCode, toFactor;
    int endTimes;  // 0: no end
    QList<QDate> days;
  };
  const Row rows[] = {
      {1, {2026, 6, 10}, 3, 1, 0, {{2026, 6, 10}, {2026, 7, 10}, {2026, 8, 10}}},
      {1, {2026, 6, 10}, 3, 1, 2, {{2026, 6, 10}, {2026, 7, 10}}},
      {2, {2026, 6, 8}, 103, 1, 0, {{2026, 6, 8}, {2026, 7, 8}, {2026, 8, 8}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message()
                 << row.fromCode << " to " << row.toCode << ", end after " << row.endTimes);
    user()->setFuture_days(0);
    KvCDRecurringRule* old = ruleFromEntry(row.fromCode, 1, day(2026, 5, 25));
    ASSERT_TRUE(entryOn(old, row.splitDay));
    KvCDRecurringRule* r = tm->splitRuleOnReccuringEntry(entryOn(old, row.splitDay));
    ASSERT_TRUE(r && r != old);
    if (row.endTimes)
      tm->changeEndModeToXTimesForRuleDeleteTransferPartnerError(row.endTimes, r, 2, nullptr);
    user()->setFuture_days(60);
    tm->changeRepeatModusToRepeatFactorForRuleDeleteTransferPartnerError(row.toCode, row.toFactor,
                                                                         r, 2, nullptr);
    EXPECT_EQ(r->start_day(), row.splitDay.day());
    EXPECT_EQ(originalDays(r), row.days);
    // Every entry, the first included, is the rule's own step count away from its start.
    for (int k = 0; k < row.days.size(); ++k)
      EXPECT_EQ(qdate(tm->getDateAfterThisDateStepsRecurringRule(r->start_date(), quint64(k), r)),
                row.days.at(k));
    if (row.endTimes) {
      EXPECT_EQ(qdate(r->end_date()), row.days.last());
    }
    EXPECT_EQ(faults(), "");
    tm->deleteRuleAndAllConnectedTransactionsDeleteTransferPartner(old, 0);
    tm->deleteRuleAndAllConnectedTransactionsDeleteTransferPartner(r, 0);
  }
  // A monthly rule split at a short month keeps its day when its months change: the 31st.
  user()->setFuture_days(999);
  KvCDRecurringRule* monthly = rule(3, 1, midnight(2026, 1, 31));
  tm->changeEndModeToXTimesForRuleDeleteTransferPartnerError(10, monthly, 2, nullptr);
  tm->createAllMissingRecurringEntries_whichNotExist_untilTodayOrEnd_forRuleError(monthly, nullptr);
  KvCDRecurringRule* later = tm->splitRuleOnReccuringEntry(entryOn(monthly, QDate(2026, 4, 30)));
  ASSERT_TRUE(later && later != monthly);
  tm->changeRepeatModusToRepeatFactorForRuleDeleteTransferPartnerError(103, 2, later, 2, nullptr);
  EXPECT_EQ(later->start_day(), 31);
  EXPECT_EQ(originalDays(later),
            (QList<QDate>{{2026, 4, 30}, {2026, 6, 30}, {2026, 8, 31}, {2026, 10, 31}}));
  EXPECT_EQ(faults(), "");
}

// ---- Questions.

TEST_F(RecurringChanges, AmountAnswersForAllAndForThisAndTheFollowing) {
  user()->setFuture_days(0);
  KvCDRecurringRule* r = rule(3, 1, midnight(2026, 1, 15));
  tm->createAllMissingRecurringEntries_whichNotExist_untilTodayOrEnd_forRuleError(r, nullptr);
  ASSERT_EQ(originalDays(r), monthlyDays(2026, 1, 6, 15));

  // Nothing changes before the answer; the question shows the entry's title.
  KvCDEntry* april = entryOn(r, QDate(2026, 4, 15));
  ASSERT_TRUE(tm->changeAmountToRespectingRecurringRuleForTransaction(dec("-20"), april));
  EXPECT_EQ(april->amount(), dec("-10"));
  KvErrorPtr q = question();
  ASSERT_TRUE(q);
  EXPECT_FALSE(q->title().isEmpty());
  const auto buttons = q->buttonDefinitions();
  ASSERT_EQ(buttons.size(), 4);
  EXPECT_EQ(buttons[0]->keyEquivalent(), "\r");
  EXPECT_EQ(buttons[3]->name(), kvp::tr("_CANCEL"));
  EXPECT_EQ(buttons[3]->keyEquivalent(), "\x1b");
  ASSERT_TRUE(press(q, kvp::tr("_LOCAL_REC_ENTRIES_ATTR_CHANGE_THIS_AND_FOLLOWING")));
  KvCDRecurringRule* newer = april->recurring_rule();
  ASSERT_NE(newer, r);
  for (KvCDEntry* e : r->entries()) EXPECT_EQ(e->amount(), dec("-10"));
  for (KvCDEntry* e : newer->entries()) EXPECT_EQ(e->amount(), dec("-20"));
  EXPECT_EQ(newer->amount(), dec("-20"));
  user()->setFuture_days(40);
  tm->createMissingRecurringEntriesAfterLastCreationDateForError(newer, nullptr);
  EXPECT_EQ(entryOn(newer, QDate(2026, 7, 15))->amount(), dec("-20"));
  EXPECT_EQ(faults(), "");

  // All, on the old rule: past entries too.
  ASSERT_TRUE(tm->changeAmountToRespectingRecurringRuleForTransaction(
      dec("-30"), entryOn(r, QDate(2026, 2, 15))));
  ASSERT_TRUE(answer("_LOCAL_REC_ENTRIES_ATTR_CHANGE_ALL"));
  for (KvCDEntry* e : r->entries()) EXPECT_EQ(e->amount(), dec("-30"));
  EXPECT_EQ(r->amount(), dec("-30"));
  // This and the following on the start day: like all, no split.
  const qsizetype rules = all<KvCDRecurringRule>("RecurringRule").size();
  ASSERT_TRUE(
      tm->setTitleRespectingRecurringRuleForTransaction("Flat", entryOn(r, QDate(2026, 1, 15))));
  ASSERT_TRUE(answer("_LOCAL_REC_ENTRIES_ATTR_CHANGE_THIS_AND_FOLLOWING"));
  EXPECT_EQ(all<KvCDRecurringRule>("RecurringRule").size(), rules);
  for (KvCDEntry* e : r->entries()) EXPECT_EQ(e->title(), "Flat");
  // Cancel: nothing stored, the entry reported as changed.
  const int updates = gui.count("updateEntries");
  ASSERT_TRUE(tm->setTitleRespectingRecurringRuleForTransaction("Other", april));
  ASSERT_TRUE(answer("_CANCEL"));
  EXPECT_EQ(april->title(), "Rent");
  EXPECT_EQ(gui.count("updateEntries"), updates + 1);
  // Only this one.
  ASSERT_TRUE(tm->changeCommentRespectingRecurringRuleForTransaction(
      "just May", entryOn(newer, QDate(2026, 5, 15))));
  ASSERT_TRUE(answer("_LOCAL_REC_ENTRIES_ATTR_CHANGE_THIS"));
  EXPECT_EQ(entryOn(newer, QDate(2026, 5, 15))->comment(), "just May");
  EXPECT_TRUE(april->comment().isEmpty());
  EXPECT_EQ(faults(), "");
}

TEST_F(RecurringChanges, AnAnswerWhoseObjectsAreGoneDoesNothing) {
  KvCDRecurringRule* r = ruleFromEntry(1, 1, day(2026, 6, 12));
  KvCDEntry* entry = entryOn(r, QDate(2026, 6, 13));
  ASSERT_TRUE(tm->setTitleRespectingRecurringRuleForTransaction("Gone", entry));
  KvErrorPtr q = question();
  ASSERT_TRUE(q);
  tm->deleteRuleAndAllConnectedTransactionsDeleteTransferPartner(r, 0);
  EXPECT_TRUE(press(q, kvp::tr("_LOCAL_REC_ENTRIES_ATTR_CHANGE_ALL")));
  EXPECT_TRUE(all<KvCDEntry>("Entry").isEmpty());
  // An answer after the database closed does nothing either.
  KvCDRecurringRule* r2 = ruleFromEntry(1, 1, day(2026, 6, 14));
  ASSERT_TRUE(tm->deleteTransactionRespectingRecurringRuleDeleteTransferPartner(
      entryOn(r2, QDate(2026, 6, 14)), 0));
  KvErrorPtr q2 = question();
  ASSERT_TRUE(q2);
  reopen();
  EXPECT_TRUE(press(q2, kvp::tr("_LOCAL_REC_ENTRIES_DELETE_ALL")));
  EXPECT_EQ(all<KvCDEntry>("Entry").size(), 2);
}

TEST_F(RecurringChanges, SplitAnswersChangeTheIdenticalSplitsAndTheTemplate) {
  KvCDEntry* first =
      tm->addNewTransactionWithDateAmountToAccount(day(2026, 6, 12), dec("-50"), account);
  KvCDSplitEntry* s1 = tm->addNewSplitToTransaction(first);
  tm->changeAmountToForSplit(dec("20"), s1);
  tm->setTitleForSplit("Food", s1);
  KvCDSplitEntry* s2 = tm->addNewSplitToTransaction(first);
  tm->changeAmountToForSplit(dec("20"), s2);
  tm->setTitleForSplit("Food", s2);  // two identical splits
  KvCDRecurringRule* r =
      tm->createRecurringTransactionRuleFromTransactionRepeatModusRepeatFactorError(first, 1, 1,
                                                                                    nullptr);
  ASSERT_EQ(originalDays(r).size(), 4);
  KvCDEntry* third = entryOn(r, QDate(2026, 6, 14));
  // One split of the 14th already differs: it is left alone.
  tm->setTitleForSplit("Drinks", third->splits().at(1));
  KvCDEntry* second = entryOn(r, QDate(2026, 6, 13));
  ASSERT_TRUE(tm->setTitleRespectingRecurringRuleForSplit("Groceries", second->splits().first()));
  ASSERT_TRUE(answer("_LOCAL_REC_ENTRIES_ATTR_CHANGE_ALL"));
  for (KvCDEntry* e : r->entries()) {
    SCOPED_TRACE(e->date().toString().toStdString());
    EXPECT_EQ(e->splits().at(0)->title(), "Groceries");
    EXPECT_EQ(e->splits().at(1)->title(), e == third ? "Drinks" : "Food");
  }
  EXPECT_EQ(r->splits().at(0)->title(), "Groceries");
  EXPECT_EQ(r->splits().at(1)->title(), "Food");
  // Deleting a split from all: the identical ones and the template go.
  ASSERT_TRUE(
      tm->deleteSplitRespectingRecurringRuleDeleteTransferPartner(second->splits().first(), 0));
  ASSERT_TRUE(answer("_LOCAL_REC_ENTRIES_ATTR_CHANGE_ALL"));
  for (KvCDEntry* e : r->entries()) EXPECT_EQ(e->splits().size(), 1);
  EXPECT_EQ(r->countOfSplits(), 1);
  // Adding a split only to this one: no template.
  tm->addNewSplitRespectingRecurringRuleToTransaction(second);
  ASSERT_TRUE(answer("_LOCAL_REC_ENTRIES_ATTR_CHANGE_THIS"));
  EXPECT_EQ(second->splits().size(), 2);
  EXPECT_EQ(first->splits().size(), 1);
  EXPECT_EQ(r->countOfSplits(), 1);
  // … and to all: every entry and the rule.
  tm->addNewSplitRespectingRecurringRuleToTransaction(first);
  ASSERT_TRUE(answer("_LOCAL_REC_ENTRIES_ATTR_CHANGE_ALL"));
  EXPECT_EQ(first->splits().size(), 2);
  EXPECT_EQ(second->splits().size(), 3);
  EXPECT_EQ(r->countOfSplits(), 2);
  EXPECT_EQ(r->splits().last()->amount(), kvp::Decimal::zero());
  EXPECT_EQ(faults(), "");
}

TEST_F(RecurringChanges, DeleteAnswers) {
  struct Row {
    const char* name;
    int entryDay;        // day of June of the entry deleted
    const char* answer;  // key of the button
    int remaining;       // entries left (rule from 10 to 15 June)
    bool ruleGone;
  };
  const Row rows[] = {
      {"only this", 12, "_LOCAL_REC_ENTRIES_DELETE_ONLY_THIS", 5, false},
      {"all", 12, "_LOCAL_REC_ENTRIES_DELETE_ALL", 0, true},
      {"this and following on the start day", 10, "_LOCAL_REC_ENTRIES_DELETE_THIS_AND_FOLLOWING", 0,
       true},
      {"this and following the day after", 11, "_LOCAL_REC_ENTRIES_DELETE_THIS_AND_FOLLOWING", 1,
       false},
      {"this and following later", 13, "_LOCAL_REC_ENTRIES_DELETE_THIS_AND_FOLLOWING", 3, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    KvCDRecurringRule* r = ruleFromEntry(1, 1, day(2026, 6, 10));
    ASSERT_EQ(originalDays(r).size(), 6);
    ASSERT_TRUE(tm->deleteTransactionRespectingRecurringRuleDeleteTransferPartner(
        entryOn(r, QDate(2026, 6, row.entryDay)), 0));
    EXPECT_EQ(originalDays(r).size(), 6);  // nothing before the answer
    ASSERT_TRUE(answer(row.answer));
    EXPECT_EQ(all<KvCDEntry>("Entry").size(), row.remaining);
    EXPECT_EQ(r->isDeleted(), row.ruleGone);
    if (!row.ruleGone) {
      // The creation run does not bring deleted entries back.
      tm->createMissingRecurringEntriesAfterLastCreationDateForError(r, nullptr);
      EXPECT_EQ(all<KvCDEntry>("Entry").size(), row.remaining);
      tm->deleteRuleAndAllConnectedTransactionsDeleteTransferPartner(r, 0);
    }
    EXPECT_EQ(faults(), "");
  }
}

}  // namespace
