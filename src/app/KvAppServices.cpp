#include "KvAppServices.h"

#include "KvAppBankingServices.h"
#include "KvAppContactsPaneServices.h"
#include "KvAppDBSettingsPaneServices.h"
#include "KvAppOFXServices.h"
#include "KvAppQRCodeServices.h"
#include "KvAppEntityManagerFactory.h"
#include "KvAppFinancesContentServices.h"
#include "KvAppImportSheetServices.h"
#include "KvAppSectionServices.h"
#include "KvAppSyncServices.h"
#include "KvAppTransactionListOnlineServices.h"
#include "KvAppWizardServices.h"
#include "KvReconcilePaneServices.h"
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
  //    The contacts section's list, its panes and the merge sheet.
  KvContactsPaneServices::install(std::make_shared<KvAppContactsPaneServices>());
  //    The new-database set-up names the standard accounts' holder after the logged-in person.
  KvCEntityManagerFactory::install(std::make_shared<KvAppEntityManagerFactory>());
  // 5. The file imports' sheets on the database window: the CSV, QIF, MT940 and OFX imports,
  //    the target account of CSV and MT940 files and the waiting CSV files.
  KvImportSheetServices::install(std::make_shared<KvAppImportSheetServices>());
  // 6. The transaction list's online banking: updates, the jobs the bank offers and the PIN
  //    change, answered by each database's online manager.
  KvTransactionListOnlineServices::install(std::make_shared<KvAppTransactionListOnlineServices>());
  // 7. The online-provider set-up wizard of the first-run set-up and the database settings.
  KvWizardServices::install(std::make_shared<KvAppWizardServices>());
  // 8. The transaction list's reconciliation: periods, entries, balances and figures.
  KvReconcileGuiServices::install(std::make_shared<KvReconcilePaneServices>());
  // 9. The payment-order form's QR scanner reads codes with the desktop's cameras.
  KvQRCodeServices::install(std::make_shared<KvAppQRCodeServices>());
  // 10. The synchronisation of database packages with other devices (local network, cloud folder).
  KvAppSyncServices::install();
  // Left at its least default until the subsystem that owns it installs its own: the SEPA
  // umlaut rule (KvHBCISepaUmlautRule).
}

}  // namespace KvAppServices
