/*
 * Declares a chart matrix that stores whatever is written through the chart data interface and
 * hands it back through plain getters. Cell values, labels and colours are bound to the current
 * number of rows and columns, whereas the titles, flags and bounds are independent of it.
 */
#pragma once

#include "KvCChartDataMatrixInterface.h"
#include "KvColor.h"

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QStringList>

#include <optional>

// The chart data as a plain matrix with its texts, kept for reading back: what the analysers
// fill when no chart subsystem is installed, and what the tests read.
class KvCPlainChartDataMatrix : public KvCChartDataMatrixInterface {
 public:
  // Negative sizes give an empty matrix.
  KvCPlainChartDataMatrix(qint64 rows, qint64 columns);
  // The returned function makes a matrix of the given size and passes its ownership to the caller,
  // who needs to know only the interface.
  static Factory factory();

  void setRows(qint64 rows) override;
  void setColumns(qint64 columns) override;
  qint64 rows() const override { return m_rows; }
  qint64 columns() const override { return m_columns; }
  // Leaves the cell without a decimal, even if it had one before.
  void setFloatValueForRowColumn(float value, qint64 row, qint64 column) override;
  float floatValueAtRowColumn(qint64 row, qint64 column) const override;
  void setDecimalValueForRowColumn(const kvp::Decimal& value, qint64 row, qint64 column) override;
  // Empty for a cell outside the matrix, never written, marked missing or last written as a float.
  std::optional<kvp::Decimal> decimalValueAtRowColumn(qint64 row, qint64 column) const override;
  void setValueMissingForRowColumn(qint64 row, qint64 column) override;
  // A cell outside the matrix is not reported as missing.
  bool isValueMissingAtRowColumn(qint64 row, qint64 column) const override;
  void setFirstColumnIsStartValue(bool flag) override { m_firstIsStart = flag; }
  void setLastColumnIsEndValue(bool flag) override { m_lastIsEnd = flag; }
  // Turning this on does not clear bounds stored earlier; it only makes the two setters below
  // ignore new ones.
  void setUseAutoMinMaxValues(bool flag) override { m_autoMinMax = flag; }
  void setMaxValueToDisplay(double value) override;
  void setMinValueToDisplay(double value) override;
  void setValuesLineLabel(const QString& text) override { m_valuesLabel = text; }
  void setColumnsLineLabel(const QString& text) override { m_columnsLabel = text; }
  void setChartTitle(const QString& text) override { m_title = text; }
  void setChartSubtitle(const QString& text) override { m_subtitle = text; }
  void setRowLabelStringAtIndex(const QString& text, qint64 row) override;
  void setColumnLabelStringAtIndex(const QString& text, qint64 column) override;
  void setColorForRow(const KvColor& color, qint64 row) override;

  bool firstColumnIsStartValue() const { return m_firstIsStart; }
  bool lastColumnIsEndValue() const { return m_lastIsEnd; }
  bool useAutoMinMaxValues() const { return m_autoMinMax; }
  // Empty until a bound has been set while automatic bounds were off.
  std::optional<double> maxValueToDisplay() const { return m_max; }
  std::optional<double> minValueToDisplay() const { return m_min; }
  const QString& valuesLineLabel() const { return m_valuesLabel; }
  const QString& columnsLineLabel() const { return m_columnsLabel; }
  const QString& chartTitle() const { return m_title; }
  const QString& chartSubtitle() const { return m_subtitle; }
  // An index outside the list gives an empty string, as QList::value does.
  QString rowLabel(qint64 row) const { return m_rowLabels.value(row); }
  QString columnLabel(qint64 column) const { return m_columnLabels.value(column); }
  // Empty when no colour was set for the row, so the caller can choose its own.
  std::optional<KvColor> rowColor(qint64 row) const;

 private:
  qint64 m_rows = 0;
  qint64 m_columns = 0;
  QList<QList<float>> m_values;                          // by row
  // An empty element marks a cell that has no exact value.
  QList<QList<std::optional<kvp::Decimal>>> m_decimals;  // by row, beside m_values
  QList<QList<bool>> m_missing;                          // by row, beside m_values
  QStringList m_rowLabels;
  QStringList m_columnLabels;
  // Holds only rows that were given a colour; setRows removes the entries of rows that are gone.
  QHash<qint64, KvColor> m_colors;
  bool m_firstIsStart = false;
  bool m_lastIsEnd = false;
  // Off at first, so bounds are accepted until the flag is set.
  bool m_autoMinMax = false;
  std::optional<double> m_max;
  std::optional<double> m_min;
  QString m_valuesLabel;
  QString m_columnsLabel;
  QString m_title;
  QString m_subtitle;
};
