#pragma once

#include <QtCore/QObject>
#include <QtCore/QPointer>

#include <functional>
#include <memory>

#include "KvAnalysesSectionGuiCtrlProtocol.h"
#include "KvOsxTableViewDelegateProtocol.h"

class KvAnalysesContentPaneProtocol;
class KvAnalysesListDatasource;
class KvCDAnalyserListObject;
class KvCDAnalysesList;
class KvCDChart;
class KvCDReport;
class KvFunctionBar;
class KvFunctionBarButton;
class KvMenu;
class KvOpenDatabaseGuiCtrl;
class KvTableView;
class KvView;
class KvVisualEffectView;

// The analyses section of the open-database window: on the left the analyses list with a bar
// below it (the add menu and the delete button), on the right the pane of the selection: a chart,
// report or folder pane, or the no-selection pane. One pane shows at a time; a pane of the kind
// already showing only takes the new object, any other replaces it (its manager detached before
// it unloads). After adding an object its settings open one event-loop pass later, when the pane
// made for it still shows. The window's print command follows what the pane answers. Window
// controller and database are not owned; list and pane are. Main thread only.
class KvAnalysesSectionGuiCtrl : public QObject,
                                 public KvAnalysesSectionGuiCtrlProtocol,
                                 public KvOsxTableViewDelegateProtocol {
 public:
  enum class PaneKind { NoSelection, Chart, Report, Folder };
  // Makes the pane of a kind; the standard one makes the section's own pane classes.
  using PaneMaker = std::function<std::unique_ptr<KvAnalysesContentPaneProtocol>(PaneKind)>;
  static std::unique_ptr<KvAnalysesContentPaneProtocol> makeStandardPane(PaneKind kind);

  explicit KvAnalysesSectionGuiCtrl(KvOpenDatabaseGuiCtrl* openDBGuiCtrl);
  ~KvAnalysesSectionGuiCtrl() override;

  // Replaces how panes are made (a subclass of the standard class of the kind, for instance).
  void setPaneMaker(PaneMaker maker);

  // ---- KvSectionGuiControllerProtocol
  void setOpenDatabaseManager(KvCOpenDatabaseManager* manager) override;
  void loadOrganizerGuiElements() override;
  void unloadOrganizerGuiElements() override;
  QWidget* currentOrganizerView() override;
  QWidget* currentOrganizerBar() override { return nullptr; }
  void organizerViewIsVisibleNow() override {}
  std::optional<KvColor> sectionBorderColor() override;
  bool hasContentViews() override { return true; }
  void loadContentGuiElements() override;
  void unloadContentGuiElements() override;
  void fireFirstResponderActionsBeforeUnload() override;
  QWidget* currentContentView() override;
  QWidget* currentContentBarView() override { return nullptr; }

  // ---- KvAnalysesSectionGuiCtrlProtocol
  void selectAnalysesObject(kvp::ManagedObject* object) override;
  void restoreCachedObjects() override;
  bool isPrintAvailable() override;
  void print(QObject* sender) override;
  bool isDuplicateAvailable() override;
  void kavaroDuplicate(QObject* sender) override;

  // ---- The panes (asked by the list)
  void showContentGuiForNoSelection();
  void showContentGuiForChart(KvCDChart* chart);
  void showContentGuiForReport(KvCDReport* report);
  void showContentGuiForAnalysesList(KvCDAnalysesList* list);
  KvAnalysesContentPaneProtocol* currentContentGuiCtrl() const {
    return currentContentGuiCtrl_.get();
  }
  PaneKind currentPaneKind() const { return currentPaneKind_; }
  // Opens the settings popover of the current chart, report or folder pane; with a direction at
  // the anchor (the list's double click), else at the pane's own button.
  void showSettingsOfCurrentPane(QObject* sender, std::optional<int> arrowDirection);

  // ---- Commands
  std::unique_ptr<KvMenu> buildMenuForAddAnalysesObjects();
  void addChart();
  void addReport();
  void addFolder();
  void askToDeleteSelectedAnalysisObject();

  KvOpenDatabaseGuiCtrl* openDBGuiCtrl() const { return openDBGuiCtrl_; }
  KvCOpenDatabaseManager* openDatabaseManager() const { return openDatabaseManager_; }
  KvAnalysesListDatasource* analysesListDatasource() const { return analysesListDatasource_.get(); }
  KvTableView* analysesTableView() const;
  KvFunctionBar* analysesListFunctionBar() const;
  KvFunctionBarButton* addButton() const;
  KvFunctionBarButton* removeButton() const;
  KvView* contentContainerView() const;

  // ---- KvOsxTableViewDelegateProtocol
  void deleteSelectedRows(KvTableView& table) override;

 private:
  void showObjectPane(PaneKind kind, KvCDAnalyserListObject* object);
  void switchContentViewToCurrentContentController();
  void removeCurrentContentGuiCtrl();
  // The new object selected and the settings of the pane made for it opened, the focus in their
  // name field.
  void selectNewObjectAndOpenSettings(KvCDAnalyserListObject* object, PaneKind kind);
  void updateBarIconColors();

  KvOpenDatabaseGuiCtrl* openDBGuiCtrl_;                   // not owned
  KvCOpenDatabaseManager* openDatabaseManager_ = nullptr;  // not owned
  std::unique_ptr<KvAnalysesListDatasource> analysesListDatasource_;
  std::unique_ptr<KvAnalysesContentPaneProtocol> currentContentGuiCtrl_;
  PaneKind currentPaneKind_ = PaneKind::NoSelection;
  KvCDAnalyserListObject* currentObject_ = nullptr;  // the object of the current pane
  PaneMaker paneMaker_;
  bool organizerGuiIsLoaded_ = false, contentGuiIsLoaded_ = false;
  QPointer<KvVisualEffectView> organizerContainerView_;
  QPointer<KvView> contentContainerView_;
  QPointer<KvTableView> analysesTableView_;
  QPointer<KvFunctionBar> analysesListFunctionBar_;
  QPointer<KvFunctionBarButton> addButton_, removeButton_;
};
