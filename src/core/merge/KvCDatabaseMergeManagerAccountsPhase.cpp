// The accounts phase: the account tree, the account pictures and the reconcile periods. Online
// access, recurring rules, the contents of the accounts and attachments keep A's objects so far.

#include "KvCDatabaseMergeManager.h"

namespace {

QString accountsPhaseText(const char* key) { return kvp::tr(key, "KvCDatabaseMerge"); }

}  // namespace

bool KvCDatabaseMergeManager::
    mergeAccountsAndTransactionsAndOnlineProviderWithErrorMinProgressMaxProgress(KvErrorPtr* error,
                                                                                 float min,
                                                                                 float max) {
  const auto at = [&](double f) { return float(min + (max - min) * f); };
  if (isThreadCancelled()) return true;
  updateGuiProgressDescription(accountsPhaseText("_MERGE_ACCOUNTS"));
  updateGuiProgressTo(at(0.01));
  if (!mergeAccountTreeWithError(error)) return false;
  updateGuiProgressTo(at(0.05));
  if (!isThreadCancelled() && !mergeAccountImageFiles(error)) return false;
  return mergeReconcilePeriodsWithError(error, at(0.81));
}
