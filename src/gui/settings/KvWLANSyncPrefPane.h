#pragma once

#include "KvPreferencePane.h"

class KvWLANSyncPrefPaneView;

// The pane of WLAN synchronisation: its view observes the WLAN manager of the database manager
// while the pane is shown. Main thread only.
class KvWLANSyncPrefPane : public KvPreferencePane {
 public:
  KvWLANSyncPrefPane();
  ~KvWLANSyncPrefPane() override;

  Kind kind() const override { return Kind::WLANSync; }
  std::shared_ptr<SVGData> svgIcon() override;
  void loadGuiElements() override;
  void unloadGuiElements() override;
  void setOpenDatabaseManager(KvCOpenDatabaseManager* manager) override;
  KvWLANSyncPrefPaneView* paneView() const;
};
