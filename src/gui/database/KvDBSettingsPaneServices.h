#pragma once

#include <memory>

class KvDBSettingsSectionGuiCtrl;
class KvSettingsOrganizerDataSourceInterface;
class KvView;

// Makes what the database-settings section hosts of the settings subsystem: the list's data
// source with its panes, and the placeholder shown while no pane is selected. This base makes
// the least ones: a data source without rows and a placeholder with the section's title. The
// settings subsystem installs a subclass. Main thread only.
class KvDBSettingsPaneServices {
 public:
  virtual ~KvDBSettingsPaneServices();

  // The installed services, or the least default (never null).
  static std::shared_ptr<KvDBSettingsPaneServices> installed();
  // Replaces the installed services; null brings back the least default.
  static void install(std::shared_ptr<KvDBSettingsPaneServices> services);

  // The data source reporting to `section` (kept without ownership).
  virtual std::unique_ptr<KvSettingsOrganizerDataSourceInterface> newDataSource(
      KvDBSettingsSectionGuiCtrl* section);
  virtual std::unique_ptr<KvView> newNoSelectionView();
};
