/*
 * Builds a dark variant of the standard theme on construction, but switches nothing until use() is
 * called. use() can go back and forth between the two, and the destructor drops the folder
 * override and the theme choice before the temporary folder is deleted.
 */
#pragma once

#include "Bundle.h"
#include "KvColor.h"
#include "UserDefaults.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>
#include <QtCore/QString>
#include <QtCore/QTemporaryDir>

namespace kvtest {

// Switches between the standard theme and a dark one made from it: the dark theme lives in a
// temporary resources folder next to links to the real resources.
class DarkThemeSwitch {
 public:
  DarkThemeSwitch() {
    QDir(folder_.path()).mkpath(QStringLiteral("themes"));
    QFile standard(kvp::Bundle::pathForResource(QStringLiteral("VerdaniTheme"),
                                                QStringLiteral("theme"), QStringLiteral("themes")));
    standard.open(QIODevice::ReadOnly);
    QString theme = QString::fromUtf8(standard.readAll());
    const struct {
      const char* key;
      double value;
    } dark[] = {{"kavaroBackgroundColor", 0.1},           {"kavaroMainFontColor", 0.9},
                {"kavaroOrganizerBackgroundColor", 0.15}, {"kavaroCategoryOrganizerColor", 0.2},
                {"kavaroTextFieldBackgroundColor", 0.12}, {"kavaroTextFieldFontColor", 0.9}};
    for (const auto& entry : dark) {
      const QString key = QString::fromLatin1(entry.key);
      const QString value = QString::number(entry.value);
      // With 0.1 the background's element becomes <kavaroBackgroundColor Red="0.1" Green="0.1"
      // Blue="0.1" Alpha="1"/>. The space after the key keeps a longer name with the same
      // beginning from matching; colours not in the table stay as they are.
      theme.replace(
          QRegularExpression(QStringLiteral("<%1 [^>]*/>").arg(key)),
          QStringLiteral("<%1 Red=\"%2\" Green=\"%2\" Blue=\"%2\" Alpha=\"1\"/>").arg(key, value));
    }
    QFile file(folder_.filePath(QStringLiteral("themes/DarkTestTheme.theme")));
    file.open(QIODevice::WriteOnly);
    file.write(theme.toUtf8());
    file.close();
    // The link targets are made absolute because a relative one would be looked up from the
    // temporary folder.
    for (const char* sub : {"/svg", "/images", "/localization", "/model"})
      QFile::link(QFileInfo(standardFolder_).absoluteFilePath() + QLatin1String(sub),
                  folder_.path() + QLatin1String(sub));
  }
  ~DarkThemeSwitch() {
    kvp::UserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("ThemeKey"));
    kvp::Bundle::setResourcesFolderForTesting(QString());
    KvColor::reloadKavaroColors();
  }
  void use(bool dark) {
    kvp::Bundle::setResourcesFolderForTesting(dark ? folder_.path() : standardFolder_);
    kvp::UserDefaults::standardUserDefaults().setObjectForKey(
        dark ? QStringLiteral("DarkTestTheme") : QStringLiteral("VerdaniTheme"),
        QStringLiteral("ThemeKey"));
    // Reloaded last, when the folder and the key already agree on the theme.
    KvColor::reloadKavaroColors();
  }

 private:
  QTemporaryDir folder_;
  // Read before the constructor's body runs and before use() can change it, so it holds the folder
  // to return to.
  QString standardFolder_ = kvp::Bundle::resourcesFolder();
};

}  // namespace kvtest
