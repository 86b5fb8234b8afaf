// The GUI refresh calls after an undo or redo, passed on to the managers that exist.
#include "KvCOpenDatabaseManager.h"

#include "KvCAccountsManagerInterface.h"
#include "KvCBudgetManagerInterface.h"
#include "KvCCategoryManagerInterface.h"
#include "KvCChartsManagerInterface.h"
#include "KvCContactManagerInterface.h"
#include "KvCOnlineManagerInterface.h"
#include "KvCReportsManagerInterface.h"
#include "KvCStockManagerInterface.h"

// A refresh never makes a manager: one that was not made yet has no controllers to tell.

void KvCOpenDatabaseManager::tellGuiToUpdateAllAccounts() {
  // Without an accounts manager, each call from here down to guiUpdateTransactionList does
  // nothing, since transaction refreshes take the same route as account refreshes.
  if (m_accountsManager) m_accountsManager->tellGuiToUpdateAllAccounts();
}
// Both arguments are handed on as given: a null account is not caught here and reaches the
// manager.
void KvCOpenDatabaseManager::guiUpdateAccountKeyPath(KvCDAccount* account, const QString& keyPath) {
  if (m_accountsManager) m_accountsManager->guiUpdateAccountKeyPath(account, keyPath);
}
// Entries have no manager member of their own in these calls; the accounts manager's method takes
// them on towards the transactions manager.
void KvCOpenDatabaseManager::guiUpdateTransactionsAdded(const QList<KvCDEntry*>& entries) {
  if (m_accountsManager)
    m_accountsManager->guiUpdateTransactionsAddedToTransactionsManager(entries);
}
// Splits need their own call because a QList<KvCDSplitEntry*> does not convert to a
// QList<KvCDEntry*>, whatever the classes inherit; a caller with both kinds makes two calls.
void KvCOpenDatabaseManager::guiUpdateSplitsAdded(const QList<KvCDSplitEntry*>& splits) {
  if (m_accountsManager) m_accountsManager->guiUpdateSplitsAddedToTransactionsManager(splits);
}
// One key path stands for the whole list, so entries whose changes differ in key path need one
// call for each path.
void KvCOpenDatabaseManager::guiUpdateTransactionsKeyPath(const QList<KvCDBasisEntry*>& entries,
                                                          const QString& keyPath) {
  if (m_accountsManager)
    m_accountsManager->guiUpdateTransactionsKeyPathToTransactionsManager(entries, keyPath);
}
// As a set, the argument holds each day balance once, even when the caller reached it through
// several changed entries.
void KvCOpenDatabaseManager::guiUpdateForDayBalancesInSet(
    const QSet<KvCDDayBalance*>& dayBalances) {
  if (m_accountsManager)
    m_accountsManager->guiUpdateForDayBalancesInSetToTransactionsManager(dayBalances);
}
void KvCOpenDatabaseManager::guiUpdateTransactionList() {
  if (m_accountsManager) m_accountsManager->guiUpdateTransactionListToTransactionsManager();
}
void KvCOpenDatabaseManager::guiUpdateCategoriesList() {
  if (m_categoryManager) m_categoryManager->guiUpdateCategoriesList();
}
// This call and the next two share m_stockManager, but none of them calls another here: a change
// that shows in the stock, entry and buy lists needs all three.
void KvCOpenDatabaseManager::guiUpdateStockLists() {
  if (m_stockManager) m_stockManager->guiUpdateStockLists();
}
void KvCOpenDatabaseManager::guiUpdateStockEntryListsForAllStocks() {
  if (m_stockManager) m_stockManager->guiUpdateStockEntryListsForAllStocks();
}
void KvCOpenDatabaseManager::guiUpdateStockBuyListsForAllStocks() {
  if (m_stockManager) m_stockManager->guiUpdateStockBuyListsForAllStocks();
}
void KvCOpenDatabaseManager::guiUpdateStockKeyPath(KvCDStock* stock, const QString& keyPath) {
  if (m_stockManager) m_stockManager->guiUpdateStockKeyPath(stock, keyPath);
}
void KvCOpenDatabaseManager::guiUpdateStockEntryKeyPath(KvCDStockEntry* entry,
                                                        const QString& keyPath) {
  if (m_stockManager) m_stockManager->guiUpdateStockEntryKeyPath(entry, keyPath);
}
void KvCOpenDatabaseManager::guiUpdateStockBuyKeyPath(KvCDStockBuy* buy, const QString& keyPath) {
  if (m_stockManager) m_stockManager->guiUpdateStockBuyKeyPath(buy, keyPath);
}
void KvCOpenDatabaseManager::guiUpdateAnalysesLists() {
  if (m_chartsManager) m_chartsManager->guiUpdateAnalysesLists();
}
void KvCOpenDatabaseManager::guiUpdateChartKeyPath(KvCDChart* chart, const QString& keyPath) {
  if (m_chartsManager) m_chartsManager->guiUpdateChartKeyPath(chart, keyPath);
}
// Carries no key path, so the call does not say which value of the chart changed;
// guiUpdateChartKeyPath does.
void KvCOpenDatabaseManager::updateChart(KvCDChart* chart) {
  if (m_chartsManager) m_chartsManager->updateChart(chart);
}
void KvCOpenDatabaseManager::guiUpdateAnalysesListKeyPath(KvCDAnalysesList* list,
                                                          const QString& keyPath) {
  if (m_chartsManager) m_chartsManager->guiUpdateAnalysesListKeyPath(list, keyPath);
}
void KvCOpenDatabaseManager::guiUpdateReportKeyPath(KvCDReport* report, const QString& keyPath) {
  if (m_reportsManager) m_reportsManager->guiUpdateReportKeyPath(report, keyPath);
}
void KvCOpenDatabaseManager::updateReport(KvCDReport* report) {
  if (m_reportsManager) m_reportsManager->updateReport(report);
}
void KvCOpenDatabaseManager::reloadContactsFromMOC() {
  if (m_contactManager) m_contactManager->reloadContactsFromMOC();
}
// Persons and companies have separate calls on the one contact manager; telling one list does not
// tell the other from here.
void KvCOpenDatabaseManager::guiUpdatePersonsList() {
  if (m_contactManager) m_contactManager->guiUpdatePersonsList();
}
void KvCOpenDatabaseManager::guiUpdateCompaniesList() {
  if (m_contactManager) m_contactManager->guiUpdateCompaniesList();
}
// One call serves adding and deleting and carries no provider, so it does not tell which one came
// or went.
void KvCOpenDatabaseManager::guiUpdateOnlineProviderAddedOrDeleted() {
  if (m_onlineManager) m_onlineManager->guiUpdateOnlineProviderAddedOrDeleted();
}
void KvCOpenDatabaseManager::guiUpdateOnlineProviderKeyPath(KvCDOnlineProvider* provider,
                                                            const QString& keyPath) {
  if (m_onlineManager) m_onlineManager->guiUpdateOnlineProviderKeyPath(provider, keyPath);
}
void KvCOpenDatabaseManager::guiUpdateBudgetKeyPath(KvCDBudget* budget, const QString& keyPath) {
  if (m_budgetManager) m_budgetManager->guiUpdateBudgetKeyPath(budget, keyPath);
}
// Neither this nor guiUpdateBudgetLists calls the other here, so a caller that wants budgets and
// their lists refreshed makes both calls.
void KvCOpenDatabaseManager::updateAllBudgets() {
  if (m_budgetManager) m_budgetManager->updateAllBudgets();
}
void KvCOpenDatabaseManager::guiUpdateBudgetLists() {
  if (m_budgetManager) m_budgetManager->guiUpdateBudgetLists();
}
