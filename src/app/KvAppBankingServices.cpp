#include "KvAppBankingServices.h"

#include "KavaroHBCIController.h"
#include "KvAppHBCIContextKeyRegistrar.h"
#include "KvAppIBANBankDirectory.h"
#include "KvCDBankDetailServices.h"
#include "KvHBCICacheTanParameterSource.h"
#include "KvHBCIDirectoryControllerServices.h"
#include "KvHBCIFormats.h"
#include "KvHBCIJobsControllerBackend.h"
#include "KvIBANBankDetailServices.h"

namespace KvAppBankingServices {

void install() {
  KvHBCIFormats::install();
  KvCDBankDetailServices::install(
      std::make_shared<KvIBANBankDetailServices>([](const QString& first, const QString& second) {
        return KavaroHBCIController::sameAccountIDID2(first, second);
      }));
  // The FinTS front controller's queue, file-backed parameter caches (installed as the shared
  // cache) and bank directory; the same directory answers the interpreter's bank names and the
  // IBAN creation; the account settings take their TAN procedures from the same caches; open
  // databases register their cache folders.
  auto backend = std::make_shared<KvHBCIJobsControllerBackend>();
  KavaroHBCIController::defaultHBCIController().installBackend(backend);
  KvHBCIControllerServices::install(
      std::make_shared<const KvHBCIDirectoryControllerServices>(backend->directory()));
  KvIBANBankDirectory::install(
      std::make_shared<const KvAppIBANBankDirectory>(backend->directory()));
  KvHBCITanParameterSource::install(std::make_shared<const KvHBCICacheTanParameterSource>());
  // One registrar however often start-up runs (tests run it again).
  static const auto registrar = std::make_shared<KvAppHBCIContextKeyRegistrar>();
  KvCBankingContextKeyRegistrar::install(registrar);
}

}  // namespace KvAppBankingServices
