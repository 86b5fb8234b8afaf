#pragma once

#include "BRChartRowLabelCtrl.h"

#include <vector>

class BRChartBackgroundColorObject;
class BRChartLineObject;

namespace kvp {
class Decimal;
}

// The common part of the line, step-line and bar charts: inside the content rect left by the
// legend it places the title strip, the two axis captions, the value scale (labels, markers, grid
// lines), the column labels and markers, the two axis lines and the plot background, and
// publishes the value range (`minValue`, `maxValue`) and the plot area (`plotArea`).
class BRChartAxisCtrl : public BRChartRowLabelCtrl {
 public:
  explicit BRChartAxisCtrl(BRChartMainLayer* mainLayer);
  ~BRChartAxisCtrl() override;

  void updateLayout() override;
  double updateLayoutForValuesLine(const QRectF& rect);
  double updateLayoutForColumnsLine(const QRectF& rect);
  void calculateLabelDistance(const QRectF& rect);
  double updateValueLabels(const QRectF& rect);
  double updateValueMarkers(const QRectF& rect);
  void updateColumnLabels(const QRectF& rect);
  void updateColumnMarkers(const QRectF& rect);
  void drawForPDFOrPrintingInContext(QPainter& context) override;
  void setContentsScale(double scale) override;

  double minValue() const { return minValue_; }
  double maxValue() const { return maxValue_; }
  double valueLabelDistance() const { return valueLabelDistance_; }
  double valueLabelStartValue() const { return valueLabelStartValue_; }
  // Whether value labels are laid out (a positive, finite step with a start index in range).
  bool hasValueScale() const { return scaleValid_; }
  QRectF plotArea() const;
  BRChartBackgroundColorObject& chartBackground() const { return *chartBackground_; }
  const std::vector<std::unique_ptr<BRChartStringObject>>& valueLabels() const {
    return valueLabels_;
  }
  const std::vector<std::unique_ptr<BRChartLineObject>>& valueLines() const { return valueLines_; }
  const std::vector<std::unique_ptr<BRChartStringObject>>& columnLabels() const {
    return columnLabels_;
  }
  const std::vector<std::unique_ptr<BRChartLineObject>>& columnMarkers() const {
    return columnMarkers_;
  }
  uint64_t columnMarkerDensity() const { return columnMarkerDensity_; }

  // The scale step for a raw step d (the first list value above d, or a power-of-ten step).
  static double stepForRawDistance(double d);
  // The value of scale label k (from the first) as an exact decimal: what its text shows and
  // what its objects are known by from one layout to the next.
  kvp::Decimal exactScaleValue(int64_t k) const;

 protected:
  // Shown columns and the data-source column of shown column 0.
  uint64_t shownColumns() const;
  // Whether an automatic value range is widened to reach 0 (charts whose marks stand on 0);
  // a range the data source is given stays as it is. False here.
  virtual bool automaticRangeIncludesZero() const { return false; }

 private:
  std::unique_ptr<BRChartBackgroundColorObject> chartBackground_;
  std::unique_ptr<BRChartLineObject> xlineObj_;
  std::unique_ptr<BRChartLineObject> ylineObj_;
  std::unique_ptr<BRChartStringObject> valuesLineLabel_;
  std::unique_ptr<BRChartStringObject> columnsLineLabel_;
  double valueLabelHeight_ = 0;
  double valueLabelsHeight_ = 0;
  double valueLabelDistance_ = 0;
  double valueLabelStartValue_ = 0;
  int32_t valueLabelStartIndex_ = 0;
  bool scaleValid_ = false;
  double oldMinValue_ = 0;
  double oldMaxValue_ = 0;
  double minValue_ = 0;
  double maxValue_ = 0;
  std::vector<std::unique_ptr<BRChartStringObject>> valueLabels_;
  std::vector<std::unique_ptr<BRChartLineObject>> valueMarkers_;
  std::vector<std::unique_ptr<BRChartLineObject>> valueLines_;
  double columnLabelHeight_ = 0;
  double columnLabelsHeight_ = 0;
  double columnMarkerMinHeight_ = 3.0;
  double columnMarkerMaxHeight_ = 6.0;
  uint64_t columnMarkerDensity_ = 1;
  std::vector<std::unique_ptr<BRChartStringObject>> columnLabels_;
  std::vector<std::unique_ptr<BRChartLineObject>> columnMarkers_;
};
