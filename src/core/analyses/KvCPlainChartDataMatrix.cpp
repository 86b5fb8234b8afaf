/*
 * Holds chart cells in three parallel grids (floats, exact decimals and missing flags) together
 * with labels and row colours. setRows and setColumns resize the grids in step and keep the cells
 * that still fit, and each cell setter updates all three, so that they agree about a cell. Writes
 * outside the matrix are ignored, and reads there give a neutral answer.
 */
#include "KvCPlainChartDataMatrix.h"

KvCPlainChartDataMatrix::KvCPlainChartDataMatrix(qint64 rows, qint64 columns) {
  // With the width known first, setRows can create its rows at full length.
  setColumns(columns);
  setRows(rows);
}

KvCChartDataMatrixInterface::Factory KvCPlainChartDataMatrix::factory() {
  return [](qint64 rows, qint64 columns) {
    return std::make_unique<KvCPlainChartDataMatrix>(rows, columns);
  };
}

void KvCPlainChartDataMatrix::setRows(qint64 rows) {
  // A negative count is taken as 0, here and in setColumns.
  m_rows = rows < 0 ? 0 : rows;
  m_values.resize(m_rows);
  // Rows added by the resize above are empty lists, so each row is brought to the full width;
  // existing cells keep their values.
  for (QList<float>& row : m_values) row.resize(m_columns, 0.0f);
  m_decimals.resize(m_rows);
  for (auto& row : m_decimals) row.resize(m_columns);
  m_missing.resize(m_rows);
  for (QList<bool>& row : m_missing) row.resize(m_columns, false);
  m_rowLabels.resize(m_rows);
  // Colours are keyed by row and not cut by a resize. Left in place, the colour of a removed row
  // would come back when the matrix grows again.
  for (auto it = m_colors.begin(); it != m_colors.end();)
    it = it.key() >= m_rows ? m_colors.erase(it) : std::next(it);
}

void KvCPlainChartDataMatrix::setColumns(qint64 columns) {
  m_columns = columns < 0 ? 0 : columns;
  for (QList<float>& row : m_values) row.resize(m_columns, 0.0f);
  for (auto& row : m_decimals) row.resize(m_columns);
  for (QList<bool>& row : m_missing) row.resize(m_columns, false);
  m_columnLabels.resize(m_columns);
}

void KvCPlainChartDataMatrix::setFloatValueForRowColumn(float value, qint64 row, qint64 column) {
  if (row < 0 || row >= m_rows || column < 0 || column >= m_columns) return;
  m_values[row][column] = value;
  // An older decimal would no longer match the float, so it is dropped and decimalValueAtRowColumn
  // answers nothing for this cell.
  m_decimals[row][column].reset();
  m_missing[row][column] = false;
}

float KvCPlainChartDataMatrix::floatValueAtRowColumn(qint64 row, qint64 column) const {
  if (row < 0 || row >= m_rows || column < 0 || column >= m_columns) return 0.0f;
  return m_values[row][column];
}

void KvCPlainChartDataMatrix::setDecimalValueForRowColumn(const kvp::Decimal& value, qint64 row,
                                                          qint64 column) {
  if (row < 0 || row >= m_rows || column < 0 || column >= m_columns) return;
  // The float is a rounded copy for readers of floats; sums should be built on the decimal, which
  // is kept unrounded.
  m_values[row][column] = static_cast<float>(value.toDouble());
  m_decimals[row][column] = value;
  m_missing[row][column] = false;
}

std::optional<kvp::Decimal> KvCPlainChartDataMatrix::decimalValueAtRowColumn(qint64 row,
                                                                             qint64 column) const {
  if (row < 0 || row >= m_rows || column < 0 || column >= m_columns) return std::nullopt;
  return m_decimals[row][column];
}

void KvCPlainChartDataMatrix::setValueMissingForRowColumn(qint64 row, qint64 column) {
  if (row < 0 || row >= m_rows || column < 0 || column >= m_columns) return;
  // A missing cell still reads as 0 through the float getter; only the flag tells it from a real
  // zero.
  m_values[row][column] = 0.0f;
  m_decimals[row][column].reset();
  m_missing[row][column] = true;
}

bool KvCPlainChartDataMatrix::isValueMissingAtRowColumn(qint64 row, qint64 column) const {
  if (row < 0 || row >= m_rows || column < 0 || column >= m_columns) return false;
  return m_missing[row][column];
}

void KvCPlainChartDataMatrix::setMaxValueToDisplay(double value) {
  // While automatic bounds are on, a bound is discarded and not remembered for later: 100 set now
  // is still absent after the flag is turned off.
  if (!m_autoMinMax) m_max = value;
}

void KvCPlainChartDataMatrix::setMinValueToDisplay(double value) {
  if (!m_autoMinMax) m_min = value;
}

void KvCPlainChartDataMatrix::setRowLabelStringAtIndex(const QString& text, qint64 row) {
  if (row >= 0 && row < m_rows) m_rowLabels[row] = text;
}

void KvCPlainChartDataMatrix::setColumnLabelStringAtIndex(const QString& text, qint64 column) {
  if (column >= 0 && column < m_columns) m_columnLabels[column] = text;
}

void KvCPlainChartDataMatrix::setColorForRow(const KvColor& color, qint64 row) {
  if (row >= 0 && row < m_rows) m_colors.insert(row, color);
}

std::optional<KvColor> KvCPlainChartDataMatrix::rowColor(qint64 row) const {
  // Looking up a row outside the matrix finds no entry, so no range test is needed.
  const auto it = m_colors.constFind(row);
  if (it == m_colors.constEnd()) return std::nullopt;
  return it.value();
}
