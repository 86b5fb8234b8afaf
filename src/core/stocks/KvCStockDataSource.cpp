/*
 * Defines the result keys shared by the stock data sources and the base source, which only has a
 * localized name and makes no request.
 */
#include "KvCStockDataSource.h"

#include "Localization.h"

// These are objects initialised at program start, so initialisers of globals in other source files
// must not rely on them being ready.
const QString KvCStockDataSource::kResultStartDate = QStringLiteral("KvCStockDSResult_StartDate");
const QString KvCStockDataSource::kResultEndDate = QStringLiteral("KvCStockDSResult_EndDate");
const QString KvCStockDataSource::kResultData = QStringLiteral("KvCStockDSResult_Data");
const QString KvCStockDataSource::kDataDate = QStringLiteral("KvCStockDSResultData_Date");
const QString KvCStockDataSource::kDataClose = QStringLiteral("KvCStockDSResultData_Close");
const QString KvCStockDataSource::kDataOpen = QStringLiteral("KvCStockDSResultData_Open");
const QString KvCStockDataSource::kDataHigh = QStringLiteral("KvCStockDSResultData_High");
const QString KvCStockDataSource::kDataLow = QStringLiteral("KvCStockDSResultData_Low");
const QString KvCStockDataSource::kDataVolume = QStringLiteral("KvCStockDSResultData_Volume");
const QString KvCStockDataSource::kDataAdjClose = QStringLiteral("KvCStockDSResultData_AdjClose");

KvCStockDataSource::KvCStockDataSource(KvCDStock* stock) : m_stock(stock) {}

KvCStockDataSource::~KvCStockDataSource() = default;

QString KvCStockDataSource::dataSourceName() const {
  return kvp::Localization::localizedStringOrEmpty(QStringLiteral("_STOCK_DATASOURCE_MANUAL"),
                                                   QStringLiteral("KvCoreLocalizable"));
}

// Leaves m_startDate and m_endDate unchanged and reports nothing, so a caller must not wait for
// the delegate after this call.
void KvCStockDataSource::getDataFromTo(const QDateTime& /*start*/, const QDateTime& /*end*/) {}
