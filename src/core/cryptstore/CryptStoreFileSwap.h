#pragma once

#include "StoreError.h"

#include <QtCore/QString>

// The file moves of a password change. The re-keyed copy "<name>_new.db" is written and synced
// beside the store file and then renamed onto it in one step: until that rename the old file
// is untouched, after it the new one is complete. A store file that an interrupted change left
// missing or beside a backup is put right from what is on disk before the store is opened.
class CryptStoreFileSwap {
 public:
  // True when no file is at `path` or it was removed.
  static bool removeDatabaseFileAtPath(const QString& path, kvp::StoreError* error);
  // Moves the file to `name` in the same folder; the new path, or empty when the path or name
  // is empty, the file is missing, the new path is the old one or the move fails.
  static QString renameDatabaseFileAtPath(const QString& path, const QString& name,
                                          kvp::StoreError* error);
  // Where the old file was kept while the store file was swapped: "<name>_backup.db".
  static QString backupPathFor(const QString& storePath);
  // Where a password change writes the re-keyed copy: "<name>_new.db".
  static QString rekeyedCopyPathFor(const QString& storePath);
  // Moves a file to another path in the same folder, replacing nothing.
  static bool moveFile(const QString& from, const QString& to);
  // Renames `from` onto `to` in one step (replacing it) and syncs the folder, so that after a
  // power cut the folder holds either the old or the new file at `to`. False with the error when
  // the rename fails, and also when the folder cannot be synced after it: `from` is at `to` then
  // (no longer at `from`), but the move may not outlive a power cut.
  static bool replaceFile(const QString& from, const QString& to, kvp::StoreError* error);
  // Writes a file's data, or a folder's entries, through to the disk.
  static bool syncPath(const QString& path);
  // Puts right what an interrupted password change left beside the store file: a backup of the
  // old file goes back in place (nothing was saved after the swap that made it), copies that
  // were never committed are removed. False, with an error, when the store file is missing and
  // only a copy of unknown completeness is there: the package must not be taken for a new one.
  static bool recoverInterruptedChange(const QString& storePath, kvp::StoreError* error);
};
