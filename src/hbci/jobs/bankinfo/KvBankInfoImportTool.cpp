// kavaro-bankinfo-import OUTPUT GERMAN_LIST FINTS_LIST
// Builds the FinTS bank directory store from the German bank-code list and the FinTS institutes
// list (either may be "-" for none). The model is read from the resources (KAVARO_RESOURCES).

#include "KvBankInfoImporter.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QTextStream>

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments();
  if (args.size() != 4) {
    QTextStream(stderr) << "usage: kavaro-bankinfo-import OUTPUT GERMAN_LIST FINTS_LIST\n";
    return 2;
  }
  const auto input = [](const QString& arg) { return arg == QLatin1String("-") ? QString() : arg; };
  KvBankInfoImporter importer(args.at(1));
  if (!importer.importGermanListFinTSList(input(args.at(2)), input(args.at(3)))) return 1;
  QTextStream(stdout) << importer.bankCount() << " banks, " << importer.serviceCount()
                      << " online services\n";
  return 0;
}
