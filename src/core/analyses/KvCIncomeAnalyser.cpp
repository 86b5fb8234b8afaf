/*
 * Labels, colours and fills the income chart, passing each sum on with its sign unchanged.
 */
#include "KvCIncomeAnalyser.h"

#include "KvCChartDataMatrixInterface.h"
#include "KvColor.h"

KvColor KvCIncomeAnalyser::mergedRowColor() const { return KvColor::greenColor(); }

QString KvCIncomeAnalyser::valuesLabel() { return valuesLabelWithKey("_INCOME_IN"); }

void KvCIncomeAnalyser::setFloatValueIntoDataSourceAtRowColumn(const kvp::Decimal& value,
                                                               qint64 row, qint64 column) {
  KvCChartDataMatrixInterface* chart = m_chart.get();
  if (!chart) return;
  // Merged values share row 0, so `row` is ignored and sums add up: 30, then 20 in one column
  // gives 50.
  if (mergeValues())
    chart->setDecimalValueForRowColumn(mergedSumWith(value, column), 0, column);
  else
    chart->setDecimalValueForRowColumn(value, row, column);
}
