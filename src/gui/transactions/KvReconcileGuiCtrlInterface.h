#pragma once

#include <memory>

class KvButton;
class KvCDAccount;
class KvCReconcileManagerInterface;
class KvView;

// What the transaction list needs of the reconciliation of one account: the pane it puts where
// its table was, the header bar it shows above it with the button that ends reconciling, and
// the account to reconcile. The reconciliation panes install their controller through
// KvReconcileGuiServices; the least form (KvLeastReconcileGuiCtrl) names the account only.
// Main thread only.
class KvReconcileGuiCtrlInterface {
 public:
  KvReconcileGuiCtrlInterface() = default;
  virtual ~KvReconcileGuiCtrlInterface() = default;
  KvReconcileGuiCtrlInterface(const KvReconcileGuiCtrlInterface&) = delete;
  KvReconcileGuiCtrlInterface& operator=(const KvReconcileGuiCtrlInterface&) = delete;

  // A new controller from the installed KvReconcileGuiServices (the least form by default);
  // never null.
  static std::unique_ptr<KvReconcileGuiCtrlInterface> create(KvCReconcileManagerInterface* manager);

  virtual KvCDAccount* currentAccount() const = 0;
  // The account to reconcile; the same account again or null changes nothing.
  virtual void setCurrentAccount(KvCDAccount* account) = 0;
  // Owned by the controller until a superview takes them; deleted with the controller.
  virtual KvView* contentView() = 0;
  // The header bar, made on first request.
  virtual KvView* headerBar() = 0;
  // The header bar's button that ends reconciling; the list gives it its action.
  virtual KvButton* closeButton() = 0;
  // Leaves the reconcile manager; called before the controller is destroyed.
  virtual void removeFromReconcileManager() {}
};
