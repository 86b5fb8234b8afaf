/*
 * Narrows the sums that reach the chart to profits, losses or both, according to the chart's
 * data-source type, and chooses the matching axis label.
 */
#include "KvCProfitLossAnalyser.h"

#include "KvCChartDataMatrixInterface.h"
#include "KvCDChart.h"

qint64 KvCProfitLossAnalyser::dataSourceType() const {
  const KvCDChart* settingsChart = chart();
  // Without a chart, type 6 applies, which lets both signs through.
  return settingsChart ? settingsChart->chart_data_source_type() : 6;
}

QString KvCProfitLossAnalyser::valuesLabel() {
  const qint64 type = dataSourceType();
  if (type == 4) return valuesLabelWithKey("_PROFIT_IN");
  if (type == 5) return valuesLabelWithKey("_LOSS_IN");
  return valuesLabelWithKey("_PROFIT_AND_LOSS_IN");
}

void KvCProfitLossAnalyser::setFloatValueIntoDataSourceAtRowColumn(const kvp::Decimal& value,
                                                                   qint64 row, qint64 column) {
  KvCChartDataMatrixInterface* chart = m_chart.get();
  if (!chart) return;
  const qint64 type = dataSourceType();
  const kvp::Decimal zero = kvp::Decimal::zero();
  // Type 4 keeps 120 and drops -30, type 5 does the opposite, and other types keep everything.
  const bool counts = type == 4 ? value > zero : (type == 5 ? value < zero : true);
  if (!counts) {
    // A plain cell is overwritten with zero so that no earlier value stays; a merged sum is simply
    // not added to.
    if (!mergeValues()) chart->setDecimalValueForRowColumn(zero, row, column);
    return;
  }
  if (mergeValues())
    chart->setDecimalValueForRowColumn(mergedSumWith(value, column), 0, column);
  else
    chart->setDecimalValueForRowColumn(value, row, column);
}
