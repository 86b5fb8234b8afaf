#pragma once

#include "KvPreferencePane.h"

// A pane of the Database section whose own settings are not built yet (general, logs, saved
// passwords, WLAN synchronisation): it lists its name and symbol and shows its name over an
// empty area. Main thread only.
class KvSettingsStandInPane : public KvPreferencePane {
 public:
  // `nameKey` and `symbol` as the pane list shows them ("KvCoreLocalizable", "svg/").
  KvSettingsStandInPane(Kind kind, const char* nameKey, const char* symbol);
  ~KvSettingsStandInPane() override;

  Kind kind() const override { return kind_; }
  std::shared_ptr<SVGData> svgIcon() override;
  void loadGuiElements() override;
  void unloadGuiElements() override;

 private:
  Kind kind_;
  const char* symbol_;
};
