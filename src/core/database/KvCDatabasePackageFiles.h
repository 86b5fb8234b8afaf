#pragma once

#include "KvError.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>

// File-system steps shared by the package code: every folder it makes is owner-only (0700)
// and every file it writes owner-only (0600), since a package holds a user's finances.
// Stateless; safe from any thread.
class KvCDatabasePackageFiles {
 public:
  // Makes `path` with its missing parents, each new level 0700. True when the folder exists
  // afterwards; otherwise false with the system error.
  static bool makeFolder(const QString& path, KvErrorPtr* error);
  // Writes `data` to `path` through a temporary file moved into place, mode 0600. False with
  // the system error when writing or moving fails (the previous file then stays). A link at
  // `path` is replaced, never written through.
  static bool writeFileAtomically(const QString& path, const QByteArray& data, KvErrorPtr* error);
  // Sets mode 0600 on an existing file (files written by other components).
  static void restrictToOwner(const QString& path);
  // True when the disk holding the file at `path` has less free space than the file's size:
  // a copy of it beside it (a re-keyed store, at worst a save's journal) cannot be written there.
  static bool lacksSpaceForCopyOf(const QString& path);
};
