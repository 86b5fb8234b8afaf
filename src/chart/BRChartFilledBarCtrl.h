#pragma once

#include "BRChartRowLabelCtrl.h"

#include <optional>
#include <vector>

class BRChartBaseObject;
class BRChartBaseShapeObject;
class BRChartFilledBarBackgroundObject;

// Chart type 5: one horizontal bar, 21 high, filled from the left by one segment per data row in
// proportion to the magnitudes of the values in column 0; with a larger target the bar stands
// for the target, with a smaller one for the sum and a red marker shows the target.
class BRChartFilledBarCtrl : public BRChartRowLabelCtrl {
 public:
  explicit BRChartFilledBarCtrl(BRChartMainLayer* mainLayer);
  ~BRChartFilledBarCtrl() override;

  void updateLayout() override;
  void updateBorderPathWithFrame(const QRectF& rect);
  double updateBarObjectsInRectForRowAndSumStartXPos(const QRectF& rect, uint64_t row, double total,
                                                     double startX);
  void drawForPDFOrPrintingInContext(QPainter& context) override;
  void setContentsScale(double scale) override;

  BRChartFilledBarBackgroundObject& barBackground() const { return *barBackground_; }
  BRChartBaseShapeObject* overflowIndicator() const { return overflowIndicator_.get(); }
  const std::vector<std::unique_ptr<BRChartBaseObject>>& barObjects() const { return barObjects_; }
  const std::vector<std::unique_ptr<BRChartBaseObject>>& barBorderObjects() const {
    return barBorderObjects_;
  }

 private:
  std::unique_ptr<BRChartFilledBarBackgroundObject> barBackground_;
  std::unique_ptr<BRChartBaseShapeObject> border_;
  std::unique_ptr<BRChartBaseShapeObject> overflowIndicator_;
  std::vector<std::unique_ptr<BRChartBaseObject>> barObjects_;
  std::vector<std::unique_ptr<BRChartBaseObject>> barBorderObjects_;
};
