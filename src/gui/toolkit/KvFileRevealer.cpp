/*
 * Sends file URLs to one process-wide replacement function if it is set, otherwise to the desktop,
 * where a D-Bus message is tried before opening a folder.
 */
#include "KvFileRevealer.h"

#include <QtCore/QFileInfo>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusConnectionInterface>
#include <QtDBus/QDBusMessage>
#include <QtGui/QDesktopServices>

namespace {

// Built on first use, so setOpener also works while other static objects are still being
// initialised.
KvFileRevealer::Opener& replacedOpener() {
  static KvFileRevealer::Opener opener;
  return opener;
}

}  // namespace

void KvFileRevealer::revealFilesInFileManager(const QList<QUrl>& urls) {
  if (urls.isEmpty()) return;
  if (const Opener& opener = replacedOpener())
    opener(urls);
  else
    revealWithDesktop(urls);
}

void KvFileRevealer::setOpener(Opener opener) { replacedOpener() = std::move(opener); }

void KvFileRevealer::revealWithDesktop(const QList<QUrl>& urls) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  const QString service = QStringLiteral("org.freedesktop.FileManager1");
  if (bus.isConnected() && bus.interface() && bus.interface()->isServiceRegistered(service)) {
    QDBusMessage call =
        QDBusMessage::createMethodCall(service, QStringLiteral("/org/freedesktop/FileManager1"),
                                       service, QStringLiteral("ShowItems"));
    QStringList uris;
    for (const QUrl& url : urls) uris << url.toString(QUrl::FullyEncoded);
    call << uris << QString();
    // send queues the message without waiting for a reply: true means it was queued, and an error
    // from the file manager does not lead to the folder fallback.
    if (bus.send(call)) return;
  }
  // No file manager answers there: open the folder.
  QDesktopServices::openUrl(
      QUrl::fromLocalFile(QFileInfo(urls.first().toLocalFile()).absolutePath()));
}
