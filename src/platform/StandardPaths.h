#pragma once

#include <QtCore/QString>

namespace kvp {

// The folders the application keeps its data in, mapped onto the XDG places. Every path honours
// the XDG_* variables and HOME, so tests run in a temporary home.
class StandardPaths {
 public:
  // The user's application-support folder (normally ~/.local/share); the system's temporary
  // folder when there is none.
  static QString applicationSupportFolder();

  // The container the application shares with the widget: a folder beside the application-support
  // folder named by the group identifier.
  static QString appGroupContainer(const QString& groupIdentifier);

  // The user's configuration folder (normally ~/.config).
  static QString configurationFolder();

  // The system's temporary folder.
  static QString temporaryFolder();
};

}  // namespace kvp
