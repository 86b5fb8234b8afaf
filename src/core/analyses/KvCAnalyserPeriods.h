#pragma once

#include <QtCore/QDateTime>
#include <QtCore/QString>

// The grouping periods of chart columns: 0 day, 1 week (from the user's first weekday),
// 2 month, 3 quarter (from January, April, July, October), 4 year, 5 the whole range. Days are
// calendar days in GMT, as everywhere in the ledger.
class KvCAnalyserPeriods {
 public:
  // 00:00:00 of the first day of the period holding `date` (0 and 5: its day).
  static QDateTime firstDayOfPeriod(quint64 mode, const QDateTime& date);
  // 00:00:00 of the last day of the period holding `date` (0 and 5: its day).
  static QDateTime lastDayOfPeriod(quint64 mode, const QDateTime& date);
  // For 1 to 4 the range widened to whole periods (00:00:00 of the first day, 23:59:59 of the
  // last); 0 and 5 unchanged.
  static void widen(quint64 mode, QDateTime* start, QDateTime* end);
  // The number of columns of a range.
  static qint64 columnCount(quint64 mode, const QDateTime& start, const QDateTime& end);
  // 12:00:00 of the first column's last day: 0 the start day, 1 to 4 the last day of the start's
  // period, 5 the end day.
  static QDateTime firstReferenceDay(quint64 mode, const QDateTime& start, const QDateTime& end);
  // The next column's reference day: 0 one day later, 1 to 4 the last day of the next period.
  static QDateTime nextReferenceDay(quint64 mode, const QDateTime& reference);
  // The label of the column of a reference day: 0 the date, 1 to 4 the period, 5 none.
  static QString columnLabel(quint64 mode, const QDateTime& reference);
  // The whole period before / after a widened range (0: the day before / after), from 00:00:00
  // to 23:59:59.
  static void periodBefore(quint64 mode, const QDateTime& start, QDateTime* from, QDateTime* to);
  static void periodAfter(quint64 mode, const QDateTime& end, QDateTime* from, QDateTime* to);
};
