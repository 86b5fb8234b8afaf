#pragma once

#include <QtCore/QDateTime>
#include <QtCore/QString>
#include <QtCore/QTimeZone>

#include <memory>
#include <mutex>

namespace kvp {

// Calendar fields of one instant; weekday 1 = Sunday … 7 = Saturday.
struct DateComponents {
  int year = 0;
  int month = 0;  // 1-12
  int day = 0;    // 1-31
  int hour = 0;
  int minute = 0;
  int second = 0;
  int weekday = 0;  // only read from a date, ignored when composing
};

// A Gregorian calendar in one time zone, on ICU. Composition is lenient: day 0 is the last day of
// the previous month, a day beyond the month's length, a month beyond 12, an hour beyond 23 and
// so on roll over, negative values roll back.
//
// The program's calendar work is done in the process default time zone, GMT unless
// setDefaultTimeZoneId() says otherwise. Thread-safe: each call locks the calendar briefly.
class Calendar {
 public:
  enum class Unit { Year, Month, Day, Hour, Minute, Second };

  // A Gregorian calendar in `timeZoneId` (an Olson id such as "Europe/Berlin", or "GMT"); an
  // empty id means the process default time zone.
  explicit Calendar(const QString& timeZoneId = QString());
  ~Calendar();
  Calendar(const Calendar&) = delete;
  Calendar& operator=(const Calendar&) = delete;

  static QString defaultTimeZoneId();
  static void setDefaultTimeZoneId(const QString& timeZoneId);

  QString timeZoneId() const { return zoneId_; }

  // The fields of `date` in this calendar's zone (all 0 for an invalid date).
  DateComponents components(const QDateTime& date) const;
  // The instant of the fields in this calendar's zone, composed leniently; fractions of a second
  // are 0. An invalid QDateTime when ICU refuses.
  QDateTime dateFromComponents(const DateComponents& components) const;
  // Whole units elapsed from `from` to `to` (negative when `to` is earlier).
  qint64 difference(Unit unit, const QDateTime& from, const QDateTime& to) const;
  // `date` moved by `amount` units, the day clamped to the target month's length.
  QDateTime adding(Unit unit, int amount, const QDateTime& date) const;
  // Offset of this calendar's zone from GMT at `date`, in seconds (daylight saving included).
  int offsetFromGMT(const QDateTime& date) const;

 private:
  struct Closer {
    void operator()(void* calendar) const;  // an ICU UCalendar
  };
  QString zoneId_;
  mutable std::mutex mutex_;
  std::unique_ptr<void, Closer> calendar_;
};

}  // namespace kvp
