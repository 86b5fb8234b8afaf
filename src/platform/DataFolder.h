#pragma once

#include "OpenedFolder.h"

#include <QtCore/QString>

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
// Keeps no state; safe from any thread.
class DataFolder {
 public:
  // The folder the program keeps its data in: "Kavaro" in the application-support folder. The
  // folders above it are the user's and are taken as they stand, links included.
  static QString root();

  // The folder at the absolute `path`, held open. Invalid, with errno set, when it is missing
  // (ENOENT) or when a link or a file stands on the way (ELOOP, ENOTDIR). With `create`, missing
  // folders are made (mode 0700) and a link on the way is replaced by a folder.
  static OpenedFolder opened(const QString& path, bool create = false);

  // For callers that go on by path (stores, saved files): makes the folder at `path` as `opened`
  // with `create` does. True when it is a folder reached with no link.
  static bool made(const QString& path);

  // Removes what stands at `path` as OpenedFolder::removeTree does, the folder holding it reached
  // as `opened` reaches it: a link on the way removes nothing. True when nothing is left there
  // (also when the folder holding it is missing or a link).
  static bool removeTree(const QString& path);
};

}  // namespace kvp
