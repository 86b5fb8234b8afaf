/*
 * Runs the application's central object: it builds the database manager, logger, theme and
 * day-change timer, and passes questions and errors on to the main GUI controller. Start-up goes
 * through initWithMainGuiCtrl, which creates the single instance, clears the temporary folder and
 * schedules the opening of the last database. Without a GUI controller, errors go to the log and
 * questions get a neutral or cancelling answer. The two conflict dialogs keep a callback that also
 * marks them as busy. The timer posts a notification after the end of each day and arms itself
 * again.
 */
#include "KvCMainAppManager.h"

#include "BreloraFirstLaunchNotification.h"
#include "BreloraStats.h"

#include "KvCDatabaseGuiCtrlProtocol.h"
#include "KvCDatabaseManager.h"
#include "KvCDatabasePackageFiles.h"
#include "KvCMainGuiCtrlProtocol.h"
#include "KvCMainGuiPasswordCallerProtocol.h"
#include "KvCOpenDatabaseManager.h"
#include "KvCUserDialogManager.h"
#include "KvColor.h"
#include "KvErrorLogger.h"
#include "KvHelper.h"
#include "KvKeychainController.h"
#include "KvXMLThemeParser.h"

#include "Calendar.h"
#include "CryptStore.h"
#include "KeyedArchiver.h"
#include "KeyedUnarchiver.h"
#include "Localization.h"
#include "NotificationCenter.h"
#include "StandardPaths.h"
#include "SystemError.h"
#include "UserDefaults.h"
#include "OpenedFolder.h"
#include "DataFolder.h"
#include "ReadOnlyFile.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDebug>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QSysInfo>
#include <QtCore/QThread>
#include <QtCore/QTimer>
#include <QtCore/QUuid>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <ctime>
#include <unistd.h>

const QString KvCMainAppManager::kDayDidChangeNotification =
    QStringLiteral("KvDayDidChangeNotification");

namespace {

// Points to the living instance without owning it: the constructor sets it and the destructor
// clears it, after which create works again.
KvCMainAppManager* theInstance = nullptr;

const QString kDeviceUUIDKey = QStringLiteral("LocalDeviceUUIDIdentifier");

QUrl childOfBasis(const QString& name) {
  return QUrl::fromLocalFile(
      QDir(KvCMainAppManager::basisFolderURL().toLocalFile()).filePath(name));
}

}  // namespace

// Null when an instance already lives, so callers have to check the result; the passed factory is
// then dropped.
std::unique_ptr<KvCMainAppManager> KvCMainAppManager::create(
    std::shared_ptr<KvCEntityManagerFactory> factory) {
  if (theInstance) {
    qWarning() << "Error: It is not allowed to initalize a secound mainAppManager";
    return nullptr;
  }
  return std::unique_ptr<KvCMainAppManager>(new KvCMainAppManager(std::move(factory)));
}

// The order matters: the instance is registered first, so code called further down can find it,
// and the data folder is made and restricted before the database manager and the logger receive
// paths in it.
KvCMainAppManager::KvCMainAppManager(std::shared_ptr<KvCEntityManagerFactory> factory) {
  srandom(static_cast<unsigned>(std::time(nullptr)));
  theInstance = this;
  KvCMainAppManagerInterface::setDefaultManager(this);
  protectUserFiles();
  m_databaseManager =
      std::make_unique<KvCDatabaseManager>(basisFolderURL().toLocalFile(), std::move(factory));
  m_logger = std::make_unique<KvErrorLogger>(loggingFolderURL().toLocalFile());
  KvXMLThemeParser::sharedXMLManager();
  kvp::UserDefaults& defaults = kvp::UserDefaults::standardUserDefaults();
  // Only a missing value is filled in; a theme the user has chosen stays.
  if (!defaults.hasStoredValueForKey(KvXMLThemeParser::themeDefaultsKey()))
    defaults.setObjectForKey(QStringLiteral("StandardTheme"), KvXMLThemeParser::themeDefaultsKey());
  KvColor::reloadKavaroColors();
  // Dates are local wall-clock times read as GMT, so calendar arithmetic in the local zone would
  // shift them a second time.
  kvp::Calendar::setDefaultTimeZoneId(QStringLiteral("GMT"));

  m_dayChangeTimer = new QTimer(this);  // owned through the Qt parent
  // Single-shot because the distance to the end of the day is worked out anew after each firing; a
  // fixed interval would drift from the wall clock.
  m_dayChangeTimer->setSingleShot(true);
  m_dayChangeTimer->setTimerType(Qt::PreciseTimer);  // a coarse timer may fire up to 5 % late
  connect(m_dayChangeTimer, &QTimer::timeout, this, &KvCMainAppManager::postDayChangeNotification);
  // The starting point for checkForDateChangeAfterAppBecomesActive, which compares the day with
  // this one.
  m_lastDateForDayChangeDetection = now();
  updateDayChangeTimer();

  CryptStore::registerStoreType();
  // Called for its effect: it reads the device identifier, or makes and stores it, before a
  // database asks. It needs the data folder that protectUserFiles made above.
  currentDeviceUUID();
}

// The full start-up. Leftovers in the temporary folder are removed before the delayed opening can
// put new files there, and the GUI controllers are set before it runs, so that it can already ask
// for a password.
std::unique_ptr<KvCMainAppManager> KvCMainAppManager::initWithMainGuiCtrl(
    KvCMainGuiCtrlProtocol* mainGuiCtrl, std::shared_ptr<KvCEntityManagerFactory> factory) {
  auto manager = create(std::move(factory));
  if (!manager) return nullptr;
  const QString temp = KvCOpenDatabaseManager::tempContainerFolder().toLocalFile();
  if (!temp.isEmpty()) kvp::DataFolder::removeTree(temp);
  manager->m_mainGuiCtrl = mainGuiCtrl;
  // A database GUI controller that is already set is kept.
  if (mainGuiCtrl && !manager->m_databaseManager->databaseGuiCtrl())
    manager->m_databaseManager->setDatabaseGuiCtrl(mainGuiCtrl->databaseGuiCtrl());
  KvCDatabaseManager* databases = manager->m_databaseManager.get();
  // Runs from the event loop, after the caller has received the manager. The database manager is
  // the context object, so the call is dropped if that manager is destroyed within the 10 ms.
  QTimer::singleShot(10, databases, [databases] { databases->openLastDatabase(); });
  // The first-launch notice is recorded under the application's name; it goes out only with
  // the user's consent to statistics (the check asks for it).
  BreloraFirstLaunchNotification::setIdentifierForFirstLaunchCheck(applicationNameString());
  BreloraFirstLaunchNotification::setPreferenceKeyForFirstLaunchCheck(applicationNameString());
  BreloraFirstLaunchNotification::sharedFirstLaunch().checkFirstLaunch();
  return manager;
}

// The timer stops first so that no day change is posted during the teardown. The timer object
// itself goes with its Qt parent.
KvCMainAppManager::~KvCMainAppManager() {
  m_dayChangeTimer->stop();
  // Open databases go before the services they use.
  m_databaseManager.reset();
  m_mainDialogManager.reset();
  m_logger.reset();
  if (KvCMainAppManagerInterface::defaultManager() == this)
    KvCMainAppManagerInterface::setDefaultManager(nullptr);
  if (theInstance == this) theInstance = nullptr;
}

KvCMainAppManager* KvCMainAppManager::defaultManager() { return theInstance; }

KvCDatabaseManagerInterface* KvCMainAppManager::databaseManager() {
  return m_databaseManager.get();
}

// Made at the first request and owned here; the pointer is valid until this manager is destroyed.
KvCUserDialogManager* KvCMainAppManager::dialogManagerOfMainAppManager() {
  if (!m_mainDialogManager) m_mainDialogManager = std::make_unique<KvCUserDialogManager>();
  return m_mainDialogManager.get();
}

// ---- Folders.

QUrl KvCMainAppManager::basisFolderURL() { return QUrl::fromLocalFile(kvp::DataFolder::root()); }
void KvCMainAppManager::protectUserFiles() {
  // The data folder and the settings name the user's databases, banks and accounts: the other
  // users of the machine read neither.
  const QString basis = basisFolderURL().toLocalFile();
  if (!QFileInfo(basis).isDir() && !kvp::DataFolder::made(basis))
    qWarning().noquote() << "Error creating the data folder:" << basis;
  kvp::DataFolder::restrictToOwner(basis);
  const QString settings = kvp::UserDefaults::standardUserDefaults().filePath();
  if (settings.isEmpty()) return;
  const QString settingsFolder = QFileInfo(settings).absolutePath();
  // The settings folder is restricted only when it bears the data folder's name and so belongs to
  // the application. With a data folder "Kavaro", "/home/u/.config/Kavaro" is restricted, while
  // "/home/u/.config", shared with other programs, is left as it is and only the settings file is
  // restricted.
  if (QFileInfo(settingsFolder).fileName() == QFileInfo(basis).fileName()) {
    kvp::DataFolder::made(settingsFolder);
    kvp::DataFolder::restrictToOwner(settingsFolder);
  }
  // The settings are rewritten by replacing the file, which keeps the mode of the one before.
  if (!QFile::exists(settings)) kvp::DataFolder::writeFile(settings, QByteArray());
  kvp::DataFolder::restrictToOwner(settings);
}

QUrl KvCMainAppManager::mergeFolderURL() { return childOfBasis(QStringLiteral("Merge")); }
QUrl KvCMainAppManager::cacheFolderURL() { return childOfBasis(QStringLiteral("Caches")); }
QUrl KvCMainAppManager::backupFolderURL() { return childOfBasis(QStringLiteral("Backups")); }

QUrl KvCMainAppManager::loggingFolderURL() {
  const QUrl url = childOfBasis(QStringLiteral("Kavaro Logs"));
  const QString path = url.toLocalFile();
  // A failure is only logged; the URL is returned either way.
  if (!kvp::DataFolder::made(path))
    qWarning().noquote() << "Error creating logging folder:" << path;
  return url;
}

// Looks in the cache, then in the file, and makes a new identifier only when no file exists.
// Failures return an empty string and leave the cache empty, so a later call tries again.
QString KvCMainAppManager::currentDeviceUUID() {
  if (!m_cachedDeviceUUID.isEmpty()) return m_cachedDeviceUUID;
  const QString basis = basisFolderURL().toLocalFile();
  if (!QFileInfo(basis).isDir()) return QString();
  // Never written through a link in the folder's place: it would carry the identifier elsewhere.
  const QString folder = QDir(basis).filePath(QStringLiteral("DeviceInfo"));
  if (!kvp::DataFolder::made(folder)) return QString();
  const QString file = QDir(folder).filePath(QStringLiteral("dev_info.data"));
  if (QFileInfo::exists(file)) {
    QFile in;
    // A file that exists but cannot be read gives no identifier rather than a new one, for the
    // same reason as a damaged one below.
    if (!kvp::openReadOnly(in, file)) return QString();
    kvp::SystemError error;
    const QVariant root = kvp::KeyedUnarchiver::unarchivedObjectOfClasses(
        {QStringLiteral("NSDictionary"), QStringLiteral("NSMutableDictionary"),
         QStringLiteral("NSString")},
        in.readAll(), &error);
    // A damaged file is left alone: the identifier must never change behind the peers' backs.
    if (!error.isNull() || root.typeId() != QMetaType::QVariantMap) return QString();
    m_cachedDeviceUUID = root.toMap().value(kDeviceUUIDKey).toString();
    return m_cachedDeviceUUID;
  }
  // Upper case without braces, 36 characters long.
  m_cachedDeviceUUID = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
  const QByteArray data = kvp::KeyedArchiver::archivedDataWithRootObject(
      QVariantMap{{kDeviceUUIDKey, m_cachedDeviceUUID}});
  if (!data.isEmpty()) KvCDatabasePackageFiles::writeFileAtomically(file, data, nullptr);
  return m_cachedDeviceUUID;
}

// ---- Application and device.

QString KvCMainAppManager::applicationNameString() {
  const QString name = QCoreApplication::applicationName();
  return name.isEmpty() ? QStringLiteral("Kavaro") : name;
}

QString KvCMainAppManager::applicationVersionString() {
  const QString version = QCoreApplication::applicationVersion();
  return version.isEmpty() ? QString() : version;
}

// Reads the build number from a property of the application object. "512" gives 512; a missing
// object or property, text such as "1.2", zero and negative numbers give -1.
qint64 KvCMainAppManager::applicationBuildNumberValue() {
  bool ok = false;
  const qint64 build =
      QCoreApplication::instance()
          ? QCoreApplication::instance()->property("CFBundleVersion").toString().toLongLong(&ok)
          : 0;
  return ok && build > 0 ? build : -1;
}

// A null string means not asked yet, an empty one asked without result.
QString KvCMainAppManager::deviceModel() {
  if (m_deviceModel.isNull()) {
    QFile file;
    m_deviceModel = kvp::openReadOnly(file, QStringLiteral("/sys/class/dmi/id/product_name"))
                        ? QString::fromUtf8(file.readAll()).trimmed()
                        : QString();
    // Turns null into empty, so that a machine without this entry is not asked again on each call.
    if (m_deviceModel.isNull()) m_deviceModel = QStringLiteral("");
  }
  return m_deviceModel;
}

// Cuts at the last dot: "desk.home.lan" gives "desk.home", and "desk" stays whole.
QString KvCMainAppManager::deviceNameFromHostName(const QString& hostName) {
  const qsizetype dot = hostName.lastIndexOf(QLatin1Char('.'));
  return dot < 0 ? hostName : hostName.left(dot);
}

QString KvCMainAppManager::deviceName() {
  if (m_deviceName.isNull()) m_deviceName = deviceNameFromHostName(QSysInfo::machineHostName());
  return m_deviceName;
}

// The machine's whole physical memory, not what is free now. 4194304 pages of 4096 bytes give
// 17179869184. Both factors are widened before multiplying, so the product does not overflow a
// 32-bit long. sysconf reports failure as -1, which leads to 0.
quint64 KvCMainAppManager::availableMemoryInBytes() {
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long size = sysconf(_SC_PAGE_SIZE);
  return pages > 0 && size > 0 ? quint64(pages) * quint64(size) : 0;
}

// Counts logical processors; Qt gives 1 when it cannot find out.
quint64 KvCMainAppManager::availableNumberOfCores() { return quint64(QThread::idealThreadCount()); }

bool KvCMainAppManager::collectingStatsAllowed() {
  return BreloraStats::sharedStats().collectingStatsAllowed();
}

void KvCMainAppManager::addAverageStatisticValueForStatsKey(double value, const QString& key) {
  BreloraStats::sharedStats().addAverageStatisticValueForStatsKey(value, key);
}

// ---- Forwarding.

void KvCMainAppManager::presentError(const KvErrorPtr& error) {
  // A null error means that nothing went wrong, so callers may pass a result on unchecked.
  if (!error) return;
  if (m_mainGuiCtrl)
    m_mainGuiCtrl->presentError(error);
  else
    qWarning().noquote() << "Error:" << error->description();
}

void KvCMainAppManager::presentModalError(const KvErrorPtr& error) {
  if (!error) return;
  if (m_mainGuiCtrl)
    m_mainGuiCtrl->presentModalError(error);
  else
    qWarning().noquote() << "Error:" << error->description();
}

void KvCMainAppManager::presentErrorWithFailureReason(const QString& reason) {
  presentError(KvError::errorWithTitleDescription(kvp::tr("_ERROR"), reason));
}

QString KvCMainAppManager::presentWLANSyncAlertWithErrorContextInfo(
    const KvErrorPtr& error, const QVariantMap& contextInfo) {
  // An empty identifier means that no alert is shown.
  return m_mainGuiCtrl ? m_mainGuiCtrl->presentWLANSyncAlertWithErrorContextInfo(error, contextInfo)
                       : QString();
}

void KvCMainAppManager::closeWLANSyncAlertWithAlertIdentifier(const QString& identifier) {
  if (m_mainGuiCtrl) m_mainGuiCtrl->closeWLANSyncAlertWithAlertIdentifier(identifier);
}

void KvCMainAppManager::removeWLANSyncAlertWithAlertIdentifier(const QString& identifier) {
  if (m_mainGuiCtrl) m_mainGuiCtrl->removeWLANSyncAlertWithAlertIdentifier(identifier);
}

int KvCMainAppManager::askUserIfEntriesAreEqualEntryB(const QString& htmlA, const QString& htmlB) {
  return m_mainGuiCtrl ? m_mainGuiCtrl->askUserIfEntriesAreEqualEntryB(htmlA, htmlB) : 0;
}

void KvCMainAppManager::askUserAsyncForPasswordSender(const QString& question,
                                                      KvCMainGuiPasswordCallerProtocol* sender) {
  // Without a GUI the sender is told of a cancellation at once; otherwise it would wait for an
  // answer that never comes.
  if (m_mainGuiCtrl)
    m_mainGuiCtrl->askUserAsyncForPasswordSender(question, sender);
  else if (sender)
    sender->userCanceledPasswordDialog();
}

QString KvCMainAppManager::dbPasswordQuestionFor(const QUrl& url) {
  QString name;
  if (m_databaseManager)
    name = m_databaseManager->shownNameFromDatabaseFileName(
        QFileInfo(url.toLocalFile()).completeBaseName());
  if (name.isEmpty()) name = QStringLiteral("???");
  return kvp::tr("_DB_PASSWORD_FOR").arg(name);
}

// False without a GUI, and then neither callback runs.
bool KvCMainAppManager::askUserForDatabasePasswordFor(
    const QUrl& url, KvErrorPtr* error,
    const std::function<void(const QString&, const QVariant&)>& result,
    const std::function<void(const QVariant&)>& cancel, const QVariant& userInfo,
    KvCOpenDatabaseManager*) {
  if (!m_mainGuiCtrl) return false;
  // The database ID taken from the file name serves as the keychain account, so the saved password
  // does not depend on the folder the package lies in.
  const QString account = m_databaseManager ? m_databaseManager->databaseIDFromDatabaseFileName(
                                                  QFileInfo(url.toLocalFile()).fileName())
                                            : QString();
  return m_mainGuiCtrl->askGUIForDatabasePasswordWithKeychainSaving(
      dbPasswordQuestionFor(url), error, account,
      KvKeychainController::databasePasswordServiceName(), result, cancel, userInfo);
}

bool KvCMainAppManager::askUserForPasswordWithLocalizedQuestion(
    const QString& question, KvErrorPtr* error,
    const std::function<void(const QString&, const QVariant&)>& result,
    const std::function<void(const QVariant&)>& cancel, const QVariant& userInfo,
    const QUrl& databaseURL) {
  if (!m_mainGuiCtrl) return false;
  // Without a URL the question is a general one; with a URL the GUI also learns which database it
  // concerns.
  if (databaseURL.isEmpty())
    return m_mainGuiCtrl->askGUIForDatabasePassword(question, error, result, cancel, userInfo);
  return m_mainGuiCtrl->askGUIForPasswordOfDatabase(question, databaseURL, error, result, cancel,
                                                    userInfo);
}

// Shows one conflict at a time. False means that nothing was shown and that `solved` will not be
// called.
bool KvCMainAppManager::solveFileVersionConflictForURL(const QUrl& url,
                                                       std::function<void()> solved) {
  if (url.isEmpty() || m_conflictSolved || !m_mainGuiCtrl) return false;
  // The stored function doubles as the busy mark, so a missing callback is replaced by one that
  // does nothing; an empty one would look like no conflict running.
  m_conflictSolved = solved ? std::move(solved) : [] {};
  m_mainGuiCtrl->showFileVersionConflictGUIForURL(url);
  return true;
}

void KvCMainAppManager::fileVersionConflictSolved() {
  // Moved out and cleared before the call, so that the callback may itself start the next
  // conflict. A moved-from std::function has no defined content, hence the explicit null.
  const auto solved = std::move(m_conflictSolved);
  m_conflictSolved = nullptr;
  if (solved) solved();
}

bool KvCMainAppManager::solveMultibleDatabasesIDConflictOniCloudConflict(
    std::function<void()> solved) {
  if (m_multiDBIDsConflictSolved || !m_mainGuiCtrl) return false;
  // Set before the GUI is shown, so that a GUI which settles the matter before it returns already
  // finds the callback. If the GUI declines, it is cleared again without being called.
  m_multiDBIDsConflictSolved = solved ? std::move(solved) : [] {};
  if (m_mainGuiCtrl->showMultiDatabaseIDsConflictGUIWithDatabaseManager(m_databaseManager.get()))
    return true;
  m_multiDBIDsConflictSolved = nullptr;
  return false;
}

void KvCMainAppManager::multiDBIDsConflictSolved() {
  // Same order as in fileVersionConflictSolved: the busy mark goes before the callback runs.
  const auto solved = std::move(m_multiDBIDsConflictSolved);
  m_multiDBIDsConflictSolved = nullptr;
  if (solved) solved();
}

// ---- Day change.

QDateTime KvCMainAppManager::now() const {
  // m_now, when set, replaces the system clock.
  return m_now ? m_now() : QDateTime::currentDateTimeUtc();
}

void KvCMainAppManager::updateDayChangeTimer() {
  m_dayChangeTimer->stop();
  // Kavaro's dates are local wall-clock times read as GMT; with the test clock the same shift
  // applies to the clock's instant.
  const QDateTime today = m_now ? m_now() : KvHelper::actual_Kv_date();
  const QDateTime endOfDay = KvHelper::helper()->getLastDayTimeOfDay(today);
  // The 3000 ms carry the firing safely past the end of the day: with 10 seconds left the timer
  // runs 13000 ms. Firing early would find the old day again.
  const qint64 msecs = today.msecsTo(endOfDay) + 3000;
  // QTimer takes an int, so the value is capped there; a negative distance becomes 0 and fires at
  // once.
  m_dayChangeTimer->start(int(std::clamp<qint64>(msecs, 0, std::numeric_limits<int>::max())));
}

// Also called directly when the application becomes active; arming again replaces the running
// timer, so there is never a second one.
void KvCMainAppManager::postDayChangeNotification() {
  kvp::NotificationCenter::defaultCenter().post(kDayDidChangeNotification);
  updateDayChangeTimer();
}

// Catches a day change that passed unnoticed, for example while the machine slept and the timer
// did not advance.
void KvCMainAppManager::checkForDateChangeAfterAppBecomesActive() {
  const QDateTime current = now();
  if (KvHelper::helper()->sameDateDate2(m_lastDateForDayChangeDetection, current)) return;
  // Stored before posting, so an observer that calls this method again finds the same day and does
  // not post twice.
  m_lastDateForDayChangeDetection = current;
  postDayChangeNotification();
}

// Milliseconds left, or -1 when the timer is not running.
int KvCMainAppManager::dayChangeTimerRemainingTime() const {
  return m_dayChangeTimer->isActive() ? m_dayChangeTimer->remainingTime() : -1;
}
