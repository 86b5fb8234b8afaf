#pragma once

#include <QtCore/QString>

#include <optional>

#include "KvAnalyserSettingsPopoverCtrl.h"
#include "KvCReportsGuiProtocol.h"

class KvCDReport;
class KvCReportsManager;
class KvCheckbox;
class KvLabel;
class KvScrollView;
class KvTextField;

// Which blocks a report page shows and how long its top lists are: the report's view settings,
// one key at a time through the reports manager, whose answer refills the controls. The controls
// follow the report type (no top lists for the balance report, no period tables for income and
// expenses together). A count that is not a number keeps the stored count; a negative one
// stores 0. Main thread only; report and manager are not owned.
class KvReportViewSettingsGuiCtrl : public KvAnalyserSettingsPopoverCtrl,
                                    public KvCReportsGuiProtocol {
 public:
  KvReportViewSettingsGuiCtrl();
  ~KvReportViewSettingsGuiCtrl() override;

  // The count a typed text stands for: its leading integer (after blanks, with an optional
  // sign), negative ones as 0; none when the text does not start with a number.
  static std::optional<quint64> countOfText(const QString& text);

  // Opens below the anchor (the third argument is the reports manager); nothing without report
  // or manager.
  void showSettingsForViewForReportWithChartsManager(QWidget* anchor, KvCDReport* report,
                                                     KvCReportsManager* manager);
  KvCDReport* currentReport() const;
  double neededHeight() const { return neededHeight_; }

  KvCheckbox* filterRulesCheckbox() const { return filterRulesCheckbox_; }
  KvCheckbox* overviewCheckbox() const { return overviewCheckbox_; }
  KvCheckbox* showCategoryCheckbox() const { return showCategoryCheckbox_; }
  KvTextField* categoryCountTextField() const { return categoryCountTextField_; }
  KvCheckbox* showTagsCheckbox() const { return showTagsCheckbox_; }
  KvTextField* tagsCountTextField() const { return tagsCountTextField_; }
  KvCheckbox* showContactsCheckbox() const { return showContactsCheckbox_; }
  KvTextField* contactsCountTextField() const { return contactsCountTextField_; }
  KvLabel* periodAnalysesLabel() const { return periodAnalysesLabel_; }
  KvTextField* marksTextField() const { return marksTextField_; }
  KvCheckbox* showDaysCheckbox() const { return showDaysCheckbox_; }
  KvCheckbox* showWeeksCheckbox() const { return showWeeksCheckbox_; }
  KvCheckbox* showMonthsCheckbox() const { return showMonthsCheckbox_; }
  KvCheckbox* showQuartersCheckbox() const { return showQuartersCheckbox_; }
  KvCheckbox* showYearsCheckbox() const { return showYearsCheckbox_; }
  KvCheckbox* optimizedCheckbox() const { return optimizedCheckbox_; }

  // Stores a check box's state under its key; a count field's count under its key.
  void changeCheckbox(KvCheckbox* checkbox, const QString& key);
  void changeCount(KvTextField* field, const QString& key);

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
  KvCheckbox* filterRulesCheckbox_ = nullptr;
  KvCheckbox* overviewCheckbox_ = nullptr;
  KvCheckbox* showCategoryCheckbox_ = nullptr;
  KvTextField* categoryCountTextField_ = nullptr;
  KvLabel* categoryLabel_ = nullptr;
  KvCheckbox* showTagsCheckbox_ = nullptr;
  KvTextField* tagsCountTextField_ = nullptr;
  KvLabel* tagsLabel_ = nullptr;
  KvCheckbox* showContactsCheckbox_ = nullptr;
  KvTextField* contactsCountTextField_ = nullptr;
  KvLabel* contactsLabel_ = nullptr;
  KvLabel* periodAnalysesLabel_ = nullptr;
  KvTextField* marksTextField_ = nullptr;
  KvLabel* marksDescLabel_ = nullptr;
  KvCheckbox* showDaysCheckbox_ = nullptr;
  KvCheckbox* showWeeksCheckbox_ = nullptr;
  KvCheckbox* showMonthsCheckbox_ = nullptr;
  KvCheckbox* showQuartersCheckbox_ = nullptr;
  KvCheckbox* showYearsCheckbox_ = nullptr;
  KvCheckbox* optimizedCheckbox_ = nullptr;
  KvCReportsManager* observedManager_ = nullptr;  // registered with while showing
  double neededHeight_ = 350;
};
