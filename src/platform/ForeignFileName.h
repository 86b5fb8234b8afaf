#pragma once

#include <QtCore/QString>

namespace kvp {

// The one way to join a folder and a file or folder name that came from outside: a peer, an
// imported file or package, a setting, a database row. Such a name is one plain component: not
// empty, not "." or "..", without '/' or '\' and without control characters, and not beginning
// with ':' (Qt takes such a path for one of its resources, not a file in the folder, so
// QDir::filePath would drop the folder). Safe to use from any thread.
class ForeignFileName {
 public:
  // Whether `name` is one plain component as above.
  static bool isAcceptable(const QString& name);
  // "<folder>/<name>", or empty when `name` is not acceptable or `folder` is empty.
  static QString joined(const QString& folder, const QString& name);
  // `folder` joined with each component of `relativePath` (components are separated by '/'; empty
  // ones are skipped); empty when any component is not acceptable or there is none. Checks the
  // text only: a link among the components leads wherever it points.
  static QString joinedPath(const QString& folder, const QString& relativePath);
  // joinedPath, kept only when the folder that holds the result lies inside `folder` once every
  // link on the way is resolved (a link that leads nowhere counts as outside): empty otherwise,
  // and when `folder` itself cannot be resolved. The last component is left as it is, so that a
  // removal or rename of the result acts on a link there, never on what it points to.
  static QString joinedPathInside(const QString& folder, const QString& relativePath);
  // An acceptable name made from `name` where the name must survive: a separator or control
  // character becomes '_', a leading ':' becomes '_', and an empty name, "." or ".." become "_".
  static QString mapped(const QString& name);
};

}  // namespace kvp
