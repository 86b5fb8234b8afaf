// Reminder offsets read from event files of the calendar folder, which other programs write.

#include "CalendarStore.h"

#include <gtest/gtest.h>

namespace {

QByteArray eventWithTrigger(const QByteArray& trigger) {
  return "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nUID:one\r\nDTSTART;VALUE=DATE:20260310\r\n"
         "BEGIN:VALARM\r\nACTION:DISPLAY\r\nTRIGGER:" +
         trigger + "\r\nEND:VALARM\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
}

TEST(CalendarStoreDuration, OffsetsWithinAHundredYearsReadAndLongerOnesAreRefused) {
  constexpr qint64 day = 86400;
  const struct {
    QByteArray trigger;
    std::optional<qint64> offset;
  } rows[] = {
      {"-PT15M", -900},
      {"PT9H", 9 * 3600},
      {"-P1DT2H3M4S", -(day + 2 * 3600 + 3 * 60 + 4)},
      {"+P2W", 14 * day},
      {"P36525D", 36525 * day},  // 100 years: the longest offset read
      {"-P5217W6D", -(5217 * 7 + 6) * day},
      {"P36526D", std::nullopt},
      {"-P5218W", std::nullopt},
      {"PT999999999999S", std::nullopt},
      // Each part alone is in range of a 64-bit number; their sum is not.
      {"P999999999999W999999999999W999999999999W999999999999W999999999999W999999999999W"
       "999999999999W999999999999W999999999999W999999999999W999999999999W999999999999W"
       "999999999999W999999999999W999999999999W999999999999W999999999999W",
       std::nullopt},
      {"-P999999999999W999999999999D", std::nullopt},
      {"P1W", 7 * day},
      {"P", std::nullopt},
      {"PT", std::nullopt},
      {"P1000000000000W", std::nullopt},
  };
  for (const auto& row : rows) {
    const auto event = kvp::CalendarStore::eventFromIcs(eventWithTrigger(row.trigger));
    ASSERT_TRUE(event) << row.trigger.constData();
    EXPECT_EQ(event->alarmOffset, row.offset) << row.trigger.constData();
  }
}

}  // namespace
