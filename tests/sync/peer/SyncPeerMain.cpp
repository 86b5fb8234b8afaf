// One device for WLAN synchronisation tests that need two processes: its own HOME and XDG
// folders, file keychain, identity, pairings and databases, the program's own database manager
// and merge engine, found by a loopback directory file (or DNS-SD without one). Driven by JSON
// lines on standard input; tells what the user would see as JSON lines on standard output.
//
//   kv_sync_peer --home DIR --name NAME [--directory FILE] [--password PW] [--memory GB]
//                [--clock-offset SECONDS] [--fail-takeover FILE_NAME] [--exit-at-takeover
//                FILE_NAME] [--exit-in-resource FILE_NAME]
//                [--raw]
//   kv_sync_peer --home DIR --make-fixture NAME --password PW [--seed N]
//
// Commands: {"cmd":"sync","database":PATH,"device":NAME}, {"cmd":"press","alert":ID,
// "button":KEY}, {"cmd":"answer","code":N}, {"cmd":"cancelMerge"}, {"cmd":"password",
// "text":PW} (or "cancel":true), {"cmd":"check","database":PATH,"password":PW}, {"cmd":"edit",
// "database":PATH,"password":PW,"newAccount":NAME,"renameFirstAccount":NAME,"keepOpen":BOOL},
// {"cmd":"memory", "gb":N}, {"cmd":"close","database":PATH}, {"cmd":"status"}, {"cmd":"list"},
// {"cmd":"quit"}; with --raw, into the data session of a running sync:
// {"cmd":"raw","device":NAME,"type":N, "subtype":N, "resourceName", "resourceNames",
// "subDirectories", "baseDirectoryName", "databaseFileName", "fileType", "cryptType", "result",
// "finishType"} and {"cmd":"rawResource", "device":NAME,"path":PATH} (the file goes under its own
// name; a symbolic link as it is). Events: ready, devices, state, alert (id, title, description,
// buttons, closed), error, passwordQuestion, mergeWindow, question, progress, outcome, checked,
// edited, opened, closed, databases, fixture, refused.
#include "DemoDatabaseTestSupport.h"
#include "KvCDUser.h"
#include "KvCDatabaseManager.h"
#include "KvCDatabaseManagerWLAN.h"
#include "KvCFileSetReplacement.h"
#include "KvCDatabaseMergeManager.h"
#include "KvCMainAppManager.h"
#include "KvCMainGuiCtrlProtocol.h"
#include "KvCMergeConflictQuest.h"
#include "KvCOpenDatabaseManager.h"
#include "KvCWLANManager.h"
#include "KvCWLANManagerHost.h"
#include "KvCWLANManagerInterface.h"
#include "KvCWLANMessageObject.h"
#include "KvCWLANPairingStore.h"
#include "KvCWLANPeerObject.h"
#include "KvDatabaseMergeGuiCtrlProtocol.h"
#include "KvErrorButtonDefinition.h"
#include "KvKeychainController.h"
#include "Localization.h"
#include "NearbyAvahiDirectory.h"
#include "NearbyDirectory.h"
#include "NearbyIdentity.h"
#include "UserDefaults.h"

#include "../../core/database/DatabaseManagerTestSupport.h"

#include <QtCore/QCommandLineParser>
#include <QtCore/QCoreApplication>
#include <QtCore/QCryptographicHash>
#include <QtCore/QDirIterator>
#include <QtCore/QDir>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QSettings>
#include <QtCore/QTimer>

#include <cstdio>
#include <iostream>
#include <thread>

namespace {

// Writes one event as one line of compact JSON. Line breaks inside a value are escaped by the JSON
// writer, so the added '\n' is the only one and a test can read line by line. The flush is needed
// because standard output into a pipe is block-buffered: without it, a test waiting for an event
// could wait until the buffer fills.
void emitEvent(QJsonObject event) {
  const QByteArray line = QJsonDocument(event).toJson(QJsonDocument::Compact) + '\n';
  std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
  std::fflush(stdout);
}

// The device's own folders, as the test main makes them for a test run (but kept: the test
// looks at them and may start the device again on the same folders).
void setUpHome(const QString& home) {
  QDir().mkpath(home);
  // The path is made absolute so that the variables set from it still name the same folders if the
  // working directory changes or a relative --home was given.
  const QByteArray base = QDir(home).absolutePath().toLocal8Bit();
  setenv("HOME", base.constData(), 1);
  const std::pair<const char*, const char*> xdg[] = {{"XDG_CONFIG_HOME", "/.config"},
                                                     {"XDG_DATA_HOME", "/.local/share"},
                                                     {"XDG_CACHE_HOME", "/.cache"},
                                                     {"XDG_STATE_HOME", "/.local/state"},
                                                     {"XDG_RUNTIME_DIR", "/.run"}};
  for (const auto& [name, sub] : xdg) {
    const QByteArray path = base + sub;
    QDir().mkpath(QString::fromLocal8Bit(path));
    setenv(name, path.constData(), 1);
  }
  // The XDG rules want the runtime folder to be accessible to its owner alone, and mkpath creates
  // it under the process's umask, so the rights are set afterwards.
  QFile::setPermissions(QString::fromLocal8Bit(base + "/.run"),
                        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  {
    // The settings file is named by its full path because no application object exists yet from
    // which Qt could derive one. The inner block ends the QSettings object here, so the flag is on
    // disk before main() makes the program's managers.
    QSettings defaults(QString::fromLocal8Bit(base + "/.config/Kavaro/Kavaro.conf"),
                       QSettings::IniFormat);
    defaults.setValue(QStringLiteral("DemoDatabaseWasCreatedBefore"), true);
    defaults.sync();
  }
  setenv("KAVARO_KEYCHAIN", "file", 1);
  setenv("LC_ALL", "C.UTF-8", 1);
  // A value given by the test wins. Otherwise the folder "resources" below the working directory
  // is used, so the program then has to be started from the directory that contains it. An empty
  // variable counts as not set.
  if (qEnvironmentVariableIsEmpty("KAVARO_RESOURCES")) {
    const QByteArray resources =
        QDir::current().absoluteFilePath(QStringLiteral("resources")).toLocal8Bit();
    setenv("KAVARO_RESOURCES", resources.constData(), 1);
  }
  // D-Bus libraries find the session bus through this variable. Without it, and with
  // XDG_RUNTIME_DIR pointing into the device's own home, the run does not reach the bus of the
  // desktop session it was started from.
  unsetenv("DBUS_SESSION_BUS_ADDRESS");
}

// The names go out just as the buttons carry them. PeerHost::press() compares them with the
// translation of the key it is given, so a test must send a key whose translation is one of these
// names.
QJsonArray buttonKeysOf(const KvErrorPtr& error) {
  QJsonArray names;
  for (const auto& button : error->buttonDefinitions()) names << button->name();
  return names;
}

// The merge window: shows questions and progress as events and answers by command.
class ScriptWindow : public KvDatabaseMergeGuiCtrlProtocol {
 public:
  // Not owned. It is null until the merge engine shows the window and null again after
  // setMergeManagerReferenceToNil(). The commands "answer" and "cancelMerge" reach the engine
  // through this pointer and are refused while it is null.
  KvCDatabaseMergeEngineInterface* manager = nullptr;
  void showMergeGuiWithMergeManager(KvCDatabaseMergeEngineInterface* m) override {
    manager = m;
    emitEvent({{"event", "mergeWindow"}, {"shown", true}});
  }
  void setMergeManagerReferenceToNil() override { manager = nullptr; }
  void closeMergeGuiAndFinish() override {
    emitEvent({{"event", "mergeWindow"}, {"shown", false}});
  }
  void updateProgress(float progress) override {
    // Thins out the progress events: a value is told when it is at least 0.1 above the last one
    // told, or when it reaches 1. After 0.3 was told, 0.35 is dropped and 0.45 goes out. The start
    // value of -1 lets a first report of 0 through.
    if (progress - m_lastProgress >= 0.1f || progress >= 1.0f) {
      m_lastProgress = progress;
      emitEvent({{"event", "progress"}, {"value", double(progress)}});
    }
  }
  void updateProgressInfo(const QString& text) override {
    emitEvent({{"event", "progress"}, {"text", text}});
  }
  void showQuestionToUser(const std::shared_ptr<const KvCMergeConflictQuest>& question) override {
    emitEvent({{"event", "question"},
               {"text", question->question()},
               {"sameObject", question->isSameObjectQuestion()},
               {"both", question->showBothButton()},
               {"always", question->showAlwaysButtons()}});
  }
  void setShowsInitialSync(const QVariant& value) override {
    emitEvent({{"event", "mergeWindow"}, {"initialSync", value.toBool()}});
  }

 private:
  float m_lastProgress = -1;
};

// The main GUI: errors and password questions as events; a known password answers at once.
class PeerMainGui : public dbtest::RecordingMainGui {
 public:
  // The answer to password questions of the database managers; empty means that they are
  // cancelled. The command "check" replaces it while it opens a package and then puts it back.
  QString password;
  // Set by the PeerHost constructor, so that alerts raised through the GUI get their identifiers
  // from the same list as those the WLAN manager raises through its host.
  std::function<QString(const KvErrorPtr&, const QVariantMap&)> alert;
  std::shared_ptr<ScriptWindow> window;

  void presentError(const KvErrorPtr& error) override {
    emitEvent({{"event", "error"},
               {"title", error->title()},
               {"description", error->error_description()}});
  }
  void presentModalError(const KvErrorPtr& error) override { presentError(error); }
  QString presentWLANSyncAlertWithErrorContextInfo(const KvErrorPtr& error,
                                                   const QVariantMap& context) override {
    // The returned string is the identifier under which the alert can later be closed or pressed.
    // It is empty as long as no PeerHost has registered itself.
    return alert ? alert(error, context) : QString();
  }
  bool askGUIForDatabasePassword(const QString& question, KvErrorPtr*, const PasswordResult& result,
                                 const PasswordCancel& cancel, const QVariant& userInfo) override {
    emitEvent(
        {{"event", "passwordQuestion"}, {"text", question}, {"answered", !password.isEmpty()}});
    const QString known = password;
    // The answer comes from the event loop and not from within this call, so the caller gets its
    // true first and neither callback runs while it is still asking. The password is captured by
    // value: a change of the member in the meantime, as the command "check" makes, does not alter
    // an answer already on its way.
    QTimer::singleShot(0, [known, result, cancel, userInfo] {
      if (known.isEmpty())
        cancel(userInfo);
      else
        result(known, userInfo);
    });
    return true;
  }
  bool askGUIForDatabasePasswordWithKeychainSaving(const QString& question, KvErrorPtr* error,
                                                   const QString&, const QString&,
                                                   const PasswordResult& result,
                                                   const PasswordCancel& cancel,
                                                   const QVariant& userInfo) override {
    // The two strings for saving in the keychain are not used: the question is answered from the
    // known password like any other, and nothing is stored here.
    return askGUIForDatabasePassword(question, error, result, cancel, userInfo);
  }
  std::shared_ptr<KvDatabaseMergeGuiCtrlProtocol> createNewMergeDatabaseGuiCtrl() override {
    // Keeps a second reference beside the one returned, because the commands "answer" and
    // "cancelMerge" look for the engine in this window. A new merge replaces it, so commands go to
    // the latest window.
    window = std::make_shared<ScriptWindow>();
    return window;
  }
};

// The factory of the demo contents that also makes the real merge engine.
class PeerFactory : public demotest::DemoFactory {
 public:
  // Reached in two ways: through the factory main() gives to the application manager, and through
  // the sync hook in Peer, which uses a factory object of its own.
  std::shared_ptr<KvCDatabaseMergeEngineInterface> newDatabaseMergeManager(const QUrl& a,
                                                                           const QUrl& b) override {
    auto engine = KvCDatabaseMergeManager::create(a, b);
    // With the pause at zero a test does not spend time waiting between the engine's steps on the
    // sync logs.
    engine->setSyncLogsPauseMilliseconds(0);
    return engine;
  }
  bool deleteOldDeleteSyncLogsWithErrorManagedObjectContext(
      KvErrorPtr* error, kvp::ManagedObjectContext* context) override {
    return KvCDatabaseMergeManager::deleteOldDeleteSyncLogsWithErrorManagedObjectContext(error,
                                                                                         context);
  }
};

struct Options {
  QString name;
  QString directory;
  // The default holds unless --memory is given; the command "memory" changes it later in the
  // host's own copy. Fractions are allowed.
  double memoryGB = 8;
  qint64 clockOffset = 0;
  bool raw = false;
};

// The rest of the program around the WLAN manager: the database manager's packages, the user's
// alerts as events.
class PeerHost : public KvCWLANManagerHost {
 public:
  PeerHost(KvCDatabaseManager& databases, PeerMainGui& gui, Options options)
      : m_databases(databases), m_gui(gui), m_options(std::move(options)) {
    // Both ways an alert can arrive, through the GUI and through
    // presentWLANSyncAlertWithErrorContextInfo() below, end in showAlert(). They therefore share
    // one counter and one table, and press() finds either kind.
    gui.alert = [this](const KvErrorPtr& error, const QVariantMap&) { return showAlert(error); };
  }
  // Not owned, and null while the WLAN manager is being made: that needs the host first, so Peer
  // can set this pointer only after the constructor has returned.
  KvCWLANManager* manager = nullptr;
  void setMemoryGB(double gb) { m_options.memoryGB = gb; }

  QString deviceName() override { return m_options.name; }
  QString deviceModel() override { return QStringLiteral("Linux"); }
  // Built from the name alone, so a device started again under the same name has the same
  // identifier, and two devices in one test need different names.
  QString currentDeviceUUID() override { return QStringLiteral("UUID-OF-") + m_options.name; }
  QString applicationNameString() override { return QStringLiteral("Kavaro"); }
  QString applicationVersionString() override { return QStringLiteral("4.0"); }
  // Converts gibibytes to bytes: 8 gives 8589934592, and 0.5 gives 536870912. The multiplication
  // is done in double, so the fraction is not cut off before scaling.
  quint64 physicalMemory() override { return quint64(m_options.memoryGB * (1ull << 30)); }
  quint64 processorCount() override { return 4; }
  double currentBatteryState() override { return -1; }
  QList<QUrl> databasesSharingIdentityWith(const QUrl& url) override {
    return KvCDatabaseManagerWLAN::databasesSharingIdentityWithIn(m_databases, url);
  }
  QList<QUrl> databasesSyncedWithIdentifier(const QString& identifier) override {
    return KvCDatabaseManagerWLAN::databasesSyncedWithIdentifierIn(m_databases, identifier);
  }
  QUrl databaseURLForDatabaseSyncedWithIdentifier(const QString& identifier) override {
    const QList<QUrl> found = databasesSyncedWithIdentifier(identifier);
    // Only a single match is an answer. With none, or with two packages that carry the same
    // identifier, the result is an empty URL, and no package is picked by chance.
    return found.size() == 1 ? found.first() : QUrl();
  }
  QString syncIdentifierForDatabaseAtURL(const QUrl& url) override {
    return KvCDatabaseManagerWLAN::syncIdentifierOfDatabaseAtURL(url);
  }
  bool isDatabaseMarkedToSyncWithiCloud(const QUrl&) override { return false; }
  QString presentationNameFromDatabaseFileName(const QString& fileName) override {
    return m_databases.presentationNameFromDatabaseFileName(fileName);
  }
  bool isDatabaseOpenAtURL(const QUrl& url) override {
    return m_databases.isDatabaseOpenAtURL(url);
  }
  void closeDatabaseAtURL(const QUrl& url) override {
    m_databases.closeDatabaseAtURL(url);
    // Told after the manager's call has returned, so a test that waits for this event does not
    // look at the package before the close was carried out.
    emitEvent({{"event", "closed"}, {"database", url.toLocalFile()}});
  }
  // The event carries the package's files as the synchronisation left them (SHA-256 by relative
  // path): opening lets the program's automatic work save the database again.
  void openDatabaseAtURL(const QUrl& url) override {
    QJsonObject files;
    const QDir package(url.toLocalFile());
    // Hidden files are listed too, so the event also covers files whose names begin with a dot.
    // The iterator does not promise an order, which does not matter here because the hashes are
    // stored by path.
    QDirIterator it(package.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      QFile file(it.next());
      // A file that cannot be opened is left out of the map and does not stop the opening; a test
      // notices it by the missing path.
      if (file.open(QIODevice::ReadOnly))
        files.insert(
            package.relativeFilePath(file.fileName()),
            QString::fromLatin1(
                QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex()));
    }
    // This must stay behind the loop above: the hashes describe the package before the program has
    // had a chance to write to it.
    const bool opened = m_databases.openDatabaseAtURL(url);
    emitEvent(
        {{"event", "opened"}, {"database", url.toLocalFile()}, {"ok", opened}, {"files", files}});
  }
  void closeAllOpenDatabases() override { m_databases.closeAllOpenDatabases(); }
  bool hasOpenDatabases() override { return m_databases.countOfOpenDatabases() > 0; }
  void reloadDatabasesAfterWLANSync() override { m_databases.reloadAvailableDatabases(); }
  void prepareForSyncWithPeerObject(const std::shared_ptr<KvCWLANPeerObject>& peer) override {
    KvCWLANManager* target = manager;
    // Passes the call on to the manager's WLAN thread instead of running it in the caller's. The
    // peer is captured as a shared pointer, so it lives until the call has run; the manager is
    // captured as a plain pointer.
    target->runOnWLANThread([target, peer] { target->prepareForSyncWithPeerObject(peer); });
  }
  void presentError(const KvErrorPtr& error) override { m_gui.presentError(error); }
  QString presentWLANSyncAlertWithErrorContextInfo(const KvErrorPtr& error,
                                                   const QVariantMap&) override {
    return showAlert(error);
  }
  void closeWLANSyncAlertWithAlertIdentifier(const QString& identifier) override {
    // The event is sent only if the alert was still in the table. Closing twice, or closing after
    // a press, is therefore harmless and is told once.
    if (m_alerts.remove(identifier))
      emitEvent({{"event", "alert"}, {"id", identifier}, {"closed", true}});
  }
  void removeWLANSyncAlertWithAlertIdentifier(const QString& identifier) override {
    closeWLANSyncAlertWithAlertIdentifier(identifier);
  }

  // Presses `buttonKey` of the alert `identifier`; false when there is no such alert or button.
  bool press(const QString& identifier, const QString& buttonKey) {
    // A copy of the pointer, not a reference into the table: closing the alert below removes the
    // table's entry, while the button and its action are still needed after that.
    const KvErrorPtr error = m_alerts.value(identifier);
    if (!error) return false;
    for (const auto& button : error->buttonDefinitions())
      if (button->name() == kvp::tr(buttonKey.toUtf8().constData())) {
        // The alert is closed before the action runs. A test thus sees the closed event first and
        // then whatever the action causes, such as a new alert, and the same alert cannot be
        // pressed a second time from within the action.
        closeWLANSyncAlertWithAlertIdentifier(identifier);
        button->action()(button->target(), button->parameterObject());
        return true;
      }
    return false;
  }

 private:
  QString showAlert(const KvErrorPtr& error) {
    // Identifiers count up from "alert-1" and are not reused within a run, so a late command for a
    // closed alert cannot hit a newer one.
    const QString identifier = QStringLiteral("alert-%1").arg(++m_alertCount);
    // Entered before the event is written, so the alert is already known when a test replies to
    // the event at once.
    m_alerts.insert(identifier, error);
    emitEvent({{"event", "alert"},
               {"id", identifier},
               {"title", error->title()},
               {"description", error->error_description()},
               {"buttons", buttonKeysOf(error)}});
    return identifier;
  }

  KvCDatabaseManager& m_databases;
  PeerMainGui& m_gui;
  Options m_options;
  int m_alertCount = 0;
  QHash<QString, KvErrorPtr> m_alerts;
};

// A package made through the program's own managers, for synchronisation tests: the demo
// contents (accounts, entries, categories, contacts, budgets), banking data of an account, the
// database password, and a file of every resource family of its kind, named by an account, a
// contact and an entry's attachment. Prints its path.
// What a bank access leaves in a package once statements were fetched: the FinTS caches (bank
// and user parameters, the bank's keys) and the dialog logs, owner-only as the program keeps them.
bool addBankingFiles(const QUrl& package, quint32 seed) {
  const QDir hbci(KvCOpenDatabaseManager::databaseHBCIFileURLForDatabaseURL(package).toLocalFile());
  // mkpath also succeeds for a folder that exists, so the rights are set in either case and not
  // only on creation.
  const auto ownerOnlyFolder = [](const QString& path) {
    return QDir().mkpath(path) &&
           QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  };
  const auto ownerOnlyFile = [](const QString& path, const QByteArray& bytes) {
    QFile file(path);
    // A short write counts as a failure, since the byte count is compared. The rights are set
    // while the file is still open.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() &&
           file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
  };
  // Filler in the form of Base64 text: 2048 equal bytes become 2732 characters. Only the low eight
  // bits of the seed choose the byte, so seeds 1 and 2 give different contents, but 1 and 257 give
  // the same.
  const QByteArray sealed = QByteArray(2048, char(seed)).toBase64();
  // The empty name stands for the bank folder itself. It comes first so that it gets owner-only
  // rights of its own; otherwise mkpath would merely create it as a parent of "BPDs" with default
  // rights.
  for (const char* folder : {"", "BPDs", "UPDs", "PublicKeys", "HBCI Logs", "HBCI Error Logs"})
    if (!ownerOnlyFolder(hbci.filePath(QString::fromLatin1(folder)))) return false;
  return ownerOnlyFile(hbci.filePath(QStringLiteral("BPDs/allBPDs.bpds")), sealed) &&
         ownerOnlyFile(hbci.filePath(QStringLiteral("UPDs/user%1.upd").arg(seed)), sealed) &&
         ownerOnlyFile(hbci.filePath(QStringLiteral(
                           "HBCI Logs/KvHBCICommunicationLog_20260401_10_00_00_0000.log")),
                       sealed);
}

// Returns the exit status of the process: 0 when the package is complete, 1 at the first step that
// fails. A failure leaves what was made so far in the folder and sends no fixture event, so a test
// should go by the status or the event and not by the package being there.
int makeFixture(KvCDatabaseManager& databases, const QString& name, const QString& password,
                quint32 seed, bool banking) {
  const QString folder = databases.databasesFolderURL().toLocalFile();
  QDir().mkpath(folder);
  const QUrl made = demotest::makeDemo(folder, seed, demotest::gmt(2026, 4, 1));
  if (made.isEmpty()) return 1;
  // The demo's own name and ID are replaced, as for any database the user made.
  const QString id = KvCDatabaseManager::newDatabaseID();
  const QUrl url = QUrl::fromLocalFile(QDir(folder).filePath(id + " - " + name + ".kvdb"));
  // Renamed while no manager has it open, and before the reload below, so that the database
  // manager finds the package under its final name.
  if (!QDir().rename(made.toLocalFile(), url.toLocalFile())) return 1;
  databases.reloadAvailableDatabases();
  // The demo is made without a password, so it is opened with an empty one. The same empty string
  // is then the old password when the new one is set.
  if (!databases.openDatabaseAtURLWithPassword(url, QString())) return 1;
  KvCOpenDatabaseManager* handle = databases.openDatabaseManagerForURL(url);
  if (!handle || !handle->setNewPasswordWithOldPasswordError(password, QString(), nullptr))
    return 1;
  // Lets the background work that follows the password change end before rows are added and saved.
  handle->waitForCryptAndSyncThread();
  const bool encrypted = !password.isEmpty();
  // The one place where the names are formed, used both for the rows and for the files written
  // further down, so that each row names a file that exists. Kind 3 with seed 7 gives
  // "fixture-3-7.bin".
  const auto fileOfKind = [seed](int kind) {
    return QStringLiteral("fixture-%1-%2.bin").arg(kind).arg(seed);
  };
  using Kind = KvDatabaseMergeDelegateProtocol;
  // Rows that name the resource files below (an account picture, a contact picture, an entry's
  // attachment) and the banking data an account keeps: its online relation to a bank access
  // with the bank's balance, import dates and settings, and a message of the bank.
  {
    kvp::ManagedObjectContext* context = handle->managedObjectContext();
    // Sorts by a key because the order in which objects are fetched is not something to rely on.
    // The rows that get the pictures, the attachment and the bank relation are then chosen by
    // their contents.
    const auto sorted = [context](const char* entity, const char* key) {
      QList<kvp::ManagedObject*> objects = demotest::objectsOf(context, entity);
      std::sort(objects.begin(), objects.end(), [key](auto* x, auto* y) {
        return x->valueForKey(key).toString() < y->valueForKey(key).toString();
      });
      return objects;
    };
    const QList<kvp::ManagedObject*> accounts = sorted("Account", "title");
    const QList<kvp::ManagedObject*> contacts = sorted("Contact", "sync_unique_id");
    const QList<kvp::ManagedObject*> entries = sorted("Entry", "sync_unique_id");
    if (accounts.isEmpty() || contacts.isEmpty() || entries.isEmpty()) return 1;
    // Relies on the numbering of the resource kinds, where the encrypted kind follows directly
    // after its decrypted one. Adding 1 names the kind that fits a package with a password; the
    // loop below uses the same rule when it takes odd kinds as encrypted.
    const int crypt = encrypted ? 1 : 0;
    accounts.first()->setValueForKey(fileOfKind(int(Kind::DecryptedAccountImages) + crypt),
                                     "image_name");
    contacts.first()->setValueForKey(fileOfKind(int(Kind::DecryptedContactImages) + crypt),
                                     "image_name");
    kvp::ManagedObject* attachment = context->insertNewObjectForEntityForName("MediaObject");
    attachment->setValueForKey(fileOfKind(int(Kind::DecryptedMediaFiles) + crypt), "file_name");
    attachment->setValueForKey(QStringLiteral("Receipt"), "title");
    attachment->setValueForKey(1, "media_type");
    attachment->setRelatedObject("entry", entries.first());
    kvp::ManagedObject* bank = context->insertNewObjectForEntityForName("HBCIProvider");
    bank->setValueForKey(QStringLiteral("Fixture bank"), "title");
    bank->setValueForKey(QStringLiteral("12030000"), "bank_id");
    bank->setValueForKey(280, "country_id");
    bank->setValueForKey(300, "version");
    bank->setValueForKey(QStringLiteral("https://bank.invalid/fints"), "server_url");
    bank->setValueForKey(QStringLiteral("user%1").arg(seed), "user_id");
    bank->setValueForKey(0, "hbci_medium");
    kvp::ManagedObject* relation =
        context->insertNewObjectForEntityForName("OnlineProviderRelation");
    // The amount is made from text and not from a double, so it is exact. It depends on the seed,
    // so two fixtures can be told apart by it: seed 7 gives 1007.25.
    relation->setValueForKey(QVariant::fromValue(kvp::Decimal::fromString(
                                 QString::number(1000 + seed) + QStringLiteral(".25"))),
                             "online_amount");
    relation->setValueForKey(true, "show_online_amount");
    relation->setValueForKey(60, "auto_load_time_interval");
    relation->setValueForKey(demotest::gmt(2026, 3, 30), "last_import_date");
    relation->setValueForKey(demotest::gmt(2026, 3, 31), "last_import_try_date");
    relation->setValueForKey(QByteArray("import settings of the fixture"), "import_settings");
    relation->setRelatedObject("account", accounts.first());
    relation->setRelatedObject("online_provider", bank);
    kvp::ManagedObject* message = context->insertNewObjectForEntityForName("OnlineMessage");
    message->setValueForKey(QStringLiteral("New conditions"), "subject_text");
    message->setValueForKey(QStringLiteral("The bank's message to its customer."), "message_text");
    message->setValueForKey(demotest::gmt(2026, 3, 29), "first_seen_date");
    message->setRelatedObject("online_provider", bank);
    // Nothing of the rows above is in the package until this save. The wait after it lets the
    // background work end before the database is closed.
    if (!handle->saveChanges(nullptr)) return 1;
    handle->waitForCryptAndSyncThread();
  }
  databases.closeDatabaseAtURLWithSavingWithCloudSyncIfAvailable(url, true, false);
  // A database the user made is no demo: it is backed up like any other.
  QFile::remove(
      QDir(url.toLocalFile()).filePath(KvCOpenDemoDatabaseManager::kBackupExclusionFileName));
  // A file of every resource family of its kind (a database with a password keeps its images
  // and attachments encrypted; the bytes are opaque to the synchronisation).
  for (int kind = 0; kind < int(KvDatabaseMergeDelegateProtocol::ResourceKindCount); ++kind) {
    const bool encryptedKind = kind % 2 == 1;
    // Only the half of the kinds that fits the package gets a file: the odd ones with a password,
    // the even ones without.
    if (encryptedKind != encrypted) continue;
    const QString resources = KvCDatabaseManager::resourceFolderURLOfKindForDatabaseURL(
                                  KvDatabaseMergeDelegateProtocol::ResourceKind(kind), url)
                                  .toLocalFile();
    if (resources.isEmpty() || !QDir().mkpath(resources)) return 1;
    QFile file(QDir(resources).filePath(fileOfKind(kind)));
    // Length and fill byte differ by kind, so a file that ends up in the wrong folder shows. Kind
    // 3 gives 7096 bytes of 'd'.
    QByteArray bytes(4096 + kind * 1000, char('a' + kind));
    // The first four bytes carry the seed, so the same kind differs between two fixtures: seed 7
    // starts with "0007". A seed of five digits is not cut but makes the file one byte longer.
    bytes.replace(0, 4, QByteArray::number(seed).rightJustified(4, '0'));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) return 1;
  }
  if (banking && !addBankingFiles(url, seed)) return 1;
  emitEvent(
      {{"event", "fixture"},
       {"database", url.toLocalFile()},
       {"keyFile",
        QFileInfo::exists(KvCOpenDatabaseManager::keyFileURLForDatabaseURL(url).toLocalFile())}});
  return 0;
}

class Peer {
 public:
  // Sets up everything the WLAN manager needs, in the order it depends on: host, pairings,
  // identity, a tidied folder, then the manager itself. The ready event comes last, so a test that
  // waits for it can send commands at once.
  Peer(KvCDatabaseManager& databases, PeerMainGui& gui, const Options& options)
      : m_databases(databases), m_gui(gui), m_host(databases, gui, options), m_raw(options.raw) {
    KvCWLANManager::Setup setup;
    if (options.directory.isEmpty()) {
      setup.directory = [] {
        return kvp::NearbyAvahiDirectory::make(KvCWLANManager::serviceType());
      };
      // Needed only for DNS-SD, where other devices may arrive over any interface. With a
      // directory file the setting keeps its default.
      setup.listenOnAllInterfaces = true;
    } else {
      const QString file = options.directory;
      // The path is captured by value because the manager calls this function later, when the
      // constructor's options may be gone.
      setup.directory = [file] { return std::make_unique<kvp::NearbyLoopbackDirectory>(file, 20); };
    }
    m_pairings = std::make_unique<KvCWLANPairingStore>(&m_host);
    // The manager gets a plain pointer; this object keeps the store. The destructor therefore ends
    // the manager first.
    setup.trust = m_pairings.get();
    setup.identity = KvCWLANPairingStore::loadOrCreateIdentity(
        KvCWLANManager::serviceNameForDeviceNameModel(options.name, m_host.deviceModel()));
    const QString tempSync = QDir(KvCMainAppManager::basisFolderURL().toLocalFile())
                                 .filePath(KvCDatabaseManagerWLAN::kTempSyncFolderName);
    // As the program does at its start: a take-over that ended with the process goes back, and
    // what an ended run left behind goes.
    KvCFileSetReplacement::rollBackInterrupted(
        QDir(tempSync).filePath(KvCFileSetReplacement::kAsideFolderName),
        m_databases.databasesFolderURL().toLocalFile());
    QDir(tempSync).removeRecursively();
    setup.settings.resourceFolder = QDir(tempSync).filePath(QStringLiteral("Received"));
    // Short times, so that a test notices a vanished device within seconds. The silence time is
    // fifteen heartbeats long, so a few late ones on a busy machine do not end a session.
    setup.settings.heartbeatMs = 200;
    setup.settings.silenceMs = 3000;
    setup.reopenDelayMs = 10;
    setup.clockOffsetSeconds = options.clockOffset;
    setup.syncHooks.newDatabaseMergeManager = [this](const QUrl& a, const QUrl& b) {
      return m_factory.newDatabaseMergeManager(a, b);
    };
    setup.syncHooks.createNewMergeDatabaseGuiCtrl = [this] {
      return m_gui.createNewMergeDatabaseGuiCtrl();
    };
    setup.syncHooks.askUserForPasswordWithLocalizedQuestion =
        [this](const QString& question, const QUrl&, std::function<void(const QString&)> answer,
               std::function<void()> cancel) {
          // Keeps both callbacks until the command "password" picks one. There is room for one
          // open question: a further one replaces the pair. These questions come from the merge
          // and are not answered from --password, unlike those that reach PeerMainGui.
          m_passwordAnswer = std::move(answer);
          m_passwordCancel = std::move(cancel);
          emitEvent({{"event", "passwordQuestion"}, {"text", question}, {"merge", true}});
        };
    m_manager = std::make_unique<KvCWLANManager>(&m_host, std::move(setup));
    m_host.manager = m_manager.get();
    // None of these connections names a receiver object, so Qt calls the lambdas directly in the
    // thread that emits the signal. They are made after the manager's constructor, so signals sent
    // during it are not told.
    QObject::connect(m_manager.get(), &KvCWLANManager::devicesChanged, [this] { tellDevices(); });
    QObject::connect(m_manager.get(), &KvCWLANManager::synchronisationStateChanged,
                     [this] { tellState(); });
    QObject::connect(m_manager.get(), &KvCWLANManager::syncRunEnded,
                     [](int outcome, const QString& database) {
                       // The outcome is the index into the names: 0 is cancelled, 1 succeeded, 2
                       // failed. Values outside are clamped, so 5 would be told as failed and not
                       // read beyond the array.
                       static const char* const names[] = {"cancelled", "succeeded", "failed"};
                       emitEvent({{"event", "outcome"},
                                  {"outcome", names[qBound(0, outcome, 2)]},
                                  {"database", database}});
                     });
    emitEvent({{"event", "ready"},
               {"databases", m_databases.databasesFolderURL().toLocalFile()},
               {"tempSync", tempSync}});
  }
  ~Peer() {
    // The manager goes first because it holds plain pointers to the pairing store and the host.
    // Doing it here also ends it before the password callbacks, which are declared after it and
    // would otherwise be destroyed earlier.
    m_manager.reset();
    m_pairings.reset();
  }

  // One command; false to quit.
  bool handle(const QJsonObject& command) {
    // A command without "cmd", or a line that was no JSON object, gives an empty name here and
    // ends in the last branch as an unknown command. Refusals also return true, so only "quit"
    // ends the program.
    const QString cmd = command.value("cmd").toString();
    if (cmd == "quit") return false;
    if (cmd == "sync") {
      const QUrl url = QUrl::fromLocalFile(command.value("database").toString());
      const std::shared_ptr<KvCWLANPeerObject> target =
          peerNamed(command.value("device").toString());
      if (!target) {
        emitEvent({{"event", "refused"}, {"cmd", cmd}, {"reason", "no such device"}});
        return true;
      }
      m_manager->startConnectingToPeerObjectToSyncDatabaseAtURL(target, url);
    } else if (cmd == "press") {
      // The host sends the alert's closed event itself, so only a failed press is told here.
      if (!m_host.press(command.value("alert").toString(), command.value("button").toString()))
        emitEvent({{"event", "refused"}, {"cmd", cmd}});
    } else if (cmd == "answer") {
      // Two things can be missing: the window, before the first merge, and its engine, before the
      // window is shown or after the engine has let go of it. Both are refused in the same way.
      KvCDatabaseMergeEngineInterface* engine = m_gui.window ? m_gui.window->manager : nullptr;
      if (!engine) {
        emitEvent({{"event", "refused"}, {"cmd", cmd}});
        return true;
      }
      engine->questionFinishedWithAnswer(quint64(command.value("code").toInteger()));
    } else if (cmd == "cancelMerge") {
      if (KvCDatabaseMergeEngineInterface* engine = m_gui.window ? m_gui.window->manager : nullptr)
        engine->cancelMerge();
      else
        emitEvent({{"event", "refused"}, {"cmd", cmd}});
    } else if (cmd == "password") {
      // Both callbacks are taken out before either is called. A question can thus be answered once
      // only, and if the answer leads straight to a new question, the pair stored for that one is
      // not wiped afterwards.
      auto answer = std::exchange(m_passwordAnswer, nullptr);
      auto cancel = std::exchange(m_passwordCancel, nullptr);
      if (!answer) {
        emitEvent({{"event", "refused"}, {"cmd", cmd}});
      } else if (command.value("cancel").toBool()) {
        cancel();
      } else {
        QString text = command.value("text").toString();
        answer(text);
        text.fill(QChar(0));
      }
    } else if (cmd == "check") {
      // Opens a package with a password and closes it again: whether it is a working database.
      const QUrl url = QUrl::fromLocalFile(command.value("database").toString());
      // The package may have appeared since the last look at the folder, for example through a
      // synchronisation, so the list is read again before opening.
      m_databases.reloadAvailableDatabases();
      const QString saved = m_gui.password;
      // The GUI gets the tested password as well, so that a question raised while opening is
      // answered with it and not with the device's usual one. The old value is put back right
      // after the opening, whether it worked or not.
      m_gui.password = command.value("password").toString();
      const bool opened = m_databases.openDatabaseAtURLWithPassword(url, m_gui.password);
      m_gui.password = saved;
      if (opened)
        m_databases.closeDatabaseAtURLWithSavingWithCloudSyncIfAvailable(url, false, false);
      emitEvent({{"event", "checked"}, {"database", url.toLocalFile()}, {"ok", opened}});
    } else if (cmd == "edit") {
      // A change as a user makes it: a new account, or the title of the first account by title.
      const QUrl url = QUrl::fromLocalFile(command.value("database").toString());
      bool ok =
          m_databases.openDatabaseAtURLWithPassword(url, command.value("password").toString());
      if (ok) {
        KvCOpenDatabaseManager* handle = m_databases.openDatabaseManagerForURL(url);
        kvp::ManagedObjectContext* context = handle->managedObjectContext();
        auto* user = dynamic_cast<KvCDUser*>(handle->currentUser());
        if (command.contains("renameFirstAccount")) {
          QList<kvp::ManagedObject*> accounts = demotest::objectsOf(context, "Account");
          std::sort(accounts.begin(), accounts.end(), [](auto* x, auto* y) {
            return x->valueForKey("title").toString() < y->valueForKey("title").toString();
          });
          // With no account there is nothing to rename, and the command will report false; a new
          // account asked for in the same command is still added and saved.
          ok = !accounts.isEmpty();
          if (ok)
            accounts.first()->setValueForKey(command.value("renameFirstAccount").toString(),
                                             "title");
        }
        if (command.contains("newAccount")) {
          kvp::ManagedObject* account = context->insertNewObjectForEntityForName("Account");
          account->setValueForKey(command.value("newAccount").toString(), "title");
          account->setRelatedObject("list", user->relatedObject("mainAccountList"));
        }
        // The save stands on the left of && so that it runs even when the renaming has failed. The
        // other way round, a new account would stay unsaved in that case.
        ok = handle->saveChanges(nullptr) && ok;
        handle->waitForCryptAndSyncThread();
        // The user may go on working in it, as in the program's window.
        if (!command.value("keepOpen").toBool())
          m_databases.closeDatabaseAtURLWithSavingWithCloudSyncIfAvailable(url, true, false);
      }
      emitEvent({{"event", "edited"}, {"database", url.toLocalFile()}, {"ok", ok}});
    } else if (cmd == "close") {
      // Closes without saving: the package stays as the last run left it.
      const QUrl url = QUrl::fromLocalFile(command.value("database").toString());
      // A package that is not open is left alone, but the event is sent in either case, so a test
      // can use the command without knowing the state.
      if (m_databases.isDatabaseOpenAtURL(url))
        m_databases.closeDatabaseAtURLWithSavingWithCloudSyncIfAvailable(url, false, false);
      emitEvent({{"event", "closed"}, {"database", url.toLocalFile()}, {"saved", false}});
    } else if (cmd == "raw" || cmd == "rawResource") {
      // A hostile device: any message or file into the data session of the running sync.
      std::shared_ptr<KvCWLANPeerObject> target = peerNamed(command.value("device").toString());
      // Without --raw these commands are refused, so an ordinary test cannot get past the
      // manager's own sequence of messages by mistake.
      if (!m_raw || !target) {
        emitEvent({{"event", "refused"}, {"cmd", cmd}});
        return true;
      }
      KvCWLANManager* manager = m_manager.get();
      if (cmd == "rawResource") {
        const QUrl url = QUrl::fromLocalFile(command.value("path").toString());
        // Sending belongs on the WLAN thread. The peer and the URL are captured by value because
        // this function returns before the call has to have run.
        manager->runOnWLANThread([manager, target, url] {
          manager->sendDataSessionResourceAtURLToPeerObject(url, target);
        });
      } else {
        // The message is built and archived here, on the main thread, so only finished bytes cross
        // over to the WLAN thread.
        const QByteArray data = rawMessage(command).archivedData();
        manager->runOnWLANThread(
            [manager, target, data] { manager->sendDataSessionDataToPeerObject(data, target); });
      }
      // Tells that the message was handed over, not that it arrived: the lambda may still be
      // waiting for its turn.
      emitEvent({{"event", "sent"}, {"cmd", cmd}});
    } else if (cmd == "status") {
      tellState();
    } else if (cmd == "memory") {
      // Only the host's copy of the options changes. It counts from the next time the manager asks
      // for the memory.
      m_host.setMemoryGB(command.value("gb").toDouble());
      emitEvent({{"event", "memory"}});
    } else if (cmd == "list") {
      m_databases.reloadAvailableDatabases();
      QJsonArray list;
      for (const QUrl& url : m_databases.availableDatabases()) list << url.toLocalFile();
      emitEvent({{"event", "databases"}, {"list", list}});
    } else {
      emitEvent({{"event", "refused"}, {"cmd", cmd}, {"reason", "unknown command"}});
    }
    return true;
  }

 private:
  // Finds a device by the "dn" entry of its information, the same text that tellDevices() prints.
  // The first match is taken, and the result is null when none fits or there is no list.
  std::shared_ptr<KvCWLANPeerObject> peerNamed(const QString& name) {
    if (const auto peers = m_manager->availableWLANServices())
      for (const auto& peer : *peers)
        if (peer->informationDict().value("dn").toString() == name) return peer;
    return nullptr;
  }
  // A message as the script spells it: "type", "subtype" and the fields a hostile device would
  // set.
  static KvCWLANMessageObject rawMessage(const QJsonObject& command) {
    // A missing "type" or "subtype" becomes 0. The numbers are passed on without a check of their
    // range, since the point is to send messages the program itself would not form.
    KvCWLANMessageObject message(quint64(command.value("type").toInteger()),
                                 quint64(command.value("subtype").toInteger()));
    const auto strings = [&](const char* key) {
      QStringList list;
      for (const QJsonValue& value : command.value(key).toArray()) list << value.toString();
      return list;
    };
    // Each field is set only if the command has it. A test can therefore tell a missing field from
    // an empty one: leaving out "resourceName" is not the same as giving "".
    if (command.contains("resourceName"))
      message.setResourceName(command.value("resourceName").toString());
    if (command.contains("resourceNames")) message.setResourceNames(strings("resourceNames"));
    if (command.contains("subDirectories")) message.setSubDirectories(strings("subDirectories"));
    if (command.contains("baseDirectoryName"))
      message.setBaseDirectoryName(command.value("baseDirectoryName").toString());
    if (command.contains("databaseFileName"))
      message.setDatabaseFileName(command.value("databaseFileName").toString());
    if (command.contains("fileType"))
      message.setResourceFileType(quint64(command.value("fileType").toInteger()));
    if (command.contains("cryptType"))
      message.setResourceCryptType(quint64(command.value("cryptType").toInteger()));
    if (command.contains("result")) message.setResult(command.value("result").toBool());
    if (command.contains("finishType"))
      message.setSyncFinishType(quint64(command.value("finishType").toInteger()));
    return message;
  }

  void tellDevices() {
    QJsonArray names;
    if (const auto peers = m_manager->availableWLANServices())
      for (const auto& peer : *peers) names << peer->informationDict().value("dn").toString();
    emitEvent({{"event", "devices"}, {"names", names}});
  }
  void tellState() {
    emitEvent({{"event", "state"},
               {"canSynchronize", m_manager->canSynchronize()},
               {"database", m_manager->databaseURLToSynchronize().toLocalFile()},
               {"mergeServer", m_manager->localDeviceIsMergeServer()}});
  }

  KvCDatabaseManager& m_databases;
  PeerMainGui& m_gui;
  PeerHost m_host;
  const bool m_raw;
  // Separate from the factory main() hands to the application manager; it serves the sync hook
  // alone. Declared before the manager, it outlives it.
  PeerFactory m_factory;
  std::unique_ptr<KvCWLANPairingStore> m_pairings;
  std::unique_ptr<KvCWLANManager> m_manager;
  std::function<void(const QString&)> m_passwordAnswer;
  std::function<void()> m_passwordCancel;
};

}  // namespace

int main(int argc, char** argv) {
  // The folders are set before Qt reads any of them.
  QString home;
  // Searched by hand because the parser needs the application object, and that must not exist
  // before the environment is set. The folder has to be the argument right after --home; if the
  // option is repeated, the last one counts.
  for (int i = 1; i + 1 < argc; ++i)
    if (QByteArray(argv[i]) == "--home") home = QString::fromLocal8Bit(argv[i + 1]);
  if (home.isEmpty()) {
    std::cerr << "kv_sync_peer: --home is required\n";
    // A wrong call ends with 2, a start or a fixture that failed with 1.
    return 2;
  }
  setUpHome(home);
  QCoreApplication app(argc, argv);
  QCommandLineParser parser;
  parser.addOptions(
      {{"home", "The device's home folder.", "dir"},
       {"name", "The device's name.", "name"},
       {"directory", "The loopback directory file (DNS-SD without).", "file"},
       {"password", "The password that answers password questions.", "password"},
       {"memory", "Memory in GB, for the merge-server election.", "gb"},
       {"clock-offset", "Seconds added to this device's clock.", "seconds"},
       {"fail-takeover", "Taking over the file (or received package) of this name fails.", "name"},
       {"exit-at-takeover", "The process ends at the take-over of this file.", "name"},
       {"exit-in-resource", "The process ends while a resource of this name arrives in a merge.",
        "name"},
       {"make-fixture", "Makes a database of this name and ends.", "name"},
       {"seed", "The fixture's random seed.", "n"},
       {"banking", "The fixture holds the files of a bank access."},
       {"raw", "Accepts raw messages and files for the data session."}});
  parser.process(app);
  // The options for provoked failures travel as environment variables. They are set before the
  // managers are made, and only when given, so an ordinary run has none of them from here.
  if (parser.isSet("exit-at-takeover"))
    qputenv("KAVARO_TEST_EXIT_AT_TAKEOVER", parser.value("exit-at-takeover").toUtf8());
  if (parser.isSet("exit-in-resource"))
    qputenv("KAVARO_TEST_EXIT_IN_RESOURCE", parser.value("exit-in-resource").toUtf8());
  if (parser.isSet("fail-takeover"))
    qputenv("KAVARO_TEST_FAIL_TAKEOVER", parser.value("fail-takeover").toUtf8());
  kvp::UserDefaults::standardUserDefaults().setBoolForKey(
      true, KvCWLANManagerInterface::wiFiSyncActiveKey());
  // The application's database manager without its own WLAN part: this program runs its own.
  KvCDatabaseManagerWLAN::Configuration configuration;
  // The configuration has to be set before the application manager is made below, as that creates
  // the database manager. Otherwise there could be two WLAN managers in one process: that one and
  // the one in Peer.
  configuration.withWLANManager = false;
  KvCDatabaseManagerWLAN::setConfiguration(configuration);

  // Declared before the application manager, which gets a plain pointer to it, so the GUI also
  // outlives it on the early returns.
  PeerMainGui gui;
  gui.password = parser.value("password");
  auto factory = std::make_shared<PeerFactory>();
  std::unique_ptr<KvCMainAppManager> main = KvCMainAppManager::initWithMainGuiCtrl(&gui, factory);
  if (!main) return 1;
  KvCDatabaseManager* databases = main->theDatabaseManager();

  if (parser.isSet("make-fixture")) {
    // Fixture mode ends here, without an event loop or a WLAN manager. A missing --seed is read as
    // 0, and a missing --password gives a package without one.
    const int status = makeFixture(*databases, parser.value("make-fixture"), gui.password,
                                   parser.value("seed").toUInt(), parser.isSet("banking"));
    databases->closeAllOpenDatabases();
    main.reset();
    return status;
  }

  Options options;
  options.name = parser.value("name");
  options.directory = parser.value("directory");
  // Asked for explicitly because an absent value would be read as 0 and replace the default of 8.
  // For the clock offset, 0 is the default anyway, so it needs no such question.
  if (parser.isSet("memory")) options.memoryGB = parser.value("memory").toDouble();
  options.clockOffset = parser.value("clock-offset").toLongLong();
  options.raw = parser.isSet("raw");
  auto peer = std::make_unique<Peer>(*databases, gui, options);

  // Standard input is read on a thread of its own; each line is handled on the main thread.
  static Peer* running = nullptr;
  // Set before the reading thread starts. It is read and cleared on the main thread only, so it
  // needs no lock.
  running = peer.get();
  // Reading blocks until a line arrives, which would hold up the event loop if it were done on the
  // main thread. Queued calls keep their order, so commands are handled in the order of the lines.
  std::thread reader([] {
    std::string line;
    while (std::getline(std::cin, line)) {
      const QJsonObject command = QJsonDocument::fromJson(QByteArray::fromStdString(line)).object();
      QMetaObject::invokeMethod(
          qApp,
          [command] {
            // The pointer is null once the loop has ended, so a command still in the queue at that
            // time is dropped and does not reach a Peer that is being destroyed.
            if (running && !running->handle(command)) QCoreApplication::quit();
          },
          Qt::QueuedConnection);
    }
    // The end of the input counts as "quit": if the test ends or closes the pipe, the device does
    // not stay behind.
    QMetaObject::invokeMethod(
        qApp, [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
  });
  // Not joined, because after "quit" the thread may still be waiting in getline for a line that
  // never comes, and a join would then hang the process.
  reader.detach();
  const int status = app.exec();
  running = nullptr;
  // The WLAN manager ends here, while the database manager that its host refers to still exists.
  // Only then are the databases closed and the application manager released.
  peer.reset();
  // Sockets handed to deleteLater by the ended sessions go before the process ends.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  // The database manager belongs to the application manager, so this pointer is valid only up to
  // the reset in the next step.
  databases->closeAllOpenDatabases();
  main.reset();
  return status;
}
