#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>

namespace kvp {

// The application's resources (themes, localisation tables, data model, icons, bank
// directories). They live in one folder: $KAVARO_RESOURCES when set, otherwise the folder
// the program was built with, otherwise "resources" beside the executable.
class Bundle {
 public:
  static QString resourcesFolder();

  // Path of resource `name`.`type` (type without the dot; may be empty when `name` has its
  // extension already), optionally inside `subfolder`; empty when no such file exists.
  static QString pathForResource(const QString& name, const QString& type,
                                 const QString& subfolder = QString());

  // The localisations the user prefers, best first ("en", "de", …), from the process locale.
  // The first of them decides texts that have no table lookup (such as English ordinals).
  static QStringList preferredLocalizations();

  // Replaces the resources folder (tests point it at fixtures); an empty path restores the default.
  static void setResourcesFolderForTesting(const QString& folder);
};

}  // namespace kvp
