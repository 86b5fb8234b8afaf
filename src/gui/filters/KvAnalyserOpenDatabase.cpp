/*
 * Finds the open database by trying the manager as a budget manager, then as an analyses manager;
 * a null manager fails both casts and gives null.
 */
#include "KvAnalyserOpenDatabase.h"

#include "KvCAbstractAnalysesManager.h"
#include "KvCBudgetManager.h"

KvCOpenDatabaseManager* KvAnalyserOpenDatabase::of(KvCAnalyserObjectManagerProtocol* manager) {
  if (auto* budgets = dynamic_cast<KvCBudgetManager*>(manager))
    return budgets->openDatabaseManager();
  if (auto* analyses = dynamic_cast<KvCAbstractAnalysesManager*>(manager))
    return analyses->openDatabaseManager();
  return nullptr;
}
