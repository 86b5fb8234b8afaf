#pragma once

#include <QtCore/QObject>

#include <functional>
#include <memory>

class KvCOnlineManagerInterface;
class KvWizardProtocol;

// Makes the online-provider set-up wizard, which the online-banking subsystem installs. Until
// it does there is no wizard, and the set-up offers the online-banking choices disabled. Main
// thread only.
class KvWizardServices {
 public:
  // The wizard for the online manager in banking mode 1 (FinTS) or 2 (OFX), reporting to
  // `delegate` (kept without ownership); it shows itself through the delegate.
  using Factory = std::function<std::unique_ptr<QObject>(
      KvCOnlineManagerInterface* onlineManager, int bankingMode, KvWizardProtocol* delegate)>;

  static void installFactory(Factory factory);
  static bool hasWizard();
  // Null without an installed factory.
  static std::unique_ptr<QObject> newWizard(KvCOnlineManagerInterface* onlineManager,
                                            int bankingMode, KvWizardProtocol* delegate);
};
