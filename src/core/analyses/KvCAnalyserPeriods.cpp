/*
 * Turns a date range into a row of chart columns, leaving the calendar arithmetic to KvHelper.
 * firstDayOfPeriod and lastDayOfPeriod pick the bounds for a mode, and the other functions build
 * on them. Columns are walked by reference day: start with firstReferenceDay, then call
 * nextReferenceDay once for each further column, columnCount giving the total. No state is kept
 * between calls, so the mode must be the same throughout one walk.
 */
#include "KvCAnalyserPeriods.h"

#include "KvCDateFormatter.h"
#include "KvHelper.h"

#include <cstdlib>

QDateTime KvCAnalyserPeriods::firstDayOfPeriod(quint64 mode, const QDateTime& date) {
  const KvHelper* h = KvHelper::helper();
  switch (mode) {
    case 1:
      return h->getFirstDayOfWeekForDate(date);
    case 2:
      return h->getFirstDayOfMonthForDate(date);
    case 3:
      return h->getFirstDayOfQuarterForDate(date);
    case 4:
      return h->getFirstDayOfYearForDate(date);
    default:
      return h->getFirstDayTimeOfDay(date);
  }
}

QDateTime KvCAnalyserPeriods::lastDayOfPeriod(quint64 mode, const QDateTime& date) {
  const KvHelper* h = KvHelper::helper();
  switch (mode) {
    case 1:
      return h->getLastDayOfWeekForDate(date);
    case 2:
      return h->getLastDayOfMonthForDate(date);
    case 3:
      return h->getLastDayOfQuarterForDate(date);
    case 4:
      return h->getLastDayOfYearForDate(date);
    default:
      return h->getFirstDayTimeOfDay(date);
  }
}

void KvCAnalyserPeriods::widen(quint64 mode, QDateTime* start, QDateTime* end) {
  if (mode < 1 || mode > 4) return;
  if (start && start->isValid()) *start = firstDayOfPeriod(mode, *start);
  // lastDayOfPeriod returns the start of the last day, so the time is moved to the day's end;
  // otherwise the rest of that day would fall outside the range.
  if (end && end->isValid())
    *end = KvHelper::helper()->getLastDayTimeOfDay(lastDayOfPeriod(mode, *end));
}

qint64 KvCAnalyserPeriods::columnCount(quint64 mode, const QDateTime& start, const QDateTime& end) {
  const KvHelper* h = KvHelper::helper();
  const QDateTime first = firstDayOfPeriod(mode, start);
  const QDateTime last = lastDayOfPeriod(mode, end);
  switch (mode) {
    case 0:
      return std::llabs(h->getDaysBeetweenDate1AndDate2(h->getFirstDayTimeOfDay(start),
                                                        h->getFirstDayTimeOfDay(end))) +
             1;
    case 1:
      // Both end days count, hence the 1: two weeks from day 1 to day 14 are 13 days apart, and
      // (13 + 1) / 7 gives 2.
      return (std::llabs(h->getDaysBeetweenDate1AndDate2(first, last)) + 1) / 7;
    case 2:
      return std::llabs(h->getMonthsBeetweenDate1AndDate2(first, last)) + 1;
    case 3:
      // January to June lie 5 months apart, and (5 + 1) / 3 gives 2 quarters.
      return (std::llabs(h->getMonthsBeetweenDate1AndDate2(first, last)) + 1) / 3;
    case 4:
      return std::llabs(h->getYearsBeetweenDate1AndDate2(first, last)) + 1;
    default:
      return 1;
  }
}

QDateTime KvCAnalyserPeriods::firstReferenceDay(quint64 mode, const QDateTime& start,
                                                const QDateTime& end) {
  const KvHelper* h = KvHelper::helper();
  if (mode == 5) return h->getMiddayTimeOfDay(end);
  return h->getMiddayTimeOfDay(lastDayOfPeriod(mode, start));
}

QDateTime KvCAnalyserPeriods::nextReferenceDay(quint64 mode, const QDateTime& reference) {
  const KvHelper* h = KvHelper::helper();
  // For modes 1 to 4 the reference must be the last day of its period, so that one more day lands
  // in the next one: 31 January becomes 1 February, whose month then ends on the 28th or 29th.
  const QDateTime next = h->addOneDay(reference);
  if (mode == 0 || mode == 5) return h->getMiddayTimeOfDay(next);
  return h->getMiddayTimeOfDay(lastDayOfPeriod(mode, next));
}

QString KvCAnalyserPeriods::columnLabel(quint64 mode, const QDateTime& reference) {
  if (mode == 0) return KvCDateFormatter::standardDateFormatter()->stringFromDate(reference);
  if (mode >= 1 && mode <= 4)
    return KvHelper::helper()->periodDescriptionForDate1Date2(firstDayOfPeriod(mode, reference),
                                                              reference);
  return QString();
}

void KvCAnalyserPeriods::periodBefore(quint64 mode, const QDateTime& start, QDateTime* from,
                                      QDateTime* to) {
  const KvHelper* h = KvHelper::helper();
  // The day before a widened start lies in the preceding period: with months, 1 April leads to 31
  // March and so to the whole of March.
  const QDateTime dayBefore = h->subOneDay(start);
  *from = firstDayOfPeriod(mode, dayBefore);
  *to = h->getLastDayTimeOfDay(lastDayOfPeriod(mode, dayBefore));
}

void KvCAnalyserPeriods::periodAfter(quint64 mode, const QDateTime& end, QDateTime* from,
                                     QDateTime* to) {
  const KvHelper* h = KvHelper::helper();
  const QDateTime dayAfter = h->addOneDay(end);
  *from = firstDayOfPeriod(mode, dayAfter);
  *to = h->getLastDayTimeOfDay(lastDayOfPeriod(mode, dayAfter));
}
