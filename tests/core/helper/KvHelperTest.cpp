/*
 * Pins the calendar arithmetic of KvHelper, with dates built and compared in GMT. Shifts by days
 * or longer units and the bounds of weeks, months, quarters and years give midnight, while
 * addMinutesToDate() keeps the time of day. The week methods read the stored "first_weekday" and
 * fill it in when it is missing, and tests can replace the current moment and the system zone.
 * These settings are shared, so the fixture resets them after each test.
 */
#include "KvHelper.h"
#include "UserDefaults.h"
#include "TestValues.h"

#include <QtCore/QTimeZone>
#include <gtest/gtest.h>

namespace {

using kvtest::gmt;

// Cuts off anything below a second, so milliseconds need a check of their own. An invalid date
// becomes "none", which stays readable in a failure message.
std::string text(const QDateTime& date) {
  return date.isValid() ? date.toUTC().toString("yyyy-MM-dd HH:mm:ss").toStdString() : "none";
}

class KvHelperTest : public testing::Test {
 protected:
  // The standard defaults outlive a test, and a value left by an earlier one would move the start
  // of the week, so the key is removed before and after.
  void SetUp() override {
    kvp::UserDefaults::standardUserDefaults().removeObjectForKey("first_weekday");
  }
  void TearDown() override {
    kvp::UserDefaults::standardUserDefaults().removeObjectForKey("first_weekday");
    KvHelper::setCurrentDateProviderForTesting({});
    KvHelper::setSystemTimeZoneForTesting(QTimeZone());
  }
  KvHelper* h = KvHelper::helper();
};

// The day is cut to the length of the target month and the time of day falls away: 31 January 2014
// 15:30 plus a month is 28 February 00:00. The year matters too, as 30 November plus a quarter
// gives 28 February in 2014 but 29 February in 2016.
TEST_F(KvHelperTest, MonthQuarterAndYearShiftsClampToTheMonthEnd) {
  struct Case {
    QDateTime (KvHelper::*op)(const QDateTime&) const;
    QDateTime in;
    QDateTime out;
  } cases[] = {
      {&KvHelper::addOneMonth, gmt(2014, 1, 31, 15, 30), gmt(2014, 2, 28)},
      {&KvHelper::addOneMonth, gmt(2016, 1, 31), gmt(2016, 2, 29)},
      {&KvHelper::subOneMonth, gmt(2014, 3, 31), gmt(2014, 2, 28)},
      {&KvHelper::addOneMonth, gmt(2013, 12, 31), gmt(2014, 1, 31)},
      {&KvHelper::subOneMonth, gmt(2014, 1, 15), gmt(2013, 12, 15)},
      {&KvHelper::addOneQuarter, gmt(2014, 1, 31), gmt(2014, 4, 30)},
      {&KvHelper::addOneQuarter, gmt(2013, 11, 30), gmt(2014, 2, 28)},
      {&KvHelper::addOneQuarter, gmt(2015, 11, 30), gmt(2016, 2, 29)},
      {&KvHelper::subOneQuarter, gmt(2014, 5, 31), gmt(2014, 2, 28)},
      {&KvHelper::subOneQuarter, gmt(2016, 5, 31), gmt(2016, 2, 29)},
      {&KvHelper::subOneQuarter, gmt(2014, 7, 31), gmt(2014, 4, 30)},
      {&KvHelper::addOneYear, gmt(2016, 2, 29), gmt(2017, 2, 28)},
      {&KvHelper::subOneYear, gmt(2016, 2, 29), gmt(2015, 2, 28)},
      {&KvHelper::addOneYear, gmt(2016, 3, 1, 8), gmt(2017, 3, 1)},
      {&KvHelper::addOneDay, gmt(2014, 3, 5, 14, 30), gmt(2014, 3, 6)},
      {&KvHelper::subOneDay, gmt(2014, 3, 1, 14, 30), gmt(2014, 2, 28)},
      {&KvHelper::addOneWeek, gmt(2014, 12, 29), gmt(2015, 1, 5)},
      {&KvHelper::subOneWeek, gmt(2014, 1, 3), gmt(2013, 12, 27)},
      {&KvHelper::getFirstDayTimeOfNextDay, gmt(2014, 12, 31, 23, 59, 59), gmt(2015, 1, 1)},
  };
  for (const auto& c : cases) EXPECT_EQ(text((h->*c.op)(c.in)), text(c.out)) << text(c.in);
  EXPECT_EQ(text(h->addOneDayRecurrences(gmt(2014, 2, 20), 10)), text(gmt(2014, 3, 2)));
  EXPECT_EQ(text(h->subOneDayRecurrences(gmt(2014, 3, 2), 10)), text(gmt(2014, 2, 20)));
  EXPECT_EQ(text(h->addOneWeekRecurrences(gmt(2014, 3, 2), 3)), text(gmt(2014, 3, 23)));
  EXPECT_FALSE(h->addOneMonth(QDateTime()).isValid());
}

TEST_F(KvHelperTest, AddMinutesKeepsTheTimeOfDay) {
  EXPECT_EQ(text(h->addMinutesToDate(90, gmt(2014, 3, 5, 14, 30, 15))), "2014-03-05 16:00:15");
  EXPECT_EQ(text(h->addMinutesToDate(-31, gmt(2014, 3, 1, 0, 30))), "2014-02-28 23:59:00");
  EXPECT_EQ(text(h->addMinutesToDate(3 * 1440, gmt(2014, 12, 30, 10))), "2015-01-02 10:00:00");
  const QDateTime withMillis = gmt(2014, 3, 5, 14, 30, 15).addMSecs(250);
  // Even a shift of 0 minutes drops the milliseconds.
  EXPECT_EQ(h->addMinutesToDate(0, withMillis).time().msec(), 0);
}

TEST_F(KvHelperTest, TimesWithinTheDay) {
  const QDateTime d = gmt(2014, 3, 5, 14, 30);
  EXPECT_EQ(text(h->getMiddayTimeOfDay(d)), "2014-03-05 12:00:00");
  EXPECT_EQ(text(h->getFirstDayTimeOfDay(d)), "2014-03-05 00:00:00");
  EXPECT_EQ(text(h->getLastDayTimeOfDay(d)), "2014-03-05 23:59:59");
  // The day is chosen in the given zone: 14:30 GMT on 5 March is 15:30 in Berlin, and that day
  // began there at 23:00 GMT on the 4th. In July Berlin is two hours ahead, so the day ends at
  // 21:59:59 GMT.
  const QTimeZone berlin("Europe/Berlin");
  EXPECT_EQ(text(h->getFirstDayTimeOfDayForTimeZone(d, berlin)), "2014-03-04 23:00:00");
  EXPECT_EQ(text(h->getLastDayTimeOfDayForTimeZone(gmt(2014, 7, 5), berlin)),
            "2014-07-05 21:59:59");
  // An invalid zone is treated as GMT.
  EXPECT_EQ(text(h->getFirstDayTimeOfDayForTimeZone(d, QTimeZone())), "2014-03-05 00:00:00");
  EXPECT_EQ(text(h->getFirstDayTimeOfDayForTimeZone(d, QTimeZone(-5 * 3600))),
            "2014-03-05 05:00:00");
}

TEST_F(KvHelperTest, ComparisonsIgnoreTheTimeOfDay) {
  EXPECT_FALSE(h->date1SmallerDate2Date2(gmt(2014, 3, 5, 10), gmt(2014, 3, 5, 18)));
  EXPECT_TRUE(h->sameDateDate2(gmt(2014, 3, 5, 10), gmt(2014, 3, 5, 18)));
  // These are one hour apart, yet on different days, so the first is smaller.
  EXPECT_TRUE(h->date1SmallerDate2Date2(gmt(2013, 12, 31, 23), gmt(2014, 1, 1)));
  EXPECT_FALSE(h->date1SmallerDate2Date2(gmt(2014, 1, 1), gmt(2013, 12, 31, 23)));
  EXPECT_FALSE(h->sameDateDate2(gmt(2014, 3, 5), gmt(2015, 3, 5)));
}

TEST_F(KvHelperTest, ComponentsAndWeekdays) {
  const QDateTime d = gmt(2014, 3, 8, 23, 59);  // a Saturday
  EXPECT_EQ(h->getYearOfDate(d), 2014);
  EXPECT_EQ(h->getMonthOfDate(d), 3);
  EXPECT_EQ(h->getDayOfDate(d), 8);
  // Weekdays run from 0 for Saturday over 1 for Sunday to 6 for Friday.
  EXPECT_EQ(h->getWeekdayForDate(d), 0);
  EXPECT_EQ(h->getWeekdayForDate(gmt(2014, 3, 9)), 1);
  EXPECT_EQ(h->getWeekdayForDate(gmt(2014, 3, 14)), 6);
}

TEST_F(KvHelperTest, WeekWithMissingFirstWeekdayStartsMondayAndWritesIt) {
  auto& defaults = kvp::UserDefaults::standardUserDefaults();
  EXPECT_FALSE(defaults.objectForKey("first_weekday").isValid());
  // 9 March 2014 is a Sunday and closes the week that began on Monday the 3rd. The call also
  // stores 2, the number for Monday, as the missing setting.
  EXPECT_EQ(text(h->getFirstDayOfWeekForDate(gmt(2014, 3, 9, 17))), text(gmt(2014, 3, 3)));
  EXPECT_EQ(defaults.integerForKey("first_weekday"), 2);
  // Removed again so that getLastDayOfWeekForDate() has to fill in the setting by itself.
  defaults.removeObjectForKey("first_weekday");
  EXPECT_EQ(text(h->getLastDayOfWeekForDate(gmt(2014, 3, 9))), text(gmt(2014, 3, 9)));
  EXPECT_EQ(defaults.integerForKey("first_weekday"), 2);
  EXPECT_EQ(text(h->getLastDayOfWeekForDate(gmt(2014, 3, 3))), text(gmt(2014, 3, 9)));
  EXPECT_EQ(text(h->getFirstDayOfWeekForDate(gmt(2014, 3, 1))), text(gmt(2014, 2, 24)));
}

TEST_F(KvHelperTest, WeekStartingSundayAndSaturday) {
  auto& defaults = kvp::UserDefaults::standardUserDefaults();
  defaults.setIntegerForKey(1, "first_weekday");
  EXPECT_EQ(text(h->getFirstDayOfWeekForDate(gmt(2014, 3, 8))), text(gmt(2014, 3, 2)));
  EXPECT_EQ(text(h->getLastDayOfWeekForDate(gmt(2014, 3, 8))), text(gmt(2014, 3, 8)));
  EXPECT_EQ(text(h->getLastDayOfWeekForDate(gmt(2014, 3, 2))), text(gmt(2014, 3, 8)));
  // The preference pane's tag for Saturday is 0.
  defaults.setIntegerForKey(0, "first_weekday");
  // A stored 0 means Saturday, so it must be told apart from a missing key, which means Monday.
  EXPECT_EQ(text(h->getFirstDayOfWeekForDate(gmt(2014, 3, 8))), text(gmt(2014, 3, 8)));
  EXPECT_EQ(text(h->getFirstDayOfWeekForDate(gmt(2014, 3, 14))), text(gmt(2014, 3, 8)));
  EXPECT_EQ(text(h->getLastDayOfWeekForDate(gmt(2014, 3, 8))), text(gmt(2014, 3, 14)));
}

TEST_F(KvHelperTest, DayOfWeekWithFirstDay) {
  const QDateTime wednesday = gmt(2014, 3, 5, 9);
  // The wanted weekday is looked for inside the week that starts on the weekday in the second
  // argument. With Monday (2), the week of 5 March runs from the 3rd to the 9th; Saturday, given
  // as 0 or 7, lies (0 - 2) mod 7 = 5 days after the Monday, on the 8th.
  EXPECT_EQ(text(h->getDayOfWeekWithFirstDayForDate(0, 2, wednesday)), text(gmt(2014, 3, 8)));
  EXPECT_EQ(text(h->getDayOfWeekWithFirstDayForDate(7, 2, wednesday)), text(gmt(2014, 3, 8)));
  EXPECT_EQ(text(h->getDayOfWeekWithFirstDayForDate(1, 2, wednesday)), text(gmt(2014, 3, 9)));
  EXPECT_EQ(text(h->getDayOfWeekWithFirstDayForDate(2, 2, wednesday)), text(gmt(2014, 3, 3)));
  // 2 March is the Sunday that ends the week of 24 February, so its Wednesday is the 26th.
  EXPECT_EQ(text(h->getDayOfWeekWithFirstDayForDate(4, 2, gmt(2014, 3, 2))),
            text(gmt(2014, 2, 26)));
}

TEST_F(KvHelperTest, PeriodBoundsAndComposedDates) {
  const QDateTime d = gmt(2016, 2, 17, 13);
  EXPECT_EQ(text(h->getFirstDayOfMonthForDate(d)), text(gmt(2016, 2, 1)));
  EXPECT_EQ(text(h->getLastDayOfMonthForDate(d)), text(gmt(2016, 2, 29)));
  EXPECT_EQ(text(h->getFirstDayOfQuarterForDate(d)), text(gmt(2016, 1, 1)));
  EXPECT_EQ(text(h->getLastDayOfQuarterForDate(d)), text(gmt(2016, 3, 31)));
  EXPECT_EQ(text(h->getFirstDayOfQuarterForDate(gmt(2016, 12, 31))), text(gmt(2016, 10, 1)));
  EXPECT_EQ(text(h->getLastDayOfQuarterForDate(gmt(2016, 10, 1))), text(gmt(2016, 12, 31)));
  EXPECT_EQ(text(h->getLastDayOfQuarterForDate(gmt(2016, 5, 1))), text(gmt(2016, 6, 30)));
  EXPECT_EQ(text(h->getFirstDayOfYearForDate(d)), text(gmt(2016, 1, 1)));
  EXPECT_EQ(text(h->getLastDayOfYearForDate(d)), text(gmt(2016, 12, 31)));
  // Days such as 0 or 32 and a month of 13 give an invalid date, but a day up to 31 that its month
  // lacks runs on: 31 April becomes 1 May.
  EXPECT_FALSE(h->getDateForDayMonthYear(32, 1, 2014).isValid());
  EXPECT_FALSE(h->getDateForDayMonthYear(0, 1, 2014).isValid());
  EXPECT_FALSE(h->getDateForDayMonthYear(1, 13, 2014).isValid());
  EXPECT_EQ(text(h->getDateForDayMonthYear(31, 4, 2014)), text(gmt(2014, 5, 1)));
  EXPECT_EQ(text(h->getDateForDayMonthYear(29, 2, 2016)), text(gmt(2016, 2, 29)));
}

TEST_F(KvHelperTest, DifferencesCountWholeElapsedUnits) {
  EXPECT_EQ(h->getDaysBeetweenDate1AndDate2(gmt(2014, 3, 1), gmt(2014, 3, 31)), 30);
  EXPECT_EQ(h->getDaysBeetweenDate1AndDate2(gmt(2014, 3, 31), gmt(2014, 3, 1)), -30);
  EXPECT_EQ(h->getDaysBeetweenDate1AndDate2(gmt(2014, 3, 1, 8), gmt(2014, 3, 1, 20)), 0);
  // Only 12 hours passed, so the count is 0 although the calendar day changed.
  EXPECT_EQ(h->getDaysBeetweenDate1AndDate2(gmt(2014, 3, 1, 20), gmt(2014, 3, 2, 8)), 0);
  // A month from the 31st ends on the last day of a shorter month, as the calendar adds months.
  EXPECT_EQ(h->getMonthsBeetweenDate1AndDate2(gmt(2014, 1, 31), gmt(2014, 2, 28)), 1);
  EXPECT_EQ(h->getMonthsBeetweenDate1AndDate2(gmt(2014, 1, 15), gmt(2014, 2, 14)), 0);
  EXPECT_EQ(h->getMonthsBeetweenDate1AndDate2(gmt(2014, 1, 15), gmt(2015, 3, 15)), 14);
  EXPECT_EQ(h->getYearsBeetweenDate1AndDate2(gmt(2016, 2, 29), gmt(2017, 2, 28)), 1);
  // One day short of the anniversary. From 29 February 2016, by contrast, a year is already
  // complete on 28 February 2017.
  EXPECT_EQ(h->getYearsBeetweenDate1AndDate2(gmt(2016, 3, 1), gmt(2017, 2, 28)), 0);
  EXPECT_EQ(h->getYearsBeetweenDate1AndDate2(gmt(2020, 6, 1), gmt(2014, 6, 1)), -6);
}

TEST_F(KvHelperTest, ActualKvDateIsTheLocalDayReadAsGMT) {
  // 00:30 local time two hours east of GMT is 22:30 GMT of the previous day.
  KvHelper::setCurrentDateProviderForTesting([] { return gmt(2014, 3, 4, 22, 30); });
  KvHelper::setSystemTimeZoneForTesting(QTimeZone(7200));
  // The local clock time is labelled as GMT, so helpers that read the day in GMT see the local
  // day, the 5th. actual_sync_date() keeps the true moment, which is still the 4th in GMT.
  EXPECT_EQ(text(KvHelper::actual_Kv_date()), "2014-03-05 00:30:00");
  EXPECT_EQ(text(KvHelper::actual_sync_date()), "2014-03-04 22:30:00");
  EXPECT_EQ(h->getDayOfDate(KvHelper::actual_Kv_date()), 5);
  EXPECT_EQ(h->getDayOfDate(KvHelper::actual_sync_date()), 4);
  // Daylight saving counts: Berlin in summer is two hours east, in winter one.
  KvHelper::setSystemTimeZoneForTesting(QTimeZone("Europe/Berlin"));
  KvHelper::setCurrentDateProviderForTesting([] { return gmt(2014, 7, 1, 12); });
  EXPECT_EQ(text(KvHelper::actual_Kv_date()), "2014-07-01 14:00:00");
  KvHelper::setCurrentDateProviderForTesting([] { return gmt(2014, 1, 1, 12); });
  EXPECT_EQ(text(KvHelper::actual_Kv_date()), "2014-01-01 13:00:00");
}

}  // namespace
