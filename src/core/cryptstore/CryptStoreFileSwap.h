#pragma once

#include "StoreError.h"

#include <QtCore/QString>

// The file moves of a password change: the store file and the re-keyed copy beside it trade
// places, the old file stays as "<name>_backup.db" until the store has reopened the new one.
class CryptStoreFileSwap {
 public:
  // True when no file is at `path` or it was removed.
  static bool removeDatabaseFileAtPath(const QString& path, kvp::StoreError* error);
  // Moves the file to `name` in the same folder; the new path, or empty when the path or name
  // is empty, the file is missing, the new path is the old one or the move fails.
  static QString renameDatabaseFileAtPath(const QString& path, const QString& name,
                                          kvp::StoreError* error);
  // Renames the store file to its backup name and moves the new file to the store path;
  // the backup path, or empty (with the store file back in place) on failure.
  static QString replaceDatabaseFileAtPath(const QString& storePath, const QString& newFilePath,
                                           kvp::StoreError* error);
  static QString backupPathFor(const QString& storePath);
  // Moves a file to another path in the same folder, replacing nothing.
  static bool moveFile(const QString& from, const QString& to);
};
