#pragma once

#include "KvDatabaseSectionServices.h"

// The window's section services with the overview's list of newest entries as the transaction
// list's read-only external list and its account-balance and top-categories charts as the
// organizer's, and the categories and analyses sections; the rest as the database folder's
// services make them.
// Main thread only.
class KvAppSectionServices : public KvDatabaseSectionServices {
 public:
  std::unique_ptr<KvOverviewTransactionListInterface> newOverviewTransactionList() override;
  std::unique_ptr<KvOverviewChartInterface> newOverviewAccountBalances() override;
  std::unique_ptr<KvOverviewChartInterface> newOverviewTopCategoriesChart() override;
  std::unique_ptr<KvCategoriesSectionGuiCtrlInterface> newCategoriesSection(
      KvOpenDatabaseGuiCtrl* controller) override;
  std::unique_ptr<KvAnalysesSectionGuiCtrlProtocol> newAnalysesSection(
      KvOpenDatabaseGuiCtrl* controller) override;
};
