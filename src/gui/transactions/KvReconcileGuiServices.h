#pragma once

#include <memory>

class KvCReconcileManagerInterface;
class KvReconcileGuiCtrlInterface;

// Makes the reconciliation controller of the transaction list. The reconciliation panes install
// their own; the least default makes the least form (KvLeastReconcileGuiCtrl: the account's
// name and a close button). Main thread only.
class KvReconcileGuiServices {
 public:
  KvReconcileGuiServices() = default;
  virtual ~KvReconcileGuiServices() = default;
  KvReconcileGuiServices(const KvReconcileGuiServices&) = delete;
  KvReconcileGuiServices& operator=(const KvReconcileGuiServices&) = delete;

  // A new controller for `manager` (not owned by it); never null.
  virtual std::unique_ptr<KvReconcileGuiCtrlInterface> newReconcileGuiCtrl(
      KvCReconcileManagerInterface* manager) const;

  // The installed services, or the least default (never null).
  static std::shared_ptr<const KvReconcileGuiServices> installed();
  // Replaces the installed services; null brings back the least default.
  static void install(std::shared_ptr<const KvReconcileGuiServices> services);
};
