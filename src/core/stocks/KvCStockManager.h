#pragma once

#include "Decimal.h"
#include "KvCControllerRegistry.h"
#include "KvCStockDataSourceDelegateProtocol.h"
#include "KvCStockManagerInterface.h"

#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

class KvCDStock;
class KvCDStockBuy;
class KvCDStockEntry;
class KvCDStockList;
class KvCDStockListObject;
class KvCDUser;
class KvCLedgerServicesInterface;
class KvCStockGuiProtocol;
class KvColor;
class KvCStockChartDataSourceInfo;
class KvCStockChartFactory;
class KvCStockDataSource;
class KvCTransportSettings;
class QObject;
class QNetworkAccessManager;
class QTimer;

namespace kvp {
class ManagedObjectContext;
}

// The stock depot of one open database: the tree of folders with stocks as leaves, their buys,
// sales and daily price entries, the derived values (value of the shares held, profit or loss,
// folder amounts in the folder's currency) and the GUI controllers told about every change.
//
// Folder amounts: the sum of the values of the included stocks (descending only into included
// sub-folders), converted with the database's current rates and rounded once to cents; one
// missing rate leaves the amount unset, never partial.
//
// A stock has at most one price entry per calendar day: creating an entry and changing an
// entry's date keep it so.
//
// Change operations return false, changing nothing, for a missing object or value; true
// otherwise, also when the value was already equal (no store, no callback then).
//
// Quotes: 2.0 s after opening, the included stocks not updated for 30 minutes get their latest
// quote and the history of the cached chart period, and every 1800 s all included stocks their
// latest quote. A stock has at most one history download at a time; further requests wait in a
// queue and start, widened again, when the running one has been delivered. Imported history
// keeps one price entry per day (a day's entry is updated, never duplicated). Closing the
// database cancels the schedule, the queue and every running download without callbacks.
//
// Price charts: one column per day of the period plus the value before it and the day after it,
// days without a price carrying the last close, today and later days showing the latest quote.
// Charts are cached per stock (and per list of stocks) for the manager's life and refilled when
// history arrives. Their data sources come from the installed KvCStockChartFactory; without one
// there are no charts.
//
// Main thread only, like the database context it works on. Not copyable. Controllers are not
// owned: a controller removes itself before it goes away.
class KvCStockManager : public KvCStockManagerInterface, public KvCStockDataSourceDelegateProtocol {
 public:
  // `database` is the back reference (not owned); `services` answer the currency and rate
  // questions (the application's services take the database's exchange-rate manager; null: no
  // rates, so foreign stocks leave folder amounts unset); `charts` makes the chart data sources
  // (null: no charts).
  KvCStockManager(KvCOpenDatabaseManager* database,
                  std::shared_ptr<KvCLedgerServicesInterface> services,
                  std::shared_ptr<KvCStockChartFactory> charts = nullptr);
  ~KvCStockManager() override;
  KvCStockManager(const KvCStockManager&) = delete;
  KvCStockManager& operator=(const KvCStockManager&) = delete;

  // ---- Lifecycle.
  KvCOpenDatabaseManager* openDatabaseManager() const { return m_openDatabaseManager; }
  // Recomputes the root folder's amount (no GUI updates) and schedules the quote refresh.
  void onOpenDatabase() override;
  // Stops the quote refresh.
  void databaseWillBeClosed() override;
  void openDatabaseManagerWillDeallocate() override;
  // The main currency of the database changed: `list` (a KvCDStockList) takes `isoCode`.
  void changeCurrencyForStockList(const QString& isoCode, kvp::ManagedObject* list) override;
  // The database's context; null without one.
  kvp::ManagedObjectContext* managedObjectContext() const;
  KvCDUser* currentUser() const;

  // ---- GUI controllers (not owned). Add: false for null. Remove: false when not registered.
  bool addStockGuiController(KvCStockGuiProtocol* controller);
  bool removeStockGuiController(KvCStockGuiProtocol* controller);
  void guiUpdateStockLists() override;
  void guiUpdateStockKeyPath(KvCDStock* stock, const QString& keyPath) override;
  void guiUpdateStockListKeyPath(KvCDStockList* list, const QString& keyPath);
  void guiUpdateStockBuyKeyPath(KvCDStockBuy* buy, const QString& keyPath) override;
  void guiUpdateStockEntryKeyPath(KvCDStockEntry* entry, const QString& keyPath) override;
  // `updateStockKeyPath` with "buys" / "stock_entries" for every stock of the database.
  void guiUpdateStockBuyListsForAllStocks() override;
  void guiUpdateStockEntryListsForAllStocks() override;
  // `stockChartDataSourceUpdated` with the data source (the stock is not passed on).
  void guiUpdateChartDataSourceForStock(QObject* dataSource, KvCDStock* stock);

  // ---- The tree.
  // The user's root folder, made (amount 0) when the user has none; null without a database
  // or user record.
  KvCDStockList* mainStockList();
  // A new stock or folder at the end of `list` (null: the root folder); null without a root.
  KvCDStock* addNewStockToStockList(KvCDStockList* list);
  KvCDStockList* addNewStockListToStockList(KvCDStockList* list);
  // A buy dated today (not a sale); null for a missing stock.
  KvCDStockBuy* addNewStockBuyToStock(KvCDStock* stock);
  // A price entry at the current instant, or without a date when the stock already has an entry
  // on today's calendar day; prices 0. Null for a missing stock.
  KvCDStockEntry* addNewStockEntryToStock(KvCDStock* stock);

  // Deleting a stock is refused while its quotes download: false, and a KvError is chained into
  // `error` (when given). Deleting several stocks deletes all it may and returns false when one
  // was refused; deleting a folder stops at the first refusal, keeping the folder and what was
  // not deleted yet.
  bool deleteStocksError(const QList<KvCDStock*>& stocks, KvErrorPtr* error);
  bool deleteStockListError(KvCDStockList* list, KvErrorPtr* error);
  bool deleteStockBuyError(KvCDStockBuy* buy, KvErrorPtr* error);
  bool deleteStockEntryError(KvCDStockEntry* entry, KvErrorPtr* error);
  bool deleteEntriesForStockError(KvCDStock* stock, KvErrorPtr* error);
  bool internalDeleteStockError(KvCDStock* stock, KvErrorPtr* error);
  bool internalDeleteStockListError(KvCDStockList* list, KvErrorPtr* error);

  // Moves the element to `index` of `target`'s members, counted in the final order; from
  // another folder the index is an insertion position (at most the member count). False for a
  // missing element or target, an index past the end, or a folder moved into itself or below
  // itself; nothing moves then.
  bool setStockIndexInStockListToIndexForStockInStockList(qsizetype index, KvCDStock* stock,
                                                          KvCDStockList* target);
  bool setStockListIndexInStockListToIndexForStockListInStockList(qsizetype index,
                                                                  KvCDStockList* list,
                                                                  KvCDStockList* target);

  // ---- Changes of stocks.
  bool changeStockNameForStock(const QString& name, KvCDStock* stock);
  bool changeStockColorForStock(const std::optional<KvColor>& color, KvCDStock* stock);
  bool changeStockMarkColoredForStock(bool marked, KvCDStock* stock);
  bool changeStockIncludeInFundsForStock(bool included, KvCDStock* stock);
  // 0 prices kept by hand, 1 the quote service.
  bool changeDataSourceForStock(qint64 dataSource, KvCDStock* stock);
  // Deletes the stock's price entries, zeroes its day values and takes the currency of the
  // symbol's extension when the currency registry knows it.
  bool changeStockSymbolForStock(const QString& symbol, KvCDStock* stock);
  bool changeStockCurrencyForStock(const QString& currency, KvCDStock* stock);
  bool changeStockLastStockRateForStock(const kvp::Decimal& rate, KvCDStock* stock);
  bool changeStockWinLossValueForStock(const kvp::Decimal& value, KvCDStock* stock);
  bool changeStockValueOfSharesForStock(const kvp::Decimal& value, KvCDStock* stock);

  // ---- Changes of folders.
  bool changeIsOpenForStockList(bool open, KvCDStockList* list);
  bool changeNameForStockList(const QString& name, KvCDStockList* list);
  bool changeColorForStockList(const std::optional<KvColor>& color, KvCDStockList* list);
  bool changeColorMarkedForStockList(bool marked, KvCDStockList* list);
  bool changeIncludeInFundsForStockList(bool included, KvCDStockList* list);
  bool changeCurrencyForStockList(const QString& currency, KvCDStockList* list);

  // ---- Changes of buys and sales.
  // False also for a buy without a date.
  bool changeStockBuyDateForStockBuy(const QDateTime& date, KvCDStockBuy* buy);
  bool changeStockBuyIsSaleForStockBuy(bool isSale, KvCDStockBuy* buy);
  bool changeStockBuyPriceForStockBuy(const kvp::Decimal& price, KvCDStockBuy* buy);
  bool changeStockBuyQuantityForStockBuy(double quantity, KvCDStockBuy* buy);

  // ---- Changes of price entries. A NaN amount stores none.
  // False also when any entry of the stock (this one included) lies on the new date's day.
  bool changeStockEntryDateForStockEntry(const QDateTime& date, KvCDStockEntry* entry);
  bool changeStockEntryAdjCloseAmountForStockEntry(const kvp::Decimal& amount,
                                                   KvCDStockEntry* entry);
  bool changeStockEntryCloseAmountForStockEntry(const kvp::Decimal& amount, KvCDStockEntry* entry);
  bool changeStockEntryHighAmountForStockEntry(const kvp::Decimal& amount, KvCDStockEntry* entry);
  bool changeStockEntryLowAmountForStockEntry(const kvp::Decimal& amount, KvCDStockEntry* entry);
  bool changeStockEntryOpenAmountForStockEntry(const kvp::Decimal& amount, KvCDStockEntry* entry);
  bool changeStockEntryVolumeForStockEntry(const kvp::Decimal& volume, KvCDStockEntry* entry);

  // ---- Values.
  // Recomputes `list`'s amount, then its parents' while the folder just computed is included.
  void updateStockListAmountsDownFromWithGUIUpdates(KvCDStockList* list, bool guiUpdates);
  void updateAmountForStockList(KvCDStockList* list);
  void updateAllStockListAmounts() override;
  // The currencies of the folder's counted stocks that cannot be converted into the folder's
  // currency for want of a rate (sorted, each once); empty when the folder's amount is whole.
  QStringList currenciesWithoutRateInStockList(KvCDStockList* list);
  // Shares held × the latest price (else the close of the newest price record up to the end of
  // today; a price of 0 counts as none); 0 without shares; none (NaN) for shares held without
  // any price. Stored, and announced, when it differs.
  kvp::Decimal recalculateValueOfStockShareForStock(KvCDStock* stock);
  // value_of_shares − (buys' price × quantity − sales' price × quantity); none while the value
  // is none.
  kvp::Decimal recalculateProfitLossValueForStock(KvCDStock* stock);
  // For a stock kept by hand: its newest entry up to the end of today gives the day values.
  void setNewestStockEntryAsLatestStockRateIfInManualModeForStock(KvCDStock* stock);

  // ---- Queries.
  QList<KvCDStock*> allStocks() const;
  QList<KvCDStock*> allActiveStocks() const;
  // The included stocks in member order, descending into included sub-folders in place.
  QList<KvCDStock*> allActiveStocksInStockList(KvCDStockList* list) const;
  // Whether a stock counted in `list` holds shares (or is being bought) without any price: its
  // value is unknown, and so is the folder's total, which then must not read as the sum of the
  // others.
  bool stockListHoldsStocksOfUnknownValue(KvCDStockList* list) const;
  // Entries strictly between `start` and `end`, by date ascending.
  QList<KvCDStockEntry*> getEntriesOfStockFromTo(KvCDStock* stock, const QDateTime& start,
                                                 const QDateTime& end) const;
  // The newest entry strictly before `date`; null without one.
  KvCDStockEntry* getFirstEntryForStockBeforeDate(KvCDStock* stock, const QDateTime& date) const;
  // The currency of a symbol extension in any letter case ("" for symbols without "."); an
  // empty text for an extension outside the table.
  static QString currencyCodeForStockExtension(const QString& extension);

  // ---- The chart period shared by the depot's panes.
  QDateTime cachedChartIntervallStartDate() const { return m_cachedChartIntervallStartDate; }
  void setCachedChartIntervallStartDate(const QDateTime& date) {
    m_cachedChartIntervallStartDate = date;
  }
  QDateTime cachedChartIntervallEndDate() const { return m_cachedChartIntervallEndDate; }
  void setCachedChartIntervallEndDate(const QDateTime& date) {
    m_cachedChartIntervallEndDate = date;
  }
  int cachedChartTimePeriod() const { return m_cachedChartTimePeriod; }
  void setCachedChartTimePeriod(int period) { m_cachedChartTimePeriod = period; }

  // ---- Quote downloads.
  // How the downloads secure https connections (default: the system's configuration).
  void setTransportSettings(const KvCTransportSettings& settings);
  const KvCTransportSettings& transportSettings() const { return *m_transport; }
  // A new source for the stock's `datasource` (1: the quote service); null for prices kept by
  // hand or a missing stock. The source uses this manager's network access and transport settings.
  std::unique_ptr<KvCStockDataSource> dataSourceObjectForStock(KvCDStock* stock);
  // True for a quote-service stock while a quote service address is set.
  bool dataSourceIsSyncableOfStock(KvCDStock* stock);
  QString dataSourceNameForStock(KvCDStock* stock);
  // The running download of `stock` (either kind); null when none runs.
  KvCStockDataSource* activeDataSourceForStock(const KvCDStock* stock) const;
  virtual bool isLoadingStock(const KvCDStock* stock) const;
  void refreshRecentStockDataFromDataSource(KvCDStock* stock);
  void refreshAllStocksRecentDataFromDataSource();
  void refreshStocksOnOpenDatabase();
  // Widens the period by its own length plus 2 days on each side (the end capped at now) and
  // downloads it, or queues it while a download of the stock runs.
  void refreshHistoricalStockDataFromDataSourceStartDateEndDate(KvCDStock* stock,
                                                                const QDateTime& start,
                                                                const QDateTime& end);
  void dataSourceFinishedLoadingDataForStockResultDictError(KvCStockDataSource* dataSource,
                                                            KvCDStock* stock,
                                                            const QVariantMap& resultDict,
                                                            const KvErrorPtr& error) override;
  // Rows with a date, an open and a close become the entries of their days (12:00:00): an
  // existing entry of that day is updated, else one is made; the data period grows to cover them.
  void importStockDataFromResultDictForStock(const QVariantMap& resultDict, KvCDStock* stock);
  // The delay after opening (2.0 s) and the timer's period (1800 s); tests shorten them.
  void setRefreshIntervals(std::chrono::milliseconds afterOpening,
                           std::chrono::milliseconds period);
  // Requests waiting in the queue (all stocks).
  qsizetype queuedHistoryRequestCount() const { return m_queue.size(); }

  // ---- Price charts.
  // The cached chart of `stock` for start…end (made and cached on first use); null without a
  // stock, a date or a chart factory, or when the end is not later than the start. A stock that
  // downloads and lacks stored history for the period gets a history request and the chart is
  // filled when it arrives; otherwise it is filled now.
  std::shared_ptr<QObject> chartDataSourceForStockStartDateEndDate(KvCDStock* stock,
                                                                   const QDateTime& start,
                                                                   const QDateTime& end);
  // The cached chart of `stocks` (one row each), filled now and again when requested history
  // arrives; null as above or for an empty list.
  std::shared_ptr<QObject> chartDataSourceForStocksStartDateEndDate(const QList<KvCDStock*>& stocks,
                                                                    const QDateTime& start,
                                                                    const QDateTime& end);
  // Fill `dataSource` with n + 3 columns (n whole days from start to end): the value before the
  // period, each day from the start to the day after the end day. The single-stock variant
  // fills row 0 without row colour or label.
  void updateChartDataSourceForStockWithDataBetweenStartDateAndEndDate(QObject* dataSource,
                                                                       KvCDStock* stock,
                                                                       const QDateTime& start,
                                                                       const QDateTime& end);
  void updateChartDataSourceForStocksWithDataBetweenStartDateAndEndDate(
      QObject* dataSource, const QList<KvCDStock*>& stocks, const QDateTime& start,
      const QDateTime& end);
  // The first cached chart of this stock, of exactly these stocks, or of several stocks that
  // include this one; null when none (or for a missing argument). Owned by the manager.
  KvCStockChartDataSourceInfo* existingChartDataSourceInfoForStock(const KvCDStock* stock) const;
  KvCStockChartDataSourceInfo* existingChartDataSourceInfoForStocks(
      const QList<KvCDStock*>& stocks) const;
  KvCStockChartDataSourceInfo* existingMultiStockChartDataSourceIncludingStock(
      const KvCDStock* stock) const;
  qsizetype chartDataSourceCount() const { return qsizetype(m_chartDataSources.size()); }
  void deleteCachedChartDataSources();

 private:
  bool moveListObject(qsizetype index, KvCDStockListObject* object, KvCDStockList* target);
  // Value, then profit or loss.
  void recalculateValues(KvCDStock* stock);
  // Sets an entry amount with the common change rules and the newest entry applied.
  bool changeEntryAmount(const kvp::Decimal& amount, KvCDStockEntry* entry, const QString& key);
  void deleteAllEntriesOfStock(KvCDStock* stock);
  void processPendingChanges();
  QString newCurrencyCode() const;
  void scheduleRefresh();
  void stopRefreshing();
  // A new chart data source with the depot chart's titles and settings; null without a factory.
  std::shared_ptr<QObject> newStockChartDataSource(quint64 rows);
  // True when `stock`'s history for start…end is asked for (so the chart waits for it).
  bool requestHistoryForChart(KvCDStock* stock, const QDateTime& start, const QDateTime& end);
  // Fills one row; `labels` writes the column labels too.
  void fillChartRow(QObject* dataSource, quint64 row, KvCDStock* stock, const QDateTime& start,
                    const QDateTime& end, quint64 days, bool labels);
  // Refills and reports the stock's single-stock chart and the first chart of several stocks
  // that includes it, each for its stored period.
  void refillCachedChartsOfStock(KvCDStock* stock);
  // The import proper: rows become the entries of their days.
  void importRows(const QVariantList& rows, KvCDStock* stock);

  struct QueuedRequest {
    KvCDStock* stock;
    QDateTime start;
    QDateTime end;
  };

  KvCOpenDatabaseManager* m_openDatabaseManager;  // not owned
  std::shared_ptr<KvCLedgerServicesInterface> m_services;
  KvCControllerRegistry<KvCStockGuiProtocol> m_controllers;
  QDateTime m_cachedChartIntervallStartDate;
  QDateTime m_cachedChartIntervallEndDate;
  int m_cachedChartTimePeriod = -1;
  std::unique_ptr<QNetworkAccessManager> m_network;
  std::unique_ptr<KvCTransportSettings> m_transport;
  std::vector<std::unique_ptr<KvCStockDataSource>> m_loadingDataSources;
  QList<QueuedRequest> m_queue;
  std::unique_ptr<QTimer> m_openRefresh;
  std::unique_ptr<QTimer> m_stockAutoUpdateTimer;
  std::chrono::milliseconds m_afterOpening{2000};
  std::chrono::milliseconds m_period{1800 * 1000};
  std::shared_ptr<KvCStockChartFactory> m_charts;
  std::vector<std::unique_ptr<KvCStockChartDataSourceInfo>> m_chartDataSources;
};
