#include "KvAppServices.h"
#include "KvAppSingleInstance.h"
#include "KvAppTerminationSignals.h"
#include "KvCMainAppManager.h"
#include "KvOsxAppDelegate.h"

#include "Calendar.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTextStream>
#include <QtCore/QTimer>
#include <QtGui/QGuiApplication>
#include <QtGui/QSessionManager>
#include <QtWidgets/QApplication>

#include <malloc.h>

int main(int argc, char** argv) {
  // Closing a ledger frees the objects of its fetched lists (thousands, a few hundred bytes
  // each); the next fetch makes as many again. Freed heap is kept for it instead of being
  // given back and faulted in page by page once more, which made reading an account's 10,000
  // entries five times slower. Up to 256 MB stay with the process.
  mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024);
  // Calendar days of the program are GMT days; the system zone still gives the local offset.
  kvp::Calendar::setDefaultTimeZoneId(QStringLiteral("GMT"));
  QApplication app(argc, argv);
#ifdef KV_INSTALLED_RESOURCES
  // An installed program takes the resources installed with it, before the checkout it was
  // built from.
  if (qEnvironmentVariableIsEmpty("KAVARO_RESOURCES")) {
    const QString installed =
        QDir::cleanPath(QDir(QCoreApplication::applicationDirPath())
                            .filePath(QStringLiteral(KV_INSTALLED_RESOURCES)));
    if (QFileInfo(installed).isDir()) qputenv("KAVARO_RESOURCES", QFile::encodeName(installed));
  }
#endif
  QApplication::setApplicationName(QStringLiteral("Kavaro"));
  QApplication::setOrganizationName(QStringLiteral("Kavaro"));
  QApplication::setApplicationVersion(QStringLiteral("4.0"));
  app.setProperty("CFBundleVersion", QStringLiteral("1"));
  // The product the update check asks about.
  app.setProperty("AppIdentifier", QStringLiteral("Kavaro"));
  QApplication::setQuitOnLastWindowClosed(false);

  const QStringList arguments = app.arguments().mid(1);
  KvAppSingleInstance instance;
  QString reason;
  switch (instance.acquireOrHandOver(arguments, &reason)) {
    case KvAppSingleInstance::Role::HandedOver:
      return 0;
    case KvAppSingleInstance::Role::Failed:
      QTextStream(stderr) << "Kavaro: " << reason << '\n';
      return 1;
    case KvAppSingleInstance::Role::Primary:
      break;
  }

  KvAppServices::installServices();
  KvOsxAppDelegate delegate;
  delegate.endEventLoopOnGrantedQuit();
  QObject::connect(
      &instance, &KvAppSingleInstance::argumentsReceived, &delegate,
      [&delegate](const QStringList& handed) { delegate.handleArguments(handed, true); });
  KvAppTerminationSignals signals_;
  QObject::connect(&signals_, &KvAppTerminationSignals::terminateRequested, &delegate,
                   &KvOsxAppDelegate::terminateForSystem);
  // Logging out asks to quit like the Quit command; a refusal cancels the logout.
  QObject::connect(&app, &QGuiApplication::commitDataRequest, &delegate,
                   [&delegate](QSessionManager& manager) {
                     if (!delegate.applicationShouldTerminate()) manager.cancel();
                   });
  QObject::connect(&app, &QGuiApplication::applicationStateChanged, &delegate,
                   [&delegate](Qt::ApplicationState state) {
                     if (state == Qt::ApplicationActive && delegate.mainAppManager())
                       delegate.mainAppManager()->checkForDateChangeAfterAppBecomesActive();
                   });

  // Documents and URLs of this start arrive before launch has finished, as they would from the
  // platform.
  delegate.handleArguments(arguments, false);
  delegate.applicationDidFinishLaunching();
  const int result = app.exec();
  delegate.applicationWillTerminate();  // closes what is still open (nothing after a granted quit)
  return result;
}
