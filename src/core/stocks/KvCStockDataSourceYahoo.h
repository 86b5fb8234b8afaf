#pragma once

#include "KvCStockDataSource.h"
#include "KvCTransportSettings.h"
#include "KvError.h"

#include <QtCore/QByteArray>
#include <QtCore/QStringList>
#include <QtCore/QUrl>
#include <QtCore/QVariantMap>

#include <memory>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;

// The quote service's CSV source. Both requests go to the base address of KvCQuoteService
// ("/d/quotes.csv?…" for the latest quote, "/table.csv?…" for the daily history) with a 4.0 s
// time-out, never blocking the thread. Answers are outside input and read strictly: status 200
// (no redirect followed), ASCII only, at most 4 KB (quote) or 4 MB (history); anything else
// fails the request, the delegate gets the error and the stock is unchanged. An https address
// is reached with the transport settings' TLS configuration; the server's certificate is always
// checked, and a connection the check refuses is a failed request.
//
// A request of a kind is started only while none of that kind exists; a failed connection
// leaves its kind used up (the stock manager makes a new source per request).
//
// Main thread only; requests run on its event loop and the delegate is called there.
class KvCStockDataSourceYahoo : public KvCStockDataSource {
 public:
  static constexpr qint64 kMaxQuoteBytes = 4 * 1024;
  static constexpr qint64 kMaxHistoryBytes = 4 * 1024 * 1024;
  static constexpr int kTimeoutMs = 4000;

  // `network` (not owned; null: the source makes its own) must outlive the source's requests;
  // a shared one lets the source be destroyed from inside its delegate call. `transport` secures
  // https requests (default: the system's configuration).
  explicit KvCStockDataSourceYahoo(KvCDStock* stock, QNetworkAccessManager* network = nullptr,
                                   const KvCTransportSettings& transport = KvCTransportSettings());
  ~KvCStockDataSourceYahoo() override;

  bool isOnlineDataSource() const override { return true; }
  bool isLoading() const override;
  // Aborts both requests and disconnects them: no delegate call follows.
  void cancelLoading() override;
  QString dataSourceName() const override;
  // The quote service's base address; empty when none is set.
  static QString getDataProviderURLString();
  void getRecentData() override;
  // Keeps the period; sends nothing (and never calls the delegate) for a stock without symbol.
  void getDataFromTo(const QDateTime& start, const QDateTime& end) override;

  // The request addresses; invalid without a quote service address.
  QUrl createQuotesDownloadLink() const;
  QUrl getHistoricalURLString() const;

  // Reads a latest-quote answer into the stock. False, changing nothing, for an answer that is
  // not one line of 2–9 fields starting with the stock's symbol with valid numbers, a last
  // price within 10^-6…10^9 and a readable date and time.
  bool importRecentStockData(const QString& text);
  // Column positions of a history header (−1 when absent).
  void calculateIndexValues(const QStringList& header);
  // The history result; nothing when the header lacks the date, open or close column.
  std::optional<QVariantMap> importHistoricalDataFromString(const QString& text);

  qint32 date_index = -1;
  qint32 open_index = -1;
  qint32 high_index = -1;
  qint32 low_index = -1;
  qint32 close_index = -1;
  qint32 volume_index = -1;
  qint32 adj_close_index = -1;

 private:
  struct Request;
  void start(std::unique_ptr<Request>& request, const QUrl& url, qint64 maxBytes, bool history);
  void finish(bool history);
  void report(const QVariantMap& result, const KvErrorPtr& error);
  bool isLondon() const;

  QNetworkAccessManager* m_network;  // not owned unless m_ownNetwork holds it
  std::unique_ptr<QNetworkAccessManager> m_ownNetwork;
  KvCTransportSettings m_transport;
  std::unique_ptr<Request> m_quotes;
  std::unique_ptr<Request> m_history;
};
