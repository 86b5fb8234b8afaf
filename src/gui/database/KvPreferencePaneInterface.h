#pragma once

class QWidget;

namespace kvp {
class ManagedObject;
}

// One settings pane of the database-settings list, as the section hosts it. The data source owns
// the panes. Main thread only.
class KvPreferencePaneInterface {
 public:
  enum class Kind { General, Logs, Keychain, WLANSync, OnlineProviders, HBCIProvider, OFXProvider };

  virtual ~KvPreferencePaneInterface() = default;
  virtual Kind kind() const = 0;
  // The view the data source puts into the section's content area.
  virtual QWidget* contentView() = 0;
  virtual QWidget* contentHeaderBarView() { return nullptr; }
  virtual bool paneIsDeletable() const { return false; }
  // The provider of an HBCI or OFX provider pane; null for the others.
  virtual kvp::ManagedObject* provider() const { return nullptr; }
};
