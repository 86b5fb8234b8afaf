#pragma once

#include "BRChartNSView.h"

// The chart view the panes create; the chart library's view as it is.
class KvChartView : public BRChartNSView {
 public:
  using BRChartNSView::BRChartNSView;
};
