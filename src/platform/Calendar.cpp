/*
 * Does calendar arithmetic through one ICU calendar handle per object, opened in the constructor
 * for a single time zone. Each query loads its instant or fields into that shared handle, lets ICU
 * work in local time and reads the result back, so mutex_ is held from load to read. The pointer
 * itself does not change after construction and is therefore tested before the lock is taken.
 * Resulting instants come back in UTC.
 */
#include "Calendar.h"

#include <QtCore/QDebug>

#include <unicode/ucal.h>

namespace kvp {

namespace {

std::mutex defaultZoneMutex;
// Hands out a reference to the shared string, so callers hold defaultZoneMutex while they use it.
QString& defaultZone() {
  static QString zone = QStringLiteral("GMT");
  return zone;
}

UCalendarDateFields fieldOf(Calendar::Unit unit) {
  switch (unit) {
    case Calendar::Unit::Year:
      return UCAL_YEAR;
    case Calendar::Unit::Month:
      return UCAL_MONTH;
    case Calendar::Unit::Day:
      return UCAL_DATE;
    case Calendar::Unit::Hour:
      return UCAL_HOUR_OF_DAY;
    case Calendar::Unit::Minute:
      return UCAL_MINUTE;
    case Calendar::Unit::Second:
      return UCAL_SECOND;
  }
  return UCAL_DATE;
}

}  // namespace

void Calendar::Closer::operator()(void* calendar) const {
  ucal_close(static_cast<UCalendar*>(calendar));
}

QString Calendar::defaultTimeZoneId() {
  std::lock_guard lock(defaultZoneMutex);
  return defaultZone();
}

void Calendar::setDefaultTimeZoneId(const QString& timeZoneId) {
  std::lock_guard lock(defaultZoneMutex);
  defaultZone() = timeZoneId.isEmpty() ? QStringLiteral("GMT") : timeZoneId;
}

// An empty id is resolved once, here: a later change of the process default does not reach
// calendars that already exist.
Calendar::Calendar(const QString& timeZoneId)
    : zoneId_(timeZoneId.isEmpty() ? defaultTimeZoneId() : timeZoneId) {
  UErrorCode status = U_ZERO_ERROR;
  const std::u16string zone(reinterpret_cast<const char16_t*>(zoneId_.utf16()), zoneId_.size());
  calendar_.reset(ucal_open(reinterpret_cast<const UChar*>(zone.c_str()),
                            static_cast<int32_t>(zone.size()), "en_US@calendar=gregorian",
                            UCAL_GREGORIAN, &status));
  if (U_FAILURE(status) || !calendar_) {
    qWarning("Calendar: cannot open a Gregorian calendar (%s)", u_errorName(status));
    // Without a handle the queries give their empty answers: zeros or an invalid QDateTime.
    calendar_.reset();
    return;
  }
  ucal_setAttribute(static_cast<UCalendar*>(calendar_.get()), UCAL_LENIENT, 1);
}

Calendar::~Calendar() = default;

DateComponents Calendar::components(const QDateTime& date) const {
  DateComponents c;
  if (!date.isValid() || !calendar_) return c;
  std::lock_guard lock(mutex_);
  UErrorCode status = U_ZERO_ERROR;
  UCalendar* cal = static_cast<UCalendar*>(calendar_.get());
  ucal_setMillis(cal, static_cast<UDate>(date.toMSecsSinceEpoch()), &status);
  // ICU calls do nothing once status holds a failure, so one check after the last read is enough.
  // The extended year is a plain signed count in which 0 is 1 BC.
  c.year = ucal_get(cal, UCAL_EXTENDED_YEAR, &status);
  c.month = ucal_get(cal, UCAL_MONTH, &status) + 1;
  c.day = ucal_get(cal, UCAL_DATE, &status);
  c.hour = ucal_get(cal, UCAL_HOUR_OF_DAY, &status);
  c.minute = ucal_get(cal, UCAL_MINUTE, &status);
  c.second = ucal_get(cal, UCAL_SECOND, &status);
  c.weekday = ucal_get(cal, UCAL_DAY_OF_WEEK, &status);
  if (U_FAILURE(status)) return DateComponents();
  return c;
}

QDateTime Calendar::dateFromComponents(const DateComponents& c) const {
  if (!calendar_) return QDateTime();
  std::lock_guard lock(mutex_);
  UErrorCode status = U_ZERO_ERROR;
  UCalendar* cal = static_cast<UCalendar*>(calendar_.get());
  // Drops what the previous query left in the handle; old fields could otherwise take part in the
  // new date.
  ucal_clear(cal);
  ucal_set(cal, UCAL_EXTENDED_YEAR, c.year);
  // ICU counts months from 0: March goes in as 2, and month 13 goes in as 12 and rolls to January
  // of the next year.
  ucal_set(cal, UCAL_MONTH, c.month - 1);
  ucal_set(cal, UCAL_DATE, c.day);
  ucal_set(cal, UCAL_HOUR_OF_DAY, c.hour);
  ucal_set(cal, UCAL_MINUTE, c.minute);
  ucal_set(cal, UCAL_SECOND, c.second);
  ucal_set(cal, UCAL_MILLISECOND, 0);
  const UDate millis = ucal_getMillis(cal, &status);
  if (U_FAILURE(status)) return QDateTime();
  return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(millis), Qt::UTC);
}

qint64 Calendar::difference(Unit unit, const QDateTime& from, const QDateTime& to) const {
  if (!from.isValid() || !to.isValid() || !calendar_) return 0;
  std::lock_guard lock(mutex_);
  UErrorCode status = U_ZERO_ERROR;
  UCalendar* cal = static_cast<UCalendar*>(calendar_.get());
  ucal_setMillis(cal, static_cast<UDate>(from.toMSecsSinceEpoch()), &status);
  // Days are local calendar days: in Europe/Berlin, noon on 30 March 2024 to noon on 31 March is
  // one Day although 23 hours pass. The call also moves the handle's time.
  const int32_t diff = ucal_getFieldDifference(cal, static_cast<UDate>(to.toMSecsSinceEpoch()),
                                               fieldOf(unit), &status);
  return U_FAILURE(status) ? 0 : diff;
}

QDateTime Calendar::adding(Unit unit, int amount, const QDateTime& date) const {
  if (!date.isValid() || !calendar_) return QDateTime();
  std::lock_guard lock(mutex_);
  UErrorCode status = U_ZERO_ERROR;
  UCalendar* cal = static_cast<UCalendar*>(calendar_.get());
  ucal_setMillis(cal, static_cast<UDate>(date.toMSecsSinceEpoch()), &status);
  // 31 January 2024 plus one Month gives 29 February, at the same local time.
  ucal_add(cal, fieldOf(unit), amount, &status);
  const UDate millis = ucal_getMillis(cal, &status);
  if (U_FAILURE(status)) return QDateTime();
  return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(millis), Qt::UTC);
}

int Calendar::offsetFromGMT(const QDateTime& date) const {
  if (!date.isValid() || !calendar_) return 0;
  std::lock_guard lock(mutex_);
  UErrorCode status = U_ZERO_ERROR;
  UCalendar* cal = static_cast<UCalendar*>(calendar_.get());
  ucal_setMillis(cal, static_cast<UDate>(date.toMSecsSinceEpoch()), &status);
  const int32_t zone = ucal_get(cal, UCAL_ZONE_OFFSET, &status);
  const int32_t dst = ucal_get(cal, UCAL_DST_OFFSET, &status);
  // ICU gives milliseconds: Berlin in summer is (3600000 + 3600000) / 1000 = 7200.
  return U_FAILURE(status) ? 0 : (zone + dst) / 1000;
}

}  // namespace kvp
