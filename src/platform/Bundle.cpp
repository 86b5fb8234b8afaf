#include "Bundle.h"

#include "ThreadLocalOrNull.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QLocale>
#include <QtCore/QMutex>

namespace kvp {
namespace {
QMutex& overrideMutex() {
  static QMutex mutex;
  return mutex;
}
QString& overrideFolder() {
  static QString folder;
  return folder;
}
}  // namespace

QString Bundle::resourcesFolder() {
  {
    QMutexLocker lock(&overrideMutex());
    if (!overrideFolder().isEmpty()) return overrideFolder();
  }
  const QString fromEnvironment = qEnvironmentVariable("KAVARO_RESOURCES");
  if (!fromEnvironment.isEmpty()) return fromEnvironment;
#ifdef KV_RESOURCES_DIR
  if (QFileInfo(QStringLiteral(KV_RESOURCES_DIR)).isDir()) return QStringLiteral(KV_RESOURCES_DIR);
#endif
  if (QCoreApplication::instance()) {
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("resources"));
  }
  return QStringLiteral("resources");
}

QString Bundle::pathForResource(const QString& name, const QString& type,
                                const QString& subfolder) {
  if (name.isEmpty()) return {};
  // Resource names come from code and data files; never let one climb out of the folder.
  if (name.contains(QLatin1String("..")) || subfolder.contains(QLatin1String(".."))) return {};
  QString fileName = name;
  if (!type.isEmpty()) fileName += QLatin1Char('.') + type;
  QDir dir(resourcesFolder());
  const QString path = subfolder.isEmpty() ? dir.filePath(fileName)
                                           : dir.filePath(subfolder + QLatin1Char('/') + fileName);
  return QFileInfo(path).isFile() ? path : QString();
}

QStringList Bundle::preferredLocalizations() {
  // Asked by every localized text (a scrolled list asks for each row): working out the locale's
  // user-interface languages costs far more than seeing that the locale and the environment
  // variables that choose them are the same as last time.
  struct Answer {
    QLocale locale;
    QByteArray variables;
    QStringList languages;
    bool valid = false;
  };
  Answer* const last = threadLocalOrNull<Answer>();
  const QLocale locale;
  QByteArray variables;
  for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"})
    variables += qgetenv(name) + '\0';
  if (last && last->valid && last->locale == locale && last->variables == variables)
    return last->languages;
  QStringList result;
  for (const QString& language : locale.uiLanguages()) {
    const QString code = language.section(QLatin1Char('-'), 0, 0).toLower();
    if (!code.isEmpty() && code != QLatin1String("c") && !result.contains(code)) result << code;
  }
  if (!result.contains(QStringLiteral("en"))) result << QStringLiteral("en");
  if (last) *last = Answer{locale, variables, result, true};
  return result;
}

void Bundle::setResourcesFolderForTesting(const QString& folder) {
  QMutexLocker lock(&overrideMutex());
  overrideFolder() = folder;
}

}  // namespace kvp
