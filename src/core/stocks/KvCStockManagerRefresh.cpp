/*
 * Downloads stock prices, stores them as daily entries and keeps the price charts filled from
 * them. Two timers or a chart request start a download; each running download is a data source
 * object owned by m_loadingDataSources, with the manager as its delegate. The finish callback
 * takes the source out of that list, imports history rows or recomputes the stock's values,
 * refreshes the cached charts and then starts one waiting request of the same stock from m_queue.
 * Charts are cached with their period, so one can be handed out before its prices arrive and be
 * filled by the callback later. Intervals have to be set before scheduleRefresh() starts the
 * timers.
 */
#include "KvCStockManager.h"

#include "KvCDStock.h"
#include "KvCDStockEntry.h"
#include "KvCDateFormatter.h"
#include "KvCNumberFormatter.h"
#include "KvCQuoteService.h"
#include "KvCStockChartDataSourceInfo.h"
#include "KvCStockChartFactory.h"
#include "KvCStockDataSourceYahoo.h"
#include "KvColor.h"
#include "KvHelper.h"

#include "Decimal.h"
#include "Localization.h"
#include "ManagedObjectContext.h"

#include <QtCore/QHash>
#include <QtCore/QTimer>
#include <QtGui/QColor>
#include <QtNetwork/QNetworkAccessManager>

#include <algorithm>

namespace {

// These two tags travel in a source's userData. The finish callback tells a history download from
// a recent one by them, and a second recent download of a stock is recognised the same way.
const QString kRecentKind = QStringLiteral("StockDataSourceType_RecentData");
const QString kHistoryKind = QStringLiteral("StockDataSourceType_HistoricalData");

// A missing key becomes NaN and not 0, so that importRows() can tell "no price" from a price of
// zero.
kvp::Decimal rowValue(const QVariantMap& row, const QString& key) {
  const QVariant value = row.value(key);
  return value.isValid() ? value.value<kvp::Decimal>() : kvp::Decimal::notANumber();
}

}  // namespace

// ---- Schedule.

void KvCStockManager::setRefreshIntervals(std::chrono::milliseconds afterOpening,
                                          std::chrono::milliseconds period) {
  // The values are only stored; running timers keep their old interval. The opening delay is read
  // at each scheduleRefresh(), the period only when the repeating timer is created, so a new
  // period takes effect after stopRefreshing() and another scheduleRefresh().
  m_afterOpening = afterOpening;
  m_period = period;
}

// May be called repeatedly: the single-shot timer starts its countdown afresh, while an existing
// repeating timer keeps its rhythm.
void KvCStockManager::scheduleRefresh() {
  if (!m_openRefresh) {
    m_openRefresh = std::make_unique<QTimer>();
    m_openRefresh->setSingleShot(true);
    // The timer is also the context object of its own connection, so destroying it removes the
    // lambda together with the captured this.
    QObject::connect(m_openRefresh.get(), &QTimer::timeout, m_openRefresh.get(),
                     [this] { refreshStocksOnOpenDatabase(); });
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
  // The timers go first so that no new download can start while the running ones are being
  // cancelled.
  m_openRefresh.reset();
  m_stockAutoUpdateTimer.reset();
  // Waiting requests refer to stocks, so they must not survive into a time when the context is
  // gone.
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
  // Only datasource value 1 has a downloader. Any other value gives null, which the callers take
  // as "cannot be synchronised".
  if (!stock || stock->datasource() != 1) return nullptr;
  // Created at the first need and then shared by all sources. They get a plain pointer, so
  // ownership stays with the manager.
  if (!m_network) m_network = std::make_unique<QNetworkAccessManager>();
  return std::make_unique<KvCStockDataSourceYahoo>(stock, m_network.get(), *m_transport);
}

// Assigns into the existing settings object and does not replace it, so references to it, such as
// the one passed to each new source, still refer to a live object.
void KvCStockManager::setTransportSettings(const KvCTransportSettings& settings) {
  *m_transport = settings;
}

bool KvCStockManager::dataSourceIsSyncableOfStock(KvCDStock* stock) {
  // Without a quote service address nothing can be requested, refreshed or offered for reload.
  if (!KvCQuoteService::baseURL().isValid()) return false;
  // A temporary source is built just to be asked and is destroyed on return; it never enters the
  // loading list and sends nothing.
  const std::unique_ptr<KvCStockDataSource> source = dataSourceObjectForStock(stock);
  return source && source->isOnlineDataSource();
}

QString KvCStockManager::dataSourceNameForStock(KvCDStock* stock) {
  if (const std::unique_ptr<KvCStockDataSource> source = dataSourceObjectForStock(stock))
    return source->dataSourceName();
  // Without a downloader the prices are entered by hand, so the localized name for manual data is
  // used.
  return kvp::Localization::localizedStringOrEmpty(QStringLiteral("_STOCK_DATASOURCE_MANUAL"),
                                                   QStringLiteral("KvCoreLocalizable"));
}

// Finds a running download of either kind, so a recent download also makes a new history request
// wait. The list keeps ownership, and the pointer is good only until that source is removed from
// the list.
KvCStockDataSource* KvCStockManager::activeDataSourceForStock(const KvCDStock* stock) const {
  if (!stock) return nullptr;
  for (const std::unique_ptr<KvCStockDataSource>& source : m_loadingDataSources)
    if (source->stock() == stock) return source.get();
  return nullptr;
}

bool KvCStockManager::isLoadingStock(const KvCDStock* stock) const {
  return activeDataSourceForStock(stock);
}

// ---- Refreshing.

void KvCStockManager::refreshStocksOnOpenDatabase() {
  const QDateTime now = KvHelper::actual_Kv_date();
  for (KvCDStock* stock : allActiveStocks()) {
    if (!dataSourceIsSyncableOfStock(stock) || stock->symbol().isEmpty()) continue;
    const QDateTime updated = stock->last_update();
    // A stock is due 30 minutes after its last update: updated at 10:00, it is skipped up to and
    // including 10:30 and refreshed after that. A stock never updated gets a date in 1970 and is
    // therefore due at once.
    const QDateTime due = updated.isValid() ? KvHelper::helper()->addMinutesToDate(30, updated)
                                            : QDateTime(QDate(1970, 1, 1), QTime(0, 0), Qt::UTC);
    if (due >= now) continue;
    // The recent request goes first. While it is still loading, the history request finds the
    // stock busy and goes to the queue, to be started by the finish callback. If no valid chart
    // period has been cached, the history request returns without doing anything.
    refreshRecentStockDataFromDataSource(stock);
    refreshHistoricalStockDataFromDataSourceStartDateEndDate(stock, m_cachedChartIntervallStartDate,
                                                             m_cachedChartIntervallEndDate);
  }
}

// Unlike the refresh after opening, this one does not look at last_update: the timer's period
// alone sets the pace.
void KvCStockManager::refreshAllStocksRecentDataFromDataSource() {
  for (KvCDStock* stock : allActiveStocks())
    if (dataSourceIsSyncableOfStock(stock) && !stock->symbol().isEmpty())
      refreshRecentStockDataFromDataSource(stock);
}

void KvCStockManager::refreshRecentStockDataFromDataSource(KvCDStock* stock) {
  if (!stock || !dataSourceIsSyncableOfStock(stock) || stock->symbol().isEmpty()) return;
  // A second recent request for the same stock is dropped, not queued, because the running one
  // brings the same data. A running history download does not block it, so both kinds can load
  // side by side.
  for (const std::unique_ptr<KvCStockDataSource>& source : m_loadingDataSources)
    if (source->stock() == stock && source->userData().toString() == kRecentKind) return;
  std::unique_ptr<KvCStockDataSource> source = dataSourceObjectForStock(stock);
  if (!source) return;
  source->setUserData(kRecentKind);
  source->setDelegate(this);
  KvCStockDataSource* started = source.get();
  // The source must be in the list before it starts, since the finish callback ignores sources it
  // does not find there. The plain pointer is taken beforehand because the move empties the
  // unique_ptr.
  m_loadingDataSources.push_back(std::move(source));
  started->getRecentData();
}

void KvCStockManager::refreshHistoricalStockDataFromDataSourceStartDateEndDate(
    KvCDStock* stock, const QDateTime& start, const QDateTime& end) {
  if (!stock || stock->symbol().isEmpty() || !start.isValid() || !end.isValid() || end < start)
    return;
  if (!dataSourceIsSyncableOfStock(stock)) return;
  // Widened by the period's own length and 2 days on both sides, so that moving the chart
  // period back and forth mostly works from the stored entries.
  const qint64 margin = (KvHelper::helper()->getDaysBeetweenDate1AndDate2(start, end) + 2) * 86400;
  // Example: for 1 to 31 March, with 30 days between, the margin is 32 days or 2,764,800 seconds.
  // In a year without a leap day the request then runs from 28 January to 2 May, or to the present
  // moment if that is earlier.
  const QDateTime from = start.addSecs(-margin);
  const QDateTime to = std::min(end.addSecs(margin), KvHelper::actual_Kv_date());
  // One history download per stock at a time: while any download of the stock runs, the request
  // waits in the queue.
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

void KvCStockManager::dataSourceFinishedLoadingDataForStockResultDictError(
    KvCStockDataSource* dataSource, KvCDStock* stock, const QVariantMap& resultDict,
    const KvErrorPtr& /*error*/) {
  // The error went to the error log when it was made; a failed download changes nothing.
  std::unique_ptr<KvCStockDataSource> finished;
  for (auto it = m_loadingDataSources.begin(); it != m_loadingDataSources.end(); ++it) {
    if (it->get() == dataSource) {
      // Moving the source out keeps it alive while its userData is read below. It also makes the
      // stock count as idle again; otherwise the queued request at the end would find this
      // finished source and go back to waiting.
      finished = std::move(*it);
      m_loadingDataSources.erase(it);
      break;
    }
  }
  // A source that is no longer in the list, for instance after stopRefreshing(), has no say any
  // more.
  if (!finished) return;
  finished->setDelegate(nullptr);
  if (!stock || stock->isDeleted()) return;
  if (finished->userData().toString() == kHistoryKind) {
    // An empty list stands for a failed download as well as for a period without prices; the
    // stored entries stay as they are in both cases.
    if (!resultDict.value(KvCStockDataSource::kResultData).toList().isEmpty()) {
      importStockDataFromResultDictForStock(resultDict, stock);
      guiUpdateStockKeyPath(stock, QStringLiteral("stock_entries"));
    } else {
      // A chart that waited for this history shows the stored prices instead.
      refillCachedChartsOfStock(stock);
    }
  } else {
    // For recent data the result dictionary is not read here; only the values derived from the
    // stock are computed again.
    recalculateValueOfStockShareForStock(stock);
    recalculateProfitLossValueForStock(stock);
    guiUpdateStockKeyPath(stock, QString());
  }
  // Starts the oldest waiting request of this stock and leaves the others for the next callback.
  // The loop has to end after the call, because both takeAt() and the call itself may change the
  // queue. If another download of the stock is still running, the request is appended again.
  for (qsizetype i = 0; i < m_queue.size(); ++i) {
    if (m_queue[i].stock != stock) continue;
    const QueuedRequest next = m_queue.takeAt(i);
    refreshHistoricalStockDataFromDataSourceStartDateEndDate(next.stock, next.start, next.end);
    break;
  }
}

void KvCStockManager::importStockDataFromResultDictForStock(const QVariantMap& resultDict,
                                                            KvCDStock* stock) {
  const QDateTime start = resultDict.value(KvCStockDataSource::kResultStartDate).toDateTime();
  const QDateTime end = resultDict.value(KvCStockDataSource::kResultEndDate).toDateTime();
  const QVariant data = resultDict.value(KvCStockDataSource::kResultData);
  // Both dates must be valid for the result to be accepted, but the stored data range is taken
  // from the rows that really arrived, not from these dates.
  if (!stock || !stock->managedObjectContext() || !start.isValid() || !end.isValid() ||
      !data.isValid())
    return;
  importRows(data.toList(), stock);
  if (!data.toList().isEmpty()) refillCachedChartsOfStock(stock);
}

void KvCStockManager::importRows(const QVariantList& rows, KvCDStock* stock) {
  KvHelper* helper = KvHelper::helper();
  // Every entry of the stock by day, not only those of the period: an import never makes a
  // second entry for a day (and finds it in constant time).
  QHash<QDate, KvCDStockEntry*> byDay;
  // The key is the UTC day, the same as for the rows below and for the chart columns. Mixing in
  // local days would put a price on the neighbouring day.
  for (KvCDStockEntry* entry : stock->stock_entries())
    if (entry->date().isValid()) byDay.insert(entry->date().toUTC().date(), entry);
  QDateTime earliest;
  QDateTime latest;
  for (const QVariant& item : rows) {
    const QVariantMap row = item.toMap();
    const QDateTime date = row.value(KvCStockDataSource::kDataDate).toDateTime();
    const kvp::Decimal open = rowValue(row, KvCStockDataSource::kDataOpen);
    const kvp::Decimal close = rowValue(row, KvCStockDataSource::kDataClose);
    // Open and close are required. A row lacking either is skipped whole, while a missing volume,
    // low, high or adjusted close is stored as NaN.
    if (!date.isValid() || open.isNaN() || close.isNaN()) continue;
    const QDateTime midday = helper->getMiddayTimeOfDay(date);
    // A reference into the hash: an unknown day gets a null slot, and the new entry assigned below
    // lands in the hash itself. A second row for the same day then overwrites that entry instead
    // of adding another.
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
  // No row was accepted, so the recorded range must stay as it was.
  if (!earliest.isValid()) return;
  // The range only grows. With 1 to 28 February stored and rows from 15 January to 10 February,
  // the start moves to 15 January and the end stays. requestHistoryForChart() relies on this range
  // to decide what is still to be downloaded.
  if (!stock->data_start_date().isValid() || stock->data_start_date() > earliest)
    stock->setData_start_date(earliest);
  const QDateTime endOfLatest = helper->getLastDayTimeOfDay(latest);
  if (!stock->data_end_date().isValid() || stock->data_end_date() < endOfLatest)
    stock->setData_end_date(endOfLatest);
}

// ---- Price charts.

std::shared_ptr<QObject> KvCStockManager::newStockChartDataSource(quint64 rows) {
  if (!m_charts) return nullptr;
  // The single column is only a beginning; the update methods set the real number before they fill
  // the cells.
  std::shared_ptr<QObject> source = m_charts->newChartDataSourceWithRowsColumnsDataType(rows, 1, 0);
  QObject* ds = source.get();
  // The formatter is a process-wide singleton: shared without ownership.
  m_charts->setNumberFormatter(
      ds, std::shared_ptr<kvp::NumberFormatter>(std::shared_ptr<kvp::NumberFormatter>(),
                                                KvCNumberFormatter::standardNumberFormatter()));
  const QString table = QStringLiteral("KvCoreLocalizable");
  m_charts->setChartTitle(
      ds, kvp::Localization::localizedStringOrEmpty(QStringLiteral("_STOCK_CHART"), table));
  m_charts->setUseAutoMinMaxValues(ds, true);
  m_charts->setValuesLineLabel(
      ds, kvp::Localization::localizedStringOrEmpty(QStringLiteral("_STOCK_RATE"), table));
  m_charts->setColumnsLineLabel(
      ds, kvp::Localization::localizedStringOrEmpty(QStringLiteral("_DATE"), table));
  // Matches the layout made by fillChartRow(): column 0 holds the value from before the period,
  // and the last column lies one day after its end.
  m_charts->setFirstColumnIsStartValue(ds, true);
  m_charts->setLastColumnIsEndValue(ds, true);
  return source;
}

// Returns true if a download was asked for, so that the caller may leave the filling to the finish
// callback, and false if the stored entries have to do.
bool KvCStockManager::requestHistoryForChart(KvCDStock* stock, const QDateTime& start,
                                             const QDateTime& end) {
  // A stock that cannot download (kept by hand, no symbol, no quote service) would wait forever.
  if (stock->datasource() == 0 || stock->symbol().isEmpty() || !dataSourceIsSyncableOfStock(stock))
    return false;
  const QDateTime dataStart = stock->data_start_date();
  const QDateTime dataEnd = stock->data_end_date();
  if (!dataStart.isValid() || !dataEnd.isValid()) {
    refreshHistoricalStockDataFromDataSourceStartDateEndDate(stock, start, end);
    return true;
  }
  const QDateTime now = KvHelper::actual_Kv_date();
  KvHelper* helper = KvHelper::helper();
  // Backward means that the chart starts at or before the stored range, forward that it ends at or
  // after it. An end of today or later does not count as forward, since fillChartRow() draws those
  // days from the last known rate.
  const bool backward = start <= dataStart;
  const bool forward = end >= dataEnd && !helper->sameDateDate2(end, now) && end <= now;
  if (!backward && !forward) return false;
  // Only the lacking side is requested. With 1 to 28 February stored and 20 March as today, a
  // chart from 10 February to 10 March asks for 28 February to 10 March, and one from 1 January to
  // 15 February asks for 1 January to 1 February. If both sides are lacking, the whole chart
  // period is requested.
  refreshHistoricalStockDataFromDataSourceStartDateEndDate(stock, backward ? start : dataEnd,
                                                           forward ? end : dataStart);
  return true;
}

std::shared_ptr<QObject> KvCStockManager::chartDataSourceForStockStartDateEndDate(
    KvCDStock* stock, const QDateTime& start, const QDateTime& end) {
  if (!stock || !start.isValid() || !end.isValid() || end <= start || !m_charts) return nullptr;
  KvCStockChartDataSourceInfo* info = existingChartDataSourceInfoForStock(stock);
  if (!info) {
    auto made = std::make_unique<KvCStockChartDataSourceInfo>();
    made->setStock(stock);
    made->setChartDataSource(newStockChartDataSource(1));
    // The colour is read once, when the chart is made. A cached chart keeps it until it is
    // deleted, whereas a chart of several stocks gets its colours at every update.
    if (const std::optional<KvColor> color = stock->colorObject())
      m_charts->setColorForRow(made->chartDataSource().get(), color->systemColor(), 0);
    info = made.get();
    m_chartDataSources.push_back(std::move(made));
  }
  // The period must be stored before the download is requested, because the finish callback
  // refills the chart with the dates found here.
  info->setChartStartDate(start);
  info->setChartEndDate(end);
  // The chart is returned as it stands, new or still showing its previous period, and is filled
  // when the download ends.
  if (requestHistoryForChart(stock, start, end)) return info->chartDataSource();
  updateChartDataSourceForStockWithDataBetweenStartDateAndEndDate(info->chartDataSource().get(),
                                                                  stock, start, end);
  return info->chartDataSource();
}

std::shared_ptr<QObject> KvCStockManager::chartDataSourceForStocksStartDateEndDate(
    const QList<KvCDStock*>& stocks, const QDateTime& start, const QDateTime& end) {
  if (stocks.isEmpty() || stocks.contains(nullptr) || !start.isValid() || !end.isValid() ||
      end <= start || !m_charts)
    return nullptr;
  KvCStockChartDataSourceInfo* info = existingChartDataSourceInfoForStocks(stocks);
  if (!info) {
    auto made = std::make_unique<KvCStockChartDataSourceInfo>();
    made->setStocks(stocks);
    made->setChartDataSource(newStockChartDataSource(quint64(stocks.size())));
    info = made.get();
    m_chartDataSources.push_back(std::move(made));
  }
  info->setChartStartDate(start);
  info->setChartEndDate(end);
  // The results are ignored on purpose: the chart is filled at once with what is stored, so that
  // one slow stock does not hold back the others. Each finished history download refills it.
  for (KvCDStock* stock : stocks) requestHistoryForChart(stock, start, end);
  updateChartDataSourceForStocksWithDataBetweenStartDateAndEndDate(info->chartDataSource().get(),
                                                                   stocks, start, end);
  return info->chartDataSource();
}

void KvCStockManager::updateChartDataSourceForStockWithDataBetweenStartDateAndEndDate(
    QObject* dataSource, KvCDStock* stock, const QDateTime& start, const QDateTime& end) {
  if (!dataSource || !stock || !m_charts || !start.isValid() || !end.isValid() || end < start)
    return;
  const quint64 days = quint64(KvHelper::helper()->getDaysBeetweenDate1AndDate2(start, end));
  // Three more columns than days between: from 1 to 4 March there are 3 days between and 6
  // columns, namely the value before the period, the four days, and 5 March.
  m_charts->setColumns(dataSource, days + 3);
  m_charts->setRows(dataSource, 1);
  fillChartRow(dataSource, 0, stock, start, end, days, true);
}

void KvCStockManager::updateChartDataSourceForStocksWithDataBetweenStartDateAndEndDate(
    QObject* dataSource, const QList<KvCDStock*>& stocks, const QDateTime& start,
    const QDateTime& end) {
  if (!dataSource || !m_charts || !start.isValid() || !end.isValid() || end < start) return;
  const quint64 days = quint64(KvHelper::helper()->getDaysBeetweenDate1AndDate2(start, end));
  m_charts->setColumns(dataSource, days + 3);
  m_charts->setRows(dataSource, quint64(stocks.size()));
  for (qsizetype r = 0; r < stocks.size(); ++r) {
    KvCDStock* stock = stocks[r];
    // The row number stays tied to the position in the list, so a null stock leaves its row
    // unfilled and does not shift the following ones.
    if (!stock) continue;
    const std::optional<KvColor> color = stock->colorObject();
    m_charts->setColorForRow(dataSource, color ? color->systemColor() : QColor(), quint64(r));
    m_charts->setRowLabelStringAtIndex(dataSource, stock->name(), quint64(r));
    // The rows share their columns, so the date labels are written with the first row only.
    fillChartRow(dataSource, quint64(r), stock, start, end, days, r == 0);
  }
}

// Walks the sorted entries and the day columns side by side, carrying the last value over days
// without an entry. A stock that is deleted or has no context contributes no entries, yet each of
// its cells is still set, to the latest rate or to a gap.
void KvCStockManager::fillChartRow(QObject* dataSource, quint64 row, KvCDStock* stock,
                                   const QDateTime& start, const QDateTime& end, quint64 days,
                                   bool labels) {
  KvHelper* helper = KvHelper::helper();
  const QDateTime now = KvHelper::actual_Kv_date();
  const QDate today = now.toUTC().date();
  const bool usable = !stock->isDeleted() && stock->managedObjectContext();
  // One walk over the stock's own entries: a fetch scans the price records of every stock, and a
  // folder chart fills one row per stock.
  QList<KvCDStockEntry*> entries;
  KvCDStockEntry* before = nullptr;
  if (usable) {
    // Exclusive upper bound, so that an entry at any time on the last day still belongs to the
    // period.
    const QDateTime periodEnd = helper->getFirstDayTimeOfNextDay(end);
    for (KvCDStockEntry* entry : stock->stock_entries()) {
      if (entry->isDeleted()) continue;
      const QDateTime date = entry->date();
      if (!date.isValid()) continue;
      if (date < start) {
        // Keeps the newest entry before the start; its close opens the chart in column 0.
        if (!before || before->date() < date) before = entry;
      } else if (date < periodEnd) {
        entries << entry;
      }
    }
    // The column loop moves through the entries only once and forwards, so it needs them in
    // ascending order.
    std::stable_sort(
        entries.begin(), entries.end(),
        [](const KvCDStockEntry* a, const KvCDStockEntry* b) { return a->date() < b->date(); });
  }
  const kvp::Decimal latest = stock->last_stock_rate();
  const std::optional<float> latestValue =
      latest.isNaN() ? std::nullopt : std::optional<float>(float(latest.toDouble()));

  // The value before the period.
  std::optional<float> carried;
  // A period lying wholly in the future has nothing but the latest rate to show.
  if (start >= now) {
    carried = latestValue;
  } else if (before) {
    const kvp::Decimal close = before->close_amount();
    if (!close.isNaN()) carried = float(close.toDouble());
  }
  // A day without a known price is a gap in the line: a 0 would draw a fall to nothing.
  auto setCell = [&](const std::optional<float>& value, quint64 column) {
    if (value)
      m_charts->setFloatValueForRowColumn(dataSource, *value, row, column);
    else
      m_charts->setValueMissingForRowColumn(dataSource, row, column);
  };
  setCell(carried, 0);

  KvCDateFormatter* formatter = labels ? KvCDateFormatter::standardDateFormatter() : nullptr;
  const QDate first = start.toUTC().date();
  qsizetype next = 0;
  // Example: start 1 March, 3 days between, a close of 9 before the period, closes of 10 on 1
  // March and 12 on 3 March, today 5 March with a rate of 13. Columns 0 to 5 become 9, 10, 10, 12,
  // 12, 13.
  for (quint64 column = 1; column <= days + 2; ++column) {
    const QDate dayOfColumn = first.addDays(qint64(column) - 1);
    // Two entries of one day do not arise; should they, the later one counts and neither
    // blocks the days after it.
    bool found = false;
    kvp::Decimal close;
    while (next < entries.size() && entries[next]->date().toUTC().date() <= dayOfColumn) {
      if (entries[next]->date().toUTC().date() == dayOfColumn) {
        found = true;
        close = entries[next]->close_amount();
      }
      ++next;
    }
    std::optional<float> value = carried;
    // An entry without a close makes a gap, and the gap is carried on until a later entry has a
    // price again.
    if (found) value = close.isNaN() ? std::nullopt : std::optional<float>(float(close.toDouble()));
    // From today on the latest rate replaces any stored entry; without such a rate these days are
    // gaps.
    if (dayOfColumn >= today) value = latestValue;
    carried = value;
    setCell(value, column);
    if (formatter) {
      // The first day is labelled with the start exactly as passed in, the later ones with
      // midnight UTC of their day. Column 0 gets no label here.
      const QDateTime d = column == 1 ? start : QDateTime(dayOfColumn, QTime(0, 0), Qt::UTC);
      m_charts->setColumnLabelStringAtIndex(dataSource, formatter->stringFromDate(d), column);
    }
  }
}

KvCStockChartDataSourceInfo* KvCStockManager::existingChartDataSourceInfoForStock(
    const KvCDStock* stock) const {
  if (!stock) return nullptr;
  for (const std::unique_ptr<KvCStockChartDataSourceInfo>& info : m_chartDataSources)
    if (info->stock() == stock) return info.get();
  return nullptr;
}

// Lists are compared with their order, so the same stocks in another order count as a different
// chart.
KvCStockChartDataSourceInfo* KvCStockManager::existingChartDataSourceInfoForStocks(
    const QList<KvCDStock*>& stocks) const {
  if (stocks.isEmpty()) return nullptr;
  for (const std::unique_ptr<KvCStockChartDataSourceInfo>& info : m_chartDataSources)
    if (info->stocks() == stocks) return info.get();
  return nullptr;
}

KvCStockChartDataSourceInfo* KvCStockManager::existingMultiStockChartDataSourceIncludingStock(
    const KvCDStock* stock) const {
  if (!stock) return nullptr;
  for (const std::unique_ptr<KvCStockChartDataSourceInfo>& info : m_chartDataSources)
    if (info->stocks().contains(stock)) return info.get();
  return nullptr;
}

// Whoever still holds a shared pointer to a chart keeps that object alive, but later downloads no
// longer refill it.
void KvCStockManager::deleteCachedChartDataSources() { m_chartDataSources.clear(); }

// Uses the period now stored with the chart, which may have changed since the download began. It
// calls the update methods directly and never asks for history, so a finished download cannot set
// off another through its own refill.
void KvCStockManager::refillCachedChartsOfStock(KvCDStock* stock) {
  if (KvCStockChartDataSourceInfo* info = existingChartDataSourceInfoForStock(stock)) {
    updateChartDataSourceForStockWithDataBetweenStartDateAndEndDate(
        info->chartDataSource().get(), stock, info->chartStartDate(), info->chartEndDate());
    guiUpdateChartDataSourceForStock(info->chartDataSource().get(), stock);
  }
  // Not an alternative to the case above: a stock can have its own chart and also be a row in a
  // chart of several stocks.
  if (KvCStockChartDataSourceInfo* info = existingMultiStockChartDataSourceIncludingStock(stock)) {
    updateChartDataSourceForStocksWithDataBetweenStartDateAndEndDate(
        info->chartDataSource().get(), info->stocks(), info->chartStartDate(),
        info->chartEndDate());
    guiUpdateChartDataSourceForStock(info->chartDataSource().get(), stock);
  }
}
