#pragma once

#include <QtCore/QString>

namespace kvp {

// The folder a file dialog opens in. A file dialog given no folder, or one that is gone, opens in
// the program's working folder (wherever it was started from), so every dialog asks here: the
// folder stored under the user default `lastFolderKey` (where this kind of file was chosen last),
// else `preferred` (the dialog's own folder), else the user's documents folder, else the home
// folder. Each counts only while it is an existing folder named by an absolute path; an empty key
// or folder is passed over. Reads the standard user defaults: main thread only.
QString fileDialogStartFolder(const QString& lastFolderKey, const QString& preferred = QString());

}  // namespace kvp
