/*
 * Pins down how calendar parts become dates and back: parts out of range roll over, the zone
 * decides which day an instant falls on, and differences count whole units. Expected dates are
 * given in GMT, also for the Berlin calendar.
 */
#include "Calendar.h"
#include "TestValues.h"

#include <gtest/gtest.h>

using kvp::Calendar;
using kvp::DateComponents;

namespace {

using kvtest::gmt;

TEST(CalendarTest, ComposesLeniently) {
  const Calendar calendar("GMT");
  // Day 0 is the last day of the month before, so day -1 of January is 30 December; hour 25 is
  // 1:00 on the next day.
  struct Case {
    DateComponents in;
    QDateTime out;
  } cases[] = {
      {{2014, 3, 0}, gmt(2014, 2, 28)},       {{2016, 3, 0}, gmt(2016, 2, 29)},
      {{2014, 4, 31}, gmt(2014, 5, 1)},       {{2014, 13, 1}, gmt(2015, 1, 1)},
      {{2014, 0, 1}, gmt(2013, 12, 1)},       {{2014, 1, -1}, gmt(2013, 12, 30)},
      {{2014, 1, 1, 25}, gmt(2014, 1, 2, 1)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(calendar.dateFromComponents(c.in), c.out)
        << c.in.year << "-" << c.in.month << "-" << c.in.day;
  }
  const DateComponents saturday = calendar.components(gmt(2014, 3, 8, 23));
  EXPECT_EQ(saturday.weekday, 7);
  EXPECT_EQ(saturday.hour, 23);
  EXPECT_EQ(calendar.components(QDateTime()).year, 0);
}

TEST(CalendarTest, ZonesDifferencesAndShifts) {
  const Calendar berlin("Europe/Berlin");
  EXPECT_EQ(berlin.components(gmt(2014, 3, 5, 23)).day, 6);
  EXPECT_EQ(berlin.offsetFromGMT(gmt(2014, 7, 1)), 7200);
  EXPECT_EQ(berlin.offsetFromGMT(gmt(2014, 1, 1)), 3600);
  EXPECT_EQ(berlin.dateFromComponents({2014, 7, 1}), gmt(2014, 6, 30, 22));
  const Calendar calendar("GMT");
  // These 47 hours hold one whole day.
  EXPECT_EQ(calendar.difference(Calendar::Unit::Day, gmt(2014, 1, 1, 12), gmt(2014, 1, 3, 11)), 1);
  EXPECT_EQ(calendar.difference(Calendar::Unit::Month, gmt(2014, 3, 1), gmt(2014, 1, 1)), -2);
  // A month shift stops at the end of a shorter month, while composing 31 April above rolls over
  // to 1 May.
  EXPECT_EQ(calendar.adding(Calendar::Unit::Month, 1, gmt(2014, 1, 31)), gmt(2014, 2, 28));
  EXPECT_EQ(Calendar::defaultTimeZoneId().toStdString(), "GMT");
}

}  // namespace
