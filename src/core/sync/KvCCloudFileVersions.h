#pragma once

#include "KvCFileVersionsInterface.h"

// The versions of an item in the cloud folder as the sync client leaves them: the item itself is
// the current version; its conflict copies ("NAME.sync-conflict-STAMP-DEVICE.EXT" or
// "NAME (conflicted copy …)", of the package or of a file in it) are the unresolved versions.
// Copies that are given up, and current files a copy replaces, go to the folder "Conflicts" of
// the backup folder; nothing is deleted. Main thread only.
class KvCCloudFileVersions : public KvCFileVersionsInterface {
 public:
  // `asideFolder`: where given-up copies go ("Backups/Conflicts" of the base folder by default).
  explicit KvCCloudFileVersions(const QString& asideFolder = QString());

  Version currentVersionOfItemAtURL(const QUrl& item) override;
  QList<Version> unresolvedConflictVersionsOfItemAtURL(const QUrl& item) override;
  KvErrorPtr replaceItemAtURLWithVersion(const QUrl& item, const Version& version) override;
  KvErrorPtr markVersionResolved(const QUrl& item, const Version& version) override;
  KvErrorPtr removeVersion(const QUrl& item, const Version& version) override;
  KvErrorPtr setAsideItemAtURL(const QUrl& item) override;

  QString asideFolder() const { return asideFolder_; }

 private:
  KvErrorPtr moveAside(const QString& path, QString* movedTo = nullptr);

  QString asideFolder_;
};
