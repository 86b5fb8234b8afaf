#include "KvAppServices.h"

#include "KvAppBankingServices.h"
#include "KvAppOFXServices.h"
#include "SVGDataSource.h"

namespace KvAppServices {

void installServices() {
  // 1. The images of the resources, for every view that draws one.
  SVGDataSource::installSharedSource();
  // 2. Banking: the DTAUS conversions and SEPA documents of the FinTS segments and answers, the
  //    IBAN, BIC and country checks of contacts' bank accounts, and the FinTS queue, parameter
  //    caches and bank directory with the registration of open databases.
  KvAppBankingServices::install();
  // 3. OFX: the file import's message, account and statement operations.
  KvAppOFXServices::install();
  // Left at its least default until the subsystem that owns it installs its own: the SEPA
  // umlaut rule.
}

}  // namespace KvAppServices
