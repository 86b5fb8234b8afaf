#include "KvCStockManager.h"

#include "KvCDStock.h"
#include "KvCDStockEntry.h"
#include "KvCQuoteService.h"
#include "KvCStockDataSourceYahoo.h"
#include "KvHelper.h"

#include "Decimal.h"
#include "Localization.h"
#include "ManagedObjectContext.h"

#include <QtCore/QHash>
#include <QtCore/QTimer>
#include <QtNetwork/QNetworkAccessManager>

namespace {

const QString kRecentKind = QStringLiteral("StockDataSourceType_RecentData");
const QString kHistoryKind = QStringLiteral("StockDataSourceType_HistoricalData");

kvp::Decimal rowValue(const QVariantMap& row, const QString& key) {
  const QVariant value = row.value(key);
  return value.isValid() ? value.value<kvp::Decimal>() : kvp::Decimal::notANumber();
}

}  // namespace

// ---- Schedule.

void KvCStockManager::setRefreshIntervals(std::chrono::milliseconds afterOpening, std::chrono::milliseconds period) {
  m_afterOpening = afterOpening;
  m_period = period;
}

void KvCStockManager::scheduleRefresh() {
  if (!m_openRefresh) {
    m_openRefresh = std::make_unique<QTimer>();
    m_openRefresh->setSingleShot(true);
    QObject::connect(m_openRefresh.get(), &QTimer::timeout, m_openRefresh.get(), [this] { refreshStocksOnOpenDatabase(); });
  }
  m_openRefresh->start(m_afterOpening);
  if (!m_stockAutoUpdateTimer) {
    m_stockAutoUpdateTimer = std::make_unique<QTimer>();
    QObject::connect(m_stockAutoUpdateTimer.get(), &QTimer::timeout, m_stockAutoUpdateTimer.get(),
                     [this] { refreshAllStocksRecentDataFromDataSource(); });
    m_stockAutoUpdateTimer->start(m_period);
  }
}

void KvCStockManager::stopRefreshing() {
  m_openRefresh.reset();
  m_stockAutoUpdateTimer.reset();
  m_queue.clear();
  // Cancelled sources never call back, so nothing touches the context after it goes.
  for (const std::unique_ptr<KvCStockDataSource>& source : m_loadingDataSources) {
    source->cancelLoading();
    source->setDelegate(nullptr);
  }
  m_loadingDataSources.clear();
}

// ---- Data sources.

std::unique_ptr<KvCStockDataSource> KvCStockManager::dataSourceObjectForStock(KvCDStock* stock) {
  if (!stock || stock->datasource() != 1) return nullptr;
  if (!m_network) m_network = std::make_unique<QNetworkAccessManager>();
  return std::make_unique<KvCStockDataSourceYahoo>(stock, m_network.get());
}

bool KvCStockManager::dataSourceIsSyncableOfStock(KvCDStock* stock) {
  // Without a quote service address nothing can be requested, refreshed or offered for reload.
  if (!KvCQuoteService::baseURL().isValid()) return false;
  const std::unique_ptr<KvCStockDataSource> source = dataSourceObjectForStock(stock);
  return source && source->isOnlineDataSource();
}

QString KvCStockManager::dataSourceNameForStock(KvCDStock* stock) {
  if (const std::unique_ptr<KvCStockDataSource> source = dataSourceObjectForStock(stock))
    return source->dataSourceName();
  return kvp::Localization::localizedStringOrEmpty(QStringLiteral("_STOCK_DATASOURCE_MANUAL"),
                                                   QStringLiteral("KvCoreLocalizable"));
}

KvCStockDataSource* KvCStockManager::activeDataSourceForStock(const KvCDStock* stock) const {
  if (!stock) return nullptr;
  for (const std::unique_ptr<KvCStockDataSource>& source : m_loadingDataSources)
    if (source->stock() == stock) return source.get();
  return nullptr;
}

bool KvCStockManager::isLoadingStock(const KvCDStock* stock) const { return activeDataSourceForStock(stock); }

// ---- Refreshing.

void KvCStockManager::refreshStocksOnOpenDatabase() {
  const QDateTime now = KvHelper::actual_Kv_date();
  for (KvCDStock* stock : allActiveStocks()) {
    if (!dataSourceIsSyncableOfStock(stock) || stock->symbol().isEmpty()) continue;
    const QDateTime updated = stock->last_update();
    const QDateTime due = updated.isValid() ? KvHelper::helper()->addMinutesToDate(30, updated)
                                            : QDateTime(QDate(1970, 1, 1), QTime(0, 0), Qt::UTC);
    if (due >= now) continue;
    refreshRecentStockDataFromDataSource(stock);
    refreshHistoricalStockDataFromDataSourceStartDateEndDate(stock, m_cachedChartIntervallStartDate,
                                                             m_cachedChartIntervallEndDate);
  }
}

void KvCStockManager::refreshAllStocksRecentDataFromDataSource() {
  for (KvCDStock* stock : allActiveStocks())
    if (dataSourceIsSyncableOfStock(stock) && !stock->symbol().isEmpty()) refreshRecentStockDataFromDataSource(stock);
}

void KvCStockManager::refreshRecentStockDataFromDataSource(KvCDStock* stock) {
  if (!stock || !dataSourceIsSyncableOfStock(stock) || stock->symbol().isEmpty()) return;
  for (const std::unique_ptr<KvCStockDataSource>& source : m_loadingDataSources)
    if (source->stock() == stock && source->userData().toString() == kRecentKind) return;
  std::unique_ptr<KvCStockDataSource> source = dataSourceObjectForStock(stock);
  if (!source) return;
  source->setUserData(kRecentKind);
  source->setDelegate(this);
  KvCStockDataSource* started = source.get();
  m_loadingDataSources.push_back(std::move(source));
  started->getRecentData();
}

void KvCStockManager::refreshHistoricalStockDataFromDataSourceStartDateEndDate(KvCDStock* stock,
                                                                              const QDateTime& start,
                                                                              const QDateTime& end) {
  if (!stock || stock->symbol().isEmpty() || !start.isValid() || !end.isValid() || end < start) return;
  if (!dataSourceIsSyncableOfStock(stock)) return;
  // Widened by the period's own length and 2 days on both sides, so that moving the chart
  // period back and forth mostly works from the stored entries.
  const qint64 margin = (KvHelper::helper()->getDaysBeetweenDate1AndDate2(start, end) + 2) * 86400;
  const QDateTime from = start.addSecs(-margin);
  const QDateTime to = std::min(end.addSecs(margin), KvHelper::actual_Kv_date());
  if (activeDataSourceForStock(stock)) {
    m_queue.append({stock, from, to});
    return;
  }
  std::unique_ptr<KvCStockDataSource> source = dataSourceObjectForStock(stock);
  if (!source) return;
  source->setUserData(kHistoryKind);
  source->setDelegate(this);
  KvCStockDataSource* started = source.get();
  m_loadingDataSources.push_back(std::move(source));
  started->getDataFromTo(from, to);
  // A source that sent nothing (no symbol) will never call back.
  if (!started->isLoading()) {
    std::erase_if(m_loadingDataSources, [started](const auto& s) { return s.get() == started; });
  }
}

void KvCStockManager::dataSourceFinishedLoadingDataForStockResultDictError(KvCStockDataSource* dataSource,
                                                                          KvCDStock* stock,
                                                                          const QVariantMap& resultDict,
                                                                          const KvErrorPtr& /*error*/) {
  // The error went to the error log when it was made; a failed download changes nothing.
  std::unique_ptr<KvCStockDataSource> finished;
  for (auto it = m_loadingDataSources.begin(); it != m_loadingDataSources.end(); ++it) {
    if (it->get() == dataSource) {
      finished = std::move(*it);
      m_loadingDataSources.erase(it);
      break;
    }
  }
  if (!finished) return;
  finished->setDelegate(nullptr);
  if (!stock || stock->isDeleted()) return;
  if (finished->userData().toString() == kHistoryKind) {
    if (!resultDict.value(KvCStockDataSource::kResultData).toList().isEmpty()) {
      importStockDataFromResultDictForStock(resultDict, stock);
      guiUpdateStockKeyPath(stock, QStringLiteral("stock_entries"));
    }
  } else {
    recalculateValueOfStockShareForStock(stock);
    recalculateProfitLossValueForStock(stock);
    guiUpdateStockKeyPath(stock, QString());
  }
  for (qsizetype i = 0; i < m_queue.size(); ++i) {
    if (m_queue[i].stock != stock) continue;
    const QueuedRequest next = m_queue.takeAt(i);
    refreshHistoricalStockDataFromDataSourceStartDateEndDate(next.stock, next.start, next.end);
    break;
  }
}

void KvCStockManager::importStockDataFromResultDictForStock(const QVariantMap& resultDict, KvCDStock* stock) {
  const QDateTime start = resultDict.value(KvCStockDataSource::kResultStartDate).toDateTime();
  const QDateTime end = resultDict.value(KvCStockDataSource::kResultEndDate).toDateTime();
  const QVariant data = resultDict.value(KvCStockDataSource::kResultData);
  if (!stock || !stock->managedObjectContext() || !start.isValid() || !end.isValid() || !data.isValid()) return;
  KvHelper* helper = KvHelper::helper();
  // Every entry of the stock by day, not only those of the period: an import never makes a
  // second entry for a day (and finds it in constant time).
  QHash<QDate, KvCDStockEntry*> byDay;
  for (KvCDStockEntry* entry : stock->stock_entries())
    if (entry->date().isValid()) byDay.insert(entry->date().toUTC().date(), entry);
  QDateTime earliest;
  QDateTime latest;
  for (const QVariant& item : data.toList()) {
    const QVariantMap row = item.toMap();
    const QDateTime date = row.value(KvCStockDataSource::kDataDate).toDateTime();
    const kvp::Decimal open = rowValue(row, KvCStockDataSource::kDataOpen);
    const kvp::Decimal close = rowValue(row, KvCStockDataSource::kDataClose);
    if (!date.isValid() || open.isNaN() || close.isNaN()) continue;
    const QDateTime midday = helper->getMiddayTimeOfDay(date);
    KvCDStockEntry*& entry = byDay[midday.toUTC().date()];
    if (!entry) entry = KvCDStockEntry::insertNewObjectInContext(stock->managedObjectContext());
    if (!entry) continue;
    if (entry->stock() != stock) entry->setStock(stock);
    entry->setDate(midday);
    entry->setOpen_amount(open);
    entry->setClose_amount(close);
    entry->setVolume(rowValue(row, KvCStockDataSource::kDataVolume));
    entry->setLow_amount(rowValue(row, KvCStockDataSource::kDataLow));
    entry->setHigh_amount(rowValue(row, KvCStockDataSource::kDataHigh));
    entry->setAdj_close_amount(rowValue(row, KvCStockDataSource::kDataAdjClose));
    if (!earliest.isValid() || midday < earliest) earliest = midday;
    if (!latest.isValid() || midday > latest) latest = midday;
  }
  if (!earliest.isValid()) return;
  if (!stock->data_start_date().isValid() || stock->data_start_date() > earliest) stock->setData_start_date(earliest);
  const QDateTime endOfLatest = helper->getLastDayTimeOfDay(latest);
  if (!stock->data_end_date().isValid() || stock->data_end_date() < endOfLatest) stock->setData_end_date(endOfLatest);
}
