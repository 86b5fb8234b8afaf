#pragma once

#include <QtCore/QObject>
#include <QtCore/QPointer>

#include <memory>

#include "KvAnalyserFilterPopovers.h"
#include "KvAnalyserObjectGuiDelegateProtocol.h"
#include "KvAnalyserObjectPeriodDelegate.h"
#include "KvAnalysesPaneChrome.h"
#include "KvAnalysesContentPaneProtocol.h"
#include "KvCReportsGuiProtocol.h"
#include "KvView.h"
#include "KvViewDelegateProtocol.h"

class KvAnalyserObjectAccountsGuiCtrl;
class KvAnalyserObjectCategoriesGuiCtrl;
class KvAnalyserObjectContactsGuiCtrl;
class KvAnalyserObjectTagsGuiCtrl;
class KvCDReport;
class KvCReportsManager;
class KvFunctionBar;
class KvFunctionBarButton;
class KvPrintControllerProtocol;
class KvReportMainView;
class KvReportSettingsGuiCtrl;
class KvReportViewSettingsGuiCtrl;
class KvScrollView;
class KvTimeGuiCtrl;

// The analyses section's pane of one report: the report page (its blocks chosen by the report's
// type and view settings) in a scroll view as wide as the pane, a bar along the bottom with the
// period, view settings, report settings and the four filter buttons, and on demand the period
// control centred on the bar. The page is composed again on a new report, a new name and the
// manager's data-change callback. Printing hands the report to the report printing object, which
// composes a page of its own for the paper. Report and manager are not owned; the pane must be
// detached (setReportMgr(nullptr)) before it goes, as the section does. A pane that goes while
// its print job runs ends that job first. Main thread only.
class KvReportContentGuiCtrl : public QObject,
                               public KvAnalysesContentPaneProtocol,
                               public KvCReportsGuiProtocol,
                               public KvAnalyserObjectGuiDelegateProtocol,
                               public KvAnalyserObjectPeriodDelegate,
                               public KvViewDelegateProtocol {
 public:
  static constexpr double kFunctionBarHeight = KvAnalysesPaneChrome::kFunctionBarHeight;

  KvReportContentGuiCtrl();
  ~KvReportContentGuiCtrl() override;
  KvReportContentGuiCtrl(const KvReportContentGuiCtrl&) = delete;
  KvReportContentGuiCtrl& operator=(const KvReportContentGuiCtrl&) = delete;

  // Fills an empty page with the blocks of the report's type and view settings, in page order
  // (the header first); the header alone for a type above 6. The blocks are added to the page
  // and told to read their data.
  static void composeReportPage(KvReportMainView& page, KvCDReport* report);

  // ---- KvAnalysesContentPaneProtocol
  void loadGui() override;
  void addToContainerView(QWidget* container) override;
  void removeFromSuperView() override;
  void unloadGui() override;
  QString titleOfPane() const override;
  bool isPrintAvailable() const override { return report_ != nullptr && reportMgr_ != nullptr; }
  // Prints the report; nothing while the print controller runs a job.
  void print(QObject* sender) override;

  KvCDReport* report() const { return report_; }
  virtual void setReport(KvCDReport* report);
  KvCReportsManager* reportMgr() const { return reportMgr_; }
  virtual void setReportMgr(KvCReportsManager* manager);

  // ---- Bar actions (a sender that is a view anchors the popover)
  void showTimeSettings(QObject* sender);
  void showViewSettings(QObject* sender);
  virtual void showReportSettings(QObject* sender);
  virtual void showReportSettingsWithArrowDirection(QObject* sender, int arrowDirection);
  void showReportAccountSettings(QObject* sender);
  void showReportContactSettings(QObject* sender);
  void showReportCategoriesSettings(QObject* sender);
  void showReportTagsSettings(QObject* sender);

  // The page's zoom; 1 without a page. Setting lays the pane out again.
  double mainViewZoomFactor() const;
  void setMainViewZoomFactor(double zoom);

  void updateFromReport();
  void layoutContentView();

  // ---- Views and controllers (null while unloaded or not made yet)
  KvView* contentView() const { return chrome_.contentView(); }
  KvScrollView* scrollView() const { return scrollView_; }
  KvReportMainView* reportMainView() const { return reportMainView_; }
  KvFunctionBar* functionBar() const { return chrome_.functionBar(); }
  KvFunctionBarButton* timeSettingsBtn() const { return timeSettingsBtn_; }
  KvFunctionBarButton* viewSettingsBtn() const { return viewSettingsBtn_; }
  KvFunctionBarButton* reportSettingsBtn() const { return reportSettingsBtn_; }
  KvFunctionBarButton* accountSettingsBtn() const { return accountSettingsBtn_; }
  KvFunctionBarButton* contactSettingsBtn() const { return contactSettingsBtn_; }
  KvFunctionBarButton* categoriesSettingsBtn() const { return categoriesSettingsBtn_; }
  KvFunctionBarButton* tagsSettingsBtn() const { return tagsSettingsBtn_; }
  KvTimeGuiCtrl* timeGuiCtrl() const { return chrome_.timeGuiCtrl(); }
  KvReportSettingsGuiCtrl* reportSettingsCtrl() const { return reportSettingsCtrl_.get(); }
  KvReportViewSettingsGuiCtrl* viewSettingsCtrl() const { return viewSettingsCtrl_.get(); }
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
  // The printing object of the last print request (none before).
  const std::shared_ptr<KvPrintControllerProtocol>& printingObject() const { return printer_; }
  // How many times the page was composed (tests).
  int compositionCount() const { return compositionCount_; }

  // ---- KvCReportsGuiProtocol
  void updateReportKeyPath(KvCDReport* report, const QString& keyPath) override;
  void dataChangedForReport(KvCDReport* report) override;
  void reportManagerWillDeallocate(KvCReportsManager* manager) override;
  // ---- KvAnalyserObjectGuiDelegateProtocol
  void analyserObjectGuiDidClose(QObject& controller) override;
  // ---- KvTimeGuiCtrlDelegateProtocol (the period itself is the report's)
  void neededSizeForTimeControlChanged(KvTimeGuiCtrl& control) override;
  void closeGuiCtrl() override;
  QWidget* viewToIgnoreTouch() const override;
  // ---- KvViewDelegateProtocol
  void viewFrameDidChangeFrame(KvView& view, const QRectF& frame) override;

 protected:
  // ---- KvAnalyserObjectPeriodDelegate
  KvCDAnalyserObject* periodObject() const override;
  KvCAnalyserObjectManagerProtocol* periodManager() const override;

 private:
  bool anyPopoverShowing() const;
  void closeAllPopovers();
  void cancelPrintJob();
  void toggleFilterPopover(KvAnalyserFilterPopovers::Filter filter, QObject* sender);
  void openReportSettings(QObject* sender, std::optional<int> arrowDirection);

  KvCDReport* report_ = nullptr;            // not owned
  KvCReportsManager* reportMgr_ = nullptr;  // not owned
  KvAnalysesPaneChrome chrome_{this};
  KvScrollView* scrollView_ = nullptr;
  KvReportMainView* reportMainView_ = nullptr;
  KvFunctionBarButton* timeSettingsBtn_ = nullptr;
  KvFunctionBarButton* viewSettingsBtn_ = nullptr;
  KvFunctionBarButton* reportSettingsBtn_ = nullptr;
  KvFunctionBarButton* accountSettingsBtn_ = nullptr;
  KvFunctionBarButton* contactSettingsBtn_ = nullptr;
  KvFunctionBarButton* categoriesSettingsBtn_ = nullptr;
  KvFunctionBarButton* tagsSettingsBtn_ = nullptr;
  std::unique_ptr<KvReportSettingsGuiCtrl> reportSettingsCtrl_;
  std::unique_ptr<KvReportViewSettingsGuiCtrl> viewSettingsCtrl_;
  KvAnalyserFilterPopovers filterPopovers_{this};
  std::shared_ptr<KvPrintControllerProtocol> printer_;
  int compositionCount_ = 0;
};
