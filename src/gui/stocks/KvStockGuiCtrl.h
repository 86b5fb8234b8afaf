#pragma once

#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QPointer>

#include <functional>
#include <memory>
#include <optional>

#include "Decimal.h"
#include "KvCStockGuiProtocol.h"
#include "KvContentControllerProtocol.h"
#include "KvFinancesContentCtrl.h"
#include "KvOsxTableViewDelegateProtocol.h"
#include "KvTimeGuiCtrlDelegateProtocol.h"
#include "KvView.h"  // QPointer needs the complete view
#include "KvViewDelegateProtocol.h"

class KvAdvancedView;
class KvCDStock;
class KvCDStockList;
class KvCOpenDatabaseManager;
class KvCStockManager;
class KvChartView;
class KvFunctionBar;
class KvFunctionBarButton;
class KvImageView;
class KvLabel;
class KvSegmentedControl;
class KvStockSectionGuiCtrl;
class KvStockSettingsGuiCtrl;
class KvTableView;
class KvTimeGuiCtrl;
class KvTitleLabel;

namespace kvp {
class ManagedObject;
}

// The finances section's pane of the depot. For a folder: its name, a table of every stock of
// the folder and its sub-folders (depth first; at most 30 % of the height), their line chart over
// the period all stock charts share, a period control and a bar with the period toggle and the
// settings button; an empty folder shows a placeholder instead. For one stock: name and symbol,
// up to four boxes (last price and change, day data, shares and value, profit or loss) and three
// sections (chart, buys and sales, price data); moving from stock to stock keeps the section.
// Selecting a stock with online quotes last updated more than 30 minutes ago asks for its
// latest quote. Stocks and a folder deleted meanwhile are dropped at the next report. Main thread
// only; the open database, its stock manager and the shown objects are not owned.
class KvStockGuiCtrl : public QObject,
                       public KvFinancesContentCtrl,
                       public KvContentControllerProtocol,
                       public KvViewDelegateProtocol,
                       public KvCStockGuiProtocol,
                       public KvTimeGuiCtrlDelegateProtocol,
                       public KvTableViewDataSource {
 public:
  enum class Section { None, Chart, Buys, Prices };
  using Clock = std::function<QDateTime()>;

  explicit KvStockGuiCtrl(KvCOpenDatabaseManager* openDatabaseManager);
  ~KvStockGuiCtrl() override;

  static constexpr double functionBarHeight() { return 36; }
  // The action names of the bar buttons the pane and its sections share.
  static const QString& reloadStockQuotesActionName();
  static const QString& showStockSettingsActionName();
  static const QString& toggleTimeCtrlActionName();

  KvCOpenDatabaseManager* openDatabaseManager() const { return openDatabaseManager_; }
  // Nothing for the same manager; otherwise leaves the old stock manager and joins the new one.
  void setOpenDatabaseManager(KvCOpenDatabaseManager* manager);
  KvCStockManager* stockManager() const { return stockManager_; }
  // The time the quote refresh rule compares with (tests set a fixed one).
  void setClock(Clock clock) { clock_ = std::move(clock); }

  // ---- KvFinancesContentCtrl
  Kind kind() const override { return Kind::Stock; }
  KvContentControllerProtocol* contentController() override { return this; }
  QWidget* contentView() override;
  void setStocks(const QList<kvp::ManagedObject*>& stocks) override;
  // Toggles the settings popover; without a sender at the pane's (or section's) own button.
  void showStockSettings(QObject* sender) override;
  // The name field of the stock settings while they show.
  void focusNameField() override;
  bool elementSettingsPopoverShown() const override;

  // ---- KvContentControllerProtocol
  void addAsSubViewToContainerView(QWidget* container) override;
  void addAsSubViewToScrollView(KvScrollView* scrollView) override;
  void removeFromSuperView() override;
  void loadGuiElements() override;
  void unloadGuiElements() override;
  QWidget* contentHeaderBarView() override { return nullptr; }

  KvCDStockList* currentStockFolder() const { return currentStockFolder_; }
  const QList<KvCDStock*>& currentStocks() const { return currentStocks_; }
  Section currentSection() const;
  KvStockSectionGuiCtrl* currentStockSectionGuiCtrl() const { return section_.get(); }
  KvStockSettingsGuiCtrl* stockSettingsGuiCtrl() const { return stockSettingsGuiCtrl_.get(); }

  // ---- Views (null while absent)
  KvView* paneContentView() const { return contentView_.data(); }
  KvLabel* stockTitleLabel() const { return stockTitleLabel_; }
  KvTitleLabel* emptyFolderPlaceholderLabel() const { return emptyFolderPlaceholderLabel_; }
  KvTableView* stockListTableView() const { return stockListTableView_; }
  KvChartView* multiSelectionChartView() const { return multiSelectionChartView_; }
  KvTimeGuiCtrl* timeGuiCtrl() const { return timeGuiCtrl_; }
  KvFunctionBar* functionBar() const { return functionBar_; }
  KvFunctionBarButton* toggleTimeCtrlButton() const { return toggleTimeCtrlButton_; }
  KvFunctionBarButton* settingsButton() const { return settingsButton_; }
  KvAdvancedView* stockRateBox() const { return stockRateBox_; }
  KvAdvancedView* stockInfoBox() const { return stockInfoBox_; }
  KvAdvancedView* stockShareValueBox() const { return stockShareValueBox_; }
  KvAdvancedView* stockWinLossValueBox() const { return stockWinLossValueBox_; }
  KvLabel* stockRateLabel() const { return stockRateLabel_; }
  KvLabel* stockRateAmountView() const { return stockRateAmountView_; }
  KvImageView* stockRateChangeImage() const { return stockRateChangeImage_; }
  KvLabel* stockRateChangeLabel() const { return stockRateChangeLabel_; }
  KvLabel* additionalStockInfoValues() const { return additionalStockInfoValues_; }
  KvLabel* stockShareValueAmountView() const { return stockShareValueAmountView_; }
  KvLabel* stockWinLossLabel() const { return stockWinLossLabel_; }
  KvLabel* stockWinLossAmountView() const { return stockWinLossAmountView_; }
  KvSegmentedControl* segmentedControl() const { return segmentedControl_; }
  // The boxes in the view, in the order rate, info, share, profit.
  QList<KvAdvancedView*> shownBoxes() const;

  void toggleTimeCtrl();
  void reloadStockQuotes(QObject* sender);
  void switchToGraphView();
  void switchToTransactionView();
  void switchToStockDataView();
  void updateGuiFromStock();
  void updateGuiFromStockList();
  void refreshChartDataSource();
  void layoutContentView();
  // Lays the pane out at the normal or the compact sizes; whether the first row of boxes fits
  // above the segments.
  bool layoutContentViewCompactly(bool compact);
  // The change in percent of the previous price (last rate − change); none without both values,
  // 0 for a previous price of 0.
  static std::optional<kvp::Decimal> changePercentage(const kvp::Decimal& rate,
                                                      const kvp::Decimal& change);

  // ---- KvCStockGuiProtocol
  void stockListsUpdated() override;
  void updateStockKeyPath(KvCDStock* stock, const QString& keyPath) override;
  void updateStockListKeyPath(KvCDStockList* list, const QString& keyPath) override;
  void stockManagerWillDeallocate(KvCStockManager* manager) override;
  void stockChartDataSourceUpdated(QObject* dataSource) override;
  // ---- KvViewDelegateProtocol
  void viewFrameDidChangeFrame(KvView& view, const QRectF& frame) override;
  // ---- KvTimeGuiCtrlDelegateProtocol
  qint64 timePeriodModus() const override;
  QDateTime currentStartDate() const override;
  QDateTime currentEndDate() const override;
  bool supportForAutoTimePeriodUpdates() const override { return false; }
  bool isAutoTimePeriodUpdateActive() const override { return false; }
  void setTimePeriodModusStartDateEndDate(qint64 mode, const QDateTime& start,
                                          const QDateTime& end) override;
  void setAutoTimePeriodUpdateActive(bool) override {}
  void neededSizeForTimeControlChanged(KvTimeGuiCtrl& control) override;
  void closeGuiCtrl() override { toggleTimeCtrl(); }
  QWidget* viewToIgnoreTouch() const override;
  // ---- KvTableViewDataSource (the folder table)
  int numberOfRowsInTableView(KvTableView& table) override;
  std::optional<double> heightOfRow(KvTableView& table, int row) override;
  QWidget* viewForRow(KvTableView& table, int row) override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void expandIntoCurrentStocks(const QList<kvp::ManagedObject*>& elements, int depth);
  void createGuiForStockListViewMode();
  void createGuiForSingleStockViewMode();
  void tearDownSingleStockViews();
  void tearDownFolderViews();
  void updateBoxVisibility();
  void switchToSection(Section section);
  // Drops stocks and a folder deleted meanwhile; true when something went.
  bool dropGoneObjects();
  void appColorsChanged();
  // A new theme: the bar's icons and the folder chart's colours.
  void colorThemeDidChange();
  KvAdvancedView* newBox();

  KvCDStockList* currentStockFolder_ = nullptr;  // not owned
  QList<KvCDStock*> currentStocks_;
  KvCOpenDatabaseManager* openDatabaseManager_ = nullptr;  // not owned
  KvCStockManager* stockManager_ = nullptr;                // not owned
  std::unique_ptr<KvStockSectionGuiCtrl> section_;
  std::unique_ptr<KvStockSettingsGuiCtrl> stockSettingsGuiCtrl_;
  Clock clock_;
  bool singleStockMode_ = false;

  QPointer<KvView> contentView_;  // owned while loaded (no parent until placed)
  KvLabel* stockTitleLabel_ = nullptr;
  KvTitleLabel* emptyFolderPlaceholderLabel_ = nullptr;
  KvTableView* stockListTableView_ = nullptr;
  KvView* stockListChartDividerView_ = nullptr;
  KvChartView* multiSelectionChartView_ = nullptr;
  KvTimeGuiCtrl* timeGuiCtrl_ = nullptr;  // a child of the content view
  KvFunctionBar* functionBar_ = nullptr;
  KvFunctionBarButton* toggleTimeCtrlButton_ = nullptr;
  KvFunctionBarButton* settingsButton_ = nullptr;
  KvAdvancedView* stockRateBox_ = nullptr;
  KvAdvancedView* stockInfoBox_ = nullptr;
  KvAdvancedView* stockShareValueBox_ = nullptr;
  KvAdvancedView* stockWinLossValueBox_ = nullptr;
  KvLabel* stockRateLabel_ = nullptr;
  KvLabel* stockRateAmountView_ = nullptr;
  KvImageView* stockRateChangeImage_ = nullptr;
  KvLabel* stockRateChangeLabel_ = nullptr;
  KvLabel* additionalStockInfoLabel_ = nullptr;
  KvLabel* additionalStockInfoValues_ = nullptr;
  KvLabel* stockShareValueLabel_ = nullptr;
  KvLabel* stockShareValueAmountView_ = nullptr;
  KvLabel* stockWinLossLabel_ = nullptr;
  KvLabel* stockWinLossAmountView_ = nullptr;
  KvSegmentedControl* segmentedControl_ = nullptr;
  std::unique_ptr<QObject> observerContext_;
};
