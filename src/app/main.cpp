#include "StandardPaths.h"

#include <QtCore/QDir>
#include <QtCore/QTextStream>
#include <QtCore/QTimeZone>
#include <QtWidgets/QApplication>

#include <cstdlib>

int main(int argc, char** argv) {
  // The program computes all calendar dates in GMT; the system zone stays known to Qt for
  // the local offset of the current date.
  setenv("TZ", "GMT", 1);
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Kavaro"));
  QApplication::setOrganizationName(QStringLiteral("Kavaro"));

  const QString base = QDir(kvp::StandardPaths::applicationSupportFolder()).filePath("Kavaro");
  QTextStream(stdout) << "Kavaro keeps its data in " << QDir::toNativeSeparators(base) << '\n';
  return 0;
}
