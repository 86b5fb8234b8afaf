/*
 * Gives the core its OFX file reader and its context-key registrar, both handed over as shared
 * pointers.
 */
#include "KvAppOFXServices.h"

#include "KvOFXContextKeyRegistrar.h"
#include "KvOFXFileImportServices.h"

namespace KvAppOFXServices {

void install() {
  KvCImportOFXServices::install(std::make_shared<KvOFXFileImportServices>());
  KvCBankingContextKeyRegistrar::install(std::make_shared<KvOFXContextKeyRegistrar>());
}

}  // namespace KvAppOFXServices
