#include "KvDatabaseSectionServices.h"

#include "KvAccountsSectionGuiCtrl.h"

std::unique_ptr<KvAccountsSectionGuiCtrlInterface> KvDatabaseSectionServices::newAccountsSection(
    KvOpenDatabaseGuiCtrl* controller) {
  return std::make_unique<KvAccountsSectionGuiCtrl>(controller);
}
