#pragma once

#include "KvPreferencePane.h"

class KvCloudServicePrefPaneView;

// The cloud-folder pane of a database: whether the database is kept in the cloud folder, and
// putting it there, taking it out or dropping only the connection to the cloud copy. No list
// offers it yet; it works once one does. Main thread only.
class KvCloudServicePrefPane : public KvPreferencePane {
 public:
  KvCloudServicePrefPane();
  ~KvCloudServicePrefPane() override;

  // Listed among the database's own panes.
  Kind kind() const override { return Kind::General; }
  std::shared_ptr<SVGData> svgIcon() override;
  void loadGuiElements() override;
  void unloadGuiElements() override;
  void setOpenDatabaseManager(KvCOpenDatabaseManager* manager) override;
  KvCloudServicePrefPaneView* paneView() const;
};
