#pragma once

#include "KvAnalysesListCell.h"
#include "KvCChartsGuiProtocol.h"

class KvCChartsManager;
class KvCDChart;

// The list cell of a chart: the icon of its chart type and its period on the second line.
// Listens to the charts manager while on screen (see KvAnalysesListCell). Main thread only.
class KvChartCell : public KvAnalysesListCell, public KvCChartsGuiProtocol {
 public:
  explicit KvChartCell(const QRectF& frame = QRectF(), QWidget* parent = nullptr);
  ~KvChartCell() override;

  // The icon of a chart type: 0 steps, 1 lines, 3 pie, any other value bars.
  static QString svgNameForChartType(qint64 type);

  KvCDChart* chart() const { return chart_; }
  // Updates only for another chart.
  void setChart(KvCDChart* chart);
  KvCChartsManager* chartsManager() const { return chartsManager_; }
  void setChartsManager(KvCChartsManager* manager);
  KvCDAnalyserListObject* representedObject() const override;
  void updateFromChart();
  void updateFromObject() override { updateFromChart(); }

  // ---- KvCChartsGuiProtocol
  void updateChartKeyPath(KvCDChart* chart, const QString& keyPath) override;
  void chartManagerWillDeallocate(KvCChartsManager* manager) override;

 protected:
  bool hasManager() const override { return chartsManager_ != nullptr; }
  void listenToManager(bool on) override;

 private:
  KvCDChart* chart_ = nullptr;
  KvCChartsManager* chartsManager_ = nullptr;
};
