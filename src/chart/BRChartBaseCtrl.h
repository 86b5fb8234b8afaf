#pragma once

#include <QtCore/QRectF>

#include <memory>

class BRChartDataSource;
class BRChartMainLayer;
class QPainter;

// The base of the chart controllers (chart type 0 on its own: only the main layer's background).
// Keeps the data source, zoom factor, minimum label distance, smooth-lines flag, print mode and
// the content rectangle (the main layer's bounds less the zoomed borders). Knows its main layer
// without owning it (the layer owns the controller). Main thread only.
class BRChartBaseCtrl {
 public:
  explicit BRChartBaseCtrl(BRChartMainLayer* mainLayer);
  virtual ~BRChartBaseCtrl();
  BRChartBaseCtrl(const BRChartBaseCtrl&) = delete;
  BRChartBaseCtrl& operator=(const BRChartBaseCtrl&) = delete;

  virtual void updateLayout();
  virtual void drawForPDFOrPrintingInContext(QPainter& context);
  virtual void setContentsScale(double scale);

  std::shared_ptr<BRChartDataSource> dataSource() const { return dataSource_; }
  void setDataSource(std::shared_ptr<BRChartDataSource> dataSource) {
    dataSource_ = std::move(dataSource);
  }
  bool isInPDFOrPrintingMode() const { return printing_; }
  void setIsInPDFOrPrintingMode(bool printing) { printing_ = printing; }
  double zoomfactor() const { return zoomfactor_; }
  void setZoomfactor(double zoom) { zoomfactor_ = zoom; }
  double minLabelDistance() const { return minLabelDistance_; }
  void setMinLabelDistance(double distance) { minLabelDistance_ = distance; }
  bool smoothLines() const { return smoothLines_; }
  void setSmoothLines(bool smooth) { smoothLines_ = smooth; }
  QRectF contentRect() const { return contentRect_; }
  BRChartMainLayer* mainLayer() const { return mainLayer_; }

 protected:
  // The main layer's contents scale, 1 without a main layer.
  double mainContentsScale() const;

  BRChartMainLayer* mainLayer_;
  std::shared_ptr<BRChartDataSource> dataSource_;
  bool printing_ = false;
  double zoomfactor_ = 1.0;
  double minLabelDistance_ = 12.0;
  bool smoothLines_ = false;
  QRectF contentRect_;
};
