/*
 * Sets up the process-wide services in a fixed order: keychain name and formats first, then the
 * jobs backend, and last the services that build on it.
 */
#include "KvWidgetServices.h"

#include "KavaroHBCIController.h"
#include "KvHBCICacheTanParameterSource.h"
#include "KvHBCIControllerServices.h"
#include "KvHBCIDirectoryControllerServices.h"
#include "KvHBCIFormats.h"
#include "KvHBCIJobsControllerBackend.h"
#include "KvHBCITanParameterSource.h"
#include "KvKeychainController.h"

namespace KvWidgetServices {

void install() {
  // A PIN the bank refuses is deleted under the name the application stored it with.
  KvKeychainController::setServiceProgramName(QString::fromLatin1(kKeychainProgramName));
  KvHBCIFormats::install();
  auto backend = std::make_shared<KvHBCIJobsControllerBackend>();
  KavaroHBCIController::defaultHBCIController().installBackend(backend);
  // The directory comes from the backend just installed, so jobs and directory lookups share one
  // instance instead of each having its own.
  KvHBCIControllerServices::install(
      std::make_shared<const KvHBCIDirectoryControllerServices>(backend->directory()));
  KvHBCITanParameterSource::install(std::make_shared<const KvHBCICacheTanParameterSource>());
}

}  // namespace KvWidgetServices
