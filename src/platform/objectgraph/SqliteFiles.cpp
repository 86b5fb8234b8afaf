/*
 * Swaps two entries in SQLite's table of Unix file calls, so that opening and unlinking by name go
 * through DataFolder.
 */
#include "SqliteFiles.h"

#include <QtCore/QtGlobal>

#include <sqlite3.h>

#include "DataFolder.h"

namespace kvp {

namespace {

// SQLite calls this through a cast pointer, so the parameters must stay as its own "open" entry
// has them.
int openThroughLayer(const char* path, int flags, int mode) {
  return DataFolder::openByName(path, flags, mode);
}

int unlinkThroughLayer(const char* path) { return DataFolder::unlinkByName(path); }

bool replaceFileCalls() {
  // The Unix file calls are one table shared by every Unix VFS SQLite has.
  sqlite3_vfs* vfs = sqlite3_vfs_find("unix");
  // Structures below version 3 lack xSetSystemCall, so the version is tested before the member is
  // read.
  if (!vfs || vfs->iVersion < 3 || !vfs->xSetSystemCall) return false;
  return vfs->xSetSystemCall(
             vfs, "open", reinterpret_cast<sqlite3_syscall_ptr>(&openThroughLayer)) == SQLITE_OK &&
         vfs->xSetSystemCall(vfs, "unlink",
                             reinterpret_cast<sqlite3_syscall_ptr>(&unlinkThroughLayer)) ==
             SQLITE_OK;
}

}  // namespace

bool openSqliteFilesThroughTheFolderLayer() {
  // A failure is remembered too: later calls return false without trying or warning again.
  static const bool replaced = [] {
    const bool done = replaceFileCalls();
    if (!done) qWarning("SQLite's file calls could not be replaced: no store is opened");
    return done;
  }();
  return replaced;
}

}  // namespace kvp
