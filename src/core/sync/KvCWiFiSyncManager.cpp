/*
 * Runs one synchronisation of a database package with one peer, from the first message to the
 * report of its outcome. The initiating device sends its sync identifier; the answer leads to an
 * initial sync, where the whole package is copied, or to a merge, where one device becomes merge
 * server and fetches the other's files. Messages enter through
 * wlanManagerDidReceiveMessageFromPeerObject and go on to dispatchByState, which sorts them by
 * sync type and role. Files are announced, sent one at a time and matched against an awaiting
 * queue on arrival. The Transport carries sending, thread changes, windows and the report, which
 * finish() gives once.
 */
#include "KvCWiFiSyncManager.h"

#include "KvCDatabaseManager.h"
#include "KvCDatabaseManagerWLAN.h"
#include "KvCDatabaseMergeEngineInterface.h"
#include "KvCDatabasePackageLock.h"
#include "KvCOpenDatabaseManager.h"
#include "KvCWLANManager.h"
#include "KvCWLANManagerHost.h"
#include "KvCWLANMergeBridgeObject.h"
#include "KvDatabaseMergeGuiCtrlProtocol.h"
#include "ForeignFileName.h"
#include "Localization.h"
#include "KvCWLANMessageObject.h"
#include "KvCWLANPeerObject.h"
#include "DataFolder.h"
#include "OpenedFolder.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDebug>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QMetaObject>
#include <QtCore/QMutexLocker>
#include <QtCore/QPointer>
#include <QtCore/QThread>
#include <QtCore/QTimer>

#include <cstdlib>

#include <algorithm>

#include <cerrno>
#include <fcntl.h>
#include <stdio.h>

// Keys of an entry in the sending queue. The name list and the URL list are parallel: both are
// filled from the same locations in the same order.
const QString KvCWiFiSyncManager::kFileTypeKey = QStringLiteral("f_type");
const QString KvCWiFiSyncManager::kCryptTypeKey = QStringLiteral("c_type");
const QString KvCWiFiSyncManager::kFileNamesKey = QStringLiteral("f_names");
const QString KvCWiFiSyncManager::kFileURLsKey = QStringLiteral("f_urls");
// Keys of an entry in the awaiting queue, which holds one entry per announcement. The name list
// shrinks as files arrive, and the entry goes when the list is empty.
const QString KvCWiFiSyncManager::kAwaitingFileTypeKey = QStringLiteral("AwaitingFileType");
const QString KvCWiFiSyncManager::kAwaitingCryptTypeKey = QStringLiteral("AwaitingCryptType");
const QString KvCWiFiSyncManager::kAwaitingFileNamesKey = QStringLiteral("AwaitingFileNames");
const QString KvCWiFiSyncManager::kNewFilesFolderName = QStringLiteral("NewFiles");
// The sending side recognises the completion file by this name; the receiving side goes by the
// announced type kResourceCompletionFile instead.
const QString KvCWiFiSyncManager::kEndingFileName = QStringLiteral("endingfile.data");
const QString KvCWiFiSyncManager::kEncryptedFolderName = QStringLiteral("Encrypted");
// The place of the peer's received metadata file is kept under this key in
// m_remoteCachedObjectsDictionary, next to the peer's resource lists.
const QString KvCWiFiSyncManager::kRemoteSyncMetadataFileURLKey =
    QStringLiteral("remoteSyncMetadataFileURL");
const QString KvCWiFiSyncManager::kDatabaseADeviceNameKey = QStringLiteral("DatabaseADeviceName");
const QString KvCWiFiSyncManager::kDatabaseADeviceTypeKey = QStringLiteral("DatabaseADeviceType");
const QString KvCWiFiSyncManager::kDatabaseBDeviceNameKey = QStringLiteral("DatabaseBDeviceName");
const QString KvCWiFiSyncManager::kDatabaseBDeviceTypeKey = QStringLiteral("DatabaseBDeviceType");

namespace {

using Message = KvCWLANMessageObject;

// The WLAN manager as the sync manager's way to the peer.
class WLANManagerTransport : public KvCWiFiSyncManager::Transport {
 public:
  WLANManagerTransport(KvCWLANManager* manager, std::shared_ptr<KvCWLANPeerObject> peer)
      : m_manager(manager), m_peer(std::move(peer)) {}
  // The work item holds its own copies of the manager pointer, the peer and the bytes, so it does
  // not depend on this transport still existing when it runs.
  void sendData(const QByteArray& data) override {
    onWLANThread([manager = m_manager, peer = m_peer, data] {
      manager->sendDataSessionDataToPeerObject(data, peer);
    });
  }
  void sendResourceAtURL(const QUrl& url) override {
    onWLANThread([manager = m_manager, peer = m_peer, url] {
      manager->sendDataSessionResourceAtURLToPeerObject(url, peer);
    });
  }
  void reportOutcome(KvCWiFiSyncManager::Outcome outcome, const QString& databaseName,
                     bool showAlert) override {
    reportOutcomeWithFailureText(outcome, databaseName, showAlert, QString());
  }
  // Emits the signal on the calling thread first and then tells the manager on the WLAN thread. A
  // cancelled run has a call of its own; success and failure share one call and differ in its
  // success argument, so Failed passes false together with the failure text.
  void reportOutcomeWithFailureText(KvCWiFiSyncManager::Outcome outcome,
                                    const QString& databaseName, bool showAlert,
                                    const QString& failureText) override {
    KvCWLANManager* const manager = m_manager.data();
    if (!manager) return;
    emit manager->syncRunEnded(int(outcome), databaseName);
    // Drops the sync manager: on the main thread this runs once the engine's call returned.
    onWLANThread(
        [manager = m_manager, peer = m_peer, outcome, databaseName, showAlert, failureText] {
          if (outcome == KvCWiFiSyncManager::Outcome::Cancelled)
            manager->syncCanceledWithPeerObjectDatabaseNameShowAlert(peer, databaseName, showAlert);
          else
            manager->syncFinishedWithPeerObjectSuccessDatabaseNameShowAlert(
                peer, outcome == KvCWiFiSyncManager::Outcome::Succeeded, databaseName, showAlert,
                failureText);
        });
  }
  QString tempSyncFolderPath() const override {
    // Received resources land in "Received" inside the temporary sync folder.
    if (!m_manager) return {};
    // The folder is found as the parent of the received folder: /x/Sync/Received gives /x/Sync. An
    // empty result tells the callers that there is no folder to work in.
    const QString received = m_manager->receivedResourceFolder();
    return received.isEmpty() ? QString() : QFileInfo(received).path();
  }
  QString databasesFolderPath() const override {
    return m_manager ? m_manager->databasesFolder() : QString();
  }
  // What this device announces, so both devices name each other alike.
  QString localDeviceName() const override {
    return m_manager ? m_manager->announcedDeviceName() : QString();
  }
  QString localDeviceModel() const override {
    return m_manager ? m_manager->announcedDeviceModel() : QString();
  }
  void onMainThread(std::function<void()> work) override {
    // The work is queued even when the caller is already on the main thread, so it runs after the
    // current call has returned. Without an application object it is dropped.
    if (QCoreApplication* app = QCoreApplication::instance())
      QMetaObject::invokeMethod(app, std::move(work), Qt::QueuedConnection);
  }
  void onMainThreadAfter(int ms, std::function<void()> work) override {
    // The application object is the timer's context, so the work runs on the main thread whichever
    // thread asks for it.
    if (QCoreApplication* app = QCoreApplication::instance())
      QTimer::singleShot(ms, app, std::move(work));
  }
  QUrl databaseURLForDatabaseSyncedWithIdentifier(const QString& identifier) override {
    QUrl url;
    // Without a manager or a host the URL stays empty, which answerCheckForSyncedIdentifier reads
    // as an unknown database and answers with an initial sync.
    KvCWLANManagerHost* host = m_manager ? m_manager->host() : nullptr;
    if (host)
      onMainThreadAndWait(
          [&] { url = host->databaseURLForDatabaseSyncedWithIdentifier(identifier); });
    return url;
  }
  bool localDeviceIsMergeServer() const override {
    return m_manager && m_manager->localDeviceIsMergeServer();
  }
  // A run goes beyond the preparation only where this device can merge.
  bool carriesWholeRun() const override {
    return m_manager && bool(m_manager->syncHooks().newDatabaseMergeManager);
  }
  // Returns when the work is done, so callers may let it write to their local variables by
  // reference. There are three ways: directly, through the manager from the WLAN thread, and by a
  // blocking queued call from other threads.
  void onMainThreadAndWait(const std::function<void()>& work) override {
    QCoreApplication* app = QCoreApplication::instance();
    // A blocking queued call from the main thread to itself would wait for ever, so the work runs
    // directly there.
    if (!app || QThread::currentThread() == app->thread()) {
      work();
      return;
    }
    // On the WLAN thread the peer keeps hearing from this device while the main thread is busy.
    if (KvCWLANManager* const manager = m_manager.data();
        manager && QThread::currentThread() == manager->thread()) {
      manager->onMainThreadAndWait(work);
      return;
    }
    QMetaObject::invokeMethod(app, work, Qt::BlockingQueuedConnection);
  }
  void runLongWork(const std::function<void()>& work) override {
    // Without a manager the work still has to be done, so it runs on the calling thread.
    if (KvCWLANManager* const manager = m_manager.data())
      manager->runOffThreadAndWait(work);
    else
      work();
  }
  std::shared_ptr<KvDatabaseMergeGuiCtrlProtocol> createNewMergeDatabaseGuiCtrl() override {
    // The result is null when the manager is gone or no hook is set, so a caller has to test it
    // before use.
    if (!m_manager || !m_manager->syncHooks().createNewMergeDatabaseGuiCtrl) return nullptr;
    // A window belongs to the main thread.
    std::shared_ptr<KvDatabaseMergeGuiCtrlProtocol> window;
    onMainThreadAndWait([&] { window = m_manager->syncHooks().createNewMergeDatabaseGuiCtrl(); });
    return window;
  }
  std::shared_ptr<KvCDatabaseMergeEngineInterface> newDatabaseMergeManager(const QUrl& a,
                                                                           const QUrl& b) override {
    if (!m_manager || !m_manager->syncHooks().newDatabaseMergeManager) return nullptr;
    // The engine calls its delegate on the thread it was made on: the main thread.
    std::shared_ptr<KvCDatabaseMergeEngineInterface> engine;
    onMainThreadAndWait([&] { engine = m_manager->syncHooks().newDatabaseMergeManager(a, b); });
    return engine;
  }
  // Test runs of two processes make the take-over of one file fail by its name (a received
  // package by its name after the database ID), or end the process right there (as a crash or a
  // kill would).
  bool failsToTakeOver(const QString& fileName) const override {
    // The variable is read from the environment once, at the first call; a later change in the
    // same process has no effect.
    static const QString ending = qEnvironmentVariable("KAVARO_TEST_EXIT_AT_TAKEOVER");
    // std::_Exit runs no destructors and no exit handlers, so the files on disk stay as an abrupt
    // end would leave them.
    if (!ending.isEmpty() && fileName == ending) std::_Exit(86);
    static const QString failing = qEnvironmentVariable("KAVARO_TEST_FAIL_TAKEOVER");
    // A received package carries a new ID that a test can't know beforehand, hence the second
    // comparison: with the variable set to Notes.kvdb, the name "A1 - Notes.kvdb" matches as well.
    return !failing.isEmpty() &&
           (fileName == failing || fileName.endsWith(QStringLiteral(" - ") + failing));
  }
  // The same runs end the process while a resource of one name is on its way in (merge runs).
  void resourceBeginsToArrive(const QString& name) const override {
    static const QString ending = qEnvironmentVariable("KAVARO_TEST_EXIT_IN_RESOURCE");
    // The exit code differs from the 86 used in failsToTakeOver, which tells the two planned ends
    // apart.
    if (!ending.isEmpty() && name == ending) std::_Exit(87);
  }
  void askUserForPasswordWithLocalizedQuestion(const QString& question, const QUrl& databaseURL,
                                               const std::function<void(const QString&)>& answer,
                                               const std::function<void()>& cancel) override {
    // With nobody to put the question to, cancel is called at once, so the asking side is not left
    // waiting for an answer.
    if (!m_manager || !m_manager->syncHooks().askUserForPasswordWithLocalizedQuestion) {
      cancel();
      return;
    }
    m_manager->syncHooks().askUserForPasswordWithLocalizedQuestion(question, databaseURL, answer,
                                                                   cancel);
  }

 private:
  // The sessions belong to the WLAN thread; the merge engine's delegate calls come from the main
  // thread and are passed over in their order.
  void onWLANThread(std::function<void()> work) {
    // Work asked for on the WLAN thread runs at once, before the caller goes on; from other
    // threads it is posted. With the manager gone it is dropped.
    KvCWLANManager* const manager = m_manager.data();
    if (!manager) return;
    if (QThread::currentThread() == manager->thread())
      work();
    else
      manager->runOnWLANThread(std::move(work));
  }

  // A run may end on the main thread after its manager is gone (its end queued there while the
  // device closed): then there is nobody to report to, and work posted to the ended WLAN thread
  // would never run nor be freed. The manager is deleted on the main thread only after its
  // thread has ended, so on either thread a live pointer stays live while it is used.
  QPointer<KvCWLANManager> m_manager;
  std::shared_ptr<KvCWLANPeerObject> m_peer;
};

// An empty URL and one that is no local file both give an empty string, so callers test one value
// for "no path".
QString localPath(const QUrl& url) { return url.isEmpty() ? QString() : url.toLocalFile(); }

// Whether `path` lies inside `package` with no symbolic link on the way (the package itself
// included). Parts that do not exist yet are fine: they will be made by us as folders.
bool stayInsidePackage(const QString& package, const QString& path) {
  if (package.isEmpty() || path.isEmpty()) return false;
  // Both paths are made absolute and cleaned of ".." first, since the test below compares plain
  // text.
  const QString root = QDir::cleanPath(QFileInfo(package).absoluteFilePath());
  QString current = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
  // The added slash keeps neighbours out: with the root /t/P, the path /t/P/Encrypted/k passes,
  // while /t/P2/k is refused although it begins with the same letters.
  if (current != root && !current.startsWith(root + QLatin1Char('/'))) return false;
  // Walks from the path up to the package and looks for a link at each step, for example
  // /t/P/Encrypted/k, then /t/P/Encrypted, then /t/P. The text comparison above can't see links,
  // so both tests are needed.
  while (true) {
    const QFileInfo info(current);
    if (info.isSymLink()) return false;
    if (current == root) return true;
    const QString parent = info.path();
    // A folder that is its own parent is the top of the file system: the package was not met on
    // the way up, and the loop has to end.
    if (parent == current) return false;
    current = parent;
  }
}

// The folder `folder` of the package `package`, the package and every folder below it reached
// with no link followed and made where missing (mode 0700). Invalid when a link stands on the
// way: what the run places there would go wherever it points.
kvp::OpenedFolder packageFolder(const QString& package, const QString& folder, bool create) {
  const QString root = QDir::cleanPath(package);
  const QString path = QDir::cleanPath(folder);
  if (root.isEmpty() || (path != root && !path.startsWith(root + QLatin1Char('/')))) return {};
  // The part below the package is passed on without its leading slash: root /t/P and folder
  // /t/P/Encrypted give "Encrypted". For the package itself the position lies past the end and the
  // result is an empty string.
  return kvp::OpenedFolder::openedInside(root, path.mid(root.size() + 1), create);
}

bool makeOwnerOnlyFolder(const QString& path) {
  // A link in the place of one of the synchronisation's own folders would carry the files it
  // receives, and their removal afterwards, to wherever it points: refused, never followed.
  if (QFileInfo(path).isSymLink()) return false;
  // A folder that is already there is accepted with the permissions it has; restrictToOwner is
  // applied to a folder made here.
  if (QFileInfo(path).isDir()) return true;
  if (!kvp::DataFolder::made(path)) return false;
  kvp::DataFolder::restrictToOwner(path);
  return true;
}

// Makes one of the synchronisation's own folders in the data folder. A link in its place or on
// the way is refused, never followed, and left: what a run received would go with it.
bool makeSyncFolder(const QString& path) {
  // Relies on opened() leaving its error in errno. ENOENT, nothing there, leads to making the
  // folder; another error, as for a link or a plain file in its place, makes the result false. No
  // call that may change errno can be put between the two tests.
  if (kvp::DataFolder::opened(path).isValid()) return true;
  return errno == ENOENT && kvp::DataFolder::made(path);
}

bool isFolderKind(quint64 type) {
  // This is a range test, so each value between the two constants has to be a type whose files lie
  // in a folder. A type numbered into the range would be treated as one.
  return type >= Message::kResourceMediaObjects && type <= Message::kResourceAccountImages;
}

// Relies on each encrypted kind following its decrypted one directly in the enum: encrypted
// contact images are DecryptedContactImages plus 1. Types without a case of their own fall to the
// media files, so the caller tests isFolderKind first.
KvDatabaseMergeDelegateProtocol::ResourceKind kindForType(quint64 type, bool encrypted) {
  using Kind = KvDatabaseMergeDelegateProtocol::ResourceKind;
  int plain = Kind::DecryptedMediaFiles;
  switch (type) {
    case Message::kResourceContactImages:
      plain = Kind::DecryptedContactImages;
      break;
    case Message::kResourceCategoryImages:
      plain = Kind::DecryptedCategoryImages;
      break;
    case Message::kResourceAccountImages:
      plain = Kind::DecryptedAccountImages;
      break;
    default:
      break;
  }
  return Kind(plain + (encrypted ? 1 : 0));
}

// The text before the first " - " of the package name.
QString databaseIDOfPackage(const QUrl& url) {
  const QString name = QFileInfo(url.toLocalFile()).completeBaseName();
  const qsizetype at = name.indexOf(QStringLiteral(" - "));
  // At least one character has to stand before the separator: "A1 - Notes" gives "A1", while
  // "Notes" and " - Notes" give an empty ID, with which an initiating device can't start a run.
  return at > 0 ? name.left(at) : QString();
}

// The readable name: the text after the first " - ", without extension.
QString readableNameOfPackageName(const QString& fileName) {
  QString name = fileName;
  // The name may come with or without its extension, whose five characters are cut off here: "A1 -
  // Notes.kvdb" and "A1 - Notes" both give "Notes".
  if (name.endsWith(QStringLiteral(".kvdb"))) name.chop(5);
  const qsizetype at = name.indexOf(QStringLiteral(" - "));
  // Position 0 is accepted here, and the 3 skips the separator itself. A name without a separator
  // gives an empty string, not the whole name.
  return at >= 0 ? name.mid(at + 3) : QString();
}

}  // namespace

// The peer is copied into both arguments. The order in which they are evaluated is not fixed, so
// moving it into one of them could leave the other with an empty pointer.
KvCWiFiSyncManager::KvCWiFiSyncManager(std::shared_ptr<KvCWLANPeerObject> peer,
                                       KvCWLANManager* manager)
    : KvCWiFiSyncManager(peer, std::make_unique<WLANManagerTransport>(manager, peer)) {}

// Takes over the transport, whichever kind it is. It may be null: the object then keeps its state
// but sends and reports nothing, which is why the methods test it before use.
KvCWiFiSyncManager::KvCWiFiSyncManager(std::shared_ptr<KvCWLANPeerObject> peer,
                                       std::unique_ptr<Transport> transport)
    : m_peer(std::move(peer)), m_transport(std::move(transport)) {
  if (m_transport) {
    // Read once at the start, so the names this run sends to the peer are those it holds from here
    // on.
    m_localDeviceModel = m_transport->localDeviceModel();
    m_localDeviceName = m_transport->localDeviceName();
  }
}

KvCWiFiSyncManager::~KvCWiFiSyncManager() = default;

// ---- State --------------------------------------------------------------------------------------

void KvCWiFiSyncManager::setLocalDatabaseURL(const QUrl& url) {
  QMutexLocker lock(&m_lock);
  m_localDatabaseURL = url;
  // An empty URL clears the location but leaves the role and the ID as they are. Any other URL
  // makes this device the one that opens the run.
  if (url.isEmpty()) return;
  m_syncRole = kRoleInitiating;
  m_databaseIDToSync = databaseIDOfPackage(url);
}

QUrl KvCWiFiSyncManager::localDatabaseURL() const {
  QMutexLocker lock(&m_lock);
  return m_localDatabaseURL;
}

QUrl KvCWiFiSyncManager::tempDatabaseURL() const {
  QMutexLocker lock(&m_lock);
  return m_tempDatabaseURL;
}

void KvCWiFiSyncManager::setRemoteDevice(const QString& model, const QString& name) {
  m_remoteDeviceModel = model;
  m_remoteDeviceName = name;
}

bool KvCWiFiSyncManager::hasFinished() const {
  QMutexLocker lock(&m_lock);
  return m_finished;
}

std::optional<QVariantMap> KvCWiFiSyncManager::extraDevicesInformation() const {
  // One missing value drops the whole dictionary. In an initial sync the responding device's
  // answer carries no device names, so the initiating device gets nothing here.
  if (m_localDeviceModel.isEmpty() || m_localDeviceName.isEmpty() ||
      m_remoteDeviceModel.isEmpty() || m_remoteDeviceName.isEmpty())
    return std::nullopt;
  // Both devices call the merge server's database A.
  const bool localIsA = m_isMergeServer;
  return QVariantMap{
      {kDatabaseADeviceNameKey, localIsA ? m_localDeviceName : m_remoteDeviceName},
      {kDatabaseADeviceTypeKey, localIsA ? m_localDeviceModel : m_remoteDeviceModel},
      {kDatabaseBDeviceNameKey, localIsA ? m_remoteDeviceName : m_localDeviceName},
      {kDatabaseBDeviceTypeKey, localIsA ? m_remoteDeviceModel : m_localDeviceModel},
  };
}

void KvCWiFiSyncManager::setMergeManager(std::shared_ptr<KvCDatabaseMergeEngineInterface> manager) {
  // The pointer is exchanged under the lock. The methods below copy or move it out under the lock
  // and call the engine after releasing it, so that the engine can call back into this class.
  QMutexLocker lock(&m_lock);
  m_mergeManager = std::move(manager);
}

// ---- Names from the peer ------------------------------------------------------------------------

bool KvCWiFiSyncManager::isSafePathComponent(const QString& name) {
  // The single rule for one name that comes from the peer: announced files, package names and
  // requested files all pass through it before a path is built from them.
  return kvp::ForeignFileName::isAcceptable(name);
}

bool KvCWiFiSyncManager::isSafeRelativePath(const QString& path) {
  // joinedPath returns an empty string for a path it refuses, so joining to "/" serves as the test
  // alone; the joined path is not used as a place.
  return !kvp::ForeignFileName::joinedPath(QStringLiteral("/"), path).isEmpty();
}

// ---- Package locations --------------------------------------------------------------------------

QUrl KvCWiFiSyncManager::storeFileURLForDatabaseAtURL(const QUrl& package) {
  if (package.isEmpty()) return {};
  // The place is computed without a look at the disk, so the file need not exist.
  return QUrl::fromLocalFile(
      QDir(package.toLocalFile()).filePath(KvCOpenDatabaseManager::kStoreFileName));
}

QUrl KvCWiFiSyncManager::keyFileURLForDatabaseAtURL(const QUrl& package,
                                                    bool createEncryptedFolder) {
  if (package.isEmpty()) return {};
  const QString folder = QDir(package.toLocalFile()).filePath(kEncryptedFolderName);
  // When the folder is asked for, an empty result means it could not be reached from the package
  // without a link. Without that wish nothing on disk is touched and the returned place may not
  // exist.
  if (createEncryptedFolder && !packageFolder(package.toLocalFile(), folder, true).isValid())
    return {};
  return QUrl::fromLocalFile(QDir(folder).filePath(KvCOpenDatabaseManager::nameForKeysFile()));
}

QUrl KvCWiFiSyncManager::syncMetadataFileURLForDatabaseAtURL(const QUrl& package) {
  if (package.isEmpty()) return {};
  return KvCDatabaseManagerWLAN::syncMetadataFileURLForDatabaseAtURL(package);
}

QUrl KvCWiFiSyncManager::resourceFolderURLForDatabaseAtURL(const QUrl& package, quint64 fileType,
                                                           quint64 cryptType, bool create) {
  // Types with a single fixed file, such as the store file, have no folder and give an empty URL.
  if (package.isEmpty() || !isFolderKind(fileType)) return {};
  // Only kCryptEncrypted selects the encrypted folder; each other crypt type counts as decrypted.
  const QUrl folder = KvCDatabaseManager::resourceFolderURLOfKindForDatabaseURL(
      kindForType(fileType, cryptType == Message::kCryptEncrypted), package);
  // A link where the folder belongs is refused, never followed.
  if (create && !folder.isEmpty() &&
      !packageFolder(package.toLocalFile(), folder.toLocalFile(), true).isValid())
    return {};
  return folder;
}

// Finds the file that answers a peer's request. The result is empty unless it is an existing
// regular file inside the package.
QUrl KvCWiFiSyncManager::URLForResourceWithNameFileTypeCryptTypeDatabaseAtURL(const QString& name,
                                                                              quint64 fileType,
                                                                              quint64 cryptType,
                                                                              const QUrl& package) {
  // For the store, key and metadata files the place follows from the type alone; the name has to
  // be acceptable but does not choose the file. In the folder kinds the name picks the file.
  if (!isSafePathComponent(name) || package.isEmpty()) return {};
  QUrl url;
  switch (fileType) {
    case Message::kResourceStoreFile:
      url = storeFileURLForDatabaseAtURL(package);
      break;
    case Message::kResourceKeyFile:
      url = keyFileURLForDatabaseAtURL(package);
      break;
    case Message::kResourceSyncMetadataFile:
      url = syncMetadataFileURLForDatabaseAtURL(package);
      break;
    default:
      if (!isFolderKind(fileType)) return {};
      url = resourceFolderURLForDatabaseAtURL(package, fileType, cryptType, false);
      if (url.isEmpty()) return {};
      url = QUrl::fromLocalFile(kvp::ForeignFileName::joined(url.toLocalFile(), name));
      break;
  }
  const QString path = localPath(url);
  // isFile() follows links, so a link to a file would pass it. stayInsidePackage is what turns
  // down a link in the place of the file or of a folder above it.
  if (path.isEmpty() || !QFileInfo(path).isFile() ||
      !stayInsidePackage(package.toLocalFile(), path))
    return {};
  return url;
}

QUrl KvCWiFiSyncManager::moveResourceItemAtURLToDatabaseAtURL(const QUrl& source,
                                                              const QUrl& package, quint64 fileType,
                                                              quint64 cryptType,
                                                              const QString& fileName) {
  // An empty result means that nothing was moved: the source stays where it was, and it is up to
  // the caller to remove it.
  if (source.isEmpty() || package.isEmpty() || !isSafePathComponent(fileName)) return {};
  QUrl destination;
  switch (fileType) {
    case Message::kResourceStoreFile:
      destination = storeFileURLForDatabaseAtURL(package);
      break;
    case Message::kResourceKeyFile:
      // The Encrypted folder is made here if need be, because the move below opens the target
      // folder without making it. The resource folders in the default case are made for the same
      // reason.
      destination = keyFileURLForDatabaseAtURL(package, true);
      break;
    case Message::kResourceSyncMetadataFile:
      destination = syncMetadataFileURLForDatabaseAtURL(package);
      break;
    default: {
      const QUrl folder = resourceFolderURLForDatabaseAtURL(package, fileType, cryptType, true);
      if (folder.isEmpty()) return {};
      destination =
          QUrl::fromLocalFile(kvp::ForeignFileName::joined(folder.toLocalFile(), fileName));
      break;
    }
  }
  const QString target = localPath(destination);
  if (target.isEmpty()) return {};
  QString sourceName;
  const kvp::OpenedFolder from = kvp::OpenedFolder::holderOf(source.toLocalFile(), &sourceName);
  // The entry is examined inside the opened folder and has to be a regular file; a link or a
  // folder under the received name is not moved.
  if (from.kindOf(sourceName) != kvp::OpenedFolder::Kind::File) return {};
  // The place is reached from the package with no link followed, and the move never goes over a
  // file or link already there: the kernel refuses it when the place is taken, in the same step.
  const kvp::OpenedFolder to =
      packageFolder(package.toLocalFile(), QFileInfo(target).path(), false);
  if (!to.isValid() ||
      !kvp::OpenedFolder::renameNoReplace(from, sourceName, to, QFileInfo(target).fileName()))
    return {};
  return destination;
}

// ---- Folders ------------------------------------------------------------------------------------

QUrl KvCWiFiSyncManager::URLForTempSyncFolder() {
  // The folder is made at its first use. The URL is empty when the transport names no folder or
  // when it can't be made, and the callers then stop.
  const QString path = m_transport ? m_transport->tempSyncFolderPath() : QString();
  if (path.isEmpty() || !makeSyncFolder(path)) return {};
  return QUrl::fromLocalFile(path);
}

QUrl KvCWiFiSyncManager::urlForTempNewFilesFolder() {
  QMutexLocker lock(&m_lock);
  // The remembered folder counts only while it exists. If it was removed in the meantime, it is
  // made again below.
  if (!m_tempNewFilesFolderURL.isEmpty() &&
      QFileInfo(m_tempNewFilesFolderURL.toLocalFile()).isDir())
    return m_tempNewFilesFolderURL;
  const QUrl base = URLForTempSyncFolder();
  if (base.isEmpty()) return {};
  const QString path = QDir(base.toLocalFile()).filePath(kNewFilesFolderName);
  if (!makeSyncFolder(path)) return {};
  m_tempNewFilesFolderURL = QUrl::fromLocalFile(path);
  return m_tempNewFilesFolderURL;
}

bool KvCWiFiSyncManager::createTempDatabaseDirectoryForDatabaseFileName(const QString& fileName) {
  if (!isSafePathComponent(fileName)) {
    qWarning() << "WLAN sync: refused package name from peer";
    return false;
  }
  QString name = fileName;
  // The check messages carry the package name without its extension, so it is put back: "A1 -
  // Notes" becomes "A1 - Notes.kvdb".
  if (QFileInfo(name).suffix().isEmpty()) name += QStringLiteral(".kvdb");
  const QUrl base = URLForTempSyncFolder();
  if (base.isEmpty()) return false;
  const QString path = kvp::ForeignFileName::joined(base.toLocalFile(), name);
  if (path.isEmpty()) return false;
  QMutexLocker lock(&m_lock);
  // The lock on an earlier temporary package is given up first, then a left-over folder of the
  // same name is removed. Files remaining in it would block the new ones, because
  // moveResourceItemAtURLToDatabaseAtURL does not replace a file that is already there.
  m_tempPackageLock.reset();
  kvp::DataFolder::removeTree(path);
  if (!makeSyncFolder(path)) return false;
  m_tempPackageLock = KvCDatabasePackageLock::lockPackage(path);
  // Set last, so a failure above does not make the URL name a folder that was not made.
  m_tempDatabaseURL = QUrl::fromLocalFile(path);
  return true;
}

bool KvCWiFiSyncManager::cleanDatabaseInTempSyncFolder() {
  QMutexLocker lock(&m_lock);
  if (m_tempDatabaseURL.isEmpty()) return false;
  const QString path = m_tempDatabaseURL.toLocalFile();
  m_tempPackageLock.reset();
  // When the removal fails, the URL is kept and a later clean-up can try again.
  if (!kvp::DataFolder::removeTree(path)) return false;
  m_tempDatabaseURL.clear();
  return true;
}

bool KvCWiFiSyncManager::cleanNewFilesFolderInTempSyncFolder() {
  QMutexLocker lock(&m_lock);
  if (m_tempNewFilesFolderURL.isEmpty()) return false;
  const QString path = m_tempNewFilesFolderURL.toLocalFile();
  // As with the temporary package, a failed removal keeps the URL for the next attempt.
  if (!kvp::DataFolder::removeTree(path)) return false;
  m_tempNewFilesFolderURL.clear();
  return true;
}

bool KvCWiFiSyncManager::cleanUpSyncFiles() {
  // Can be called several times in one run: a step whose URL is already cleared does nothing. The
  // results of the two steps are not passed on, the return value is true in each case.
  cleanDatabaseInTempSyncFolder();
  cleanNewFilesFolderInTempSyncFolder();
  return true;
}

// ---- Resource lists -----------------------------------------------------------------------------

std::optional<QVariantMap>
KvCWiFiSyncManager::resourcesInformationDictionaryForFileTypeCryptTypeLocations(
    quint64 fileType, quint64 cryptType, const QList<QUrl>& locations) {
  // No locations means no entry. Callers that pass a list with one fixed location can therefore
  // dereference the result without testing it.
  if (locations.isEmpty()) return std::nullopt;
  QStringList names;
  QVariantList urls;
  for (const QUrl& url : locations) {
    // Both lists grow in the same step, so the name and the URL at one index belong together.
    names << QFileInfo(url.toLocalFile()).fileName();
    urls << url;
  }
  return QVariantMap{{kFileTypeKey, fileType},
                     {kCryptTypeKey, cryptType},
                     {kFileNamesKey, names},
                     {kFileURLsKey, urls}};
}

// Keeps two cases apart: no usable folder gives no value, an empty folder gives an empty list.
std::optional<QStringList> KvCWiFiSyncManager::contentsForDirectoryAtURL(const QUrl& folder) {
  const QString path = localPath(folder);
  // A link where the folder belongs is no folder of the package.
  if (path.isEmpty() || !QFileInfo(path).isDir() || QFileInfo(path).isSymLink())
    return std::nullopt;
  QStringList names;
  // Entries are sorted by name, subfolders are not entered, and hidden files stay out because
  // QDir::Hidden is not asked for. On Unix, QDir::System also brings in broken links, which the
  // link test below drops.
  const QFileInfoList entries =
      QDir(path).entryInfoList(QDir::Files | QDir::NoDotAndDotDot | QDir::System, QDir::Name);
  for (const QFileInfo& entry : entries)
    if (!entry.isSymLink()) names << entry.fileName();
  return names;
}

// Lists what a package holds besides its store file, which startSendingPackage queues itself. The
// order is the resource folders, the key file, then the sync metadata file, and the files are sent
// in that order.
QList<QVariantMap> KvCWiFiSyncManager::arrayWithResourcesInfoDictionariesForDatabaseAtURL(
    const QUrl& package) {
  QList<QVariantMap> result;
  const QString packagePath = localPath(package);
  if (packagePath.isEmpty() || !QFileInfo(packagePath).isDir()) return result;
  const auto addFolder = [&](const QUrl& folder, quint64 type, quint64 crypt) {
    // A folder that is missing, empty or reached through a link adds no entry, so the peer gets no
    // announcement for it.
    if (folder.isEmpty() || !stayInsidePackage(packagePath, folder.toLocalFile())) return;
    const auto names = contentsForDirectoryAtURL(folder);
    if (!names || names->isEmpty()) return;
    QList<QUrl> urls;
    for (const QString& name : *names) {
      const QString path = kvp::ForeignFileName::joined(folder.toLocalFile(), name);
      if (!path.isEmpty()) urls << QUrl::fromLocalFile(path);
    }
    if (auto info = resourcesInformationDictionaryForFileTypeCryptTypeLocations(type, crypt, urls))
      result << *info;
  };
  const QUrl keyFile = keyFileURLForDatabaseAtURL(package);
  const QFileInfo keyInfo(keyFile.toLocalFile());
  const bool hasKeyFile = keyInfo.isFile() && !keyInfo.isSymLink();
  // The key file decides for the whole package: with one, the encrypted folders are listed,
  // without one the decrypted folders. The two kinds are not mixed in one list.
  const quint64 crypt = hasKeyFile ? Message::kCryptEncrypted : Message::kCryptPlain;
  for (const quint64 type : {Message::kResourceAccountImages, Message::kResourceCategoryImages,
                             Message::kResourceContactImages, Message::kResourceMediaObjects})
    addFolder(resourceFolderURLForDatabaseAtURL(package, type, crypt, false), type, crypt);
  if (hasKeyFile && stayInsidePackage(packagePath, keyFile.toLocalFile()))
    result << *resourcesInformationDictionaryForFileTypeCryptTypeLocations(
        Message::kResourceKeyFile, Message::kCryptEncrypted, {keyFile});
  const QUrl metadata = syncMetadataFileURLForDatabaseAtURL(package);
  const QFileInfo metadataInfo(metadata.toLocalFile());
  if (metadataInfo.isFile() && !metadataInfo.isSymLink())
    result << *resourcesInformationDictionaryForFileTypeCryptTypeLocations(
        Message::kResourceSyncMetadataFile, Message::kCryptWhole, {metadata});
  return result;
}

// ---- Sending ------------------------------------------------------------------------------------

void KvCWiFiSyncManager::sendMessageToRemote(const KvCWLANMessageObject& message) {
  if (m_transport) m_transport->sendData(message.archivedData());
}

void KvCWiFiSyncManager::addResourceInformationToSendingQueue(
    const std::optional<QVariantMap>& info) {
  // No value means nothing to add, so the result of
  // resourcesInformationDictionaryForFileTypeCryptTypeLocations can be passed in untested.
  if (!info) return;
  QMutexLocker lock(&m_lock);
  m_resourcesToSendQueue << *info;
}

void KvCWiFiSyncManager::addResourcesInformationToSendingQueue(const QList<QVariantMap>& infos) {
  QMutexLocker lock(&m_lock);
  m_resourcesToSendQueue << infos;
}

bool KvCWiFiSyncManager::isSendingResource() const {
  QMutexLocker lock(&m_lock);
  return m_isSendingResource;
}

int KvCWiFiSyncManager::sendingQueueCount() const {
  QMutexLocker lock(&m_lock);
  // Counts entries, not files, and the entry whose files are being sent has already left the
  // queue.
  return int(m_resourcesToSendQueue.size());
}

bool KvCWiFiSyncManager::notifyPeerAboutSendingResourceFilesForTypeCryptTypeNames(
    quint64 fileType, quint64 cryptType, const QStringList& names) {
  // An announcement has to name at least one file: the same message without names is the receipt
  // that the receiving side sends for a completed entry.
  if (names.isEmpty()) return false;
  Message message(Message::kTypeNotify, Message::kSendingResources);
  message.setResourceFileType(fileType);
  message.setResourceCryptType(cryptType);
  message.setResourceNames(names);
  sendMessageToRemote(message);
  return true;
}

// Starts at most one file. The report that this file has been sent calls the method again, and so
// the queue is worked off until it is empty.
void KvCWiFiSyncManager::sendNextResourceFromQueue() {
  bool queueRanEmpty = false;
  {
    QMutexLocker lock(&m_lock);
    // While a file is on its way a further call does nothing; the end of that file brings the next
    // call. A finished run starts no file.
    if (m_isSendingResource || m_finished) return;
    m_isSendingResource = true;
    // Runs when the files of the last entry are used up. With the entries {a, b} and {c} the order
    // is: announce a and b, send a, send b, announce c, send c.
    while (m_currentlySendingResourcesQueue.isEmpty() && !m_resourcesToSendQueue.isEmpty()) {
      const QVariantMap info = m_resourcesToSendQueue.takeFirst();
      QList<QUrl> urls;
      for (const QVariant& url : info.value(kFileURLsKey).toList()) urls << url.toUrl();
      if (urls.isEmpty()) continue;
      // The announcement has to go out before the first file of its entry, because the receiving
      // side looks up type and place of a file in its awaiting queue.
      notifyPeerAboutSendingResourceFilesForTypeCryptTypeNames(
          info.value(kFileTypeKey).toULongLong(), info.value(kCryptTypeKey).toULongLong(),
          info.value(kFileNamesKey).toStringList());
      m_currentlySendingResourcesQueue = urls;
    }
    if (!m_currentlySendingResourcesQueue.isEmpty()) {
      const QUrl url = m_currentlySendingResourcesQueue.takeFirst();
      if (m_transport) m_transport->sendResourceAtURL(url);
      return;
    }
    // Nothing is left in either queue. The flag is taken back, otherwise the next file added to
    // the queue would never be started.
    m_isSendingResource = false;
    queueRanEmpty = m_informWhenSendingQueueEmpty;
  }
  // Called after the lock is released, since the steps behind it take the lock themselves.
  if (queueRanEmpty) sendingQueueEmptyNotification();
}

void KvCWiFiSyncManager::removeAllFilesInQueue() {
  QMutexLocker lock(&m_lock);
  // A file already handed to the transport is not stopped by this; its end finds both queues
  // empty.
  m_resourcesToSendQueue.clear();
  m_currentlySendingResourcesQueue.clear();
}

void KvCWiFiSyncManager::sendingQueueEmptyNotification() {
  // Reset first, so that one request for the notification brings one notification.
  m_informWhenSendingQueueEmpty = false;
  // The last merged file is out: the peer is asked to take the files over, and its answer ends
  // this run. The folder with the new files can go because nothing in it is left to send.
  if (m_currentSyncType == kSyncMerge && m_cleanupNewFilesFolderAfterSendingAllFiles) {
    Message message(Message::kTypeRequest, Message::kPrepareForFinishingSync);
    message.setSyncFinishType(Message::kSyncFinishSuccess);
    sendMessageToRemote(message);
    cleanNewFilesFolderInTempSyncFolder();
  } else if (m_currentSyncType == kSyncInitial && m_syncRole == kRoleInitiating) {
    // Completed only once the peer is told to take the package (finishSync): a peer lost
    // before that has no copy.
    finishSync();
  }
}

void KvCWiFiSyncManager::createWiFiCommunicationCompletedSyncFileAndTransmitToPeer() {
  // The arrival of this file is the signal; its content is not looked at by the receiving side. If
  // the folder or the file can't be made, none is sent.
  const QUrl folder = urlForTempNewFilesFolder();
  if (folder.isEmpty()) return;
  const QString path = QDir(folder.toLocalFile()).filePath(kEndingFileName);
  if (!QFileInfo::exists(path)) {
    // Written once and used again by a later call, as long as the folder stands.
    if (!kvp::DataFolder::writeFile(path, QByteArrayLiteral("End"))) return;
  }
  addResourceInformationToSendingQueue(resourcesInformationDictionaryForFileTypeCryptTypeLocations(
      Message::kResourceCompletionFile, Message::kCryptPlain, {QUrl::fromLocalFile(path)}));
  sendNextResourceFromQueue();
}

// ---- Receiving ----------------------------------------------------------------------------------

void KvCWiFiSyncManager::addResourceInformationToAwaitingQueue(
    quint64 fileType, quint64 cryptType, const std::optional<QStringList>& names) {
  if (!names) return;
  QMutexLocker lock(&m_lock);
  // Entries are added at the end and keep the order of the announcements, on which the matching of
  // arriving files relies.
  m_resourcesAwaitingQueue << QVariantMap{{kAwaitingFileTypeKey, fileType},
                                          {kAwaitingCryptTypeKey, cryptType},
                                          {kAwaitingFileNamesKey, *names}};
}

bool KvCWiFiSyncManager::awaitingResourceFileTypeCryptTypeForName(const QString& name,
                                                                  quint64* fileType,
                                                                  quint64* cryptType) const {
  QMutexLocker lock(&m_lock);
  // Searches all entries and takes the first that holds the name, unlike the update below, which
  // looks at one entry. Either pointer may be null. Without a match neither value is written, so
  // callers set them beforehand.
  for (const QVariantMap& entry : m_resourcesAwaitingQueue) {
    if (!entry.value(kAwaitingFileNamesKey).toStringList().contains(name)) continue;
    if (fileType) *fileType = entry.value(kAwaitingFileTypeKey).toULongLong();
    if (cryptType) *cryptType = entry.value(kAwaitingCryptTypeKey).toULongLong();
    return true;
  }
  return false;
}

int KvCWiFiSyncManager::awaitingQueueCount() const {
  QMutexLocker lock(&m_lock);
  return int(m_resourcesAwaitingQueue.size());
}

// Ticks a received file off the open announcement and moves it into the temporary package. Returns
// its new place, or an empty URL when the name was not expected, was refused or could not be
// placed.
QUrl KvCWiFiSyncManager::updateResourceAwaitingInformationQueueWithResourceFileNameResourceURL(
    const QString& name, const QUrl& url) {
  QMutexLocker lock(&m_lock);
  // Entries drain in the order of their announcements: only the first one is looked at.
  int index = -1;
  for (int i = 0; i < m_resourcesAwaitingQueue.size(); ++i)
    if (m_resourcesAwaitingQueue[i].contains(kAwaitingFileNamesKey)) {
      index = i;
      break;
    }
  if (index < 0) return {};
  QVariantMap& entry = m_resourcesAwaitingQueue[index];
  // Taken out of the entry, the list is changed in place instead of copied for every file.
  QStringList names = entry.take(kAwaitingFileNamesKey).toStringList();
  // The name does not belong to the open announcement: the list goes back unchanged and the file
  // counts as unexpected. With {a, b} and {c} awaited, a file c that arrives before b ends here.
  if (!names.removeOne(name)) {
    entry.insert(kAwaitingFileNamesKey, names);
    return {};
  }
  const quint64 type = entry.value(kAwaitingFileTypeKey).toULongLong();
  const quint64 crypt = entry.value(kAwaitingCryptTypeKey).toULongLong();
  QUrl placed;
  if (!isSafePathComponent(name))
    qWarning() << "WLAN sync: refused resource name from peer";
  else if (!m_tempDatabaseURL.isEmpty())
    placed = moveResourceItemAtURLToDatabaseAtURL(url, m_tempDatabaseURL, type, crypt, name);
  // The name is ticked off although the file was not placed, so the queue still drains. This flag
  // keeps moveReceivedPackageIntoDatabasesFolder from taking an empty queue for a complete
  // package.
  if (placed.isEmpty() && m_currentSyncType == kSyncInitial) m_placementFailed = true;
  if (!names.isEmpty()) {
    entry.insert(kAwaitingFileNamesKey, names);
  } else {
    // The last file of the entry has come. The entry goes, which opens the next announcement, and
    // the sender gets a receipt that names no files and that its handler therefore passes over.
    m_resourcesAwaitingQueue.removeAt(index);
    Message receipt(Message::kTypeNotify, Message::kSendingResources);
    receipt.setResourceFileType(type);
    receipt.setResourceCryptType(crypt);
    sendMessageToRemote(receipt);
  }
  return placed;
}

// ---- Single files -------------------------------------------------------------------------------

bool KvCWiFiSyncManager::requestResourceFromPeerWithNameFileTypeCryptType(const QString& name,
                                                                          quint64 fileType,
                                                                          quint64 cryptType) {
  // The result says that a request was sent, not that the file exists; the peer answers later with
  // the file or with a refusal.
  if (name.isEmpty()) return false;
  Message message(Message::kTypeRequest, Message::kGetResource);
  message.setResourceName(name);
  message.setResourceFileType(fileType);
  message.setResourceCryptType(cryptType);
  sendMessageToRemote(message);
  return true;
}

void KvCWiFiSyncManager::requestRemoteResourceWithNameResourceTypeSecureType(const QString& name,
                                                                             quint64 fileType,
                                                                             quint64 cryptType) {
  QMutexLocker lock(&m_lock);
  // One name is asked for once as long as its answer is open. The name leaves the list when the
  // engine has been given its answer, and may then be requested again.
  if (name.isEmpty() || m_mergeCtrlRequestedFileNames.contains(name)) return;
  // Recorded before the request goes out, so that even a quick answer finds the name in the list.
  m_mergeCtrlRequestedFileNames << name;
  requestResourceFromPeerWithNameFileTypeCryptType(name, fileType, cryptType);
}

bool KvCWiFiSyncManager::isRequestedFileName(const QString& name) const {
  QMutexLocker lock(&m_lock);
  return m_mergeCtrlRequestedFileNames.contains(name);
}

void KvCWiFiSyncManager::informMergeManagerAboutReceivingResourceFileAtURL(const QUrl& url,
                                                                           const QString& name) {
  std::shared_ptr<KvCDatabaseMergeEngineInterface> manager;
  {
    QMutexLocker lock(&m_lock);
    // Test and removal are one step under the lock, so the engine gets one answer per request. A
    // file nobody asked for, or a second answer, stops here.
    if (!m_mergeCtrlRequestedFileNames.removeOne(name)) return;
    manager = m_mergeManager;
  }
  // An empty URL tells the engine that the file will not come. The call is made without the lock,
  // since the engine may ask for its next file from here.
  if (manager) manager->fileURLAnswer(url);
}

void KvCWiFiSyncManager::answerGetResource(const KvCWLANMessageObject& request) {
  const QString name = request.resourceName();
  const quint64 type = request.resourceFileType().value_or(0);
  const quint64 crypt = request.resourceCryptType().value_or(0);
  // Requests are served from this device's own database package, not from the temporary one.
  const QUrl url =
      URLForResourceWithNameFileTypeCryptTypeDatabaseAtURL(name, type, crypt, localDatabaseURL());
  if (url.isEmpty()) {
    // The refused name is logged; a file that is merely missing is an ordinary answer and is not.
    if (!isSafePathComponent(name)) qWarning() << "WLAN sync: refused resource request from peer";
    // The requester's merge waits for this file: tell it that none will come.
    Message answer(Message::kTypeResponse, Message::kGetResource);
    answer.setResourceName(name);
    answer.setResult(false);
    sendMessageToRemote(answer);
    return;
  }
  // The file itself is the positive answer. It takes its turn behind what is already queued and is
  // announced like any other file.
  addResourceInformationToSendingQueue(
      resourcesInformationDictionaryForFileTypeCryptTypeLocations(type, crypt, {url}));
  sendNextResourceFromQueue();
}

void KvCWiFiSyncManager::handleGetResourceResponse(const KvCWLANMessageObject& message) {
  // Only an explicit false means that no file will come; a response without a result is read as
  // true and needs no action.
  if (message.result().value_or(true)) return;
  informMergeManagerAboutReceivingResourceFileAtURL(QUrl(), message.resourceName());
}

// ---- The end ------------------------------------------------------------------------------------

QString KvCWiFiSyncManager::readableDatabaseName() const {
  if (!m_databaseNameForSync.isEmpty()) return m_databaseNameForSync;
  const QString name = QFileInfo(localDatabaseURL().toLocalFile()).completeBaseName();
  // Taking everything from the second part on keeps later separators: "A1 - Work - Old" gives
  // "Work - Old".
  return name.section(QStringLiteral(" - "), 1);
}

void KvCWiFiSyncManager::finish() {
  {
    QMutexLocker lock(&m_lock);
    // Several events can end a run, such as an answer, the completion file or the close of the
    // session, and they can come close together. Test and setting under one lock let the first one
    // through and stop the rest.
    if (m_finished) return;
    m_finished = true;
  }
  // The report drops the manager from the WLAN manager's table: stay alive until it returns.
  const auto self = weak_from_this().lock();
  // Nothing of the run stays behind in the temporary sync folder.
  cleanUpSyncFiles();
  // A cancel outweighs a success that was noted before it, and a run with neither flag set counts
  // as failed. Paths that fail therefore just leave or reset m_syncCompleted before they come
  // here.
  const Outcome outcome = m_syncCanceled    ? Outcome::Cancelled
                          : m_syncCompleted ? Outcome::Succeeded
                                            : Outcome::Failed;
  QString failureText;
  if (outcome == Outcome::Failed) {
    QMutexLocker lock(&m_lock);
    failureText = m_failureText;
  }
  // The alert is asked for on the device that opened the run. The failure text is empty for the
  // two other outcomes.
  if (m_transport)
    m_transport->reportOutcomeWithFailureText(outcome, readableDatabaseName(),
                                              m_syncRole == kRoleInitiating, failureText);
}

void KvCWiFiSyncManager::handlePrepareForFinishingSync(const KvCWLANMessageObject& message) {
  const std::optional<quint64> type = message.syncFinishType();
  bool tookOver = true;
  // The files are taken over before the answer is built, because the answer has to carry the
  // result. A cancelled or failed run is cleaned up here but not ended: the peer finishes on the
  // answer, and this side ends with the session.
  if (type == Message::kSyncFinishSuccess) {
    tookOver = updateLocalDatabaseWithNewFilesAndResourcesAndFinishSync();
  } else if (type == Message::kSyncFinishCancelled) {
    m_syncCanceled = true;
    if (m_transport) m_transport->cancelIncomingResource();
    cleanUpSyncFiles();
  } else if (type == Message::kSyncFinishFailed) {
    // The merging device's reason goes into this device's alert.
    rememberFailure(message.error());
    if (m_transport) m_transport->cancelIncomingResource();
    cleanUpSyncFiles();
  }
  // Taking over a successful merge's files is done by the run; the merging device hears
  // whether it worked, so that it does not report a success this device did not take.
  Message answer(Message::kTypeResponse, Message::kPrepareForFinishingSync);
  // A result is sent only in the bad case; the merging device reads a missing result as success.
  if (!tookOver) answer.setResult(false);
  sendMessageToRemote(answer);
}

// ---- The run ------------------------------------------------------------------------------------

void KvCWiFiSyncManager::respondToPeerFinishedPreparingForSync() {
  // Answering the preparation gives this device the responding role, and the response lets the
  // initiating device send its check.
  m_syncRole = kRoleResponding;
  Message message(Message::kTypeResponse, Message::kFinishedPreparingForSync);
  message.setResult(true);
  sendMessageToRemote(message);
}

void KvCWiFiSyncManager::wlanManagerDidConnectToSession(KvCWLANManager*) {
  // The initiating device opens the run.
  sendMessageToRemote(Message(Message::kTypeRequest, Message::kPrepareForSync));
}

void KvCWiFiSyncManager::wlanManagerDidReceiveMessageFromPeerObject(
    KvCWLANManager*, const std::shared_ptr<KvCWLANMessageObject>& message,
    const std::shared_ptr<KvCWLANPeerObject>&) {
  // Messages that arrive after the end are dropped, so they can't change flags that have already
  // been reported.
  if (!message || hasFinished()) return;
  // A handler below may call finish(), whose report gives up the manager's reference. This one
  // keeps the object alive until the method returns.
  const auto self = weak_from_this().lock();
  const quint64 type = message->messageType();
  const quint64 subtype = message->messageSubtype();
  // Announcements are handled before the sorting by state, so they are accepted in both kinds of
  // sync and in both roles.
  if (type == Message::kTypeNotify && subtype == Message::kSendingResources) {
    const auto names = message->resourceNames();
    if (names && !names->isEmpty()) {
      // One refused name drops the whole announcement. Its files then match no entry of the
      // awaiting queue and are removed when they arrive.
      if (std::all_of(names->begin(), names->end(), isSafePathComponent))
        addResourceInformationToAwaitingQueue(message->resourceFileType().value_or(0),
                                              message->resourceCryptType().value_or(0), names);
      else
        qWarning() << "WLAN sync: refused announced resource names from peer";
    }
    return;
  }
  if (type == Message::kTypeRequest && subtype == Message::kCancelMerge) {
    m_syncCanceled = true;
    if (m_transport) m_transport->cancelIncomingResource();
    std::shared_ptr<KvCDatabaseMergeEngineInterface> manager;
    {
      QMutexLocker lock(&m_lock);
      // On the device that does not merge the pointer stays null, and the clean-up is all there is
      // to do.
      manager = m_isMergeServer ? m_mergeManager : nullptr;
    }
    if (manager) manager->cancelMerge();
    cleanUpSyncFiles();
    return;
  }
  if (type == Message::kTypeRequest && subtype == Message::kPrepareForFinishingSync) {
    handlePrepareForFinishingSync(*message);
    return;
  }
  if (type == Message::kTypeRequest && subtype == Message::kGetResource) {
    answerGetResource(*message);
    return;
  }
  // These three responses mean the same in each state, so they are handled here; other responses
  // go to dispatchByState.
  if (type == Message::kTypeResponse) {
    switch (subtype) {
      case Message::kGetResource:
        handleGetResourceResponse(*message);
        return;
      case Message::kCancelMerge:
        m_syncCanceled = true;
        finish();
        return;
      case Message::kPrepareForFinishingSync:
        // The peer could not take the merged files over: it keeps its database as it was.
        if (!message->result().value_or(true)) {
          qWarning() << "WLAN sync: the peer could not take the merged files over";
          // Takes back a success that this device may have noted after its own part of the merge,
          // so that finish() does not report it.
          m_syncCompleted = false;
        }
        finish();
        return;
      default:
        break;
    }
  }
  dispatchByState(*message);
}

// Sorts a message by sync type first, then by role, then by subtype. One that does not fit the
// present state is ignored and gets no answer.
void KvCWiFiSyncManager::dispatchByState(const KvCWLANMessageObject& message) {
  const quint64 subtype = message.messageSubtype();
  // A request and its answer share one subtype. Where a device can receive either, this flag tells
  // them apart.
  const bool request = message.messageType() == Message::kTypeRequest;
  // Until the check has been answered the kind of sync is open, and only the messages of the
  // preparation and the check have an effect.
  if (m_currentSyncType == kSyncUndecided) {
    if (m_syncRole == kRoleInitiating && subtype == Message::kFinishedPreparingForSync) {
      m_receivedFinishedPreparing = true;
      if (m_transport && !m_transport->carriesWholeRun()) {
        qWarning() << "WLAN sync: this device cannot merge; the run ends after the preparation";
        m_syncCanceled = true;
        finish();
        return;
      }
      sendCheckForSyncedIdentifier();
    } else if (m_syncRole == kRoleInitiating && subtype == Message::kCheckForSyncedIdentifier) {
      takeCheckAnswer(message);
    } else if (m_syncRole == kRoleResponding && subtype == Message::kCheckForSyncedIdentifier) {
      answerCheckForSyncedIdentifier(message);
    }
    return;
  }
  if (m_currentSyncType == kSyncInitial && m_syncRole == kRoleResponding) {
    switch (subtype) {
      case Message::kCreateBaseDirectory: {
        Message answer(Message::kTypeResponse, Message::kCreateBaseDirectory);
        const bool created = createBaseDirectoryWithName(message.baseDirectoryName());
        answer.setResult(created);
        // The copy gets a new ID on this device. It goes back in the answer so that the initiating
        // device can enter it in the sync metadata before it sends the files.
        if (created) answer.setDatabaseID(databaseIDOfPackage(tempDatabaseURL()));
        sendMessageToRemote(answer);
        return;
      }
      case Message::kCreateSubDirectories: {
        Message answer(Message::kTypeResponse, Message::kCreateSubDirectories);
        answer.setResult(createSubdirectoriesInBaseDirectory(message.subDirectories()));
        sendMessageToRemote(answer);
        return;
      }
      case Message::kFinishWiFiSync: {
        // Success is assumed first, and moveReceivedPackageIntoDatabasesFolder takes it back if
        // the package can't be taken in. The answer below is built after finishSync() for that
        // reason.
        m_syncCompleted = true;
        finishSync();
        // The initiating device reports the run: it hears whether the package was taken in.
        Message answer(Message::kTypeResponse, Message::kFinishWiFiSync);
        answer.setResult(m_syncCompleted);
        sendMessageToRemote(answer);
        return;
      }
      case Message::kSendingResources: {
        const auto names = message.resourceNames();
        if (names && !names->isEmpty() &&
            std::all_of(names->begin(), names->end(), isSafePathComponent))
          addResourceInformationToAwaitingQueue(message.resourceFileType().value_or(0),
                                                message.resourceCryptType().value_or(0), names);
        return;
      }
      default:
        return;
    }
  }
  if (m_currentSyncType == kSyncInitial && m_syncRole == kRoleInitiating) {
    // Only the peer's answer ends the run here. An answer without a result counts as a failure, so
    // success needs an explicit true.
    if (subtype == Message::kFinishWiFiSync && !request) {
      // The peer moved the package into its databases folder, or removed it.
      m_syncCompleted = message.result().value_or(false);
      if (!m_syncCompleted) qWarning() << "WLAN sync: the peer did not take the database in";
      finish();
    } else if (subtype == Message::kCreateBaseDirectory)
      sendSubDirectories(message);
    else if (subtype == Message::kCreateSubDirectories) {
      // The run goes on after a false: a file that arrives makes its resource folder where that is
      // missing, and a file that can't be placed is noted by the receiving device.
      if (!message.result().value_or(false))
        qWarning() << "WLAN sync: the peer made none of the database's folders";
      startSendingPackage();
    }
    return;
  }
  if (m_currentSyncType != kSyncMerge) return;
  switch (subtype) {
    case Message::kIsMergeServer:
      // The initiating device sends true when it is not the merge server itself, so this device
      // takes the part and asks for the peer's store file as the first step.
      m_isMergeServer = message.result().value_or(false);
      if (m_isMergeServer)
        requestResourceFromPeerWithNameFileTypeCryptType(KvCOpenDatabaseManager::kStoreFileName,
                                                         Message::kResourceStoreFile,
                                                         Message::kCryptPlain);
      return;
    case Message::kCancelWiFiSync:
      m_syncCanceled = true;
      cleanUpSyncFiles();
      return;
    case Message::kFinishWiFiSyncWithError:
      cleanUpSyncFiles();
      return;
    case Message::kFinishWiFiSync:
      // On a device that does not merge this sends nothing; it detaches the bridge of the merge
      // window from the run.
      finishSync();
      return;
    case Message::kResourcesContent:
      // On the merge server this message brings the peer's lists and starts the merge. On the
      // other device it is the question for these lists.
      if (m_isMergeServer) {
        const QVariantMap lists = message.resourcesContents().value_or(QVariantMap());
        {
          // The lists are stored next to the metadata file's place before startMerge is queued, so
          // the merge on the main thread finds them complete.
          QMutexLocker lock(&m_lock);
          for (auto it = lists.begin(); it != lists.end(); ++it)
            m_remoteCachedObjectsDictionary.insert(it.key(), it.value());
        }
        if (m_transport)
          m_transport->onMainThread([self = shared_from_this()] { self->startMerge(); });
      } else {
        Message answer(Message::kTypeResponse, Message::kResourcesContent);
        answer.setResourcesContents(
            dictionaryWithContentForResourcesForDatabaseAtURL(localDatabaseURL()));
        sendMessageToRemote(answer);
      }
      return;
    case Message::kUpdateDatabaseAndFinishSync:
      updateLocalDatabaseWithNewFilesAndResourcesAndFinishSync();
      return;
    case Message::kDatabasePassword:
      if (request) {
        // A request without a question text has nothing to show and is passed over.
        if (m_transport && !message.databaseQuestion().isEmpty())
          m_transport->onMainThread(
              [self = shared_from_this(), question = message.databaseQuestion()] {
                self->presentDatabasePasswordQuestion(question, QUrl());
              });
      } else {
        std::shared_ptr<KvCDatabaseMergeEngineInterface> manager;
        {
          QMutexLocker lock(&m_lock);
          manager = m_mergeManager;
        }
        KvCWLANMessageObject received = message;
        QString password = received.databasePassword();
        received.wipeDatabasePassword();
        if (manager) manager->databasePasswordAnswer(password);
        password.fill(QChar(0));
      }
      return;
    default:
      break;
  }
  // Only the message that shows the window may create the bridge. Progress, questions and answers
  // go to a bridge that exists already and are ignored without one.
  const auto bridge =
      subtype == Message::kShowMergeGUI ? mergeBridgeObject() : existingMergeBridgeObject();
  if (!bridge || !m_transport) return;
  // The work for the main thread carries the bridge and the needed values as copies, because the
  // message is a reference that may be gone by the time the work runs.
  switch (subtype) {
    case Message::kQuestion:
      if (const auto question = message.question())
        m_transport->onMainThread([bridge, question] { bridge->showQuestionToUser(question); });
      return;
    case Message::kUpdateProgress:
      if (const auto progress = message.progress())
        m_transport->onMainThread(
            [bridge, value = float(*progress)] { bridge->updateProgress(value); });
      return;
    case Message::kUpdateProgressInfo:
      m_transport->onMainThread(
          [bridge, text = message.progressInfo()] { bridge->updateProgressInfo(text); });
      return;
    case Message::kAnswer:
      if (const auto answer = message.questionAnswer())
        m_transport->onMainThread(
            [bridge, value = *answer] { bridge->questionFinishedWithAnswer(value); });
      return;
    case Message::kShowMergeGUI:
      m_transport->onMainThread([bridge] { bridge->showMergeGuiWithMergeManager(nullptr); });
      return;
    case Message::kCloseMergeGUIAndFinish:
      m_transport->onMainThread([bridge] { bridge->closeMergeGuiAndFinish(); });
      return;
    default:
      return;
  }
}

void KvCWiFiSyncManager::sendCheckForSyncedIdentifier() {
  const QUrl local = localDatabaseURL();
  const QString packageName = QFileInfo(local.toLocalFile()).completeBaseName();
  // Has to come before the tests below, since it fills m_lanSyncIdentifier from the metadata file
  // of the database.
  loadSyncMetadataFile();
  m_databaseNameForSync = readableNameOfPackageName(QFileInfo(local.toLocalFile()).fileName());
  // Without these the peer cannot decide.
  if (packageName.isEmpty() || m_databaseIDToSync.isEmpty()) {
    // A package named "Notes.kvdb" ends here, as no ID stands before a separator in its name.
    failRun(QStringLiteral("the database to synchronise has no package name with an ID: ") +
            local.toLocalFile());
    return;
  }
  if (m_lanSyncIdentifier.isEmpty()) {
    failRun(QStringLiteral("the sync metadata file of the database could not be read or made"));
    return;
  }
  // The peer looks for its database by the sync identifier alone. The package name and the ID
  // serve it for the temporary folder and for its records.
  Message check(Message::kTypeRequest, Message::kCheckForSyncedIdentifier);
  check.setDatabaseID(m_databaseIDToSync);
  check.setDatabaseFileName(packageName);
  check.setLANSyncIdentifier(m_lanSyncIdentifier);
  check.setDeviceModelString(m_localDeviceModel);
  check.setDeviceNameString(m_localDeviceName);
  sendMessageToRemote(check);
}

void KvCWiFiSyncManager::answerCheckForSyncedIdentifier(const KvCWLANMessageObject& message) {
  setRemoteDevice(message.deviceModelString(), message.deviceNameString());
  m_remoteDatabaseID = message.databaseID();
  m_databaseNameForSync = readableNameOfPackageName(message.databaseFileName());
  const QString identifier = message.LANSyncIdentifier();
  // An empty identifier is not looked up, so it can't match a database and leads to an initial
  // sync.
  const QUrl found = (m_transport && !identifier.isEmpty())
                         ? m_transport->databaseURLForDatabaseSyncedWithIdentifier(identifier)
                         : QUrl();
  Message answer(Message::kTypeResponse, Message::kCheckForSyncedIdentifier);
  if (!found.isEmpty()) {
    {
      QMutexLocker lock(&m_lock);
      // Set directly, because setLocalDatabaseURL would also turn this device into the initiating
      // one.
      m_localDatabaseURL = found;
    }
    m_databaseIDToSync = databaseIDOfPackage(found);
    m_currentSyncType = kSyncMerge;
    createTempDatabaseDirectoryForDatabaseFileName(message.databaseFileName());
    // Reads the metadata of the database just found, so it has to follow the setting of the local
    // URL.
    loadSyncMetadataFile();
    answer.setResult(true);
    answer.setDatabaseFileName(QFileInfo(found.toLocalFile()).completeBaseName());
    answer.setDatabaseID(m_databaseIDToSync);
    answer.setDeviceModelString(m_localDeviceModel);
    answer.setDeviceNameString(m_localDeviceName);
  } else {
    m_currentSyncType = kSyncInitial;
    // There is no local database yet from which an identifier could be read, so the run goes on
    // with the peer's.
    m_lanSyncIdentifier = identifier;
    answer.setResult(false);
  }
  // The sync type is set before the answer leaves, because the peer's next message is sorted by
  // it.
  sendMessageToRemote(answer);
}

void KvCWiFiSyncManager::takeCheckAnswer(const KvCWLANMessageObject& message) {
  setRemoteDevice(message.deviceModelString(), message.deviceNameString());
  // A missing result counts as "not found", which leads to a full copy and leaves the databases
  // already on the peer untouched.
  if (!message.result().value_or(false)) {
    const auto bridge = mergeBridgeObject();
    if (m_transport) {
      // Waits until the window has been shown, so that the text queued next has a window to appear
      // in.
      m_transport->onMainThreadAndWait([bridge] { bridge->showMergeGuiWithMergeManager(nullptr); });
      m_transport->onMainThread([bridge] {
        bridge->updateProgressInfo(kvp::tr("_TRANSFER_DATABASE", "KvCDatabaseMerge"));
      });
    }
    m_currentSyncType = kSyncInitial;
    Message create(Message::kTypeRequest, Message::kCreateBaseDirectory);
    create.setBaseDirectoryName(QFileInfo(localDatabaseURL().toLocalFile()).fileName());
    sendMessageToRemote(create);
    return;
  }
  m_currentSyncType = kSyncMerge;
  if (!message.databaseFileName().isEmpty())
    createTempDatabaseDirectoryForDatabaseFileName(message.databaseFileName());
  m_remoteDatabaseID = message.databaseID();
  // The initiating device settles who merges. It tells the peer only when the peer has to do it;
  // either way the merging device's first step is to ask for the other's store file.
  m_isMergeServer = m_transport && m_transport->localDeviceIsMergeServer();
  if (m_isMergeServer) {
    requestResourceFromPeerWithNameFileTypeCryptType(
        KvCOpenDatabaseManager::kStoreFileName, Message::kResourceStoreFile, Message::kCryptPlain);
  } else {
    Message server(Message::kTypeRequest, Message::kIsMergeServer);
    server.setResult(true);
    sendMessageToRemote(server);
  }
}

void KvCWiFiSyncManager::sendSubDirectories(const KvCWLANMessageObject& answer) {
  const QString id = answer.databaseID();
  if (answer.result().value_or(false) && !id.isEmpty()) {
    // Entered now, while the metadata is still in memory: startSendingPackage writes it to disk
    // before the files are queued, so the copy arrives with the relation between both IDs.
    m_remoteDatabaseID = id;
    loadSyncMetadataFile();
    KvCDatabaseManagerWLAN::addDatabaseIDToSyncMetadataFile(id, m_syncMetadataFile);
  } else {
    // The peer then takes in nothing of the package and reports the run as failed at its end.
    qWarning() << "WLAN sync: the peer could not make a folder for the database";
  }
  // An empty list is a valid answer for a package without subfolders. Only a package that is no
  // folder gives no value and ends the run.
  const auto folders = subDirectoriesForDatabaseAtURL(localDatabaseURL());
  if (!folders) {
    failRun(QStringLiteral("the database package is no folder: ") +
            localDatabaseURL().toLocalFile());
    return;
  }
  Message create(Message::kTypeRequest, Message::kCreateSubDirectories);
  create.setSubDirectories(*folders);
  sendMessageToRemote(create);
}

void KvCWiFiSyncManager::failRun(const QString& reason) {
  qWarning().noquote() << "WLAN sync:" << reason;
  m_syncCompleted = false;
  // Waiting files are dropped at once, because finish() may come later on the main thread and the
  // queue would go on until then.
  removeAllFilesInQueue();
  // The peer hears of the end when the session closes with the run.
  if (m_syncRole == kRoleInitiating && existingMergeBridgeObject() && m_transport) {
    // The window is closed before the outcome is reported. The strong reference makes sure that
    // both steps are carried out even if the manager lets go of the run first.
    m_transport->onMainThread([self = shared_from_this()] {
      self->closeMergeGui();
      self->finish();
    });
    return;
  }
  finish();
}

void KvCWiFiSyncManager::startSendingPackage() {
  const QUrl local = localDatabaseURL();
  // The relation and the identifier have to be on disk before the metadata file is queued below,
  // otherwise the peer would receive the old state of it.
  KvCDatabaseManagerWLAN::
      updateSyncRelationBetweenDatabaseWithIDForADatabaseWithIDForBForSyncMetadataDictionary(
          m_databaseIDToSync, m_remoteDatabaseID, m_syncMetadataFile);
  KvCDatabaseManagerWLAN::saveSyncMetadataFileSyncIdentifierForDatabaseAtURL(
      m_syncMetadataFile, m_lanSyncIdentifier, local);
  // The store file is queued ahead of the other files and becomes the first announcement.
  addResourceInformationToSendingQueue(resourcesInformationDictionaryForFileTypeCryptTypeLocations(
      Message::kResourceStoreFile, Message::kCryptWhole, {storeFileURLForDatabaseAtURL(local)}));
  addResourcesInformationToSendingQueue(arrayWithResourcesInfoDictionariesForDatabaseAtURL(local));
  // Set before the first file starts, so that the end of the queue can't pass without the
  // notification that leads to finishSync().
  m_informWhenSendingQueueEmpty = true;
  sendNextResourceFromQueue();
}

// Ends the exchange according to sync type and role: the receiver of a copy moves it into place,
// its sender closes the window and tells the peer, and a merge server tells the peer and schedules
// its own end.
void KvCWiFiSyncManager::finishSync() {
  if (m_currentSyncType == kSyncInitial && m_syncRole == kRoleResponding) {
    moveReceivedPackageIntoDatabasesFolder();
  } else if (m_currentSyncType == kSyncInitial && m_syncRole == kRoleInitiating) {
    // The merge window shows the end for a second, then the peer is told and the run ends.
    const auto bridge = existingMergeBridgeObject();
    if (!bridge || !m_transport) return;
    m_transport->onMainThread([bridge] { bridge->updateProgress(1.0f); });
    // The generation is remembered with the timer. A cancel raises the counter, so a timer started
    // at 0 finds 1 afterwards and does nothing, instead of telling the peer to take in a cancelled
    // package.
    m_transport->onMainThreadAfter(1000, [weak = weak_from_this(),
                                          generation = m_delayedClosingGeneration] {
      const auto manager = weak.lock();
      if (!manager || manager->hasFinished() || manager->m_delayedClosingGeneration != generation)
        return;
      manager->closeMergeGui();
      // The run ends on the peer's answer (or when its session ends without one).
      manager->sendMessageToRemote(Message(Message::kTypeRequest, Message::kFinishWiFiSync));
    });
    return;
  } else if (m_currentSyncType == kSyncMerge && m_isMergeServer) {
    sendMessageToRemote(Message(Message::kTypeRequest, Message::kFinishWiFiSync));
    // The end is queued instead of called, so the present callers return before finish() cleans up
    // and gives up the run.
    scheduleFinish(0);
  }
  // After a merge, later calls from the window no longer reach this run. In an initial sync the
  // bridge stays connected, as the delayed closing still needs it.
  if (m_currentSyncType != kSyncInitial)
    if (const auto bridge = existingMergeBridgeObject()) bridge->setCurrentSyncManager({});
}

std::shared_ptr<KvDatabaseMergeGuiCtrlProtocol> KvCWiFiSyncManager::databaseMergeGui() {
  QMutexLocker lock(&m_lock);
  // The window is made at the first request and kept for the run. It stays null when the transport
  // can't make one, and the next call tries again.
  if (!m_databaseMergeGui && m_transport)
    m_databaseMergeGui = m_transport->createNewMergeDatabaseGuiCtrl();
  return m_databaseMergeGui;
}

std::shared_ptr<KvDatabaseMergeGuiCtrlProtocol> KvCWiFiSyncManager::existingDatabaseMergeGui()
    const {
  QMutexLocker lock(&m_lock);
  return m_databaseMergeGui;
}

std::shared_ptr<KvCWLANMergeBridgeObject> KvCWiFiSyncManager::mergeBridgeObject() {
  QMutexLocker lock(&m_lock);
  if (!m_mergeBridgingObject) {
    m_mergeBridgingObject = std::make_shared<KvCWLANMergeBridgeObject>();
    // The bridge gets a weak reference back. This object owns the bridge, and a strong one would
    // keep the two alive through each other.
    m_mergeBridgingObject->setCurrentSyncManager(weak_from_this());
  }
  return m_mergeBridgingObject;
}

std::shared_ptr<KvCWLANMergeBridgeObject> KvCWiFiSyncManager::existingMergeBridgeObject() const {
  QMutexLocker lock(&m_lock);
  // Null as long as no window was needed; for callers that must not bring one into being just by
  // asking.
  return m_mergeBridgingObject;
}

void KvCWiFiSyncManager::closeMergeGui() {
  const auto bridge = existingMergeBridgeObject();
  // A window that has reported its closing is not told to close again.
  if (bridge && !m_mergeGuiDidClose) bridge->closeMergeGuiAndFinish();
}

void KvCWiFiSyncManager::scheduleDidCloseMergeGui() {
  if (!m_transport) return;
  // The weak reference lets a dropped run go: there is nothing left to update when the queued work
  // comes too late.
  m_transport->onMainThread([weak = weak_from_this()] {
    if (const auto manager = weak.lock()) manager->didCloseMergeGui();
  });
}

// Asks the peer to stop and cleans up, but does not end the run. That happens when the peer's
// answer to the cancel arrives, or when the session closes.
void KvCWiFiSyncManager::cancelMergeSync() {
  m_syncCanceled = true;
  ++m_delayedClosingGeneration;
  sendMessageToRemote(Message(Message::kTypeRequest, Message::kCancelMerge));
  removeAllFilesInQueue();
  cleanUpSyncFiles();
}

void KvCWiFiSyncManager::cancelInitialSync() {
  m_syncCanceled = true;
  ++m_delayedClosingGeneration;
  // An initial sync is cancelled through the finishing request with its cancelled type. The peer
  // removes what it has received, and its answer ends this run.
  Message message(Message::kTypeRequest, Message::kPrepareForFinishingSync);
  message.setSyncFinishType(Message::kSyncFinishCancelled);
  sendMessageToRemote(message);
  removeAllFilesInQueue();
  cleanUpSyncFiles();
  if (m_transport)
    m_transport->onMainThread([self = shared_from_this()] { self->closeMergeGui(); });
}

void KvCWiFiSyncManager::scheduleFinish(int ms) {
  if (!m_transport) return;
  // finish() lets one call through, so a run that ended before the timer fires is not reported a
  // second time.
  m_transport->onMainThreadAfter(ms, [weak = weak_from_this()] {
    if (const auto manager = weak.lock()) manager->finish();
  });
}

void KvCWiFiSyncManager::moveReceivedPackageIntoDatabasesFolder() {
  const QUrl temp = tempDatabaseURL();
  // A package that misses an announced file is no copy of the peer's database.
  if (temp.isEmpty() || m_placementFailed || awaitingQueueCount() > 0) {
    qWarning() << "WLAN sync: the received package is incomplete; it is not taken in";
    // The handler of kFinishWiFiSync reads this flag after the call and sends it to the initiating
    // device as the result.
    m_syncCompleted = false;
    cleanDatabaseInTempSyncFolder();
    return;
  }
  const QString tempSync = m_transport ? m_transport->tempSyncFolderPath() : QString();
  QString databases = m_transport ? m_transport->databasesFolderPath() : QString();
  // Without a folder from the transport, one beside the temporary sync folder is used: /x/Sync
  // gives /x/Kavaro4.
  if (databases.isEmpty() && !tempSync.isEmpty())
    databases = QDir::cleanPath(QDir(tempSync).filePath(QStringLiteral("../Kavaro4")));
  const QString target = QDir(databases).filePath(QFileInfo(temp.toLocalFile()).fileName());
  {
    // The lock's file stays behind: the package goes on as a database of this device.
    QMutexLocker lock(&m_lock);
    m_tempPackageLock.reset();
  }
  QString tempName;
  const kvp::OpenedFolder tempHolder = kvp::OpenedFolder::holderOf(temp.toLocalFile(), &tempName);
  // The tests run from left to right, so the move is tried last, once the target folder exists. It
  // moves the whole package in one step and refuses a name that is taken, so a database already
  // there is not overwritten.
  if (databases.isEmpty() || !kvp::DataFolder::made(databases) ||
      (m_transport && m_transport->failsToTakeOver(QFileInfo(target).fileName())) ||
      !kvp::OpenedFolder::renameNoReplace(tempHolder, tempName, kvp::DataFolder::opened(databases),
                                          QFileInfo(target).fileName())) {
    qWarning().noquote() << "WLAN sync: the received package could not be put into" << databases;
    m_syncCompleted = false;
    cleanDatabaseInTempSyncFolder();
    return;
  }
  QMutexLocker lock(&m_lock);
  // The package now belongs to the databases folder. With the URL cleared, the clean-up in
  // finish() has no temporary package left to remove.
  m_tempDatabaseURL.clear();
}

std::optional<QStringList> KvCWiFiSyncManager::subDirectoriesForDatabaseAtURL(const QUrl& package) {
  const QString root = localPath(package);
  if (root.isEmpty() || !QFileInfo(root).isDir()) return std::nullopt;
  QStringList result;
  QStringList pending{root};
  // Works level by level, so a parent stands in the list before its children and the receiving
  // side can make the folders in the given order.
  while (!pending.isEmpty()) {
    const QString folder = pending.takeFirst();
    for (const QFileInfo& entry :
         QDir(folder).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
      // Links are neither listed nor entered, which keeps the search inside the package and free
      // of loops.
      if (entry.isSymLink()) continue;
      const QString path = entry.absoluteFilePath();
      // The entry is cut to its part below the package, with the slash in front: with the root
      // /t/P, /t/P/Encrypted/M becomes /Encrypted/M.
      result << path.mid(root.size());
      pending << path;
    }
  }
  return result;
}

bool KvCWiFiSyncManager::createBaseDirectoryWithName(const QString& name) {
  if (!isSafePathComponent(name)) {
    if (!name.isEmpty()) qWarning() << "WLAN sync: refused package name from peer";
    return false;
  }
  const QString readable = readableNameOfPackageName(name);
  // The copy gets its own ID; of the peer's name only the readable part is used. "A1 - Notes.kvdb"
  // brings "Notes" into the new name, and the "A1" is left out.
  const QString id = KvCDatabaseManager::newDatabaseID();
  const QString folderName = KvCDatabaseManager::technicalDatabaseNameWithDatabaseIDAndReadableName(
      id, KvCDatabaseManager::filteredDatabaseName(readable));
  // The composed name is tested again, because part of it still comes from the peer and was
  // changed by the filter.
  if (!isSafePathComponent(folderName)) return false;
  const QUrl base = URLForTempSyncFolder();
  const QString path =
      base.isEmpty() ? QString() : kvp::ForeignFileName::joined(base.toLocalFile(), folderName);
  if (path.isEmpty() || !makeSyncFolder(path)) {
    qWarning().noquote() << "WLAN sync: no folder could be made for the received database in"
                         << (m_transport ? m_transport->tempSyncFolderPath() : QString());
    return false;
  }
  QMutexLocker lock(&m_lock);
  m_tempPackageLock = KvCDatabasePackageLock::lockPackage(path);
  m_tempDatabaseURL = QUrl::fromLocalFile(path);
  return true;
}

bool KvCWiFiSyncManager::createSubdirectoriesInBaseDirectory(
    const std::optional<QStringList>& paths) {
  const QUrl temp = tempDatabaseURL();
  if (temp.isEmpty() || !paths) return false;
  // Nothing had to be made, so this counts as done. Otherwise the result is true as soon as one
  // folder was made, even if others were refused or existed already.
  if (paths->isEmpty()) return true;
  bool created = false;
  for (const QString& path : *paths) {
    // A refused folder is skipped and the others are still made; the run is not stopped for it.
    if (!isSafeRelativePath(path)) {
      qWarning() << "WLAN sync: refused folder name from peer";
      continue;
    }
    const QString target = kvp::ForeignFileName::joinedPath(temp.toLocalFile(), path);
    // The text test above can't know what lies on disk, so the joined path is checked for links as
    // well. A folder that exists already is left as it is.
    if (!stayInsidePackage(temp.toLocalFile(), target) || QFileInfo::exists(target)) continue;
    if (makeOwnerOnlyFolder(target)) created = true;
  }
  return created;
}

QVariantMap KvCWiFiSyncManager::loadSyncMetadataFile() {
  QString identifier;
  const auto dictionary = KvCDatabaseManagerWLAN::createSyncMetadataFileForDatabaseAtURL(
      localDatabaseURL(), &identifier);
  m_syncMetadataFile = dictionary.value_or(QVariantMap());
  // An empty result does not overwrite an identifier that the run already has, for example the one
  // received from the peer.
  if (!identifier.isEmpty()) m_lanSyncIdentifier = identifier;
  return m_syncMetadataFile;
}

void KvCWiFiSyncManager::wlanManagerDidFinishSendingResourceFileWithNameError(
    KvCWLANManager*, const QString& name, const QString& error) {
  // finish() may be reached below and gives up the manager's reference, so the object is held
  // until the method returns.
  const auto self = weak_from_this().lock();
  // The completion file only tells the merge server that the merged files were taken over; the
  // server may end on the answer to its request first, and its session's close then breaks
  // this send. The run has succeeded all the same.
  if (!error.isEmpty() && name == kEndingFileName && m_syncCompleted) {
    {
      QMutexLocker lock(&m_lock);
      m_isSendingResource = false;
    }
    finish();
    return;
  }
  if (!error.isEmpty()) {
    // One file that can't be sent ends the whole run, since the peer would be left with an
    // incomplete set.
    qWarning().noquote() << "WLAN sync: the file" << name << "could not be sent:" << error;
    // The completion file follows a take-over that already succeeded: the peer ending the
    // session before it arrived (it may finish on the answer alone) leaves the run successful.
    const bool completed = m_syncCompleted && name == kEndingFileName;
    cleanUpSyncFiles();
    // finish() puts a cancel before the other outcomes. Clearing the flag makes this end count as
    // a failure, or as a success if the completion file was the one that broke off.
    m_syncCanceled = false;
    m_syncCompleted = completed;
    {
      QMutexLocker lock(&m_lock);
      m_isSendingResource = false;
    }
    finish();
    return;
  }
  {
    QMutexLocker lock(&m_lock);
    // Taken back before the next call, which would otherwise return at once and leave the queue
    // standing.
    m_isSendingResource = false;
  }
  sendNextResourceFromQueue();
  // With the completion file delivered, this device's part in the merge is over. The end is queued
  // on the main thread, and the close of the session may come first without harm, as one report is
  // given.
  if (m_syncCompleted && name == kEndingFileName && m_transport)
    m_transport->onMainThread([weak = weak_from_this()] {
      if (const auto manager = weak.lock()) manager->finish();
    });
}

void KvCWiFiSyncManager::wlanManagerDidStartReceivingResourceWithNameFromPeerObjectProgress(
    KvCWLANManager*, const QString& name, const std::shared_ptr<KvCWLANPeerObject>&, qint64) {
  if (!m_transport || m_currentSyncType != kSyncMerge) return;
  // A merged store arrives under the merge's own file name: it is named as it will be placed.
  quint64 type = 0;
  quint64 crypt = 0;
  awaitingResourceFileTypeCryptTypeForName(name, &type, &crypt);
  m_transport->resourceBeginsToArrive(
      type == Message::kResourceStoreFile ? KvCOpenDatabaseManager::kStoreFileName : name);
}

void KvCWiFiSyncManager::wlanManagerDidFinishReceivingResourceAtURLWithResourceNameFromPeer(
    KvCWLANManager*, const QUrl& url, const QString& name,
    const std::shared_ptr<KvCWLANPeerObject>&) {
  // A received file that is not placed (the completion file, one after the end, one refused) is
  // removed: a run leaves nothing in the temporary sync folder.
  const auto discardUnplaced = [this, &url] {
    const QString tempSync = m_transport ? m_transport->tempSyncFolderPath() : QString();
    const QFileInfo received(url.toLocalFile());
    // Removal is limited to files below the temporary sync folder. The added slash keeps a
    // neighbouring folder with a longer name of the same beginning out.
    if (!tempSync.isEmpty() &&
        received.absolutePath().startsWith(QDir(tempSync).absolutePath() + QLatin1Char('/'))) {
      QString name;
      const kvp::OpenedFolder holder =
          kvp::OpenedFolder::holderOf(received.absoluteFilePath(), &name);
      // Looked up and removed through the opened folder, and only if it is a regular file.
      if (holder.kindOf(name) == kvp::OpenedFolder::Kind::File) holder.removeFile(name);
    }
  };
  if (hasFinished()) {
    discardUnplaced();
    return;
  }
  const auto self = weak_from_this().lock();
  quint64 type = 0;
  quint64 crypt = 0;
  // Has to come before the update, which takes the name out of the queue; type and crypt type
  // could not be found afterwards. They stay 0 for a file that was not announced.
  awaitingResourceFileTypeCryptTypeForName(name, &type, &crypt);
  const QUrl placed =
      updateResourceAwaitingInformationQueueWithResourceFileNameResourceURL(name, url);
  if (placed.isEmpty()) discardUnplaced();
  if (m_currentSyncType != kSyncMerge) return;
  // The merge server collects the peer's data in a chain, each step started by the arrival before
  // it: the store file, the sync metadata file, then the resource lists, whose arrival starts the
  // merge. A file that was not placed does not start the next step.
  if (m_isMergeServer) {
    if (type == Message::kResourceStoreFile && !placed.isEmpty())
      requestResourceFromPeerWithNameFileTypeCryptType(
          QFileInfo(syncMetadataFileURLForDatabaseAtURL(tempDatabaseURL()).toLocalFile())
              .fileName(),
          Message::kResourceSyncMetadataFile, Message::kCryptPlain);
    if (type == Message::kResourceSyncMetadataFile && !placed.isEmpty()) {
      {
        QMutexLocker lock(&m_lock);
        // Kept for the merge together with the lists, which are requested next and join it in the
        // same dictionary.
        m_remoteCachedObjectsDictionary.insert(kRemoteSyncMetadataFileURLKey, placed);
      }
      sendMessageToRemote(Message(Message::kTypeRequest, Message::kResourcesContent));
    }
    // A file that the running merge asked for goes on to the engine, which waits for its place.
    if (!placed.isEmpty() && isRequestedFileName(name))
      informMergeManagerAboutReceivingResourceFileAtURL(placed, name);
  }
  // The completion file has no place in the package, so it counts by its announced type and not by
  // having been placed.
  if (type == Message::kResourceCompletionFile) {
    bool first = false;
    {
      QMutexLocker lock(&m_lock);
      // A second arrival does not queue the end again. The flag also tells
      // wlanManagerDidCloseSession that the peer has taken the merged files over.
      first = !m_receivedEndingFile;
      m_receivedEndingFile = true;
    }
    if (first && m_transport)
      m_transport->onMainThread([weak = weak_from_this()] {
        if (const auto manager = weak.lock()) manager->finish();
      });
  }
}

void KvCWiFiSyncManager::wlanManagerDidCloseSession(KvCWLANManager*) {
  // After a regular end the close of the session is expected and changes nothing.
  if (hasFinished()) return;
  const auto self = weak_from_this().lock();
  if (!m_syncCompleted && !m_syncCanceled)
    qWarning() << "WLAN sync: the session with the peer ended before the run was complete";
  cleanUpSyncFiles();
  // A merging device has replaced its own files before the peer takes the merged ones over; a
  // peer gone before it confirmed that (its answer ends the run, or its completion file) may
  // hold none of them: no success.
  if (m_isMergeServer && m_currentSyncType == kSyncMerge) {
    QMutexLocker lock(&m_lock);
    if (!m_receivedEndingFile) m_syncCompleted = false;
  }
  // The other device went without a word (out of reach, switched off, its program ended): the
  // alert names that as the cause, unless the run had already failed for a reason of its own.
  if (!m_syncCompleted && !m_syncCanceled) {
    // The alert names the peer by the value under "dn", otherwise by its identity, and with no
    // peer at all by the text for an unknown one.
    const QString name =
        m_peer ? m_peer->informationDict().value(QStringLiteral("dn")).toString() : QString();
    rememberFailure(KvError::errorWithTitleDescription(
        kvp::tr("_WLAN_SYNC_DATABASE_SYNC_NOT_SUCCESSFUL_TITLE"),
        kvp::filledInOrder(kvp::tr("_WLAN_SYNC_PEER_STOPPED_ANSWERING"),
                           {!name.isEmpty() ? name
                            : m_peer        ? m_peer->peerIdentity()
                                            : kvp::tr("_UNKNOWN")})));
  }
  // An initiating device that does not merge closes its window first and reports afterwards, both
  // on the main thread. The captured reference keeps the run alive until then.
  if (!m_syncCompleted && m_syncRole == kRoleInitiating && !m_isMergeServer &&
      existingMergeBridgeObject() && m_transport) {
    m_transport->onMainThread([self] {
      self->closeMergeGui();
      self->finish();
    });
    return;
  }
  std::shared_ptr<KvCDatabaseMergeEngineInterface> merge;
  {
    QMutexLocker lock(&m_lock);
    // The engine is moved out under the lock, so messages still being handled find none, and the
    // steps below work on a pointer nobody else here can reach.
    merge = std::move(m_mergeManager);
  }
  if (merge && !m_syncCompleted) {
    // An open question is answered with "cancel"; the merge no longer reports to this run.
    merge->questionFinishedWithAnswer(0);
    // Taken off before the cancel, so that what the engine reports while stopping does not come
    // back into a run that is about to end.
    merge->setMergeDelegate(nullptr);
    merge->cancelMerge();
  }
  finish();
}
