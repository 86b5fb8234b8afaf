#include "KvAppOFXServices.h"

#include "KvOFXFileImportServices.h"

namespace KvAppOFXServices {

void install() { KvCImportOFXServices::install(std::make_shared<KvOFXFileImportServices>()); }

}  // namespace KvAppOFXServices
