/*
 * Supplies the default start of a synchronisation, which ignores peer and address, passes on a
 * "not available" error and returns false.
 */
#include "KvCWLANManagerInterface.h"

#include "Localization.h"

bool KvCWLANManagerInterface::startSyncWithPeerObjectWithDatabaseAtURL(
    const std::shared_ptr<KvCWLANPeerObject>& /*peer*/, const QUrl& /*url*/, KvErrorPtr* error) {
  KvError::chainError(error, KvError::errorWithTitleDescription(
                                 kvp::tr("_WLAN_SYNC_TITLE"), kvp::tr("_WLAN_SYNC_NOT_AVAILABLE")));
  return false;
}
