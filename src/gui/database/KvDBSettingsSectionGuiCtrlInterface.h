#pragma once

#include "KvSectionGuiControllerProtocol.h"

namespace kvp {
class ManagedObject;
}

// What the open-database window asks of its database-settings section beyond the section
// contract. Main thread only.
class KvDBSettingsSectionGuiCtrlInterface : public KvSectionGuiControllerProtocol {
 public:
  virtual void showOnlineProviderPaneForProvider(kvp::ManagedObject* /*provider*/) {}
  virtual void showWizard() {}
};
