/*
 * Counts the calendar days a report covers and spreads an amount over them.
 */
#include "KvReportPeriodDays.h"

#include "KvCDReport.h"
#include "KvCNumberFormatter.h"
#include "KvHelper.h"

qint64 KvReportPeriodDays::calendarDaysOfReport(KvCDReport& report) {
  const QDateTime start = report.start_date();
  const QDateTime end = report.end_date();
  if (!start.isValid() || !end.isValid()) return 0;
  KvHelper* helper = KvHelper::helper();
  // Taking midday of both days removes the time of day from the difference.
  const qint64 days = helper->getDaysBeetweenDate1AndDate2(helper->getMiddayTimeOfDay(start),
                                                           helper->getMiddayTimeOfDay(end));
  // Both end days count: equal dates give 0 + 1 = 1, and 1 to 31 March gives 30 + 1 = 31.
  return days < 0 ? 0 : days + 1;
}

kvp::Decimal KvReportPeriodDays::perDayValue(const kvp::Decimal& value, qint64 days) {
  if (days <= 0 || value.isNaN()) return kvp::Decimal();
  try {
    // A division that raises a DecimalException yields zero instead of passing the exception to
    // the caller.
    return value.dividingBy(kvp::Decimal(static_cast<long long>(days)),
                            KvCNumberFormatter::standardKavaroNumberHandler());
  } catch (const kvp::DecimalException&) {
    return kvp::Decimal();
  }
}
