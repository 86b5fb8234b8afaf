#include "ChartSourceOfMatrix.h"

#include <algorithm>
#include <cmath>

#include "BRChartDataSource.h"
#include "KvCPlainChartDataMatrix.h"
#include "KvColor.h"

std::shared_ptr<BRChartDataSource> chartSourceOfMatrix(const KvCChartDataMatrixInterface* matrix) {
  const auto* plain = dynamic_cast<const KvCPlainChartDataMatrix*>(matrix);
  if (!plain) return nullptr;
  // A period without entries leaves the analyser no rows (or no columns): the chart still shows
  // its titles, its axes over the default range and the period's column labels, as an empty
  // chart, rather than a blank area.
  auto source =
      std::make_shared<BRChartDataSource>(uint64_t(std::max<qint64>(plain->rows(), 0)),
                                          uint64_t(std::max<qint64>(plain->columns(), 0)), 0);
  for (qint64 row = 0; row < plain->rows(); ++row) {
    source->setRowLabelStringAtIndex(plain->rowLabel(row), uint64_t(row));
    if (const std::optional<KvColor> color = plain->rowColor(row))
      source->setColorCGForRow(color->systemColor(), uint64_t(row));
    for (qint64 column = 0; column < plain->columns(); ++column) {
      // The analyser's exact balance, where it gave one, decides the scale and its labels.
      if (plain->isValueMissingAtRowColumn(row, column))
        source->setValueMissingForRowColumn(uint64_t(row), uint64_t(column));
      else if (const std::optional<kvp::Decimal> exact =
                   plain->decimalValueAtRowColumn(row, column))
        source->setExactValueForRowColumn(*exact, uint64_t(row), uint64_t(column));
      else
        source->setFloatValueForRowColumn(plain->floatValueAtRowColumn(row, column), uint64_t(row),
                                          uint64_t(column));
    }
  }
  for (qint64 column = 0; column < plain->columns(); ++column)
    source->setColumnLabelStringAtIndex(plain->columnLabel(column), uint64_t(column));
  source->setFirstColumnIsStartValue(plain->firstColumnIsStartValue());
  source->setLastColumnIsEndValue(plain->lastColumnIsEndValue());
  // The fixed range the analyser asked for; a range without two finite, ordered bounds (a chart
  // whose amounts were never set) cannot be drawn and comes from the data instead.
  const std::optional<double> low = plain->minValueToDisplay();
  const std::optional<double> high = plain->maxValueToDisplay();
  const bool fixed = !plain->useAutoMinMaxValues() && low && high && std::isfinite(*low) &&
                     std::isfinite(*high) && *low < *high;
  source->setUseAutoMinMaxValues(false);
  if (fixed) {
    source->setMinValueToDisplay(*low);
    source->setMaxValueToDisplay(*high);
  }
  source->setUseAutoMinMaxValues(!fixed);
  source->setChartTitle(plain->chartTitle());
  source->setChartSubtitle(plain->chartSubtitle());
  source->setValuesLineLabel(plain->valuesLineLabel());
  source->setColumnsLineLabel(plain->columnsLineLabel());
  return source;
}
