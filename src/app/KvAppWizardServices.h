#pragma once

#include "KvWizardServices.h"

// Makes the online-provider set-up wizard for the first-run set-up and the database settings:
// a KvWizardCtrl for the database's online manager. Main thread only.
class KvAppWizardServices : public KvWizardServices {
 public:
  bool hasWizard() const override { return true; }
  // Null when the online manager is not the application's own.
  std::unique_ptr<QObject> newWizard(KvCOnlineManagerInterface* onlineManager, int bankingMode,
                                     KvWizardProtocol* delegate) const override;
};
