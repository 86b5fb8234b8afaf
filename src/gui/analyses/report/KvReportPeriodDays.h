#pragma once

#include "Decimal.h"

#include <QtCore/QtGlobal>

class KvCDReport;

// The per-day figures of the overview blocks: a report covers the calendar days from the day of
// its start to the day of its end, both included (a one-day report covers one day).
class KvReportPeriodDays {
 public:
  KvReportPeriodDays() = delete;
  // 0 without start or end date or when the end lies before the start.
  static qint64 calendarDaysOfReport(KvCDReport& report);
  // The value divided by the days, rounded to cents; zero for no days.
  static kvp::Decimal perDayValue(const kvp::Decimal& value, qint64 days);
};
