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
  // Makes the folder `path` inside the package `package` (or the package itself) with its missing
  // parents, each new level 0700, reached from the package with no link followed: a link standing
  // where one of the package's folders belongs is replaced by a folder (the link goes, what it
  // points to stays; the user is told). True when `path` is a folder reached that way afterwards;
  // otherwise false with the system error.
  static bool makeFolderIn(const QString& package, const QString& path, KvErrorPtr* error);
  // Removes the file or link at `path` inside the package `package` (never a folder, never what
  // a link points to), its folder reached from the package with no link followed. True when
  // nothing is left there, also when there was nothing.
  static bool removeFileIn(const QString& package, const QString& path);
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
