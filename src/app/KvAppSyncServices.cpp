#include "KvAppSyncServices.h"

namespace KvAppSyncServices {

void install() { installWLANSyncServices(); }

void installWLANSyncServices() {}

}  // namespace KvAppSyncServices
