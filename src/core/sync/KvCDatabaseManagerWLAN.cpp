/*
 * Keeps the identity and synchronisation history of database packages in a small file inside each
 * package, and connects the WLAN manager with the databases and the user interface. The
 * constructor first puts back what an interrupted take-over left, then makes the WLAN manager if
 * the switch is on; otherwise it is made on first demand. Its requests come back through the host
 * methods at the end. The dictionary methods change a dictionary in memory, which must then be
 * saved. While a take-over is unrestored, opening its package and cleaning the synchronisation
 * folder are blocked.
 */
#include "KvCDatabaseManagerWLAN.h"

#include "KeyedArchiver.h"
#include "KeyedUnarchiver.h"
#include "KvCDatabaseManager.h"
#include "KvCDatabasePackageLock.h"
#include "KvCOpenDatabaseManager.h"
#include "KvCDatabaseGuiCtrlProtocol.h"
#include "KvCFileSetReplacement.h"
#include "KvCMainAppManager.h"
#include "KvCWLANManager.h"
#include "KvCWLANManagerInterface.h"
#include "KvCWLANPairingStore.h"
#include "KvCWiFiSyncManager.h"
#include "NearbyAvahiDirectory.h"
#include "NearbyDirectory.h"
#include "NotificationCenter.h"
#include "KvHelper.h"
#include "Localization.h"
#include "UserDefaults.h"
#include "DataFolder.h"
#include "OpenedFolder.h"
#include "ReadOnlyFile.h"

#include <QtCore/QDebug>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>
#include <QtCore/QSysInfo>
#include <QtCore/QThreadPool>
#include <QtCore/QUuid>

// The first four are written into the metadata files as dictionary keys, so changing one would
// make the entries of existing files invisible.
const QString KvCDatabaseManagerWLAN::kSyncDbsKey = QStringLiteral("sync_dbs");
const QString KvCDatabaseManagerWLAN::kSyncRelationsKey = QStringLiteral("sync_relations");
const QString KvCDatabaseManagerWLAN::kSyncDbIdsKey = QStringLiteral("sync_db_ids");
const QString KvCDatabaseManagerWLAN::kSyncDateKey = QStringLiteral("sync_date");
const QString KvCDatabaseManagerWLAN::kTempSyncFolderName = QStringLiteral("TempSync");

namespace {

// The length of a UUID in binary form, which stands at the very beginning of a metadata file,
// before the archive.
constexpr int kIdentifierBytes = 16;
// A metadata file holds a few IDs and dates; anything this large is not one.
constexpr qint64 kMaxMetadataFileBytes = 8 * 1024 * 1024;

int hexDigit(QChar c) {
  const ushort u = c.unicode();
  if (u >= '0' && u <= '9') return u - '0';
  if (u >= 'a' && u <= 'f') return u - 'a' + 10;
  if (u >= 'A' && u <= 'F') return u - 'A' + 10;
  return -1;
}

// The order of the IDs is kept. relationHolds does not depend on it, but the merge compares these
// lists as they stand. A value that is no relation gives an empty list.
QStringList idsOf(const QVariant& relation) {
  QStringList ids;
  for (const QVariant& id : relation.toMap().value(KvCDatabaseManagerWLAN::kSyncDbIdsKey).toList())
    ids.append(id.toString());
  return ids;
}

bool relationHolds(const QVariant& relation, const QString& a, const QString& b) {
  const QStringList ids = idsOf(relation);
  return ids.contains(a) && ids.contains(b);
}

}  // namespace

// A static inside a function exists from its first use, so it can be set before any manager is
// made. The constructor takes a copy: a later setConfiguration does not reach a manager that
// already exists. The hooks below are read in makeManager instead.
KvCDatabaseManagerWLAN::Configuration& installedConfiguration() {
  static KvCDatabaseManagerWLAN::Configuration configuration;
  return configuration;
}

void KvCDatabaseManagerWLAN::setConfiguration(const Configuration& configuration) {
  installedConfiguration() = configuration;
}

KvCDatabaseManagerWLAN::Configuration KvCDatabaseManagerWLAN::configuration() {
  return installedConfiguration();
}

namespace {

KvCWLANManager::Setup::SyncHooks& installedSyncHooks() {
  static KvCWLANManager::Setup::SyncHooks hooks;
  return hooks;
}

// Removes from the synchronisation's folder `path` the packages of runs no running program holds
// (a run that ended with its process, at a question of its merge, keeps its package there until
// the next run with the same device). Through the folder itself: a link in its place is left,
// and nothing it points to is removed.
void removeAbandonedPackages(const QString& path) {
  const kvp::OpenedFolder folder = kvp::DataFolder::opened(path);
  if (!folder.isValid()) return;
  for (const QString& name : folder.entryNames()) {
    // These folders are not packages of runs. The aside folder holds the old files of a take-over,
    // and "Received" is where makeManager points the network's resources. Whatever is not a folder
    // stays too.
    if (name == KvCFileSetReplacement::kAsideFolderName ||
        name == KvCWiFiSyncManager::kNewFilesFolderName || name == QLatin1String("Received") ||
        folder.kindOf(name) != kvp::OpenedFolder::Kind::Folder)
      continue;
    // A package whose lock has a holder belongs to a run that is still going, possibly in another
    // process.
    if (KvCDatabasePackageLock::holderOfPackage(QDir(path).filePath(name))) continue;
    if (!folder.removeTree(name))
      qWarning().noquote() << "WLAN sync: a package left by an ended run could not be removed:"
                           << QDir(path).filePath(name);
  }
}

}  // namespace

void KvCDatabaseManagerWLAN::setSyncHooks(const KvCWLANManager::Setup::SyncHooks& hooks) {
  installedSyncHooks() = hooks;
}

KvCDatabaseManagerWLAN::KvCDatabaseManagerWLAN(KvCDatabaseManager& databaseManager)
    : m_databaseManager(databaseManager), m_configuration(installedConfiguration()) {
  // A take-over of a synchronised database that ended with the process puts the old files back
  // before any database is opened. The synchronisation's folder is the program's own: a link in
  // its place (which no run made) goes itself, so that nothing is ever kept, received or removed
  // through it.
  if (const QString folder = tempSyncFolderPath(); QFileInfo(folder).isSymLink())
    kvp::DataFolder::removeFile(folder);
  // The order matters: abandoned packages are cleared only once the old files are back. After a
  // failed restoring, everything in the folder stays for the next attempt.
  if (!KvCFileSetReplacement::rollBackInterrupted(asideFolderPath(), packagesFolderPath())) {
    qWarning().noquote() << "WLAN sync: the old files of an interrupted take-over could not be "
                            "put back; they stay in"
                         << asideFolderPath();
  } else {
    removeAbandonedPackages(tempSyncFolderPath());
  }
  if (!m_configuration.withWLANManager) return;
  m_switchObserver = kvp::NotificationCenter::defaultCenter().addObserver(
      KvCWLANManagerInterface::wiFiSyncActiveChangedNotification(), nullptr,
      [this](const kvp::Notification&) {
        // Read from the stored setting, not from the notification, so that what counts is its
        // present value.
        const bool enabled = hasWLANSyncEnabled();
        // A manager made now reads the switch itself as it starts.
        if (!m_manager && enabled && makeManager()) return;
        if (m_manager) m_manager->wifiSyncEnabledChanged(enabled);
      });
  // The device announces itself at start only when its user turned synchronisation on; else
  // the identity stays in the keychain until synchronisation is used, so that a start never
  // waits behind the desktop's question to make a keyring.
  if (hasWLANSyncEnabled()) makeManager();
}

// Makes the manager at most once. True means it exists, also from an earlier call; false means the
// configuration excludes it or the single attempt was used up without success.
bool KvCDatabaseManagerWLAN::makeManager() {
  if (m_manager) return true;
  if (!m_configuration.withWLANManager || m_managerAttempted) return false;
  // One attempt per run: a keychain that refused (or a question the user dismissed) is not asked
  // again each time the pane is shown.
  m_managerAttempted = true;
  KvErrorPtr refused;
  auto identity = KvCWLANPairingStore::loadOrCreateIdentity(
      KvCWLANManager::serviceNameForDeviceNameModel(deviceName(), deviceModel()), &refused);
  if (!identity) {
    // The user turned synchronisation on and sees why it does not start.
    if (refused) presentError(refused);
    return false;
  }
  // The manager gets a bare pointer to this store below, so the store must be made first and
  // outlive it; the destructor keeps to that order.
  m_pairingStore = std::make_unique<KvCWLANPairingStore>(this);
  KvCWLANManager::Setup setup;
  const QString file = m_configuration.loopbackDirectoryFile;
  if (!file.isEmpty()) {
    // The path is captured by value, since the function may be called after this method has
    // returned. A configured file replaces the Avahi directory, and the listening on all
    // interfaces is then not switched on here.
    setup.directory = [file] { return std::make_unique<kvp::NearbyLoopbackDirectory>(file); };
  } else {
    setup.directory = [] { return kvp::NearbyAvahiDirectory::make(KvCWLANManager::serviceType()); };
    setup.listenOnAllInterfaces = true;
  }
  setup.trust = m_pairingStore.get();
  setup.identity = identity;
  setup.settings.resourceFolder = QDir(tempSyncFolderPath()).filePath(QStringLiteral("Received"));
  // Runs after the resource folder is set, so an adjustment can override that as well.
  if (m_configuration.adjustSettings) m_configuration.adjustSettings(setup.settings);
  setup.inviteCancelMs = m_configuration.inviteCancelMs;
  setup.clockOffsetSeconds = m_configuration.clockOffsetSeconds;
  // A package received whole joins this device's own databases.
  setup.databasesFolder = m_databaseManager.databasesFolderURL().toLocalFile();
  setup.syncHooks = installedSyncHooks();
  m_manager = std::make_unique<KvCWLANManager>(this, std::move(setup));
  return true;
}

KvCDatabaseManagerWLAN::~KvCDatabaseManagerWLAN() {
  // The observer captured `this`, so it goes first: a change of the switch must not reach an
  // object that is being taken apart.
  if (m_switchObserver) kvp::NotificationCenter::defaultCenter().removeObserver(m_switchObserver);
  // The manager stops announcing this device and ends its thread before the rest goes.
  m_manager.reset();
  m_pairingStore.reset();
}

// ---- Interface.

KvCWLANManagerInterface* KvCDatabaseManagerWLAN::wlanManager() {
  // May ask the keychain, as the first call can make the manager. The result can be null, and
  // callers have to check it.
  makeManager();
  return m_manager.get();
}

bool KvCDatabaseManagerWLAN::isDatabaseAtURLSyncedOverWiFi(const QUrl& url) {
  if (url.isEmpty()) return false;
  return QFileInfo::exists(syncMetadataFileURLForDatabaseAtURL(url).toLocalFile());
}

// True means that no metadata file is left, also when there was none. False means the package
// itself is missing or the removal failed.
bool KvCDatabaseManagerWLAN::deleteSyncMetadataFileForDatabaseAtURL(const QUrl& url) {
  if (url.isEmpty() || !QFileInfo::exists(url.toLocalFile())) return false;
  const QString file = syncMetadataFileURLForDatabaseAtURL(url).toLocalFile();
  if (!QFileInfo::exists(file)) return true;
  return kvp::DataFolder::removeFile(file);
}

QUrl KvCDatabaseManagerWLAN::URLForDatabaseInWiFiSync() {
  return m_manager ? m_manager->databaseURLToSynchronize() : QUrl();
}

// Looks at the disk at each call instead of remembering the constructor's result. With nothing
// pending, every package may open. If a pending take-over names package A, then A is refused and B
// may open; if it names none, all are refused. The reason is chained to `error`, with the aside
// folder's path when the journal is damaged.
bool KvCDatabaseManagerWLAN::mayOpenDatabaseAtURL(const QUrl& url, KvErrorPtr* error) {
  const KvCFileSetReplacement::Interrupted interrupted = unrestoredTakeOver();
  if (!interrupted.pending) return true;
  // Both sides resolved: the package may be reached through a link the opening's path does not
  // take (or the other way round). A journal that does not even name its package could be about
  // any of them.
  const auto resolved = [](const QString& path) {
    return KvCOpenDatabaseManager::canonicalDatabaseURL(QUrl::fromLocalFile(path)).toLocalFile();
  };
  if (!interrupted.package.isEmpty() &&
      resolved(interrupted.package) != resolved(url.toLocalFile()))
    return true;
  const QString reason =
      interrupted.damaged
          ? kvp::filledInOrder(kvp::tr("_DB_SYNC_ROLLBACK_DAMAGED"), {asideFolderPath()})
          : kvp::tr("_DB_SYNC_ROLLBACK_PENDING");
  KvError::chainError(error, KvError::errorWithTitleDescription(
                                 kvp::tr("_DB_MANAGER_COULD_NOT_OPEN_DATABASE")
                                     .arg(QFileInfo(url.toLocalFile()).completeBaseName()),
                                 reason));
  return false;
}

bool KvCDatabaseManagerWLAN::startSyncWithPeerObjectWithDatabaseAtURL(
    const std::shared_ptr<KvCWLANPeerObject>& peer, const QUrl& url, KvErrorPtr* error) {
  if (!peer || url.isEmpty() || !m_manager) {
    KvError::chainError(error,
                        KvError::errorWithTitleDescription(kvp::tr("_WLAN_SYNC_TITLE"),
                                                           kvp::tr("_WLAN_SYNC_NOT_AVAILABLE")));
    return false;
  }
  return m_manager->startSyncWithPeerObjectWithDatabaseAtURL(peer, url, error);
}

void KvCDatabaseManagerWLAN::cleanWiFiFiles() {
  // The aside folder lies inside the folder removed here. While a take-over is unrestored it holds
  // the old files of a database, and during a synchronisation the folder is in use; in both cases
  // nothing is touched.
  if (!URLForDatabaseInWiFiSync().isEmpty() || unrestoredTakeOver().pending) return;
  const QString folder = tempSyncFolderPath();
  // The task gets its own copy of the path and no `this`, because it may still run when this
  // object is gone. cleanWiFiSyncFolder does the same work before it returns.
  QThreadPool::globalInstance()->start([folder] { kvp::DataFolder::removeTree(folder); });
}

void KvCDatabaseManagerWLAN::cleanWiFiSyncFolder() {
  if (!URLForDatabaseInWiFiSync().isEmpty() || unrestoredTakeOver().pending) return;
  const QString folder = tempSyncFolderPath();
  kvp::DataFolder::removeTree(folder);
}

KvCFileSetReplacement::Interrupted KvCDatabaseManagerWLAN::unrestoredTakeOver() const {
  return KvCFileSetReplacement::interrupted(asideFolderPath(), packagesFolderPath());
}

QString KvCDatabaseManagerWLAN::asideFolderPath() const {
  return QDir(tempSyncFolderPath()).filePath(KvCFileSetReplacement::kAsideFolderName);
}

QString KvCDatabaseManagerWLAN::packagesFolderPath() const {
  return m_databaseManager.databasesFolderURL().toLocalFile();
}

QString KvCDatabaseManagerWLAN::tempSyncFolderPath() const {
  return QDir(m_databaseManager.basisFolder()).filePath(kTempSyncFolderName);
}

// ---- The switch.

bool KvCDatabaseManagerWLAN::hasWLANSyncEnabled() {
  return kvp::UserDefaults::standardUserDefaults().boolForKey(
      KvCWLANManagerInterface::wiFiSyncActiveKey());
}

// ---- Identifiers.

QString KvCDatabaseManagerWLAN::createIdentifierForSyncFromData(const QByteArray& data) {
  // Fewer than 16 bytes give a new random UUID, which createSyncMetadataFileForDatabaseAtURL uses
  // on purpose by passing none. Readers must therefore check the length themselves. Otherwise the
  // first 16 bytes are written in their stored order: 01 02 up to 10 (hex) becomes
  // "01020304-0506-0708-090A-0B0C0D0E0F10". Upper case throughout lets identifiers be compared as
  // text.
  if (data.size() < kIdentifierBytes)
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
  return QUuid::fromRfc4122(QByteArrayView(data.constData(), kIdentifierBytes))
      .toString(QUuid::WithoutBraces)
      .toUpper();
}

// Hyphens are ignored; empty text or an odd number of digits gives nothing. Wrong characters are
// not refused but change the byte: "4A" gives 74, "4G" gives 4 and "G4" gives 0. Whoever needs a
// strict check goes through identifierBytesFromText.
std::optional<QByteArray> KvCDatabaseManagerWLAN::bytesFromHexString(const QString& text) {
  QString digits = text;
  digits.remove(QLatin1Char('-'));
  if (text.isEmpty() || digits.size() % 2 != 0) return std::nullopt;
  QByteArray bytes;
  bytes.reserve(digits.size() / 2);
  for (qsizetype i = 0; i < digits.size(); i += 2) {
    const int high = hexDigit(digits.at(i));
    const int low = hexDigit(digits.at(i + 1));
    if (high < 0)
      bytes.append(char(0));
    else if (low < 0)
      bytes.append(char(high));
    else
      bytes.append(char(high * 16 + low));
  }
  return bytes;
}

// The pattern admits just the form 8-4-4-4-12. Its 32 hex digits always give 16 bytes, so the
// lenient cases of bytesFromHexString cannot arise. \z, unlike $, also refuses a trailing line
// break.
std::optional<QByteArray> KvCDatabaseManagerWLAN::identifierBytesFromText(
    const QString& identifier) {
  static const QRegularExpression uuid(QStringLiteral(
      "\\A[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}\\z"));
  if (!uuid.match(identifier).hasMatch()) return std::nullopt;
  return bytesFromHexString(identifier);
}

// ---- The file.

QUrl KvCDatabaseManagerWLAN::syncMetadataFileURLForDatabaseAtURL(const QUrl& databaseURL) {
  if (databaseURL.isEmpty()) return QUrl();
  return QUrl::fromLocalFile(
      QDir(databaseURL.toLocalFile()).filePath(KvCOpenDatabaseManager::kSyncMetadataFileName));
}

QString KvCDatabaseManagerWLAN::syncIdentifierOfDatabaseAtURL(const QUrl& databaseURL) {
  if (databaseURL.isEmpty()) return QString();
  QFile file;
  if (!kvp::openReadOnly(file, syncMetadataFileURLForDatabaseAtURL(databaseURL).toLocalFile()))
    return QString();
  const QByteArray head = file.read(kIdentifierBytes);
  // Without this check a cut-off file would get a random identifier, a different one at each call.
  if (head.size() < kIdentifierBytes) return QString();
  return createIdentifierForSyncFromData(head);
}

// Compares bytes, not text, so upper and lower case in `identifier` make no difference. The
// archive behind the identifier is not read.
bool KvCDatabaseManagerWLAN::syncMetadataFileAtURLHasSyncIdentifier(const QUrl& fileURL,
                                                                    const QString& identifier) {
  if (fileURL.isEmpty() || identifier.isEmpty()) return false;
  const std::optional<QByteArray> wanted = identifierBytesFromText(identifier);
  if (!wanted) return false;
  QFile file;
  if (!kvp::openReadOnly(file, fileURL.toLocalFile())) return false;
  const QByteArray head = file.read(kIdentifierBytes);
  return head.size() == kIdentifierBytes && head == *wanted;
}

// Writes the 16 identifier bytes followed by the archived dictionary and returns the file's URL,
// or an empty one on failure. The identifier is checked and the archive built before the disk is
// touched. The dictionary is stored as given, so a caller that wants to keep older entries loads
// them first.
QUrl KvCDatabaseManagerWLAN::saveSyncMetadataFileSyncIdentifierForDatabaseAtURL(
    const QVariantMap& dictionary, const QString& identifier, const QUrl& databaseURL) {
  if (identifier.isEmpty() || databaseURL.isEmpty()) return QUrl();
  const std::optional<QByteArray> head = identifierBytesFromText(identifier);
  if (!head) {
    qWarning().noquote() << "A sync identifier that is no UUID was refused:" << identifier;
    return QUrl();
  }
  kvp::SystemError archiveError;
  const QByteArray archive =
      kvp::KeyedArchiver::archivedDataWithRootObject(QVariant(dictionary), &archiveError);
  if (archive.isEmpty()) {
    qWarning().noquote() << "The sync metadata cannot be archived:" << archiveError.description();
    return QUrl();
  }
  const QUrl fileURL = syncMetadataFileURLForDatabaseAtURL(databaseURL);
  if (head->size() != kIdentifierBytes ||
      !kvp::DataFolder::writeFile(fileURL.toLocalFile(), *head + archive)) {
    qWarning().noquote() << "The sync metadata file could not be written:"
                         << qt_error_string(errno);
    return QUrl();
  }
  return fileURL;
}

std::optional<QVariantMap>
KvCDatabaseManagerWLAN::loadSyncMetadataFileAtURLWithLoadingSyncIdentifier(const QUrl& fileURL,
                                                                           bool loadIdentifier,
                                                                           QString* identifier) {
  if (fileURL.isEmpty()) return std::nullopt;
  QFile file;
  if (!kvp::openReadOnly(file, fileURL.toLocalFile(), QIODevice::Unbuffered)) return std::nullopt;
  // Checked before reading, so that an oversized file never gets into memory.
  if (file.size() > kMaxMetadataFileBytes) return std::nullopt;
  const QByteArray data = file.readAll();
  if (data.size() < kIdentifierBytes) return std::nullopt;
  // Set before the archive is decoded: the caller can get an identifier although the result is
  // empty because the dictionary was unreadable.
  if (loadIdentifier && identifier)
    *identifier = createIdentifierForSyncFromData(data.left(kIdentifierBytes));
  kvp::KeyedUnarchiverLimits limits;
  limits.maxBytes = kMaxMetadataFileBytes;
  limits.maxDepth = 16;
  kvp::KeyedUnarchiver coder(data.mid(kIdentifierBytes), limits);
  kvp::SystemError error;
  // Just the classes that a dictionary of IDs and dates needs are admitted. The file may come from
  // another device, so its archive must not choose freely what is built.
  const QVariant root = coder.decodeTopLevelObject(
      {QStringLiteral("NSDictionary"), QStringLiteral("NSMutableDictionary"),
       QStringLiteral("NSArray"), QStringLiteral("NSMutableArray"), QStringLiteral("NSString"),
       QStringLiteral("NSMutableString"), QStringLiteral("NSDate"), QStringLiteral("NSNumber")},
      &error);
  if (root.metaType().id() != QMetaType::QVariantMap) return std::nullopt;
  return root.toMap();
}

// An existing file is loaded and never replaced, even when it cannot be read, because a new
// identifier would cut the package off from its earlier partners. `identifier` gets a new value
// only after the file has been written.
std::optional<QVariantMap> KvCDatabaseManagerWLAN::createSyncMetadataFileForDatabaseAtURL(
    const QUrl& databaseURL, QString* identifier) {
  if (databaseURL.isEmpty()) return std::nullopt;
  const QUrl fileURL = syncMetadataFileURLForDatabaseAtURL(databaseURL);
  if (QFileInfo::exists(fileURL.toLocalFile()))
    return loadSyncMetadataFileAtURLWithLoadingSyncIdentifier(fileURL, true, identifier);
  const QString newIdentifier = createIdentifierForSyncFromData(QByteArray());
  if (saveSyncMetadataFileSyncIdentifierForDatabaseAtURL(QVariantMap(), newIdentifier, databaseURL)
          .isEmpty())
    return std::nullopt;
  if (identifier) *identifier = newIdentifier;
  return QVariantMap();
}

// ---- The dictionary.

void KvCDatabaseManagerWLAN::addDatabaseIDToSyncMetadataFile(const QString& databaseID,
                                                             QVariantMap& dictionary) {
  // Changes the dictionary in memory; the file follows when the caller saves it. An ID that is
  // already listed is not added again.
  if (databaseID.isEmpty()) return;
  QVariantList ids = dictionary.value(kSyncDbsKey).toList();
  for (const QVariant& id : std::as_const(ids))
    if (id.toString() == databaseID) return;
  ids.append(databaseID);
  dictionary.insert(kSyncDbsKey, ids);
}

void KvCDatabaseManagerWLAN::addDatabaseIDFromDatabaseURLToSyncMetadataFile(
    const QUrl& databaseURL, QVariantMap& dictionary) {
  if (databaseURL.isEmpty()) return;
  addDatabaseIDToSyncMetadataFile(m_databaseManager.databaseIDFromDatabaseFileName(
                                      QFileInfo(databaseURL.toLocalFile()).fileName()),
                                  dictionary);
}

std::optional<QVariantMap> KvCDatabaseManagerWLAN::
    createNewSyncRelationInfoWithCurrentDateBetweenDatabaseWithIDForADatabaseWithIDForB(
        const QString& a, const QString& b) {
  if (a.isEmpty() || b.isEmpty()) return std::nullopt;
  return QVariantMap{{kSyncDbIdsKey, QVariantList{a, b}},
                     {kSyncDateKey, KvHelper::actual_sync_date()}};
}

// Leaves one fresh relation in place of the first one that holds both IDs, in either order. With
// relations A-B and A-C, an update for B and A gives A-C, B-A with the present time. If an ID is
// empty, the dictionary stays as it was.
bool KvCDatabaseManagerWLAN::
    updateSyncRelationBetweenDatabaseWithIDForADatabaseWithIDForBForSyncMetadataDictionary(
        const QString& a, const QString& b, QVariantMap& dictionary) {
  const auto relation =
      createNewSyncRelationInfoWithCurrentDateBetweenDatabaseWithIDForADatabaseWithIDForB(a, b);
  if (!relation) return false;
  QVariantList relations = dictionary.value(kSyncRelationsKey).toList();
  for (qsizetype i = 0; i < relations.size(); ++i) {
    if (relationHolds(relations.at(i), a, b)) {
      relations.removeAt(i);
      break;
    }
  }
  relations.append(*relation);
  dictionary.insert(kSyncRelationsKey, relations);
  return true;
}

QDateTime
KvCDatabaseManagerWLAN::lastSyncDateBetweenDatabaseWithIDAndDatabaseWithIDInSyncMetadataFile(
    const QString& a, const QString& b, const QVariantMap& dictionary) {
  // An invalid date is the answer both for missing IDs and for two databases without a common
  // relation.
  if (a.isEmpty() || b.isEmpty()) return QDateTime();
  for (const QVariant& relation : dictionary.value(kSyncRelationsKey).toList())
    if (relationHolds(relation, a, b)) return relation.toMap().value(kSyncDateKey).toDateTime();
  return QDateTime();
}

QVariantMap KvCDatabaseManagerWLAN::mergeSyncMetadataFileWithSyncMetadataFile(
    const QVariantMap& first, const QVariantMap& second) {
  // Starts empty, so entries other than the database IDs and the relations are not carried over.
  // IDs are joined without duplicates, those of `first` leading: A, B and B, C give A, B, C.
  QVariantMap result;
  QVariantList ids;
  for (const QVariantMap* source : {&first, &second})
    for (const QVariant& id : source->value(kSyncDbsKey).toList())
      if (!ids.contains(id)) ids.append(id);
  result.insert(kSyncDbsKey, ids);

  // A working copy from which each matched relation is taken. What is left at the end is known to
  // `second` alone and is added unchanged.
  QVariantList remaining = second.value(kSyncRelationsKey).toList();
  QVariantList relations;
  for (const QVariant& ours : first.value(kSyncRelationsKey).toList()) {
    const QStringList ourIds = idsOf(ours);
    QVariant chosen = ours;
    for (qsizetype i = 0; i < remaining.size(); ++i) {
      if (idsOf(remaining.at(i)) != ourIds) continue;
      const QDateTime ourDate = ours.toMap().value(kSyncDateKey).toDateTime();
      const QDateTime theirDate = remaining.at(i).toMap().value(kSyncDateKey).toDateTime();
      // The later date wins, and a valid date beats an invalid one. Ours of 3 May against theirs
      // of 5 May takes theirs; with equal dates ours stays.
      if (theirDate.isValid() && (!ourDate.isValid() || theirDate > ourDate))
        chosen = remaining.at(i);
      remaining.removeAt(i);
      break;
    }
    relations.append(chosen);
  }
  // Adds the elements one by one, not the list as a single entry.
  relations.append(remaining);
  if (!relations.isEmpty()) result.insert(kSyncRelationsKey, relations);
  return result;
}

// ---- Finding packages.

QUrl KvCDatabaseManagerWLAN::databaseWithDatabaseIDHasBeenSynced(const QString& databaseID) {
  // The result is the URL of the metadata file, not of the package; it is empty when the package
  // is unknown or has no such file.
  if (databaseID.isEmpty()) return QUrl();
  const QUrl databaseURL = m_databaseManager.databaseURLForDatabaseID(databaseID);
  if (databaseURL.isEmpty()) return QUrl();
  const QUrl fileURL = syncMetadataFileURLForDatabaseAtURL(databaseURL);
  return QFileInfo::exists(fileURL.toLocalFile()) ? fileURL : QUrl();
}

QList<QUrl> KvCDatabaseManagerWLAN::databasesSyncedWithIdentifierIn(KvCDatabaseManager& databases,
                                                                    const QString& identifier) {
  const QString folder = databases.databasesFolderURL().toLocalFile();
  if (folder.isEmpty() || identifier.isEmpty()) return {};
  const QDir dir(folder);
  if (!dir.exists()) return {};
  // Each item by its own file: a copy of a package carries its database ID as well, so the ID
  // does not tell them apart.
  QList<QUrl> found;
  for (const QString& name :
       dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Unsorted)) {
    const QUrl url = QUrl::fromLocalFile(dir.filePath(name));
    if (syncMetadataFileAtURLHasSyncIdentifier(syncMetadataFileURLForDatabaseAtURL(url),
                                               identifier))
      found << url;
  }
  return found;
}

// Finds the other packages that could be mistaken for this one: those with the same database ID or
// the same sync identifier. The package itself is left out by its canonical path, so another
// spelling of its path does not list it as its own copy.
QList<QUrl> KvCDatabaseManagerWLAN::databasesSharingIdentityWithIn(KvCDatabaseManager& databases,
                                                                   const QUrl& url) {
  if (url.isEmpty()) return {};
  const auto canonical = [](const QUrl& package) {
    return KvCOpenDatabaseManager::canonicalDatabaseURL(package);
  };
  const QUrl chosen = canonical(url);
  const QList<QUrl> sameID = databases.databasesWithDatabaseID(
      databases.databaseIDFromDatabaseFileName(QFileInfo(url.toLocalFile()).fileName()));
  const QString identifier = syncIdentifierOfDatabaseAtURL(url);
  QList<QUrl> copies;
  for (const QUrl& other : databases.availableDatabases()) {
    if (canonical(other) == chosen) continue;
    // The test for an empty identifier is needed: packages that were never synchronised all have
    // an empty one and would otherwise count as copies of each other.
    if (sameID.contains(other) ||
        (!identifier.isEmpty() && syncIdentifierOfDatabaseAtURL(other) == identifier))
      copies << other;
  }
  return copies;
}

QList<QUrl> KvCDatabaseManagerWLAN::databasesSyncedWithIdentifier(const QString& identifier) {
  return databasesSyncedWithIdentifierIn(m_databaseManager, identifier);
}

QList<QUrl> KvCDatabaseManagerWLAN::databasesSharingIdentityWith(const QUrl& url) {
  return databasesSharingIdentityWithIn(m_databaseManager, url);
}

// Answers only when exactly one package matches. With two, a choice would be a guess, so the URL
// is empty as it is with none.
QUrl KvCDatabaseManagerWLAN::databaseURLForDatabaseSyncedWithIdentifier(const QString& identifier) {
  const QList<QUrl> found = databasesSyncedWithIdentifier(identifier);
  return found.size() == 1 ? found.first() : QUrl();
}

// ---- KvCWLANManagerHost.

QString KvCDatabaseManagerWLAN::deviceName() {
  // A configured name comes first, then the application's, and without an application manager the
  // name is derived from the host name.
  if (!m_configuration.deviceName.isEmpty()) return m_configuration.deviceName;
  if (KvCMainAppManager* main = KvCMainAppManager::defaultManager()) return main->deviceName();
  return KvCMainAppManager::deviceNameFromHostName(QSysInfo::machineHostName());
}

QString KvCDatabaseManagerWLAN::deviceModel() {
  KvCMainAppManager* main = KvCMainAppManager::defaultManager();
  return main ? main->deviceModel() : QString();
}

QString KvCDatabaseManagerWLAN::currentDeviceUUID() {
  KvCMainAppManager* main = KvCMainAppManager::defaultManager();
  return main ? main->currentDeviceUUID() : QString();
}

QString KvCDatabaseManagerWLAN::applicationNameString() {
  return KvCMainAppManager::applicationNameString();
}

QString KvCDatabaseManagerWLAN::applicationVersionString() {
  return KvCMainAppManager::applicationVersionString();
}

quint64 KvCDatabaseManagerWLAN::physicalMemory() {
  return KvCMainAppManager::availableMemoryInBytes();
}

quint64 KvCDatabaseManagerWLAN::processorCount() {
  return KvCMainAppManager::availableNumberOfCores();
}

double KvCDatabaseManagerWLAN::currentBatteryState() {
  // The charge of the first battery the system lists, 0..1; -1 without one.
  const QDir supplies(QStringLiteral("/sys/class/power_supply"));
  for (const QString& name : supplies.entryList({QStringLiteral("BAT*")}, QDir::Dirs)) {
    QFile file;
    bool ok = false;
    // `ok` stays false when the file cannot be opened or holds no number, and the next battery is
    // tried. A reading of 87 gives 0.87; values outside 0 to 100 are cut to that range.
    const int percent =
        kvp::openReadOnly(file, supplies.filePath(name + QStringLiteral("/capacity")))
            ? QString::fromLatin1(file.readAll()).trimmed().toInt(&ok)
            : 0;
    if (ok) return qBound(0, percent, 100) / 100.0;
  }
  return -1;
}

QString KvCDatabaseManagerWLAN::syncIdentifierForDatabaseAtURL(const QUrl& url) {
  return syncIdentifierOfDatabaseAtURL(url);
}

bool KvCDatabaseManagerWLAN::isDatabaseMarkedToSyncWithiCloud(const QUrl& url) {
  return m_databaseManager.isDatabaseMarkedToSyncWithiCloud(url);
}

QString KvCDatabaseManagerWLAN::presentationNameFromDatabaseFileName(const QString& fileName) {
  return m_databaseManager.presentationNameFromDatabaseFileName(fileName);
}

bool KvCDatabaseManagerWLAN::isDatabaseOpenAtURL(const QUrl& url) {
  return m_databaseManager.isDatabaseOpenAtURL(url);
}

void KvCDatabaseManagerWLAN::closeDatabaseAtURL(const QUrl& url) {
  m_databaseManager.closeDatabaseAtURL(url);
}

void KvCDatabaseManagerWLAN::openDatabaseAtURL(const QUrl& url) {
  m_databaseManager.openDatabaseAtURL(url);
}

void KvCDatabaseManagerWLAN::closeAllOpenDatabases() { m_databaseManager.closeAllOpenDatabases(); }

bool KvCDatabaseManagerWLAN::hasOpenDatabases() {
  return m_databaseManager.countOfOpenDatabases() > 0;
}

void KvCDatabaseManagerWLAN::reloadDatabasesAfterWLANSync() {
  // The list is reloaded first, so that the interface finds the new packages when it is told of
  // the change.
  m_databaseManager.reloadAvailableDatabases();
  if (const auto gui = m_databaseManager.databaseGuiCtrl())
    if (gui->respondsToAvailableDatabasesDidChange()) gui->availableDatabasesDidChange();
}

void KvCDatabaseManagerWLAN::prepareForSyncWithPeerObject(
    const std::shared_ptr<KvCWLANPeerObject>& peer) {
  // The work is handed to the manager's own thread. The captured pointer keeps the peer alive
  // until then; the manager is captured bare, which holds because it ends that thread before it
  // goes.
  if (!peer || !m_manager) return;
  KvCWLANManager* manager = m_manager.get();
  manager->runOnWLANThread([manager, peer] { manager->prepareForSyncWithPeerObject(peer); });
}

void KvCDatabaseManagerWLAN::presentError(const KvErrorPtr& error) {
  if (KvCMainAppManager* main = KvCMainAppManager::defaultManager())
    main->presentError(error);
  else if (error)
    qWarning().noquote() << "WLAN synchronisation:" << error->title();
}

void KvCDatabaseManagerWLAN::presentErrorForDatabaseAtURL(const KvErrorPtr& error,
                                                          const QUrl& url) {
  // An open database shows its own errors; for a closed one the message goes to the application as
  // a whole.
  if (KvCOpenDatabaseManager* database = m_databaseManager.openDatabaseManagerForURL(url))
    database->presentError(error);
  else
    presentError(error);
}

QString KvCDatabaseManagerWLAN::presentWLANSyncAlertWithErrorContextInfo(
    const KvErrorPtr& error, const QVariantMap& contextInfo) {
  // The returned identifier is what the closing and removing methods below expect. Without an
  // application manager no alert is shown and it is empty.
  KvCMainAppManager* main = KvCMainAppManager::defaultManager();
  return main ? main->presentWLANSyncAlertWithErrorContextInfo(error, contextInfo) : QString();
}

void KvCDatabaseManagerWLAN::closeWLANSyncAlertWithAlertIdentifier(const QString& identifier) {
  if (KvCMainAppManager* main = KvCMainAppManager::defaultManager())
    main->closeWLANSyncAlertWithAlertIdentifier(identifier);
}

void KvCDatabaseManagerWLAN::removeWLANSyncAlertWithAlertIdentifier(const QString& identifier) {
  if (KvCMainAppManager* main = KvCMainAppManager::defaultManager())
    main->removeWLANSyncAlertWithAlertIdentifier(identifier);
}
