#pragma once

#include "KvAnalyserSettingsPopoverCtrl.h"
#include "KvCChartsGuiProtocol.h"

class KvCChartsManager;
class KvCDChart;
class KvCheckbox;
class KvLabel;
class KvScrollView;
class KvTextField;

// How a chart's value axis is scaled (a lower and an upper amount, or automatically from the
// data) and whether its rows are added up into one. Amounts are written and read with the
// standard amount formatter; a text that is empty or no amount is not stored, the field shows
// the stored amount again. Every change goes to the charts manager, whose answer refills the
// controls. Main thread only; chart and manager are not owned.
class KvChartViewSettingsGuiCtrl : public KvAnalyserSettingsPopoverCtrl,
                                   public KvCChartsGuiProtocol {
 public:
  KvChartViewSettingsGuiCtrl();
  ~KvChartViewSettingsGuiCtrl() override;

  // Opens below the anchor; nothing without chart or manager.
  void showSettingsForViewForChartWithChartsManager(QWidget* anchor, KvCDChart* chart,
                                                    KvCChartsManager* manager);
  KvCDChart* currentChart() const;
  double neededHeight() const { return neededHeight_; }

  KvLabel* valueLabel() const { return valueLabel_; }
  KvTextField* minValueTextField() const { return minValueTextField_; }
  KvLabel* toLabel() const { return toLabel_; }
  KvTextField* maxValueTextField() const { return maxValueTextField_; }
  KvCheckbox* autoMinMaxValuesCheckbox() const { return autoMinMaxValuesCheckbox_; }
  KvCheckbox* mergeValuesCheckbox() const { return mergeValuesCheckbox_; }

  // ---- Control actions
  void changeAutoMinMaxValues();
  void changeMergeValues();
  void changeMinValue();
  void changeMaxValue();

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
  void changeAmount(KvTextField* field, bool lower);

  KvScrollView* scrollView_ = nullptr;
  KvLabel* valueLabel_ = nullptr;
  KvTextField* minValueTextField_ = nullptr;
  KvLabel* toLabel_ = nullptr;
  KvTextField* maxValueTextField_ = nullptr;
  KvCheckbox* autoMinMaxValuesCheckbox_ = nullptr;
  KvCheckbox* mergeValuesCheckbox_ = nullptr;
  KvCChartsManager* observedManager_ = nullptr;  // registered with while showing
  double neededHeight_ = 350;
};
