#pragma once

#include "KvDBSettingsPaneServices.h"

// The database-settings section's parts the application installs: the pane list with its panes
// and the organizer's picture-and-hint placeholder while no settings pane is chosen. Main thread
// only.
class KvAppDBSettingsPaneServices : public KvDBSettingsPaneServices {
 public:
  std::unique_ptr<KvSettingsOrganizerDataSourceInterface> newDataSource(
      KvDBSettingsSectionGuiCtrl* section) override;
  std::unique_ptr<KvView> newNoSelectionView() override;
};
