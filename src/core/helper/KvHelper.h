#pragma once

#include <QtCore/QDateTime>
#include <QtCore/QTimeZone>

#include <cstdint>
#include <functional>
#include <memory>

namespace kvp {
class Calendar;
}
class KvSVGDocument;
class QImage;
class QSizeF;

// The shared calendar helper: which calendar day a date falls on, where days, weeks, months,
// quarters and years begin and end, and dates n units away with month-end clamping.
//
// Every computation is done in a Gregorian calendar in GMT: a stored date such as 3 March
// 00:00:00 GMT means 3 March on every machine. Today is actual_Kv_date(), the local wall-clock
// time read as GMT. Dates are QDateTimes; an invalid QDateTime is "no date". Day-level results are
// 00:00:00 GMT of their day and come back in UTC.
//
// Weekday numbers are the calendar's (1 = Sunday … 7 = Saturday) unless an operation says
// otherwise. The week operations read the user default "first_weekday" and write 2 (Monday) into
// it when it is missing.
//
// One helper per process (helper()). Its operations may be called from any thread: the calendar
// locks itself, and the helper keeps no other state.
class KvHelper {
 public:
  // The shared helper, created on first use.
  static KvHelper* helper();

  KvHelper();
  ~KvHelper();
  KvHelper(const KvHelper&) = delete;
  KvHelper& operator=(const KvHelper&) = delete;

  // ---- Calendar arithmetic ----------------------------------------------------------------

  // The calendar units of the day-level and the time-level operations.
  enum CalendarUnit : std::uint32_t {
    YearUnit = 1u << 0,
    MonthUnit = 1u << 1,
    DayUnit = 1u << 2,
    HourUnit = 1u << 3,
    MinuteUnit = 1u << 4,
    SecondUnit = 1u << 5,
  };
  std::uint32_t dateFlags() const { return YearUnit | MonthUnit | DayUnit; }
  std::uint32_t dateTimeFlags() const {
    return YearUnit | MonthUnit | DayUnit | HourUnit | MinuteUnit | SecondUnit;
  }
  // The helper's Gregorian calendar (GMT).
  const kvp::Calendar& gregorian_calendar() const { return *gregorianCalendar_; }

  // Day comparison (times of day ignored).
  bool sameDateDate2(const QDateTime& date1, const QDateTime& date2) const;
  bool date1SmallerDate2Date2(const QDateTime& date1, const QDateTime& date2) const;

  // Times within the argument's day.
  QDateTime getMiddayTimeOfDay(const QDateTime& date) const;    // 12:00:00
  QDateTime getFirstDayTimeOfDay(const QDateTime& date) const;  // 00:00:00
  // The day (taken in GMT) at 00:00:00 in `timeZone`; an invalid zone: getFirstDayTimeOfDay.
  QDateTime getFirstDayTimeOfDayForTimeZone(const QDateTime& date, const QTimeZone& timeZone) const;
  QDateTime getLastDayTimeOfDay(const QDateTime& date) const;  // 23:59:59
  QDateTime getLastDayTimeOfDayForTimeZone(const QDateTime& date, const QTimeZone& timeZone) const;
  QDateTime getFirstDayTimeOfNextDay(const QDateTime& date) const;

  // Components.
  qint64 getYearOfDate(const QDateTime& date) const;
  qint64 getMonthOfDate(const QDateTime& date) const;  // 1-12
  qint64 getDayOfDate(const QDateTime& date) const;    // 1-31
  // The weekday modulo 7: 0 = Saturday, 1 = Sunday, 2 = Monday … 6 = Friday.
  int getWeekdayForDate(const QDateTime& date) const;

  // Weeks (results at 00:00:00).
  QDateTime getFirstDayOfWeekForDate(const QDateTime& date) const;
  QDateTime getLastDayOfWeekForDate(const QDateTime& date) const;
  // The date of weekday `day` (0 also means Saturday) in the week that starts on weekday
  // `firstDay` and contains `date`.
  QDateTime getDayOfWeekWithFirstDayForDate(int day, int firstDay, const QDateTime& date) const;

  // Period bounds (00:00:00).
  QDateTime getFirstDayOfMonthForDate(const QDateTime& date) const;
  QDateTime getLastDayOfMonthForDate(const QDateTime& date) const;
  QDateTime getFirstDayOfQuarterForDate(const QDateTime& date) const;
  QDateTime getLastDayOfQuarterForDate(const QDateTime& date) const;
  QDateTime getFirstDayOfYearForDate(const QDateTime& date) const;
  QDateTime getLastDayOfYearForDate(const QDateTime& date) const;
  // No date for a day outside 1-31 or a month outside 1-12; 31 April rolls over to 1 May.
  QDateTime getDateForDayMonthYear(int day, int month, int year) const;

  // Whole units from date1 to date2 (negative when date2 is earlier).
  qint64 getDaysBeetweenDate1AndDate2(const QDateTime& date1, const QDateTime& date2) const;
  qint64 getMonthsBeetweenDate1AndDate2(const QDateTime& date1, const QDateTime& date2) const;
  qint64 getYearsBeetweenDate1AndDate2(const QDateTime& date1, const QDateTime& date2) const;

  // Shifts. addMinutesToDate keeps the time of day (without fractions of a second); the others
  // answer 00:00:00 of the new day.
  QDateTime addMinutesToDate(qint64 minutes, const QDateTime& date) const;
  QDateTime addOneDay(const QDateTime& date) const;
  QDateTime subOneDay(const QDateTime& date) const;
  QDateTime addOneDayRecurrences(const QDateTime& date, quint64 recurrences) const;
  QDateTime subOneDayRecurrences(const QDateTime& date, quint64 recurrences) const;
  QDateTime addOneWeek(const QDateTime& date) const;
  QDateTime subOneWeek(const QDateTime& date) const;
  QDateTime addOneWeekRecurrences(const QDateTime& date, quint64 recurrences) const;
  QDateTime addOneMonth(const QDateTime& date) const;  // clamped to the month's last day
  QDateTime subOneMonth(const QDateTime& date) const;
  QDateTime addOneQuarter(const QDateTime& date) const;  // keeps the day where it exists
  QDateTime subOneQuarter(const QDateTime& date) const;
  QDateTime addOneYear(const QDateTime& date) const;  // 29 February gives 28 February
  QDateTime subOneYear(const QDateTime& date) const;

  // ---- The program's current date ---------------------------------------------------------

  // The current instant plus the system time zone's present offset from GMT: the local
  // wall-clock time read as GMT, whose GMT calendar day is the user's day. The program's today.
  static QDateTime actual_Kv_date();
  // The current instant unchanged (the change stamps of the entity model).
  static QDateTime actual_sync_date();

  // Tests replace the clock and the system time zone; an empty function or invalid zone restores
  // the real ones.
  static void setCurrentDateProviderForTesting(std::function<QDateTime()> provider);
  static void setSystemTimeZoneForTesting(const QTimeZone& timeZone);

  // "FirstWeekdayChangedNotification": the week's first day changed; week periods are to be
  // computed again.
  static QString firstWeekdayChangedNotification();
  // "first_weekday": the first day of the week (1 Sunday … 7 Saturday, 0 also Saturday).
  static QString firstWeekdayKey();

 private:
  QDateTime compose(qint64 year, qint64 month, qint64 day, int hour = 0, int minute = 0,
                    int second = 0) const;
  int firstWeekday() const;
  QDateTime shiftMonth(const QDateTime& date, int direction) const;
  QDateTime shiftYear(const QDateTime& date, int direction) const;
  QDateTime shiftDays(const QDateTime& date, qint64 days) const;

  std::unique_ptr<kvp::Calendar> gregorianCalendar_;

  // ---- Period texts, text clean-up and device pictures (KvHelperTexts.cpp) -----------------
 public:
  // The localised month name of 1-12; "-" for any other number.
  QString nameOfMonth(qint32 month) const;
  // "2014", "2014 - 2015", "March 2014", "March 2014 - April 2014" for whole years and months,
  // otherwise the one or two dates (standard date formatter); "-" without both dates. With
  // `twoLines` the two halves are on separate lines.
  QString periodDescriptionForDate1Date2TwoLines(const QDateTime& date1, const QDateTime& date2,
                                                 bool twoLines) const;
  QString periodDescriptionForDate1Date2(const QDateTime& date1, const QDateTime& date2) const;
  // 1st, 2nd, 3rd, 4th, 11th, 21st, 111th, …
  QString englishOrdinalNumberString(quint64 number) const;
  // The English ordinal when the preferred localisation is English, otherwise "3.".
  QString localizedOrdinalNumberString(quint64 number) const;
  // Runs of blanks become one, leading and trailing blanks go; tabs and line breaks stay.
  QString killUselessSpaces(const QString& text) const;
  // The character upper-cased (ß gives "SS").
  QString capitalizedCharacter(char16_t character) const;
  // Every word lower-cased with a capital first letter; with `killUselessSpaces` the spacing is
  // cleaned as by killUselessSpaces(), otherwise kept.
  QString capitalizedStringKillUselessSpaces(const QString& text, bool killUselessSpaces) const;
  // The grouping letter of the transaction list: a one-character text upper-cased, Ä/Ö/Ü
  // without their dots; a null text for any other length.
  static QString uppercaseStringAndConvertDiacriticCharsFromOneCharString(const QString& text);
  // Width that fits every date of the standard date formatter in the system font of that
  // size, with a margin, as a multiple of 10 (cached by size). 60 in a program without a
  // graphical application object, which has no fonts to measure.
  double dateTextFieldWidthForNormalSystemFontOfSize(double fontSize) const;
  // The picture drawn into a transparent image of `size`, keeping its proportions and
  // centred; a null image for no picture. The scale factor has no use on the desktop.
  QImage convertSVGDataToImageOfSizeScaleFactorForiOS(const KvSVGDocument* svgData,
                                                      const QSizeF& size,
                                                      double scaleFactorForiOS) const;
  // The device picture of a model identifier ("MacBookPro11,1", "iPhone6,2", …) from the
  // installed SVG source; none for an empty identifier or without a source.
  static std::shared_ptr<const KvSVGDocument> deviceSVGForDeviceIdentifier(
      const QString& identifier);

 private:
  QString formattedStandardDate(const QDateTime& date) const;
};
