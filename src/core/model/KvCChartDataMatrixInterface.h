#pragma once

#include "Decimal.h"

#include <QtCore/QString>

#include <functional>
#include <memory>
#include <optional>

class KvColor;

// The chart data the analysers fill: a rows × columns matrix of float values with the texts and
// colours a chart view draws. The chart subsystem implements it over its data source and the
// application installs its factory; without one the analysers keep a plain matrix.
class KvCChartDataMatrixInterface {
 public:
  // A new matrix of zeros (data type 0: 32-bit float values).
  using Factory =
      std::function<std::unique_ptr<KvCChartDataMatrixInterface>(qint64 rows, qint64 columns)>;

  virtual ~KvCChartDataMatrixInterface() = default;

  // Resizing keeps the values of the cells that remain; new row labels are empty.
  virtual void setRows(qint64 rows) = 0;
  virtual void setColumns(qint64 columns) = 0;
  virtual qint64 rows() const = 0;
  virtual qint64 columns() const = 0;
  virtual void setFloatValueForRowColumn(float value, qint64 row, qint64 column) = 0;
  virtual float floatValueAtRowColumn(qint64 row, qint64 column) const = 0;
  // The amount the analyser computed, kept beside the float that is drawn: a float holds the
  // cents only up to some 170,000, and what a chart writes as text (the value range its scale
  // labels come from) is taken from the exact amount. Sets the cell's float as well; a float set
  // later replaces both.
  virtual void setDecimalValueForRowColumn(const kvp::Decimal& value, qint64 row,
                                           qint64 column) = 0;
  // None when the cell holds only a float.
  virtual std::optional<kvp::Decimal> decimalValueAtRowColumn(qint64 row, qint64 column) const = 0;
  // A cell without a value (an amount that could not be converted): a chart draws nothing there,
  // where a zero would read as an exact balance of nothing, and leaves it out of the automatic
  // range. A value set later fills the cell again.
  virtual void setValueMissingForRowColumn(qint64 row, qint64 column) = 0;
  virtual bool isValueMissingAtRowColumn(qint64 row, qint64 column) const = 0;
  // The first / last column holds a value outside the periods, left out of the automatic range.
  virtual void setFirstColumnIsStartValue(bool flag) = 0;
  virtual void setLastColumnIsEndValue(bool flag) = 0;
  virtual void setUseAutoMinMaxValues(bool flag) = 0;
  // Kept only while the automatic range is off.
  virtual void setMaxValueToDisplay(double value) = 0;
  virtual void setMinValueToDisplay(double value) = 0;
  virtual void setValuesLineLabel(const QString& text) = 0;
  virtual void setColumnsLineLabel(const QString& text) = 0;
  virtual void setChartTitle(const QString& text) = 0;
  virtual void setChartSubtitle(const QString& text) = 0;
  virtual void setRowLabelStringAtIndex(const QString& text, qint64 row) = 0;
  virtual void setColumnLabelStringAtIndex(const QString& text, qint64 column) = 0;
  virtual void setColorForRow(const KvColor& color, qint64 row) = 0;
};
