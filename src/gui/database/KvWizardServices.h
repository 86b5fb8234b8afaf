#pragma once

#include <QtCore/QObject>

#include <memory>

class KvCOnlineManagerInterface;
class KvWizardProtocol;

// Makes the online-provider set-up wizard, which the online-banking subsystem installs. The
// least default makes no wizard, and the set-up then offers the online-banking choices disabled.
// Main thread only.
class KvWizardServices {
 public:
  KvWizardServices() = default;
  virtual ~KvWizardServices() = default;
  KvWizardServices(const KvWizardServices&) = delete;
  KvWizardServices& operator=(const KvWizardServices&) = delete;

  // Whether `newWizard` makes one; false here.
  virtual bool hasWizard() const { return false; }
  // The wizard for the online manager in banking mode 1 (FinTS) or 2 (OFX), reporting to
  // `delegate` (kept without ownership); it shows itself through the delegate. Null here.
  virtual std::unique_ptr<QObject> newWizard(KvCOnlineManagerInterface* /*onlineManager*/,
                                             int /*bankingMode*/,
                                             KvWizardProtocol* /*delegate*/) const {
    return nullptr;
  }

  // The installed services, or the least default (never null).
  static std::shared_ptr<const KvWizardServices> installed();
  // Replaces the installed services; null brings back the least default.
  static void install(std::shared_ptr<const KvWizardServices> services);
};
