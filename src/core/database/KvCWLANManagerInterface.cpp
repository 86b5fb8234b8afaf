#include "KvCWLANManagerInterface.h"

#include "Localization.h"

bool KvCWLANManagerInterface::startSyncWithPeerObjectWithDatabaseID(
    const std::shared_ptr<KvCWLANPeerObject>& /*peer*/, const QString& /*databaseID*/,
    KvErrorPtr* error) {
  KvError::chainError(error, KvError::errorWithTitleDescription(
                                 kvp::tr("_WLAN_SYNC_TITLE"), kvp::tr("_WLAN_SYNC_NOT_AVAILABLE")));
  return false;
}
