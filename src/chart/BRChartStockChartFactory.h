#pragma once

#include "KvCStockChartFactory.h"

// The stock depot's charts on the chart library: every data source it makes is a
// BRChartDataSource (the object the GUI draws, found again with qobject_cast), and each
// operation calls the data source's own. Anything else handed in is ignored. Main thread only.
class BRChartStockChartFactory : public KvCStockChartFactory {
 public:
  std::shared_ptr<QObject> newChartDataSourceWithRowsColumnsDataType(quint64 rows, quint64 columns,
                                                                     qint32 dataType) override;
  void setRows(QObject* dataSource, quint64 rows) override;
  void setColumns(QObject* dataSource, quint64 columns) override;
  void setFloatValueForRowColumn(QObject* dataSource, float value, quint64 row,
                                 quint64 column) override;
  void setValueMissingForRowColumn(QObject* dataSource, quint64 row, quint64 column) override;
  void setColorForRow(QObject* dataSource, const QColor& color, quint64 row) override;
  void setRowLabelStringAtIndex(QObject* dataSource, const QString& label, quint64 row) override;
  void setColumnLabelStringAtIndex(QObject* dataSource, const QString& label,
                                   quint64 column) override;
  void setNumberFormatter(QObject* dataSource,
                          std::shared_ptr<kvp::NumberFormatter> formatter) override;
  void setChartTitle(QObject* dataSource, const QString& title) override;
  void setValuesLineLabel(QObject* dataSource, const QString& label) override;
  void setColumnsLineLabel(QObject* dataSource, const QString& label) override;
  void setUseAutoMinMaxValues(QObject* dataSource, bool use) override;
  void setFirstColumnIsStartValue(QObject* dataSource, bool is) override;
  void setLastColumnIsEndValue(QObject* dataSource, bool is) override;
};
