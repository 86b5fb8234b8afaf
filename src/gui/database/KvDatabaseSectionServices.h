#pragma once

#include "KvSectionServices.h"

// The section services with the sections built in this folder: finances, contacts and database
// settings; the sections of later subsystems stay the base's stand-ins until those install
// their own services. The application installs it at start-up. Main thread only.
class KvDatabaseSectionServices : public KvSectionServices {
 public:
  std::unique_ptr<KvAccountsSectionGuiCtrlInterface> newAccountsSection(
      KvOpenDatabaseGuiCtrl* controller) override;
  std::unique_ptr<KvContactsSectionGuiCtrlInterface> newContactsSection(
      KvOpenDatabaseGuiCtrl* controller) override;
  std::unique_ptr<KvDBSettingsSectionGuiCtrlInterface> newDBSettingsSection(
      KvOpenDatabaseGuiCtrl* controller) override;
};
