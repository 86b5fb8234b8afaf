#pragma once

#include <QtCore/QDateTime>
#include <QtCore/QList>

#include <memory>

class KvCDStock;
class QObject;

// One cached price chart of the stock manager: its stock (a chart of one stock) or its stocks
// (a chart of several, one row each in this order), the chart data source the GUI draws (made by
// the installed KvCStockChartFactory) and the period last asked for. The stocks belong to the
// database context; the data source is shared with whoever draws it. Main thread only.
class KvCStockChartDataSourceInfo {
 public:
  const QList<KvCDStock*>& stocks() const { return m_stocks; }
  void setStocks(const QList<KvCDStock*>& stocks) { m_stocks = stocks; }
  KvCDStock* stock() const { return m_stock; }
  void setStock(KvCDStock* stock) { m_stock = stock; }
  const std::shared_ptr<QObject>& chartDataSource() const { return m_chartDataSource; }
  void setChartDataSource(std::shared_ptr<QObject> dataSource) {
    m_chartDataSource = std::move(dataSource);
  }
  QDateTime chartStartDate() const { return m_chartStartDate; }
  void setChartStartDate(const QDateTime& date) { m_chartStartDate = date; }
  QDateTime chartEndDate() const { return m_chartEndDate; }
  void setChartEndDate(const QDateTime& date) { m_chartEndDate = date; }

 private:
  QList<KvCDStock*> m_stocks;
  KvCDStock* m_stock = nullptr;  // not owned
  std::shared_ptr<QObject> m_chartDataSource;
  QDateTime m_chartStartDate;
  QDateTime m_chartEndDate;
};
