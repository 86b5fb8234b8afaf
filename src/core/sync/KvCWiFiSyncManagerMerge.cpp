/*
 * Drives a merge on the device elected merge server and puts its result in place on both sides.
 * The engine gets the local package and the temporary copy of the peer's; its questions about
 * folders, files, key files and passwords are answered here at once or passed to the peer. Merged
 * folders and key files gather in the new-files folder until the merged store is reported, and
 * only then is the local package changed. The other device shows password questions when its user
 * is the one asked, and at the end moves what it received from its temporary package into its
 * local one.
 */
#include "KvCDatabaseManagerWLAN.h"
#include "KvCDatabaseMergeEngineInterface.h"
#include "KvCFileSetReplacement.h"
#include "KvCOrdersInDoubt.h"
#include "KvCOpenDatabaseManager.h"
#include "KvCWLANMergeBridgeObject.h"
#include "KvCWLANMessageObject.h"
#include "KvCWiFiSyncManager.h"
#include "ForeignFileName.h"
#include "Localization.h"
#include "DataFolder.h"
#include "OpenedFolder.h"

#include <QtCore/QDebug>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QMutexLocker>

// The sync manager as the merge engine's delegate on the merge server: database A is the local
// package, database B the copy of the peer's package received so far; B's files are fetched on
// demand and the merge's results are queued for the peer.

namespace {

using Message = KvCWLANMessageObject;
using Kind = KvDatabaseMergeDelegateProtocol::ResourceKind;

// Ties a resource kind to its file type and crypt type and to two dictionary keys. Under listKey
// lies a list of file names, under newKey a list of URLs of merged files. The remote dictionary
// holds both sorts side by side, so the two keys of a row must differ.
struct KindInfo {
  quint64 type;
  quint64 crypt;
  const char* listKey;
  const char* newKey;
};

// By ResourceKind: plain before encrypted; category, contact, account images, media files.
constexpr KindInfo kKinds[] = {
    {Message::kResourceCategoryImages, Message::kCryptPlain, "dec_categories",
     "newDecryptedCategoryImages"},
    {Message::kResourceCategoryImages, Message::kCryptEncrypted, "enc_categories",
     "newEncryptedCategoryImages"},
    {Message::kResourceContactImages, Message::kCryptPlain, "dec_contacts",
     "newDecryptedContactImages"},
    {Message::kResourceContactImages, Message::kCryptEncrypted, "enc_contacts",
     "newEncryptedContactImages"},
    {Message::kResourceAccountImages, Message::kCryptPlain, "dec_accounts",
     "newDecryptedAccountImages"},
    {Message::kResourceAccountImages, Message::kCryptEncrypted, "enc_accounts",
     "newEncryptedAccountImages"},
    {Message::kResourceMediaObjects, Message::kCryptPlain, "dec_media", "newDecryptedMediaObjects"},
    {Message::kResourceMediaObjects, Message::kCryptEncrypted, "enc_media",
     "newEncryptedMediaObjects"},
};

// The enum value is the row index, so a kind added or moved in the enum needs the same change in
// kKinds. The modulo wraps a value at or past ResourceKindCount back to an earlier row.
const KindInfo& infoOf(Kind kind) { return kKinds[int(kind) % int(Kind::ResourceKindCount)]; }

const QString kNewKeyFileURLKey = QStringLiteral("newKeyFileURL");
const QString kRemoteKeyFileFolderName = QStringLiteral("remoteKeyFile");

// Moves `from` to `to` (files the run made in its own folders), replacing a file or link there.
bool moveReplacing(const QString& from, const QString& to) {
  // The holding folder of each path is opened first and the rename then works on the two open
  // folders with the last path components as names. If either folder cannot be opened, nothing is
  // moved and the result is false.
  QString fromName, toName;
  const kvp::OpenedFolder source = kvp::OpenedFolder::holderOf(from, &fromName);
  const kvp::OpenedFolder target = kvp::OpenedFolder::holderOf(to, &toName);
  return source.isValid() && target.isValid() &&
         kvp::OpenedFolder::rename(source, fromName, target, toName);
}

// The first link among the resource folders of the database `package` (its path), empty when
// there is none: the merged files would go wherever it points, so the run refuses it.
QString linkAmongResourceFolders(const QUrl& package) {
  for (const KindInfo& info : kKinds) {
    // The last argument is false so that looking for links does not create folders in the local
    // package.
    const QUrl folder = KvCWiFiSyncManager::resourceFolderURLForDatabaseAtURL(package, info.type,
                                                                              info.crypt, false);
    const QString root = QDir::cleanPath(package.toLocalFile());
    const QString path = QDir::cleanPath(folder.toLocalFile());
    // Skips an empty location and one outside the package. The added slash matters: with the root
    // /a/db, /a/db/x passes and continues as "x", while /a/db2/x does not pass.
    if (!path.startsWith(root + QLatin1Char('/'))) continue;
    QString link;
    // The opened folder itself is thrown away; what counts is the link reported through the last
    // argument. A folder that cannot be opened without a link being named is passed over.
    kvp::OpenedFolder::openedInside(root, path.mid(root.size() + 1), false, &link);
    if (!link.isEmpty()) return link;
  }
  return {};
}

// The description names the path of the link, so the user can find the entry that stopped the run.
// rememberFailure prefers this description to the title.
KvErrorPtr linkInDatabaseError(const QString& link) {
  return KvError::errorWithTitleDescription(
      kvp::tr("_DB_MERGE_ERROR_TITLE", "KvCDatabaseMerge"),
      kvp::tr("_WLAN_MERGE_LINK_IN_DATABASE", "KvCDatabaseMerge").arg(link));
}

// Reads back what variantList stored. A missing key yields an invalid variant and so an empty
// list, which the finish of the merge takes as "nothing new of this kind".
QList<QUrl> urlList(const QVariant& value) {
  QList<QUrl> urls;
  for (const QVariant& url : value.toList()) urls << url.toUrl();
  return urls;
}

QVariantList variantList(const QList<QUrl>& urls) {
  QVariantList list;
  for (const QUrl& url : urls) list << url;
  return list;
}

}  // namespace

bool KvCWiFiSyncManager::isDatabaseA(const QUrl& url) const {
  return !url.isEmpty() && url.adjusted(QUrl::StripTrailingSlash) ==
                               localDatabaseURL().adjusted(QUrl::StripTrailingSlash);
}

// Returns a snapshot taken under the lock, so callers can read it without holding the lock
// themselves.
QVariantMap KvCWiFiSyncManager::remoteCachedObjectsDictionary() const {
  QMutexLocker lock(&m_lock);
  return m_remoteCachedObjectsDictionary;
}

QVariantMap KvCWiFiSyncManager::dictionaryWithContentForResourcesForDatabaseAtURL(
    const QUrl& package) {
  QVariantMap result;
  if (package.isEmpty()) return result;
  for (const KindInfo& info : kKinds) {
    const auto names = contentsForDirectoryAtURL(
        resourceFolderURLForDatabaseAtURL(package, info.type, info.crypt, false));
    // A missing folder and an empty one both leave their key out. A reader that converts the
    // absent value to a string list gets an empty list.
    if (names && !names->isEmpty()) result.insert(QString::fromLatin1(info.listKey), *names);
  }
  return result;
}

std::shared_ptr<KvDatabaseMergeGuiCtrlProtocol> KvCWiFiSyncManager::mergeGuiCtrl() {
  // The user always works in the initiating device's window.
  if ((m_isMergeServer && m_syncRole == kRoleResponding) ||
      (m_syncRole == kRoleInitiating && !m_isMergeServer))
    return mergeBridgeObject();
  // An initiating merge server has the user's window on its own device, so it needs no bridge.
  // Null also goes to a responding device that is not the server, and while the role is still
  // unknown.
  return nullptr;
}

// Works in three steps: makes the engine from a snapshot of both URLs, installs it under the lock,
// then configures and starts it. A call that finds an engine installed, or no transport, changes
// nothing.
void KvCWiFiSyncManager::startMerge() {
  std::shared_ptr<KvCDatabaseMergeEngineInterface> manager;
  QUrl local;
  QUrl temp;
  {
    QMutexLocker lock(&m_lock);
    if (m_mergeManager || !m_transport) return;
    local = m_localDatabaseURL;
    temp = m_tempDatabaseURL;
  }
  // Made without the lock: the engine is made on the main thread, which may be waiting for it.
  manager = m_transport->newDatabaseMergeManager(local, temp);
  {
    QMutexLocker lock(&m_lock);
    // The lock was free while the engine was made, so another call may have installed its own
    // meanwhile. That one stays, and the engine made here is dropped before it was given a
    // delegate or started.
    if (m_mergeManager) return;
    m_mergeManager = manager;
  }
  KvErrorPtr error;
  if (manager) {
    // Device information, delegate and last sync date are set before the start, so the engine has
    // them from its first question on.
    manager->setExtraDevicesInformation(extraDevicesInformation());
    manager->setMergeDelegate(this);
    manager->setLastSyncDateBetweenDatabases(
        KvCDatabaseManagerWLAN::
            lastSyncDateBetweenDatabaseWithIDAndDatabaseWithIDInSyncMetadataFile(
                m_databaseIDToSync, m_remoteDatabaseID, m_syncMetadataFile));
    if (manager->startMergeWithError(&error)) return;
  }
  // A merge that cannot start ends the run instead of leaving both devices waiting.
  {
    QMutexLocker lock(&m_lock);
    // The engine was handed a bare pointer to this manager. It is cleared before the reference is
    // dropped, in case somebody else still keeps the engine alive.
    if (m_mergeManager) m_mergeManager->setMergeDelegate(nullptr);
    m_mergeManager.reset();
  }
  // The error is still null when no engine could be made, or when the start failed without giving
  // a reason. The general text makes sure that the peer's message and the kept failure text are
  // not empty-handed.
  if (!error)
    error =
        KvError::errorWithTitleDescription(kvp::tr("_DB_MERGE_ERROR_TITLE", "KvCDatabaseMerge"),
                                           kvp::tr("_WLAN_MERGE_CANNOT_START", "KvCDatabaseMerge"));
  endMergeWithFinishType(Message::kSyncFinishFailed, error);
}

// The common end of a merge that gave no result. It records the outcome in the flags, tells the
// peer, and then drops the queue and the temporary files. It does not call finish() itself; the
// flags only settle what finish() will report.
void KvCWiFiSyncManager::endMergeWithFinishType(quint64 type, const KvErrorPtr& error) {
  if (type == Message::kSyncFinishCancelled) {
    m_syncCanceled = true;
  } else {
    // Neither cancelled nor completed stands for a failure. Both flags are cleared because an
    // earlier step may have set one of them.
    m_syncCanceled = false;
    m_syncCompleted = false;
    rememberFailure(error);
  }
  Message message(Message::kTypeRequest, Message::kPrepareForFinishingSync);
  message.setSyncFinishType(type);
  if (error) message.setError(error);
  sendMessageToRemote(message);
  // The queue is emptied before the clean-up, so that no waiting entry refers to a file the
  // clean-up takes away.
  removeAllFilesInQueue();
  cleanUpSyncFiles();
}

// The first text wins, so an error that merely follows from the first does not hide the cause. The
// title serves when there is no description; an error with neither leaves the field empty, and a
// later one can still fill it.
void KvCWiFiSyncManager::rememberFailure(const KvErrorPtr& error) {
  if (!error) return;
  const QString text =
      error->error_description().isEmpty() ? error->title() : error->error_description();
  QMutexLocker lock(&m_lock);
  if (m_failureText.isEmpty()) m_failureText = text;
}

void KvCWiFiSyncManager::mergeFailedWithErrorForMergeManager(const KvErrorPtr& error, Engine*) {
  endMergeWithFinishType(Message::kSyncFinishFailed, error);
}

void KvCWiFiSyncManager::mergeCanceledforMergeManager(Engine*) {
  endMergeWithFinishType(Message::kSyncFinishCancelled, nullptr);
}

// ---- Files of the two databases -----------------------------------------------------------------

void KvCWiFiSyncManager::contentsOfFolderOfKindForDatabaseURLForMergeManager(
    ResourceKind kind, const QUrl& databaseURL, Engine* manager) {
  if (!manager) return;
  const KindInfo& info = infoOf(kind);
  // A is read from the disk on each call. B's names come from the peer's lists instead, because
  // the temporary package holds only the files that have arrived so far and would show too few.
  if (isDatabaseA(databaseURL)) {
    manager->fileNamesArrayForContentsOfFolderAnswer(contentsForDirectoryAtURL(
        resourceFolderURLForDatabaseAtURL(databaseURL, info.type, info.crypt, false)));
    return;
  }
  const QStringList names =
      remoteCachedObjectsDictionary().value(QString::fromLatin1(info.listKey)).toStringList();
  // An absent key and an empty list both become nullopt, so for B the engine sees no difference
  // between a missing folder and an empty one.
  manager->fileNamesArrayForContentsOfFolderAnswer(
      names.isEmpty() ? std::nullopt : std::optional<QStringList>(names));
}

void KvCWiFiSyncManager::localFileURLOfKindForImageNameForDatabaseURLForMergeManager(
    ResourceKind kind, const QString& name, const QUrl& databaseURL, Engine* manager) {
  if (!manager) return;
  const KindInfo& info = infoOf(kind);
  const QUrl package = isDatabaseA(databaseURL) ? databaseURL : tempDatabaseURL();
  const QUrl found =
      URLForResourceWithNameFileTypeCryptTypeDatabaseAtURL(name, info.type, info.crypt, package);
  // Three cases are answered at once: a file of A, which is either there or not; a file of B that
  // has already arrived; and a name that is no plain path component. The last gets an empty URL
  // and is never put into a request to the peer.
  if (isDatabaseA(databaseURL) || !found.isEmpty() || !isSafePathComponent(name)) {
    manager->fileURLAnswer(found);
    return;
  }
  // The engine gets no answer in this call and has to wait until the peer's file is here. Asking
  // again for a name that is still awaited sends no second request.
  requestRemoteResourceWithNameResourceTypeSecureType(name, info.type, info.crypt);
}

void KvCWiFiSyncManager::localURLOfKeyFileForDatabaseURLForMergeManager(const QUrl& databaseURL,
                                                                        Engine* manager) {
  if (!manager) return;
  // For A the place of the key file is answered without looking whether a file exists there.
  if (isDatabaseA(databaseURL)) {
    manager->fileURLAnswer(keyFileURLForDatabaseAtURL(databaseURL));
    return;
  }
  const QUrl key = keyFileURLForDatabaseAtURL(tempDatabaseURL());
  // A location alone does not show that the key file has arrived, so the disk is asked. Without
  // this check the engine would be given a path to nothing instead of the file being requested.
  if (!key.isEmpty() && QFileInfo(key.toLocalFile()).isFile()) {
    manager->fileURLAnswer(key);
    return;
  }
  requestRemoteResourceWithNameResourceTypeSecureType(KvCOpenDatabaseManager::nameForKeysFile(),
                                                      Message::kResourceKeyFile,
                                                      Message::kCryptEncrypted);
}

// Returns the new URLs of only those files that really moved, so callers neither remember nor send
// a file that is not in the new-files folder.
QList<QUrl> KvCWiFiSyncManager::moveMergedFolderIntoNewFiles(const QUrl& folder) {
  QList<QUrl> moved;
  const QUrl newFiles = urlForTempNewFilesFolder();
  const auto names = contentsForDirectoryAtURL(folder);
  // Returns before the removal at the end: when there is no place to move to, or the folder cannot
  // be listed, the source folder stays as it is.
  if (newFiles.isEmpty() || !names) return moved;
  const QDir target(newFiles.toLocalFile());
  const kvp::OpenedFolder from = kvp::OpenedFolder::atPath(folder.toLocalFile());
  const kvp::OpenedFolder into = kvp::OpenedFolder::atPath(target.path());
  for (const QString& name : *names) {
    const QString to = kvp::ForeignFileName::joined(target.path(), name);
    if (!to.isEmpty() && kvp::OpenedFolder::renameNoReplace(from, name, into, name))
      moved << QUrl::fromLocalFile(to);
  }
  kvp::OpenedFolder::removeTreeAtPath(folder.toLocalFile());
  return moved;
}

void KvCWiFiSyncManager::saveNewLocalFolderURLOfKindForDatabaseURLForMergeManager(
    ResourceKind kind, const QUrl& folderURL, const QUrl& databaseURL, Engine*) {
  const KindInfo& info = infoOf(kind);
  const QList<QUrl> moved = moveMergedFolderIntoNewFiles(folderURL);
  // The two databases part here. A's files are only remembered, and the finish of the merge copies
  // them into the local package. B's files are meant for the peer and need nothing more on this
  // device.
  if (isDatabaseA(databaseURL)) {
    m_cachedObjectsDictionary.insert(QString::fromLatin1(info.newKey), variantList(moved));
    return;
  }
  {
    QMutexLocker lock(&m_lock);
    m_remoteCachedObjectsDictionary.insert(QString::fromLatin1(info.newKey), variantList(moved));
  }
  addResourceInformationToSendingQueue(
      resourcesInformationDictionaryForFileTypeCryptTypeLocations(info.type, info.crypt, moved));
  // Starts the transfer while the merge is still running, so that less is left to send once the
  // store is ready.
  sendNextResourceFromQueue();
}

void KvCWiFiSyncManager::saveFinalLocalKeyFileAtURLForDatabaseURLForMergeManager(
    const QUrl& keyFileURL, const QUrl& databaseURL, Engine*) {
  const QUrl newFiles = urlForTempNewFilesFolder();
  if (keyFileURL.isEmpty() || newFiles.isEmpty()) return;
  const QString name = QFileInfo(keyFileURL.toLocalFile()).fileName();
  if (isDatabaseA(databaseURL)) {
    const QString to = QDir(newFiles.toLocalFile()).filePath(name);
    if (!moveReplacing(keyFileURL.toLocalFile(), to)) return;
    // Remembered so that the finish of the merge can replace the local key file and the store
    // together. One without the other would leave a store that does not match its key file.
    m_cachedObjectsDictionary.insert(kNewKeyFileURLKey, QUrl::fromLocalFile(to));
    addResourceInformationToSendingQueue(
        resourcesInformationDictionaryForFileTypeCryptTypeLocations(
            Message::kResourceKeyFile, Message::kCryptEncrypted, {QUrl::fromLocalFile(to)}));
    return;
  }
  // B's own final key file is not sent: the peer takes A's.
  const QString folder = QDir(newFiles.toLocalFile()).filePath(kRemoteKeyFileFolderName);
  // B's key file can have the same name as A's. Placed beside it, it would replace the file that
  // is queued for the peer and later installed here, hence a folder of its own.
  if (!kvp::DataFolder::made(folder)) return;
  moveReplacing(keyFileURL.toLocalFile(), QDir(folder).filePath(name));
}

// ---- Passwords ----------------------------------------------------------------------------------

void KvCWiFiSyncManager::passwordForDatabaseNameForMergeManager(const QString& question,
                                                                Engine* manager) {
  if (question.isEmpty()) return;
  // The user sits at the initiating device. If that is the peer, the question travels there as a
  // message and the answer comes back as one; if it is this device, the question is shown here. A
  // device that is not the merge server does nothing in this method.
  if (m_isMergeServer && m_syncRole == kRoleResponding) {
    Message message(Message::kTypeRequest, Message::kDatabasePassword);
    message.setDatabaseQuestion(question);
    sendMessageToRemote(message);
  } else if (m_isMergeServer && m_syncRole == kRoleInitiating && m_transport) {
    // Asked here about a database here: the question waits as the open's after wrong passwords.
    const QUrl database = manager ? manager->databaseURLOfPasswordQuestion() : QUrl();
    // The captured shared pointer keeps the manager alive until the main thread gets to the work.
    m_transport->onMainThread([self = shared_from_this(), question, database] {
      self->presentDatabasePasswordQuestion(question, database);
    });
  }
}

void KvCWiFiSyncManager::presentDatabasePasswordQuestion(const QString& question,
                                                         const QUrl& databaseURL) {
  if (!m_transport) return;
  // The question can stay open longer than the run. With a weak reference, a late answer finds no
  // manager and is dropped, and the open question does not keep the manager alive.
  const std::weak_ptr<KvCWiFiSyncManager> weak = weak_from_this();
  m_transport->askUserForPasswordWithLocalizedQuestion(
      question, databaseURL,
      [weak](const QString& password) {
        if (const auto self = weak.lock()) self->dbPasswordAnswer(password);
      },
      [weak] {
        if (const auto self = weak.lock()) self->dbPasswordCancel();
      });
}

// Takes the answer on either device: the merge server hands it to its own engine, the other device
// sends it to the server. An empty password stands for a cancel on both ways, which is why
// dbPasswordCancel can simply pass an empty string.
void KvCWiFiSyncManager::dbPasswordAnswer(QString password) {
  if (!m_isMergeServer) {
    Message message(Message::kTypeResponse, Message::kDatabasePassword);
    // A cancelled question is still answered, with a response that carries no password, so that
    // the server does not wait on.
    if (!password.isEmpty()) message.setDatabasePassword(password);
    sendMessageToRemote(message);
    message.wipeDatabasePassword();
  } else {
    std::shared_ptr<KvCDatabaseMergeEngineInterface> manager;
    {
      QMutexLocker lock(&m_lock);
      // Copied under the lock and called without it. The copy keeps the engine alive even if the
      // member is reset during the call, and the engine is free to call back into this manager.
      manager = m_mergeManager;
    }
    // Turns an empty but non-null string into a null one, so the engine meets a single form of "no
    // password".
    if (manager) manager->databasePasswordAnswer(password.isEmpty() ? QString() : password);
  }
  password.fill(QChar(0));
  password.clear();
}

void KvCWiFiSyncManager::dbPasswordCancel() { dbPasswordAnswer(QString()); }

// ---- The merge's result -------------------------------------------------------------------------

void KvCWiFiSyncManager::mergeFinishedSucessfullyWithMergedStoreFileURLForMergeManager(
    const QUrl& storeURL, Engine*) {
  // The step numbers below do not follow the order of execution, which is 1, 3–4, 2, 5, 6–7. The
  // local store and key file are replaced before any resource is copied, so a replacement that
  // fails leaves the local resource folders without new files.
  const QUrl newFiles = urlForTempNewFilesFolder();
  const QUrl local = localDatabaseURL();
  if (storeURL.isEmpty() || newFiles.isEmpty() || local.isEmpty()) return;
  // 1. The merged store goes to the peer as its store file.
  const QString store =
      QDir(newFiles.toLocalFile()).filePath(QFileInfo(storeURL.toLocalFile()).fileName());
  QString storeName, resultName;
  const kvp::OpenedFolder storeHolder = kvp::OpenedFolder::holderOf(store, &storeName);
  const kvp::OpenedFolder resultHolder =
      kvp::OpenedFolder::holderOf(storeURL.toLocalFile(), &resultName);
  // A rename is tried first; it fails, for example, when the two folders lie on different file
  // systems, and then the store is copied over whatever has its name in the new-files folder. Only
  // if both fail does the merge end as failed.
  if (!moveReplacing(storeURL.toLocalFile(), store) &&
      !kvp::OpenedFolder::copyFile(resultHolder, resultName, storeHolder, storeName, true)) {
    endMergeWithFinishType(Message::kSyncFinishFailed, nullptr);
    return;
  }
  // The merged resources go into the local database's folders: a link there refuses the run
  // before anything is replaced.
  if (const QString link = linkAmongResourceFolders(local); !link.isEmpty()) {
    endMergeWithFinishType(Message::kSyncFinishFailed, linkInDatabaseError(link));
    return;
  }
  addResourceInformationToSendingQueue(resourcesInformationDictionaryForFileTypeCryptTypeLocations(
      Message::kResourceStoreFile, Message::kCryptPlain, {QUrl::fromLocalFile(store)}));
  // 3–4 first, as one unit: store and key file of the local database.
  QList<QPair<QString, QString>> moves;
  const QUrl newKey = m_cachedObjectsDictionary.value(kNewKeyFileURLKey).toUrl();
  // The key is present only when the engine delivered a final key file for A. Without it the unit
  // consists of the store alone and the local key file stays.
  if (!newKey.isEmpty())
    moves << qMakePair(newKey.toLocalFile(), keyFileURLForDatabaseAtURL(local).toLocalFile());
  // The source is the same file that was queued for the peer above, so it has to remain in the
  // new-files folder until it has been sent.
  moves << qMakePair(store, storeFileURLForDatabaseAtURL(local).toLocalFile());
  // This device's orders in doubt stay its own: the store replaced waits for the next opening.
  const QString localStore = storeFileURLForDatabaseAtURL(local).toLocalFile();
  bool kept = false;
  if (!KvCOrdersInDoubt::keepReplacedStore(localStore, localStore, &kept)) {
    endMergeWithFinishType(Message::kSyncFinishFailed, nullptr);
    return;
  }
  const QString aside =
      QDir(URLForTempSyncFolder().toLocalFile()).filePath(KvCFileSetReplacement::kAsideFolderName);
  if (!KvCFileSetReplacement::replace(moves, aside, local.toLocalFile(), false,
                                      [this](const QString& name) {
                                        return m_transport && m_transport->failsToTakeOver(name);
                                      })) {
    // The local store was not replaced after all, so the copy kept for the next opening is dropped
    // again, but only if the call above really kept one.
    if (kept) KvCOrdersInDoubt::dropKeptStore(localStore);
    endMergeWithFinishType(Message::kSyncFinishFailed, nullptr);
    return;
  }
  // 2. A's merged resources, without replacing a file already there.
  for (int kind = 0; kind < int(ResourceKindCount); ++kind) {
    const KindInfo& info = kKinds[kind];
    const QList<QUrl> files =
        urlList(m_cachedObjectsDictionary.value(QString::fromLatin1(info.newKey)));
    if (files.isEmpty()) continue;
    // Here the folder is created when missing, unlike in the check for links, because there are
    // files to put into it.
    const QUrl folder = resourceFolderURLForDatabaseAtURL(local, info.type, info.crypt, true);
    const kvp::OpenedFolder into = kvp::OpenedFolder::openedInside(
        QDir::cleanPath(local.toLocalFile()),
        QDir(QDir::cleanPath(local.toLocalFile())).relativeFilePath(folder.toLocalFile()));
    // The store is already replaced at this point, so a folder that cannot be opened skips its
    // kind and no longer fails the run.
    if (folder.isEmpty() || !into.isValid()) continue;
    for (const QUrl& file : files) {
      QString name;
      const kvp::OpenedFolder from = kvp::OpenedFolder::holderOf(file.toLocalFile(), &name);
      kvp::OpenedFolder::copyFile(from, name, into, name);
    }
  }
  // 5. The merged sync metadata for both.
  const QUrl remoteMetadata = remoteCachedObjectsDictionary()
                                  .value(KvCWiFiSyncManager::kRemoteSyncMetadataFileURLKey)
                                  .toUrl();
  // Without the peer's metadata file this step is left out entirely: nothing is merged, saved or
  // queued.
  if (!remoteMetadata.isEmpty()) {
    const auto remote = KvCDatabaseManagerWLAN::loadSyncMetadataFileAtURLWithLoadingSyncIdentifier(
        remoteMetadata, false, nullptr);
    m_syncMetadataFile = KvCDatabaseManagerWLAN::mergeSyncMetadataFileWithSyncMetadataFile(
        m_syncMetadataFile, remote.value_or(QVariantMap()));
    // The relation between the two database IDs is entered after the two dictionaries are merged,
    // so that it lands in the result and not in one of the inputs. The same saved file then serves
    // the local package and the peer.
    KvCDatabaseManagerWLAN::
        updateSyncRelationBetweenDatabaseWithIDForADatabaseWithIDForBForSyncMetadataDictionary(
            m_remoteDatabaseID, m_databaseIDToSync, m_syncMetadataFile);
    const QUrl saved = KvCDatabaseManagerWLAN::saveSyncMetadataFileSyncIdentifierForDatabaseAtURL(
        m_syncMetadataFile, m_lanSyncIdentifier, local);
    if (!saved.isEmpty())
      addResourceInformationToSendingQueue(
          resourcesInformationDictionaryForFileTypeCryptTypeLocations(
              Message::kResourceSyncMetadataFile, Message::kCryptPlain, {saved}));
  }
  // 6–7. The peer is asked to take over only once everything queued has gone out.
  cleanDatabaseInTempSyncFolder();
  // The flags have to stand before the queue is started, because they decide what happens once it
  // runs empty. Set afterwards, they could come too late when little or nothing is left to send.
  m_syncCompleted = true;
  m_cleanupNewFilesFolderAfterSendingAllFiles = true;
  m_informWhenSendingQueueEmpty = true;
  sendNextResourceFromQueue();
}

// Returns true once the local database is replaced and the completion file has been made. On a
// link in the resource folders, a store that could not be kept or a failed replacement, it clears
// the completed flag, removes the sync files and returns false. When one of the two packages is
// not set, it returns false and touches neither flags nor files.
bool KvCWiFiSyncManager::updateLocalDatabaseWithNewFilesAndResourcesAndFinishSync() {
  const QUrl temp = tempDatabaseURL();
  const QUrl local = localDatabaseURL();
  if (temp.isEmpty() || local.isEmpty()) return false;
  // Key file, store and sync metadata replace the local ones as one unit; the sync metadata,
  // which records the synchronisation, goes last: a process ended half-way leaves a database
  // that the next run merges again.
  // The merged resources go into the local database's folders: a link there refuses the
  // take-over before anything is replaced.
  if (const QString link = linkAmongResourceFolders(local); !link.isEmpty()) {
    rememberFailure(linkInDatabaseError(link));
    m_syncCompleted = false;
    cleanUpSyncFiles();
    return false;
  }
  // Only files that have really arrived become moves. If the temporary package has no key file,
  // for example, the local key file is not part of the unit and stays.
  QList<QPair<QString, QString>> moves;
  for (const auto& [from, to] :
       {qMakePair(keyFileURLForDatabaseAtURL(temp), keyFileURLForDatabaseAtURL(local)),
        qMakePair(storeFileURLForDatabaseAtURL(temp), storeFileURLForDatabaseAtURL(local)),
        qMakePair(syncMetadataFileURLForDatabaseAtURL(temp),
                  syncMetadataFileURLForDatabaseAtURL(local))})
    if (QFileInfo(from.toLocalFile()).isFile())
      moves << qMakePair(from.toLocalFile(), to.toLocalFile());
  // This device's orders in doubt stay its own: the store replaced waits for the next opening.
  const QString localStore = storeFileURLForDatabaseAtURL(local).toLocalFile();
  bool kept = false;
  // The old store needs keeping only when a new one is about to replace it; otherwise kept stays
  // false and there is nothing to undo later.
  if (QFileInfo(storeFileURLForDatabaseAtURL(temp).toLocalFile()).isFile() &&
      !KvCOrdersInDoubt::keepReplacedStore(localStore, localStore, &kept)) {
    m_syncCompleted = false;
    cleanUpSyncFiles();
    return false;
  }
  const QString aside =
      QDir(URLForTempSyncFolder().toLocalFile()).filePath(KvCFileSetReplacement::kAsideFolderName);
  // The journaled replacement writes each file through to the disk, which takes its time: the
  // session stays alive meanwhile.
  bool replaced = false;
  // Captures local variables by reference, which holds because runLongWork returns only after the
  // work has run.
  const auto replace = [&] {
    replaced = KvCFileSetReplacement::replace(
        moves, aside, local.toLocalFile(), true,
        [this](const QString& name) { return m_transport && m_transport->failsToTakeOver(name); });
  };
  if (m_transport)
    m_transport->runLongWork(replace);
  else
    replace();
  if (!replaced) {
    if (kept) KvCOrdersInDoubt::dropKeptStore(localStore);
    qWarning() << "WLAN sync: the merged database could not be taken over; the local one stays";
    m_syncCompleted = false;
    cleanUpSyncFiles();
    return false;
  }
  // Resources move only after that, never over a file already there.
  for (const Kind kind :
       {Kind::DecryptedCategoryImages, Kind::EncryptedCategoryImages, Kind::DecryptedContactImages,
        Kind::EncryptedContactImages, Kind::EncryptedAccountImages, Kind::DecryptedAccountImages,
        Kind::EncryptedMediaFiles, Kind::DecryptedMediaFiles}) {
    // The list above is not in the order of the table. That does no harm, since the row is found
    // by the enum value and not by the position in the loop.
    const KindInfo& info = infoOf(kind);
    const QUrl from = resourceFolderURLForDatabaseAtURL(temp, info.type, info.crypt, false);
    const auto names = contentsForDirectoryAtURL(from);
    // A kind that was not received is skipped before the next step, which would otherwise create
    // an empty folder in the local package.
    if (!names) continue;
    const QUrl to = resourceFolderURLForDatabaseAtURL(local, info.type, info.crypt, true);
    const kvp::OpenedFolder source = kvp::OpenedFolder::atPath(from.toLocalFile());
    // An empty location gives an invalid folder, and the check in the loop below then moves
    // nothing.
    const kvp::OpenedFolder target =
        to.isEmpty()
            ? kvp::OpenedFolder()
            : kvp::OpenedFolder::openedInside(
                  QDir::cleanPath(local.toLocalFile()),
                  QDir(QDir::cleanPath(local.toLocalFile())).relativeFilePath(to.toLocalFile()));
    // The names stem from the peer, so each is checked once more before it becomes a name in the
    // local package.
    for (const QString& name : *names)
      if (target.isValid() && kvp::ForeignFileName::isAcceptable(name))
        kvp::OpenedFolder::renameNoReplace(source, name, target, name);
    // A received file whose name is already taken locally was not moved and goes away with this
    // folder.
    kvp::OpenedFolder::removeTreeAtPath(from.toLocalFile());
  }
  cleanNewFilesFolderInTempSyncFolder();
  cleanDatabaseInTempSyncFolder();
  m_syncCompleted = true;
  // Asks for an existing bridge so that none is made just to be closed. The window belongs to the
  // main thread, so closing it is passed there, with a shared pointer that keeps the manager alive
  // until then.
  if (existingMergeBridgeObject() && m_transport)
    m_transport->onMainThread([self = shared_from_this()] { self->closeMergeGui(); });
  // Comes last: the peer hears of the completion only when the local database is replaced and the
  // temporary folders have been cleared.
  createWiFiCommunicationCompletedSyncFileAndTransmitToPeer();
  return true;
}
