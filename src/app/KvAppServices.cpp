#include "KvAppServices.h"

#include "KvAppBankingServices.h"
#include "KvAppDBSettingsPaneServices.h"
#include "KvAppOFXServices.h"
#include "KvAppEntityManagerFactory.h"
#include "KvAppFinancesContentServices.h"
#include "KvAppSectionServices.h"
#include "SVGDataSource.h"

namespace KvAppServices {

void installServices() {
  // 1. The images of the resources, for every view that draws one.
  SVGDataSource::installSharedSource();
  // 2. Banking: the DTAUS conversions and SEPA documents of the FinTS segments and answers, the
  //    MT940 reader of the file import and of statement answers, the DKKKU record hook, the
  //    IBAN, BIC and country checks of contacts' bank accounts, and the FinTS queue, parameter
  //    caches (also the account settings' TAN parameter source) and bank directory with the
  //    registration of open databases.
  KvAppBankingServices::install();
  // 3. OFX: the file import's message, account and statement operations.
  KvAppOFXServices::install();
  // 4. The database window's finances, contacts, categories and database-settings sections
  //    (what they host of later subsystems stays at its least defaults until those install
  //    their own).
  //    The overview's newest entries are the transaction list's; the finances section's sidebar
  //    is the organizer with its date strip and hint, and the accounts' content pane the list.
  KvSectionServices::install(std::make_shared<KvAppSectionServices>());
  KvFinancesPaneServices::install(std::make_shared<KvAppFinancesContentServices>());
  //    The database-settings section shows the organizer's placeholder while no pane is chosen.
  KvDBSettingsPaneServices::install(std::make_shared<KvAppDBSettingsPaneServices>());
  //    The new-database set-up names the standard accounts' holder after the logged-in person.
  KvCEntityManagerFactory::install(std::make_shared<KvAppEntityManagerFactory>());
  // Left at their least defaults until the subsystems that own them install their own: the SEPA
  // umlaut rule (KvHBCISepaUmlautRule), the contacts section's panes (KvContactsPaneServices),
  // the online-provider set-up wizard (KvWizardServices: the set-up offers online banking
  // disabled), the reconciliation pane (KvReconcileGuiServices: the account's name and a close
  // button) and the transaction list's online jobs (KvTransactionListOnlineServices: none
  // offered).
}

}  // namespace KvAppServices
