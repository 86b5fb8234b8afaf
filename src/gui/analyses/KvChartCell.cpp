/*
 * Shows one chart as a list row and refreshes it when the charts manager reports a change to that
 * chart. Chart and manager are set independently: a new chart redraws the row, a new manager moves
 * the registration.
 */
#include "KvChartCell.h"

#include "KvCChartsManager.h"
#include "KvCDChart.h"
#include "KvHelper.h"

namespace {

const KvAnalysesListCell::Kind kChartKind{"ChartCellView", "_CHART_WITHOUT_NAME", 40, 40};

}  // namespace

KvChartCell::KvChartCell(const QRectF& frame, QWidget* parent)
    : KvAnalysesListCell(kChartKind, frame, parent) {}

// Done here because a virtual call from the base destructor would no longer reach this class's
// listenToManager.
KvChartCell::~KvChartCell() { stopListening(); }

QString KvChartCell::svgNameForChartType(qint64 type) {
  switch (type) {
    case 0:
      return QStringLiteral("step_chart.svg");
    case 1:
      return QStringLiteral("line_chart.svg");
    case 3:
      return QStringLiteral("pie_chart.svg");
    default:
      return QStringLiteral("bar_chart.svg");
  }
}

void KvChartCell::setChart(KvCDChart* chart) {
  if (chart == chart_) return;
  chart_ = chart;
  updateFromChart();
}

void KvChartCell::setChartsManager(KvCChartsManager* manager) {
  if (manager == chartsManager_) return;
  // Must come before the assignment, as listenToManager unregisters from whichever manager the
  // member holds.
  stopListening();
  chartsManager_ = manager;
  updateRegistration();
}

KvCDAnalyserListObject* KvChartCell::representedObject() const { return chart_; }

void KvChartCell::listenToManager(bool on) {
  if (!chartsManager_) return;
  if (on)
    chartsManager_->addChartsGuiController(this);
  else
    chartsManager_->removeChartsGuiController(this);
}

void KvChartCell::updateFromChart() {
  // A chart that is deleted or has left its context is shown as an empty row, and its fields are
  // not read.
  KvCDChart* chart =
      chart_ && !chart_->isDeleted() && chart_->managedObjectContext() ? chart_ : nullptr;
  if (!chart) {
    clearIcon();
    showObject(nullptr, QString());
    return;
  }
  showIconNamed(svgNameForChartType(chart->chart_type()));
  const QDateTime start = chart->start_date(), end = chart->end_date();
  // One missing or invalid date leaves the period empty.
  const QString period = start.isValid() && end.isValid()
                             ? KvHelper::helper()->periodDescriptionForDate1Date2(start, end)
                             : QString();
  showObject(chart, period);
}

void KvChartCell::updateChartKeyPath(KvCDChart* chart, const QString& /*keyPath*/) {
  if (chart && chart == chart_) updateFromChart();
}

void KvChartCell::chartManagerWillDeallocate(KvCChartsManager* manager) {
  if (!manager || manager != chartsManager_) return;
  // The manager empties its registry itself as it goes.
  chartsManager_ = nullptr;
  // With the pointer already null, this cannot call back into the departing manager.
  updateRegistration();
}
