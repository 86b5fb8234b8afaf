#pragma once

#include "OpenedFolder.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>

namespace kvp {

// The program's own folders in the user's data: the program's data folder (root()) and the other
// folders it keeps in the application-support folder (the group containers). Each is reached from
// the data folder with no link followed below it: a link standing where one of these folders
// belongs is never followed, so no listing, clean-up, removal or write is carried to wherever it
// points. Making a folder replaces such a link by a folder (the link itself goes, what it points
// to stays); anything else refuses it. Both name the link in the log.
//
// A path outside the application-support folder (a test's folder, a folder the user chose) is
// taken as OpenedFolder::removeTreeAtPath takes it: the folder holding its last component as it
// stands, the last component itself never followed.
//
// Keeps no state but the link reporter; safe from any thread.
class DataFolder {
 public:
  // Told of each link found where one of the program's folders (or files) belongs: its path,
  // where it pointed, and whether it was removed or replaced by a folder (true) or refused
  // (false). Called on the
  // thread that found it, each time it is found.
  using LinkReporter =
      std::function<void(const QString& path, const QString& target, bool replaced)>;
  // Installs the one reporter (none: only the log is told). Safe from any thread.
  static void setLinkReporter(LinkReporter reporter);

  // The folder the program keeps its data in: "Kavaro" in the application-support folder. The
  // folders above it are the user's and are taken as they stand, links included.
  static QString root();

  // The folder at the absolute `path`, held open. Invalid, with errno set, when it is missing
  // (ENOENT) or when a link or a file stands on the way (ELOOP, ENOTDIR). With `create`, missing
  // folders are made (mode 0700) and a link on the way is replaced by a folder.
  static OpenedFolder opened(const QString& path, bool create = false);

  // The folder at `path` reached from `root` as `opened` reaches the program's folders from the
  // data folder: `root` (a database package, a template package wherever it lies) taken as it
  // stands, nothing below it through a link. Invalid with EXDEV when `path` is neither `root` nor
  // below it.
  static OpenedFolder openedBelow(const QString& root, const QString& path, bool create = false);
  // Removes the file or link at `path` (never a folder), the folder holding it reached as
  // `openedBelow` reaches it. True when nothing is left there (also when that folder is missing).
  static bool removeFileBelow(const QString& root, const QString& path);

  // For callers that go on by path (stores, saved files): makes the folder at `path` as `opened`
  // with `create` does. True when it is a folder reached with no link.
  static bool made(const QString& path);

  // Removes the file or link at `path` (a folder there stays, with false and EISDIR), the folder
  // holding it reached as `opened` reaches it. True when nothing is left there, also when there
  // was nothing or the folder holding it is missing or a link; false with errno set otherwise.
  static bool removeFile(const QString& path);
  // Moves what stands at `from` to `to` in one step (replacing a file or link there), both folders
  // holding them reached as `opened` reaches them and neither name followed. False with errno
  // set when nothing was moved.
  static bool rename(const QString& from, const QString& to);

  // A new folder at `path` (mode 0700), the folder holding it reached as `opened` reaches it:
  // never over an existing entry or a link (EEXIST), so a folder made now is told apart from one
  // that stood there. False with errno set when nothing was made.
  static bool makeFolder(const QString& path);

  // For a library that opens its own files by name (SQLite's stores, journals and the folders it
  // syncs): opens `path` with open(2)'s `flags` and `mode`, the folder holding it reached as
  // `opened` reaches it and the name itself never followed (O_NOFOLLOW); a link there is refused
  // (ELOOP) and named. A /proc/self/fd path is a descriptor handed over on purpose and is reached
  // through it, and a file only read outside the application-support folder is opened as it
  // stands. A descriptor the caller closes, or -1 with errno set.
  static int openByName(const char* path, int flags, int mode);
  // For the same libraries: removes the file or link `path` as removeFile does; 0, or -1 with
  // errno set (ENOENT when there was nothing), as unlink(2) answers.
  static int unlinkByName(const char* path);

  // A new file at `path` (mode 0600), open for writing, the folder holding it reached as `opened`
  // reaches it: never an existing entry and never through a link (EEXIST). A descriptor the
  // caller closes, or -1 with errno set.
  static int createFile(const QString& path);

  // Makes what stands at `path` owner-only (a folder 0700, anything else 0600), the folder
  // holding it reached as `opened` reaches it; a link there is left as it is, and what it points
  // to too (ELOOP). False with errno set when the mode was not changed.
  static bool restrictToOwner(const QString& path);

  // Copies the regular file at `from` to `to` as OpenedFolder::copyFile does, both folders
  // reached as `opened` reaches them. False with errno set when nothing was copied.
  static bool copyFile(const QString& from, const QString& to);

  // Removes what stands at `path` as OpenedFolder::removeTree does, the folder holding it reached
  // as `opened` reaches it: a link on the way removes nothing. True when nothing is left there
  // (also when the folder holding it is missing or a link).
  static bool removeTree(const QString& path);

  // ---- Whole files at a path, never through a link at any place on the way (for callers that
  // hold paths into the program's folders and packages).

  // Reads the regular file at `path`, the folder holding it reached as `opened` reaches it and
  // the file opened without following a link: a link there is refused (ELOOP), left as it is and
  // named to the reporter. False with errno set.
  static bool readFile(const QString& path, QByteArray* data, qint64 maxBytes = qint64(1) << 31);
  // Writes `data` as the file at `path` as OpenedFolder::writeFile does, the folder holding it
  // reached as `opened` reaches it: a link at `path` is replaced by the file, never written
  // through, and named to the reporter. False with errno set; what stood there then stays.
  static bool writeFile(const QString& path, const QByteArray& data);
  // As writeFile, with the bytes read from the open descriptor `source` to its end.
  static bool writeFileFrom(const QString& path, int source);
  // What stands at `path`, a link taken as the link it is; Missing also when the folder holding
  // it cannot be reached as `opened` reaches it.
  static OpenedFolder::Kind kindOf(const QString& path);
  // True when a link stands at `path` (looked at as kindOf looks), named to the reporter as
  // refused: for a caller about to hand the path to a library that would follow it.
  static bool refusesLink(const QString& path);
  // The same for the entries `names` of the folder at `folder`, reached once: true when a link
  // stands at any of them (each link is named).
  static bool refusesLinkAmong(const QString& folder, const QStringList& names);
  // Names to the reporter, as refused, every link below the folder at `root` (a package being
  // opened), reached as `opened` reaches it; nothing is followed or changed.
  static void nameLinksBelow(const QString& root);
};

}  // namespace kvp
