#pragma once

#include <QtCore/QObject>
#include <QtCore/QPointer>

#include <memory>

#include "KvDBSettingsSectionGuiCtrlInterface.h"

class KvFunctionBar;
class KvFunctionBarButton;
class KvMenu;
class KvOpenDatabaseGuiCtrl;
class KvPreferencePaneInterface;
class KvSettingsOrganizerDataSourceInterface;
class KvTableView;
class KvView;
class KvVisualEffectView;

// The database-settings section of the open-database window: the list of settings panes with a
// bar for adding and deleting online providers on the left, the selected pane (or a placeholder)
// on the right. The list, its panes and their order belong to the data source from the installed
// KvDBSettingsPaneServices; the section hosts them and offers the provider commands. Main thread
// only.
class KvDBSettingsSectionGuiCtrl : public QObject, public KvDBSettingsSectionGuiCtrlInterface {
 public:
  explicit KvDBSettingsSectionGuiCtrl(KvOpenDatabaseGuiCtrl* openDBGuiCtrl);
  ~KvDBSettingsSectionGuiCtrl() override;

  KvCOpenDatabaseManager* openDatabaseManager() const { return manager_; }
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
  QWidget* currentContentBarView() override;

  // ---- Called by the data source.
  void paneDidChange(KvPreferencePaneInterface* pane);
  void showNoSelectionView();
  void hideNoSelectionView();

  // ---- Called by the window.
  void showOnlineProviderPaneForProvider(kvp::ManagedObject* provider) override;
  void showWizard() override;

  // ---- The bar's commands.
  // One item that starts the provider set-up; empty without a database (owned by the caller).
  std::unique_ptr<KvMenu> buildMenuForOnlineProviderCreation();
  void deleteCurrentOnlineProvider();

  // ---- Parts (not owned by the caller).
  KvSettingsOrganizerDataSourceInterface* datasource() const { return datasource_.get(); }
  KvPreferencePaneInterface* currentPreferencePane() const { return currentPane_; }
  KvView* noSelectionView() const;
  KvTableView* organizerTableView() const;
  KvFunctionBar* organizerFunctionBar() const;
  KvFunctionBarButton* addButton() const;
  KvFunctionBarButton* deleteButton() const;

 private:
  KvOpenDatabaseGuiCtrl* openDBGuiCtrl_;       // not owned
  KvCOpenDatabaseManager* manager_ = nullptr;  // not owned
  QPointer<KvVisualEffectView> organizerContainer_;
  QPointer<KvView> contentContainer_;
  QPointer<KvView> noSelectionView_;
  KvPreferencePaneInterface* currentPane_ = nullptr;  // not owned: the data source's
  QPointer<KvTableView> table_;
  QPointer<KvFunctionBar> bar_;
  QPointer<KvFunctionBarButton> addButton_, deleteButton_;
  std::unique_ptr<KvSettingsOrganizerDataSourceInterface> datasource_;
};
