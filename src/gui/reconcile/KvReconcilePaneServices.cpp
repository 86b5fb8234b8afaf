/*
 * Builds the pane's controller on the given manager, which reaches it as null unless it is a
 * KvCReconcileManager.
 */
#include "KvReconcilePaneServices.h"

#include "KvCReconcileManager.h"
#include "KvReconcileGuiCtrl.h"

std::unique_ptr<KvReconcileGuiCtrlInterface> KvReconcilePaneServices::newReconcileGuiCtrl(
    KvCReconcileManagerInterface* manager) const {
  return std::make_unique<KvReconcileGuiCtrl>(dynamic_cast<KvCReconcileManager*>(manager));
}
