#pragma once

#include <QtCore/QObject>
#include <QtCore/QPointer>

#include "KvStockSectionGuiCtrl.h"
#include "KvTimeGuiCtrlDelegateProtocol.h"
#include "KvView.h"  // QPointer needs the complete view
#include "KvViewDelegateProtocol.h"

class KvCStockManager;
class KvChartView;
class KvFunctionBar;
class KvFunctionBarButton;
class KvLabel;
class KvStockGuiCtrl;
class KvTimeGuiCtrl;
class KvTitleLabel;

// The price chart of one stock over the period all stock charts of the database share (kept in
// the stock manager), a placeholder while the stock has no price data, a line naming the quote
// source and the last download, and a bar with the period toggle, the quote refresh and the
// settings button. Main thread only; the stock pane and the stock are not owned.
class KvStockChartGuiCtrl : public QObject,
                            public KvStockSectionGuiCtrl,
                            public KvViewDelegateProtocol,
                            public KvTimeGuiCtrlDelegateProtocol {
 public:
  KvStockChartGuiCtrl(KvStockGuiCtrl* mainGuiCtrl, KvCDStock* stock);
  ~KvStockChartGuiCtrl() override;

  // ---- KvStockSectionGuiCtrl
  QWidget* sectionContentView() const override;
  KvCDStock* stock() const override { return currentStock_; }
  void setStock(KvCDStock* stock) override;
  bool showStockSettings(QObject* sender) override;

  KvView* contentView() const { return contentView_.data(); }
  KvChartView* stockChartView() const { return stockChartView_; }
  KvTitleLabel* noDataFoundPlaceholderLabel() const { return noDataFoundPlaceholderLabel_; }
  KvLabel* additionalInfoLabel() const { return additionalInfoLabel_; }
  KvTimeGuiCtrl* timeGuiCtrl() const { return timeGuiCtrl_; }
  KvFunctionBarButton* toggleTimeCtrlButton() const { return toggleTimeCtrlButton_; }
  KvFunctionBarButton* syncButton() const { return syncButton_; }
  KvFunctionBarButton* settingsButton() const { return settingsButton_; }

  void updateGuiFromStock(KvCDStock* stock);
  void refreshChartDataSourceFromStock(KvCDStock* stock);
  void toggleTimeCtrl();
  void reloadStockQuotes(QObject* sender);
  void layoutContentView();

  // ---- KvCStockGuiProtocol
  void stockListsUpdated() override {}
  void updateStockKeyPath(KvCDStock* stock, const QString& keyPath) override;
  void updateStockListKeyPath(KvCDStockList*, const QString&) override {}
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

 private:
  bool stockIsGone();
  void themeDidChange();

  KvStockGuiCtrl* mainGuiCtrl_ = nullptr;  // not owned
  KvCDStock* currentStock_ = nullptr;      // not owned
  KvCStockManager* stockManager_ = nullptr;
  QPointer<KvView> contentView_;
  KvChartView* stockChartView_ = nullptr;
  KvTitleLabel* noDataFoundPlaceholderLabel_ = nullptr;
  KvTimeGuiCtrl* timeGuiCtrl_ = nullptr;  // a child of the content view
  KvLabel* additionalInfoLabel_ = nullptr;
  KvFunctionBar* functionBar_ = nullptr;
  KvFunctionBarButton* toggleTimeCtrlButton_ = nullptr;
  KvFunctionBarButton* syncButton_ = nullptr;
  KvFunctionBarButton* settingsButton_ = nullptr;
};
