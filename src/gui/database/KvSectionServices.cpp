/*
 * Hands out the factory that builds the window's sections and the overview's parts, and implements
 * its base version with placeholders. A caller asks installed() for the current factory and then
 * calls its virtual new... methods, so a subclass passed to install() can replace some of them and
 * inherit the placeholders for the rest. Every object made is owned by the caller.
 */
#include "KvSectionServices.h"

#include "KvAccountsSectionGuiCtrlInterface.h"
#include "KvAnalysesSectionGuiCtrlProtocol.h"
#include "KvCategoriesSectionGuiCtrlInterface.h"
#include "KvContactsSectionGuiCtrlInterface.h"
#include "KvDBSettingsSectionGuiCtrlInterface.h"
#include "KvOverviewStandInView.h"
#include "KvStandInSectionGuiCtrl.h"
#include "Localization.h"

namespace {

// Returns a reference to the one shared slot, which install() writes and installed() reads. As a
// function-local static it is built on first use, so it is ready even if another static
// initialiser installs services early.
std::shared_ptr<KvSectionServices>& installedSectionServices() {
  static std::shared_ptr<KvSectionServices> installed;
  return installed;
}

// The section interface is a template argument, so each placeholder can be returned as the exact
// type its factory method promises. The key is translated here, when the section is made, and the
// title does not change afterwards.
template <class Interface>
std::unique_ptr<Interface> makeStandInSection(KvOpenDatabaseGuiCtrl* controller, const char* key,
                                              const KvColor& border) {
  return std::make_unique<KvStandInSectionGuiCtrl<Interface>>(controller, kvp::tr(key), border);
}

}  // namespace

KvSectionServices::~KvSectionServices() = default;

// Returns a shared pointer by value: a caller that holds it keeps its factory alive even if
// install() replaces the slot meanwhile.
std::shared_ptr<KvSectionServices> KvSectionServices::installed() {
  static const auto standIns = std::make_shared<KvSectionServices>();
  const auto& installed = installedSectionServices();
  return installed ? installed : standIns;
}

void KvSectionServices::install(std::shared_ptr<KvSectionServices> services) {
  installedSectionServices() = std::move(services);
}

std::unique_ptr<KvAccountsSectionGuiCtrlInterface> KvSectionServices::newAccountsSection(
    KvOpenDatabaseGuiCtrl* controller) {
  return makeStandInSection<KvAccountsSectionGuiCtrlInterface>(
      controller, "_FINANCES", KvColor::kavaroOrganizerBorderColor());
}

std::unique_ptr<KvAnalysesSectionGuiCtrlProtocol> KvSectionServices::newAnalysesSection(
    KvOpenDatabaseGuiCtrl* controller) {
  return makeStandInSection<KvAnalysesSectionGuiCtrlProtocol>(
      controller, "_ANALYSES", KvColor::colorWithName(QStringLiteral("kavaroAnalysesBorderColor")));
}

std::unique_ptr<KvContactsSectionGuiCtrlInterface> KvSectionServices::newContactsSection(
    KvOpenDatabaseGuiCtrl* controller) {
  return makeStandInSection<KvContactsSectionGuiCtrlInterface>(controller, "_CONTACTS",
                                                               KvColor::kavaroContactBorderColor());
}

std::unique_ptr<KvCategoriesSectionGuiCtrlInterface> KvSectionServices::newCategoriesSection(
    KvOpenDatabaseGuiCtrl* controller) {
  return makeStandInSection<KvCategoriesSectionGuiCtrlInterface>(
      controller, "_CATEGORIES",
      KvColor::colorWithName(QStringLiteral("kavaroCategoryBorderColor")));
}

std::unique_ptr<KvDBSettingsSectionGuiCtrlInterface> KvSectionServices::newDBSettingsSection(
    KvOpenDatabaseGuiCtrl* controller) {
  return makeStandInSection<KvDBSettingsSectionGuiCtrlInterface>(
      controller, "_DATABASE", KvColor::kavaroOrganizerBorderColor());
}

std::unique_ptr<KvOverviewTransactionListInterface>
KvSectionServices::newOverviewTransactionList() {
  return std::make_unique<KvOverviewStandInView>(QRectF(0, 0, 320, 88),
                                                 kvp::tr("_OVERVIEW_NEWEST_TRANSACTIONS"));
}

std::unique_ptr<KvOverviewChartInterface> KvSectionServices::newOverviewAccountBalances() {
  return newStandInChart(kvp::tr("_OVERVIEW_ACCOUNT_BALANCES"));
}

std::unique_ptr<KvOverviewChartInterface> KvSectionServices::newOverviewTopCategoriesChart() {
  return newStandInChart(kvp::tr("_OVERVIEW_TOP_CATEGORIES"));
}

// Both charts come from here and differ only in their title.
std::unique_ptr<KvOverviewChartInterface> KvSectionServices::newStandInChart(const QString& title) {
  return std::make_unique<KvOverviewStandInView>(QRectF(0, 0, 300, 300), title);
}
