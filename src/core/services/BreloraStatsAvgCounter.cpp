/*
 * Keeps every sample and works out the average, minimum, maximum and count in one pass when one of
 * them is first read.
 */
#include "BreloraStatsAvgCounter.h"

void BreloraStatsAvgCounter::addDoubleValue(double value) {
  m_valuesArray.append(value);
  // Marks the stored results as stale, so the next read computes them again.
  m_isCached = false;
}

void BreloraStatsAvgCounter::cacheDetailInfos() const {
  if (m_isCached) return;
  m_count = quint64(m_valuesArray.size());
  // Starting from the first sample rather than 0 keeps the extremes right: 2, 4 and 9 give minimum
  // 2, maximum 9 and average 5.
  m_min = m_max = m_valuesArray.value(0);
  double sum = 0;
  for (const double value : m_valuesArray) {
    sum += value;
    if (value < m_min) m_min = value;
    if (value > m_max) m_max = value;
  }
  m_avg = m_count ? sum / double(m_count) : 0;
  m_isCached = true;
}

double BreloraStatsAvgCounter::avg() const {
  cacheDetailInfos();
  return m_avg;
}
double BreloraStatsAvgCounter::min() const {
  cacheDetailInfos();
  return m_min;
}
double BreloraStatsAvgCounter::max() const {
  cacheDetailInfos();
  return m_max;
}
quint64 BreloraStatsAvgCounter::count() const {
  cacheDetailInfos();
  return m_count;
}
