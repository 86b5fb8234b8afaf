// Recurring rules: stepping and creation against python3-dateutil's rrule, the creation window,
// identities, cuts and removals.
#include "RecurringTestSupport.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QProcess>

using namespace ledgertest;

namespace {

// The empty subclass gives these tests their own suite name. GoogleTest builds a new fixture
// object for each test, while inside one test the rules, entries and the future_days setting carry
// over from step to step unless the test changes them.
class RecurringRules : public RecurringFixture {};

// A JSON null turns into an invalid QDate here, not an error, so a caller with an optional field
// has to test isNull() first, as is done for end_date below.
QDate isoDay(const QJsonValue& value) { return QDate::fromString(value.toString(), Qt::ISODate); }

// ~500 seeded rules over 1990–2040 (month ends, 29 February, codes 1–4 and 101–104, factors
// 1–12, end modes 0–2, future_days 0–999) expanded by the oracle in one call.
QList<QJsonObject> oracleRules() {
  QProcess oracle;
  oracle.start(QStringLiteral("/usr/bin/python3"),
               {QStringLiteral(KV_TEST_DATA_DIR "/recurring_oracle.py"),
                QStringLiteral("2026-06-15"), QStringLiteral("500"), QStringLiteral("4111")});
  // Waits at most two minutes. waitForFinished also returns false when the program could not be
  // started, and stderr is then empty in the message. ADD_FAILURE is used because the fatal ASSERT
  // macros need a void function; the empty list returned here then stops the caller at its size
  // check.
  if (!oracle.waitForFinished(120000) || oracle.exitCode() != 0) {
    ADD_FAILURE() << "oracle failed: " << oracle.readAllStandardError().toStdString();
    return {};
  }
  QList<QJsonObject> rules;
  // The output holds one JSON object per line. The newline at its end leaves an empty last piece
  // after the split, which would otherwise count as an extra, empty rule.
  for (const QByteArray& line : oracle.readAllStandardOutput().split('\n'))
    if (!line.trimmed().isEmpty()) rules << QJsonDocument::fromJson(line).object();
  return rules;
}

TEST_F(RecurringRules, SteppingAndCreationAgreeWithTheRruleOracle) {
  const QList<QJsonObject> rows = oracleRules();
  // Fatal on purpose: with an empty or short list the loop below would check too little and still
  // pass.
  ASSERT_EQ(rows.size(), 500);
  int created = 0;
  for (int i = 0; i < rows.size(); ++i) {
    const QJsonObject& row = rows[i];
    const qint64 code = row["code"].toInteger();
    // Codes 1–4 ignore the factor: a stray factor must not change their steps.
    const qint64 factor = code > 100 ? row["factor"].toInteger() : 7;
    const QDate start = isoDay(row["start"]);
    // The assertions in this loop are fatal and end the whole test at the first mismatch, so the
    // trace has to name the rule well enough to reproduce it alone.
    SCOPED_TRACE(QStringLiteral("rule %1: code %2 factor %3 start %4")
                     .arg(i)
                     .arg(code)
                     .arg(factor)
                     .arg(start.toString(Qt::ISODate))
                     .toStdString());
    KvCDRecurringRule* r = rule(code, factor, QDateTime(start, QTime(0, 0), Qt::UTC));
    // Stepping: k steps at once and one step at a time both give the k-th occurrence.
    const QJsonArray steps = row["steps"].toArray();
    // Starts at the occurrence of step 0, so the first expected step has to be the start date
    // itself.
    QDateTime iterated = r->start_date();
    for (int k = 0; k < steps.size(); ++k) {
      const QDate expected = isoDay(steps[k]);
      const QDateTime direct =
          tm->getDateAfterThisDateStepsRecurringRule(r->start_date(), quint64(k), r);
      ASSERT_EQ(qdate(direct), expected) << "step " << k;
      ASSERT_EQ(direct.time(), QTime(0, 0));
      // Stepping from the previous result is the harder case at month ends: a monthly rule from 31
      // January passes through 28 February and must still reach 31 March, so the step cannot take
      // its day of the month from the date it is given.
      if (k > 0) iterated = tm->getDateAfterThisDateStepsRecurringRule(iterated, 1, r);
      ASSERT_EQ(qdate(iterated), expected) << "step " << k << " one at a time";
    }
    // Rows without a creation list test stepping only. No entries have been made yet, so the rule
    // is deleted straight from the context.
    if (row["created"].isNull()) {
      context()->deleteObject(r);
      continue;
    }
    // Creation: the run after the last creation date leaves out the start date itself; filling
    // every missing occurrence adds it.
    r->setEnd_modus(row["end_mode"].toInteger());
    r->setEnd_number(row["end_number"].toInteger());
    // Occurrences lie at midnight, so an end date at the last second of its day still includes an
    // occurrence on that day.
    if (!row["end_date"].isNull())
      r->setEnd_date(QDateTime(isoDay(row["end_date"]), QTime(23, 59, 59), Qt::UTC));
    user()->setFuture_days(row["future_days"].toInteger());
    QList<QDate> expected;
    for (const QJsonValue& d : row["created"].toArray()) expected << isoDay(d);
    // The two creation runs must come in this order. Filling first would already make the start
    // day, and the check that the first run leaves it out would fail.
    tm->createMissingRecurringEntriesAfterLastCreationDateForError(r, nullptr);
    QList<QDate> afterStart = expected;
    afterStart.removeAll(start);
    ASSERT_EQ(originalDays(r), afterStart);
    tm->createAllMissingRecurringEntries_whichNotExist_untilTodayOrEnd_forRuleError(r, nullptr);
    ASSERT_EQ(originalDays(r), expected);
    created += int(expected.size());
    // Every entry is on its occurrence day, at the rule's amount, and knows its rule.
    for (KvCDEntry* e : r->entries()) {
      ASSERT_EQ(qdate(e->date()), qdate(e->original_date()));
      ASSERT_EQ(e->amount(), dec("-10"));
    }
    // End after a number of times stores the day of the last occurrence.
    if (r->end_modus() == 1 && r->end_number() >= 1) {
      // The start date counts as the first time, so the last of n times is n - 1 steps away: 3
      // times monthly from 15 January ends 2 steps later, on 15 March. An end number of 0 has no
      // last occurrence and is left out.
      ASSERT_EQ(r->end_date(), tm->getDateAfterThisDateStepsRecurringRule(
                                   r->start_date(), quint64(r->end_number() - 1), r));
    }
    // A full run later creates nothing more.
    tm->createMissingRecurringEntriesAfterLastCreationDateForError(r, nullptr);
    ASSERT_EQ(originalDays(r), expected);
    // Removes the rule with its entries before the next row, so that the entries of up to 500
    // rules do not pile up in the account.
    tm->deleteRuleAndAllConnectedTransactionsDeleteTransferPartner(r, 0);
  }
  // Guards against an oracle that returns rules with hardly any occurrences, for which the
  // comparisons above would pass without testing much.
  EXPECT_GT(created, 2000);
  EXPECT_EQ(faults(), "");
}

TEST_F(RecurringRules, StepsOfTheExamples) {
  // Element k of next is compared with step k + 1 from the start. A rule without a step lists one
  // invalid QDate, because an empty list would run no comparison at all.
  struct Row {
    qint64 code, factor;
    QDate start;
    QList<QDate> next;  // steps 1, 2, …
  };
  // The month-end rows show that a shortened day is not kept: 31 January gives 28 February and
  // then 31 March. Likewise 29 February 2016 falls on the 28th for three years and returns to the
  // 29th in 2020.
  const Row rows[] = {
      {3, 1, {2015, 1, 31}, {{2015, 2, 28}, {2015, 3, 31}, {2015, 4, 30}, {2015, 5, 31}}},
      {4, 1, {2016, 2, 29}, {{2017, 2, 28}, {2018, 2, 28}, {2019, 2, 28}, {2020, 2, 29}}},
      {103, 2, {2015, 11, 30}, {{2016, 1, 30}, {2016, 3, 30}, {2016, 5, 30}}},
      {2, 1, {2026, 6, 1}, {{2026, 6, 8}, {2026, 6, 15}, {2026, 6, 22}}},  // Mondays stay Mondays
      {1, 1, {2015, 12, 31}, {{2016, 1, 1}, {2016, 1, 2}}},
      {104, 4, {2000, 2, 29}, {{2004, 2, 29}, {2008, 2, 29}}},
      // No step: an unknown code, and the factor codes below a factor of 1 (from another device).
      {7, 1, {2020, 1, 1}, {QDate()}},
      {101, 0, {2020, 1, 1}, {QDate()}},
      {103, -3, {2020, 1, 1}, {QDate()}},
  };
  for (const Row& row : rows) {
    KvCDRecurringRule* r = rule(row.code, row.factor, QDateTime(row.start, QTime(0, 0), Qt::UTC));
    for (int k = 0; k < row.next.size(); ++k)
      EXPECT_EQ(
          qdate(tm->getDateAfterThisDateStepsRecurringRule(r->start_date(), quint64(k + 1), r)),
          row.next[k])
          << row.code << " " << row.start.toString(Qt::ISODate).toStdString() << " step " << k + 1;
  }
}

TEST_F(RecurringRules, RulesWithoutAStepCreateNothingAndEnd) {
  // The wide window matters: the start lies in the past and the limit far ahead, so only the
  // missing step can end the runs. A loop that ignored the invalid date would not come to an end
  // here.
  user()->setFuture_days(999);
  for (qint64 factor : {0, -1}) {
    KvCDRecurringRule* r = rule(101, factor, midnight(2026, 1, 1));
    tm->createMissingRecurringEntriesAfterLastCreationDateForError(r, nullptr);
    tm->createAllMissingRecurringEntries_whichNotExist_untilTodayOrEnd_forRuleError(r, nullptr);
    EXPECT_EQ(originalDays(r), QList<QDate>{QDate(2026, 1, 1)});  // only the start day
  }
}

TEST_F(RecurringRules, CreationWindowEndsAndFinish) {
  // End after 3 times, monthly from 15 January.
  KvCDRecurringRule* r = rule(3, 1, midnight(2026, 1, 15));
  r->setEnd_modus(1);
  r->setEnd_number(3);
  // The end is set on the rule directly, so it is the creation run that works out the end date and
  // stores it. All three occurrences lie before today, which leaves the count as the only limit.
  tm->createAllMissingRecurringEntries_whichNotExist_untilTodayOrEnd_forRuleError(r, nullptr);
  EXPECT_EQ(originalDays(r), (QList<QDate>{{2026, 1, 15}, {2026, 2, 15}, {2026, 3, 15}}));
  EXPECT_EQ(r->end_date(), midnight(2026, 3, 15));
  EXPECT_TRUE(r->finished());

  // future_days 0: up to today (15 June) included, tomorrow not.
  KvCDRecurringRule* daily = ruleFromEntry(1, 1, day(2026, 6, 10));
  EXPECT_EQ(entryDays(daily).last(), QDate(2026, 6, 15));
  EXPECT_FALSE(daily->finished());
  user()->setFuture_days(3);
  // The window is counted from today, not from the last entry: 15 June plus 3 days is 18 June.
  tm->createMissingRecurringEntriesAfterLastCreationDateForError(daily, nullptr);
  EXPECT_EQ(entryDays(daily).last(), QDate(2026, 6, 18));

  // End after 0 times: nothing created, the rule untouched.
  KvCDRecurringRule* none = rule(1, 1, midnight(2026, 6, 1));
  none->setEnd_modus(1);
  none->setEnd_number(0);
  tm->createMissingRecurringEntriesAfterLastCreationDateForError(none, nullptr);
  EXPECT_TRUE(originalDays(none).isEmpty());
  EXPECT_FALSE(none->end_date().isValid());
  EXPECT_FALSE(none->last_creation_date().isValid());

  // No last creation date and no entries: counting starts at the start date, which is not made.
  KvCDRecurringRule* fresh = rule(2, 1, midnight(2026, 6, 1));
  tm->createMissingRecurringEntriesAfterLastCreationDateForError(fresh, nullptr);
  // The window of 3 days set above still applies, so it closes on 18 June and the next Monday, 22
  // June, stays out.
  EXPECT_EQ(originalDays(fresh), (QList<QDate>{{2026, 6, 8}, {2026, 6, 15}}));
  EXPECT_EQ(faults(), "");
}

TEST_F(RecurringRules, IdentitiesOfCreatedEntriesAndSplits) {
  KvCDEntry* first =
      tm->addNewTransactionWithDateAmountToAccount(day(2026, 6, 1), dec("-50"), account);
  // Read before the rule is made, to compare with the identity afterwards.
  const QString firstID = first->sync_unique_id();
  tm->changeAmountToForSplit(dec("20"), tm->addNewSplitToTransaction(first));
  KvCDRecurringRule* r =
      tm->createRecurringTransactionRuleFromTransactionRepeatModusRepeatFactorError(first, 2, 1,
                                                                                    nullptr);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(first->sync_unique_id(), firstID);  // the first entry keeps its own identity
  ASSERT_EQ(r->countOfSplits(), 1);
  KvCDEntry* second = entryOn(r, QDate(2026, 6, 8));
  ASSERT_NE(second, nullptr);
  // The leading '#' yields an empty first part, so the text splits into seven: empty, r, rule, d,
  // day, id, own. The count holds only while neither the rule's identity nor the entry's own part
  // contains a '#'.
  const QStringList parts = second->sync_unique_id().split('#');
  // "#r#<rule>#d#yyyyMMdd#id#<own>"
  ASSERT_EQ(parts.size(), 7) << second->sync_unique_id().toStdString();
  EXPECT_EQ(parts[1], "r");
  EXPECT_EQ(parts[2], r->sync_unique_id());
  EXPECT_EQ(parts[3], "d");
  EXPECT_EQ(parts[4], "20260608");
  EXPECT_EQ(parts[5], "id");
  EXPECT_FALSE(parts[6].isEmpty());
  ASSERT_EQ(second->splits().size(), 1);
  EXPECT_EQ(second->splits().first()->amount(), dec("20"));
  // Field 8 onwards is the split's own part. It is copied from the actual value, so this compares
  // everything before it: the rule, the template split and the occurrence day.
  EXPECT_EQ(second->splits().first()->sync_unique_id(),
            QStringLiteral("#r#%1#s#%2#d#20260608#id#")
                    .arg(r->sync_unique_id(), r->splits().first()->sync_unique_id()) +
                second->splits().first()->sync_unique_id().section('#', 8));
  // Missing parts leave the identity alone.
  KvCDEntry* plain =
      tm->addNewTransactionWithDateAmountToAccount(day(2026, 6, 2), dec("1"), account);
  const QString own = plain->sync_unique_id();
  EXPECT_FALSE(KvCTransactionsManager::setRecurringSyncIDForNewRecurringEntryRuleCreationDate(
      plain, r, QDateTime()));
  EXPECT_FALSE(KvCTransactionsManager::setRecurringSyncIDForNewRecurringEntryRuleCreationDate(
      plain, nullptr, day(2026, 6, 2)));
  EXPECT_EQ(plain->sync_unique_id(), own);
}

TEST_F(RecurringRules, MovedEntriesKeepTheirOccurrenceAndCutsFollowThePattern) {
  KvCDRecurringRule* r = ruleFromEntry(2, 1, day(2026, 5, 4));  // Mondays up to 15 June
  ASSERT_EQ(originalDays(r).size(), 7);
  KvCDEntry* moved = entryOn(r, QDate(2026, 5, 11));
  tm->changeDateToForTransaction(day(2026, 5, 13), moved);
  EXPECT_EQ(qdate(moved->original_date()), QDate(2026, 5, 11));
  // The filling run looks for occurrences without an entry. The moved entry still holds 11 May as
  // its original date, so that day counts as taken.
  tm->createAllMissingRecurringEntries_whichNotExist_untilTodayOrEnd_forRuleError(r, nullptr);
  EXPECT_EQ(originalDays(r).size(), 7);  // not recreated
  // A second entry for the same occurrence, and one off the pattern.
  KvCDEntry* twin =
      tm->addNewTransactionWithDateAmountToAccount(day(2026, 5, 18), dec("-10"), account);
  twin->setOriginal_date(midnight(2026, 5, 18));
  twin->setRecurring_rule(r);
  KvCDEntry* off =
      tm->addNewTransactionWithDateAmountToAccount(day(2026, 5, 20), dec("-10"), account);
  off->setOriginal_date(midnight(2026, 5, 20));
  off->setRecurring_rule(r);
  // Nine entries go in and seven stay: 20 May is a Wednesday and off the pattern, and one of the
  // two entries for 18 May is surplus. The check does not fix which of those two is kept.
  tm->deleteAllEntriesNotInRepeatModusByOriginalDateForRuleDeleteTransferPartner(r, 0);
  EXPECT_EQ(originalDays(r), (QList<QDate>{{2026, 5, 4},
                                           {2026, 5, 11},
                                           {2026, 5, 18},
                                           {2026, 5, 25},
                                           {2026, 6, 1},
                                           {2026, 6, 8},
                                           {2026, 6, 15}}));
  // Its date, 13 May, is off the pattern too; it stays because the cut goes by the original date.
  EXPECT_FALSE(moved->isDeleted());
  EXPECT_TRUE(off->isDeleted());
  // An entry without an occurrence date stops the cut: nothing is deleted.
  KvCDEntry* unknown =
      tm->addNewTransactionWithDateAmountToAccount(day(2026, 5, 21), dec("-10"), account);
  unknown->setRecurring_rule(r);
  KvCDEntry* off2 =
      tm->addNewTransactionWithDateAmountToAccount(day(2026, 5, 22), dec("-10"), account);
  off2->setOriginal_date(midnight(2026, 5, 22));
  off2->setRecurring_rule(r);
  tm->deleteAllEntriesNotInRepeatModusByOriginalDateForRuleDeleteTransferPartner(r, 0);
  EXPECT_FALSE(off2->isDeleted());
  EXPECT_EQ(faults(), "");
}

TEST_F(RecurringRules, CutsAndRemovals) {
  user()->setFuture_days(30);
  KvCDRecurringRule* r = ruleFromEntry(1, 1, day(2026, 6, 1));
  ASSERT_EQ(entryDays(r).last(), QDate(2026, 7, 15));
  user()->setFuture_days(5);
  EXPECT_TRUE(
      accounts->deleteAllRecurringEntriesAfterFutureDateForAllRulesWithDeleteTransferPartnerError(
          2, nullptr));
  EXPECT_EQ(entryDays(r).last(), QDate(2026, 6, 20));
  // The cut has to take the last creation date back with it. Were it still 15 July, the next run
  // would continue from there and leave a gap after 20 June. The cleared update date lets that run
  // happen on the same day.
  EXPECT_EQ(qdate(r->last_creation_date()), QDate(2026, 6, 20));
  EXPECT_FALSE(r->last_auto_update_date().isValid());
  user()->setFuture_days(10);
  EXPECT_TRUE(accounts->createMissingReccuringEntriesForAllRulesWithErrorRespectLastAutoUpdateDate(
      nullptr, true));
  EXPECT_EQ(entryDays(r).last(), QDate(2026, 6, 25));
  EXPECT_TRUE(r->last_auto_update_date().isValid());
  // Already run today: the run that respects the date skips it.
  user()->setFuture_days(12);
  accounts->createMissingReccuringEntriesForAllRulesWithErrorRespectLastAutoUpdateDate(nullptr,
                                                                                       true);
  EXPECT_EQ(entryDays(r).last(), QDate(2026, 6, 25));
  // Without respect for the date the run goes ahead and uses the window of 12 days, up to 27 June.
  accounts->createMissingReccuringEntriesForAllRulesWithErrorRespectLastAutoUpdateDate(nullptr,
                                                                                       false);
  EXPECT_EQ(entryDays(r).last(), QDate(2026, 6, 27));
  EXPECT_EQ(faults(), "");

  // Removing the rule from an entry keeps that entry only.
  KvCDEntry* keep = entryOn(r, QDate(2026, 6, 10));
  tm->removeRecurringRuleFromTransactionDeleteTransferPartner(keep, 0);
  EXPECT_EQ(keep->recurring_rule(), nullptr);
  EXPECT_FALSE(keep->isDeleted());
  EXPECT_TRUE(r->isDeleted());
  EXPECT_EQ(all<KvCDEntry>(QStringLiteral("Entry")).size(), 1);
  EXPECT_TRUE(all<KvCDRecurringRule>(QStringLiteral("RecurringRule")).isEmpty());

  // Deleting a rule deletes all its entries, in one batch.
  KvCDRecurringRule* weekly = ruleFromEntry(2, 1, day(2026, 5, 1));
  // Counted only now, so that the removals above are not included. The weekly rule has nine
  // entries, from 1 May to 26 June, yet the count may rise by one only.
  const int before = gui.count("entriesDeleted");
  tm->deleteRuleAndAllConnectedTransactionsDeleteTransferPartner(weekly, 0);
  EXPECT_TRUE(weekly->isDeleted());
  // The one entry left is the one kept above, which no longer belongs to a rule.
  EXPECT_EQ(all<KvCDEntry>(QStringLiteral("Entry")).size(), 1);
  EXPECT_EQ(gui.count("entriesDeleted"), before + 1);
  EXPECT_EQ(faults(), "");
}

TEST_F(RecurringRules, RuleFromATransactionCopiesItAndCreatesInOneBatch) {
  KvCDAccount* savings = newAccount("S", "EUR");
  KvCDEntry* entry =
      tm->addNewTransactionWithDateAmountToAccount(day(2026, 6, 1), dec("-25"), account);
  entry->setTitle("Savings");
  entry->setComment("monthly");
  entry->setTags("save");
  // The transfer must exist before the rule is made, since the rule takes its transfer account
  // from the entry. The notifications are counted after it, so that its own do not disturb the
  // comparison.
  ASSERT_NE(tm->transferEntryToAccountError(entry, savings, nullptr), nullptr);
  const int added = gui.count("entriesAdded");
  user()->setFuture_days(70);
  KvCDRecurringRule* r =
      tm->createRecurringTransactionRuleFromTransactionRepeatModusRepeatFactorError(entry, 3, 1,
                                                                                    nullptr);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(gui.count("entriesAdded"), added + 1);  // told once
  EXPECT_EQ(r->transfer_account(), savings);
  EXPECT_EQ(r->start_day(), 1);
  // 70 days from 15 June reach 24 August, so 1 September is not created.
  EXPECT_EQ(entryDays(r), (QList<QDate>{{2026, 6, 1}, {2026, 7, 1}, {2026, 8, 1}}));
  KvCDEntry* july = entryOn(r, QDate(2026, 7, 1));
  EXPECT_EQ(july->title(), "Savings");
  EXPECT_EQ(july->comment(), "monthly");
  ASSERT_NE(july->transfer_entry(), nullptr);
  // A created entry gets its own partner in the other account, so both accounts are checked for
  // faults at the end.
  EXPECT_EQ(july->transfer_entry()->account(), savings);
  // Not twice, and not without an account.
  EXPECT_EQ(tm->createRecurringTransactionRuleFromTransactionRepeatModusRepeatFactorError(
                entry, 3, 1, nullptr),
            nullptr);
  EXPECT_EQ(tm->createRecurringTransactionRuleFromTransactionRepeatModusRepeatFactorError(
                nullptr, 3, 1, nullptr),
            nullptr);
  EXPECT_EQ(ledgerFaults({account, savings}).toStdString(), "");
}

TEST_F(RecurringRules, InactiveSettingMakesInactiveEntries) {
  // Has to be set before the rule is made, because the entries are created along with it. The
  // entry looked at is that of 14 June: the one of 13 June is where the rule started, not one the
  // rule created.
  user()->setLocal_rec_entries_inactive(true);
  KvCDRecurringRule* r = ruleFromEntry(1, 1, day(2026, 6, 13));
  KvCDEntry* later = entryOn(r, QDate(2026, 6, 14));
  ASSERT_NE(later, nullptr);
  EXPECT_FALSE(later->is_active());
  EXPECT_EQ(faults(), "");
}

}  // namespace
