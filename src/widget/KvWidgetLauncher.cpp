/*
 * Finds the application's program file beside the running one and starts it as a process that
 * outlives the widget.
 */
#include "KvWidgetLauncher.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDebug>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>

QString KvWidgetLauncher::kavaroProgramPath() {
  return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("kavaro"));
}

bool KvWidgetLauncher::startKavaroWithArguments(const QStringList& arguments) {
  const QString program = kavaroProgramPath();
  // Also false for a missing file, so the warning names the path before any start is tried.
  if (!QFileInfo(program).isExecutable()) {
    qWarning().noquote() << "The application is not beside the widget program:" << program;
    return false;
  }
  return QProcess::startDetached(program, arguments);
}
