#pragma once

#include <QtCore/QPointer>
#include <QtGui/QFont>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "Decimal.h"
#include "KvAnalyserUserObjectProtocol.h"
#include "KvOverviewChartInterface.h"
#include "KvViewDelegateProtocol.h"

class BRChartDataSource;
class KvCAnalyserEntryWrapper;
class KvCDCategory;
class KvCTemporaryAnalyserSettingsObject;
class KvChartView;
class KvLabel;
class KvView;

// The overview's bar chart of the five categories with the highest expenses of the last 90
// days. The expenses analyser picks the period's expense lines; the sums per category, the
// choice of the five and the chart's data are made here. Without expenses a centred text takes
// the chart's place. Main thread only; the database is not owned.
class KvOverviewTopCategoriesChart : public KvOverviewChartInterface,
                                     public KvViewDelegateProtocol,
                                     public KvAnalyserUserObjectProtocol {
 public:
  static constexpr int kMaxCategories = 5;
  static constexpr int kPeriodDays = 90;
  // One sum per category in the order first met; a null category stands for "no category".
  using CategorySums = std::vector<std::pair<KvCDCategory*, std::optional<kvp::Decimal>>>;

  KvOverviewTopCategoriesChart();
  ~KvOverviewTopCategoriesChart() override;
  KvOverviewTopCategoriesChart(const KvOverviewTopCategoriesChart&) = delete;
  KvOverviewTopCategoriesChart& operator=(const KvOverviewTopCategoriesChart&) = delete;

  QWidget* view() override;
  void setOpenDatabaseManager(KvCOpenDatabaseManager* manager) override { manager_ = manager; }
  void setTitleFont(const QFont& font) override { titleFont_ = font; }
  const std::optional<QFont>& titleFont() const { return titleFont_; }
  void updateContent() override;
  QSizeF minSizeNeeded() const { return QSizeF(300, 300); }

  // Period (the 90 days before today and today) and currency (the database's main one, else
  // "USD"); made on first use and kept.
  std::shared_ptr<KvCTemporaryAnalyserSettingsObject> settingsObject();
  static CategorySums expenensesCatsForTransactions(const QList<KvCAnalyserEntryWrapper>& objects);
  // The five largest expense sums as columns, largest first; null without sums.
  std::shared_ptr<BRChartDataSource> chartDataSourceForTransactions(
      const QList<KvCAnalyserEntryWrapper>& objects);

  KvChartView* chartView() const { return chartView_; }
  KvLabel* noDataLabel() const;

  void viewFrameDidChangeFrame(KvView& view, const QRectF& frame) override;

 private:
  void showNoDataLabel();

  QPointer<KvView> view_;
  KvCOpenDatabaseManager* manager_ = nullptr;  // not owned
  std::shared_ptr<KvCTemporaryAnalyserSettingsObject> settings_;
  KvChartView* chartView_ = nullptr;  // a child of the area
  QPointer<KvLabel> noDataLabel_;
  std::optional<QFont> titleFont_;
};
