#pragma once

#include <QtCore/QString>
#include <QtCore/QtGlobal>

#include <memory>

class QColor;
class QObject;

namespace kvp {
class NumberFormatter;
}

// Makes and fills the price charts of the stock depot. The chart library installs the real one,
// whose data sources are its own chart data source objects that the GUI draws; tests install a
// plain matrix. The core keeps a data source only as the QObject the factory made and hands it
// back to the operations of that same factory, so it never needs the chart library itself.
//
// Every operation ignores a null data source. Main thread only, like the charts.
class KvCStockChartFactory {
 public:
  virtual ~KvCStockChartFactory() = default;

  // A new data source of rows × columns zero values of `dataType` (0: 32-bit floats); never
  // null. Shared: the stock manager caches it and the GUI may keep drawing it.
  virtual std::shared_ptr<QObject> newChartDataSourceWithRowsColumnsDataType(quint64 rows,
                                                                             quint64 columns,
                                                                             qint32 dataType) = 0;
  // Resize, keeping the values of the cells that remain; labels are padded or cut.
  virtual void setRows(QObject* dataSource, quint64 rows) = 0;
  virtual void setColumns(QObject* dataSource, quint64 columns) = 0;
  virtual void setFloatValueForRowColumn(QObject* dataSource, float value, quint64 row,
                                         quint64 column) = 0;
  // A cell without a price (none known yet on that day): the row's line leaves it out rather
  // than dropping to 0, and so does the automatic range. A value set later fills it again.
  virtual void setValueMissingForRowColumn(QObject* dataSource, quint64 row, quint64 column) = 0;
  // The colour of a row's line; an invalid colour means none.
  virtual void setColorForRow(QObject* dataSource, const QColor& color, quint64 row) = 0;
  // The legend text of a row and the label of a column.
  virtual void setRowLabelStringAtIndex(QObject* dataSource, const QString& label, quint64 row) = 0;
  virtual void setColumnLabelStringAtIndex(QObject* dataSource, const QString& label,
                                           quint64 column) = 0;
  // The formatter of the value labels (shared with the caller).
  virtual void setNumberFormatter(QObject* dataSource,
                                  std::shared_ptr<kvp::NumberFormatter> formatter) = 0;
  virtual void setChartTitle(QObject* dataSource, const QString& title) = 0;
  // The texts of the value axis and of the column axis.
  virtual void setValuesLineLabel(QObject* dataSource, const QString& label) = 0;
  virtual void setColumnsLineLabel(QObject* dataSource, const QString& label) = 0;
  // True: the shown minimum and maximum are computed from the values.
  virtual void setUseAutoMinMaxValues(QObject* dataSource, bool use) = 0;
  // True: the first or last column holds a start or end value, left out of the automatic range.
  virtual void setFirstColumnIsStartValue(QObject* dataSource, bool is) = 0;
  virtual void setLastColumnIsEndValue(QObject* dataSource, bool is) = 0;
};
