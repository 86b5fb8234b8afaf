/*
 * Looks for the given address in the online manager's current provider list without reading
 * through the pointer; no manager, provider or list yields false.
 */
#include "KvSettingsProviderCheck.h"

#include "KvCOnlineManager.h"

namespace KvSettingsProviderCheck {

bool belongsToDatabase(KvCOnlineManager* onlineManager, const void* provider) {
  if (!onlineManager || !provider) return false;
  const auto all = onlineManager->allOnlineProviders();
  if (!all) return false;
  for (const KvCDOnlineProvider* candidate : *all)
    if (static_cast<const void*>(candidate) == provider) return true;
  return false;
}

}  // namespace KvSettingsProviderCheck
