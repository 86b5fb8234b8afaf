/*
 * Runs two sync managers against each other in one process and checks what they send, which
 * outcomes they report and what ends up on disk. Side 0 is A and side 1 is B; a shared Link holds
 * the event queue, the failures to inject and a record of the traffic, and a FakeTransport per
 * side feeds it. A test prepares packages in a temporary folder, makes a call on a manager, then
 * calls pump() to run queued events until the exchange falls silent. The fixtures build on one
 * another: plain file transfer, a complete initial sync, then a merge sync whose engine is a
 * script supplied by the test.
 */
#include "KvCDatabaseManagerWLAN.h"
#include "KvCDatabaseMergeEngineInterface.h"
#include "KvCWLANMessageObject.h"
#include "KvCWLANPeerObject.h"
#include "KvCWiFiSyncManager.h"
#include "KvDatabaseMergeGuiCtrlProtocol.h"
#include "SyncTestSupport.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QMap>
#include <QtCore/QHash>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QProcess>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

#include <deque>
#include <functional>

// Two sync managers joined by an in-process link: messages and files travel as queued events,
// the way the session delivers them, so that a reply never runs inside the sending call.
namespace {

using Message = KvCWLANMessageObject;
using Manager = KvCWiFiSyncManager;

// Record of one outgoing item, taken at the moment of sending. For a file just resource and name
// are filled in; the remaining fields describe a message.
struct Sent {
  bool resource = false;
  quint64 type = 0;
  quint64 subtype = 0;
  QString name;  // resource name, or the message's resourceName
  // The optionals keep "not in the message" apart from an empty list, false or zero. A receipt,
  // for instance, is expected to have no names at all, which an empty list would not satisfy.
  std::optional<QStringList> names;
  std::optional<bool> result;
  std::optional<quint64> finishType;
};

struct Link;

// One side's connection to the outside. It points back to the Link with a raw pointer, because the
// Link owns the managers and they own their transports. The Link therefore has to stay at the same
// address for as long as its managers live: assign to it in place or keep it on the heap, but do
// not move it after the transports were made.
class FakeTransport : public Manager::Transport {
 public:
  FakeTransport(Link* link, int side, QString tempSync)
      : m_link(link), m_side(side), m_tempSync(std::move(tempSync)) {}
  void sendData(const QByteArray& data) override;
  void sendResourceAtURL(const QUrl& url) override;
  void reportOutcome(Manager::Outcome outcome, const QString& name, bool alert) override;
  void reportOutcomeWithFailureText(Manager::Outcome outcome, const QString& name, bool alert,
                                    const QString& failureText) override;
  QString tempSyncFolderPath() const override { return m_tempSync; }
  QString localDeviceName() const override { return m_side == 0 ? "Desk" : "Laptop"; }
  QString localDeviceModel() const override { return m_side == 0 ? "PC1" : "PC2"; }
  void onMainThread(std::function<void()> work) override;
  QUrl databaseURLForDatabaseSyncedWithIdentifier(const QString& identifier) override;
  bool localDeviceIsMergeServer() const override;
  std::shared_ptr<KvCDatabaseMergeEngineInterface> newDatabaseMergeManager(const QUrl& a,
                                                                           const QUrl& b) override;
  bool failsToTakeOver(const QString& name) const override;
  void askUserForPasswordWithLocalizedQuestion(const QString& question, const QUrl& databaseURL,
                                               const std::function<void(const QString&)>& answer,
                                               const std::function<void()>& cancel) override;
  std::shared_ptr<KvDatabaseMergeGuiCtrlProtocol> createNewMergeDatabaseGuiCtrl() override;

 private:
  Link* m_link;
  int m_side;
  QString m_tempSync;
};

// State shared by both sides. The arrays are indexed by side, 0 for A and 1 for B. Tests set the
// failure lists, windows and typed password before the events that read them, and look at the
// records after pumping.
struct Link {
  // First in, first out, so messages and files arrive in the order in which they were sent, across
  // both sides.
  std::deque<std::function<void()>> events;
  std::shared_ptr<Manager> managers[2];
  QList<Sent> sent[2];
  QList<Manager::Outcome> outcomes[2];
  QStringList failureTexts[2];  // what each side's alert says of a failure
  // The sender is told of an error and the receiver gets nothing. With droppedFiles the receiver
  // gets nothing either, but the sender is told that all went well, so the loss can be noticed on
  // the receiving side alone.
  QStringList failingSends;     // names whose sending fails
  QStringList droppedFiles;     // names reported sent that never arrive
  // Numbers the arrival folders. Both sides count on the same number, and a new Link starts again
  // from zero.
  int received = 0;
  QString receivedRoot[2];
  QHash<QString, QUrl> synced[2];  // packages by sync identifier
  bool mergeServer[2] = {false, false};
  // Left empty, it makes newDatabaseMergeManager() return null, which stands for a device that
  // cannot merge.
  std::function<std::shared_ptr<KvCDatabaseMergeEngineInterface>(const QUrl&, const QUrl&)> engines;
  QStringList failingTakeOvers[2];
  QStringList passwordQuestions[2];
  QString typedPassword;  // empty: the user cancels
  std::shared_ptr<KvDatabaseMergeGuiCtrlProtocol> windows[2];

  void post(std::function<void()> work) { events.push_back(std::move(work)); }
  // Runs events until none is left, including those that the running events add. The event is
  // moved out and popped before it runs, because it may itself append to the deque. The guard ends
  // the loop after 100000 events, so two managers that keep answering one another cannot hang the
  // test; what is left then stays in the queue.
  void pump() {
    for (int guard = 0; !events.empty() && guard < 100000; ++guard) {
      auto work = std::move(events.front());
      events.pop_front();
      work();
    }
  }
  // Messages of one side without its files, in sending order. Used where a test counts receipts or
  // requests.
  QList<Sent> messages(int side) const {
    QList<Sent> result;
    for (const Sent& s : sent[side])
      if (!s.resource) result << s;
    return result;
  }
};

// Decodes the bytes first and records the decoded message, so the tests see what the peer would
// read from the archive, not the sender's own object. If decoding fails, the assertion leaves this
// function and nothing is recorded or delivered.
void FakeTransport::sendData(const QByteArray& data) {
  const auto message = Message::messageFromArchivedData(data, 1 << 20);
  ASSERT_TRUE(message);
  Sent s;
  s.type = message->messageType();
  s.subtype = message->messageSubtype();
  s.name = message->resourceName();
  s.names = message->resourceNames();
  s.result = message->result();
  s.finishType = message->syncFinishType();
  m_link->sent[m_side] << s;
  Link* link = m_link;
  const int other = 1 - m_side;
  // The event captures the link and the side number, not this, and looks the manager up when it
  // runs. A manager that is gone by then is skipped. The receiver gets its own peer object as the
  // sender, since each manager was built with the object that stands for the other side.
  m_link->post([link, other, message] {
    if (auto manager = link->managers[other])
      manager->wlanManagerDidReceiveMessageFromPeerObject(nullptr, message, manager->peerObject());
  });
}

// The sending is recorded at once, but the file is copied when the event runs. A test that changes
// or removes the source between the call and pump() affects what arrives.
void FakeTransport::sendResourceAtURL(const QUrl& url) {
  const QString name = QFileInfo(url.toLocalFile()).fileName();
  Sent s;
  s.resource = true;
  s.name = name;
  m_link->sent[m_side] << s;
  Link* link = m_link;
  const int side = m_side;
  const QString source = url.toLocalFile();
  m_link->post([link, side, source, name] {
    // Three cases: a failing name skips the arrival and reports "lost" to the sender, a dropped
    // name skips the arrival and reports success, and other names arrive first and are then
    // reported sent. A name in both lists counts as failing.
    const bool fail = link->failingSends.contains(name);
    if (!fail && !link->droppedFiles.contains(name)) {
      auto receiver = link->managers[1 - side];
      // The session keeps each arrival in a fresh folder of its own.
      const QString folder =
          QDir(link->receivedRoot[1 - side]).filePath(QString::number(++link->received));
      // A fresh folder matters because QFile::copy() does not overwrite: a second file of the same
      // name in one folder would leave the first in place. The result of the copy is not checked,
      // so the receiver is told of an arrival even when the source has vanished.
      QDir().mkpath(folder);
      const QString target = QDir(folder).filePath(name);
      QFile::copy(source, target);
      if (receiver)
        receiver->wlanManagerDidFinishReceivingResourceAtURLWithResourceNameFromPeer(
            nullptr, QUrl::fromLocalFile(target), name, receiver->peerObject());
    }
    // The sender hears of the result after the receiver has handled the file, in the same event.
    // Whatever the receiver sends in response is therefore queued ahead of what the sender sends
    // next. A null string means that there was no error.
    if (auto sender = link->managers[side])
      sender->wlanManagerDidFinishSendingResourceFileWithNameError(
          nullptr, name, fail ? QStringLiteral("lost") : QString());
  });
}

// Appends instead of overwriting, so that a run which reports twice shows up as a list of two. The
// name and the alert flag are not kept.
void FakeTransport::reportOutcome(Manager::Outcome outcome, const QString&, bool) {
  m_link->outcomes[m_side] << outcome;
}

// Keeps the text when there is one, then goes through reportOutcome() so that the outcome is
// recorded once whichever of the two calls the manager uses.
void FakeTransport::reportOutcomeWithFailureText(Manager::Outcome outcome, const QString& name,
                                                 bool alert, const QString& failureText) {
  if (!failureText.isEmpty()) m_link->failureTexts[m_side] << failureText;
  reportOutcome(outcome, name, alert);
}

// There is one thread here, so "main thread" means a later event. The work does not run before
// pump() reaches it, just as with messages and files.
void FakeTransport::onMainThread(std::function<void()> work) { m_link->post(std::move(work)); }

// An unknown identifier gives an empty URL. With nothing registered for B the run is an initial
// sync; registering B's copy under the shared identifier turns the next run into a merge sync.
QUrl FakeTransport::databaseURLForDatabaseSyncedWithIdentifier(const QString& identifier) {
  return m_link->synced[m_side].value(identifier);
}

bool FakeTransport::localDeviceIsMergeServer() const { return m_link->mergeServer[m_side]; }

std::shared_ptr<KvCDatabaseMergeEngineInterface> FakeTransport::newDatabaseMergeManager(
    const QUrl& a, const QUrl& b) {
  return m_link->engines ? m_link->engines(a, b) : nullptr;
}

// Lets a test make one named file fail while a device replaces its own files with the merged ones.
bool FakeTransport::failsToTakeOver(const QString& name) const {
  return m_link->failingTakeOvers[m_side].contains(name);
}

// The typed text is read when the question is put, so changing typedPassword later affects just
// the following questions. The reply comes as a later event and is exactly one of the two
// callbacks: cancel for an empty text, answer otherwise.
void FakeTransport::askUserForPasswordWithLocalizedQuestion(
    const QString& question, const QUrl&, const std::function<void(const QString&)>& answer,
    const std::function<void()>& cancel) {
  m_link->passwordQuestions[m_side] << question;
  const QString typed = m_link->typedPassword;
  m_link->post([answer, cancel, typed] { typed.isEmpty() ? cancel() : answer(typed); });
}

// Null unless the test has placed a window for this side.
std::shared_ptr<KvDatabaseMergeGuiCtrlProtocol> FakeTransport::createNewMergeDatabaseGuiCtrl() {
  return m_link->windows[m_side];
}

// A file that cannot be opened gives an empty array, which differs from the 32-byte digest of an
// empty file.
QByteArray sha(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

// A missing file and an empty one both read as empty. Where the difference matters, check with
// QFileInfo::exists() or sha().
QByteArray readAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Gives A a local package with a store file, and B an empty temporary package as if a database of
// A's were already on its way. No sync run is started; the tests call single steps of the managers
// directly.
class WiFiSyncFilesTest : public ::testing::Test {
 protected:
  // Also called directly by a test that starts over several times, so it must work on a reset link
  // and an empty root, and must give the same paths again.
  void SetUp() override {
    ASSERT_TRUE(root.isValid());
    for (int side = 0; side < 2; ++side) {
      const QString tempSync = root.filePath(side == 0 ? "a/TempSync" : "b/TempSync");
      // The peer object names the other device: A's manager talks to "peer-b" and B's to "peer-a".
      link.managers[side] = std::make_shared<Manager>(
          std::make_shared<KvCWLANPeerObject>(side == 0 ? QStringLiteral("peer-b")
                                                        : QStringLiteral("peer-a")),
          std::make_unique<FakeTransport>(&link, side, tempSync));
      link.receivedRoot[side] = QDir(tempSync).filePath("Received");
    }
    package = root.filePath("a/Kavaro4/ID1 - Home.kvdb");
    ASSERT_TRUE(QDir().mkpath(package));
    ASSERT_TRUE(synctest::writeFile(QDir(package).filePath("store.kvcryptdata"), "store"));
    a()->setLocalDatabaseURL(QUrl::fromLocalFile(package));
    // Without a temporary package B would have nowhere to place received files. The ID differs
    // from A's "ID1", so the two packages cannot be confused by name.
    ASSERT_TRUE(b()->createTempDatabaseDirectoryForDatabaseFileName("ID9 - Home"));
  }
  Manager* a() { return link.managers[0].get(); }
  Manager* b() { return link.managers[1].get(); }
  QString folderOf(const QString& pkg, quint64 type, quint64 crypt) {
    return Manager::resourceFolderURLForDatabaseAtURL(QUrl::fromLocalFile(pkg), type, crypt, true)
        .toLocalFile();
  }
  // Creates the folder if needed and returns the full path. It uses EXPECT because the ASSERT
  // macros return without a value and so cannot be used in a function that returns one.
  QString addFile(const QString& folder, const QString& name, const QByteArray& bytes) {
    QDir().mkpath(folder);
    const QString path = QDir(folder).filePath(name);
    EXPECT_TRUE(synctest::writeFile(path, bytes));
    return path;
  }
  QString bPackage() { return b()->tempDatabaseURL().toLocalFile(); }

  // Declared before link, so it is destroyed after it: the managers go while their folders still
  // exist.
  QTemporaryDir root;
  Link link;
  QString package;
};

// Queues two batches of different kinds, three plain contact images and one encrypted media file.
// A batch's announcement lists its names and goes out ahead of its files, and the second batch
// must wait until the first has been sent completely.
TEST_F(WiFiSyncFilesTest, BatchesAreAnnouncedOneAfterTheOtherAndEachGetsOneReceipt) {
  const QString contacts = folderOf(package, Message::kResourceContactImages, Message::kCryptPlain);
  QList<QUrl> first;
  for (const char* name : {"c1.png", "c2.png", "c3.png"})
    first << QUrl::fromLocalFile(addFile(contacts, name, QByteArray("contact ") + name));
  const QString media = folderOf(package, Message::kResourceMediaObjects, Message::kCryptEncrypted);
  const QUrl second = QUrl::fromLocalFile(addFile(media, "doc.pdf", "pdf"));
  a()->addResourceInformationToSendingQueue(
      Manager::resourcesInformationDictionaryForFileTypeCryptTypeLocations(
          Message::kResourceContactImages, Message::kCryptPlain, first));
  a()->addResourceInformationToSendingQueue(
      Manager::resourcesInformationDictionaryForFileTypeCryptTypeLocations(
          Message::kResourceMediaObjects, Message::kCryptEncrypted, {second}));
  // Starts the chain. After that, each report that a file was sent makes the manager send the next
  // one, so this is called once for both batches.
  a()->sendNextResourceFromQueue();
  // Only the first announcement and the first file go out before anything is reported sent.
  ASSERT_EQ(link.sent[0].size(), 2);
  EXPECT_FALSE(link.sent[0][0].resource);
  EXPECT_EQ(link.sent[0][0].names, QStringList({"c1.png", "c2.png", "c3.png"}));
  EXPECT_EQ(link.sent[0][1].name, "c1.png");
  link.pump();

  // Flattens A's traffic into one list of words so that the order of announcements and files can
  // be compared in a single step: 1 announcement, 3 files, 1 announcement, 1 file.
  QStringList order;
  for (const Sent& s : link.sent[0])
    order << (s.resource ? s.name
                         : QStringLiteral("announce:") + s.names.value_or(QStringList()).join(','));
  EXPECT_EQ(order, QStringList({"announce:c1.png,c2.png,c3.png", "c1.png", "c2.png", "c3.png",
                                "announce:doc.pdf", "doc.pdf"}));
  // One receipt per announcement, without names, carrying the batch's kind.
  const QList<Sent> receipts = link.messages(1);
  ASSERT_EQ(receipts.size(), 2);
  EXPECT_EQ(receipts[0].type, Message::kTypeNotify);
  EXPECT_EQ(receipts[0].subtype, Message::kSendingResources);
  EXPECT_FALSE(receipts[0].names.has_value());
  // B drops an awaited batch once its names have arrived. Two receipts and an empty queue together
  // show that neither batch was left half open.
  EXPECT_EQ(b()->awaitingQueueCount(), 0);
  EXPECT_FALSE(a()->isSendingResource());

  const QString bContacts =
      folderOf(bPackage(), Message::kResourceContactImages, Message::kCryptPlain);
  for (const char* name : {"c1.png", "c2.png", "c3.png"})
    EXPECT_EQ(readAll(QDir(bContacts).filePath(name)), QByteArray("contact ") + name);
  EXPECT_EQ(
      readAll(QDir(folderOf(bPackage(), Message::kResourceMediaObjects, Message::kCryptEncrypted))
                  .filePath("doc.pdf")),
      "pdf");
  // Moving files does not end a run, so neither side has reported an outcome.
  EXPECT_TRUE(link.outcomes[0].isEmpty());
  EXPECT_TRUE(link.outcomes[1].isEmpty());
}

// B already has same.png with other contents. The incoming file is not put in its place, yet it
// counts as arrived: the batch is completed, the receipt is sent and the queue is empty.
TEST_F(WiFiSyncFilesTest, AReceivedFileNeverReplacesOneAlreadyThere) {
  const QString bContacts =
      folderOf(bPackage(), Message::kResourceContactImages, Message::kCryptPlain);
  addFile(bContacts, "same.png", "kept");
  const QString contacts = folderOf(package, Message::kResourceContactImages, Message::kCryptPlain);
  a()->addResourceInformationToSendingQueue(
      Manager::resourcesInformationDictionaryForFileTypeCryptTypeLocations(
          Message::kResourceContactImages, Message::kCryptPlain,
          {QUrl::fromLocalFile(addFile(contacts, "same.png", "incoming"))}));
  a()->sendNextResourceFromQueue();
  link.pump();
  EXPECT_EQ(readAll(QDir(bContacts).filePath("same.png")), "kept");
  EXPECT_EQ(link.messages(1).size(), 1);  // the receipt still goes out
  EXPECT_EQ(b()->awaitingQueueCount(), 0);
}

// B awaits x.png first and y.png in a second batch of another kind. When y.png turns up early, it
// is compared with the first batch, which does not list it. The result is an empty URL, both
// batches stay queued, the file stays where it was and no receipt is sent.
TEST_F(WiFiSyncFilesTest, AFileTheFirstEntryDoesNotExpectIsNotPlaced) {
  b()->addResourceInformationToAwaitingQueue(Message::kResourceContactImages, Message::kCryptPlain,
                                             QStringList{"x.png"});
  b()->addResourceInformationToAwaitingQueue(Message::kResourceAccountImages, Message::kCryptPlain,
                                             QStringList{"y.png"});
  const QString stray = addFile(root.filePath("stray"), "y.png", "y");
  EXPECT_TRUE(b()->updateResourceAwaitingInformationQueueWithResourceFileNameResourceURL(
                     "y.png", QUrl::fromLocalFile(stray))
                  .isEmpty());
  EXPECT_EQ(b()->awaitingQueueCount(), 2);
  EXPECT_TRUE(QFileInfo::exists(stray));
  EXPECT_TRUE(link.messages(1).isEmpty());
}

// Fills the four resource folders in both their plain and encrypted forms, then asks twice what
// would be sent. The presence of temp.kvk decides which form is listed; the two forms are not
// mixed.
TEST_F(WiFiSyncFilesTest, ThePackageListFollowsTheKeyFile) {
  for (const quint64 crypt : {Message::kCryptPlain, Message::kCryptEncrypted})
    for (const quint64 type : {Message::kResourceMediaObjects, Message::kResourceContactImages,
                               Message::kResourceCategoryImages, Message::kResourceAccountImages})
      addFile(folderOf(package, type, crypt), QStringLiteral("f%1.bin").arg(type), "x");
  const QUrl url = QUrl::fromLocalFile(package);
  // Reads the package anew on each call, so the same lambda shows the list before and after the
  // key file is added. Pairs are file type, then crypt type.
  const auto kinds = [&] {
    QList<QPair<quint64, quint64>> result;
    for (const QVariantMap& info : Manager::arrayWithResourcesInfoDictionariesForDatabaseAtURL(url))
      result << qMakePair(info.value(Manager::kFileTypeKey).toULongLong(),
                          info.value(Manager::kCryptTypeKey).toULongLong());
    return result;
  };
  using P = QPair<quint64, quint64>;
  // Numbers instead of the constants, so a change in a constant's value or in the order of the
  // list fails here. Before the key file the crypt type is 2 throughout; with it the same four
  // types come with crypt type 1, followed by an entry of type 20 that was not there before.
  EXPECT_EQ(kinds(), (QList<P>{{9, 2}, {8, 2}, {7, 2}, {6, 2}}));
  addFile(QDir(package).filePath("Encrypted"), "temp.kvk", "key");
  EXPECT_EQ(kinds(), (QList<P>{{9, 1}, {8, 1}, {7, 1}, {6, 1}, {20, 1}}));
  EXPECT_TRUE(
      Manager::arrayWithResourcesInfoDictionariesForDatabaseAtURL(QUrl::fromLocalFile("/no/such"))
          .isEmpty());
}

// Covers both ways of getting the completion file: one that is already in the folder of new files
// is sent with its contents untouched, and one that is missing is written first.
TEST_F(WiFiSyncFilesTest, TheCompletionFileIsReusedAndSentAsTheLastKind) {
  const QString newFiles = a()->urlForTempNewFilesFolder().toLocalFile();
  ASSERT_FALSE(newFiles.isEmpty());
  const QString ending = QDir(newFiles).filePath("endingfile.data");
  ASSERT_TRUE(synctest::writeFile(ending, "earlier"));
  a()->createWiFiCommunicationCompletedSyncFileAndTransmitToPeer();
  EXPECT_EQ(readAll(ending), "earlier");
  // The completion file takes the usual route through the queue, hence an announcement at index 0
  // and the file at index 1.
  ASSERT_EQ(link.sent[0].size(), 2);
  EXPECT_EQ(link.sent[0][1].name, "endingfile.data");
  // Removed so that the second call has to write a new file. The delivery queued by the first call
  // then finds no source, which the link tolerates. Pumping in between lets the first sending
  // finish before the second begins.
  QFile::remove(ending);
  link.pump();
  // A fresh one holds the three bytes.
  a()->createWiFiCommunicationCompletedSyncFileAndTransmitToPeer();
  EXPECT_EQ(readAll(ending), "End");
}

// "DatabaseA" means the merge server's database, whichever device is asked. While A is not the
// server, its peer "Laptop" is A in the dictionary and its own model "PC1" belongs to B; once A is
// the server, "Desk" moves to A and "Laptop" to B. Until the remote device is known there is no
// dictionary.
TEST_F(WiFiSyncFilesTest, DeviceInformationNamesTheMergeServersDatabaseA) {
  EXPECT_FALSE(a()->extraDevicesInformation().has_value());
  a()->setRemoteDevice("PC2", "Laptop");
  auto info = a()->extraDevicesInformation();
  ASSERT_TRUE(info.has_value());
  EXPECT_EQ(info->value("DatabaseADeviceName"), "Laptop");
  EXPECT_EQ(info->value("DatabaseBDeviceType"), "PC1");
  a()->setMergeServerForTesting(true);
  info = a()->extraDevicesInformation();
  EXPECT_EQ(info->value("DatabaseADeviceName"), "Desk");
  EXPECT_EQ(info->value("DatabaseBDeviceName"), "Laptop");
}

// B asks A for six names. Two climb out of the folder, one contains a separator, one is a symbolic
// link to a file outside the package and one does not exist; these five are refused by name and
// just ok.png is sent.
TEST_F(WiFiSyncFilesTest, GetResourceServesFilesOfThePackageOnly) {
  const QString canary = addFile(root.filePath("a"), "canary", "secret");
  const QByteArray before = sha(canary);
  const QString contacts = folderOf(package, Message::kResourceContactImages, Message::kCryptPlain);
  addFile(contacts, "ok.png", "fine");
  ASSERT_TRUE(QFile::link(canary, QDir(contacts).filePath("link.png")));

  for (const QString& name :
       {QStringLiteral("../../canary"), QStringLiteral("a/b"), QStringLiteral(".."),
        QStringLiteral("link.png"), QStringLiteral("missing.png")})
    b()->requestResourceFromPeerWithNameFileTypeCryptType(name, Message::kResourceContactImages,
                                                          Message::kCryptPlain);
  b()->requestResourceFromPeerWithNameFileTypeCryptType("ok.png", Message::kResourceContactImages,
                                                        Message::kCryptPlain);
  link.pump();
  QStringList refused;
  QStringList files;
  for (const Sent& s : link.sent[0]) {
    if (s.resource) files << s.name;
    // The result is an optional, so comparing it with false also fails when the answer has no
    // result. The name comes back in the refusal, which is how the asking side knows which request
    // it belongs to.
    if (!s.resource && s.subtype == Message::kGetResource) {
      EXPECT_EQ(s.type, Message::kTypeResponse);
      EXPECT_EQ(s.result, false);
      refused << s.name;
    }
  }
  // In the order of the requests, because the queue keeps the order of messages.
  EXPECT_EQ(refused, QStringList({"../../canary", "a/b", "..", "link.png", "missing.png"}));
  EXPECT_EQ(files, QStringList({"ok.png"}));
  EXPECT_EQ(sha(canary), before);
  // The symbolic link is not listed for sending either.
  for (const QVariantMap& info :
       Manager::arrayWithResourcesInfoDictionariesForDatabaseAtURL(QUrl::fromLocalFile(package)))
    EXPECT_FALSE(info.value(Manager::kFileNamesKey).toStringList().contains("link.png"));
}

// Checks the same rule at several entrances: the announcement, the placing of a file, the list of
// subdirectories and the name of the temporary package. Each has to refuse by itself, since a
// later step cannot rely on an earlier one having looked.
TEST_F(WiFiSyncFilesTest, HostileNamesFromThePeerPlaceNothing) {
  const QString canaryFolder = root.filePath("b/outside");
  QDir().mkpath(canaryFolder);
  // An announcement naming a path is refused as a whole.
  auto notice = std::make_shared<Message>(Message::kTypeNotify, Message::kSendingResources);
  notice->setResourceFileType(Message::kResourceContactImages);
  notice->setResourceCryptType(Message::kCryptPlain);
  // One harmless name beside a bad one. The awaiting queue must stay empty, so good.png is not
  // awaited either.
  notice->setResourceNames(QStringList{"good.png", "../../outside/evil.png"});
  // Handed to B directly, without the link, because A's manager would not produce such a message.
  b()->wlanManagerDidReceiveMessageFromPeerObject(nullptr, notice, b()->peerObject());
  EXPECT_EQ(b()->awaitingQueueCount(), 0);
  // Placing refuses names that are no single component, whatever the queue says.
  const QString source = addFile(root.filePath("incoming"), "evil.png", "x");
  // "." and the null name are included because joining them to a folder gives the folder itself,
  // not a file in it.
  for (const QString& name :
       {QStringLiteral("../evil.png"), QStringLiteral("."), QStringLiteral("a/b"), QString()})
    EXPECT_TRUE(Manager::moveResourceItemAtURLToDatabaseAtURL(
                    QUrl::fromLocalFile(source), QUrl::fromLocalFile(bPackage()),
                    Message::kResourceContactImages, Message::kCryptPlain, name)
                    .isEmpty())
        << name.toStdString();
  // A refused move leaves the source where it was; the caller still has the file.
  EXPECT_TRUE(QFileInfo::exists(source));
  EXPECT_TRUE(QDir(canaryFolder).isEmpty());
  // A package folder that is a symbolic link to elsewhere receives nothing.
  const QString plain = folderOf(bPackage(), Message::kResourceAccountImages, Message::kCryptPlain);
  // The real folder has to go first, as a link cannot be created over an existing name. The file
  // name used below is harmless, so it is the folder alone that causes the refusal.
  QDir(plain).removeRecursively();
  ASSERT_TRUE(QFile::link(canaryFolder, plain));
  EXPECT_TRUE(Manager::moveResourceItemAtURLToDatabaseAtURL(
                  QUrl::fromLocalFile(source), QUrl::fromLocalFile(bPackage()),
                  Message::kResourceAccountImages, Message::kCryptPlain, "evil.png")
                  .isEmpty());
  EXPECT_TRUE(QDir(canaryFolder).isEmpty());
  // "subDirectories" are checked part by part; a bad entry makes nothing, the good ones do.
  const QString outside = QDir::cleanPath(QDir(bPackage()).filePath("../../x"));
  // The entries start with a slash but are meant relative to the package. Bad entries are skipped
  // without making the call fail: it returns true although two of three were refused. From the
  // package, "/../../x" would lead to the path kept in outside, two levels up.
  EXPECT_TRUE(b()->createSubdirectoriesInBaseDirectory(
      QStringList{"/../../x", "/a/../../b", "/Encrypted/MediaObjects"}));
  EXPECT_FALSE(QFileInfo::exists(outside));
  EXPECT_TRUE(QFileInfo(QDir(bPackage()).filePath("Encrypted/MediaObjects")).isDir());
  EXPECT_FALSE(QFileInfo::exists(QDir(bPackage()).filePath("b")));
  EXPECT_FALSE(b()->createTempDatabaseDirectoryForDatabaseFileName("../../escape"));
  // A leading ':' is Qt's resource prefix: the folder would land in the working folder.
  EXPECT_FALSE(b()->createTempDatabaseDirectoryForDatabaseFileName(":name.kvdb"));
  // Looks for the folder under both spellings, with the colon and without it, in the working
  // folder of the test process.
  EXPECT_FALSE(QFileInfo::exists(QDir::current().filePath("name.kvdb")));
  EXPECT_FALSE(QFileInfo::exists(QDir::current().absoluteFilePath(":name.kvdb")));
  // The colon is refused at the start of a part inside the path as well, not just at the start of
  // a package name. The last two lines show that the same folder without it is accepted.
  EXPECT_FALSE(Manager::isSafeRelativePath("/:Encrypted/MediaObjects"));
  EXPECT_FALSE(Manager::isSafeRelativePath("/../../x"));
  EXPECT_TRUE(Manager::isSafeRelativePath("/Encrypted/MediaObjects"));
}

// The manager remembers names it has asked for. The second call finds x.png among them and sends
// nothing, so one message is counted before pumping. A refusal takes the name off again; otherwise
// the file could not be requested a second time.
TEST_F(WiFiSyncFilesTest, ARequestedNameIsAskedForOnceAndARefusalReleasesIt) {
  b()->requestRemoteResourceWithNameResourceTypeSecureType("x.png", Message::kResourceContactImages,
                                                           Message::kCryptPlain);
  b()->requestRemoteResourceWithNameResourceTypeSecureType("x.png", Message::kResourceContactImages,
                                                           Message::kCryptPlain);
  ASSERT_EQ(link.messages(1).size(), 1);
  EXPECT_TRUE(b()->isRequestedFileName("x.png"));
  link.pump();  // A has no such file and says so
  EXPECT_FALSE(b()->isRequestedFileName("x.png"));
}

// A run may see several events that could each end it: the answer to the finish request, a late
// completion file and the closing session. The first one that ends it decides the outcome and the
// later ones must not add to the list.
TEST_F(WiFiSyncFilesTest, TheRunReportsItsOutcomeOnceWhateverFollows) {
  // Merge server B asks A to finish; A answers; then the session closes on both ends.
  a()->setSyncTypeForTesting(Manager::kSyncMerge);
  b()->setSyncTypeForTesting(Manager::kSyncMerge);
  b()->setSyncCompleted(true);
  auto request =
      std::make_shared<Message>(Message::kTypeRequest, Message::kPrepareForFinishingSync);
  // An unknown finish type must still get an answer, because B waits for one before it reports.
  request->setSyncFinishType(5);  // unknown: changes nothing, still answered
  a()->wlanManagerDidReceiveMessageFromPeerObject(nullptr, request, a()->peerObject());
  link.pump();
  ASSERT_EQ(link.outcomes[1].size(), 1);
  EXPECT_EQ(link.outcomes[1][0], Manager::Outcome::Succeeded);
  // A has answered but has not reported: on this side the run is still open until the session
  // closes.
  EXPECT_TRUE(link.outcomes[0].isEmpty());
  EXPECT_EQ(a()->localDatabaseURL().toLocalFile(), package);
  // A completion file arriving afterwards and the closing session add nothing.
  b()->wlanManagerDidCloseSession(nullptr);
  a()->createWiFiCommunicationCompletedSyncFileAndTransmitToPeer();
  link.pump();
  EXPECT_EQ(link.outcomes[1].size(), 1);
  // B alone was marked as completed above, so A's first close reports a failure. The second close
  // finds the run already reported and adds nothing.
  a()->wlanManagerDidCloseSession(nullptr);
  a()->wlanManagerDidCloseSession(nullptr);
  ASSERT_EQ(link.outcomes[0].size(), 1);
  EXPECT_EQ(link.outcomes[0][0], Manager::Outcome::Failed);
}

// syncCompleted is set on purpose: a file that could not be sent outweighs it and the run still
// ends as failed. The temporary folder of new files is removed, while the user's own store file
// stays.
TEST_F(WiFiSyncFilesTest, AFileThatFailsToSendEndsTheRunUnsuccessfully) {
  const QString newFiles = a()->urlForTempNewFilesFolder().toLocalFile();
  link.failingSends << "store.kvcryptdata";
  a()->setSyncCompleted(true);
  a()->addResourceInformationToSendingQueue(
      Manager::resourcesInformationDictionaryForFileTypeCryptTypeLocations(
          Message::kResourceStoreFile, Message::kCryptPlain,
          {Manager::storeFileURLForDatabaseAtURL(QUrl::fromLocalFile(package))}));
  a()->sendNextResourceFromQueue();
  link.pump();
  ASSERT_EQ(link.outcomes[0].size(), 1);
  EXPECT_EQ(link.outcomes[0][0], Manager::Outcome::Failed);
  EXPECT_FALSE(QFileInfo::exists(newFiles));
  EXPECT_TRUE(QFileInfo::exists(QDir(package).filePath("store.kvcryptdata")));
}

// The cancellation has two stages. B deletes its temporary package while it handles the request,
// before anything is pumped, but reports Cancelled when the session closes. A merely receives the
// answer to a request it did not make and ends as failed.
TEST_F(WiFiSyncFilesTest, ACancelledFinishDeletesTheTemporaryPackage) {
  // Kept before the request, so that the check does not depend on what tempDatabaseURL() returns
  // once the package is gone.
  const QString temp = bPackage();
  auto request =
      std::make_shared<Message>(Message::kTypeRequest, Message::kPrepareForFinishingSync);
  request->setSyncFinishType(Message::kSyncFinishCancelled);
  b()->wlanManagerDidReceiveMessageFromPeerObject(nullptr, request, b()->peerObject());
  EXPECT_FALSE(QFileInfo::exists(temp));
  link.pump();  // A runs finish on the answer
  ASSERT_EQ(link.outcomes[0].size(), 1);
  EXPECT_EQ(link.outcomes[0][0], Manager::Outcome::Failed);
  b()->wlanManagerDidCloseSession(nullptr);
  ASSERT_EQ(link.outcomes[1].size(), 1);
  EXPECT_EQ(link.outcomes[1][0], Manager::Outcome::Cancelled);
}

// Relative path -> SHA-256 of every file of a package.
QMap<QString, QByteArray> packageDigest(const QString& package) {
  // A QMap is sorted by key, so two packages compare equal whatever order the file system lists
  // them in.
  QMap<QString, QByteArray> result;
  // Hidden files count too. Linked folders are not entered, since FollowSymlinks is not set: what
  // such a link points to is not part of the digest and needs a check of its own.
  QDirIterator it(package, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    result.insert(QDir(package).relativeFilePath(path), sha(path));
  }
  return result;
}

// Names, not paths, of the .kvdb folders directly in the folder. A folder that does not exist
// gives an empty list, so "no packages" holds for it as well.
QStringList packagesIn(const QString& folder) {
  return QDir(folder).entryList({"*.kvdb"}, QDir::Dirs | QDir::NoDotAndDotDot);
}

// Prepares a complete initial sync. The package has a key file, two encrypted files and one plain
// file, so the run has something to send and something to leave at home.
class WiFiSyncRunTest : public WiFiSyncFilesTest {
 protected:
  void SetUp() override {
    WiFiSyncFilesTest::SetUp();
    // B holds no copy yet: the temporary package of the fixture goes.
    b()->cleanDatabaseInTempSyncFolder();
    addFile(folderOf(package, Message::kResourceContactImages, Message::kCryptEncrypted), "c1.png",
            "contact");
    addFile(folderOf(package, Message::kResourceMediaObjects, Message::kCryptEncrypted), "m.pdf",
            "media");
    addFile(folderOf(package, Message::kResourceAccountImages, Message::kCryptPlain), "plain.png",
            "plain working copy");
    addFile(QDir(package).filePath("Encrypted"), "temp.kvk", "key");
  }
  // B's call starts the conversation and pump() carries it through to the end, except for what
  // waits until the session closes. Tests that need B's outcome close its session afterwards.
  void startRun() {
    b()->respondToPeerFinishedPreparingForSync();  // as the WLAN manager does on "PrepareForSync"
    link.pump();
  }
  // Where B keeps finished databases. Packages still being received are in b/TempSync, and a
  // package is expected in one of the two places, not in both.
  QString bDatabases() { return root.filePath("b/Kavaro4"); }
};

// Follows one database from A to B: the name part " - Home.kvdb" is kept while the ID in front is
// B's own, the contents are identical, and the sync identifier is shared.
TEST_F(WiFiSyncRunTest, AnInitialSyncGivesThePeerTheWholePackageUnderItsOwnDatabaseID) {
  startRun();
  ASSERT_EQ(link.outcomes[0], QList<Manager::Outcome>{Manager::Outcome::Succeeded});
  const QStringList received = packagesIn(bDatabases());
  ASSERT_EQ(received.size(), 1);
  EXPECT_TRUE(received[0].endsWith(" - Home.kvdb")) << received[0].toStdString();
  EXPECT_FALSE(received[0].startsWith("ID1 - "));
  const QString copy = QDir(bDatabases()).filePath(received[0]);
  // What was sent arrives byte for byte; the plain working copies stay home with a key file.
  QMap<QString, QByteArray> expected = packageDigest(package);
  // The expected digest was taken after the run, because the run itself adds the sync metadata
  // file to A's package. That makes six files; taking out plain.png leaves the five that B must
  // have.
  const qsizetype plainCopies =
      expected.removeIf([](auto it) { return it.key().endsWith("plain.png"); });
  // Makes sure that the filter matched something. Otherwise the comparison could pass without
  // there having been a plain copy to leave behind.
  EXPECT_EQ(plainCopies, 1);
  // Store, sync metadata, key file and the two encrypted files.
  EXPECT_EQ(expected.size(), 5) << QStringList(expected.keys()).join(", ").toStdString();
  // Compares the names first, so that a missing file is shown by name and not as a difference
  // between digests.
  EXPECT_EQ(packageDigest(copy).keys(), expected.keys());
  EXPECT_EQ(packageDigest(copy), expected);
  // The independent comparison: only the plain working copy is missing on B.
  QProcess python;
  // Runs a separate script that compares the two folders and prints the differences as a JSON
  // array. The package is passed first, so an entry marked "a" exists in A's package alone.
  python.start("/usr/bin/python3",
               {kvtest::fixturePath("oracle/compare_packages.py"), package, copy});
  ASSERT_TRUE(python.waitForFinished(60000));
  ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
  const QJsonArray differences = QJsonDocument::fromJson(python.readAllStandardOutput()).array();
  ASSERT_EQ(differences.size(), 1) << QJsonDocument(differences).toJson().toStdString();
  EXPECT_TRUE(differences[0].toObject().value("path").toString().endsWith("plain.png"));
  EXPECT_EQ(differences[0].toObject().value("only").toString(), "a");
  const QString identifier =
      KvCDatabaseManagerWLAN::syncIdentifierOfDatabaseAtURL(QUrl::fromLocalFile(package));
  EXPECT_FALSE(identifier.isEmpty());
  // The identifier survives the change of the database ID. It is what lets a later run recognise
  // the two packages as copies of the same database.
  EXPECT_EQ(KvCDatabaseManagerWLAN::syncIdentifierOfDatabaseAtURL(QUrl::fromLocalFile(copy)),
            identifier);
  // B reports when the session closes; its temporary folder holds no package.
  b()->wlanManagerDidCloseSession(nullptr);
  EXPECT_EQ(link.outcomes[1], QList<Manager::Outcome>{Manager::Outcome::Succeeded});
  EXPECT_TRUE(packagesIn(root.filePath("b/TempSync")).isEmpty());
}

// The link tells A that m.pdf was sent, so A by itself would see nothing wrong. B notices that an
// announced file is missing, refuses the package and leaves none behind, neither in its databases
// nor in its temporary folder.
TEST_F(WiFiSyncRunTest, APackageMissingAnAnnouncedFileIsNotTakenIn) {
  link.droppedFiles << "m.pdf";
  startRun();
  // B says so: A reports no success for a copy B does not hold.
  EXPECT_EQ(link.outcomes[0], QList<Manager::Outcome>{Manager::Outcome::Failed});
  b()->wlanManagerDidCloseSession(nullptr);
  EXPECT_EQ(link.outcomes[1], QList<Manager::Outcome>{Manager::Outcome::Failed});
  EXPECT_TRUE(packagesIn(bDatabases()).isEmpty());
  EXPECT_TRUE(packagesIn(root.filePath("b/TempSync")).isEmpty());
}

// Here the sender learns of the loss: A ends as failed from the error on c1.png. B sees it when
// its session closes. A's own package is not touched by the failure.
TEST_F(WiFiSyncRunTest, AFileLostOnTheWayEndsBothSidesWithoutAPackage) {
  link.failingSends << "c1.png";
  startRun();
  EXPECT_EQ(link.outcomes[0], QList<Manager::Outcome>{Manager::Outcome::Failed});
  b()->wlanManagerDidCloseSession(nullptr);
  EXPECT_EQ(link.outcomes[1], QList<Manager::Outcome>{Manager::Outcome::Failed});
  EXPECT_TRUE(packagesIn(bDatabases()).isEmpty());
  EXPECT_TRUE(packagesIn(root.filePath("b/TempSync")).isEmpty());
  EXPECT_TRUE(QFileInfo::exists(QDir(package).filePath("store.kvcryptdata")));
}

// A run that cannot ask the peer (no database ID in the package name, no sync identifier to be
// had) ends at once as failed instead of waiting for a session that stays open.
TEST_F(WiFiSyncRunTest, ARunThatCannotAskThePeerEndsAtOnceAsFailed) {
  // Stays valid through the loop below, because SetUp() builds the package under the same path
  // each time.
  const QString metadata = QDir(package).filePath("syncMetadata.kvmetadata");
  const struct Case {
    const char* what;
    std::function<void()> spoil;
  } cases[] = {
      {"package name without ID",
       [&] {
         const QString renamed = root.filePath("a/Kavaro4/Home.kvdb");
         ASSERT_TRUE(QDir().rename(package, renamed));
         a()->setLocalDatabaseURL(QUrl::fromLocalFile(renamed));
       }},
      {"sync metadata that is a folder", [&] { ASSERT_TRUE(QDir().mkpath(metadata)); }},
      {"truncated sync metadata", [&] { ASSERT_TRUE(synctest::writeFile(metadata, "short")); }},
  };
  // Each case starts from a fresh setup, spoils one thing and runs. The first pass also throws
  // away the setup that the framework made, so the cases begin alike.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Assigned before the folder is deleted, so the old managers and their pending events go while
    // their files still exist. QTemporaryDir keeps its path after remove(), so creating that path
    // again gives SetUp() an empty root in the same place.
    link = Link();
    root.remove();
    ASSERT_TRUE(QDir().mkpath(root.path()));
    SetUp();
    c.spoil();
    startRun();
    EXPECT_EQ(link.outcomes[0], QList<Manager::Outcome>{Manager::Outcome::Failed});
    // A must fail before the question that opens the exchange. It may have sent other messages,
    // but no file and no check for the identifier.
    for (const Sent& s : link.sent[0])
      EXPECT_TRUE(!s.resource && s.subtype != Message::kCheckForSyncedIdentifier) << s.subtype;
    // B has seen no end of the session yet and therefore has nothing to report.
    EXPECT_TRUE(link.outcomes[1].isEmpty());
  }
}

// Two runs over the same folders. The first leaves B with a copy; the second finds that copy
// through the sync identifier and becomes a merge sync on both sides.
TEST_F(WiFiSyncRunTest, ASyncedCopyMakesTheNextRunAMergeSyncWithTheElectedServer) {
  startRun();
  b()->wlanManagerDidCloseSession(nullptr);
  const QString copy = QDir(bDatabases()).filePath(packagesIn(bDatabases()).value(0));
  const QString identifier =
      KvCDatabaseManagerWLAN::syncIdentifierOfDatabaseAtURL(QUrl::fromLocalFile(package));

  // New managers on a link of their own, as for a new session. A manager that has already reported
  // its outcome cannot serve for a second run.
  Link next;
  for (int side = 0; side < 2; ++side) {
    const QString tempSync = root.filePath(side == 0 ? "a/TempSync" : "b/TempSync");
    next.managers[side] = std::make_shared<Manager>(
        std::make_shared<KvCWLANPeerObject>(side == 0 ? "peer-b" : "peer-a"),
        std::make_unique<FakeTransport>(&next, side, tempSync));
    // A different folder from the first run, because the counter of a new Link starts again and
    // would lead into the numbered folders of the earlier arrivals.
    next.receivedRoot[side] = QDir(tempSync).filePath("Received2");
  }
  // The one difference from an initial sync: B can now name a local package for the identifier
  // that A asks about.
  next.synced[1].insert(identifier, QUrl::fromLocalFile(copy));
  next.managers[0]->setLocalDatabaseURL(QUrl::fromLocalFile(package));
  next.managers[1]->respondToPeerFinishedPreparingForSync();
  next.pump();
  for (const auto& manager : next.managers) EXPECT_EQ(manager->syncType(), Manager::kSyncMerge);
  // A is not the elected merge server, so B is; B's temporary package is named after A's.
  EXPECT_FALSE(next.managers[0]->isMergeServer());
  // B is elected because A's transport says that it is not the server. "ID1" comes from the name
  // of A's package, not from B's copy.
  ASSERT_TRUE(next.managers[1]->isMergeServer());
  EXPECT_EQ(next.managers[1]->remoteDatabaseID(), "ID1");
  // Without a merge engine the merge cannot start: B ends the run instead of waiting.
  EXPECT_EQ(next.outcomes[1], QList<Manager::Outcome>{Manager::Outcome::Failed});
}

// A merge engine whose "merge" is a script run as a later event, like the merge thread's calls.
class ScriptEngine : public KvCDatabaseMergeEngineInterface {
 public:
  // Here a is the merge server's own database and b the temporary copy of the peer's. In these
  // tests the server is side 1, so the engine's a is B's package and its b belongs to A.
  ScriptEngine(Link* link, QUrl a, QUrl b) : link(link), a(std::move(a)), b(std::move(b)) {}
  Link* link;
  QUrl a, b;
  // Not owned. The manager sets itself here before it starts the merge, and the script speaks to
  // it through this pointer.
  KvDatabaseMergeDelegateProtocol* delegate = nullptr;
  std::function<void(ScriptEngine&)> script;
  bool startFails = false;
  // The manager's answers in the order they arrive. An empty URL means that a file is not to be
  // had, and a missing list means that there is nothing of that kind.
  QList<QUrl> fileAnswers;
  QList<std::optional<QStringList>> listAnswers;
  QStringList passwords;
  int cancels = 0;
  QVariantMap cache;

  QUrl databaseAURL() const override { return a; }
  QUrl databaseBURL() const override { return b; }
  void setMergeDelegate(KvDatabaseMergeDelegateProtocol* d) override { delegate = d; }
  KvDatabaseMergeDelegateProtocol* mergeDelegate() const override { return delegate; }
  void setIgnoreMergeOfResourceFilesFromDatabase_A_To_B(bool) override {}
  bool ignoreMergeOfResourceFilesFromDatabase_A_To_B() const override { return false; }
  void setLastSyncDateBetweenDatabases(const QDateTime&) override {}
  QDateTime lastSyncDateBetweenDatabases() const override { return {}; }
  void setExtraDevicesInformation(const std::optional<QVariantMap>&) override {}
  std::optional<QVariantMap> extraDevicesInformation() const override { return std::nullopt; }
  // Returned by reference so that what the delegate stores here is still there on the next call.
  QVariantMap& delegateCacheDict() override { return cache; }
  bool isMergeInProgress() const override { return true; }
  // Returns before the script has run: true means that the merge has begun, and its calls come
  // with a later event. The event holds a bare pointer to the engine, which must therefore be kept
  // alive until the queue is empty; the fixture does so with its engine member.
  bool startMergeWithError(KvErrorPtr*) override {
    if (startFails) return false;
    link->post([this] {
      if (script) script(*this);
    });
    return true;
  }
  // Counts each call but reports the cancellation for the first one only, so a repeated cancel
  // cannot end the merge twice.
  void cancelMerge() override {
    // The engine reports the cancellation from its thread later.
    if (++cancels == 1 && delegate)
      link->post([this] { delegate->mergeCanceledforMergeManager(this); });
  }
  void questionFinishedWithAnswer(quint64) override {}
  void fileURLAnswer(const QUrl& url) override { fileAnswers << url; }
  void fileNamesArrayForContentsOfFolderAnswer(const std::optional<QStringList>& names) override {
    listAnswers << names;
  }
  void databasePasswordAnswer(const QString& password) override { passwords << password; }
};

class WiFiMergeSyncTest : public WiFiSyncRunTest {
 protected:
  // An initial sync gives B its copy; the next run is a merge sync with B as merge server,
  // which makes its engine once the peer's store, sync metadata and resource lists are in.
  void SetUp() override {
    WiFiSyncRunTest::SetUp();
    startRun();
    b()->wlanManagerDidCloseSession(nullptr);
    bCopy = QDir(bDatabases()).filePath(packagesIn(bDatabases()).value(0));
    // If the initial sync did not work there is nothing to merge, so the setup stops here instead
    // of letting the tests fail on odd paths.
    ASSERT_TRUE(QFileInfo(bCopy).isDir());
    // Changes on both sides since.
    addFile(folderOf(bCopy, Message::kResourceContactImages, Message::kCryptEncrypted), "b.png",
            "from B");
    // Kept on the heap, so its address stays fixed for the transports that point to it.
    next = std::make_unique<Link>();
    for (int side = 0; side < 2; ++side) {
      const QString tempSync = root.filePath(side == 0 ? "a/TempSync" : "b/TempSync");
      next->managers[side] = std::make_shared<Manager>(
          std::make_shared<KvCWLANPeerObject>(side == 0 ? "peer-b" : "peer-a"),
          std::make_unique<FakeTransport>(next.get(), side, tempSync));
      next->receivedRoot[side] = QDir(tempSync).filePath("Received2");
    }
    // Registered for B alone. A does not need the entry, as its package is set directly as the
    // local database below.
    next->synced[1].insert(
        KvCDatabaseManagerWLAN::syncIdentifierOfDatabaseAtURL(QUrl::fromLocalFile(package)),
        QUrl::fromLocalFile(bCopy));
    // Runs when the server has collected what it needs to start. It copies script and startFails
    // at that moment, so a test must set both before run(). Storing the engine in the fixture
    // keeps it alive for the events it posts and lets the test read its answers.
    next->engines = [this](const QUrl& a, const QUrl& b) {
      auto made = std::make_shared<ScriptEngine>(next.get(), a, b);
      made->script = script;
      made->startFails = startFails;
      engine = made;
      return made;
    };
    next->managers[0]->setLocalDatabaseURL(QUrl::fromLocalFile(package));
  }
  void run() {
    next->managers[1]->respondToPeerFinishedPreparingForSync();
    next->pump();
  }
  // The merge server is side 1, which holds bCopy; the other device is side 0 with the original
  // package.
  Manager* server() { return next->managers[1].get(); }
  Manager* other() { return next->managers[0].get(); }
  // A folder of merged files as the engine hands it over.
  QUrl mergedFolder(const QString& name, const QByteArray& bytes) {
    // A new number for each call, so files handed over for one database do not get into the folder
    // for the other.
    const QString folder = root.filePath(QStringLiteral("merged/%1").arg(++folders));
    addFile(folder, name, bytes);
    return QUrl::fromLocalFile(folder);
  }

  QString bCopy;
  std::unique_ptr<Link> next;
  std::function<void(ScriptEngine&)> script;
  bool startFails = false;
  std::shared_ptr<ScriptEngine> engine;
  int folders = 0;
};

// The engine asks for lists and files of both databases. What belongs to the server's own package
// is answered from disk, the lists of the peer's from what it reported, and its resource files are
// fetched over the link when they are asked for.
TEST_F(WiFiMergeSyncTest, BsFilesAreFetchedOnDemandAndEachNameIsRequestedOnce) {
  script = [this](ScriptEngine& e) {
    // B's database is the copy received so far: A's store and sync metadata, named after A's.
    const QString temp = e.b.toLocalFile();
    EXPECT_EQ(QFileInfo(temp).fileName(), "ID1 - Home.kvdb");
    EXPECT_EQ(sha(QDir(temp).filePath("store.kvcryptdata")),
              sha(QDir(package).filePath("store.kvcryptdata")));
    EXPECT_EQ(sha(QDir(temp).filePath("syncMetadata.kvmetadata")),
              sha(QDir(package).filePath("syncMetadata.kvmetadata")));
    auto* d = e.delegate;
    using K = KvDatabaseMergeDelegateProtocol;
    // Three list questions with three kinds of answer: names reported by the peer, no list for a
    // kind without files, and the contents of the local folder, where b.png was added after the
    // first sync.
    d->contentsOfFolderOfKindForDatabaseURLForMergeManager(K::EncryptedContactImages, e.b, &e);
    d->contentsOfFolderOfKindForDatabaseURLForMergeManager(K::DecryptedCategoryImages, e.b, &e);
    d->contentsOfFolderOfKindForDatabaseURLForMergeManager(K::EncryptedContactImages, e.a, &e);
    // c1.png is asked for twice before it can have arrived. That must lead to one request and one
    // answer, so the four file questions in this script give three answers.
    d->localFileURLOfKindForImageNameForDatabaseURLForMergeManager(K::EncryptedContactImages,
                                                                   "c1.png", e.b, &e);
    d->localFileURLOfKindForImageNameForDatabaseURLForMergeManager(K::EncryptedContactImages,
                                                                   "c1.png", e.b, &e);
    d->localFileURLOfKindForImageNameForDatabaseURLForMergeManager(K::EncryptedContactImages,
                                                                   "gone.png", e.b, &e);
    d->localURLOfKeyFileForDatabaseURLForMergeManager(e.a, &e);
  };
  run();
  ASSERT_TRUE(engine);
  EXPECT_EQ(engine->delegate, server());
  EXPECT_EQ(engine->a.toLocalFile(), bCopy);
  ASSERT_EQ(engine->listAnswers.size(), 3);
  EXPECT_EQ(engine->listAnswers[0], QStringList{"c1.png"});             // A's lists, told by A
  EXPECT_EQ(engine->listAnswers[1], std::nullopt);                      // a kind A reported empty
  EXPECT_EQ(engine->listAnswers[2], QStringList({"b.png", "c1.png"}));  // the local folder
  int requests = 0;
  for (const Sent& s : next->sent[1])
    if (!s.resource && s.subtype == Message::kGetResource && s.name == "c1.png") ++requests;
  EXPECT_EQ(requests, 1);
  // The key file of A at once; c1.png once it arrived; a refusal for what A lacks.
  ASSERT_EQ(engine->fileAnswers.size(), 3);
  // The key file comes first although it was asked for last: it is in the local package and is
  // answered at once, while the other two wait for the peer.
  EXPECT_EQ(engine->fileAnswers[0].toLocalFile(), QDir(bCopy).filePath("Encrypted/temp.kvk"));
  EXPECT_TRUE(engine->fileAnswers.contains(QUrl()));
  const QString fetched = QDir(server()->tempDatabaseURL().toLocalFile())
                              .filePath(QFileInfo(folderOf(package, 7, 1)).fileName());
  bool gotC1 = false;
  for (const QUrl& url : engine->fileAnswers)
    if (url.toLocalFile().endsWith("c1.png")) gotC1 = readAll(url.toLocalFile()) == "contact";
  EXPECT_TRUE(gotC1) << fetched.toStdString();
  // Once there it is answered from the temporary package without a new request.
  engine->fileAnswers.clear();
  // Called directly and without pumping afterwards. The answer must be there when the call
  // returns, which shows that no message to the peer is involved.
  server()->localFileURLOfKindForImageNameForDatabaseURLForMergeManager(
      KvDatabaseMergeDelegateProtocol::EncryptedContactImages, "c1.png", engine->b, engine.get());
  ASSERT_EQ(engine->fileAnswers.size(), 1);
  EXPECT_FALSE(engine->fileAnswers[0].isEmpty());
}

// Follows the complete result of a merge to both devices. The engine's a is bCopy and its b is A's
// package, so toA.png must be found in bCopy and toB.png in package.
TEST_F(WiFiMergeSyncTest, AMergedResultReachesBothPackagesAndTheRunEndsOnceOnEachSide) {
  const QByteArray mergedStore = "merged store";
  script = [this, mergedStore](ScriptEngine& e) {
    auto* d = e.delegate;
    using K = KvDatabaseMergeDelegateProtocol;
    // New files for each database, final key files for both, then the merged store.
    d->saveNewLocalFolderURLOfKindForDatabaseURLForMergeManager(
        K::EncryptedContactImages, mergedFolder("toA.png", "for A"), e.a, &e);
    d->saveNewLocalFolderURLOfKindForDatabaseURLForMergeManager(
        K::EncryptedContactImages, mergedFolder("toB.png", "for B"), e.b, &e);
    // Two different key files are handed over, but both packages must end up with the one given
    // for the server's database. The contents differ so that the test can tell which one was used.
    const QString keyA = addFile(root.filePath("keys/a"), "temp.kvk", "final key");
    const QString keyB = addFile(root.filePath("keys/b"), "temp.kvk", "B's own key");
    d->saveFinalLocalKeyFileAtURLForDatabaseURLForMergeManager(QUrl::fromLocalFile(keyA), e.a, &e);
    d->saveFinalLocalKeyFileAtURLForDatabaseURLForMergeManager(QUrl::fromLocalFile(keyB), e.b, &e);
    const QString store = addFile(root.filePath("keys/store"), "store.kvcryptdata", mergedStore);
    // Has to come last: it ends the merge, and the manager then distributes what was saved before
    // it.
    d->mergeFinishedSucessfullyWithMergedStoreFileURLForMergeManager(QUrl::fromLocalFile(store),
                                                                     &e);
  };
  run();
  ASSERT_TRUE(engine);
  EXPECT_EQ(next->outcomes[1], QList<Manager::Outcome>{Manager::Outcome::Succeeded});
  EXPECT_EQ(next->outcomes[0], QList<Manager::Outcome>{Manager::Outcome::Succeeded});
  for (const QString& pkg : {package, bCopy}) {
    EXPECT_EQ(readAll(QDir(pkg).filePath("store.kvcryptdata")), mergedStore) << pkg.toStdString();
    EXPECT_EQ(readAll(QDir(pkg).filePath("Encrypted/temp.kvk")), "final key");
  }
  EXPECT_EQ(readAll(QDir(folderOf(bCopy, 7, 1)).filePath("toA.png")), "for A");
  EXPECT_EQ(readAll(QDir(folderOf(package, 7, 1)).filePath("toB.png")), "for B");
  // Both packages carry the same merged sync metadata.
  EXPECT_EQ(sha(QDir(package).filePath("syncMetadata.kvmetadata")),
            sha(QDir(bCopy).filePath("syncMetadata.kvmetadata")));
  // The last two files the server sent before the completion step: store, then sync metadata.
  QStringList files;
  for (const Sent& s : next->sent[1])
    if (s.resource) files << s.name;
  ASSERT_GE(files.size(), 2);
  // The store and its metadata go last, after the resource files, so the peer has the files the
  // merged store refers to before it gets the store itself.
  EXPECT_EQ(files.mid(files.size() - 2),
            QStringList({"store.kvcryptdata", "syncMetadata.kvmetadata"}));
  EXPECT_FALSE(files.contains("B's own key"));
  for (const char* side : {"a/TempSync", "b/TempSync"}) {
    EXPECT_TRUE(packagesIn(root.filePath(side)).isEmpty()) << side;
    EXPECT_FALSE(QFileInfo::exists(QDir(root.filePath(side)).filePath("NewFiles"))) << side;
  }
}

// The store each device's merged one replaced, while it holds orders in doubt, stays beside it
// until the database's next opening takes this device's orders from it (the merged store holds
// the merging device's).
TEST_F(WiFiMergeSyncTest, BothDevicesKeepTheStoreTheMergedOneReplaced) {
  // The presence of this file is what counts; it is empty. Without it in the package the replaced
  // store is not what this test is about.
  for (const QString& pkg : {package, bCopy}) addFile(pkg, "ordersInDoubt.flag", "");
  const QByteArray localA = sha(QDir(package).filePath("store.kvcryptdata"));
  const QByteArray localB = sha(QDir(bCopy).filePath("store.kvcryptdata"));
  script = [this](ScriptEngine& e) {
    const QString store = addFile(root.filePath("keys/store"), "store.kvcryptdata", "merged");
    e.delegate->mergeFinishedSucessfullyWithMergedStoreFileURLForMergeManager(
        QUrl::fromLocalFile(store), &e);
  };
  run();
  // The run has already been reported, so closing the session must not add a second entry to the
  // list checked next.
  other()->wlanManagerDidCloseSession(nullptr);
  ASSERT_EQ(next->outcomes[0], QList<Manager::Outcome>{Manager::Outcome::Succeeded});
  ASSERT_EQ(next->outcomes[1], QList<Manager::Outcome>{Manager::Outcome::Succeeded});
  // For both packages: the new store is in its usual place, and store_replaced.db has the digest
  // that the store had before the merge.
  for (const auto& [pkg, before] : {std::pair(package, localA), std::pair(bCopy, localB)}) {
    EXPECT_EQ(readAll(QDir(pkg).filePath("store.kvcryptdata")), "merged") << pkg.toStdString();
    EXPECT_EQ(sha(QDir(pkg).filePath("store_replaced.db")), before) << pkg.toStdString();
  }
}

// A link where a resource folder of a device's own database belongs (the package copied with its
// links, attachments moved elsewhere) never takes the merged files: that device refuses the
// merge's result before anything is replaced, its alert names the link, and what the link points
// to stays as it was. Side 0 takes the result over from the peer, side 1 merges.
class WiFiMergeLinkTest : public WiFiMergeSyncTest {
 protected:
  void mergeWithALinkOnSide(int side) {
    const QString local = side == 0 ? package : bCopy;
    const QString folder =
        folderOf(local, Message::kResourceContactImages, Message::kCryptEncrypted);
    QTemporaryDir outside;
    // The link takes the place of a real folder that the initial sync had filled, so the folder
    // must be removed first. The digest is taken after that, so it describes the package with the
    // link in it.
    ASSERT_TRUE(QDir(folder).removeRecursively());
    ASSERT_TRUE(QFile::link(outside.path(), folder));
    const auto before = packageDigest(local);
    // Files are saved for both databases, so that one is bound for the linked folder whichever
    // side has the link.
    script = [this](ScriptEngine& e) {
      auto* d = e.delegate;
      using K = KvDatabaseMergeDelegateProtocol;
      d->saveNewLocalFolderURLOfKindForDatabaseURLForMergeManager(
          K::EncryptedContactImages, mergedFolder("toA.png", "for A"), e.a, &e);
      d->saveNewLocalFolderURLOfKindForDatabaseURLForMergeManager(
          K::EncryptedContactImages, mergedFolder("toB.png", "for B"), e.b, &e);
      const QString store = addFile(root.filePath("keys/store"), "store.kvcryptdata", "merged");
      d->mergeFinishedSucessfullyWithMergedStoreFileURLForMergeManager(QUrl::fromLocalFile(store),
                                                                       &e);
    };
    run();
    other()->wlanManagerDidCloseSession(nullptr);
    next->pump();
    // Two checks are needed, because the digest does not look behind the link: the folder outside
    // must still be empty and the package itself unchanged.
    EXPECT_TRUE(QDir(outside.path()).isEmpty());
    EXPECT_EQ(packageDigest(local), before);
    EXPECT_EQ(next->outcomes[side], QList<Manager::Outcome>{Manager::Outcome::Failed});
    EXPECT_TRUE(next->failureTexts[side].join("\n").contains(folder))
        << next->failureTexts[side].join("\n").toStdString();
  }
};

// The file bound for the link is toB.png, which A receives from the server.
TEST_F(WiFiMergeLinkTest, ALinkAmongTheTakingOverDevicesResourceFoldersTakesNoMergedFile) {
  mergeWithALinkOnSide(0);
}

// The file bound for the link is toA.png, which the server would put into its own package.
TEST_F(WiFiMergeLinkTest, ALinkAmongTheMergingDevicesResourceFoldersTakesNoMergedFile) {
  mergeWithALinkOnSide(1);
}

// The store fails while A takes over the result, which also contains a new key file. The equal
// digest shows that the key file is unchanged too: either the result is taken over as a whole or
// the package is as before. The folder for files set aside during the exchange must not remain
// either.
TEST_F(WiFiMergeSyncTest, AFailedTakeOverLeavesTheLocalDatabaseAsItWas) {
  next->failingTakeOvers[0] << "store.kvcryptdata";
  const auto before = packageDigest(package);
  script = [this](ScriptEngine& e) {
    const QString key = addFile(root.filePath("keys/a"), "temp.kvk", "final key");
    e.delegate->saveFinalLocalKeyFileAtURLForDatabaseURLForMergeManager(QUrl::fromLocalFile(key),
                                                                        e.a, &e);
    const QString store = addFile(root.filePath("keys/store"), "store.kvcryptdata", "merged");
    e.delegate->mergeFinishedSucessfullyWithMergedStoreFileURLForMergeManager(
        QUrl::fromLocalFile(store), &e);
  };
  run();
  other()->wlanManagerDidCloseSession(nullptr);
  EXPECT_EQ(next->outcomes[0], QList<Manager::Outcome>{Manager::Outcome::Failed});
  EXPECT_EQ(packageDigest(package), before);
  EXPECT_TRUE(packagesIn(root.filePath("a/TempSync")).isEmpty());
  EXPECT_FALSE(QFileInfo::exists(root.filePath("a/TempSync/SetAside")));
}

TEST_F(WiFiMergeSyncTest, ACompletionFileLostAfterTheTakeOverStillEndsBothRunsSuccessfully) {
  // The server may end on the answer to its request and close the session while the other
  // device still sends the completion file: the merged files are in place all the same.
  next->failingSends << "endingfile.data";
  // The script delivers nothing but a store, which is enough for a successful merge.
  script = [this](ScriptEngine& e) {
    const QString store = addFile(root.filePath("keys/store"), "store.kvcryptdata", "merged");
    e.delegate->mergeFinishedSucessfullyWithMergedStoreFileURLForMergeManager(
        QUrl::fromLocalFile(store), &e);
  };
  run();
  other()->wlanManagerDidCloseSession(nullptr);
  EXPECT_EQ(next->outcomes[0], QList<Manager::Outcome>{Manager::Outcome::Succeeded});
  EXPECT_EQ(next->outcomes[1], QList<Manager::Outcome>{Manager::Outcome::Succeeded});
  for (const QString& pkg : {package, bCopy})
    EXPECT_EQ(readAll(QDir(pkg).filePath("store.kvcryptdata")), "merged") << pkg.toStdString();
}

TEST_F(WiFiMergeSyncTest, AMergeThatCannotStartEndsBothSidesWithTheirDatabasesUnchanged) {
  // Set after SetUp() and before run(), since the engine copies the flag when it is made.
  startFails = true;
  const auto beforeA = packageDigest(package);
  const auto beforeB = packageDigest(bCopy);
  run();
  EXPECT_EQ(next->outcomes[1], QList<Manager::Outcome>{Manager::Outcome::Failed});
  bool errorSent = false;
  // The server has to tell the other device why the run ends. Finish type 2 in its request is that
  // message, and a request without a finish type does not match.
  for (const Sent& s : next->sent[1])
    if (s.subtype == Message::kPrepareForFinishingSync && s.finishType == 2u) errorSent = true;
  EXPECT_TRUE(errorSent);
  // A learns of the failure from the request but is checked after its session has closed, when it
  // must have exactly one outcome.
  other()->wlanManagerDidCloseSession(nullptr);
  EXPECT_EQ(next->outcomes[0], QList<Manager::Outcome>{Manager::Outcome::Failed});
  EXPECT_EQ(packageDigest(package), beforeA);
  EXPECT_EQ(packageDigest(bCopy), beforeB);
  for (const char* side : {"a/TempSync", "b/TempSync"})
    EXPECT_TRUE(packagesIn(root.filePath(side)).isEmpty()) << side;
}

// The merge runs on B, but the user started the sync on A. The question therefore travels to A, is
// put there, and the typed text travels back to the engine on B.
TEST_F(WiFiMergeSyncTest, ThePasswordQuestionOfARemoteMergeIsAskedOnTheInitiatingDevice) {
  next->typedPassword = "s3cret";
  script = [](ScriptEngine& e) {
    e.delegate->passwordForDatabaseNameForMergeManager("Password of Home?", &e);
  };
  run();
  ASSERT_TRUE(engine);
  EXPECT_EQ(next->passwordQuestions[0], QStringList{"Password of Home?"});
  EXPECT_TRUE(next->passwordQuestions[1].isEmpty());
  EXPECT_EQ(engine->passwords, QStringList{"s3cret"});
  // Cancelled on the initiating device: the engine hears a null password.
  next->typedPassword.clear();
  // Asked outside the script, so the queue has to be pumped once more for the question and its
  // answer to cross the link.
  server()->passwordForDatabaseNameForMergeManager("Again?", engine.get());
  next->pump();
  ASSERT_EQ(engine->passwords.size(), 2);
  // Null, not just empty: this is how the engine tells a cancelled question from a password
  // without characters.
  EXPECT_TRUE(engine->passwords[1].isNull());
}

TEST_F(WiFiMergeSyncTest, CancellingInTheInitiatingWindowCancelsTheRemoteMergeAndBothRunsEnd) {
  // A window without a display. It keeps the merge manager it is shown with, so the test can press
  // "cancel" on it, and counts how often it is closed.
  class Window : public KvDatabaseMergeGuiCtrlProtocol {
   public:
    KvCDatabaseMergeEngineInterface* manager = nullptr;
    int closed = 0;
    void showMergeGuiWithMergeManager(KvCDatabaseMergeEngineInterface* m) override { manager = m; }
    void setMergeManagerReferenceToNil() override { manager = nullptr; }
    void closeMergeGuiAndFinish() override { ++closed; }
    void updateProgress(float) override {}
    void updateProgressInfo(const QString&) override {}
    void showQuestionToUser(const std::shared_ptr<const KvCMergeConflictQuest>&) override {}
  };
  const auto window = std::make_shared<Window>();
  next->windows[0] = window;
  const auto beforeA = packageDigest(package);
  const auto beforeB = packageDigest(bCopy);
  // The merge opens its window (on A, through the bridge) and waits for the user.
  script = [](ScriptEngine& e) {
    // Asking the server's delegate for a window leads to the one on A, so the pointer the window
    // receives stands for the remote merge and not for a merge running on A.
    if (auto gui = e.delegate->mergeGuiCtrl()) gui->showMergeGuiWithMergeManager(&e);
  };
  run();
  ASSERT_TRUE(window->manager);
  // The cancellation goes from A's window over the link to the engine on B, which confirms it in a
  // later event. Only then does B's run end, so nothing may be checked before pumping.
  window->manager->cancelMerge();
  next->pump();
  EXPECT_EQ(engine->cancels, 1);
  EXPECT_EQ(next->outcomes[1], QList<Manager::Outcome>{Manager::Outcome::Cancelled});
  other()->wlanManagerDidCloseSession(nullptr);
  next->pump();
  EXPECT_EQ(next->outcomes[0], QList<Manager::Outcome>{Manager::Outcome::Cancelled});
  // Closed once, although both the cancelled merge and the end of the session could be a reason to
  // close it.
  EXPECT_EQ(window->closed, 1);
  EXPECT_EQ(packageDigest(package), beforeA);
  EXPECT_EQ(packageDigest(bCopy), beforeB);
  for (const char* side : {"a/TempSync", "b/TempSync"})
    EXPECT_TRUE(packagesIn(root.filePath(side)).isEmpty()) << side;
}

}  // namespace

// A link in the place of the synchronisation's own folders (its folder in the data folder, the
// folder of new files in it) is never written through: the folder is refused, and what the link
// points to stays as it was.
TEST_F(WiFiSyncFilesTest, ALinkInPlaceOfTheSyncFoldersIsNeverWrittenThrough) {
  QTemporaryDir outside;
  ASSERT_TRUE(synctest::writeFile(outside.filePath("letter.txt"), "letter"));
  // Lists the folder anew on each call and includes hidden entries, so a file written there under
  // a hidden name would be noticed as well.
  const auto outsideEntries = [&] {
    return QDir(outside.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
  };
  const QStringList before = outsideEntries();
  // Side a: its synchronisation folder is a link.
  const QString aTempSync = root.filePath("a/TempSync");
  // The folder is removed first, if it exists, because a link cannot be created over it.
  QDir(aTempSync).removeRecursively();
  ASSERT_TRUE(QFile::link(outside.path(), aTempSync));
  // Both folder functions answer with an empty URL. The package cannot be created either, since it
  // would lie below the same link.
  EXPECT_TRUE(a()->URLForTempSyncFolder().isEmpty());
  EXPECT_TRUE(a()->urlForTempNewFilesFolder().isEmpty());
  EXPECT_FALSE(a()->createTempDatabaseDirectoryForDatabaseFileName("ID7 - Other"));
  // Side b: the folder of new files in its real synchronisation folder is a link.
  const QString bNewFiles =
      QDir(b()->URLForTempSyncFolder().toLocalFile()).filePath(Manager::kNewFilesFolderName);
  // The link can be placed only while nothing has that name. The setup has created B's
  // synchronisation folder but not yet the folder of new files in it.
  ASSERT_FALSE(QFileInfo::exists(bNewFiles));
  ASSERT_TRUE(QFile::link(outside.path(), bNewFiles));
  EXPECT_TRUE(b()->urlForTempNewFilesFolder().isEmpty());
  EXPECT_EQ(outsideEntries(), before);
  EXPECT_EQ(readAll(outside.filePath("letter.txt")), "letter");
}
