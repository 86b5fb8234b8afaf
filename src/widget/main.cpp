#include "KvWidgetPanel.h"
#include "KvWidgetServices.h"

#include "Calendar.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtWidgets/QApplication>

int main(int argc, char** argv) {
  // Calendar days of the program are GMT days, as in the application.
  kvp::Calendar::setDefaultTimeZoneId(QStringLiteral("GMT"));
  QApplication app(argc, argv);
#ifdef KV_INSTALLED_RESOURCES
  // An installed program takes the resources installed with it.
  if (qEnvironmentVariableIsEmpty("KAVARO_RESOURCES")) {
    const QString installed =
        QDir::cleanPath(QDir(QCoreApplication::applicationDirPath())
                            .filePath(QStringLiteral(KV_INSTALLED_RESOURCES)));
    if (QFileInfo(installed).isDir()) qputenv("KAVARO_RESOURCES", QFile::encodeName(installed));
  }
#endif
  // Its own settings and documents folder ("Kavaro/kavaro-widget"), beside the application's.
  QApplication::setApplicationName(QStringLiteral("kavaro-widget"));
  QApplication::setOrganizationName(QStringLiteral("Kavaro"));
  QApplication::setApplicationVersion(QStringLiteral("4.0"));
  KvWidgetServices::install();
  KvWidgetPanel panel;
  panel.show();
  return app.exec();
}
