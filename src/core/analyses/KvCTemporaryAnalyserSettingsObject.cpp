/*
 * Fills an unset date on its first read and keeps it: with neither set and today the 15th, reading
 * the start gives the 8th, and the end derived from it the 15th.
 */
#include "KvCTemporaryAnalyserSettingsObject.h"

#include "KvHelper.h"

namespace {
constexpr qint64 kOneWeekSeconds = 604800;
}

QDateTime KvCTemporaryAnalyserSettingsObject::start_date() {
  if (!m_start.isValid()) {
    const QDateTime from = m_end.isValid() ? m_end : KvHelper::actual_Kv_date();
    m_start = KvHelper::helper()->getFirstDayTimeOfDay(from.addSecs(-kOneWeekSeconds));
  }
  return m_start;
}

QDateTime KvCTemporaryAnalyserSettingsObject::end_date() {
  if (!m_end.isValid()) {
    const QDateTime from =
        m_start.isValid() ? m_start.addSecs(kOneWeekSeconds) : KvHelper::actual_Kv_date();
    m_end = KvHelper::helper()->getLastDayTimeOfDay(from);
  }
  return m_end;
}
