#pragma once

#include "Layer.h"

#include <cstdint>
#include <functional>
#include <memory>

class BRChartBaseCtrl;
class BRChartDataSource;
class QPainter;

// The chart's main layer: owns one controller chosen by the chart type (0 none, 1 step line,
// 2 line, 3 bars, 4 pie, 5 filled bar; others: no controller) and lays it out inside its layout
// pass with actions off. Never animates implicitly. Main thread only.
class BRChartMainLayer : public kvp::Layer {
 public:
  BRChartMainLayer();
  ~BRChartMainLayer() override;

  void layoutContent();
  void layoutSublayers() override;
  // The controller, created for the current chart type when missing; null for unknown types.
  BRChartBaseCtrl* chartCtrl();
  void setChartCtrl(std::unique_ptr<BRChartBaseCtrl> ctrl);
  int32_t chartType() const { return chartType_; }
  void setChartType(int32_t type);

  std::shared_ptr<BRChartDataSource> dataSource();
  void setDataSource(std::shared_ptr<BRChartDataSource> dataSource);
  double zoomfactor();
  void setZoomfactor(double zoom);  // 0 is ignored
  double minLabelDistance();
  void setMinLabelDistance(double distance);
  bool smoothLines();
  void setSmoothLines(bool smooth);
  bool isInPDFOrPrintingMode();
  void setIsInPDFOrPrintingMode(bool printing);
  void drawForPDFOrPrintingInContext(QPainter& context);
  // Sets the scale, passes it to the controller and lays out again when it changed.
  void setChartContentsScale(double scale);

  // Called with the key after each change of "chartType" or "chartCtrl".
  std::function<void(const char*)> onChange;

 private:
  std::unique_ptr<BRChartBaseCtrl> makeCtrl(int32_t type);

  std::unique_ptr<BRChartBaseCtrl> chartCtrl_;
  int32_t chartType_ = 0;
};
