/*
 * Two sync managers run in one process, joined by a transport that decodes what one side sends,
 * logs it and queues its delivery to the other. Main-thread work goes into the same queue, which
 * runs only when a test calls pump(), so a test can look at what was sent before it arrives. Side
 * 0 is the initiating device and side 1 the responding one. The tests set sync type and merge role
 * by hand instead of negotiating them, call the bridge, pump, and then read what the recording
 * window, the recording engine and the outcome lists hold.
 */
#include "KvCDatabaseMergeEngineInterface.h"
#include "KvCMergeConflictQuest.h"
#include "KvCWLANMergeBridgeObject.h"
#include "KvCWLANMessageObject.h"
#include "KvCWLANPeerObject.h"
#include "KvCWiFiSyncManager.h"
#include "KvDatabaseMergeGuiCtrlProtocol.h"

#include <QtCore/QDateTime>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

#include <deque>

// The merge bridge between two sync managers joined in-process: what the merge server's engine
// shows reaches the initiating device's window, and the window's answers and cancellation go
// back, by the column the bridge's sync manager stands in at the time of each call.
namespace {

using Message = KvCWLANMessageObject;
using Manager = KvCWiFiSyncManager;
using Column = KvCWLANMergeBridgeObject::Column;

// Stands in for both the network and the main thread: one first-in, first-out queue shared by the
// two sides, so the order of their work is the same on every run.
struct Events {
  std::deque<std::function<void()>> queue;
  // Runs until the queue is empty, including work added meanwhile. A question, its answer and the
  // answer's way back to the other side therefore all complete in one call.
  void pump() {
    while (!queue.empty()) {
      // The entry is moved out and removed before it runs, because the work may itself append to
      // the queue.
      auto work = std::move(queue.front());
      queue.pop_front();
      work();
    }
  }
};

// A merge window that records what it is shown and answers questions by a script.
class RecordingWindow : public KvDatabaseMergeGuiCtrlProtocol {
 public:
  // Not owned: the pointer is borrowed from whoever shows the window and is cleared by
  // setMergeManagerReferenceToNil().
  KvCDatabaseMergeEngineInterface* manager = nullptr;
  int shown = 0;
  int closed = 0;
  bool initialSync = false;
  QList<float> progress;
  QStringList infos;
  QStringList questions;
  // Scripted answers, used up one per question from the front. With none left, a question is
  // recorded but stays unanswered.
  std::deque<quint64> answers;
  Events* events = nullptr;

  void showMergeGuiWithMergeManager(KvCDatabaseMergeEngineInterface* m) override {
    manager = m;
    ++shown;
  }
  void setMergeManagerReferenceToNil() override { manager = nullptr; }
  void closeMergeGuiAndFinish() override { ++closed; }
  void updateProgress(float value) override { progress << value; }
  void updateProgressInfo(const QString& text) override { infos << text; }
  void setShowsInitialSync(const QVariant& value) override { initialSync = value.toBool(); }
  void showQuestionToUser(const std::shared_ptr<const KvCMergeConflictQuest>& q) override {
    // A null question is recorded as an empty string, so the number of entries still equals the
    // number of calls.
    questions << (q ? q->question() : QString());
    if (answers.empty() || !events) return;
    const quint64 answer = answers.front();
    answers.pop_front();
    // The answer is queued rather than given inside this call, as a user's would come after the
    // window has returned. The manager is looked up when the answer runs, so one cleared in
    // between gets no call.
    events->queue.push_back([this, answer] {
      if (manager) manager->questionFinishedWithAnswer(answer);
    });
  }
};

// What the merge engine on the server hears.
class RecordingEngine : public KvCDatabaseMergeEngineInterface {
 public:
  QList<quint64> answers;
  // A counter rather than a flag, so that a cancellation delivered twice would show.
  int cancels = 0;
  QUrl databaseAURL() const override { return {}; }
  QUrl databaseBURL() const override { return {}; }
  void setMergeDelegate(KvDatabaseMergeDelegateProtocol*) override {}
  KvDatabaseMergeDelegateProtocol* mergeDelegate() const override { return nullptr; }
  void setIgnoreMergeOfResourceFilesFromDatabase_A_To_B(bool) override {}
  bool ignoreMergeOfResourceFilesFromDatabase_A_To_B() const override { return false; }
  void setLastSyncDateBetweenDatabases(const QDateTime&) override {}
  QDateTime lastSyncDateBetweenDatabases() const override { return {}; }
  void setExtraDevicesInformation(const std::optional<QVariantMap>&) override {}
  std::optional<QVariantMap> extraDevicesInformation() const override { return std::nullopt; }
  QVariantMap& delegateCacheDict() override { return cache; }
  bool isMergeInProgress() const override { return true; }
  bool startMergeWithError(KvErrorPtr*) override { return true; }
  void cancelMerge() override { ++cancels; }
  void questionFinishedWithAnswer(quint64 answer) override { answers << answer; }
  void fileURLAnswer(const QUrl&) override {}
  void fileNamesArrayForContentsOfFolderAnswer(const std::optional<QStringList>&) override {}
  void databasePasswordAnswer(const QString&) override {}
  QVariantMap cache;
};

class Pair;

// One side's end of the connection. Its bodies that use Pair follow after that class, since Pair's
// constructor in turn needs this type complete.
class PairTransport : public Manager::Transport {
 public:
  PairTransport(Pair* pair, int side) : m_pair(pair), m_side(side) {}
  void sendData(const QByteArray& data) override;
  void sendResourceAtURL(const QUrl&) override {}
  void reportOutcome(Manager::Outcome outcome, const QString&, bool) override;
  QString tempSyncFolderPath() const override;
  QString localDeviceName() const override { return m_side == 0 ? "Desk" : "Laptop"; }
  QString localDeviceModel() const override { return m_side == 0 ? "PC1" : "PC2"; }
  void onMainThread(std::function<void()> work) override;
  QUrl databaseURLForDatabaseSyncedWithIdentifier(const QString&) override { return {}; }
  // The same on both sides; the tests choose the merge server through setMergeServerForTesting()
  // instead.
  bool localDeviceIsMergeServer() const override { return false; }
  std::shared_ptr<KvDatabaseMergeGuiCtrlProtocol> createNewMergeDatabaseGuiCtrl() override;

 private:
  Pair* m_pair;
  int m_side;
};

// Both managers with their windows and logs; index 0 or 1 is the side throughout. The transports
// and queued deliveries keep this object's address, so it has to stay in place and outlive them.
class Pair {
 public:
  Events events;
  QTemporaryDir root;
  std::shared_ptr<Manager> managers[2];
  std::shared_ptr<RecordingWindow> windows[2];
  QList<Message> sent[2];
  QList<Manager::Outcome> outcomes[2];

  Pair() {
    for (int side = 0; side < 2; ++side) {
      windows[side] = std::make_shared<RecordingWindow>();
      windows[side]->events = &events;
      managers[side] =
          std::make_shared<Manager>(std::make_shared<KvCWLANPeerObject>(side ? "peer-a" : "peer-b"),
                                    std::make_unique<PairTransport>(this, side));
    }
    managers[0]->setLocalDatabaseURL(QUrl::fromLocalFile(root.filePath("a/A1 - Home.kvdb")));
    // Brings the responding side past the preparation. What this queues or sends is thrown away
    // below, so each test starts with an empty queue and its message counts cover only its own
    // steps.
    managers[1]->respondToPeerFinishedPreparingForSync();
    events.queue.clear();
    sent[1].clear();
  }
  // A merge sync whose merge server is the responding device (or the initiating one).
  void mergeSync(bool responderMerges) {
    // Sets the server flag on one side and leaves the other's as it was, so a later change of
    // roles has to clear the old server itself.
    for (const auto& manager : managers) manager->setSyncTypeForTesting(Manager::kSyncMerge);
    managers[responderMerges ? 1 : 0]->setMergeServerForTesting(true);
  }
  // In sending order, and including messages that have not been delivered yet.
  QList<quint64> subtypes(int side) const {
    QList<quint64> result;
    for (const Message& m : sent[side]) result << m.messageSubtype();
    return result;
  }
};

void PairTransport::sendData(const QByteArray& data) {
  // Decoding the bytes again gives the receiver only what survives archiving, not the sender's
  // object.
  const auto message = Message::messageFromArchivedData(data, 1 << 20);
  // A failed assertion leaves only this function: the test is marked as failed and runs on without
  // the message being logged or delivered.
  ASSERT_TRUE(message);
  m_pair->sent[m_side] << *message;
  Pair* pair = m_pair;
  const int other = 1 - m_side;
  // The receiver is handed its own peer object as the sender, the one it was constructed with.
  m_pair->events.queue.push_back([pair, other, message] {
    pair->managers[other]->wlanManagerDidReceiveMessageFromPeerObject(
        nullptr, message, pair->managers[other]->peerObject());
  });
}

void PairTransport::reportOutcome(Manager::Outcome outcome, const QString&, bool) {
  m_pair->outcomes[m_side] << outcome;
}

QString PairTransport::tempSyncFolderPath() const {
  return m_pair->root.filePath(m_side == 0 ? "a/TempSync" : "b/TempSync");
}

void PairTransport::onMainThread(std::function<void()> work) {
  m_pair->events.queue.push_back(std::move(work));
}

std::shared_ptr<KvDatabaseMergeGuiCtrlProtocol> PairTransport::createNewMergeDatabaseGuiCtrl() {
  // The same window at each request, so its counters add up over a whole test.
  return m_pair->windows[m_side];
}

TEST(WLANMergeBridgeTest, TheColumnFollowsTheSyncManagersStateAtEachCall) {
  Pair pair;
  const auto a = pair.managers[0]->mergeBridgeObject();
  const auto b = pair.managers[1]->mergeBridgeObject();
  // Undecided: the initiating device stands in the initial column, the other in none.
  EXPECT_EQ(a->column(), Column::Initial);
  EXPECT_EQ(b->column(), Column::None);
  pair.mergeSync(true);
  EXPECT_EQ(a->column(), Column::Window);
  EXPECT_EQ(b->column(), Column::Relay);
  // The old server is cleared by hand, as mergeSync(false) would leave both sides marked as
  // server. The bridges fetched at the start are kept, which shows that the column is not fixed
  // when a bridge is obtained.
  pair.managers[1]->setMergeServerForTesting(false);
  pair.managers[0]->setMergeServerForTesting(true);
  EXPECT_EQ(a->column(), Column::None);  // the server's own window needs no bridge
  EXPECT_EQ(b->column(), Column::None);
  // Side 0 is still marked as merge server here, so the initial sync type takes precedence over
  // that role.
  pair.managers[0]->setSyncTypeForTesting(Manager::kSyncInitial);
  EXPECT_EQ(a->column(), Column::Initial);
}

TEST(WLANMergeBridgeTest, AQuestionOfTheRemoteMergeIsAnsweredInTheInitiatingWindow) {
  Pair pair;
  pair.mergeSync(true);
  RecordingEngine engine;
  const auto relay = pair.managers[1]->mergeBridgeObject();
  pair.managers[0]->setRemoteDevice("PC2", "Laptop");
  // The manager is given no merge manager in this test, so the answer can reach the engine only
  // through the pointer passed here.
  relay->showMergeGuiWithMergeManager(&engine);
  relay->updateProgressInfo("Comparing accounts");
  // 0.25 is exact in binary, so the comparison below can be for equality.
  relay->updateProgress(0.25f);
  // Has to be set before pump(), which shows the question. The window then queues answer 3, its
  // message crosses back to side 1, and the engine holds {3} when pump() returns.
  pair.windows[0]->answers = {3};
  relay->showQuestionToUser(
      std::make_shared<KvCMergeConflictQuest>("Which name?", QVariant("Rent"), QVariant("Miete")));
  pair.events.pump();

  const auto& window = *pair.windows[0];
  EXPECT_EQ(window.shown, 1);
  EXPECT_FALSE(window.initialSync);
  EXPECT_EQ(window.infos, QStringList{"Comparing accounts"});
  EXPECT_EQ(window.progress, QList<float>{0.25f});
  EXPECT_EQ(window.questions, QStringList{"Which name?"});
  EXPECT_EQ(engine.answers, QList<quint64>{3});
  EXPECT_EQ(pair.windows[1]->shown, 0);  // the server shows nothing itself
  // The window's merge manager is the bridge: the peer's copy is A, the local database B.
  ASSERT_TRUE(window.manager);
  EXPECT_EQ(window.manager->databaseBURL(), pair.managers[0]->localDatabaseURL());
  const auto devices = window.manager->extraDevicesInformation();
  ASSERT_TRUE(devices);
  EXPECT_EQ(devices->value("DatabaseADeviceName"), "Laptop");
  EXPECT_EQ(devices->value("DatabaseBDeviceName"), "Desk");

  relay->closeMergeGuiAndFinish();
  pair.events.pump();
  EXPECT_EQ(window.closed, 1);
  EXPECT_TRUE(pair.managers[0]->mergeGuiDidClose());
}

TEST(WLANMergeBridgeTest, CancellingInTheWindowReachesTheRemoteMerge) {
  Pair pair;
  pair.mergeSync(true);
  RecordingEngine engine;
  // The engine lives on the stack, so the shared pointer gets a deleter that does nothing.
  pair.managers[1]->setMergeManager(std::shared_ptr<KvCDatabaseMergeEngineInterface>(
      &engine, [](KvCDatabaseMergeEngineInterface*) {}));
  pair.managers[1]->mergeBridgeObject()->showMergeGuiWithMergeManager(&engine);
  pair.events.pump();
  pair.windows[0]->manager->cancelMerge();
  // Checked before the pump: the message is logged on sending, while the engine hears of it only
  // on delivery. The exact list also shows that side 0 sent nothing when its window opened.
  EXPECT_EQ(pair.subtypes(0), QList<quint64>{Message::kCancelMerge});
  pair.events.pump();
  EXPECT_EQ(engine.cancels, 1);
  // The engine is destroyed before the pair, being declared after it, so the manager must let go
  // of the pointer first.
  pair.managers[1]->setMergeManager(nullptr);
}

TEST(WLANMergeBridgeTest, InTheInitialSyncTheWindowShowsOneDatabaseAndCancelFinishesTheRun) {
  Pair pair;
  for (const auto& manager : pair.managers) manager->setSyncTypeForTesting(Manager::kSyncInitial);
  const auto bridge = pair.managers[0]->mergeBridgeObject();
  // No pump is needed before the checks: in the initial column the bridge opens its own side's
  // window directly, even without an engine.
  bridge->showMergeGuiWithMergeManager(nullptr);
  EXPECT_TRUE(pair.windows[0]->initialSync);
  EXPECT_EQ(pair.windows[0]->shown, 1);
  EXPECT_TRUE(bridge->databaseAURL().isEmpty());
  // A question goes nowhere in an initial sync.
  bridge->showQuestionToUser(std::make_shared<KvCMergeConflictQuest>("?", QVariant(), QVariant()));
  EXPECT_TRUE(pair.windows[0]->questions.isEmpty());
  bridge->cancelMerge();
  ASSERT_EQ(pair.sent[0].size(), 1);
  EXPECT_EQ(pair.sent[0][0].messageSubtype(), Message::kPrepareForFinishingSync);
  EXPECT_EQ(pair.sent[0][0].syncFinishType(), Message::kSyncFinishCancelled);
  pair.events.pump();
  EXPECT_EQ(pair.windows[0]->closed, 1);
  EXPECT_EQ(pair.outcomes[0], QList<Manager::Outcome>{Manager::Outcome::Cancelled});
  // The responding side's outcome is checked once its session has closed; the one-entry list means
  // that the cancel message and the closing together give a single report.
  pair.managers[1]->wlanManagerDidCloseSession(nullptr);
  EXPECT_EQ(pair.outcomes[1], QList<Manager::Outcome>{Manager::Outcome::Cancelled});
}

TEST(WLANMergeBridgeTest, ABridgeWithoutSyncManagerDoesNothing) {
  auto bridge = std::make_shared<KvCWLANMergeBridgeObject>();
  RecordingEngine engine;
  bridge->showMergeGuiWithMergeManager(&engine);
  // The bridge does keep the engine, so the empty answer list and zero cancels below show that it
  // forwards nothing without a sync manager.
  EXPECT_EQ(bridge->currentMergeManager(), &engine);
  bridge->questionFinishedWithAnswer(2);
  bridge->cancelMerge();
  EXPECT_TRUE(engine.answers.isEmpty());
  EXPECT_EQ(engine.cancels, 0);
  EXPECT_TRUE(bridge->databaseAURL().isEmpty());
  EXPECT_FALSE(bridge->extraDevicesInformation().has_value());
  // A "Question" reaching a device without a bridge is dropped.
  Pair pair;
  pair.mergeSync(true);
  auto question = std::make_shared<Message>(Message::kTypeRequest, Message::kQuestion);
  question->setQuestion(std::make_shared<KvCMergeConflictQuest>("?", QVariant(), QVariant()));
  // Handed straight to the manager, bypassing the transport, and with no window shown beforehand.
  pair.managers[0]->wlanManagerDidReceiveMessageFromPeerObject(nullptr, question,
                                                               pair.managers[0]->peerObject());
  // Runs whatever the manager may have deferred; otherwise the check below could pass merely
  // because nothing had run yet.
  pair.events.pump();
  EXPECT_TRUE(pair.windows[0]->questions.isEmpty());
}

}  // namespace
