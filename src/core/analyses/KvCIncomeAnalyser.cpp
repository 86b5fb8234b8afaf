#include "KvCIncomeAnalyser.h"

#include "KvCChartDataMatrixInterface.h"
#include "KvColor.h"

KvColor KvCIncomeAnalyser::mergedRowColor() const { return KvColor::greenColor(); }

QString KvCIncomeAnalyser::valuesLabel() { return valuesLabelWithKey("_INCOME_IN"); }

void KvCIncomeAnalyser::setFloatValueIntoDataSourceAtRowColumn(float value, qint64 row,
                                                               qint64 column) {
  KvCChartDataMatrixInterface* chart = m_chart.get();
  if (!chart) return;
  if (mergeValues())
    chart->setFloatValueForRowColumn(chart->floatValueAtRowColumn(0, column) + value, 0, column);
  else
    chart->setFloatValueForRowColumn(value, row, column);
}
