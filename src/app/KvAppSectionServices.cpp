/*
 * Picks the concrete classes behind the overview's list and charts and the categories and analyses
 * sections. Each call makes a new object and hands its ownership to the caller, and nothing is
 * cached here. Callers see only the interface types, so an implementation can be exchanged in this
 * place alone.
 */
#include "KvAppSectionServices.h"

#include "KvAnalysesSectionGuiCtrl.h"
#include "KvCategoriesSectionGuiCtrl.h"
#include "KvOverviewAccountBalancesController.h"
#include "KvOverviewExternalTransactionList.h"
#include "KvOverviewTopCategoriesChart.h"

std::unique_ptr<KvOverviewTransactionListInterface>
KvAppSectionServices::newOverviewTransactionList() {
  return std::make_unique<KvOverviewExternalTransactionList>();
}

std::unique_ptr<KvOverviewChartInterface> KvAppSectionServices::newOverviewAccountBalances() {
  return std::make_unique<KvOverviewAccountBalancesController>();
}

std::unique_ptr<KvOverviewChartInterface> KvAppSectionServices::newOverviewTopCategoriesChart() {
  return std::make_unique<KvOverviewTopCategoriesChart>();
}

// The section is built around the given controller, which is passed as a plain pointer.
std::unique_ptr<KvCategoriesSectionGuiCtrlInterface> KvAppSectionServices::newCategoriesSection(
    KvOpenDatabaseGuiCtrl* controller) {
  return std::make_unique<KvCategoriesSectionGuiCtrl>(controller);
}

std::unique_ptr<KvAnalysesSectionGuiCtrlProtocol> KvAppSectionServices::newAnalysesSection(
    KvOpenDatabaseGuiCtrl* controller) {
  return std::make_unique<KvAnalysesSectionGuiCtrl>(controller);
}
