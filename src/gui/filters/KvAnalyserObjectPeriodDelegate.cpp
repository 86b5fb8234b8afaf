/*
 * Answers questions about a time period from the analyser object that periodObject returns and
 * passes changes to the manager from periodManager. Both are fetched anew on each call and nothing
 * is kept here, so a change of object takes effect at once.
 */
#include "KvAnalyserObjectPeriodDelegate.h"

#include "KvCAnalyserObjectManagerProtocol.h"
#include "KvCDAnalyserObject.h"

qint64 KvAnalyserObjectPeriodDelegate::timePeriodModus() const {
  const KvCDAnalyserObject* object = periodObject();
  // Without an object the mode reads as 0, the dates as invalid and the automatic update as off,
  // so callers have to check a date before calculating with it.
  return object ? object->time_period_modus() : 0;
}

QDateTime KvAnalyserObjectPeriodDelegate::currentStartDate() const {
  const KvCDAnalyserObject* object = periodObject();
  return object ? object->start_date() : QDateTime();
}

QDateTime KvAnalyserObjectPeriodDelegate::currentEndDate() const {
  const KvCDAnalyserObject* object = periodObject();
  return object ? object->end_date() : QDateTime();
}

bool KvAnalyserObjectPeriodDelegate::isAutoTimePeriodUpdateActive() const {
  const KvCDAnalyserObject* object = periodObject();
  return object && object->auto_time_period();
}

void KvAnalyserObjectPeriodDelegate::setTimePeriodModusStartDateEndDate(qint64 mode,
                                                                        const QDateTime& start,
                                                                        const QDateTime& end) {
  KvCDAnalyserObject* object = periodObject();
  KvCAnalyserObjectManagerProtocol* manager = periodManager();
  // A change needs both object and manager; if one is missing it is dropped without notice to the
  // caller.
  if (object && manager)
    manager->setTimePeriodStartDateEndDateForAnalyserObject(mode, start, end, object);
}

void KvAnalyserObjectPeriodDelegate::setAutoTimePeriodUpdateActive(bool active) {
  KvCDAnalyserObject* object = periodObject();
  KvCAnalyserObjectManagerProtocol* manager = periodManager();
  if (object && manager) manager->setAutoTimePeriodModeToActiveForAnalyserObject(active, object);
}
