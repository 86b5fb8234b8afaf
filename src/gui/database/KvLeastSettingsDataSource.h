#pragma once

#include "KvSettingsOrganizerDataSourceInterface.h"

class KvDBSettingsSectionGuiCtrl;

// The settings list's data source until the settings subsystem installs its own: no rows, so the
// section shows its placeholder. Main thread only.
class KvLeastSettingsDataSource : public KvSettingsOrganizerDataSourceInterface {
 public:
  explicit KvLeastSettingsDataSource(KvDBSettingsSectionGuiCtrl* section) : section_(section) {}

  void setOpenDatabaseManager(KvCOpenDatabaseManager* manager) override { manager_ = manager; }
  void setDbTableView(KvTableView* table) override { table_ = table; }
  QList<KvPreferencePaneInterface*> panes() const override { return {}; }
  KvPreferencePaneInterface* selectedPane() const override { return nullptr; }
  void selectRow(int index) override;
  bool selectPaneForOnlineProvider(kvp::ManagedObject* /*provider*/) override { return false; }
  void askToDeleteHBCIProviderInWindow(kvp::ManagedObject*, QWidget*) override {}
  void askToDeleteOFXProviderInWindow(kvp::ManagedObject*, QWidget*) override {}

 private:
  KvDBSettingsSectionGuiCtrl* section_;        // not owned
  KvCOpenDatabaseManager* manager_ = nullptr;  // not owned
  KvTableView* table_ = nullptr;               // not owned
};
