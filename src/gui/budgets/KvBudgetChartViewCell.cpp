/*
 * Wraps one filled-bar chart as a table row, handing its data source through and placing the chart
 * anew on each resize.
 */
#include "KvBudgetChartViewCell.h"

#include "BRChartDataSource.h"
#include "KvChartView.h"

namespace {

// The chart library's filled bars.
constexpr int32_t kFilledBarChart = 5;

}  // namespace

KvBudgetChartViewCell::KvBudgetChartViewCell(const QRectF& frame, QWidget* parent)
    : KvView(frame, parent), chartView_(new KvChartView(this)) {
  chartView_->setChartType(kFilledBarChart);
  layoutSubviews();
}

KvBudgetChartViewCell::~KvBudgetChartViewCell() = default;

std::shared_ptr<BRChartDataSource> KvBudgetChartViewCell::dataSource() const {
  return chartView_->dataSource();
}

void KvBudgetChartViewCell::setDataSource(std::shared_ptr<BRChartDataSource> dataSource) {
  chartView_->setDataSource(std::move(dataSource));
}

void KvBudgetChartViewCell::layoutSubviews() {
  const QRectF bounds = this->bounds();
  // A cell of 300 by 120 gives a chart 260 wide and 104 high, starting at x 20; toRect rounds to
  // whole pixels.
  chartView_->setGeometry(
      QRectF(bounds.x() + 20, bounds.y(), bounds.width() - 40, bounds.height() - 16).toRect());
}

void KvBudgetChartViewCell::resizeEvent(QResizeEvent* event) {
  KvView::resizeEvent(event);
  layoutSubviews();
}
