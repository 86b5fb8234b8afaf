/*
 * Creates chart data sources behind the plain QObject type and forwards settings to them. A caller
 * receives a shared_ptr from the creating method and passes the raw pointer back with each later
 * call. The factory keeps no reference of its own, so the caller must hold the shared_ptr for as
 * long as it uses the pointer. The setters find the concrete type again through stockChart and do
 * nothing when that yields null.
 */
#include "BRChartStockChartFactory.h"

#include "BRChartDataSource.h"
#include "NumberFormatter.h"

namespace {

// qobject_cast gives null for a null pointer as well as for an object of another class, so the
// single test in each setter covers both cases.
BRChartDataSource* stockChart(QObject* dataSource) {
  return qobject_cast<BRChartDataSource*>(dataSource);
}

}  // namespace

// The result converts from a shared_ptr of the concrete class, whose deleter stays in place, so
// the full object is destroyed although callers see only QObject.
std::shared_ptr<QObject> BRChartStockChartFactory::newChartDataSourceWithRowsColumnsDataType(
    quint64 rows, quint64 columns, qint32 dataType) {
  return std::make_shared<BRChartDataSource>(rows, columns, dataType);
}

void BRChartStockChartFactory::setRows(QObject* dataSource, quint64 rows) {
  if (BRChartDataSource* c = stockChart(dataSource)) c->setRows(rows);
}

void BRChartStockChartFactory::setColumns(QObject* dataSource, quint64 columns) {
  if (BRChartDataSource* c = stockChart(dataSource)) c->setColumns(columns);
}

// Row and column have the same type, so swapping them would compile without a warning; the order
// is value, row, column on both sides.
void BRChartStockChartFactory::setFloatValueForRowColumn(QObject* dataSource, float value,
                                                         quint64 row, quint64 column) {
  if (BRChartDataSource* c = stockChart(dataSource))
    c->setFloatValueForRowColumn(value, row, column);
}

void BRChartStockChartFactory::setValueMissingForRowColumn(QObject* dataSource, quint64 row,
                                                           quint64 column) {
  if (BRChartDataSource* c = stockChart(dataSource)) c->setValueMissingForRowColumn(row, column);
}

void BRChartStockChartFactory::setColorForRow(QObject* dataSource, const QColor& color,
                                              quint64 row) {
  if (BRChartDataSource* c = stockChart(dataSource)) c->setColorCGForRow(color, row);
}

void BRChartStockChartFactory::setRowLabelStringAtIndex(QObject* dataSource, const QString& label,
                                                        quint64 row) {
  if (BRChartDataSource* c = stockChart(dataSource)) c->setRowLabelStringAtIndex(label, row);
}

void BRChartStockChartFactory::setColumnLabelStringAtIndex(QObject* dataSource,
                                                           const QString& label, quint64 column) {
  if (BRChartDataSource* c = stockChart(dataSource)) c->setColumnLabelStringAtIndex(label, column);
}

void BRChartStockChartFactory::setNumberFormatter(QObject* dataSource,
                                                  std::shared_ptr<kvp::NumberFormatter> formatter) {
  // The formatter is moved on only when the cast succeeds; otherwise the parameter gives up its
  // reference when the call ends.
  if (BRChartDataSource* c = stockChart(dataSource)) c->setNumberFormatter(std::move(formatter));
}

void BRChartStockChartFactory::setChartTitle(QObject* dataSource, const QString& title) {
  if (BRChartDataSource* c = stockChart(dataSource)) c->setChartTitle(title);
}

void BRChartStockChartFactory::setValuesLineLabel(QObject* dataSource, const QString& label) {
  if (BRChartDataSource* c = stockChart(dataSource)) c->setValuesLineLabel(label);
}

void BRChartStockChartFactory::setColumnsLineLabel(QObject* dataSource, const QString& label) {
  if (BRChartDataSource* c = stockChart(dataSource)) c->setColumnsLineLabel(label);
}

void BRChartStockChartFactory::setUseAutoMinMaxValues(QObject* dataSource, bool use) {
  if (BRChartDataSource* c = stockChart(dataSource)) c->setUseAutoMinMaxValues(use);
}

void BRChartStockChartFactory::setFirstColumnIsStartValue(QObject* dataSource, bool is) {
  if (BRChartDataSource* c = stockChart(dataSource)) c->setFirstColumnIsStartValue(is);
}

void BRChartStockChartFactory::setLastColumnIsEndValue(QObject* dataSource, bool is) {
  if (BRChartDataSource* c = stockChart(dataSource)) c->setLastColumnIsEndValue(is);
}
