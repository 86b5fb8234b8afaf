#pragma once

#include <QtCore/QDateTime>
#include <QtCore/QString>
#include <QtCore/QVariant>

class KvCDStock;
class KvCStockDataSourceDelegateProtocol;

// Fetches quotes of one stock from a quote provider: the latest quote of the day, written into
// the stock, and the daily price history between two dates, handed to the delegate. This base
// class is the source of prices kept by hand: it fetches nothing.
//
// Keys of the history result (KvCStockDataSourceDelegateProtocol): start and end date of the
// request and the rows, each row a map whose price keys are present only when the answer gave a
// number for them.
//
// Main thread only. Not copyable. The stock belongs to its context (the stock manager refuses to
// delete a stock while its source loads); the delegate is not owned.
class KvCStockDataSource {
 public:
  static const QString kResultStartDate;  // "KvCStockDSResult_StartDate"
  static const QString kResultEndDate;    // "KvCStockDSResult_EndDate"
  static const QString kResultData;       // "KvCStockDSResult_Data"
  static const QString kDataDate;         // "KvCStockDSResultData_Date"
  static const QString kDataClose;        // "KvCStockDSResultData_Close"
  static const QString kDataOpen;         // "KvCStockDSResultData_Open"
  static const QString kDataHigh;         // "KvCStockDSResultData_High"
  static const QString kDataLow;          // "KvCStockDSResultData_Low"
  static const QString kDataVolume;       // "KvCStockDSResultData_Volume"
  static const QString kDataAdjClose;     // "KvCStockDSResultData_AdjClose"

  explicit KvCStockDataSource(KvCDStock* stock);
  virtual ~KvCStockDataSource();
  KvCStockDataSource(const KvCStockDataSource&) = delete;
  KvCStockDataSource& operator=(const KvCStockDataSource&) = delete;

  virtual bool isOnlineDataSource() const { return false; }
  virtual bool isLoading() const { return false; }
  // Stops every running request; the delegate hears nothing of them.
  virtual void cancelLoading() {}
  virtual QString dataSourceName() const;
  // Start the requests; the base class fetches nothing and never calls the delegate.
  virtual void getRecentData() {}
  virtual void getDataFromTo(const QDateTime& start, const QDateTime& end);

  KvCDStock* stock() const { return m_stock; }
  KvCStockDataSourceDelegateProtocol* delegate() const { return m_delegate; }
  void setDelegate(KvCStockDataSourceDelegateProtocol* delegate) { m_delegate = delegate; }
  const QVariant& userData() const { return m_userData; }
  void setUserData(const QVariant& data) { m_userData = data; }
  QDateTime startDate() const { return m_startDate; }
  QDateTime endDate() const { return m_endDate; }

 protected:
  QDateTime m_startDate;
  QDateTime m_endDate;

 private:
  KvCDStock* m_stock;                                        // not owned
  KvCStockDataSourceDelegateProtocol* m_delegate = nullptr;  // not owned
  QVariant m_userData;
};
