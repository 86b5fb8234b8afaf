#pragma once

#include "KvPreferencePane.h"

class KvCOnlineManager;
class KvOnlineProviderPrefPaneView;

// The pane of the Database section where a new online access is added: its view offers the
// set-up wizard and the manual creation of an empty FinTS or OFX provider. The online manager is
// not owned. Main thread only.
class KvOnlineProviderPrefPane : public KvPreferencePane {
 public:
  KvOnlineProviderPrefPane();
  ~KvOnlineProviderPrefPane() override;

  Kind kind() const override { return Kind::OnlineProviders; }
  std::shared_ptr<SVGData> svgIcon() override;
  void loadGuiElements() override;
  void unloadGuiElements() override;

  KvCOnlineManager* onlineManager() const { return onlineManager_; }
  void setOnlineManager(KvCOnlineManager* manager);
  KvOnlineProviderPrefPaneView* paneView() const;

 private:
  KvCOnlineManager* onlineManager_ = nullptr;  // not owned
};
