#pragma once

#include "KvDBSettingsPaneServices.h"

// The database-settings section's parts the application installs: the organizer's picture-and-
// hint placeholder while no settings pane is chosen; the list's data source stays the least one
// until the settings subsystem installs its own. Main thread only.
class KvAppDBSettingsPaneServices : public KvDBSettingsPaneServices {
 public:
  std::unique_ptr<KvView> newNoSelectionView() override;
};
