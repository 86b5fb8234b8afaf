#pragma once

#include "KvError.h"

#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QUrl>

// The versions of one item in the cloud folder: the current one and the copies the sync
// client left when two devices changed it (its unresolved versions). The conflict sheet lists
// them and settles the conflict through this interface. Nothing is ever deleted: copies that
// are given up are moved aside. Main thread only.
class KvCFileVersionsInterface {
 public:
  struct Version {
    QUrl url;               // where this version lies now
    QString localizedName;  // the item's file name as the version names it
    QString computerName;   // the device that saved it; empty when unknown
    QDateTime modificationDate;
    bool isCurrent = false;
    // Every file of this version that differs from the current one (the copies one device
    // left, of the package or of files in it); `url` is the first of them.
    QList<QUrl> parts;
  };

  virtual ~KvCFileVersionsInterface() = default;

  // The current version of `item`; nothing (url empty) when the item does not exist.
  virtual Version currentVersionOfItemAtURL(const QUrl& item) = 0;
  // The copies left by the sync client for `item`, oldest first.
  virtual QList<Version> unresolvedConflictVersionsOfItemAtURL(const QUrl& item) = 0;
  // Puts `version` in the item's place; the current one is set aside. Null on success.
  virtual KvErrorPtr replaceItemAtURLWithVersion(const QUrl& item, const Version& version) = 0;
  // Marks `version` resolved: the copy is moved aside (the current version needs nothing).
  virtual KvErrorPtr markVersionResolved(const QUrl& item, const Version& version) = 0;
  // Removes `version` from the item's versions (moved aside).
  virtual KvErrorPtr removeVersion(const QUrl& item, const Version& version) = 0;
  // Moves a whole package that is given up aside (several packages with one database ID).
  virtual KvErrorPtr setAsideItemAtURL(const QUrl& item) = 0;
};
