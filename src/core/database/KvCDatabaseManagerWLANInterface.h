#pragma once

#include "KvError.h"

#include <QtCore/QString>
#include <QtCore/QUrl>

#include <memory>

class KvCWLANManagerInterface;
class KvCWLANPeerObject;

// The database manager's WLAN part: the WLAN manager, the packages' sync metadata files and the
// database a synchronisation holds. The synchronisation library implements it and installs a
// maker with KvCDatabaseManager::installWLANPartMaker; without one the database manager has no
// WLAN synchronisation. Main thread only.
class KvCDatabaseManagerWLANInterface {
 public:
  virtual ~KvCDatabaseManagerWLANInterface() = default;

  // Not owned by the caller; null when there is none.
  virtual KvCWLANManagerInterface* wlanManager() = 0;
  // True when the package holds a sync metadata file.
  virtual bool isDatabaseAtURLSyncedOverWiFi(const QUrl& url) = 0;
  // False for an empty URL or nothing there; true when there is no file or it was removed.
  virtual bool deleteSyncMetadataFileForDatabaseAtURL(const QUrl& url) = 0;
  // The package a WLAN synchronisation holds now (it cannot be opened); empty when none.
  virtual QUrl URLForDatabaseInWiFiSync() = 0;
  // False, with the reason in `error`, while the files of the package are half replaced by a
  // synchronisation whose old files could not be put back at start: opened now, it would mix
  // old and new files, and a save could lose the only old copy.
  virtual bool mayOpenDatabaseAtURL(const QUrl& url, KvErrorPtr* error) = 0;
  // Starts synchronising the database at `url` (the one the user chose, by its path) with
  // `peer`; false, with the reason in `error`, when nothing starts.
  virtual bool startSyncWithPeerObjectWithDatabaseAtURL(
      const std::shared_ptr<KvCWLANPeerObject>& peer, const QUrl& url, KvErrorPtr* error) = 0;
  // Removes the temporary transfer folder in the background while no synchronisation runs.
  virtual void cleanWiFiFiles() = 0;
};
