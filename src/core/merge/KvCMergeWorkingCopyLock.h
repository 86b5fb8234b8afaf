#pragma once

#include "OpenedFolder.h"

#include <QtCore/QString>

#include <memory>

// Marks a merge's working copy of database A in the merge folder as owned by a running merge:
// a file "<copy name without extension>.lock" beside the copy, holding the process ID and
// locked (flock) for as long as this object lives. The system drops the lock when the process
// ends in any way (crash, power loss, SIGKILL), so a copy whose lock nobody holds is a leftover
// of a merge that can never finish. Taking a lock and clearing the folder hold a lock on the
// folder itself, so a copy is never seen between its making and its lock. The folder is reached
// as kvp::DataFolder reaches it: a link in its place is never followed (taking a lock replaces
// it by a folder; clearing leaves it and what it points to alone).
//
// Safe to use from any thread; not copyable.
class KvCMergeWorkingCopyLock {
 public:
  ~KvCMergeWorkingCopyLock();
  KvCMergeWorkingCopyLock(const KvCMergeWorkingCopyLock&) = delete;
  KvCMergeWorkingCopyLock& operator=(const KvCMergeWorkingCopyLock&) = delete;

  // Clears `folder` of what no running merge owns (removeAbandonedInFolder), then takes the lock
  // for the working copy `copyName` (a plain file name in `folder`). Null, with a reason in
  // `error`, when the lock file cannot be made or locked.
  static std::unique_ptr<KvCMergeWorkingCopyLock> lockCopyInFolder(const QString& folder,
                                                                   const QString& copyName,
                                                                   QString* error = nullptr);

  // Removes from `folder` every working copy (with its journal files and its lock file) whose
  // lock no process holds, and, when no merge holds a lock at all, every other leftover of a
  // merge (the result containers). Never touches what belongs to a running merge. Returns the
  // number of entries removed; 0 for a missing folder.
  static int removeAbandonedInFolder(const QString& folder);

  // "<base>.lock" for the copy "<base>.<extension>".
  static QString lockNameForCopy(const QString& copyName);

 private:
  KvCMergeWorkingCopyLock(kvp::OpenedFolder folder, QString name, int descriptor);

  kvp::OpenedFolder m_folder;
  QString m_name;
  int m_descriptor = -1;
};
