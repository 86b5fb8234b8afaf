#pragma once

#include "KvReconcileGuiServices.h"

// Makes the transaction list's reconciliation the full pane (KvReconcileGuiCtrl). Main thread
// only.
class KvReconcilePaneServices : public KvReconcileGuiServices {
 public:
  std::unique_ptr<KvReconcileGuiCtrlInterface> newReconcileGuiCtrl(
      KvCReconcileManagerInterface* manager) const override;
};
