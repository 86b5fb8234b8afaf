#pragma once

#include "KvCDChartBase.h"

#include <QtCore/QVariant>

// A chart.
class KvCDChart : public KvCDChartBase {
 public:
  using KvCDChartBase::KvCDChartBase;

  // True when `chart_merge_values` is set and true.
  bool merge_values() const override { return chart_merge_values(); }
  // The analyser the charts manager made for the chart (memory only, owned by the manager's
  // choice of value).
  QVariant cachedAnalyserObject;

 protected:
  // Writes the delete log of kind "Chart".
  void prepareForDeletion() override;
};
