// Attachments given by an "http" address (KvCMediaObjectsManager): downloaded on the main
// thread's event loop, at most two at a time, and stored when the entry still exists.
#include "KvCMediaObjectsManager.h"

#include "KvCDBasisEntry.h"
#include "KvCDEntry.h"
#include "KvCDMediaObject.h"
#include "KvCDSplitEntry.h"
#include "KvCTransactionsManager.h"

#include "ManagedObjectContext.h"
#include "PersistentStoreCoordinator.h"

#include <QtCore/QFileInfo>
#include <QtCore/QMutex>
#include <QtCore/QRegularExpression>
#include <QtCore/QUuid>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QNetworkRequest>

namespace {

// The one status whose body is stored; a redirect, which is not followed, or an empty 204 answer
// adds nothing.
constexpr int kHttpOK = 200;

// An extension taken from an address names a file: only 1 to 10 letters or digits.
QString extensionFromAddress(const QUrl& url) {
  // The path leaves out the query, so "/a/pic.jpg?w=200" gives "jpg" and "/a/b.tar.gz" gives "gz".
  // Without a dot the suffix is empty, fails the pattern and stays empty.
  const QString extension = QFileInfo(url.path()).suffix();
  static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9]{1,10}$"));
  return plain.match(extension).hasMatch() ? extension : QString();
}

}  // namespace

// Queues the entry's URI instead of its pointer, because the entry may be deleted before the
// answer arrives.
void KvCMediaObjectsManager::asyncFetchWithURLForEntry(const QUrl& url, KvCDBasisEntry* entry) {
  if (!url.isValid() || !entry || !entry->managedObjectContext()) return;
  // The URI must find the entry again after the download, so it is taken from a permanent ID.
  if (entry->objectID().isTemporaryID())
    entry->managedObjectContext()->obtainPermanentIDsForObjects({entry});
  m_downloadQueue.append({url, entry->objectID().URIRepresentation()});
  startQueuedDownloads();
}

// Runs after each append and each finished reply. With five addresses queued, two start at once
// and the other three follow in order as slots become free.
void KvCMediaObjectsManager::startQueuedDownloads() {
  if (!m_network) {
    m_network = std::make_unique<QNetworkAccessManager>();
    // A redirect ends at another address: its answer is not taken.
    m_network->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
  }
  while (m_pendingDownloads.size() < kMaxConcurrentDownloads && !m_downloadQueue.isEmpty()) {
    const PendingDownload pending = m_downloadQueue.takeFirst();
    QNetworkRequest request(pending.url);
    // A transfer that stalls this long ends with an error and still emits finished, so it cannot
    // hold its slot forever.
    request.setTransferTimeout(kDownloadTimeoutMs);
    QNetworkReply* reply = m_network->get(request);
    m_pendingDownloads.insert(reply, pending);
    QObject::connect(reply, &QNetworkReply::finished, m_network.get(),
                     [this, reply] { downloadFinished(reply); });
  }
}

void KvCMediaObjectsManager::downloadFinished(QNetworkReply* reply) {
  // The pending record is the one of this very request, whatever address answered.
  const PendingDownload pending = m_pendingDownloads.take(reply);
  // Deletion is deferred because this runs inside the reply's own signal; the reply stays readable
  // until control returns to the event loop.
  reply->deleteLater();
  const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  if (reply->error() == QNetworkReply::NoError && status == kHttpOK) {
    const QByteArray data = reply->readAll();
    saveMediaObjectFromDataForEntryURI(data, pending.url, pending.entryURI);
  }
  // Reached after failures too, so one bad address does not stop the queue. The slot was already
  // freed by the take above.
  startQueuedDownloads();
}

void KvCMediaObjectsManager::saveMediaObjectFromDataForEntryURI(const QByteArray& data,
                                                                const QUrl& url,
                                                                const QUrl& entryURI) {
  kvp::ManagedObjectContext* moc = context();
  if (!moc || !m_transactions || !moc->persistentStoreCoordinator()) return;
  const kvp::ObjectID id =
      moc->persistentStoreCoordinator()->managedObjectIDForURIRepresentation(entryURI);
  if (id.isNull()) return;
  auto* entry = dynamic_cast<KvCDBasisEntry*>(moc->existingObjectWithID(id));
  // The entry may have been deleted while the download ran; the data is then dropped.
  if (!entry || entry->isDeleted()) return;
  const QString folder = mediaObjectsFolder();
  if (folder.isEmpty()) return;
  // Every early return stands before this call, so each begun batch reaches its end below. A
  // return added in between would leave the batch open.
  m_transactions->beginBatchImport();
  KvCDMediaObject* mediaObject = insertMediaObject();
  if (mediaObject) {
    const QString extension = extensionFromAddress(url);
    const QString name = QFileInfo(url.path()).fileName();
    QVariantMap attributes;
    attributes.insert(QStringLiteral("FileType"), mediaTypeForExtension(extension.toLower()));
    // For "report.pdf" this keeps 10 - 3 - 1 = 6 characters, "report". When the extension was
    // refused, the whole name stays as the title.
    attributes.insert(QStringLiteral("FileName"),
                      extension.isEmpty() ? name : name.left(name.size() - extension.size() - 1));
    attributes.insert(QStringLiteral("FileExtension"), extension);
    // A fresh UUID names the stored file, so fetching the same address twice gives two separate
    // files.
    attributes.insert(QStringLiteral("FileUUID"),
                      QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
    attributes.insert(QStringLiteral("OldFileURL"), url);
    attributes.insert(QStringLiteral("SavingOption"), qint64(Copy));
    if (saveCreatedMediaObjectWithDataToBaseURLWithMediaObjectAttributes(mediaObject, data, folder,
                                                                         attributes)) {
      if (auto* split = dynamic_cast<KvCDSplitEntry*>(entry))
        m_transactions->addMediaObjectForSplit(mediaObject, split);
      else if (auto* transaction = dynamic_cast<KvCDEntry*>(entry))
        m_transactions->addMediaObjectForTransaction(mediaObject, transaction);
    } else {
      // The record was inserted before its file was written, so a failed write must take it out
      // again.
      moc->deleteObject(mediaObject);
    }
  }
  m_transactions->endBatchImport();
}

void KvCMediaObjectsManager::cancelDownloadsAndThumbnails() {
  m_downloadQueue.clear();
  const QList<QNetworkReply*> replies = m_pendingDownloads.keys();
  m_pendingDownloads.clear();
  for (QNetworkReply* reply : replies) {
    // Disconnected before the abort, because abort() emits finished and would call
    // downloadFinished in the middle of the cancelling.
    QObject::disconnect(reply, nullptr, nullptr, nullptr);
    reply->abort();
    reply->deleteLater();
  }
  // Replies are children of the access manager, so they are gone after this. A later download
  // would create a new one.
  m_network.reset();
  cancelThumbnails();
}
