#pragma once

#include <QtCore/QElapsedTimer>

#include "LayerHostWidget.h"

#include <cstdint>
#include <memory>
#include <optional>

class BRChartDataSource;
class BRChartMainLayer;
class QTimer;

// The chart view: a layer host whose root is the chart's main layer. Screen drawing goes through
// the layers only; the host maps points, repaints when a layer asks and sets the device pixel
// ratio as the layers' contents scale (the chart lays its labels out again for it). Running
// animations are ticked on the view's clock. Printing takes the printing sequence (print mode
// on, layout, drawing, print mode off) into any painter (QPdfWriter, QPrinter). Main thread only.
class BRChartNSView : public kvp::LayerHostWidget {
  Q_OBJECT

 public:
  explicit BRChartNSView(QWidget* parent = nullptr);
  ~BRChartNSView() override;

  BRChartMainLayer* layer() const { return layer_.get(); }

  int32_t chartType() const;
  void setChartType(int32_t type);  // announces "chartType" through chartTypeChanged
  std::shared_ptr<BRChartDataSource> dataSource() const;
  void setDataSource(std::shared_ptr<BRChartDataSource> dataSource);  // then lays out
  double zoomfactor() const;
  void setZoomfactor(double zoom);  // 0 is ignored
  double minLabelDistance() const;
  void setMinLabelDistance(double distance);  // negative values are ignored
  bool smoothLines() const;
  void setSmoothLines(bool smooth);

  using QWidget::update;
  // Lays the chart out again from its data and repaints. Until the view is first painted the
  // layout takes no animations.
  void update();
  // The printing sequence into a painter whose device is `size` units large (y down as Qt's
  // devices are); the chart's layers keep the print layout until their next layout.
  void drawForPrintingIntoCGContext(QPainter& painter, const QSizeF& size);
  // Sets the layers' contents scale from the device pixel ratio when it differs.
  void updateScaleFactor();
  void applyContentsScale(double scale) override;
  double layerTime() const override { return clockTime(); }

  // The animation clock in seconds; a set time replaces the running clock (tests).
  double clockTime() const;
  void setClockTime(std::optional<double> time);

 signals:
  void chartTypeChanged();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  // The layout from the data; without animations while nothing was shown yet.
  void layoutLayers();

  std::shared_ptr<BRChartMainLayer> layer_;
  QTimer* ticker_;
  bool painted_ = false;
  QElapsedTimer elapsed_;
  std::optional<double> manualTime_;
};
