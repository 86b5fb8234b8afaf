#pragma once

#include "KvCDMediaObject.h"
#include "KvCMediaObjectsManagerInterface.h"
#include "KvError.h"

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QUrl>
#include <QtCore/QVariant>
#include <QtCore/QVariantMap>

#include <memory>
#include <optional>

class KvCDBasisEntry;
class KvCDMediaObject;
class KvCMediaObjectDraggingObject;
class KvCMediaObjectThumbnailCreationDelegate;
class KvCMediaObjectsGuiCtrlProtocol;
class KvCOpenDatabaseManager;
class KvCResourceFilesSliceCollector;
class KvCTransactionsManager;
class QImage;
class QNetworkAccessManager;
class QNetworkReply;
class QObject;

namespace kvp {
class ManagedObjectContext;
}

// The attachments of the entries and splits of one open database: stores their files in the
// package's "MediaObjects" folder (their encrypted copies are written after each save), makes
// and attaches the records through the transactions manager, deletes them, answers the
// attachments GUI, downloads attachments given by an "http" address, restores a plain file from
// its encrypted copy, makes thumbnails in the background and cleans up files no record uses.
//
// Main thread only (the thread of the database's context). Thumbnails are made on threads of
// Qt's global pool from values taken at request time; their results come back by queued calls
// that are dropped once the manager is gone (destruction never waits). Downloads run on the main
// thread's event loop, at most 2 at a time, 20 s each. Not copyable; GUI controllers are held
// without ownership and told before the manager goes away.
class KvCMediaObjectsManager : public KvCMediaObjectsManagerInterface {
 public:
  // Media types.
  enum MediaType : qint64 {
    Unknown = 0,
    Image = 1,
    Movie = 2,
    Document = 3,
    PDF = 10,
    CSV = 11,
    Audio = 30
  };
  // Saving options of a source file.
  enum SavingOption : qint64 { CopyAndDelete = 0, Move = 1, Copy = 2 };
  static constexpr double kDefaultImageQuality = 0.5;
  static constexpr int kThumbnailSize = 128;
  // The most the program adds to a stored file's name (see KvCDMediaObject).
  static constexpr qsizetype kLongestAddedSuffix = KvCDMediaObject::kLongestAddedSuffix;
  static constexpr int kMaxConcurrentDownloads = 2;
  static constexpr int kDownloadTimeoutMs = 20000;

  // `transactions` is not owned; it owns this manager.
  explicit KvCMediaObjectsManager(KvCTransactionsManager* transactions);
  ~KvCMediaObjectsManager() override;

  KvCTransactionsManager* transactionsManager() const { return m_transactions; }
  KvCOpenDatabaseManager* openDatabaseManager() const;

  // ---- Storing (answers: see each); every store ends with the picture quality back at 0.5.
  // A QUrl, a QImage or a KvCMediaObjectDraggingObject in the variant; anything else: false.
  bool saveMediaObjectFromObjectForEntryWithOption(const QVariant& object, KvCDBasisEntry* entry,
                                                   qint64 option);
  bool saveMediaObjectFromObjectForEntry(const QVariant& object, KvCDBasisEntry* entry) {
    return saveMediaObjectFromObjectForEntryWithOption(object, entry, Copy);
  }
  void saveMediaObjectsFromObjectsForEntryWithOption(const QVariantList& objects,
                                                     KvCDBasisEntry* entry, qint64 option);
  void saveMediaObjectsFromObjectsForEntry(const QVariantList& objects, KvCDBasisEntry* entry) {
    saveMediaObjectsFromObjectsForEntryWithOption(objects, entry, Copy);
  }
  // "http" addresses are downloaded (false at once); any other address is a local file, stored
  // when it passes fileAtURLCanBeSaved (the answer).
  bool saveMediaObjectFromURLForEntryWithOption(const QUrl& url, KvCDBasisEntry* entry,
                                                qint64 option);
  void saveMediaObjectsFromURLsForEntryWithOption(const QList<QUrl>& urls, KvCDBasisEntry* entry,
                                                  qint64 option);
  // Stored as JPEG "IMG_<n>"; answers false (as the callers expect) whether stored or not.
  bool saveMediaObjectFromImageForEntry(const QImage& image, KvCDBasisEntry* entry);
  // A copy of the dragged attachment's file under a new name; answers false.
  bool saveMediaObjectFromDraggingObjectForEntry(const KvCMediaObjectDraggingObject& object,
                                                 KvCDBasisEntry* entry);
  void setQualityForNextImage(double quality) { m_imageQuality = quality; }
  double qualityForNextImage() const { return m_imageQuality; }

  // ---- Deleting and changing.
  bool deleteMediaObjectForEntry(KvCDMediaObject* mediaObject, KvCDBasisEntry* entry);
  void deleteMediaObjectsForEntry(const QList<KvCDMediaObject*>& mediaObjects,
                                  KvCDBasisEntry* entry);
  bool updateTitleForMediaObject(const QString& title, KvCDMediaObject* mediaObject);

  // ---- Questions of the GUI.
  static qint64 mediaTypeForExtension(const QString& extension);
  static qint64 mediaTypeForFile(const QString& path);
  QStringList allowedFileTypes();
  QString fileSpecifierForMediaObject(KvCDMediaObject* mediaObject) const;
  static QString localizedFileSpecifierForObjectType(qint64 type);
  QUrl fullPathURLForMediaObject(KvCDMediaObject* mediaObject);
  // Restores the plain file from its encrypted copy when only that exists.
  bool fileForMediaObjectExists(KvCDMediaObject* mediaObject);
  // The checks before storing a local file (a link counts as the file it points to); refusals
  // name the file and go to `error` (and, but for a missing address, are also shown to the user
  // when a slot was given).
  bool fileAtURLCanBeSaved(const QUrl& url, KvErrorPtr* error);
  static bool fileAtURLExists(const QUrl& url);
  static bool isLocalFileURL(const QUrl& url) { return url.scheme() != QLatin1String("http"); }
  // The size as a byte-count text in decimal units ("5.6 MB"); empty for a missing file.
  static QString fileSizeOfFileAtURL(const QUrl& url);
  // Whether the file is larger than `limit` of the unit ("Byte", "KB", "MB", "GB", any case;
  // another text: the unit a byte-count text would choose). Compared in bytes.
  static bool fileAtURLExceedsFileSizeWithByteIdentifier(const QUrl& url, quint64 limit,
                                                         const QString& unit);
  // Created when missing; empty when it cannot be made (tried again next time).
  QString mediaObjectsFolder();
  QString thumbnailFolder();

  // ---- GUI controllers (held, not owned).
  void guiCtrlDidAddManagerAsDelegate(KvCMediaObjectsGuiCtrlProtocol* controller);
  void guiCtrlDidRemoveManagerAsDelegate(KvCMediaObjectsGuiCtrlProtocol* controller);

  // ---- Thumbnails ("ThumbnailCache"/<uuid>.png; a cache, neither encrypted nor saved).
  // The stored thumbnail; otherwise null, and one is made in the background when the file
  // exists (the requester, when given, is told on the main thread and asks again).
  QImage thumbnailForMediaObjectWithCreationEndingDelegate(
      KvCDMediaObject* mediaObject, KvCMediaObjectThumbnailCreationDelegate* requester);
  QImage thumbnailForMediaObject(KvCDMediaObject* mediaObject) {
    return thumbnailForMediaObjectWithCreationEndingDelegate(mediaObject, nullptr);
  }
  void removeDelegateForThumbnailCreation(KvCMediaObjectThumbnailCreationDelegate* requester);
  QUrl urlForThumbnailOfMediaObject(KvCDMediaObject* mediaObject);
  // Thread-safe makers of the thumbnail pictures (null when none can be made).
  static QImage createThumbnailForFileOfType(const QString& path, qint64 mediaType);
  static QImage getThumbnailFromImage(const QImage& image);
  static QImage createThumbnailFromImageFileAtPath(const QString& path);
  static QImage createThumbnailFromPDFDocumentAtURL(const QUrl& url);
  static QImage iconThumbnailForFileAtPath(const QString& path);
  static bool saveThumbnailDataToDiskAtURL(const QByteArray& data, const QUrl& url);
  // Requests still running or queued, for tests.
  int pendingThumbnailRequests() const { return int(m_pendingThumbnailRequests.size()); }

  // ---- File clean-up (plain files, thumbnails, encrypted copies without record).
  bool runMediaFilesGarbageCollector() override;
  void clearMediaFilesGarbageCollectorCache() override;

  // ---- Downloads, for tests.
  int pendingDownloads() const { return int(m_pendingDownloads.size() + m_downloadQueue.size()); }

 private:
  struct PendingDownload {
    QUrl url;
    QUrl entryURI;
  };
  struct ThumbnailChannel;

  kvp::ManagedObjectContext* context() const;
  KvCDMediaObject* insertMediaObject();
  bool attach(KvCDMediaObject* mediaObject, KvCDBasisEntry* entry);
  void createAndSaveMediaObjectFromURLForEntryWithOption(const QUrl& url, KvCDBasisEntry* entry,
                                                         qint64 option,
                                                         const QString& title = QString());
  void createAndSaveMediaObjectFromImageForEntry(const QImage& image, KvCDBasisEntry* entry);
  // False on failure, with the reason in `failure` when given.
  bool saveCreatedMediaObjectToBaseURLWithMediaObjectAttributes(KvCDMediaObject* mediaObject,
                                                                const QString& folder,
                                                                const QVariantMap& attributes,
                                                                QString* failure = nullptr);
  bool saveCreatedMediaObjectWithDataToBaseURLWithMediaObjectAttributes(
      KvCDMediaObject* mediaObject, const QByteArray& data, const QString& folder,
      const QVariantMap& attributes);
  // Names the media object's file after the attributes (UUID and extension) and takes their
  // title and kind, modified now; the file's path in `folder`, or none (the object untouched)
  // without an object, folder or attributes or when the name is no safe file name.
  QString prepareStoredFile(KvCDMediaObject* mediaObject, const QString& folder,
                            const QVariantMap& attributes);
  // The file written at `target` is kept encrypted with the database, readable by the owner
  // only, and its hash recorded.
  void writeStoredFile(KvCDMediaObject* mediaObject, const QString& target);
  static qint64 integerForCreatedImageInEntry(KvCDBasisEntry* entry);
  bool writeDataToTarget(const QByteArray& data, const QString& target);
  void asyncFetchWithURLForEntry(const QUrl& url, KvCDBasisEntry* entry);
  void startQueuedDownloads();
  void downloadFinished(QNetworkReply* reply);
  void saveMediaObjectFromDataForEntryURI(const QByteArray& data, const QUrl& url,
                                          const QUrl& entryURI);
  void thumbnailFinished(const QString& key, const QString& fileName);
  void cancelDownloadsAndThumbnails();
  void cancelThumbnails();

  KvCTransactionsManager* m_transactions;  // not owned; owns this manager
  QList<KvCMediaObjectsGuiCtrlProtocol*> m_controllers;
  double m_imageQuality = kDefaultImageQuality;
  std::optional<QStringList> m_allowedFileTypes;
  std::unique_ptr<KvCResourceFilesSliceCollector> m_collector;
  // Thumbnails: requester by file name without extension; the channel workers report through.
  QHash<QString, KvCMediaObjectThumbnailCreationDelegate*> m_pendingThumbnailRequests;
  std::shared_ptr<ThumbnailChannel> m_thumbnailChannel;
  // Downloads: waiting ones, and the running ones by reply.
  std::unique_ptr<QNetworkAccessManager> m_network;
  QList<PendingDownload> m_downloadQueue;
  QHash<QNetworkReply*, PendingDownload> m_pendingDownloads;
};
