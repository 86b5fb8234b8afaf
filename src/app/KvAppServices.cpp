#include "KvAppServices.h"

#include "KvAppBankingServices.h"
#include "KvAppOFXServices.h"
#include "KvAppEntityManagerFactory.h"
#include "KvAppFinancesContentServices.h"
#include "KvAppSectionServices.h"
#include "KvDBSetupCtrl.h"
#include "KvHBCICacheDataController.h"
#include "KvHBCIControllerServices.h"
#include "SVGDataSource.h"

namespace KvAppServices {

void installServices() {
  // 1. The images of the resources, for every view that draws one.
  SVGDataSource::installSharedSource();
  // 2. Banking: the DTAUS conversions and SEPA documents of the FinTS segments and answers, then
  //    the IBAN, BIC and country checks of contacts' bank accounts.
  KvAppBankingServices::install();
  // 3. OFX: the file import's message, account and statement operations.
  KvAppOFXServices::install();
  // 4. FinTS: the controller services (the job table, no bank names) and the in-memory cache of
  //    parameter data and bank keys, the least defaults until the dialog subsystem installs its
  //    own.
  KvHBCIControllerServices::install(std::make_shared<const KvHBCIControllerServices>());
  KvHBCICacheDataController::install(std::make_shared<KvHBCICacheDataController>());
  // 5. The database window's finances, contacts and database-settings sections (what they host
  //    of later subsystems stays at its least defaults until those install their own).
  //    The overview's newest entries and the accounts' content pane are the transaction list's.
  KvSectionServices::installServices(std::make_shared<KvAppSectionServices>());
  KvFinancesPaneServices::installServices(std::make_shared<KvAppFinancesContentServices>());
  //    The new-database set-up names the standard accounts' holder after the logged-in person.
  KvDBSetupCtrl::installEntityManagerFactory(std::make_shared<KvAppEntityManagerFactory>());
  // Left at their least defaults until the subsystems that own them install their own: the
  // IBAN bank directory and the SEPA umlaut rule.
}

}  // namespace KvAppServices
