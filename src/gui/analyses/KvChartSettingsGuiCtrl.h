#pragma once

#include "KvAnalyserSettingsPopoverCtrl.h"
#include "KvCChartsGuiProtocol.h"

class KvCChartsManager;
class KvCDChart;
class KvCheckbox;
class KvColorChooserButton;
class KvLabel;
class KvMenu;
class KvPopUpButton;
class KvScrollView;
class KvTextField;

// The settings of one chart: name, data source, what its rows stand for, chart type, how values
// are combined over time, colour and colour mark. Every choice goes to the charts manager, whose
// answer refills the controls; which menu items can be chosen is the manager's answer alone. A
// choice the manager refuses shows the stored value again at once. Main thread only; chart and
// manager are not owned.
class KvChartSettingsGuiCtrl : public KvAnalyserSettingsPopoverCtrl, public KvCChartsGuiProtocol {
 public:
  // The colour chooser's action name, shared with the analyses folder's colour chooser.
  static constexpr const char* kChangeChartColorAction = "changeChartColor:";

  KvChartSettingsGuiCtrl();
  ~KvChartSettingsGuiCtrl() override;

  // Opens below the anchor (arrow direction 3); nothing without chart or manager.
  void showSettingsForViewForChartWithChartsManager(QWidget* anchor, KvCDChart* chart,
                                                    KvCChartsManager* manager);
  void showSettingsForViewForChartWithChartsManagerArrowDirection(QWidget* anchor, KvCDChart* chart,
                                                                  KvCChartsManager* manager,
                                                                  int arrowDirection);
  KvCDChart* currentChart() const;
  double neededHeight() const { return neededHeight_; }

  // New menus with the items tagged by the stored values (the caller owns them).
  static KvMenu* buildDatasourceMenu();
  static KvMenu* buildVisualizationModeMenu();
  static KvMenu* buildChartTypeMenu();
  static KvMenu* buildCombineValuesMenu();

  KvTextField* titleTextField() const { return titleTextField_; }
  KvPopUpButton* datasourcePopUp() const { return datasourcePopUp_; }
  KvPopUpButton* visualizationModePopUp() const { return visualizationModePopUp_; }
  KvPopUpButton* chartTypePopUp() const { return chartTypePopUp_; }
  KvPopUpButton* combineValuesPopUp() const { return combineValuesPopUp_; }
  KvColorChooserButton* colorChooser() const { return colorChooser_; }
  KvCheckbox* markColoredCheckbox() const { return markColoredCheckbox_; }

  // ---- Control actions
  void nameChangeAction();
  void changeChartDatasource(qint64 tag);
  void changeChartVisualizationMode(qint64 tag);
  void changeChartType(qint64 tag);
  void changeChartCombineValues(qint64 tag);
  void changeChartColor(QObject* sender);
  void changeColorMarked();

  // ---- KvCChartsGuiProtocol
  void updateChartKeyPath(KvCDChart* chart, const QString& keyPath) override;
  void chartManagerWillDeallocate(KvCChartsManager* manager) override;

 protected:
  // Plain controls on the theme's bubble, as the window's other popovers.
  bool keepsLightContent() const override { return false; }
  std::unique_ptr<KvView> loadGui() override;
  void unloadGui() override;
  void updateFromCurrentAnalyserObject() override;
  void layoutContent(const QRectF& bounds) override;
  void startObservingManager() override;
  void stopObservingManager() override;

 private:
  KvCChartsManager* chartsMgr() const;
  void changeTag(qint64 tag, qint64 highest, bool (KvCChartsManager::*change)(quint64, KvCDChart*));

  KvScrollView* scrollView_ = nullptr;
  KvLabel* titleLabel_ = nullptr;
  KvTextField* titleTextField_ = nullptr;
  KvLabel* datasourceLabel_ = nullptr;
  KvPopUpButton* datasourcePopUp_ = nullptr;
  KvLabel* visualizationModeLabel_ = nullptr;
  KvPopUpButton* visualizationModePopUp_ = nullptr;
  KvLabel* chartTypeLabel_ = nullptr;
  KvPopUpButton* chartTypePopUp_ = nullptr;
  KvLabel* combineValuesLabel_ = nullptr;
  KvPopUpButton* combineValuesPopUp_ = nullptr;
  KvLabel* colorLabel_ = nullptr;
  KvColorChooserButton* colorChooser_ = nullptr;
  KvCheckbox* markColoredCheckbox_ = nullptr;
  KvCChartsManager* observedManager_ = nullptr;  // registered with while showing
  double neededHeight_ = 350;
};
