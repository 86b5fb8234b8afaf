#pragma once

#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <QtCore/QPointer>
#include <QtCore/QSizeF>
#include <QtGui/QFont>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "KvAnalyserUserObjectProtocol.h"
#include "KvOverviewChartInterface.h"
#include "KvViewDelegateProtocol.h"

class KvCChartDataMatrixInterface;
class KvCDAccount;
class KvChartView;
class KvLabel;
class KvView;
class QObject;

// The overview's line charts of the active accounts' balances over the last 90 days: one chart
// per currency while the area is high enough (200 points a chart), else one chart of all active
// accounts in the database's main currency. The balance analyser computes each chart's data;
// the analysers live until the next rebuild. Without an account with a currency a centred text
// takes the charts' place. The area and the charts' texts follow the theme. Main thread only; the
// database is not owned.
class KvOverviewAccountBalancesController : public KvOverviewChartInterface,
                                            public KvViewDelegateProtocol,
                                            public KvAnalyserUserObjectProtocol {
 public:
  static constexpr int kPeriodDays = 90;
  static constexpr double kHeightPerChart = 200;

  // One chart's analysis: `holder` keeps the analyser while its chart is shown, `chart` is its
  // data (null: no chart).
  struct Analysis {
    std::shared_ptr<void> holder;
    KvCChartDataMatrixInterface* chart = nullptr;
  };
  using AnalysisSource =
      std::function<Analysis(const QList<KvCDAccount*>& accounts, const QDateTime& from,
                             const QDateTime& to, const QString& currency)>;

  KvOverviewAccountBalancesController();
  ~KvOverviewAccountBalancesController() override;
  KvOverviewAccountBalancesController(const KvOverviewAccountBalancesController&) = delete;
  KvOverviewAccountBalancesController& operator=(const KvOverviewAccountBalancesController&) =
      delete;

  QWidget* view() override;
  void setOpenDatabaseManager(KvCOpenDatabaseManager* manager) override;
  // A different font rebuilds.
  void setTitleFont(const QFont& font) override;
  void updateContent() override;
  void layoutCharts();
  void removeAllCharts();
  // 200 × (100 per chart); empty without charts.
  QSizeF minSizeNeeded() const;

  // Where the analyses come from; none (the default): the database's balance analysers.
  void setAnalysisSource(AnalysisSource source) { source_ = std::move(source); }
  // The period of the charts: from the start of the day 89 days before `now` to the end of
  // `now`'s day.
  static std::pair<QDateTime, QDateTime> periodForNow(const QDateTime& now);

  uint64_t countOfRelevantCurrencies() const { return countOfRelevantCurrencies_; }
  // The charts from the top.
  std::vector<KvChartView*> chartViews() const;
  KvLabel* noDataLabel() const;

  void viewFrameDidChangeFrame(KvView& view, const QRectF& frame) override;

 private:
  struct Chart {
    Analysis analysis;
    QPointer<KvChartView> view;
  };
  Analysis analyse(const QList<KvCDAccount*>& accounts, const QDateTime& from, const QDateTime& to,
                   const QString& currency);
  void addChart(const QList<KvCDAccount*>& accounts, const QDateTime& from, const QDateTime& to,
                const QString& currency, const QString& title, const QString& subtitle);
  void showNoDataLabel();
  // The area's background and the colours of the charts' texts from the current theme.
  void applyTheme();

  QPointer<KvView> view_;
  KvCOpenDatabaseManager* manager_ = nullptr;  // not owned
  AnalysisSource source_;
  std::vector<Chart> charts_;
  uint64_t countOfRelevantCurrencies_ = 0;
  // The arrangement shown: one chart per currency (or none) rather than one combined chart.
  bool perCurrency_ = true;
  std::optional<QFont> titleFont_;
  QFont largeFont_, smallFont_;
  QPointer<KvLabel> noDataLabel_;
  bool isLayouting_ = false;
  std::unique_ptr<QObject> context_;       // ends the undo observation with the controller
  std::unique_ptr<QObject> themeContext_;  // ends the theme observation with the controller
};
