// kavaro-update-helper PREFIX PID ARCHIVE: replaces the installation in PREFIX with the checked
// archive once the process PID has ended, then starts the new (or, on failure, the old) kavaro.

#include "KvUpdateHelper.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QTextStream>

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList arguments = app.arguments().mid(1);
  if (arguments.size() != 3) {
    QTextStream(stderr) << "usage: kavaro-update-helper PREFIX PID ARCHIVE\n";
    return 2;
  }
  KvUpdateHelper::Options options;
  options.prefix = arguments[0];
  bool ok = false;
  options.pid = arguments[1].toLongLong(&ok);
  options.archivePath = arguments[2];
#ifdef KV_UPDATE_HELPER_KEY_FROM_ENVIRONMENT
  // The tests' build only: the key of the test run's own key pair.
  options.publicKey = QByteArray::fromBase64(qgetenv("KV_TEST_UPDATE_PUBLIC_KEY"));
#else
  options.publicKey = QByteArray::fromBase64(QByteArray(KV_MAKER_PUBLIC_KEY));
#endif
  if (!ok || options.pid <= 0) {
    QTextStream(stderr) << "kavaro-update-helper: not a process ID: " << arguments[1] << '\n';
    return 2;
  }
  KvUpdateHelper helper(options);
  const KvUpdateHelper::Result result = helper.run();
  if (result != KvUpdateHelper::Result::Installed)
    QTextStream(stderr) << "kavaro-update-helper: " << helper.lastError() << '\n';
  return result == KvUpdateHelper::Result::Installed ? 0 : 1;
}
