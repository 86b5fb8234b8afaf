// Makes the OFX bank directory resource from the committed list at build time:
//   kv_ofx_bankinfo LIST CORRECTIONS OUTPUT
// The model comes from the resources folder ($KAVARO_RESOURCES). Exits 1 when the directory
// could not be written.
#include "KvOFXBankInfoImporter.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <cstdio>

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList arguments = app.arguments();
  if (arguments.size() != 4) {
    std::fprintf(stderr, "usage: kv_ofx_bankinfo LIST CORRECTIONS OUTPUT\n");
    return 2;
  }
  const QString output = arguments.at(3);
  QDir().mkpath(QFileInfo(output).absolutePath());
  // Built beside the output and moved in place, so a failed run leaves no half directory.
  const QString partial = output + QStringLiteral(".partial");
  QFile::remove(partial);
  bool written = false;
  {
    KvOFXBankInfoImporter importer(arguments.at(1), partial, arguments.at(2));
    written = importer.import();
  }
  if (!written || (QFile::exists(output) && !QFile::remove(output)) ||
      !QFile::rename(partial, output)) {
    std::fprintf(stderr, "kv_ofx_bankinfo: cannot write %s\n", qPrintable(output));
    return 1;
  }
  return 0;
}
