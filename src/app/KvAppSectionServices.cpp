#include "KvAppSectionServices.h"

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
