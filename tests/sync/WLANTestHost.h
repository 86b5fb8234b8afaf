/*
 * Stands in for the application around a WLAN manager, so that a test can run one or more devices
 * in a single process. The manager calls into the host, which answers from in-memory tables and
 * records errors, alerts and opened databases for the test to inspect. A device ties a host, a
 * trust store and a manager together and fills the host's tables through its own helper. The host
 * gets its manager pointer once that manager is constructed, and the manager holds pointers back
 * to the host and the trust store.
 */
#pragma once

#include "KvCWLANManager.h"
#include "KvCWLANManagerHost.h"
#include "KvCWLANPeerObject.h"
#include "KvErrorButtonDefinition.h"
#include "Localization.h"
#include "NearbyAvahiDirectory.h"
#include "NearbyDirectory.h"
#include "NearbyIdentity.h"
#include "NearbyTestSupport.h"

#include <QtCore/QFileInfo>
#include <QtCore/QSet>

namespace synctest {

// One alert as the user sees it.
struct ShownAlert {
  QString identifier;
  KvErrorPtr error;
  QVariantMap context;
  bool closed = false;
};

// The rest of the program around one WLAN manager: a few databases by sync identifier, the open
// ones, and the user's alerts (pressed by the test). Main thread.
class WLANTestHost : public KvCWLANManagerHost {
 public:
  QString name;
  QString uuid;
  quint64 memory = 8ull << 30;
  quint64 cores = 4;
  double battery = -1;
  // Keys are upper case, and lookups convert to upper case first, so insert only upper-case
  // identifiers here.
  QHash<QString, QUrl> databasesByIdentifier;
  // Keeps the identifier as it was given, without changing its case.
  QHash<QUrl, QString> identifierOfDatabase;
  QSet<QUrl> open;
  QSet<QUrl> refuseToClose;
  // A log of open calls: it keeps duplicates and is not shortened when a database closes, unlike
  // `open`.
  QList<QUrl> opened;
  QList<KvErrorPtr> errors;
  QList<ShownAlert> alerts;
  KvCWLANManager* manager = nullptr;

  QString deviceName() override { return name; }
  QString deviceModel() override { return QStringLiteral("MacBookPro11,1"); }
  QString currentDeviceUUID() override { return uuid; }
  QString applicationNameString() override { return QStringLiteral("Kavaro"); }
  QString applicationVersionString() override { return QStringLiteral("4.0"); }
  quint64 physicalMemory() override { return memory; }
  quint64 processorCount() override { return cores; }
  double currentBatteryState() override { return battery; }
  QList<QUrl> databasesSharingIdentityWith(const QUrl& url) override {
    QList<QUrl> copies;
    // A database without an identifier yields an empty string, which must not match, or all
    // unsynchronised databases would count as copies of one another.
    const QString identifier = identifierOfDatabase.value(url);
    for (auto it = identifierOfDatabase.cbegin(); it != identifierOfDatabase.cend(); ++it)
      if (it.key() != url && !identifier.isEmpty() && it.value() == identifier) copies << it.key();
    return copies;
  }
  QList<QUrl> databasesSyncedWithIdentifier(const QString& identifier) override {
    QList<QUrl> found;
    for (auto it = identifierOfDatabase.cbegin(); it != identifierOfDatabase.cend(); ++it)
      if (it.value().toUpper() == identifier.toUpper()) found << it.key();
    // The fallback finds a database listed only by identifier, when no URL entry carries that
    // identifier.
    if (found.isEmpty() && databasesByIdentifier.contains(identifier.toUpper()))
      found << databasesByIdentifier.value(identifier.toUpper());
    return found;
  }
  QUrl databaseURLForDatabaseSyncedWithIdentifier(const QString& identifier) override {
    return databasesByIdentifier.value(identifier.toUpper());
  }
  QString syncIdentifierForDatabaseAtURL(const QUrl& url) override {
    return identifierOfDatabase.value(url);
  }
  bool isDatabaseMarkedToSyncWithiCloud(const QUrl&) override { return false; }
  QString presentationNameFromDatabaseFileName(const QString& fileName) override {
    // Drops everything up to the first separator: "7 - Club - Old.kvdb" gives "Club - Old.kvdb",
    // and a name without " - " gives an empty string.
    return fileName.section(QStringLiteral(" - "), 1);
  }
  bool isDatabaseOpenAtURL(const QUrl& url) override { return open.contains(url); }
  void closeDatabaseAtURL(const QUrl& url) override {
    // A refused close reports nothing; the caller notices only because the URL still counts as
    // open.
    if (!refuseToClose.contains(url)) open.remove(url);
  }
  void openDatabaseAtURL(const QUrl& url) override {
    open.insert(url);
    opened << url;
  }
  void closeAllOpenDatabases() override { open.clear(); }
  bool hasOpenDatabases() override { return !open.isEmpty(); }
  void reloadDatabasesAfterWLANSync() override {}
  void prepareForSyncWithPeerObject(const std::shared_ptr<KvCWLANPeerObject>& peer) override {
    // The pointer is copied on the calling thread so that the task does not reach back into the
    // host, and the captured shared pointer keeps the peer alive until the task has run.
    KvCWLANManager* target = manager;
    target->runOnWLANThread([target, peer] { target->prepareForSyncWithPeerObject(peer); });
  }
  void presentError(const KvErrorPtr& error) override { errors << error; }
  QString presentWLANSyncAlertWithErrorContextInfo(const KvErrorPtr& error,
                                                   const QVariantMap& context) override {
    // Numbering from the list size gives "alert-1", then "alert-2"; the identifiers stay unique
    // because entries are only marked closed and not taken out.
    const QString identifier = QStringLiteral("alert-%1").arg(alerts.size() + 1);
    alerts << ShownAlert{identifier, error, context};
    return identifier;
  }
  void closeWLANSyncAlertWithAlertIdentifier(const QString& identifier) override {
    for (ShownAlert& alert : alerts)
      if (alert.identifier == identifier) alert.closed = true;
  }
  void removeWLANSyncAlertWithAlertIdentifier(const QString&) override {}

  // The newest alert whose title is the text of `titleKey`, or null.
  ShownAlert* alertTitled(const char* titleKey) {
    // Searches backwards so that a repeated title finds its latest alert. The result points into
    // the list, so don't keep it once another alert may be appended.
    for (qsizetype i = alerts.size() - 1; i >= 0; --i)
      if (alerts[i].error->title() == kvp::tr(titleKey)) return &alerts[i];
    return nullptr;
  }
  bool hasErrorTitled(const char* titleKey) const {
    for (const KvErrorPtr& error : errors)
      if (error->title() == kvp::tr(titleKey)) return true;
    return false;
  }
  // What the user saw, for failure messages.
  std::string seen() const {
    QStringList titles;
    for (const KvErrorPtr& error : errors) titles << QStringLiteral("error: ") + error->title();
    for (const ShownAlert& alert : alerts)
      titles << QStringLiteral("alert: ") + alert.error->title() +
                    (alert.closed ? QStringLiteral(" (closed)") : QString());
    return titles.join(QStringLiteral("; ")).toStdString();
  }
  // Presses the button named by `nameKey` of `alert` (it closes).
  static void press(ShownAlert* alert, const char* nameKey) {
    // Needs a non-null alert, so check the result of a title search first. If no button has the
    // name, nothing happens and the alert stays open.
    for (const auto& button : alert->error->buttonDefinitions())
      if (button->name() == kvp::tr(nameKey)) {
        // Marked before the action runs, because the action may present another alert, and growing
        // the list can leave `alert` dangling.
        alert->closed = true;
        button->action()(button->target(), button->parameterObject());
        return;
      }
  }
};

// One device: host, trust (pairing confirmed at once), manager over a shared loopback directory.
struct WLANDevice {
  WLANTestHost host;
  MemoryTrust trust;
  // Declared last so that it is destroyed first, while the host and trust store it points to still
  // exist.
  std::unique_ptr<KvCWLANManager> manager;

  WLANDevice(const QString& name, const QString& directoryFile, const QString& resources,
             qint64 clockOffset = 0, int inviteCancelMs = 20000,
             KvCWLANManager::Setup::SyncHooks hooks = {},
             const std::function<void(KvCWLANManager::Setup&)>& adjust = nullptr) {
    host.name = name;
    host.uuid = QStringLiteral("UUID-OF-") + name.toUpper();
    KvCWLANManager::Setup setup;
    // Without a directory file: DNS-SD through the avahi daemon.
    if (directoryFile.isEmpty()) {
      setup.directory = [] {
        return kvp::NearbyAvahiDirectory::make(KvCWLANManager::serviceType());
      };
      setup.listenOnAllInterfaces = true;
    } else {
      // Captures the file name by value, since the factory may run after the constructor's
      // argument is gone.
      setup.directory = [directoryFile] {
        return std::make_unique<kvp::NearbyLoopbackDirectory>(directoryFile, 20);
      };
    }
    setup.trust = &trust;
    setup.identity =
        std::make_shared<const kvp::NearbyIdentity>(*kvp::NearbyIdentity::generate(name));
    setup.settings.resourceFolder = resources;
    setup.settings.heartbeatMs = 200;
    setup.settings.silenceMs = 3000;
    setup.inviteCancelMs = inviteCancelMs;
    setup.reopenDelayMs = 10;
    setup.clockOffsetSeconds = clockOffset;
    setup.syncHooks = std::move(hooks);
    // Runs after all the defaults are set, so a test can override any of them, the hooks included.
    if (adjust) adjust(setup);
    manager = std::make_unique<KvCWLANManager>(&host, std::move(setup));
    host.manager = manager.get();
  }
  // A database synchronised before under `identifier`, open or not.
  QUrl addDatabase(const QString& path, const QString& identifier, bool isOpen) {
    const QUrl url = QUrl::fromLocalFile(path);
    host.databasesByIdentifier.insert(identifier.toUpper(), url);
    host.identifierOfDatabase.insert(url, identifier);
    if (isOpen) host.open.insert(url);
    return url;
  }
  // Returns the first match, so a prefix shared by two peers is ambiguous; null means either no
  // peer list or no match.
  std::shared_ptr<KvCWLANPeerObject> peerNamed(const QString& prefix) {
    const auto peers = manager->availableWLANServices();
    if (!peers) return nullptr;
    for (const auto& peer : *peers)
      if (peer->peerIdentity().startsWith(prefix)) return peer;
    return nullptr;
  }
};

}  // namespace synctest
