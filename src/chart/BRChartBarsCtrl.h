#pragma once

#include "BRChartAxisCtrl.h"

class BRChartBarObject;

// Chart type 3: grouped vertical bars, one group per shown column and one bar per data row in
// it, standing on the value 0 (clamped into the plot). An automatic value range reaches 0, so
// that a bar's length shows its value.
class BRChartBarsCtrl : public BRChartAxisCtrl {
 public:
  explicit BRChartBarsCtrl(BRChartMainLayer* mainLayer);
  ~BRChartBarsCtrl() override;

  void updateLayout() override;
  void updateBarsForRow(uint64_t row);
  void updateBarsForRowInRectContentArray(uint64_t row, const QRectF& rect,
                                          std::vector<std::unique_ptr<BRChartBarObject>>& bars);
  void drawForPDFOrPrintingInContext(QPainter& context) override;
  const std::vector<std::vector<std::unique_ptr<BRChartBarObject>>>& barObjects() const {
    return barObjects_;
  }

 protected:
  bool automaticRangeIncludesZero() const override { return true; }

 private:
  std::vector<std::vector<std::unique_ptr<BRChartBarObject>>> barObjects_;
};
