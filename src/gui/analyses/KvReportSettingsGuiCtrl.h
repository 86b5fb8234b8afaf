#pragma once

#include "KvAnalyserSettingsPopoverCtrl.h"
#include "KvCReportsGuiProtocol.h"

class KvCDReport;
class KvCReportsManager;
class KvCheckbox;
class KvColorChooserButton;
class KvLabel;
class KvMenu;
class KvPopUpButton;
class KvReportContentGuiCtrl;
class KvScrollView;
class KvSlider;
class KvTextField;

// The settings of one report: name, report type, colour and colour mark, stored through the
// reports manager whose answer refills the controls, and the zoom of the report pane's page,
// which is not stored. Main thread only; report, manager and pane are not owned.
class KvReportSettingsGuiCtrl : public KvAnalyserSettingsPopoverCtrl, public KvCReportsGuiProtocol {
 public:
  // The slider position where the page zoom is 1.
  static constexpr float kSliderValueOfZoomOne = 0.5882353f;

  KvReportSettingsGuiCtrl();
  ~KvReportSettingsGuiCtrl() override;

  // The page zoom of a slider position v (0 to 1): (1 − v) × 1.7 + 0.3, in single precision,
  // and its inverse.
  static float zoomOfSliderValue(float value);
  static float sliderValueOfZoom(float zoom);
  // A new menu of the report types in menu order, separators tagged −1 (the caller owns it).
  static KvMenu* buildReportTypeMenu();

  // Opens below the anchor (the third argument is the reports manager); nothing without report
  // or manager.
  void showSettingsForViewForReportWithChartsManager(QWidget* anchor, KvCDReport* report,
                                                     KvCReportsManager* manager);
  void showSettingsForViewForReportWithChartsManagerArrowDirection(QWidget* anchor,
                                                                   KvCDReport* report,
                                                                   KvCReportsManager* manager,
                                                                   int arrowDirection);
  KvCDReport* currentReport() const;
  KvReportContentGuiCtrl* reportContentGuiCtrl() const { return reportContentGuiCtrl_; }
  // The pane whose page the slider scales, until the next close; refreshes the controls.
  void setReportContentGuiCtrl(KvReportContentGuiCtrl* pane);
  double neededHeight() const { return neededHeight_; }

  KvTextField* titleTextField() const { return titleTextField_; }
  KvPopUpButton* datasourcePopUp() const { return datasourcePopUp_; }
  KvSlider* zoomSlider() const { return zoomSlider_; }
  KvColorChooserButton* colorChooser() const { return colorChooser_; }
  KvCheckbox* markColoredCheckbox() const { return markColoredCheckbox_; }

  // ---- Control actions
  void nameChangeAction();
  void changeReportType(qint64 tag);
  void changeZoomFactor();
  void changeReportColor(QObject* sender);
  void changeColorMarked();

  // ---- KvCReportsGuiProtocol
  void updateReportKeyPath(KvCDReport* report, const QString& keyPath) override;
  void reportManagerWillDeallocate(KvCReportsManager* manager) override;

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
  KvCReportsManager* reportsMgr() const;

  KvScrollView* scrollView_ = nullptr;
  KvLabel* titleLabel_ = nullptr;
  KvTextField* titleTextField_ = nullptr;
  KvLabel* datasourceLabel_ = nullptr;
  KvPopUpButton* datasourcePopUp_ = nullptr;
  KvLabel* zoomLabel_ = nullptr;
  KvSlider* zoomSlider_ = nullptr;
  KvLabel* colorLabel_ = nullptr;
  KvColorChooserButton* colorChooser_ = nullptr;
  KvCheckbox* markColoredCheckbox_ = nullptr;
  KvReportContentGuiCtrl* reportContentGuiCtrl_ = nullptr;  // not owned
  KvCReportsManager* observedManager_ = nullptr;            // registered with while showing
  double neededHeight_ = 350;
};
