#pragma once

#include <QtCore/QList>
#include <QtCore/QtGlobal>

// The samples of one averaged statistics value, with their average, minimum, maximum and count
// computed on demand and cached until the next sample. Made together with its first sample, so
// it is never read empty. A value type.
class BreloraStatsAvgCounter {
 public:
  explicit BreloraStatsAvgCounter(double firstSample) { addDoubleValue(firstSample); }

  void addDoubleValue(double value);
  double avg() const;
  double min() const;
  double max() const;
  quint64 count() const;

 private:
  void cacheDetailInfos() const;

  QList<double> m_valuesArray;
  mutable bool m_isCached = false;
  mutable double m_avg = 0;
  mutable double m_min = 0;
  mutable double m_max = 0;
  mutable quint64 m_count = 0;
};
