/*
 * Synchronises a database with another device on the local network: it browses and advertises,
 * negotiates over a handshake session, then hands the data session to a sync manager kept per
 * peer. The object lives on its own thread, where session events and the negotiation run; the
 * host, the settings and the GUI controllers are reached through work queued to the main thread.
 * The inviting device holds the server session and drives the handshake in handleResponse, while
 * the invited one answers in handleRequest. The flags for a pending or running synchronisation and
 * the database URL describe one run at a time, so each way out of a run has to reset them.
 */
#include "KvCWLANManager.h"

#include "KeyedArchiver.h"
#include "KeyedUnarchiver.h"
#include "KvCDatabaseManagerInterface.h"
#include "KvCWLANDeviceServiceGuiProtocol.h"
#include "KvCWLANManagerHost.h"
#include "KvCWLANMessageObject.h"
#include "KvCWLANPeerObject.h"
#include "KvCWLANSessionManager.h"
#include "KvCWLANSessionObject.h"
#include "KvCWiFiSyncManager.h"
#include "KvHelper.h"
#include "Localization.h"
#include "NearbyDirectory.h"
#include "NearbyIdentity.h"
#include "NearbyServiceAdvertiser.h"
#include "NearbyServiceBrowser.h"
#include "NearbySession.h"
#include "UserDefaults.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDebug>
#include <QtCore/QFileInfo>
#include <QtCore/QSemaphore>
#include <QtCore/QThread>

#include <thread>

// The stored value is a dictionary from device identifier to an entry with the peer's name, the
// time of acceptance, its certificate fingerprint and, where it was given, its device type.
const QString KvCWLANManager::kDevicesAlwaysAllowedKey =
    QStringLiteral("DevicesWiFiSyncAlwaysAllowed");

namespace {

// Handshake messages: names and fields.
const QString kType = QStringLiteral("Type");
// Used in two places of a message: as the value of Type and as the key that holds the request's
// name. A first request therefore reads Type = rq, rq = cfi, and its answer Type = rp, rp = cfi.
const QString kRequest = QStringLiteral("rq");
const QString kResponse = QStringLiteral("rp");
const QString kCheckICloud = QStringLiteral("cfi");
const QString kDeviceTime = QStringLiteral("dt");
const QString kDeviceTimeKey = QStringLiteral("dtk");
const QString kCancelWrongTime = QStringLiteral("crwt");
const QString kRequestForSync = QStringLiteral("RequestForSync");
const QString kAskUser = QStringLiteral("AskUserForAcception");
const QString kCancelRequest = QStringLiteral("CancelRequestForSync");
const QString kSystemInformation = QStringLiteral("SystemInformation");
// Sent as a response name in place of the name that was asked for, so the asking device leaves the
// normal sequence and ends the handshake.
const QString kRejectSync = QStringLiteral("rjs");
const QString kSyncIdentifier = QStringLiteral("SyncIdentifier");
const QString kResult = QStringLiteral("Result");
const QString kErrorType = QStringLiteral("ErrorType");
const QString kDeviceIdentifier = QStringLiteral("DeviceIdentifier");
const QString kDeviceName = QStringLiteral("DeviceName");
const QString kDeviceType = QStringLiteral("DeviceType");
const QString kDatabaseName = QStringLiteral("dbns");
const QString kAvailableMemory = QStringLiteral("AvailableMemory");
const QString kRunningIos = QStringLiteral("RunningIos");
const QString kProcessors = QStringLiteral("Processors");
const QString kBatteryState = QStringLiteral("BatteryState");
const QString kPeerName = QStringLiteral("PeerName");
const QString kPeerAcceptDate = QStringLiteral("PeerAcceptDate");
const QString kPeerDeviceType = QStringLiteral("PeerDeviceType");
const QString kPeerCertificate = QStringLiteral("PeerCertificateSHA256");

// The clocks of two devices may differ by this many seconds.
constexpr qint64 kMaxClockDifference = 600;
// A handshake message is a small dictionary.
constexpr qint64 kMaxPreDataBytes = 256 * 1024;
// Data-session messages carry merge questions with pictures.
constexpr qint64 kMaxMessageBytes = 8 * 1024 * 1024;

// Fields come from another device and may have any type the decoder lets through. QVariant would
// turn the number 5 into the text "5"; here everything but a real string counts as empty, the same
// as a missing field.
QString textOf(const QVariant& value) {
  return value.metaType().id() == QMetaType::QString ? value.toString() : QString();
}

// Guards the conversion of an error type taken from a message. toUInt would also accept a text
// such as "6", which this check turns away.
bool isNumberOrBool(const QVariant& value) {
  switch (value.metaType().id()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
      return true;
    default:
      return false;
  }
}

}  // namespace

// ---- Set-up ------------------------------------------------------------------------------------

KvCWLANManager::KvCWLANManager(KvCWLANManagerHost* host, Setup setup)
    : m_host(host), m_setup(std::move(setup)), m_mainContext(std::make_unique<QObject>()) {
  // The service name and the announced info are filled in before the thread starts, because
  // startOnThread builds the local peer, the browser and the advertiser from them.
  m_serviceName = serviceNameForDeviceNameModel(m_host->deviceName(), m_host->deviceModel());
  const QString name = m_host->deviceName();
  m_deviceInfo = {
      {QStringLiteral("kv4av"), QStringLiteral("%1 (%2)").arg(m_host->applicationNameString(),
                                                              m_host->applicationVersionString())},
      // Anyone on the network reads the announcement: it names no operating system and no
      // version of one (which would tell what to attack). The key stays, empty, for the devices
      // that read it.
      {QStringLiteral("si"), QStringLiteral("")},
      {QStringLiteral("dn"), name.isEmpty() ? QStringLiteral("unknown") : name},
      {QStringLiteral("dm"), m_host->deviceModel()},
      {QStringLiteral("ddmv"), QString::number(databaseModelVersionNumber())},
      {QStringLiteral("dwsv"), QString::number(wifiSyncVersionNumber())},
  };
  m_thread = std::make_unique<QThread>();
  m_thread->setObjectName(QStringLiteral("WLAN"));
  // From here on queued calls and signals for this object run on the WLAN thread. m_mainContext
  // was made in the initialiser list and is not moved, so it stays with the thread that constructs
  // the manager; that thread counts as the main thread everywhere below.
  moveToThread(m_thread.get());
  m_thread->start();
  // Queued and not waited for: startOnThread itself waits for the main thread to read the setting,
  // so it gets past that point only when the main thread's event loop runs.
  runOnWLANThread([this] { startOnThread(); });
}

// Ends the WLAN side on its own thread, then the thread, then tells the controllers. It must not
// run on the WLAN thread, since a blocking queued call to the own thread would never return.
KvCWLANManager::~KvCWLANManager() {
  // Set before the blocking call below. Work on the WLAN thread may be waiting for the main
  // thread, which is about to be blocked here; the flag lets that wait give up within one 20 ms
  // turn, and without it the two threads would wait for each other.
  m_shuttingDown = true;
  if (m_thread->isRunning()) {
    QMetaObject::invokeMethod(
        this, [this] { stopOnThread(); }, Qt::BlockingQueuedConnection);
    m_thread->quit();
    m_thread->wait();
  }
  // The set is emptied before the loop, so a controller that removes itself during the call
  // changes the empty member and not the set being walked.
  for (KvCWLANDeviceServiceGuiProtocol* controller : std::exchange(m_guiCtrls, {}))
    controller->wlanDeviceServiceManagerWillDeallocate(this);
}

// The work is queued even when the caller is already on the WLAN thread, so it never runs inside
// the calling method and pieces of work keep the order in which they were posted.
void KvCWLANManager::runOnWLANThread(std::function<void()> work) {
  // Work that arrives after the manager let go of its sessions and directory (it is ending)
  // would only make new ones that nothing ends any more.
  QMetaObject::invokeMethod(
      this,
      [this, work = std::move(work)] {
        // Looked at when the work runs, not when it is posted: work queued before the end but
        // reached after stopOnThread is dropped as well.
        if (!m_stopped) work();
      },
      Qt::QueuedConnection);
}

// The work is tied to m_mainContext: calls still queued when that object is destroyed are
// discarded with it, so a lambda holding this is not started after the manager is gone. Once the
// shutdown has begun nothing new is posted.
void KvCWLANManager::onMainThread(std::function<void()> work) {
  if (m_shuttingDown) return;
  QMetaObject::invokeMethod(m_mainContext.get(), std::move(work), Qt::QueuedConnection);
}

// Runs the work directly when already on the main thread, where waiting for a queued call would
// never end. The wait can end early at shutdown, possibly before the work ran, so callers set
// their result variables beforehand to the value that should count in that case.
void KvCWLANManager::onMainThreadAndWait(const std::function<void()>& work) {
  if (QThread::currentThread() == m_mainContext->thread()) {
    work();
    return;
  }
  // Shared with the queued call, because the waiting side may leave first at shutdown and the call
  // would then release a semaphore that no longer exists on its stack.
  auto done = std::make_shared<QSemaphore>();
  QMetaObject::invokeMethod(
      m_mainContext.get(),
      [work, done] {
        work();
        done->release();
      },
      Qt::QueuedConnection);
  // The main thread may be waiting to end this manager: never wait past that.
  waitKeepingSessionsAlive(*done, true);
}

// Lets the WLAN thread wait for long work without going silent towards its peers: a helper thread
// does the work while this one keeps the sessions alive. On another thread there is nothing to
// keep alive, so the work runs in place.
void KvCWLANManager::runOffThreadAndWait(const std::function<void()>& work) {
  if (QThread::currentThread() != m_thread.get()) {
    work();
    return;
  }
  QSemaphore done;
  std::thread worker([&work, &done] {
    work();
    done.release();
  });
  // The work uses the caller's state: it is waited for to its end.
  waitKeepingSessionsAlive(done, false);
  // The semaphore is a local that the worker may still be using inside release() when the wait
  // ends; joining makes sure the worker has left it before it is destroyed.
  worker.join();
}

// Waits in turns of 20 ms and keeps the sessions alive between them, about 50 times during a
// one-second wait. The thread's event loop stands still meanwhile, so timers and queued work are
// held up until the return. False means that the wait was left at shutdown and the work may not be
// done.
bool KvCWLANManager::waitKeepingSessionsAlive(QSemaphore& done, bool mayLeave) {
  const bool onWLANThread = QThread::currentThread() == m_thread.get();
  // Well within the shortest silence a peer times (a peer beats and times by its own settings).
  constexpr int kTurnMs = 20;
  while (!done.tryAcquire(1, kTurnMs)) {
    if (mayLeave && m_shuttingDown) return false;
    if (onWLANThread && m_sessionManager) m_sessionManager->keepAllSessionsAliveWhileHeld();
  }
  return true;
}

// The order matters: the browser and the advertiser are not made without a directory, and the
// session manager has to exist before loadBrowser so that it is handed the browser. Nothing is
// started until applySwitch; if the main thread gives no answer because the manager is ending, the
// switch counts as off.
void KvCWLANManager::startOnThread() {
  m_directory = m_setup.directory ? m_setup.directory() : nullptr;
  m_sessionManager =
      std::make_unique<KvCWLANSessionManager>(nullptr, [this] { return makeSession(); });
  localPeerObject();
  loadBrowser();
  loadAdvertiser();
  bool enabled = false;
  onMainThreadAndWait([&enabled] {
    enabled = kvp::UserDefaults::standardUserDefaults().boolForKey(
        KvCWLANManagerInterface::wiFiSyncActiveKey());
  });
  applySwitch(enabled);
}

// Takes down what startOnThread and the runs built, on the thread that owns it. m_stopped comes
// first to turn away later work. The sessions go before the browser they were given, and the
// directory goes last because browser and advertiser hold plain pointers to it.
void KvCWLANManager::stopOnThread() {
  m_stopped = true;
  releaseInviteCancelTimer();
  m_managersForSync.clear();
  if (m_sessionManager) m_sessionManager->removeAndCloseAllSessions();
  m_sessionManager.reset();
  unloadAdvertiser();
  unloadBrowser();
  m_directory.reset();
}

std::shared_ptr<KvCWLANPeerObject> KvCWLANManager::localPeerObject() {
  if (!m_localPeerObject) m_localPeerObject = std::make_shared<KvCWLANPeerObject>(m_serviceName);
  return m_localPeerObject;
}

QString KvCWLANManager::serviceName() const { return m_serviceName; }

QMap<QString, QString> KvCWLANManager::deviceInfoDictionary() const { return m_deviceInfo; }

QString KvCWLANManager::announcedDeviceName() const {
  return m_deviceInfo.value(QStringLiteral("dn"));
}

QString KvCWLANManager::announcedDeviceModel() const {
  return m_deviceInfo.value(QStringLiteral("dm"));
}

// The session manager calls this for each session it needs. Without an identity there is no
// session, and loadBrowser and loadAdvertiser make nothing either, so the manager stays off the
// network.
std::unique_ptr<kvp::NearbySession> KvCWLANManager::makeSession() {
  if (!m_setup.identity) return nullptr;
  return std::make_unique<kvp::NearbySession>(kvp::NearbyPeerID(m_serviceName), m_setup.settings);
}

// The first matching prefix wins, so the longer names stand before "MacBook": a model starting
// with "MacBookPro" gives "MacBook Pro", and with the short prefix first it would give just
// "MacBook". A model that matches nothing gives an empty family, which the service name leaves
// out.
QString KvCWLANManager::modelFamilyForModel(const QString& model) {
  static const std::pair<const char*, const char*> kFamilies[] = {{"iMac", "iMac"},
                                                                  {"Macmini", "Mac mini"},
                                                                  {"MacPro", "Mac Pro"},
                                                                  {"MacBookPro", "MacBook Pro"},
                                                                  {"MacBookAir", "MacBook Air"},
                                                                  {"MacBook", "MacBook"}};
  for (const auto& [prefix, family] : kFamilies)
    if (model.startsWith(QLatin1String(prefix))) return QString::fromLatin1(family);
  return QString();
}

// Builds "name (family)", or the bare name when there is no family, and shortens it from the end
// until its UTF-8 form fits. A name of 60 ASCII letters with " (iMac)" makes 67 bytes, so four
// characters go and it ends in " (i". The size is measured in bytes because one letter such as an
// umlaut takes two.
QString KvCWLANManager::serviceNameForDeviceNameModel(const QString& deviceName,
                                                      const QString& model) {
  const QString name = deviceName.isEmpty() ? QStringLiteral("unknown") : deviceName;
  const QString family = modelFamilyForModel(model);
  // A DNS-SD instance name holds at most 63 bytes.
  QString service = family.isEmpty() ? name : QStringLiteral("%1 (%2)").arg(name, family);
  while (service.toUtf8().size() > 63) service.chop(1);
  return service;
}

// ---- Browsing and advertising -------------------------------------------------------------------

void KvCWLANManager::loadBrowser() {
  // May be called repeatedly: an existing browser is kept. Without identity or directory it
  // quietly makes nothing, which is why startBrowsing looks at m_browser again afterwards.
  if (m_browser || !m_setup.identity || !m_directory) return;
  m_browser = std::make_unique<kvp::NearbyServiceBrowser>(kvp::NearbyPeerID(m_serviceName),
                                                          m_directory.get(), *m_setup.identity,
                                                          m_setup.trust, m_setup.settings);
  // From here on a peer is known by its display name alone; found, lost and invitation events all
  // lead to the same peer object through that name.
  connect(m_browser.get(), &kvp::NearbyServiceBrowser::foundPeer, this,
          [this](const kvp::NearbyPeerID& peer, const QMap<QString, QString>& info) {
            foundPeer(peer.displayName(), info);
          });
  connect(m_browser.get(), &kvp::NearbyServiceBrowser::lostPeer, this,
          [this](const kvp::NearbyPeerID& peer) { lostPeer(peer.displayName()); });
  if (m_sessionManager)
    m_sessionManager->updateSessionManagerWithNewServiceBrowser(m_browser.get());
}

void KvCWLANManager::unloadBrowser() {
  if (!m_browser) return;
  resetFoundDevices();
  // Disconnected before it is stopped, so that stopping cannot bring a late found or lost event
  // into the list just cleared. The session manager is given null before the browser is destroyed,
  // because it was handed a plain pointer.
  m_browser->disconnect(this);
  m_browser->stopBrowsingForPeers();
  if (m_sessionManager) m_sessionManager->updateSessionManagerWithNewServiceBrowser(nullptr);
  m_browser.reset();
  m_browsingStarted = false;
}

void KvCWLANManager::startBrowsing() {
  if (m_browsingStarted) return;
  loadBrowser();
  if (!m_browser) return;
  m_browsingStarted = true;
  m_browser->startBrowsingForPeers();
  guiCtrlNeedToUpdate();
}

// Keeps the browser object, so the session manager's pointer to it stays valid; unloadBrowser is
// what destroys it. The found devices stay listed too, and applySwitch clears them itself.
void KvCWLANManager::stopBrowsing() {
  if (!m_browser || !m_browsingStarted) return;
  m_browsingStarted = false;
  m_browser->stopBrowsingForPeers();
  guiCtrlNeedToUpdate();
}

// The dictionary and the order list are changed together under the lock, because
// availableWLANServices reads both and may be asked from the main thread.
void KvCWLANManager::resetFoundDevices() {
  QMutexLocker lock(&m_lock);
  m_foundPeersDict.clear();
  m_foundOrder.clear();
}

void KvCWLANManager::loadAdvertiser() {
  if (m_advertiser || !m_setup.identity || !m_directory) return;
  // The listening address is the loopback address unless the setup asks for all interfaces, so
  // other devices can reach the advertiser only with that option on.
  m_advertiser = std::make_unique<kvp::NearbyServiceAdvertiser>(
      kvp::NearbyPeerID(m_serviceName), m_deviceInfo, m_directory.get(), *m_setup.identity,
      m_setup.trust, m_setup.settings,
      m_setup.listenOnAllInterfaces ? QHostAddress(QHostAddress::Any)
                                    : QHostAddress(QHostAddress::LocalHost));
  connect(m_advertiser.get(), &kvp::NearbyServiceAdvertiser::didReceiveInvitation, this,
          [this](const kvp::NearbyPeerID& peer, const QByteArray& context,
                 const kvp::NearbyInvitationHandler& handler) {
            didReceiveInvitation(peer.displayName(), context, handler);
          });
}

void KvCWLANManager::unloadAdvertiser() {
  if (!m_advertiser) return;
  m_advertiser->disconnect(this);
  m_advertiser->stopAdvertisingPeer();
  m_advertiser.reset();
  m_advertisingStarted = false;
}

void KvCWLANManager::startAdvertising() {
  if (m_advertisingStarted) return;
  loadAdvertiser();
  if (!m_advertiser) return;
  // The flag is set only on success, so a failed start is tried again by the next call, for
  // example when restartBrowsingAndAdvertising runs after a synchronisation.
  if (m_advertiser->startAdvertisingPeer()) m_advertisingStarted = true;
}

void KvCWLANManager::stopAdvertising() {
  if (!m_advertiser || !m_advertisingStarted) return;
  m_advertiser->stopAdvertisingPeer();
  m_advertisingStarted = false;
}

// Called at the end of a run, mainly to bring back the advertising that was stopped before the
// data session. Where browsing is still running, the found devices and the table of peers in data
// sessions are left as they are.
void KvCWLANManager::restartBrowsingAndAdvertising() {
  if (!m_advertisingStarted) startAdvertising();
  if (!m_browsingStarted) {
    resetFoundDevices();
    m_peersInDataSession.clear();
    startBrowsing();
  }
}

void KvCWLANManager::wifiSyncEnabledChanged(bool enabled) {
  runOnWLANThread([this, enabled] { applySwitch(enabled); });
}

// Turning on clears the list first, so devices from an earlier period do not linger. Turning off
// tells the windows once more after the list is cleared, since the update from stopBrowsing was
// asked for while the old devices were still in it.
void KvCWLANManager::applySwitch(bool enabled) {
  if (enabled) {
    resetFoundDevices();
    startAdvertising();
    startBrowsing();
  } else {
    stopAdvertising();
    stopBrowsing();
    resetFoundDevices();
    guiCtrlNeedToUpdate();
  }
}

// ---- Peers --------------------------------------------------------------------------------------

std::shared_ptr<KvCWLANPeerObject> KvCWLANManager::peerObjectForPeerIDWithCreation(
    const QString& identity, bool create) {
  if (identity.isEmpty()) return nullptr;
  // Lookup and insertion share one lock, so two threads asking for the same name cannot end up
  // with two objects. Other methods compare peers by pointer and depend on one object per name in
  // this table.
  QMutexLocker lock(&m_lock);
  if (auto found = m_foundPeersDict.value(identity)) return found;
  if (!create) return nullptr;
  auto peer = std::make_shared<KvCWLANPeerObject>(identity);
  m_foundPeersDict.insert(identity, peer);
  m_foundOrder.append(identity);
  return peer;
}

// The lock covers only the two containers and is released before the session manager is called. A
// peer in a data session keeps its sessions: its announcement may vanish while the synchronisation
// goes on, and removing them would cut the run off.
void KvCWLANManager::removePeerObject(const std::shared_ptr<KvCWLANPeerObject>& peer) {
  if (!peer) return;
  {
    QMutexLocker lock(&m_lock);
    m_foundPeersDict.remove(peer->peerIdentity());
    m_foundOrder.removeAll(peer->peerIdentity());
  }
  if (m_sessionManager && !m_sessionManager->peerInDataSession(peer))
    m_sessionManager->removePeerSessionsObjectForPeerObject(peer);
}

void KvCWLANManager::foundPeer(const QString& identity, const QMap<QString, QString>& info) {
  // The browser may also report this device's own announcement, which would otherwise offer the
  // user a synchronisation with itself.
  if (identity == m_serviceName) return;
  auto peer = peerObjectForPeerIDWithCreation(identity, true);
  QVariantMap values;
  for (auto it = info.begin(); it != info.end(); ++it) values.insert(it.key(), it.value());
  // The info goes in before the check, so that the check sees the latest values. A device
  // announced again gets its existing object updated and keeps its place in the list.
  peer->addAdditionalInfo(values);
  peer->checkForSynchronizableState();
  guiCtrlNeedToUpdate();
}

// Looks the peer up without creating it, so the loss of an unknown device does not add one.
void KvCWLANManager::lostPeer(const QString& identity) {
  if (auto peer = peerObjectForPeerIDWithCreation(identity, false)) {
    removePeerObject(peer);
    guiCtrlNeedToUpdate();
  }
}

// No value means that browsing is off, while an empty list means that it is on and has found
// nobody yet. The peers come in the order in which they were found, which is what the separate
// name list is kept for.
std::optional<QList<std::shared_ptr<KvCWLANPeerObject>>> KvCWLANManager::availableWLANServices() {
  if (!m_browsingStarted) return std::nullopt;
  QMutexLocker lock(&m_lock);
  QList<std::shared_ptr<KvCWLANPeerObject>> peers;
  for (const QString& identity : std::as_const(m_foundOrder))
    if (auto peer = m_foundPeersDict.value(identity)) peers.append(peer);
  return peers;
}

// Awaiting covers the negotiation, on the inviting device from the start and on the invited one
// from the request for its time; sync mode covers the data session. Either refuses a second run,
// locally in startConnectingOnThread and towards a peer with a busy rejection.
bool KvCWLANManager::canSynchronize() { return !m_isAwaitingSyncStart && !m_isInSyncMode; }

// The pairing list answers under its own lock, so the main thread may ask it directly.
bool KvCWLANManager::isPeerPaired(const KvCWLANPeerObject& peer) {
  return m_setup.trust && !m_setup.trust->pairedFingerprintForName(peer.peerIdentity()).isEmpty();
}

// Returned as a copy taken under the lock, because the URL is set and read from more than one
// thread. It is empty when nothing is negotiated, and also on an invited device that has no
// package with the requested identifier.
QUrl KvCWLANManager::databaseURLToSynchronize() const {
  QMutexLocker lock(&m_lock);
  return m_databaseURLToSynchronize;
}

void KvCWLANManager::setDatabaseURLToSynchronize(const QUrl& url) {
  QMutexLocker lock(&m_lock);
  m_databaseURLToSynchronize = url;
}

// ---- GUI controllers and alerts ----------------------------------------------------------------

void KvCWLANManager::addGuiController(KvCWLANDeviceServiceGuiProtocol* controller) {
  // The set has no lock of its own. It is walked in work queued to the main thread, so controllers
  // must be added and removed there too.
  if (controller) m_guiCtrls.insert(controller);
}

void KvCWLANManager::removeGuiController(KvCWLANDeviceServiceGuiProtocol* controller) {
  m_guiCtrls.remove(controller);
}

void KvCWLANManager::guiCtrlNeedToUpdate() {
  onMainThread([this] {
    // Walks a copy, since a controller may add or remove others during its call. The membership
    // test skips one that was removed after the copy was taken and may already be destroyed.
    for (KvCWLANDeviceServiceGuiProtocol* controller : QSet(m_guiCtrls))
      if (m_guiCtrls.contains(controller)) controller->availableDevicesChanged();
    emit devicesChanged();
  });
}

void KvCWLANManager::guiCtrlNeedToUpdateSynchronisationState() {
  updateGuiForSynchronizeableState();
}

void KvCWLANManager::updateGuiForSynchronizeableState() {
  // Windows are told on the main thread, also where the end of a run asks from the WLAN thread.
  onMainThread([this] {
    for (KvCWLANDeviceServiceGuiProtocol* controller : QSet(m_guiCtrls))
      if (m_guiCtrls.contains(controller)) controller->stateForSynchronisationChanged();
    emit synchronisationStateChanged();
  });
}

KvErrorPtr KvCWLANManager::errorFromSyncErrorTypeWithPeerObject(
    unsigned type, const std::shared_ptr<KvCWLANPeerObject>& peer) {
  // The position in the table is the error type minus one: type 1 is the first row. The rows must
  // therefore keep the order of the type constants, and the row for kIdentityShared must be the
  // last.
  static const std::pair<const char*, const char*> kKeys[] = {
      {"_WLAN_ERROR_SYNC_DATABASES_COULDNT_BE_CLOSED_REMOTE_TITLE",
       "_WLAN_ERROR_SYNC_DATABASES_COULDNT_BE_CLOSED_REMOTE_DESC"},
      {"_WLAN_ERROR_SYNC_NOT_ALLOWED_REMOTE_TITLE", "_WLAN_ERROR_SYNC_NOT_ALLOWED_REMOTE_DESC"},
      {"_WLAN_SYNC_SUCCESSFUL_TITLE", "_WLAN_SYNC_SUCCESSFUL_DESC"},
      {"_WLAN_SYNC_CANCELED_TITLE", "_WLAN_SYNC_CANCELED_DESC"},
      {"_WLAN_SYNC_REJECTED_PEER_ALREADY_SYNCHRONIZING_TITLE",
       "_WLAN_SYNC_REJECTED_PEER_ALREADY_SYNCHRONIZING_DESC"},
      {"_WLAN_ERROR_PEER_REQUEST_TIMEOUT_TITLE", "_WLAN_ERROR_PEER_REQUEST_TIMEOUT_DESC"},
      {"_WLAN_ERROR_CONNECTION_WITH_PEER_LOST_TITLE", "_WLAN_ERROR_CONNECTION_WITH_PEER_LOST_DESC"},
      {"_WLAN_ERROR_SYNC_IDENTITY_SHARED_REMOTE_TITLE",
       "_WLAN_ERROR_SYNC_IDENTITY_SHARED_REMOTE_DESC"},
  };
  // The type may come straight out of a peer's message. Zero and values past the table give null,
  // which presentError ignores, so an unknown type shows nothing instead of indexing outside the
  // table.
  if (type < 1 || type > kIdentityShared) return nullptr;
  QString description = kvp::tr(kKeys[type - 1].second);
  if (type == kConnectionLost)
    description = kvp::filledInOrder(description, {peer ? peer->peerIdentity() : QString()});
  return KvError::errorWithTitleDescription(kvp::tr(kKeys[type - 1].first), description);
}

void KvCWLANManager::presentError(const KvErrorPtr& error) {
  if (!error) return;
  onMainThread([this, error] { m_host->presentError(error); });
}

void KvCWLANManager::presentErrorTypeWithPeerObject(
    unsigned type, const std::shared_ptr<KvCWLANPeerObject>& peer) {
  presentError(errorFromSyncErrorTypeWithPeerObject(type, peer));
}

// The host returns an identifier for the alert it shows. It is filed under the peer's name so that
// the alert can be closed later, and sessionDidDisconnect takes a filed alert as the sign that a
// user was being asked. The lock is taken after the host call, so the host does not run while it
// is held.
void KvCWLANManager::presentWLANSyncInfoOnMainThread(
    const KvErrorPtr& error, const std::shared_ptr<KvCWLANPeerObject>& peer) {
  if (!error || !peer) return;
  const QString identity = peer->peerIdentity();
  onMainThread([this, error, identity] {
    const QString alert = m_host->presentWLANSyncAlertWithErrorContextInfo(
        error, {{QStringLiteral("peer"), identity}});
    if (alert.isEmpty()) return;
    QMutexLocker lock(&m_lock);
    m_wlanAlerts.insert(identity, alert);
  });
}

// Taking the identifier out of the table makes a second call harmless: it finds nothing and asks
// nothing of the host. The lock is released before the work is posted.
void KvCWLANManager::closeWLANAlertForPeer(const std::shared_ptr<KvCWLANPeerObject>& peer) {
  if (!peer) return;
  QString alert;
  {
    QMutexLocker lock(&m_lock);
    alert = m_wlanAlerts.take(peer->peerIdentity());
  }
  if (!alert.isEmpty())
    onMainThread([this, alert] { m_host->closeWLANSyncAlertWithAlertIdentifier(alert); });
}

// Differs from closeWLANAlertForPeer only in the host method it ends with. abortSyncOnThread uses
// it after the button of the waiting alert was pressed.
void KvCWLANManager::removeWLANAlertForPeer(const std::shared_ptr<KvCWLANPeerObject>& peer) {
  if (!peer) return;
  QString alert;
  {
    QMutexLocker lock(&m_lock);
    alert = m_wlanAlerts.take(peer->peerIdentity());
  }
  if (!alert.isEmpty())
    onMainThread([this, alert] { m_host->removeWLANSyncAlertWithAlertIdentifier(alert); });
}

KvErrorPtr KvCWLANManager::waitingAlert(QObject* target, std::function<void()> cancel) {
  auto info = KvError::informationWithTitleDescription(
      kvp::tr("_WLAN_SYNC_WAITING_FOR_REMOTE_DEVICE_TO_ACCEPT_TITLE"),
      kvp::tr("_WLAN_SYNC_WAITING_FOR_REMOTE_DEVICE_TO_ACCEPT_DESC"));
  info->addButtonWithNameTargetActionParameterObject(
      kvp::tr("_CANCEL"), target, [cancel](QObject*, const QVariant&) { cancel(); }, QVariant());
  return info;
}

KvErrorPtr KvCWLANManager::allowQuestion(const QString& deviceName, const QString& databaseName,
                                         QObject* target, std::function<void(int)> choice) {
  const QString database = databaseName.isEmpty() ? kvp::tr("_UNKNOWN") : databaseName;
  auto question = KvError::questionWithInfoText(
      kvp::tr("_WLAN_DATABASE_SYNC_ALLOW_TITLE"),
      kvp::filledInOrder(kvp::tr("_WLAN_DATABASE_SYNC_ALLOW_DEVICE_NAME_DB_NAME_DESC"),
                         {deviceName, database}));
  // The position of a button is the number passed to the choice: 0 allows once, 1 allows always, 2
  // cancels. showAlertForAskingToSyncWithPeerForDatabaseName decodes these numbers, so the order
  // may not change on one side alone.
  const char* buttons[] = {"_WLAN_ALLOW_SYNC_TITLE", "_WLAN_ALWAYS_ALLOW_SYNC_TITLE", "_CANCEL"};
  for (int index = 0; index < 3; ++index)
    question->addButtonWithNameTargetActionParameterObject(
        kvp::tr(buttons[index]), target,
        [choice, index](QObject*, const QVariant&) { choice(index); }, QVariant());
  return question;
}

void KvCWLANManager::showAlertWhileWaitingForPeerObjectToAccept(
    const std::shared_ptr<KvCWLANPeerObject>& peer) {
  // The alert can stay on screen longer than the manager lives, so the button holds a guarded
  // pointer that becomes null and then does nothing. The press arrives on the main thread, and
  // abortSync passes it on to the WLAN thread.
  QPointer<KvCWLANManager> self(this);
  presentWLANSyncInfoOnMainThread(waitingAlert(m_mainContext.get(),
                                               [self, peer] {
                                                 if (self) self->abortSync(peer);
                                               }),
                                  peer);
}

void KvCWLANManager::showAlertForAskingToSyncWithPeerForDatabaseName(
    const std::shared_ptr<KvCWLANPeerObject>& peer, const QString& databaseName) {
  const QVariantMap info = peer->informationDict();
  // The announced name is preferred; when it is missing or not a string, the peer's service name
  // stands in, so the question names some device in either case.
  QString device = textOf(info.value(QStringLiteral("dn")));
  if (device.isEmpty()) device = peer->peerIdentity();
  QPointer<KvCWLANManager> self(this);
  presentWLANSyncInfoOnMainThread(allowQuestion(device, databaseName, m_mainContext.get(),
                                                [self, peer](int choice) {
                                                  if (!self) return;
                                                  if (choice == 2)
                                                    self->cancelSync(peer);
                                                  else
                                                    self->acceptSync(peer, choice == 1);
                                                }),
                                  peer);
}

// ---- Always-allowed devices ---------------------------------------------------------------------

bool KvCWLANManager::isPeerWithIdentifierAlwaysAllowedToSync(const QVariantMap& request,
                                                             const QByteArray& fingerprint) {
  const QString identifier = textOf(request.value(kDeviceIdentifier));
  // An empty fingerprint must not get as far as the comparison: an entry stored without a
  // certificate also reads as empty, the two would be equal, and a device that proved nothing
  // would be let in.
  if (identifier.isEmpty() || fingerprint.isEmpty()) return false;
  const QVariantMap entry = kvp::UserDefaults::standardUserDefaults()
                                .dictionaryForKey(kDevicesAlwaysAllowedKey)
                                .value(identifier)
                                .toMap();
  // An identifier is only what the device says; the certificate is what it proved.
  return !entry.isEmpty() && entry.value(kPeerCertificate).toByteArray() == fingerprint;
}

// Needs identifier, name and fingerprint, otherwise nothing is stored; the device type is
// optional. A device accepted again replaces its old entry, so a new certificate under the same
// identifier takes the place of the former one. The whole dictionary is read, changed and written
// back.
void KvCWLANManager::savePeerForAlwaysAllowingSyncWithIdentifier(const QVariantMap& info,
                                                                 const QByteArray& fingerprint) {
  const QString identifier = textOf(info.value(kDeviceIdentifier));
  const QString name = textOf(info.value(kDeviceName));
  if (identifier.isEmpty() || name.isEmpty() || fingerprint.isEmpty()) return;
  kvp::UserDefaults& defaults = kvp::UserDefaults::standardUserDefaults();
  QVariantMap all = defaults.dictionaryForKey(kDevicesAlwaysAllowedKey);
  QVariantMap entry{{kPeerName, name},
                    {kPeerAcceptDate, QDateTime::currentDateTimeUtc()},
                    {kPeerCertificate, fingerprint}};
  const QString type = textOf(info.value(kDeviceType));
  if (!type.isEmpty()) entry.insert(kPeerDeviceType, type);
  all.insert(identifier, entry);
  defaults.setObjectForKey(all, kDevicesAlwaysAllowedKey);
}

// Gives hex text, or an empty string without peer, trust or pairing. Both callers decode it again,
// so the stored entry and the later comparison both work on the raw bytes.
QString KvCWLANManager::certificateFingerprintOf(
    const std::shared_ptr<KvCWLANPeerObject>& peer) const {
  // A ready connection under a paired name presented exactly the paired certificate.
  return peer && m_setup.trust
             ? QString::fromLatin1(
                   m_setup.trust->pairedFingerprintForName(peer->peerIdentity()).toHex())
             : QString();
}

// ---- The election -------------------------------------------------------------------------------

bool KvCWLANManager::shouldLocalDeviceActAsMergeServerWithRemoteSystemInformation(
    const QVariantMap& local, const std::optional<QVariantMap>& remote) {
  // Decides by the first criterion that differs: operating system, then memory, processors and
  // battery. The inviting device computes it from its own values and the ones in the peer's
  // answer. Fields missing from that answer read as false or 0.
  if (!remote) return true;
  const bool localIos = local.value(kRunningIos).toBool();
  const bool remoteIos = remote->value(kRunningIos).toBool();
  // A device running iOS leaves the merging to one that does not, whatever their memory. Only when
  // both report the same here do the numbers count.
  if (localIos && !remoteIos) return false;
  if (!localIos && remoteIos) return true;
  const quint64 localMemory = local.value(kAvailableMemory).toULongLong();
  const quint64 remoteMemory = remote->value(kAvailableMemory).toULongLong();
  // With 16 GB here and 8 GB there this device merges, even if the other has more processors;
  // those are compared only when the memory is exactly equal.
  if (localMemory != remoteMemory) return localMemory > remoteMemory;
  const quint64 localCores = local.value(kProcessors).toULongLong();
  const quint64 remoteCores = remote->value(kProcessors).toULongLong();
  if (localCores != remoteCores) return localCores > remoteCores;
  const double localBattery = local.value(kBatteryState).toDouble();
  const double remoteBattery = double(float(remote->value(kBatteryState).toDouble()));
  // A battery value of -1 beats any other value: local -1 against remote 0.9 gives true, local 0.9
  // against remote -1 gives false. If both are -1 the last line compares them as equal, and a tie
  // goes to the local device.
  if (localBattery == -1 && remoteBattery != -1) return true;
  if (remoteBattery == -1 && localBattery != -1) return false;
  return localBattery >= remoteBattery;
}

QVariantMap KvCWLANManager::localSystemInformation() {
  QVariantMap info;
  onMainThreadAndWait([this, &info] {
    info.insert(kAvailableMemory, QVariant::fromValue<quint64>(m_host->physicalMemory()));
    info.insert(kProcessors, QVariant::fromValue<quint64>(m_host->processorCount()));
    info.insert(kBatteryState, m_host->currentBatteryState());
  });
  // Fixed to false here, so a peer that reports iOS always gives way to this device in the
  // election.
  info.insert(kRunningIos, false);
  return info;
}

// The offset of the setup shifts the clock in both uses, in the time sent to a peer and in the
// time a peer's clock is compared with.
QDateTime KvCWLANManager::now() const {
  return QDateTime::currentDateTimeUtc().addSecs(m_setup.clockOffsetSeconds);
}

// ---- Starting
// ------------------------------------------------------------------------------------

bool KvCWLANManager::startSyncWithPeerObjectWithDatabaseAtURL(
    const std::shared_ptr<KvCWLANPeerObject>& peer, const QUrl& url, KvErrorPtr* error) {
  // These checks and the one for shared identity run in the caller's thread, so their errors can
  // be handed back directly. A true result means only that the attempt was queued: a busy manager
  // or a failed invitation shows later through the state and the alerts, not through the error
  // argument.
  if (!peer || url.isEmpty() || !QFileInfo(url.toLocalFile()).isDir()) {
    KvError::chainError(error,
                        KvError::errorWithTitleDescription(kvp::tr("_WLAN_SYNC_TITLE"),
                                                           kvp::tr("_WLAN_SYNC_NOT_AVAILABLE")));
    return false;
  }
  // Copies of the package carry its identity: a later synchronisation, here or on the other
  // device, could not tell which of them is meant. The user settles that before anything is
  // synchronised.
  const QList<QUrl> copies = m_host->databasesSharingIdentityWith(url);
  if (!copies.isEmpty()) {
    KvError::chainError(error, sharedIdentityError(url, copies));
    return false;
  }
  startConnectingToPeerObjectToSyncDatabaseAtURL(peer, url);
  return true;
}

KvErrorPtr KvCWLANManager::sharedIdentityError(const QUrl& url, const QList<QUrl>& copies) {
  return KvCDatabaseManagerInterface::sharedIdentityError(
      QList<QUrl>{url} + copies, kvp::tr("_WLAN_SYNC_SHARED_IDENTITY_TITLE"),
      kvp::tr("_WLAN_SYNC_SHARED_IDENTITY_DESC"));
}

void KvCWLANManager::startConnectingToPeerObjectToSyncDatabaseAtURL(
    const std::shared_ptr<KvCWLANPeerObject>& peer, const QUrl& url) {
  if (!peer || url.isEmpty()) return;
  runOnWLANThread([this, peer, url] { startConnectingOnThread(peer, url); });
}

// Besides the peer's own state, a session in either phase rules out a new attempt, so one peer
// does not get two negotiations at once.
bool KvCWLANManager::canConnectToPeerObject(const std::shared_ptr<KvCWLANPeerObject>& peer) {
  return peer && peer->synchronizeableState() == 1 && m_sessionManager &&
         !m_sessionManager->peerInPreDataSession(peer) &&
         !m_sessionManager->peerInDataSession(peer);
}

void KvCWLANManager::startConnectingOnThread(const std::shared_ptr<KvCWLANPeerObject>& peer,
                                             const QUrl& url) {
  if (canConnectToPeerObject(peer) && canSynchronize()) {
    // The state is set before the invitation goes out, because the session events that follow read
    // it: m_peerWaitingToSyncWith tells them which peer this run belongs to. The flags of the
    // previous run are cleared here as well.
    m_peerWaitingToSyncWith = peer;
    m_isAwaitingSyncStart = true;
    m_isInSyncMode = false;
    guiCtrlNeedToUpdateSynchronisationState();
    m_databaseWasOpen = false;
    m_receivedSyncInvite = false;
    m_userCanceledRequestForSync = false;
    setDatabaseURLToSynchronize(url);
    if (!invitePeerObjectToPreDataSession(peer)) {
      // Nothing went out: nothing is negotiated.
      setDatabaseURLToSynchronize(QUrl());
      m_isAwaitingSyncStart = false;
      m_peerWaitingToSyncWith.reset();
      guiCtrlNeedToUpdateSynchronisationState();
    }
    return;
  }
  if (m_sessionManager) {
    m_sessionManager->serverSessionForPeerObject(peer);
    m_sessionManager->clientSessionForPeerObject(peer);
  }
}

bool KvCWLANManager::invitePeerObjectToPreDataSession(
    const std::shared_ptr<KvCWLANPeerObject>& peer) {
  if (!peer || !m_sessionManager) return false;
  if (auto server = m_sessionManager->serverSessionForPeerObject(peer)) {
    if (server->sessionMode() != KvCWLANSessionObject::kModeInformation) return false;
    // Without its delegate the old information session cannot report its closing to
    // sessionDidDisconnect, which would take it for the end of the attempt being started and reset
    // it. A server session in any other mode is in use and makes the invitation fail.
    server->setSessionDelegateObject(nullptr);
    closeSessionWithPeerObject(peer);
    if (m_sessionManager->serverSessionForPeerObject(peer)) return false;
  }
  auto session =
      m_sessionManager->createSessionWithPeerObjectMode(peer, KvCWLANSessionObject::kModePreData);
  if (!session) return false;
  session->setSessionDelegateObject(this);
  // When no connection can be started the new session object is taken out again; left behind, it
  // would make the next attempt believe that a session exists.
  if (!m_sessionManager->connectSession(session)) {
    m_sessionManager->removeServerSessionObjectForPeerObject(peer);
    return false;
  }
  // Marks the invitation as unanswered and names its peer. sessionDidSendInvitation compares
  // against this name before it starts the timer, and cancelAndResetInvite treats an empty name as
  // nothing left to cancel.
  m_isWaitingForAcceptingInvite = true;
  m_requestInvitePeerID = peer->peerIdentity();
  // The invitation goes out once the connection is secured and the users compared the pairing
  // code, which takes them as long as it takes (the connection bounds it): its time starts then.
  if (kvp::NearbySession* nearby = session->session(); nearby && nearby->invitationSent())
    startInviteCancelTimer();
  return true;
}

bool KvCWLANManager::invitePeerObjectToDataSession(const std::shared_ptr<KvCWLANPeerObject>& peer) {
  if (!peer || !m_sessionManager) return false;
  auto server = m_sessionManager->serverSessionForPeerObject(peer);
  // The handshake connection is reused by changing its mode. The peer is entered in the table
  // first, because the send methods drop data for a peer that is not in it and the sync manager
  // may send as soon as the mode has changed. Without such a session a new connection is made for
  // the data.
  if (server && server->sessionMode() == KvCWLANSessionObject::kModePreData) {
    m_peersInDataSession.insert(peer->peerIdentity(), peer);
    server->setSessionMode(KvCWLANSessionObject::kModeData);
    return true;
  }
  closeSessionWithPeerObject(peer);
  auto session =
      m_sessionManager->createSessionWithPeerObjectMode(peer, KvCWLANSessionObject::kModeData);
  if (session) {
    session->setSessionDelegateObject(this);
    m_sessionManager->connectSession(session);
  }
  m_peersInDataSession.insert(peer->peerIdentity(), peer);
  return true;
}

void KvCWLANManager::closeSessionWithPeerObject(const std::shared_ptr<KvCWLANPeerObject>& peer) {
  if (!m_sessionManager) return;
  if (auto server = m_sessionManager->serverSessionForPeerObject(peer)) {
    server->closeAndDisconnectSession();
    m_sessionManager->removeServerSessionObjectForPeerObject(peer);
  }
}

void KvCWLANManager::closeDataSessionWithPeerObject(
    const std::shared_ptr<KvCWLANPeerObject>& peer) {
  if (!m_sessionManager) return;
  // This device holds a server session when it sent the invitation and a client session when it
  // received one, so both are looked up.
  auto session = m_sessionManager->serverSessionForPeerObject(peer);
  if (!session) session = m_sessionManager->clientSessionForPeerObject(peer);
  if (!session) return;
  session->closeAndDisconnectSession();
  m_sessionManager->removeServerSessionObjectForPeerObject(peer);
}

void KvCWLANManager::didReceiveInvitation(
    const QString& identity, const QByteArray& context,
    const std::function<void(bool, kvp::NearbySession*)>& handler) {
  if (!m_sessionManager) return;
  // The peer is created when needed: an invitation may arrive before the browser has found that
  // device.
  auto peer = peerObjectForPeerIDWithCreation(identity, true);
  // The context sent with the invitation tells which phase is meant. An invitation with any other
  // mode gets neither a session nor an answer.
  const unsigned mode = KvCWLANSessionManager::sessionModeForSessionInfoData(context);
  std::shared_ptr<KvCWLANSessionObject> session;
  if (mode == KvCWLANSessionObject::kModeData || mode == KvCWLANSessionObject::kModePreData) {
    // A device this one invites itself is not answered (it lapses on that device).
    if (m_sessionManager->sessionModeForPeerObject(peer) != 0) return;
    // Remembers that the run was started by the other device; at its end the database is then
    // reopened here only if it had been open before.
    if (mode == KvCWLANSessionObject::kModeData) m_receivedSyncInvite = true;
    session = m_sessionManager->createSessionWithPeerObjectModeReceivedInvite(peer, mode, true);
  }
  if (!session) return;
  // The delegate is set before the invitation is accepted, so that the events of the new
  // connection already find their receiver.
  session->setSessionDelegateObject(this);
  handler(true, session->session());
}

// ---- Sync managers ------------------------------------------------------------------------------

KvCWiFiSyncManager* KvCWLANManager::syncManagerForRemotePeerObject(
    const std::shared_ptr<KvCWLANPeerObject>& peer) {
  return peer ? m_managersForSync.value(peer->peerIdentity()).get() : nullptr;
}

// Returns null when the peer already has a manager instead of replacing it, so a run in progress
// does not lose its manager. The table owns the manager, and the returned pointer is valid until
// the entry is removed.
KvCWiFiSyncManager* KvCWLANManager::newSyncManagerForPeerObject(
    const std::shared_ptr<KvCWLANPeerObject>& peer) {
  if (!peer || syncManagerForRemotePeerObject(peer)) return nullptr;
  auto manager = std::make_shared<KvCWiFiSyncManager>(peer, this);
  m_managersForSync.insert(peer->peerIdentity(), manager);
  return manager.get();
}

void KvCWLANManager::removeSyncManagerForPeerObject(
    const std::shared_ptr<KvCWLANPeerObject>& peer) {
  if (peer) m_managersForSync.remove(peer->peerIdentity());
}

void KvCWLANManager::unloadWiFiSyncManagerForPeerObject(
    const std::shared_ptr<KvCWLANPeerObject>& peer) {
  removeSyncManagerForPeerObject(peer);
}

// Does nothing for a peer that already has a manager, so a repeated request does not start the
// preparation twice.
void KvCWLANManager::prepareForSyncWithPeerObject(const std::shared_ptr<KvCWLANPeerObject>& peer) {
  if (!peer || syncManagerForRemotePeerObject(peer)) return;
  if (KvCWiFiSyncManager* manager = newSyncManagerForPeerObject(peer))
    manager->respondToPeerFinishedPreparingForSync();
}

void KvCWLANManager::sendDataSessionDataToPeerObject(
    const QByteArray& data, const std::shared_ptr<KvCWLANPeerObject>& peer) {
  if (data.isEmpty() || !peer || peer->peerIdentity().isEmpty() || !m_sessionManager) return;
  // Compares the object and not just the name: a peer that was dropped and found again has a new
  // object, and data meant for the old one is not sent.
  if (m_peersInDataSession.value(peer->peerIdentity()) != peer) return;
  auto session = m_sessionManager->serverSessionForPeerObject(peer);
  if (!session) session = m_sessionManager->clientSessionForPeerObject(peer);
  if (session) session->sendData(data);
}

void KvCWLANManager::sendDataSessionResourceAtURLToPeerObject(
    const QUrl& url, const std::shared_ptr<KvCWLANPeerObject>& peer) {
  if (url.isEmpty() || !peer || peer->peerIdentity().isEmpty() || !m_sessionManager) return;
  if (m_peersInDataSession.value(peer->peerIdentity()) != peer) return;
  auto session = m_sessionManager->serverSessionForPeerObject(peer);
  if (!session) session = m_sessionManager->clientSessionForPeerObject(peer);
  if (session) session->sendResourceAtURL(url);
}

void KvCWLANManager::syncCanceledWithPeerObjectDatabaseNameShowAlert(
    const std::shared_ptr<KvCWLANPeerObject>& givenPeer, const QString& databaseName, bool alert) {
  // A copy, because the reference may point into the sync manager that the next step can destroy.
  const std::shared_ptr<KvCWLANPeerObject> peer = givenPeer;
  unloadWiFiSyncManagerForPeerObject(peer);
  updateDatabaseGuiCtrls();
  disconnectDataSessionForPeerObject(peer,
                                     alert ? syncEndAlert(true, false, databaseName) : nullptr);
}

void KvCWLANManager::syncFinishedWithPeerObjectSuccessDatabaseNameShowAlert(
    const std::shared_ptr<KvCWLANPeerObject>& givenPeer, bool success, const QString& databaseName,
    bool alert, const QString& failureText) {
  const std::shared_ptr<KvCWLANPeerObject> peer = givenPeer;
  unloadWiFiSyncManagerForPeerObject(peer);
  updateDatabaseGuiCtrls();
  disconnectDataSessionForPeerObject(
      peer, alert ? syncEndAlert(false, success, databaseName, failureText) : nullptr);
}

// Cancelled takes precedence over success. The failure text appears only in the third case, after
// a blank line below the general description.
KvErrorPtr KvCWLANManager::syncEndAlert(bool cancelled, bool success, const QString& databaseName,
                                        const QString& failureText) {
  const QString name = databaseName.isEmpty() ? kvp::tr("_UNKNOWN") : databaseName;
  if (cancelled)
    return KvError::informationWithTitleDescription(
        kvp::tr("_WLAN_SYNC_DATABASE_SYNC_CANCELED_TITLE"),
        kvp::filledInOrder(kvp::tr("_WLAN_SYNC_DATABASE_SYNC_CANCELED_DESC"), {name}));
  if (success)
    return KvError::informationWithTitleDescription(
        kvp::tr("_WLAN_SYNC_DATABASE_SYNC_SUCCESSFUL_TITLE"),
        kvp::filledInOrder(kvp::tr("_WLAN_SYNC_DATABASE_SYNC_SUCCESSFUL_DESC"), {name}));
  const QString description = kvp::tr("_WLAN_SYNC_DATABASE_SYNC_NOT_SUCCESSFUL_DESC");
  return KvError::errorWithTitleDescription(
      kvp::tr("_WLAN_SYNC_DATABASE_SYNC_NOT_SUCCESSFUL_TITLE"),
      failureText.isEmpty() ? description : description + QStringLiteral("\n\n") + failureText);
}

void KvCWLANManager::disconnectDataSessionForPeerObject(
    const std::shared_ptr<KvCWLANPeerObject>& givenPeer, const KvErrorPtr& endAlert) {
  // The caller's reference may belong to a session or sync manager that goes below.
  const std::shared_ptr<KvCWLANPeerObject> peer = givenPeer;
  // Without a peer there is no session to close and no state to tie the end to; the alert is still
  // shown so that the result is not lost.
  if (!peer) {
    presentError(endAlert);
    return;
  }
  closeDataSessionWithPeerObject(peer);
  removeSyncManagerForPeerObject(peer);
  restartBrowsingAndAdvertising();
  m_isInSyncMode = false;
  m_isAwaitingSyncStart = false;
  m_peerWaitingToSyncWith.reset();
  updateGuiForSynchronizeableState();
  // Read before it is cleared, since the reopening below needs it. The flags are reset before the
  // alert is handed out, so the manager is ready for another run by the time the user sees it.
  const QUrl url = databaseURLToSynchronize();
  setDatabaseURLToSynchronize(QUrl());
  updateDatabaseGuiCtrls();
  // The inviting device closed its database for the run and reopens it. An invited device does so
  // only if the database had been open: with an invite received and nothing open before, only the
  // alert is shown.
  if (!url.isEmpty() && (!m_receivedSyncInvite || m_databaseWasOpen))
    openDatabaseAtURL(url, endAlert);
  else
    presentError(endAlert);
  m_receivedSyncInvite = false;
  m_databaseWasOpen = false;
}

// ---- Databases ----------------------------------------------------------------------------------

void KvCWLANManager::openDatabaseAtURL(const QUrl& url, const KvErrorPtr& alertAfter) {
  if (url.isEmpty()) {
    presentError(alertAfter);
    return;
  }
  const int delay = m_setup.reopenDelayMs;
  onMainThread([this, url, delay, alertAfter] {
    // The timer belongs to m_mainContext, so a reopening still pending when the manager is
    // destroyed is dropped with it.
    QTimer::singleShot(delay, m_mainContext.get(), [this, url, alertAfter] {
      // The desktop opens it whether or not another database is open.
      m_host->openDatabaseAtURL(url);
      // Once the opening is done (or has asked its question): over the database's window where
      // it opened.
      if (alertAfter) m_host->presentErrorForDatabaseAtURL(alertAfter, url);
    });
  });
}

bool KvCWLANManager::closeDatabaseAtURLWaitUntilDone(const QUrl& url) {
  if (url.isEmpty()) return true;
  // Starts as true so that a wait cut short at shutdown counts as not closed and no
  // synchronisation begins on a database that may be in use. Success is judged by asking the host
  // afterwards, not by having called the close.
  bool open = true;
  onMainThreadAndWait([this, url, &open] {
    m_host->closeDatabaseAtURL(url);
    open = m_host->isDatabaseOpenAtURL(url);
  });
  return !open;
}

bool KvCWLANManager::closeDatabaseWithSyncIdentifierWasOpen(const QString& identifier,
                                                            bool* wasOpen) {
  if (identifier.isEmpty()) return true;
  QUrl url;
  bool open = false;
  onMainThreadAndWait([this, identifier, &url, &open] {
    url = m_host->databaseURLForDatabaseSyncedWithIdentifier(identifier);
    open = !url.isEmpty() && m_host->isDatabaseOpenAtURL(url);
  });
  // No identifier, no package for it and a package that is not open all count as closed, since
  // nothing holds the files. wasOpen is written only when it was open, and before the closing is
  // tried, so it stays true even if the closing fails.
  if (!open) return true;
  if (wasOpen) *wasOpen = true;
  return closeDatabaseAtURLWaitUntilDone(url);
}

void KvCWLANManager::updateDatabaseGuiCtrls() {
  onMainThread([this] { m_host->reloadDatabasesAfterWLANSync(); });
}

// ---- Invitation time-out ------------------------------------------------------------------------

void KvCWLANManager::startInviteCancelTimer() {
  // A running timer is left alone and not restarted. Both the invitation itself and
  // sessionDidSendInvitation may ask for it, and the time counts from the first of them.
  if (m_inviteCancelTimer) return;
  m_inviteCancelTimer = std::make_unique<QTimer>();
  m_inviteCancelTimer->setSingleShot(true);
  connect(m_inviteCancelTimer.get(), &QTimer::timeout, this, [this] { cancelAndResetInvite(); });
  m_inviteCancelTimer->start(m_setup.inviteCancelMs);
}

void KvCWLANManager::releaseInviteCancelTimer() {
  if (!m_inviteCancelTimer) return;
  m_inviteCancelTimer->stop();
  // deleteLater, because cancelAndResetInvite gets here from the timer's own timeout signal and
  // deleting the sender inside it would pull the object away under the running call. The member is
  // empty at once, so a new timer can be started.
  m_inviteCancelTimer.release()->deleteLater();
}

void KvCWLANManager::cancelAndResetInvite() {
  releaseInviteCancelTimer();
  // An empty name means that the invitation was answered or has ended in the meantime, so a late
  // timeout changes nothing.
  if (m_requestInvitePeerID.isEmpty()) return;
  auto peer = peerObjectForPeerIDWithCreation(m_requestInvitePeerID, false);
  if (peer && m_sessionManager) {
    m_sessionManager->removeClientSessionObjectForPeerObject(peer);
    m_sessionManager->removeServerSessionObjectForPeerObject(peer);
  }
  setDatabaseURLToSynchronize(QUrl());
  m_isAwaitingSyncStart = false;
  m_isWaitingForAcceptingInvite = false;
  guiCtrlNeedToUpdateSynchronisationState();
  // Shown after the state is reset, so a user who reacts to the error finds the manager free. A
  // peer that has vanished from the list gets no message.
  if (peer) presentErrorTypeWithPeerObject(kTimedOut, peer);
  m_requestInvitePeerID.clear();
}

// ---- Session events -----------------------------------------------------------------------------

void KvCWLANManager::sessionDidConnect(KvCWLANSessionObject* session) {
  if (!session || !m_sessionManager) return;
  const auto peer = session->remotePeer();
  // A server session is one this device opened by inviting, a client session one it accepted. This
  // decides below who acts first.
  const bool server = m_sessionManager->sessionObjectIsServerSession(session);
  switch (session->sessionMode()) {
    case KvCWLANSessionObject::kModeData:
      if (server) {
        updateDatabaseGuiCtrls();
        KvCWiFiSyncManager* manager = syncManagerForRemotePeerObject(peer);
        // A new manager is given the database URL before it hears of the connection. An existing
        // one keeps the URL it has.
        if (!manager && (manager = newSyncManagerForPeerObject(peer)))
          manager->setLocalDatabaseURL(databaseURLToSynchronize());
        if (manager) manager->wlanManagerDidConnectToSession(this);
      } else {
        m_peersInDataSession.insert(peer->peerIdentity(), peer);
      }
      return;
    case KvCWLANSessionObject::kModePreData:
      if (server) {
        if (m_peerWaitingToSyncWith) {
          // The connection is the answer to the invitation, so its time limit ends and the name it
          // was kept under is cleared.
          releaseInviteCancelTimer();
          m_requestInvitePeerID.clear();
        }
        m_isWaitingForAcceptingInvite = false;
        // The first step of the handshake asks whether the other device syncs this database with
        // iCloud. The identifier is left out when the host has none for the URL, and the peer then
        // answers no.
        QVariantMap request{{kType, kRequest}, {kRequest, kCheckICloud}};
        QString identifier;
        const QUrl url = databaseURLToSynchronize();
        onMainThreadAndWait(
            [this, url, &identifier] { identifier = m_host->syncIdentifierForDatabaseAtURL(url); });
        if (!identifier.isEmpty()) request.insert(kSyncIdentifier, identifier);
        sendPreData(session, request);
      } else if (!m_peerWaitingToSyncWith) {
        // The invited side remembers the inviter, so that sessionDidDisconnect recognises the end
        // of this negotiation and frees the state.
        m_peerWaitingToSyncWith = peer;
      }
      return;
    default:
      return;
  }
}

void KvCWLANManager::sessionDidSendInvitation(KvCWLANSessionObject* session) {
  if (!session || !m_sessionManager ||
      session->sessionMode() != KvCWLANSessionObject::kModePreData ||
      !m_sessionManager->sessionObjectIsServerSession(session))
    return;
  const auto peer = session->remotePeer();
  // Only the invitation being waited for starts the timer; one sent in another session says
  // nothing about it.
  if (m_isWaitingForAcceptingInvite && peer && peer->peerIdentity() == m_requestInvitePeerID)
    startInviteCancelTimer();
}

void KvCWLANManager::sessionObjectDidChangeSessionMode(KvCWLANSessionObject* session) {
  if (!session || session->sessionMode() != KvCWLANSessionObject::kModeData || !m_sessionManager)
    return;
  // Turning a handshake session into the data session keeps the same connection, so the set-up
  // that sessionDidConnect does for a fresh data connection is done here: the inviting side gets
  // its sync manager, the invited side registers the peer.
  m_isInSyncMode = true;
  const auto peer = session->remotePeer();
  if (m_sessionManager->sessionObjectIsServerSession(session)) {
    m_isAwaitingSyncStart = false;
    KvCWiFiSyncManager* manager = syncManagerForRemotePeerObject(peer);
    if (!manager && (manager = newSyncManagerForPeerObject(peer)))
      manager->setLocalDatabaseURL(databaseURLToSynchronize());
    if (manager) manager->wlanManagerDidConnectToSession(this);
  } else {
    m_peersInDataSession.insert(peer->peerIdentity(), peer);
  }
  guiCtrlNeedToUpdateSynchronisationState();
}

void KvCWLANManager::sessionDidDisconnect(KvCWLANSessionObject* session) {
  if (!session || !m_sessionManager) return;
  const auto peer = session->remotePeer();
  if (session->sessionMode() == KvCWLANSessionObject::kModeData) {
    m_isInSyncMode = false;
    // With a sync manager the end of the run is left to it, since it knows how far the run got.
    // Without one the session and the state are cleaned up directly.
    if (KvCWiFiSyncManager* manager = syncManagerForRemotePeerObject(peer))
      manager->wlanManagerDidCloseSession(this);
    else
      disconnectDataSessionForPeerObject(peer);
  } else {
    bool alertFiled = false;
    if (m_peerWaitingToSyncWith) {
      QMutexLocker lock(&m_lock);
      alertFiled = m_wlanAlerts.contains(m_peerWaitingToSyncWith->peerIdentity());
    }
    // The errors go out only once the state is reset: the main thread shows them at once, and
    // whoever reads the state on seeing one must find the manager ready again.
    std::shared_ptr<KvCWLANPeerObject> lostPeer;
    // A filed alert means that one of the users was being asked when the connection ended, so the
    // loss is reported. If this user cancelled, the end was expected and no error follows.
    if (alertFiled && !m_userCanceledRequestForSync) {
      closeWLANAlertForPeer(m_peerWaitingToSyncWith);
      lostPeer = m_peerWaitingToSyncWith;
    }
    // Kept in a local because the flag is cleared right below, while the time-out message goes out
    // only at the very end.
    const bool inviteUnanswered = m_isWaitingForAcceptingInvite;
    if (m_isWaitingForAcceptingInvite) {
      if (m_peerWaitingToSyncWith) {
        releaseInviteCancelTimer();
        m_requestInvitePeerID.clear();
      }
      m_isWaitingForAcceptingInvite = false;
    }
    // Only the peer of the current negotiation resets it; the end of some other handshake session
    // leaves it running.
    if (peer && peer == m_peerWaitingToSyncWith) {
      m_isAwaitingSyncStart = false;
      m_peerWaitingToSyncWith.reset();
      // A negotiation that ends before the data session holds no database any more.
      if (!m_isInSyncMode) setDatabaseURLToSynchronize(QUrl());
    }
    if (m_sessionManager->sessionObjectIsServerSession(session))
      m_sessionManager->removeServerSessionObjectForPeerObject(peer);
    else
      m_sessionManager->removeClientSessionObjectForPeerObject(peer);
    guiCtrlNeedToUpdateSynchronisationState();
    if (lostPeer) presentErrorTypeWithPeerObject(kConnectionLost, lostPeer);
    if (inviteUnanswered) presentErrorTypeWithPeerObject(kTimedOut, nullptr);
    return;
  }
  guiCtrlNeedToUpdateSynchronisationState();
}

void KvCWLANManager::sessionObjectDidReceiveDataFromPeer(
    KvCWLANSessionObject* session, const QByteArray& data,
    const std::shared_ptr<KvCWLANPeerObject>& peer) {
  if (data.isEmpty() || !session) return;
  if (session->sessionMode() == KvCWLANSessionObject::kModeData) {
    handleDataSessionMessage(data, session, peer);
  } else if (session->sessionMode() == KvCWLANSessionObject::kModePreData) {
    // The size is checked before anything is decoded, and the limits bound nesting and object
    // count as well, since a small archive can still describe a large structure. Only plain
    // dictionary, text, number and date classes are accepted, and a root that is no dictionary is
    // dropped without an answer.
    if (data.size() > kMaxPreDataBytes) return;
    kvp::KeyedUnarchiverLimits limits;
    limits.maxBytes = kMaxPreDataBytes;
    limits.maxDepth = 8;
    limits.maxObjects = 1000;
    kvp::KeyedUnarchiver coder(data, limits);
    const QVariant root = coder.decodeTopLevelObject(
        {QStringLiteral("NSDictionary"), QStringLiteral("NSMutableDictionary"),
         QStringLiteral("NSString"), QStringLiteral("NSMutableString"), QStringLiteral("NSNumber"),
         QStringLiteral("NSDate")});
    if (root.metaType().id() != QMetaType::QVariantMap) return;
    handlePreDataSessionMessage(root.toMap(), session, peer);
  }
}

void KvCWLANManager::sessionObjectDidStartReceivingResourceWithNameFromPeerWithProgress(
    KvCWLANSessionObject*, const QString& name, const std::shared_ptr<KvCWLANPeerObject>& peer,
    qint64 size) {
  if (KvCWiFiSyncManager* manager = syncManagerForRemotePeerObject(peer))
    manager->wlanManagerDidStartReceivingResourceWithNameFromPeerObjectProgress(this, name, peer,
                                                                                size);
}

void KvCWLANManager::sessionObjectDidFinishReceivingResourceWithNameFromPeerAtURLWithError(
    KvCWLANSessionObject*, const QString& name, const std::shared_ptr<KvCWLANPeerObject>& peer,
    const QUrl& url, const QString& /*error*/) {
  if (KvCWiFiSyncManager* manager = syncManagerForRemotePeerObject(peer))
    manager->wlanManagerDidFinishReceivingResourceAtURLWithResourceNameFromPeer(this, url, name,
                                                                                peer);
}

void KvCWLANManager::sessionObjectDidFinishSendingResourceWithNameWithError(
    KvCWLANSessionObject* session, const QString& name, const QString& error) {
  if (!session) return;
  if (KvCWiFiSyncManager* manager = syncManagerForRemotePeerObject(session->remotePeer()))
    manager->wlanManagerDidFinishSendingResourceFileWithNameError(this, name, error);
}

void KvCWLANManager::handleDataSessionMessage(const QByteArray& data, KvCWLANSessionObject*,
                                              const std::shared_ptr<KvCWLANPeerObject>& peer) {
  const auto message = KvCWLANMessageObject::messageFromArchivedData(data, kMaxMessageBytes);
  if (!message) return;
  // This request goes to the host and is handled before the manager lookup, because the invited
  // device may not have a sync manager yet. Other messages are dropped when there is none.
  if (message->messageType() == KvCWLANMessageObject::kTypeRequest &&
      message->messageSubtype() == KvCWLANMessageObject::kPrepareForSync) {
    onMainThread([this, peer] { m_host->prepareForSyncWithPeerObject(peer); });
    return;
  }
  if (KvCWiFiSyncManager* manager = syncManagerForRemotePeerObject(peer))
    manager->wlanManagerDidReceiveMessageFromPeerObject(this, message, peer);
}

// ---- Handshake ----------------------------------------------------------------------------------

void KvCWLANManager::sendPreData(KvCWLANSessionObject* session, const QVariantMap& message) {
  if (!session) return;
  const QByteArray data = kvp::KeyedArchiver::archivedDataWithRootObject(QVariant(message));
  session->sendData(data);
}

void KvCWLANManager::sendPreDataToPeer(const std::shared_ptr<KvCWLANPeerObject>& peer,
                                       bool serverSession, const QVariantMap& message) {
  if (!m_sessionManager || !peer) return;
  // The inviting device sends its requests through the server session, the invited one its answers
  // through the client session; the flag picks the side the caller is on.
  const auto session = serverSession ? m_sessionManager->serverSessionForPeerObject(peer)
                                     : m_sessionManager->clientSessionForPeerObject(peer);
  if (session) sendPreData(session.get(), message);
}

// Ends the negotiation on the inviting side and frees the manager for another run. It shows
// nothing itself, so callers present their error first.
void KvCWLANManager::endHandshake(const std::shared_ptr<KvCWLANPeerObject>& peer) {
  closeSessionWithPeerObject(peer);
  setDatabaseURLToSynchronize(QUrl());
  m_isAwaitingSyncStart = false;
  m_peerWaitingToSyncWith.reset();
  guiCtrlNeedToUpdateSynchronisationState();
}

void KvCWLANManager::handlePreDataSessionMessage(const QVariantMap& message,
                                                 KvCWLANSessionObject* session,
                                                 const std::shared_ptr<KvCWLANPeerObject>& peer) {
  // The sequence is cfi, dt, RequestForSync, AskUserForAcception, SystemInformation, and each
  // answer triggers the next request. AskUserForAcception is skipped for an always-allowed device;
  // rjs, crwt or CancelRequestForSync end it early. Other values of Type are ignored.
  const QString type = textOf(message.value(kType));
  if (type == kRequest)
    handleRequest(textOf(message.value(kRequest)), message, session, peer);
  else if (type == kResponse)
    handleResponse(textOf(message.value(kResponse)), message, session, peer);
}

void KvCWLANManager::handleRequest(const QString& name, const QVariantMap& message,
                                   KvCWLANSessionObject* session,
                                   const std::shared_ptr<KvCWLANPeerObject>& peer) {
  // Each answer carries the name of its request, which is how handleResponse knows the step it
  // belongs to.
  auto respond = [&](QVariantMap fields) {
    fields.insert(kType, kResponse);
    fields.insert(kResponse, name);
    sendPreData(session, fields);
  };
  const QString identifier = textOf(message.value(kSyncIdentifier));
  if (name == kCheckICloud) {
    bool inCloud = false;
    onMainThreadAndWait([this, identifier, &inCloud] {
      const QUrl url = identifier.isEmpty()
                           ? QUrl()
                           : m_host->databaseURLForDatabaseSyncedWithIdentifier(identifier);
      inCloud = !url.isEmpty() && m_host->isDatabaseMarkedToSyncWithiCloud(url);
    });
    respond({{kResult, inCloud}});
  } else if (name == kDeviceTime) {
    // Answers with a rejection instead of the time. Otherwise the next line reserves this device
    // for the peer, so a second inviter is turned away until this negotiation or run is over.
    if (!canSynchronize()) {
      QVariantMap reject{{kType, kResponse}, {kResponse, kRejectSync}, {kErrorType, kPeerBusy}};
      sendPreData(session, reject);
      return;
    }
    m_isAwaitingSyncStart = true;
    guiCtrlNeedToUpdateSynchronisationState();
    respond({{kDeviceTimeKey, now()}});
  } else if (name == kCancelWrongTime) {
    respond({});
  } else if (name == kRequestForSync) {
    const QVariantMap added{{kDeviceIdentifier, message.value(kDeviceIdentifier)},
                            {kDeviceName, message.value(kDeviceName)},
                            {kDeviceType, message.value(kDeviceType)}};
    // Kept with the peer because the user's choice comes later: acceptSyncOnThread reads
    // identifier, name and type from there when the device is to be always allowed.
    peer->addAdditionalInfo(added);
    // Taken from the pairing and not from the message, so a device cannot gain permission by
    // sending another device's identifier.
    const QByteArray fingerprint = QByteArray::fromHex(certificateFingerprintOf(peer).toLatin1());
    respond({{kResult, isPeerWithIdentifierAlwaysAllowedToSync(added, fingerprint)}});
  } else if (name == kAskUser) {
    // No answer is sent here. It follows when the user presses a button, from acceptSyncOnThread
    // or cancelSyncOnThread.
    showAlertForAskingToSyncWithPeerForDatabaseName(peer, textOf(message.value(kDatabaseName)));
  } else if (name == kCancelRequest) {
    closeWLANAlertForPeer(peer);
    setDatabaseURLToSynchronize(QUrl());
    respond({});
  } else if (name == kSystemInformation) {
    // Several packages here carry the identifier: which one the other device means cannot be
    // told, and none is picked. This user learns which ones, the other device why nothing runs.
    KvErrorPtr shared;
    if (!identifier.isEmpty())
      onMainThreadAndWait([this, identifier, &shared] {
        const QList<QUrl> packages = m_host->databasesSyncedWithIdentifier(identifier);
        if (packages.size() > 1) shared = sharedIdentityError(packages.first(), packages.mid(1));
      });
    if (shared) {
      presentError(shared);
      QVariantMap fields = localSystemInformation();
      fields.insert(kResult, false);
      fields.insert(kErrorType, kIdentityShared);
      respond(fields);
      return;
    }
    bool wasOpen = false;
    const bool closed = closeDatabaseWithSyncIdentifierWasOpen(identifier, &wasOpen);
    // Kept until the end of the run, where it decides whether the database is reopened on this
    // device.
    m_databaseWasOpen = wasOpen;
    if (closed) {
      QUrl url;
      if (!identifier.isEmpty())
        onMainThreadAndWait([this, identifier, &url] {
          url = m_host->databaseURLForDatabaseSyncedWithIdentifier(identifier);
        });
      if (!url.isEmpty()) {
        setDatabaseURLToSynchronize(url);
        updateDatabaseGuiCtrls();
      }
      m_receivedSyncInvite = true;
      // Incoming data is read according to the session's mode, so the mode is changed before the
      // reply leaves: what the other device sends after it is already data. If the database could
      // not be closed, the session stays in the handshake and the other side ends it.
      session->setSessionMode(KvCWLANSessionObject::kModeData);
    }
    QVariantMap fields = localSystemInformation();
    fields.insert(kResult, closed);
    // Sent on success as well; the receiver looks at the type only when the result is false.
    fields.insert(kErrorType, kDatabasesNotClosed);
    respond(fields);
  }
  // Names of the information session and unknown names are ignored.
}

void KvCWLANManager::handleResponse(const QString& name, const QVariantMap& message,
                                    KvCWLANSessionObject* session,
                                    const std::shared_ptr<KvCWLANPeerObject>& peer) {
  auto request = [&](const QString& next, QVariantMap fields = {}) {
    fields.insert(kType, kRequest);
    fields.insert(kRequest, next);
    sendPreData(session, fields);
  };
  auto showErrorTypeOf = [&] {
    // The type is taken from the message only if it is a number or a bool, and one outside the
    // known range shows nothing.
    if (isNumberOrBool(message.value(kErrorType)))
      presentErrorTypeWithPeerObject(message.value(kErrorType).toUInt(), nullptr);
  };
  if (name == kCheckICloud) {
    if (message.value(kResult).toBool()) {
      presentError(KvError::errorWithTitleDescription(kvp::tr("_WLAN_ERROR_DB_IN_ICLOUD_TITLE"),
                                                      kvp::tr("_WLAN_ERROR_DB_IN_ICLOUD_DESC")));
      endHandshake(peer);
      return;
    }
    request(kDeviceTime);
  } else if (name == kRejectSync) {
    showErrorTypeOf();
    endHandshake(peer);
  } else if (name == kDeviceTime) {
    const QVariant time = message.value(kDeviceTimeKey);
    const QDateTime theirs =
        time.metaType().id() == QMetaType::QDateTime ? time.toDateTime() : QDateTime();
    // Milliseconds count: 600.5 s is more than 600.
    const qint64 difference = theirs.isValid() ? theirs.msecsTo(now()) : 0;
    // The difference is positive when the peer's clock is behind and negative when it is ahead,
    // and both sides of zero are limited. Exactly 600 s, 600000 ms, still passes, while 600001 ms
    // does not. A missing or wrongly typed time is treated like a wrong clock.
    if (!theirs.isValid() || difference > kMaxClockDifference * 1000 ||
        difference < -kMaxClockDifference * 1000) {
      // The error is not shown yet: the peer's answer to this request brings it up and ends the
      // handshake in the branch for crwt.
      request(kCancelWrongTime);
      return;
    }
    QVariantMap fields;
    onMainThreadAndWait([this, &fields] {
      fields.insert(kDeviceIdentifier, m_host->currentDeviceUUID());
      const QString deviceName = m_host->deviceName();
      const QString model = m_host->deviceModel();
      if (!deviceName.isEmpty()) fields.insert(kDeviceName, deviceName);
      if (!model.isEmpty()) fields.insert(kDeviceType, model);
    });
    request(kRequestForSync, fields);
  } else if (name == kCancelWrongTime) {
    presentError(
        KvError::errorWithTitleDescription(kvp::tr("_WLAN_WRONG_DEVICE_TIME_SETTINGS_TITLE"),
                                           kvp::tr("_WLAN_WRONG_DEVICE_TIME_SETTINGS_DESC")));
    endHandshake(peer);
  } else if (name == kRequestForSync) {
    QString identifier;
    QString databaseName;
    const QUrl url = databaseURLToSynchronize();
    onMainThreadAndWait([this, url, &identifier, &databaseName] {
      identifier = m_host->syncIdentifierForDatabaseAtURL(url);
      if (!url.isEmpty())
        databaseName = m_host->presentationNameFromDatabaseFileName(
            QFileInfo(url.toLocalFile()).completeBaseName());
    });
    QVariantMap fields;
    if (!identifier.isEmpty()) fields.insert(kSyncIdentifier, identifier);
    // True means that the peer has this device on its always-allowed list, so neither the waiting
    // alert here nor the question there is needed.
    if (message.value(kResult).toBool()) {
      request(kSystemInformation, fields);
      return;
    }
    showAlertWhileWaitingForPeerObjectToAccept(peer);
    if (!databaseName.isEmpty()) fields.insert(kDatabaseName, databaseName);
    onMainThreadAndWait([this, &fields] {
      const QString deviceName = m_host->deviceName();
      const QString model = m_host->deviceModel();
      if (!deviceName.isEmpty()) fields.insert(kDeviceName, deviceName);
      if (!model.isEmpty()) fields.insert(kDeviceType, model);
    });
    request(kAskUser, fields);
  } else if (name == kAskUser) {
    closeWLANAlertForPeer(peer);
    // This user may have cancelled while the other was still deciding; a yes that arrives after
    // that is not followed.
    if (message.value(kResult).toBool() && !m_userCanceledRequestForSync) {
      QString identifier;
      const QUrl url = databaseURLToSynchronize();
      onMainThreadAndWait(
          [this, url, &identifier] { identifier = m_host->syncIdentifierForDatabaseAtURL(url); });
      QVariantMap fields;
      if (!identifier.isEmpty()) fields.insert(kSyncIdentifier, identifier);
      request(kSystemInformation, fields);
      return;
    }
    showErrorTypeOf();
    m_userCanceledRequestForSync = false;
    endHandshake(peer);
  } else if (name == kCancelRequest) {
    endHandshake(peer);
  } else if (name == kSystemInformation) {
    if (!message.value(kResult).toBool()) {
      showErrorTypeOf();
      m_userCanceledRequestForSync = false;
      endHandshake(peer);
      return;
    }
    // The answer itself holds the peer's system values next to the result, so it is passed on
    // whole as the remote side.
    m_localDeviceIsMergeServer = shouldLocalDeviceActAsMergeServerWithRemoteSystemInformation(
        localSystemInformation(), message);
    const QUrl url = databaseURLToSynchronize();
    // An empty URL means that the run was given up in the meantime, as abortSyncOnThread clears
    // it; the late answer then starts nothing.
    if (url.isEmpty()) return;
    if (!closeDatabaseAtURLWaitUntilDone(url)) {
      presentErrorTypeWithPeerObject(kDatabasesNotClosed, nullptr);
      m_userCanceledRequestForSync = false;
      endHandshake(peer);
      return;
    }
    // No new invitations are to come in during the run. restartBrowsingAndAdvertising turns the
    // announcement on again when the data session ends.
    stopAdvertising();
    invitePeerObjectToDataSession(peer);
  }
}

// ---- The alerts' buttons ------------------------------------------------------------------------

void KvCWLANManager::acceptSync(const std::shared_ptr<KvCWLANPeerObject>& peer, bool always) {
  runOnWLANThread([this, peer, always] { acceptSyncOnThread(peer, always); });
}

void KvCWLANManager::cancelSync(const std::shared_ptr<KvCWLANPeerObject>& peer) {
  runOnWLANThread([this, peer] { cancelSyncOnThread(peer); });
}

void KvCWLANManager::abortSync(const std::shared_ptr<KvCWLANPeerObject>& peer) {
  runOnWLANThread([this, peer] { abortSyncOnThread(peer); });
}

void KvCWLANManager::acceptSyncOnThread(const std::shared_ptr<KvCWLANPeerObject>& peer,
                                        bool always) {
  if (!peer || !m_sessionManager) return;
  {
    // The button closed the alert.
    QMutexLocker lock(&m_lock);
    m_wlanAlerts.remove(peer->peerIdentity());
  }
  const QVariantMap info = peer->informationDict();
  if (always && !info.isEmpty()) {
    const QByteArray fingerprint = QByteArray::fromHex(certificateFingerprintOf(peer).toLatin1());
    // Waited for, so the permission is stored before the answer goes out and the other device
    // moves on.
    onMainThreadAndWait(
        [info, fingerprint] { savePeerForAlwaysAllowingSyncWithIdentifier(info, fingerprint); });
  }
  const bool closed =
      closeDatabaseWithSyncIdentifierWasOpen(textOf(info.value(kSyncIdentifier)), nullptr);
  // The inviter may have gone while the question was open; with no client session left there is
  // nobody to answer. The result is the outcome of closing the database, so a user's yes still
  // becomes a no when the database stays open.
  if (m_sessionManager->clientSessionForPeerObject(peer))
    sendPreDataToPeer(peer, false,
                      {{kType, kResponse},
                       {kResponse, kAskUser},
                       {kResult, closed},
                       {kErrorType, kDatabasesNotClosed}});
}

void KvCWLANManager::cancelSyncOnThread(const std::shared_ptr<KvCWLANPeerObject>& peer) {
  if (!peer || !m_sessionManager) return;
  {
    QMutexLocker lock(&m_lock);
    m_wlanAlerts.remove(peer->peerIdentity());
  }
  if (!m_sessionManager->clientSessionForPeerObject(peer)) return;
  // Set before the refusal is sent, so that the closing that follows is not reported to this user
  // as a lost connection.
  m_userCanceledRequestForSync = true;
  sendPreDataToPeer(
      peer, false,
      {{kType, kResponse}, {kResponse, kAskUser}, {kResult, false}, {kErrorType, kCancelled}});
}

void KvCWLANManager::abortSyncOnThread(const std::shared_ptr<KvCWLANPeerObject>& peer) {
  if (!peer || !m_sessionManager) return;
  // Set first: handleResponse then ignores a yes already on its way, and sessionDidDisconnect
  // reports no lost connection. The state below is reset at once, while the session itself is
  // closed by endHandshake when the peer answers the cancel request.
  m_userCanceledRequestForSync = true;
  removeWLANAlertForPeer(peer);
  if (m_sessionManager->serverSessionForPeerObject(peer))
    sendPreDataToPeer(peer, true, {{kType, kRequest}, {kRequest, kCancelRequest}});
  setDatabaseURLToSynchronize(QUrl());
  m_isAwaitingSyncStart = false;
  m_isWaitingForAcceptingInvite = false;
  guiCtrlNeedToUpdateSynchronisationState();
}
