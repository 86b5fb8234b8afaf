#include "Calendar.h"
#include "StandardPaths.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QTextStream>

int main(int argc, char** argv) {
  // The program computes all calendar dates in GMT, while the system zone stays untouched for
  // the local offset of the current date.
  kvp::Calendar::setDefaultTimeZoneId(QStringLiteral("GMT"));
  // No window exists yet, so the process needs no display.
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("Kavaro"));
  QCoreApplication::setOrganizationName(QStringLiteral("Kavaro"));

  const QString base = QDir(kvp::StandardPaths::applicationSupportFolder()).filePath("Kavaro");
  QTextStream(stdout) << "Kavaro keeps its data in " << QDir::toNativeSeparators(base) << '\n';
  return 0;
}
