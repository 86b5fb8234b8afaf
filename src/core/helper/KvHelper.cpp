/*
 * Computes day, week, month, quarter and year boundaries and moves dates by such steps. Most
 * methods split a date into calendar fields, change some of them and pass them to compose(),
 * relying on the calendar to roll over values such as day 0 or month 13. An invalid date usually
 * comes back as an invalid date, 0 or false. The week methods also depend on the stored first
 * weekday, and the current-time functions on hooks that tests can set.
 */
#include "KvHelper.h"

#include "Calendar.h"
#include "UserDefaults.h"

#include <QtCore/QMutex>
#include <QtCore/QMutexLocker>

#include <algorithm>
#include <cstdlib>
#include <ctime>

namespace {

const QString kFirstWeekdayKey = QStringLiteral("first_weekday");

// ICU keeps calendar fields in 32 bits; shifts beyond a few hundred thousand years are clamped.
constexpr qint64 kMaxFieldShift = 100'000'000;

// Keeps the later narrowing to int from wrapping: 5,000,000,000 becomes 100,000,000.
qint64 clampShift(qint64 n) { return std::clamp<qint64>(n, -kMaxFieldShift, kMaxFieldShift); }

// Brings a weekday difference into 0 to 6 with a single step of 7, so it needs input from -7 to
// 13. Weekdays 1 to 7 less a first day 0 to 7 stay within that: 1 - 2 = -1 becomes 6, and 7 - 0 =
// 7 becomes 0.
int normalizeWeekdayOffset(int k) {
  if (k < 0) k += 7;
  if (k > 6) k -= 7;
  return k;
}

// An empty function or an invalid zone means that the real clock or the system's zone is used.
struct TestingHooks {
  QMutex mutex;
  std::function<QDateTime()> now;
  QTimeZone systemZone;
};

TestingHooks& hooks() {
  static TestingHooks h;
  return h;
}

}  // namespace

// The static keeps ownership, so callers must not delete the result.
KvHelper* KvHelper::helper() {
  static const std::unique_ptr<KvHelper> shared = std::make_unique<KvHelper>();
  return shared.get();
}

KvHelper::KvHelper() : gregorianCalendar_(std::make_unique<kvp::Calendar>()) {
  // Reseeds rand() for the whole process, each time a helper is constructed.
  std::srand(static_cast<unsigned>(std::time(nullptr)));
}

KvHelper::~KvHelper() = default;

// Fields may lie outside their normal range, and callers count on that: day 0 is the last day of
// the month before, month 13 the next January. Only year, month and day are clamped, so callers
// must keep the time fields small.
QDateTime KvHelper::compose(qint64 year, qint64 month, qint64 day, int hour, int minute,
                            int second) const {
  kvp::DateComponents c;
  c.year = static_cast<int>(clampShift(year));
  c.month = static_cast<int>(clampShift(month));
  c.day = static_cast<int>(clampShift(day));
  c.hour = hour;
  c.minute = minute;
  c.second = second;
  return gregorianCalendar_->dateFromComponents(c);
}

bool KvHelper::sameDateDate2(const QDateTime& date1, const QDateTime& date2) const {
  // Two invalid dates do not count as the same day.
  if (!date1.isValid() || !date2.isValid()) return false;
  const auto a = gregorianCalendar_->components(date1);
  const auto b = gregorianCalendar_->components(date2);
  return a.year == b.year && a.month == b.month && a.day == b.day;
}

// Compares calendar days only: 08:00 and 20:00 of one day give false in either order. False also
// comes back for an invalid date, so it does not prove that date1 is the later one.
bool KvHelper::date1SmallerDate2Date2(const QDateTime& date1, const QDateTime& date2) const {
  if (!date1.isValid() || !date2.isValid()) return false;
  const auto a = gregorianCalendar_->components(date1);
  const auto b = gregorianCalendar_->components(date2);
  if (a.year != b.year) return a.year < b.year;
  if (a.month != b.month) return a.month < b.month;
  return a.day < b.day;
}

QDateTime KvHelper::getMiddayTimeOfDay(const QDateTime& date) const {
  if (!date.isValid()) return QDateTime();
  const auto c = gregorianCalendar_->components(date);
  return compose(c.year, c.month, c.day, 12, 0, 0);
}

QDateTime KvHelper::getFirstDayTimeOfDay(const QDateTime& date) const {
  if (!date.isValid()) return QDateTime();
  const auto c = gregorianCalendar_->components(date);
  return compose(c.year, c.month, c.day);
}

QDateTime KvHelper::getFirstDayTimeOfDayForTimeZone(const QDateTime& date,
                                                    const QTimeZone& timeZone) const {
  if (!timeZone.isValid()) return getFirstDayTimeOfDay(date);
  if (!date.isValid()) return QDateTime();
  // The day is read in the calendar's own terms; only its midnight is taken in the given zone. For
  // 10 July and a zone two hours ahead of UTC the result is 9 July 22:00 UTC.
  const auto c = gregorianCalendar_->components(date);
  // Qt knows every zone QTimeZone can name, fixed offsets included.
  return QDateTime(QDate(c.year, c.month, c.day), QTime(0, 0, 0), timeZone).toUTC();
}

QDateTime KvHelper::getLastDayTimeOfDay(const QDateTime& date) const {
  if (!date.isValid()) return QDateTime();
  const auto c = gregorianCalendar_->components(date);
  return compose(c.year, c.month, c.day, 23, 59, 59);
}

QDateTime KvHelper::getLastDayTimeOfDayForTimeZone(const QDateTime& date,
                                                   const QTimeZone& timeZone) const {
  if (!timeZone.isValid()) return getLastDayTimeOfDay(date);
  if (!date.isValid()) return QDateTime();
  const auto c = gregorianCalendar_->components(date);
  // This is the day's last whole second, so moments within the second that follows 23:59:59 lie
  // after it.
  return QDateTime(QDate(c.year, c.month, c.day), QTime(23, 59, 59), timeZone).toUTC();
}

QDateTime KvHelper::getFirstDayTimeOfNextDay(const QDateTime& date) const {
  return addOneDay(date);
}

qint64 KvHelper::getYearOfDate(const QDateTime& date) const {
  return date.isValid() ? gregorianCalendar_->components(date).year : 0;
}

qint64 KvHelper::getMonthOfDate(const QDateTime& date) const {
  return date.isValid() ? gregorianCalendar_->components(date).month : 0;
}

qint64 KvHelper::getDayOfDate(const QDateTime& date) const {
  return date.isValid() ? gregorianCalendar_->components(date).day : 0;
}

int KvHelper::getWeekdayForDate(const QDateTime& date) const {
  // Turns weekday 7 into 0 and leaves 1 to 6, unlike the week methods, which use the raw number.
  // An invalid date gives 0 as well, so check validity first if that matters.
  return date.isValid() ? gregorianCalendar_->components(date).weekday % 7 : 0;
}

// Reading can also write: when the stored value is absent or unusable, 2 is saved and returned.
// Both 0 and 7 are accepted and lead to the same week start.
int KvHelper::firstWeekday() const {
  auto& defaults = kvp::UserDefaults::standardUserDefaults();
  // A value that is no weekday number (text, a date, …) counts as none.
  bool isNumber = false;
  const QVariant stored = defaults.objectForKey(kFirstWeekdayKey);
  qlonglong weekday = 0;
  // The type is checked first because toLongLong() would also convert a bool or a double.
  switch (stored.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::QString:  // numbers come back as text from the settings file
      weekday = stored.toLongLong(&isNumber);
      break;
    default:
      break;
  }
  if (!stored.isValid() || !isNumber || weekday < 0 || weekday > 7) {
    defaults.setIntegerForKey(2, kFirstWeekdayKey);
    return 2;
  }
  return static_cast<int>(weekday);
}

QDateTime KvHelper::getFirstDayOfWeekForDate(const QDateTime& date) const {
  // Read before the date is checked, so a missing setting gets its default even when the date is
  // invalid.
  const int first = firstWeekday();
  if (!date.isValid()) return QDateTime();
  const auto c = gregorianCalendar_->components(date);
  // With first day 2, a date on the 10th with weekday 4 gives k = 2 and so the 8th. A result below
  // 1 rolls back into the month before.
  const int k = normalizeWeekdayOffset(c.weekday - first);
  return compose(c.year, c.month, c.day - k);
}

QDateTime KvHelper::getLastDayOfWeekForDate(const QDateTime& date) const {
  const int first = firstWeekday();
  if (!date.isValid()) return QDateTime();
  // The last weekday is six after the first: 2 gives 1, while 1 gives 0, which is raised to 7.
  int last = (first + 6) % 7;
  if (last <= 0) last += 7;
  const auto c = gregorianCalendar_->components(date);
  // Days still to go: last day 1 and weekday 4 give -3, raised to 4, so the 10th leads to the
  // 14th.
  int e = last - c.weekday;
  if (e < 0) e += 7;
  return compose(c.year, c.month, c.day + e);
}

QDateTime KvHelper::getDayOfWeekWithFirstDayForDate(int day, int firstDay,
                                                    const QDateTime& date) const {
  if (!date.isValid()) return QDateTime();
  const auto c = gregorianCalendar_->components(date);
  const int k = normalizeWeekdayOffset(c.weekday - firstDay);
  // Position of the wanted day in a week starting on firstDay. C++ remainders can be negative,
  // hence the second step: day 1 with firstDay 2 gives -1, then 6. Going back k days reaches the
  // week's start, and j days forward the result.
  const int j = (((day - firstDay) % 7) + 7) % 7;
  return compose(c.year, c.month, static_cast<qint64>(c.day) - k + j);
}

QDateTime KvHelper::getFirstDayOfMonthForDate(const QDateTime& date) const {
  if (!date.isValid()) return QDateTime();
  const auto c = gregorianCalendar_->components(date);
  return compose(c.year, c.month, 1);
}

QDateTime KvHelper::getLastDayOfMonthForDate(const QDateTime& date) const {
  if (!date.isValid()) return QDateTime();
  const auto c = gregorianCalendar_->components(date);
  // Day 0 of the next month is this month's last day, whatever its length; December uses month 13.
  return compose(c.year, c.month + 1, 0);
}

QDateTime KvHelper::getFirstDayOfQuarterForDate(const QDateTime& date) const {
  if (!date.isValid()) return QDateTime();
  const auto c = gregorianCalendar_->components(date);
  // Integer division finds the quarter: August gives (7 / 3) * 3 + 1 = 7, so July.
  return compose(c.year, ((c.month - 1) / 3) * 3 + 1, 1);
}

QDateTime KvHelper::getLastDayOfQuarterForDate(const QDateTime& date) const {
  if (!date.isValid()) return QDateTime();
  const auto c = gregorianCalendar_->components(date);
  // Day 0 of the month after the quarter: August gives month 10 and so 30 September, December
  // gives month 13 and so 31 December.
  return compose(c.year, ((c.month - 1) / 3) * 3 + 4, 0);
}

QDateTime KvHelper::getFirstDayOfYearForDate(const QDateTime& date) const {
  if (!date.isValid()) return QDateTime();
  return compose(gregorianCalendar_->components(date).year, 1, 1);
}

QDateTime KvHelper::getLastDayOfYearForDate(const QDateTime& date) const {
  if (!date.isValid()) return QDateTime();
  return compose(gregorianCalendar_->components(date).year + 1, 1, 0);
}

QDateTime KvHelper::getDateForDayMonthYear(int day, int month, int year) const {
  // Checks the ranges only, not the month's length: 31 April passes and rolls over to 1 May.
  if (day < 1 || day > 31 || month < 1 || month > 12) return QDateTime();
  return compose(year, month, day);
}

qint64 KvHelper::getDaysBeetweenDate1AndDate2(const QDateTime& date1,
                                              const QDateTime& date2) const {
  // Here and in the next two methods the dates go on unchecked, so the calendar decides what an
  // invalid one gives.
  return gregorianCalendar_->difference(kvp::Calendar::Unit::Day, date1, date2);
}

qint64 KvHelper::getMonthsBeetweenDate1AndDate2(const QDateTime& date1,
                                                const QDateTime& date2) const {
  return gregorianCalendar_->difference(kvp::Calendar::Unit::Month, date1, date2);
}

qint64 KvHelper::getYearsBeetweenDate1AndDate2(const QDateTime& date1,
                                               const QDateTime& date2) const {
  return gregorianCalendar_->difference(kvp::Calendar::Unit::Year, date1, date2);
}

QDateTime KvHelper::addMinutesToDate(qint64 minutes, const QDateTime& date) const {
  if (!date.isValid()) return QDateTime();
  const auto c = gregorianCalendar_->components(date);
  // Whole days go into the day field so that the minute field stays small.
  const qint64 total = c.minute + clampShift(minutes);
  // The division rounds towards zero, so the remainder keeps the sign of the total. Minute 10 less
  // 1500 is -1490, that is -1 day and -50 minutes; the calendar borrows the hour. 23:30 plus 45
  // minutes passes minute 75 and becomes 00:15 of the next day.
  const qint64 days = total / 1440;
  return compose(c.year, c.month, c.day + days, c.hour, static_cast<int>(total - days * 1440),
                 c.second);
}

// The time of day is not carried over: compose() gets the date alone and fills in its default
// time. The day and week steps inherit this, and getFirstDayTimeOfNextDay() relies on it.
QDateTime KvHelper::shiftDays(const QDateTime& date, qint64 days) const {
  if (!date.isValid()) return QDateTime();
  const auto c = gregorianCalendar_->components(date);
  return compose(c.year, c.month, c.day + clampShift(days));
}

QDateTime KvHelper::addOneDay(const QDateTime& date) const { return shiftDays(date, 1); }
QDateTime KvHelper::subOneDay(const QDateTime& date) const { return shiftDays(date, -1); }

QDateTime KvHelper::addOneDayRecurrences(const QDateTime& date, quint64 recurrences) const {
  // The limit is applied while the count is unsigned, as a huge one could turn negative in the
  // cast.
  return shiftDays(date, static_cast<qint64>(std::min<quint64>(recurrences, kMaxFieldShift)));
}

QDateTime KvHelper::subOneDayRecurrences(const QDateTime& date, quint64 recurrences) const {
  return shiftDays(date, -static_cast<qint64>(std::min<quint64>(recurrences, kMaxFieldShift)));
}

QDateTime KvHelper::addOneWeek(const QDateTime& date) const { return shiftDays(date, 7); }
QDateTime KvHelper::subOneWeek(const QDateTime& date) const { return shiftDays(date, -7); }

QDateTime KvHelper::addOneWeekRecurrences(const QDateTime& date, quint64 recurrences) const {
  // The product fits easily in 64 bits, but shiftDays() clamps it again, so counts above
  // 14,285,714 weeks all give the same result.
  return shiftDays(date, 7 * static_cast<qint64>(std::min<quint64>(recurrences, kMaxFieldShift)));
}

// Works for a direction of 1 or -1 only, since the expected month is wrapped just once. 31 January
// plus a month becomes 31 February, which lands in March; March is greater than the expected 2, so
// day 0 of March is returned. The wrap to 1 or 12 needs no such care, as January and December have
// 31 days.
QDateTime KvHelper::shiftMonth(const QDateTime& date, int direction) const {
  if (!date.isValid()) return QDateTime();
  const auto c = gregorianCalendar_->components(date);
  const QDateTime shifted = compose(c.year, c.month + direction, c.day);
  const auto r = gregorianCalendar_->components(shifted);
  int expected = c.month + direction;
  if (expected > 12) expected = 1;
  if (expected < 1) expected = 12;
  // A day the target month does not have rolled over into the next month: take that month's
  // day 0, the last day of the month wanted.
  if (expected < r.month) return compose(r.year, r.month, 0);
  return shifted;
}

QDateTime KvHelper::addOneMonth(const QDateTime& date) const { return shiftMonth(date, 1); }
QDateTime KvHelper::subOneMonth(const QDateTime& date) const { return shiftMonth(date, -1); }

QDateTime KvHelper::addOneQuarter(const QDateTime& date) const {
  if (!date.isValid()) return QDateTime();
  const int day = gregorianCalendar_->components(date).day;
  // Single months can shorten the day on the way: 31 December passes through the end of February
  // and arrives at 28 or 29 March.
  QDateTime r = addOneMonth(addOneMonth(addOneMonth(date)));
  auto rc = gregorianCalendar_->components(r);
  if (rc.day == day) return r;
  // Tries the original day again in the month reached. If it fits, as 31 March does, it is the
  // result; if it rolls over, as 31 April does, day 0 of the month after gives 30 April.
  const QDateTime withDay = compose(rc.year, rc.month, day);
  const auto wc = gregorianCalendar_->components(withDay);
  if (wc.month == rc.month) return withDay;
  return compose(wc.year, wc.month, 0);
}

QDateTime KvHelper::subOneQuarter(const QDateTime& date) const {
  if (!date.isValid()) return QDateTime();
  const int day = gregorianCalendar_->components(date).day;
  QDateTime r = subOneMonth(subOneMonth(subOneMonth(date)));
  auto rc = gregorianCalendar_->components(r);
  if (rc.day == day) return r;
  // Restores the day as addOneQuarter() does: 31 July arrives at 30 April, 31 April rolls into
  // May, and day 0 of May gives 30 April.
  const QDateTime withDay = compose(rc.year, rc.month, day);
  const auto wc = gregorianCalendar_->components(withDay);
  if (wc.month == rc.month) return withDay;
  return compose(wc.year, wc.month, 0);
}

QDateTime KvHelper::shiftYear(const QDateTime& date, int direction) const {
  if (!date.isValid()) return QDateTime();
  const auto c = gregorianCalendar_->components(date);
  const QDateTime shifted = compose(c.year + direction, c.month, c.day);
  const auto r = gregorianCalendar_->components(shifted);
  // Only 29 February can roll over here: 2024 plus a year gives 1 March 2025, corrected to 28
  // February.
  if (r.month > c.month) return compose(r.year, r.month, 0);
  return shifted;
}

QDateTime KvHelper::addOneYear(const QDateTime& date) const { return shiftYear(date, 1); }
QDateTime KvHelper::subOneYear(const QDateTime& date) const { return shiftYear(date, -1); }

QDateTime KvHelper::actual_sync_date() {
  std::function<QDateTime()> provider;
  {
    QMutexLocker lock(&hooks().mutex);
    // Copied so that it runs without the lock; a provider that sets a hook itself would otherwise
    // deadlock.
    provider = hooks().now;
  }
  const QDateTime now = provider ? provider() : QDateTime::currentDateTimeUtc();
  return now.toUTC();
}

// The result is marked as UTC, but its clock shows the zone's local time, so it is not the actual
// moment: 10:00 UTC in a zone two hours ahead gives 12:00. The offset is the one valid at that
// moment, daylight saving included.
QDateTime KvHelper::actual_Kv_date() {
  const QDateTime now = actual_sync_date();
  QTimeZone zone;
  {
    QMutexLocker lock(&hooks().mutex);
    zone = hooks().systemZone;
  }
  if (!zone.isValid()) zone = QTimeZone::systemTimeZone();
  return now.addSecs(zone.offsetFromUtc(now));
}

// An empty function brings back the real clock.
void KvHelper::setCurrentDateProviderForTesting(std::function<QDateTime()> provider) {
  QMutexLocker lock(&hooks().mutex);
  hooks().now = std::move(provider);
}

// An invalid zone brings back the system's own. Only actual_Kv_date() uses this zone; the calendar
// methods do not.
void KvHelper::setSystemTimeZoneForTesting(const QTimeZone& timeZone) {
  QMutexLocker lock(&hooks().mutex);
  hooks().systemZone = timeZone;
}

QString KvHelper::firstWeekdayKey() { return kFirstWeekdayKey; }

QString KvHelper::firstWeekdayChangedNotification() {
  return QStringLiteral("FirstWeekdayChangedNotification");
}
