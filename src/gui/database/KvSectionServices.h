#pragma once

#include <memory>

class KvAccountsSectionGuiCtrlInterface;
class KvAnalysesSectionGuiCtrlProtocol;
class KvCategoriesSectionGuiCtrlInterface;
class KvContactsSectionGuiCtrlInterface;
class KvDBSettingsSectionGuiCtrlInterface;
class KvOpenDatabaseGuiCtrl;
class KvOverviewChartInterface;
class KvOverviewTransactionListInterface;
class QString;

// Makes the sections of the open-database window and the parts of the overview page that later
// subsystems build. This base makes stand-ins: each section a page with its title over its
// border colour and every command unavailable, the overview's list and charts empty titled
// views. A later subsystem installs a subclass that makes the real ones; the window asks the
// installed services at every section switch. Main thread only.
class KvSectionServices {
 public:
  virtual ~KvSectionServices();

  // The installed services, or the stand-in base (never null).
  static std::shared_ptr<KvSectionServices> installed();
  // Replaces the installed services; null brings back the stand-in base.
  static void install(std::shared_ptr<KvSectionServices> services);

  // Each section is made with its window controller (not owned by the section).
  virtual std::unique_ptr<KvAccountsSectionGuiCtrlInterface> newAccountsSection(
      KvOpenDatabaseGuiCtrl* controller);
  virtual std::unique_ptr<KvAnalysesSectionGuiCtrlProtocol> newAnalysesSection(
      KvOpenDatabaseGuiCtrl* controller);
  virtual std::unique_ptr<KvContactsSectionGuiCtrlInterface> newContactsSection(
      KvOpenDatabaseGuiCtrl* controller);
  virtual std::unique_ptr<KvCategoriesSectionGuiCtrlInterface> newCategoriesSection(
      KvOpenDatabaseGuiCtrl* controller);
  virtual std::unique_ptr<KvDBSettingsSectionGuiCtrlInterface> newDBSettingsSection(
      KvOpenDatabaseGuiCtrl* controller);

  // The overview's list of newest entries and its two charts.
  virtual std::unique_ptr<KvOverviewTransactionListInterface> newOverviewTransactionList();
  virtual std::unique_ptr<KvOverviewChartInterface> newOverviewAccountBalances();
  virtual std::unique_ptr<KvOverviewChartInterface> newOverviewTopCategoriesChart();

 protected:
  static std::unique_ptr<KvOverviewChartInterface> newStandInChart(const QString& title);
};
