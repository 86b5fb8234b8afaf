// A device that speaks the sync protocol by script over a real paired session with a real WLAN
// manager: it runs the handshake by the book and then sends names that point outside the
// packages, or asks for files that lie outside them or behind symbolic links. Nothing outside
// the packages may be read or written: the canary files are watched with inotify (opening or
// reading one is an event, whatever the mount's atime rules) and the tree around the packages
// is compared before and after.
#include "KeyedArchiver.h"
#include "KeyedUnarchiver.h"
#include "KvCDatabaseManagerWLAN.h"
#include "KvCDatabaseMergeEngineInterface.h"
#include "KvCWLANMessageObject.h"
#include "KvCWiFiSyncManager.h"
#include "QtPrinting.h"
#include "SyncTestSupport.h"
#include "UserDefaults.h"
#include "WLANTestHost.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <map>

namespace {

using Message = KvCWLANMessageObject;
using Manager = KvCWiFiSyncManager;
using synctest::WLANDevice;
using synctest::WLANTestHost;

const QString kIdentifier = QStringLiteral("0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9");
const QByteArray kCanaryBytes = "the canary's secret";

// Handshake dictionaries as the devices exchange them.
const QString kType = QStringLiteral("Type");
const QString kRequest = QStringLiteral("rq");
const QString kResponse = QStringLiteral("rp");
const QString kResult = QStringLiteral("Result");

// Which watched files were opened, read, written or moved since the watch began.
class AccessWatch {
 public:
  explicit AccessWatch(const QStringList& files) {
    m_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    for (const QString& file : files) {
      const int wd = inotify_add_watch(
          m_fd, QFile::encodeName(file).constData(),
          IN_OPEN | IN_ACCESS | IN_MODIFY | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF);
      if (wd >= 0) m_files.emplace(wd, file);
    }
  }
  ~AccessWatch() {
    if (m_fd >= 0) ::close(m_fd);
  }
  bool watchesAll(int count) const { return m_fd >= 0 && int(m_files.size()) == count; }
  QStringList touched() {
    QStringList files;
    alignas(inotify_event) char buffer[8192];
    for (ssize_t length; (length = ::read(m_fd, buffer, sizeof buffer)) > 0;)
      for (char* at = buffer; at < buffer + length;) {
        const auto* event = reinterpret_cast<const inotify_event*>(at);
        const auto found = m_files.find(event->wd);
        if (found != m_files.end() && !files.contains(found->second)) files << found->second;
        at += sizeof(inotify_event) + event->len;
      }
    return files;
  }

 private:
  int m_fd = -1;
  std::map<int, QString> m_files;
};

// Every entry below `root` except the packages' insides and the temporary sync folders, with
// its kind, size and modification time.
std::string treeAroundPackages(const QString& root) {
  QStringList tree;
  QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    const QString relative = QDir(root).relativeFilePath(path);
    const QStringList parts = relative.split('/');
    // The scripted device's folder and the temporary sync folders hold no one's files.
    if (parts[0] == "m" || parts.contains("TempSync")) continue;
    if (std::any_of(parts.begin(), parts.end() - 1,
                    [](const QString& part) { return part.endsWith(".kvdb"); }))
      continue;
    const QFileInfo info = it.fileInfo();
    if (info.isSymLink())
      tree << relative + ": link to " + info.symLinkTarget();
    else if (info.isDir())
      tree << relative + ": folder";
    else
      tree << QStringLiteral("%1: %2 bytes, changed %3")
                  .arg(relative)
                  .arg(info.size())
                  .arg(info.lastModified().toMSecsSinceEpoch());
  }
  tree.sort();
  return tree.join('\n').toStdString();
}

QByteArray readAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A device run by the test: the handshake answers come by themselves, everything after it is
// sent by the test; what the other device sends is recorded.
class ScriptedPeer {
 public:
  ScriptedPeer(const QString& name, const QString& directoryFile, const QString& resources)
      : m_name(name), m_identity(*kvp::NearbyIdentity::generate(name)) {
    m_settings.resourceFolder = resources;
    m_settings.heartbeatMs = 200;
    m_settings.silenceMs = 3000;
    m_directory = std::make_unique<kvp::NearbyLoopbackDirectory>(directoryFile, 20);
    // A compatible device of the current protocol.
    const QMap<QString, QString> info{{"kv4av", "Kavaro (4.0)"},
                                      {"si", "Linux 6.1.0"},
                                      {"dn", name},
                                      {"dm", "PC1"},
                                      {"ddmv", "3"},
                                      {"dwsv", "5"}};
    m_advertiser = std::make_unique<kvp::NearbyServiceAdvertiser>(
        kvp::NearbyPeerID(name), info, m_directory.get(), m_identity, &m_trust, m_settings);
    m_browser = std::make_unique<kvp::NearbyServiceBrowser>(
        kvp::NearbyPeerID(name), m_directory.get(), m_identity, &m_trust, m_settings);
    QObject::connect(m_advertiser.get(), &kvp::NearbyServiceAdvertiser::didReceiveInvitation,
                     [this](const kvp::NearbyPeerID&, const QByteArray& context,
                            const kvp::NearbyInvitationHandler& handler) {
                       if (m_session || context != "pd_sess") return handler(false, nullptr);
                       handler(true, makeSession());
                     });
    QObject::connect(
        m_browser.get(), &kvp::NearbyServiceBrowser::foundPeer,
        [this](const kvp::NearbyPeerID& peer, const QMap<QString, QString>&) { m_found << peer; });
    m_advertiser->startAdvertisingPeer();
    m_browser->startBrowsingForPeers();
  }

  // What this device tells in the handshake.
  QString syncIdentifier;
  // Every data-session message received, in order, and every file.
  QList<std::shared_ptr<Message>> messages;
  struct File {
    QString name;
    QByteArray bytes;
  };
  QList<File> files;
  bool inDataSession = false;

  bool connected() const {
    return m_session && m_session->state() == kvp::NearbySession::Connected;
  }

  // Invites the device announced under `name` and runs the handshake as the initiating device.
  bool invite(const QString& name) {
    if (!kvtest::waitUntil([&] {
          return std::any_of(m_found.begin(), m_found.end(),
                             [&](const kvp::NearbyPeerID& p) { return p.displayName() == name; });
        }))
      return false;
    m_initiating = true;
    return m_browser->invitePeerToSessionWithContextTimeout(kvp::NearbyPeerID(name), makeSession(),
                                                            "pd_sess", 15);
  }

  void send(const Message& message) { m_session->sendData(message.archivedData()); }
  // Sends the file at `path` under any name the script likes.
  void sendFile(const QString& path, const QString& name) {
    m_session->sendResource(path, name, [](const QString&) {});
  }
  void disconnect() {
    if (m_session) m_session->disconnectSession();
  }

  // The first message of that type and subtype after those taken before; null after 10 s.
  std::shared_ptr<Message> take(quint64 type, quint64 subtype) {
    std::shared_ptr<Message> found;
    kvtest::waitUntil([&] {
      for (qsizetype i = m_taken; i < messages.size(); ++i)
        if (messages[i]->messageType() == type && messages[i]->messageSubtype() == subtype) {
          found = messages[i];
          m_taken = i + 1;
          return true;
        }
      return false;
    });
    return found;
  }
  // Sends `request` and waits for the response of its subtype.
  std::shared_ptr<Message> ask(const Message& request) {
    send(request);
    return take(Message::kTypeResponse, request.messageSubtype());
  }

 private:
  kvp::NearbySession* makeSession() {
    m_session = std::make_unique<kvp::NearbySession>(kvp::NearbyPeerID(m_name), m_settings);
    QObject::connect(m_session.get(), &kvp::NearbySession::stateChanged, [this](int state) {
      if (state == kvp::NearbySession::Connected && m_initiating)
        sendHandshake({{kType, kRequest}, {kRequest, "cfi"}, {"SyncIdentifier", syncIdentifier}});
    });
    QObject::connect(m_session.get(), &kvp::NearbySession::dataReceived,
                     [this](const QByteArray& data) { received(data); });
    QObject::connect(m_session.get(), &kvp::NearbySession::resourceFinished,
                     [this](const QString& name, const QString& path, const QString&) {
                       files << File{name, readAll(path)};
                       QFile::remove(path);
                     });
    return m_session.get();
  }

  void sendHandshake(const QVariantMap& message) {
    m_session->sendData(kvp::KeyedArchiver::archivedDataWithRootObject(QVariant(message)));
  }

  void received(const QByteArray& data) {
    if (inDataSession) {
      if (auto message = Message::messageFromArchivedData(data, 8 << 20)) messages << message;
      return;
    }
    const QVariantMap message = kvp::KeyedUnarchiver::unarchivedObjectOfClasses(
                                    {"NSDictionary", "NSMutableDictionary", "NSString",
                                     "NSMutableString", "NSNumber", "NSDate"},
                                    data)
                                    .toMap();
    const QString type = message.value(kType).toString();
    const QString name = message.value(type == kRequest ? kRequest : kResponse).toString();
    const QVariantMap system{{"AvailableMemory", QVariant::fromValue<quint64>(1ull << 30)},
                             {"Processors", QVariant::fromValue<quint64>(1)},
                             {"BatteryState", -1.0},
                             {"RunningIos", false}};
    const auto reply = [&](const QString& kind, const QString& what, QVariantMap fields) {
      fields.insert(kType, kind);
      fields.insert(kind, what);
      sendHandshake(fields);
    };
    if (type == kRequest) {
      // The other device initiates: not in the cloud, the same clock, always allowed.
      if (name == "cfi") reply(kResponse, name, {{kResult, false}});
      if (name == "dt") reply(kResponse, name, {{"dtk", QDateTime::currentDateTimeUtc()}});
      if (name == "RequestForSync") reply(kResponse, name, {{kResult, true}});
      if (name == "SystemInformation") {
        QVariantMap fields = system;
        fields.insert(kResult, true);
        inDataSession = true;
        reply(kResponse, name, fields);
      }
      return;
    }
    // This device initiates; the other device's user is asked.
    if (name == "cfi") reply(kRequest, "dt", {});
    if (name == "dt")
      reply(kRequest, "RequestForSync",
            {{"DeviceIdentifier", "UUID-OF-" + m_name},
             {"DeviceName", m_name},
             {"DeviceType", "PC1"}});
    if (name == "RequestForSync")
      reply(kRequest, message.value(kResult).toBool() ? "SystemInformation" : "AskUserForAcception",
            {{"SyncIdentifier", syncIdentifier},
             {"dbns", "Home"},
             {"DeviceName", m_name},
             {"DeviceType", "PC1"}});
    if (name == "AskUserForAcception" && message.value(kResult).toBool()) {
      QVariantMap fields = system;
      fields.insert("SyncIdentifier", syncIdentifier);
      reply(kRequest, "SystemInformation", fields);
    }
    if (name == "SystemInformation" && message.value(kResult).toBool()) inDataSession = true;
  }

  QString m_name;
  kvp::NearbyIdentity m_identity;
  synctest::MemoryTrust m_trust;
  kvp::NearbySettings m_settings;
  std::unique_ptr<kvp::NearbyLoopbackDirectory> m_directory;
  std::unique_ptr<kvp::NearbyServiceAdvertiser> m_advertiser;
  std::unique_ptr<kvp::NearbyServiceBrowser> m_browser;
  std::unique_ptr<kvp::NearbySession> m_session;
  QList<kvp::NearbyPeerID> m_found;
  bool m_initiating = false;
  qsizetype m_taken = 0;
};

Message request(quint64 subtype) { return Message(Message::kTypeRequest, subtype); }

Message getResource(const QString& name, quint64 type, quint64 crypt) {
  Message message = request(Message::kGetResource);
  message.setResourceName(name);
  message.setResourceFileType(type);
  message.setResourceCryptType(crypt);
  return message;
}

Message announcement(quint64 type, quint64 crypt, const QStringList& names) {
  Message message(Message::kTypeNotify, Message::kSendingResources);
  message.setResourceFileType(type);
  message.setResourceCryptType(crypt);
  message.setResourceNames(names);
  return message;
}

class WLANHostilePeerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kvp::UserDefaults::standardUserDefaults().setBoolForKey(true, "WiFiSyncActiveKey");
    kvp::UserDefaults::standardUserDefaults().removeObjectForKey("DevicesWiFiSyncAlwaysAllowed");
    ASSERT_TRUE(root.isValid());
    KvCWLANManager::Setup::SyncHooks hooks;
    // A device that can merge carries a run past the preparation; no merge starts here.
    hooks.newDatabaseMergeManager = [](const QUrl&, const QUrl&) {
      return std::shared_ptr<KvCDatabaseMergeEngineInterface>();
    };
    // The scripted device's files and the discovery file lie in a folder of their own.
    ASSERT_TRUE(QDir().mkpath(path("m")));
    vera = std::make_unique<WLANDevice>("Vera", path("m/directory.json"),
                                        path("v/TempSync/Received"), 0, 20000, hooks);
    peer = std::make_unique<ScriptedPeer>("Mallory", path("m/directory.json"),
                                          path("m/TempSync/Received"));
    ASSERT_TRUE(kvtest::waitUntil([&] { return bool(vera->peerNamed("Mallory")); }));

    // Vera's database, with a key file and one image of each kind.
    package = path("v/Kavaro4/V1 - Home.kvdb");
    ASSERT_TRUE(QDir().mkpath(QDir(package).filePath("Encrypted")));
    ASSERT_TRUE(synctest::writeFile(QDir(package).filePath("store.kvcryptdata"), "Vera's store"));
    ASSERT_TRUE(synctest::writeFile(QDir(package).filePath("Encrypted/temp.kvk"), "Vera's key"));
    ASSERT_TRUE(synctest::writeFile(
        QDir(folder(Message::kResourceContactImages, 1)).filePath("ok.png"), "a contact"));
    // Canaries where "../.." from a resource folder leads, and one in a folder beside them.
    for (const QString& canary : {path("canary"), path("v/canary"), path("v/Kavaro4/canary"),
                                  QDir(package).filePath("canary"), path("outside/secret.png")}) {
      QDir().mkpath(QFileInfo(canary).path());
      ASSERT_TRUE(synctest::writeFile(canary, kCanaryBytes));
      canaries << canary;
    }
    // Links inside the package: images that are links to a canary, and a whole image folder
    // that is a link to the folder beside the package.
    for (const int crypt : {1, 2})
      ASSERT_TRUE(
          QFile::link(path("canary"),
                      QDir(folder(Message::kResourceContactImages, crypt)).filePath("link.png")));
    const QString accounts = folder(Message::kResourceAccountImages, 1);
    ASSERT_TRUE(QDir(accounts).removeRecursively());
    ASSERT_TRUE(QFile::link(path("outside"), accounts));
    database = vera->addDatabase(package, kIdentifier, false);
    KvCDatabaseManagerWLAN::createSyncMetadataFileForDatabaseAtURL(database, nullptr);
    before = treeAroundPackages(root.path());
    packageBefore = filesOf(package);
  }

  QString path(const QString& relative) const { return root.filePath(relative); }
  QString folder(quint64 type, int crypt) const {
    return Manager::resourceFolderURLForDatabaseAtURL(QUrl::fromLocalFile(package), type,
                                                      quint64(crypt), true)
        .toLocalFile();
  }
  // Relative path and SHA-256 of every file of a package (links as links).
  static QMap<QString, QByteArray> filesOf(const QString& package) {
    QMap<QString, QByteArray> files;
    QDirIterator it(package, QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QString file = it.next();
      files.insert(QDir(package).relativeFilePath(file),
                   it.fileInfo().isSymLink()
                       ? it.fileInfo().symLinkTarget().toUtf8()
                       : QCryptographicHash::hash(readAll(file), QCryptographicHash::Sha256));
    }
    return files;
  }
  // Nothing around the packages changed but new packages in Vera's databases folder.
  void expectNothingOutsideThePackagesTouched(AccessWatch& watch) {
    EXPECT_EQ(watch.touched(), QStringList());
    EXPECT_EQ(treeAroundPackages(root.path()), before);
    for (const QString& canary : canaries) EXPECT_EQ(readAll(canary), kCanaryBytes);
    for (const File& file : peer->files)
      EXPECT_FALSE(file.bytes.contains(kCanaryBytes)) << file.name.toStdString();
  }
  // Sends `requests` and then one for Vera's own image: requests are answered in order, so once
  // the image came every answer before it is in. The names Vera refused, in order.
  QStringList refusedNames(const QList<Message>& requests) {
    for (const Message& message : requests) peer->send(message);
    peer->send(getResource("ok.png", Message::kResourceContactImages, 1));
    EXPECT_TRUE(kvtest::waitUntil([&] {
      return std::any_of(peer->files.begin(), peer->files.end(),
                         [](const File& file) { return file.name == "ok.png"; });
    }));
    QStringList refused;
    for (const auto& message : peer->messages)
      if (message->messageType() == Message::kTypeResponse &&
          message->messageSubtype() == Message::kGetResource && message->result() == false)
        refused << message->resourceName();
    return refused;
  }
  using File = ScriptedPeer::File;

  QTemporaryDir root;
  std::unique_ptr<WLANDevice> vera;
  std::unique_ptr<ScriptedPeer> peer;
  QString package;
  QUrl database;
  QStringList canaries;
  std::string before;
  QMap<QString, QByteArray> packageBefore;
};

TEST_F(WLANHostilePeerTest, AskedForFilesOutsideItsPackageVeraSendsNothingButItsOwnFiles) {
  AccessWatch watch(canaries);
  ASSERT_TRUE(watch.watchesAll(canaries.size()));
  // Vera starts a sync with the scripted device, which answers the handshake.
  vera->manager->startConnectingToPeerObjectToSyncDatabaseAtURL(vera->peerNamed("Mallory"),
                                                                database);
  ASSERT_TRUE(peer->take(Message::kTypeRequest, Message::kPrepareForSync)) << vera->host.seen();
  Message prepared(Message::kTypeResponse, Message::kFinishedPreparingForSync);
  prepared.setResult(true);
  peer->send(prepared);
  ASSERT_TRUE(peer->take(Message::kTypeRequest, Message::kCheckForSyncedIdentifier));

  // Requests that lead out of the package, or through a link, are refused by name.
  struct Request {
    QString name;
    quint64 type;
    quint64 crypt;
  } const hostile[] = {
      {"../../canary", Message::kResourceContactImages, 1},
      {"../../canary", Message::kResourceContactImages, 2},
      {"../../../canary", Message::kResourceMediaObjects, 2},
      {"../canary", Message::kResourceCategoryImages, 1},
      {"..", Message::kResourceContactImages, 1},
      {"Encrypted/temp.kvk", Message::kResourceContactImages, 1},
      {"/etc/hostname", Message::kResourceContactImages, 2},
      {"link.png", Message::kResourceContactImages, 1},
      {"link.png", Message::kResourceContactImages, 2},
      {"secret.png", Message::kResourceAccountImages, 1},
      {"canary", Message::kResourceBankParameterData, 2},
      {"canary", 99, 0},
      // Cut at the NUL by the file system's interface, this would name Vera's image.
      {QString::fromUtf8("ok.png\0.x", 9), Message::kResourceContactImages, 1},
  };
  QList<Message> requests;
  QStringList names;
  for (const Request& r : hostile) {
    requests << getResource(r.name, r.type, r.crypt);
    names << r.name;
  }
  EXPECT_EQ(refusedNames(requests), names);
  // Only its own image was sent, announced first.
  const auto announced = peer->take(Message::kTypeNotify, Message::kSendingResources);
  ASSERT_TRUE(announced);
  EXPECT_EQ(announced->resourceNames(), QStringList{"ok.png"});
  ASSERT_EQ(peer->files.size(), 1);
  EXPECT_EQ(peer->files[0].bytes, "a contact");

  // The scripted device holds no copy: Vera sends the whole package, links left out.
  Message noCopy(Message::kTypeResponse, Message::kCheckForSyncedIdentifier);
  noCopy.setResult(false);
  noCopy.setDeviceModelString("PC1");
  noCopy.setDeviceNameString("Mallory");
  peer->send(noCopy);
  ASSERT_TRUE(peer->take(Message::kTypeRequest, Message::kCreateBaseDirectory));
  Message created(Message::kTypeResponse, Message::kCreateBaseDirectory);
  created.setResult(true);
  created.setDatabaseID("M1");
  peer->send(created);
  const auto folders = peer->take(Message::kTypeRequest, Message::kCreateSubDirectories);
  ASSERT_TRUE(folders);
  const QString linkedFolder =
      "/" + QDir(package).relativeFilePath(folder(Message::kResourceAccountImages, 1));
  EXPECT_FALSE(folders->subDirectories().value_or(QStringList()).contains(linkedFolder));
  EXPECT_TRUE(folders->subDirectories().value_or(QStringList()).contains("/Encrypted"));
  Message made(Message::kTypeResponse, Message::kCreateSubDirectories);
  made.setResult(true);
  peer->send(made);
  ASSERT_TRUE(peer->take(Message::kTypeRequest, Message::kFinishWiFiSync)) << vera->host.seen();
  QStringList sent;
  for (const File& file : peer->files) sent << file.name;
  sent.sort();
  EXPECT_EQ(sent, QStringList({"ok.png", "ok.png", "store.kvcryptdata", "syncMetadata.kvmetadata",
                               "temp.kvk"}));
  peer->disconnect();
  ASSERT_TRUE(kvtest::waitUntil([&] { return vera->manager->canSynchronize(); }));
  expectNothingOutsideThePackagesTouched(watch);
  // Only the sync metadata of Vera's package changed (it records the new copy).
  QMap<QString, QByteArray> after = filesOf(package);
  after.remove("syncMetadata.kvmetadata");
  packageBefore.remove("syncMetadata.kvmetadata");
  EXPECT_EQ(after, packageBefore);
}

TEST_F(WLANHostilePeerTest, NamesFromThePeerMakeAndPlaceNothingOutsideTheNewPackage) {
  AccessWatch watch(canaries);
  ASSERT_TRUE(watch.watchesAll(canaries.size()));
  peer->syncIdentifier = "11111111-2222-3333-4444-555555555555";
  ASSERT_TRUE(peer->invite("Vera (MacBook Pro)"));
  ASSERT_TRUE(kvtest::waitUntil(
      [&] { return vera->host.alertTitled("_WLAN_DATABASE_SYNC_ALLOW_TITLE") != nullptr; }));
  WLANTestHost::press(vera->host.alertTitled("_WLAN_DATABASE_SYNC_ALLOW_TITLE"),
                      "_WLAN_ALLOW_SYNC_TITLE");
  ASSERT_TRUE(kvtest::waitUntil([&] { return peer->inDataSession; }));
  peer->send(request(Message::kPrepareForSync));
  ASSERT_TRUE(peer->take(Message::kTypeResponse, Message::kFinishedPreparingForSync));
  Message check = request(Message::kCheckForSyncedIdentifier);
  check.setDatabaseID("M1");
  check.setDatabaseFileName("M1 - Home");
  check.setLANSyncIdentifier(peer->syncIdentifier);
  check.setDeviceModelString("PC1");
  check.setDeviceNameString("Mallory");
  const auto decided = peer->ask(check);
  ASSERT_TRUE(decided);
  ASSERT_EQ(decided->result(), false);

  // Package names that are no single name make nothing.
  for (const char* name : {"../../escape.kvdb", "../escape", "a/b - Home.kvdb", "..", ""}) {
    Message base = request(Message::kCreateBaseDirectory);
    base.setBaseDirectoryName(name);
    const auto answer = peer->ask(base);
    ASSERT_TRUE(answer) << name;
    EXPECT_EQ(answer->result(), false) << name;
  }
  Message base = request(Message::kCreateBaseDirectory);
  base.setBaseDirectoryName("M1 - Home.kvdb");
  const auto baseMade = peer->ask(base);
  ASSERT_TRUE(baseMade);
  ASSERT_EQ(baseMade->result(), true);
  // Folder lists are checked name by name: the good entries are made, the others not.
  Message folders = request(Message::kCreateSubDirectories);
  folders.setSubDirectories(QStringList{"/../../x", "/a/../../../b", "../y", "/Encrypted/../..",
                                        "/Encrypted/ContactImages", "/ok/deeper"});
  const auto foldersMade = peer->ask(folders);
  ASSERT_TRUE(foldersMade);
  EXPECT_EQ(foldersMade->result(), true);

  // Announcements naming paths are refused as a whole, and files sent under such names are not
  // placed; a plain announcement afterwards works and is acknowledged once its file arrived.
  const QString evil = path("m/evil.png");
  ASSERT_TRUE(synctest::writeFile(evil, "evil"));
  struct Hostile {
    quint64 type;
    QStringList names;
  } const hostile[] = {
      {Message::kResourceContactImages, {"../../evil.png"}},
      {Message::kResourceMediaObjects, {"good.png", "../../../../evil.png"}},
      {Message::kResourceCategoryImages, {"a/evil.png"}},
      {Message::kResourceAccountImages, {".."}},
  };
  for (const Hostile& h : hostile) {
    peer->send(announcement(h.type, 2, h.names));
    for (const QString& name : h.names) peer->sendFile(evil, name);
  }
  peer->send(announcement(Message::kResourceStoreFile, 0, {"store.kvcryptdata"}));
  peer->sendFile(evil, "store.kvcryptdata");
  const auto receipt = peer->take(Message::kTypeNotify, Message::kSendingResources);
  ASSERT_TRUE(receipt);
  EXPECT_EQ(receipt->resourceFileType(), Message::kResourceStoreFile);
  EXPECT_FALSE(receipt->resourceNames());

  // The run ends; Vera keeps the new package with what was placed inside it.
  peer->send(request(Message::kFinishWiFiSync));
  const QDir databases(path("v/Kavaro4"));
  ASSERT_TRUE(kvtest::waitUntil([&] {
    return databases.entryList({"*.kvdb"}, QDir::Dirs).size() == 2;
  })) << vera->host.seen();
  peer->disconnect();
  ASSERT_TRUE(kvtest::waitUntil([&] { return vera->manager->canSynchronize(); }));
  QString copy;
  for (const QString& name : databases.entryList({"*.kvdb"}, QDir::Dirs))
    if (name.endsWith(" - Home.kvdb") && !name.startsWith("V1 - ")) copy = databases.filePath(name);
  ASSERT_FALSE(copy.isEmpty());
  QStringList inside;
  QDirIterator it(copy, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) inside << QDir(copy).relativeFilePath(it.next());
  inside.sort();
  EXPECT_EQ(inside, QStringList({"Encrypted", "Encrypted/ContactImages", "ok", "ok/deeper",
                                 "store.kvcryptdata"}));
  // New packages aside, nothing around the packages changed; nothing is left in "TempSync".
  QDir(copy).removeRecursively();
  expectNothingOutsideThePackagesTouched(watch);
  EXPECT_EQ(filesOf(package), packageBefore);
  EXPECT_EQ(QDir(path("v/TempSync")).entryList({"*.kvdb"}, QDir::Dirs), QStringList());
}

TEST_F(WLANHostilePeerTest, APeerClaimingVerasDatabaseGetsNoFolderOutsideAndNoForeignFile) {
  AccessWatch watch(canaries);
  ASSERT_TRUE(watch.watchesAll(canaries.size()));
  peer->syncIdentifier = kIdentifier;
  ASSERT_TRUE(peer->invite("Vera (MacBook Pro)"));
  ASSERT_TRUE(kvtest::waitUntil(
      [&] { return vera->host.alertTitled("_WLAN_DATABASE_SYNC_ALLOW_TITLE") != nullptr; }));
  WLANTestHost::press(vera->host.alertTitled("_WLAN_DATABASE_SYNC_ALLOW_TITLE"),
                      "_WLAN_ALLOW_SYNC_TITLE");
  ASSERT_TRUE(kvtest::waitUntil([&] { return peer->inDataSession; }));
  peer->send(request(Message::kPrepareForSync));
  ASSERT_TRUE(peer->take(Message::kTypeResponse, Message::kFinishedPreparingForSync));
  // Vera holds the database: a merge sync, whose copy of the peer's package would be made
  // under the name the peer gives.
  Message check = request(Message::kCheckForSyncedIdentifier);
  check.setDatabaseID("M1");
  check.setDatabaseFileName("../../escape");
  check.setLANSyncIdentifier(kIdentifier);
  check.setDeviceModelString("PC1");
  check.setDeviceNameString("Mallory");
  const auto decided = peer->ask(check);
  ASSERT_TRUE(decided);
  EXPECT_EQ(decided->result(), true);
  EXPECT_EQ(refusedNames({getResource("../../canary", Message::kResourceContactImages, 1),
                          getResource("link.png", Message::kResourceContactImages, 2)}),
            QStringList({"../../canary", "link.png"}));
  EXPECT_EQ(peer->files.size(), 1);
  // Vera merges: it asks for the peer's store, which finds no place to go.
  Message server = request(Message::kIsMergeServer);
  server.setResult(true);
  peer->send(server);
  const auto wanted = peer->take(Message::kTypeRequest, Message::kGetResource);
  ASSERT_TRUE(wanted);
  EXPECT_EQ(wanted->resourceName(), "store.kvcryptdata");
  const QString store = path("m/store.kvcryptdata");
  ASSERT_TRUE(synctest::writeFile(store, "Mallory's store"));
  peer->send(announcement(Message::kResourceStoreFile, 2, {"store.kvcryptdata"}));
  peer->sendFile(store, "store.kvcryptdata");
  ASSERT_TRUE(peer->take(Message::kTypeNotify, Message::kSendingResources));
  peer->disconnect();
  ASSERT_TRUE(kvtest::waitUntil([&] { return vera->manager->canSynchronize(); }));
  expectNothingOutsideThePackagesTouched(watch);
  EXPECT_EQ(filesOf(package), packageBefore);
  EXPECT_FALSE(QFileInfo::exists(path("escape")));
  EXPECT_FALSE(QFileInfo::exists(path("v/escape")));
}

}  // namespace
