#pragma once

#include <QtCore/QString>

class KvCDAccount;
class KvCDReconcile;
class KvCReconcileManager;

// What the reconcile manager tells the reconciliation views registered with it. Main thread only.
class KvCReconcileGuiCtrlProtocol {
 public:
  virtual ~KvCReconcileGuiCtrlProtocol() = default;
  // The list of periods of the account changed.
  virtual void updateReconcilesForAccount(KvCDAccount* account) = 0;
  // An attribute of a period changed; an empty key path means several.
  virtual void updateReconcileForKeyPath(KvCDReconcile* reconcile, const QString& keyPath) = 0;
  virtual void reconcileManagerWillDeallocate(KvCReconcileManager* manager) = 0;
};
