/*
 * Builds three of the program's section controllers on request, finances, database settings and
 * contacts: each call makes a new one for the given open-database controller and passes its
 * ownership to the caller, keeping nothing here.
 */
#include "KvDatabaseSectionServices.h"

#include "KvAccountsSectionGuiCtrl.h"
#include "KvContactsSectionGuiCtrl.h"
#include "KvDBSettingsSectionGuiCtrl.h"

std::unique_ptr<KvAccountsSectionGuiCtrlInterface> KvDatabaseSectionServices::newAccountsSection(
    KvOpenDatabaseGuiCtrl* controller) {
  return std::make_unique<KvAccountsSectionGuiCtrl>(controller);
}

std::unique_ptr<KvDBSettingsSectionGuiCtrlInterface>
KvDatabaseSectionServices::newDBSettingsSection(KvOpenDatabaseGuiCtrl* controller) {
  return std::make_unique<KvDBSettingsSectionGuiCtrl>(controller);
}

std::unique_ptr<KvContactsSectionGuiCtrlInterface> KvDatabaseSectionServices::newContactsSection(
    KvOpenDatabaseGuiCtrl* controller) {
  return std::make_unique<KvContactsSectionGuiCtrl>(controller);
}
