#pragma once

#include <memory>

#include "KvView.h"

class BRChartDataSource;
class KvChartView;

// A row of the budget pane's charts table: one filled-bar chart with 20 pt margins left and
// right and 16 pt below. Flipped; follows the table's width.
class KvBudgetChartViewCell : public KvView {
 public:
  explicit KvBudgetChartViewCell(const QRectF& frame = QRectF(0, 0, 300, 120),
                                 QWidget* parent = nullptr);
  ~KvBudgetChartViewCell() override;

  KvChartView* chartView() const { return chartView_; }
  std::shared_ptr<BRChartDataSource> dataSource() const;
  void setDataSource(std::shared_ptr<BRChartDataSource> dataSource);

  bool isFlipped() const override { return true; }
  void layoutSubviews() override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  KvChartView* chartView_;
};
