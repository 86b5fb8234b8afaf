#pragma once

#include <QtCore/QObject>
#include <QtCore/QPointer>

#include <cstdint>
#include <memory>

#include "KvAnalyserFilterPopovers.h"
#include "KvAnalyserObjectGuiDelegateProtocol.h"
#include "KvAnalyserObjectPeriodDelegate.h"
#include "KvAnalysesPaneChrome.h"
#include "KvAnalysesContentPaneProtocol.h"
#include "KvCChartsGuiProtocol.h"
#include "KvView.h"
#include "KvViewDelegateProtocol.h"

class KvAnalyserObjectAccountsGuiCtrl;
class KvAnalyserObjectCategoriesGuiCtrl;
class KvAnalyserObjectContactsGuiCtrl;
class KvAnalyserObjectTagsGuiCtrl;
class KvAnalyserSettingsPopoverCtrl;
class KvCChartsManager;
class KvCDChart;
class KvChartSettingsGuiCtrl;
class KvChartView;
class KvChartViewSettingsGuiCtrl;
class KvFunctionBar;
class KvFunctionBarButton;
class KvPrintControllerProtocol;
class KvTimeGuiCtrl;

// The analyses section's pane of one chart: the chart 20 points in from every edge, a bar along
// the bottom with the period, view settings, chart settings and the four filter buttons, and on
// demand the period control centred on the bar. It stores nothing: every edit goes to the charts
// manager, whose callbacks refresh what the changed attribute touches. The bar hides itself
// except while one of its popovers shows. Printing draws the chart alone on one page without
// margins through a second chart view of the printable size that shares the screen chart's data
// source. The chart and the manager are not owned; the pane must be detached from the manager
// (setChartMgr(nullptr)) before it goes, as the section does. A pane that goes while its print
// job runs ends that job first. Main thread only.
class KvChartContentGuiCtrl : public QObject,
                              public KvAnalysesContentPaneProtocol,
                              public KvCChartsGuiProtocol,
                              public KvAnalyserObjectGuiDelegateProtocol,
                              public KvAnalyserObjectPeriodDelegate,
                              public KvViewDelegateProtocol {
 public:
  static constexpr double kFunctionBarHeight = KvAnalysesPaneChrome::kFunctionBarHeight;
  static constexpr double kChartInset = 20;

  KvChartContentGuiCtrl();
  ~KvChartContentGuiCtrl() override;
  KvChartContentGuiCtrl(const KvChartContentGuiCtrl&) = delete;
  KvChartContentGuiCtrl& operator=(const KvChartContentGuiCtrl&) = delete;

  // The chart view's type for a stored chart type: 0 steps → 1, 1 lines → 2, 2 bars → 3,
  // 3 pie → 4, any other → 0 (the view's base type).
  static int32_t chartViewTypeOfChartType(qint64 chartType);

  // ---- KvAnalysesContentPaneProtocol
  void loadGui() override;
  void addToContainerView(QWidget* container) override;
  void removeFromSuperView() override;
  // Drops the views; the period control and the popover controllers stay.
  void unloadGui() override;
  QString titleOfPane() const override;
  bool isPrintAvailable() const override { return chart_ != nullptr && chartMgr_ != nullptr; }
  // Prints the chart; nothing while the print controller runs a job.
  void print(QObject* sender) override;

  KvCDChart* chart() const { return chart_; }
  virtual void setChart(KvCDChart* chart);
  KvCChartsManager* chartMgr() const { return chartMgr_; }
  // Registers with the manager (unregistering from the previous one); none detaches.
  virtual void setChartMgr(KvCChartsManager* manager);

  // ---- Bar actions (a sender that is a view anchors the popover)
  void showTimeSettings(QObject* sender);
  void showChartViewSettings(QObject* sender);
  // Toggles the chart settings for this chart; with no view as sender at the settings button.
  virtual void showChartSettings(QObject* sender);
  // The same toggle from the list's double click: beside the row, the bar's hiding untouched.
  virtual void showChartSettingsWithArrowDirection(QObject* sender, int arrowDirection);
  void showChartAccountSettings(QObject* sender);
  void showChartContactSettings(QObject* sender);
  void showChartCategoriesSettings(QObject* sender);
  void showChartTagsSettings(QObject* sender);

  void updateFunctionBar();
  void updateChartView();
  void layoutContentView();

  // ---- Views and controllers (null while unloaded or not made yet)
  KvView* contentView() const { return chrome_.contentView(); }
  KvChartView* chartView() const { return chartView_; }
  KvChartView* printChartView() const { return printChartView_.get(); }
  KvFunctionBar* functionBar() const { return chrome_.functionBar(); }
  KvFunctionBarButton* timeSettingsBtn() const { return timeSettingsBtn_; }
  KvFunctionBarButton* chartViewSettingsBtn() const { return chartViewSettingsBtn_; }
  KvFunctionBarButton* chartSettingsBtn() const { return chartSettingsBtn_; }
  KvFunctionBarButton* accountSettingsBtn() const { return accountSettingsBtn_; }
  KvFunctionBarButton* contactSettingsBtn() const { return contactSettingsBtn_; }
  KvFunctionBarButton* categoriesSettingsBtn() const { return categoriesSettingsBtn_; }
  KvFunctionBarButton* tagsSettingsBtn() const { return tagsSettingsBtn_; }
  KvTimeGuiCtrl* timeGuiCtrl() const { return chrome_.timeGuiCtrl(); }
  KvChartSettingsGuiCtrl* chartSettingsCtrl() const { return chartSettingsCtrl_.get(); }
  KvChartViewSettingsGuiCtrl* chartViewSettingsCtrl() const { return chartViewSettingsCtrl_.get(); }
  KvAnalyserObjectAccountsGuiCtrl* accountSettingsCtrl() const {
    return filterPopovers_.accounts();
  }
  KvAnalyserObjectContactsGuiCtrl* contactSettingsCtrl() const {
    return filterPopovers_.contacts();
  }
  KvAnalyserObjectCategoriesGuiCtrl* categoriesSettingsCtrl() const {
    return filterPopovers_.categories();
  }
  KvAnalyserObjectTagsGuiCtrl* tagsSettingsCtrl() const { return filterPopovers_.tags(); }
  // The printing object while one exists (from the first print on).
  const std::shared_ptr<KvPrintControllerProtocol>& printingObject() const { return printer_; }

  // ---- KvCChartsGuiProtocol
  void updateChartKeyPath(KvCDChart* chart, const QString& keyPath) override;
  void dataSourceChangedForChart(KvCDChart* chart) override;
  void chartManagerWillDeallocate(KvCChartsManager* manager) override;
  // ---- KvAnalyserObjectGuiDelegateProtocol
  void analyserObjectGuiDidClose(QObject& controller) override;
  // ---- KvTimeGuiCtrlDelegateProtocol (the period itself is the chart's)
  void neededSizeForTimeControlChanged(KvTimeGuiCtrl& control) override;
  void closeGuiCtrl() override;
  QWidget* viewToIgnoreTouch() const override;
  // ---- KvViewDelegateProtocol
  void viewFrameDidChangeFrame(KvView& view, const QRectF& frame) override;

  // ---- Printing (called by the printing object)
  void printInitializeLayoutWithSize(const QSizeF& size);
  void printDrawPage(QPainter* context, const QRectF& rect);
  void printDidFinish();

 protected:
  // ---- KvAnalyserObjectPeriodDelegate
  KvCDAnalyserObject* periodObject() const override;
  KvCAnalyserObjectManagerProtocol* periodManager() const override;

 private:
  // A new theme: the pane's ground and the chart's colours.
  void themeDidChange();
  bool anyBarPopoverShowing() const;
  void closeAllPopovers();
  // Makes the chart settings on first use; closes them when they show this chart (true then).
  bool closedChartSettingsOfThisChart();
  void toggleFilterPopover(KvAnalyserFilterPopovers::Filter filter, QObject* sender);

  KvCDChart* chart_ = nullptr;            // not owned
  KvCChartsManager* chartMgr_ = nullptr;  // not owned
  KvAnalysesPaneChrome chrome_{this};
  KvChartView* chartView_ = nullptr;
  std::unique_ptr<KvChartView> printChartView_;
  KvFunctionBarButton* timeSettingsBtn_ = nullptr;
  KvFunctionBarButton* chartViewSettingsBtn_ = nullptr;
  KvFunctionBarButton* chartSettingsBtn_ = nullptr;
  KvFunctionBarButton* accountSettingsBtn_ = nullptr;
  KvFunctionBarButton* contactSettingsBtn_ = nullptr;
  KvFunctionBarButton* categoriesSettingsBtn_ = nullptr;
  KvFunctionBarButton* tagsSettingsBtn_ = nullptr;
  std::unique_ptr<KvChartSettingsGuiCtrl> chartSettingsCtrl_;
  std::unique_ptr<KvChartViewSettingsGuiCtrl> chartViewSettingsCtrl_;
  KvAnalyserFilterPopovers filterPopovers_{this};
  std::shared_ptr<KvPrintControllerProtocol> printer_;
};
