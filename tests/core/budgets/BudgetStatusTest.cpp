// The budget status formulas and the automatic periods.
#include "BudgetTestSupport.h"

#include "NotificationCenter.h"
#include "UserDefaults.h"

using namespace budgettest;

namespace {

// A moment in June 2026 in UTC; d must be 1 to 30, or the date is invalid.
QDateTime at(int d, int h = 0, int m = 0, int s = 0) {
  return QDateTime(QDate(2026, 6, d), QTime(h, m, s), Qt::UTC);
}

TEST(BudgetStatusTest, TheFormulasOfLimitsAndTargets) {
  // A 30-day period (1 June 00:00 to 1 July 00:00) makes the shares easy: day d at 00:00 is
  // (d - 1) / 30 of the period.
  const QDateTime start = at(1);
  const QDateTime end = QDateTime(QDate(2026, 7, 1), QTime(0, 0), Qt::UTC);
  // A tenth of 30 days is three days, so this is 4 June at 00:00.
  const QDateTime tenPercent = start.addSecs(30 * 86400 / 10);
  // The amount is 100 throughout, so 25 remaining means 75 spent. The limit rows fit a warning
  // level that rises from the factor to 100 % over the period: 70 + 30 × 0.1 = 73, so 75 warns and
  // 72 does not. With factor 0 the level is 10, so 15 spent warns and 5 does not. For targets at
  // 0.7 the tolerated rest falls from 100 at 46.7 % to 0 at 80 %, which makes 50 at 63.3 %.
  struct Row {
    const char* name;
    qint64 type;
    const char* remaining;
    double factor;
    QDateTime now;
    // In these rows 0 means nothing to report, 1 a warning, 2 a limit exceeded or a target missed,
    // and 3 a type outside 0 to 3.
    qint64 status;
  } rows[] = {
      {"limit: 75 spent at 10 % (level 73)", 0, "25", 0.7, tenPercent, 1},
      {"limit: 72 spent at 10 %", 0, "28", 0.7, tenPercent, 0},
      {"limit: exceeded at once", 0, "-1", 0.7, start.addSecs(1), 2},
      {"loss limit: exceeded", 1, "-0.01", 0.7, tenPercent, 2},
      {"limit over: 0 left", 0, "0", 0.7, end.addSecs(1), 0},
      {"limit over: below 0", 0, "-1", 0.7, end.addSecs(1), 2},
      {"limit over: never a warning", 0, "1", 0.7, end.addSecs(1), 0},
      {"limit f = 0: ahead of the straight line", 0, "85", 0.0, tenPercent, 1},
      {"limit f = 0: behind it", 0, "95", 0.0, tenPercent, 0},
      {"target before 46.7 %", 2, "100", 0.7, start.addSecs(13 * 86400), 0},
      {"target after 80 % with anything left", 2, "0.01", 0.7, start.addSecs(24 * 86400 + 60), 1},
      {"target at 63.3 %: more than 50 left", 2, "51", 0.7, start.addSecs(19 * 86400), 1},
      {"target at 63.3 %: 50 left", 3, "50", 0.7, start.addSecs(19 * 86400), 0},
      {"target reached", 2, "0", 0.7, start.addSecs(29 * 86400), 0},
      {"target over, missed", 2, "1", 0.7, end.addSecs(1), 2},
      {"target over, reached", 3, "-5", 0.7, end.addSecs(1), 0},
      {"target f = 0 watches from the start", 2, "100", 0.0, start.addSecs(3 * 86400), 1},
      {"type 7", 7, "10", 0.7, tenPercent, 3},
      {"type -1", -1, "10", 0.7, end.addSecs(1), 3},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(KvCBudgetManager::budgetStatusFor(row.type, dec(row.remaining), 100.0, row.factor,
                                                start, end, row.now),
              row.status);
  }
  // A period without length is judged as over instead of dividing by zero.
  EXPECT_EQ(KvCBudgetManager::budgetStatusFor(0, dec("5"), 100, 0.7, start, start, start), 0);
  EXPECT_EQ(KvCBudgetManager::budgetStatusFor(0, dec("-5"), 100, 0.7, start, start, start), 2);
  // Here the period is reversed, ending a month before it starts. It too counts as over, so a
  // target with 5 left is missed.
  EXPECT_EQ(KvCBudgetManager::budgetStatusFor(2, dec("5"), 100, 0.7, end, start, start), 2);
}

class BudgetPeriodTest : public BudgetFixture {};

TEST_F(BudgetPeriodTest, AutomaticPeriodsMoveOnlyWhenTheDayChanged) {
  KvCDBudget* monthly = newBudget(QStringLiteral("M"), 0);
  KvCDBudget* custom = newBudget(QStringLiteral("C"), 0);
  ASSERT_TRUE(settle());
  // Both budgets get the same June dates, so where they end up later depends only on the first
  // argument: 3 follows calendar months, -1 keeps its length in days.
  bm->setTimePeriodStartDateEndDateForAnalyserObject(3, at(1), at(30, 23, 59, 59), monthly);
  bm->setTimePeriodStartDateEndDateForAnalyserObject(-1, at(1), at(30, 23, 59, 59), custom);
  bm->setAutoTimePeriodModeToActiveForAnalyserObject(true, monthly);
  bm->setAutoTimePeriodModeToActiveForAnalyserObject(true, custom);
  ASSERT_TRUE(settle());
  // Switching the automatic period on does not move it.
  EXPECT_EQ(monthly->start_date(), at(1));

  // The clock provider reads this member at each call, so assigning it moves today for the manager
  // as well.
  now = QDateTime(QDate(2026, 7, 20), QTime(9, 0), Qt::UTC);
  gui.calls.clear();
  bm->openDatabaseBudgetUpdates();
  EXPECT_EQ(monthly->start_date(), QDateTime(QDate(2026, 7, 1), QTime(0, 0), Qt::UTC));
  EXPECT_EQ(monthly->end_date(), QDateTime(QDate(2026, 7, 31), QTime(23, 59, 59), Qt::UTC));
  // 30 calendar days again, ending today.
  EXPECT_EQ(custom->start_date(), QDateTime(QDate(2026, 6, 21), QTime(0, 0), Qt::UTC));
  EXPECT_EQ(custom->end_date(), QDateTime(QDate(2026, 7, 20), QTime(23, 59, 59), Qt::UTC));
  // A null key path is recorded as nil.
  EXPECT_TRUE(gui.calls.contains("M:nil"));
  ASSERT_TRUE(settle());

  gui.calls.clear();
  // Taken while the queue is idle. The settle below gives a wrongly queued computation time to run
  // and show up in the list.
  const QStringList before = analysers->computedNames();
  bm->openDatabaseBudgetUpdates();  // same month, same day: nothing
  EXPECT_TRUE(gui.calls.isEmpty());
  ASSERT_TRUE(settle());
  EXPECT_EQ(analysers->computedNames(), before);
}

// Checks that a changed first weekday shifts weekly periods, both the one around today and one in
// the past.
TEST_F(BudgetPeriodTest, WeeklyBudgetsFollowTheFirstWeekday) {
  kvp::UserDefaults::standardUserDefaults().setIntegerForKey(2, QStringLiteral("first_weekday"));
  KvCDBudget* current = newBudget(QStringLiteral("Now"), 0);
  KvCDBudget* past = newBudget(QStringLiteral("Past"), 0);
  // Monday 15 June 2026 is today; the past week is 1–7 June (Monday to Sunday).
  bm->setTimePeriodStartDateEndDateForAnalyserObject(2, at(15), at(21, 23, 59, 59), current);
  bm->setTimePeriodStartDateEndDateForAnalyserObject(2, at(1), at(7, 23, 59, 59), past);
  ASSERT_TRUE(settle());
  kvp::UserDefaults::standardUserDefaults().setIntegerForKey(
      1, QStringLiteral("first_weekday"));  // Sunday
  // The new weekday is stored before the notification goes out. The dates are checked with no
  // settle in between, so the periods must move while the notification is being posted.
  kvp::NotificationCenter::defaultCenter().post(QStringLiteral("FirstWeekdayChangedNotification"));
  // 14 June 2026 is a Sunday, so the week holding today, Monday the 15th, now runs from the 14th
  // to the 20th.
  EXPECT_EQ(current->start_date(), at(14));
  EXPECT_EQ(current->end_date(), at(20, 23, 59, 59));
  // The middle of 1–7 June is Thursday 4 June: its Sunday week is 31 May – 6 June.
  EXPECT_EQ(past->start_date(), QDateTime(QDate(2026, 5, 31), QTime(0, 0), Qt::UTC));
  EXPECT_EQ(past->end_date(), at(6, 23, 59, 59));
  ASSERT_TRUE(settle());
  // The defaults are shared by the whole process, so the key is removed to keep it from reaching
  // other tests.
  kvp::UserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("first_weekday"));
}

}  // namespace
