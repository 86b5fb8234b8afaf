/*
 * Checks a static queue of objects that ask to be redrawn: requests are collected, and a later
 * turn of the event loop updates each queued object in order of request. Test views write their
 * names to a log when updated, and a hook lets them queue, cancel, throw or destroy others in the
 * middle of a pass. The queue is shared by the whole process, so each test drains what it queued
 * before its views go away.
 */
#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QStringList>
#include <functional>
#include <memory>
#include <stdexcept>

#include "KvCNeedsUpdateManager.h"
#include "TestEnvironment.h"

namespace {

// The log is borrowed, not owned, so tests declare it before their views and it is destroyed after
// them.
class View : public KvCNeedsUpdateManagerProtocol {
 public:
  View(QString name, QStringList* log) : name_(std::move(name)), log_(log) {}
  void perfomUpdateNow() override {
    // Name and count are recorded before the hook runs. The log therefore shows the order in which
    // updates start, and a hook sees a count of 1 during the first update.
    log_->append(name_);
    ++updates;
    if (duringUpdate) duringUpdate();
  }
  int updates = 0;
  std::function<void()> duringUpdate;

 private:
  QString name_;
  QStringList* log_;
};

// Runs the event loop until the manager has nothing left to do.
void drain(const int& updates, int expected) {
  // A failed assertion leaves only this helper, not the calling test, which then goes on to its
  // own checks.
  ASSERT_TRUE(kvtest::waitUntil([&] { return updates >= expected; }));
  // One more turn gives a surplus update the chance to run, so that the exact counts checked
  // afterwards would catch it.
  QCoreApplication::processEvents();
}

TEST(KvCNeedsUpdateManager, CoalescesRepeatedRequestsIntoOneUpdate) {
  QStringList log;
  View a(QStringLiteral("a"), &log);
  View b(QStringLiteral("b"), &log);
  // Three requests before the event loop turns must end in a single update, and the null request
  // must be ignored.
  for (int i = 0; i < 3; ++i) KvCNeedsUpdateManager::needsUpdateFor(&a);
  KvCNeedsUpdateManager::needsUpdateFor(&b);
  KvCNeedsUpdateManager::needsUpdateFor(nullptr);
  EXPECT_TRUE(log.isEmpty());  // not before the next turn
  drain(b.updates, 1);
  EXPECT_EQ(log, (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
  EXPECT_EQ(a.updates, 1);
}

TEST(KvCNeedsUpdateManager, RequeueFromOwnUpdateRunsOnNextTurn) {
  QStringList log;
  View a(QStringLiteral("a"), &log);
  // The count guard stops the view from queueing itself without end: it asks again in its first
  // update only, which gives two in total.
  a.duringUpdate = [&] {
    if (a.updates == 1) KvCNeedsUpdateManager::needsUpdateFor(&a);
  };
  KvCNeedsUpdateManager::needsUpdateFor(&a);
  drain(a.updates, 2);
  EXPECT_EQ(a.updates, 2);
}

TEST(KvCNeedsUpdateManager, CancelOutsideAPassRemoves) {
  QStringList log;
  View a(QStringLiteral("a"), &log);
  View b(QStringLiteral("b"), &log);
  KvCNeedsUpdateManager::needsUpdateFor(&a);
  KvCNeedsUpdateManager::needsUpdateFor(&b);
  KvCNeedsUpdateManager::cancelUpdateFor(&a);
  drain(b.updates, 1);
  EXPECT_EQ(log, QStringList{QStringLiteral("b")});
}

// During a pass, cancelling depends on where the object stands. One in the list being worked
// through is still updated and no error is raised, while one queued since the pass began makes the
// call throw and keeps its place for the next turn.
TEST(KvCNeedsUpdateManager, CancelDuringAPass) {
  QStringList log;
  View a(QStringLiteral("a"), &log);
  View b(QStringLiteral("b"), &log);
  View c(QStringLiteral("c"), &log);
  bool raised = false;
  a.duringUpdate = [&] {
    // b is in the list being performed: not cancelled, no error.
    KvCNeedsUpdateManager::cancelUpdateFor(&b);
    KvCNeedsUpdateManager::needsUpdateFor(&c);
    try {
      KvCNeedsUpdateManager::cancelUpdateFor(&c);
    } catch (const KvCNeedsUpdateManager::CancelUpdateWhilePerformingUpdatesException& e) {
      // The flag is set only in the handler, so a missing exception fails the check after the
      // drain.
      raised = QString::fromUtf8(e.what()).startsWith(QStringLiteral("Cancel Update for "));
    }
  };
  KvCNeedsUpdateManager::needsUpdateFor(&a);
  KvCNeedsUpdateManager::needsUpdateFor(&b);
  drain(c.updates, 1);
  EXPECT_TRUE(raised);
  EXPECT_EQ(log, (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
}

TEST(KvCNeedsUpdateManager, ExceptionInOneUpdateDoesNotStopOthers) {
  QStringList log;
  View a(QStringLiteral("a"), &log);
  View b(QStringLiteral("b"), &log);
  // The exception must be caught inside the pass: b is still updated, and nothing reaches the
  // event loop.
  a.duringUpdate = [] { throw std::runtime_error("broken view"); };
  KvCNeedsUpdateManager::needsUpdateFor(&a);
  KvCNeedsUpdateManager::needsUpdateFor(&b);
  drain(b.updates, 1);
  EXPECT_EQ(log, (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
}

TEST(KvCNeedsUpdateManager, DestroyedObjectsAreNeverUpdated) {
  QStringList log;
  View last(QStringLiteral("last"), &log);
  auto queued = std::make_unique<View>(QStringLiteral("queued"), &log);
  KvCNeedsUpdateManager::needsUpdateFor(queued.get());
  // Destroyed while still waiting, before any pass has begun.
  queued.reset();

  // One object destroying a later one during the pass.
  View first(QStringLiteral("first"), &log);
  auto victim = std::make_unique<View>(QStringLiteral("victim"), &log);
  // The victim has already been taken into the running pass here, so its destruction must also
  // take it out of that list, not just out of the queue.
  first.duringUpdate = [&] { victim.reset(); };
  KvCNeedsUpdateManager::needsUpdateFor(&first);
  KvCNeedsUpdateManager::needsUpdateFor(victim.get());
  KvCNeedsUpdateManager::needsUpdateFor(&last);
  drain(last.updates, 1);
  EXPECT_EQ(log, (QStringList{QStringLiteral("first"), QStringLiteral("last")}));
}

}  // namespace

namespace {

// An update that runs the event loop itself (a modal prompt while redrawing) lets the timer of
// objects queued meanwhile fire inside the running pass.
TEST(KvCNeedsUpdateManager, UpdateRunningTheEventLoopKeepsTheRestOfItsPass) {
  QStringList log;
  View a(QStringLiteral("a"), &log);
  View b(QStringLiteral("b"), &log);
  View c(QStringLiteral("c"), &log);
  int updatesOfCWanted = 1;
  a.duringUpdate = [&] {
    if (a.updates != 1) return;
    KvCNeedsUpdateManager::needsUpdateFor(&c);
    // This wait turns the event loop inside a's update. The inner pass updates c, and b, left over
    // from the outer pass, must still follow: a, c, b.
    ASSERT_TRUE(kvtest::waitUntil([&] { return c.updates >= updatesOfCWanted; }));
  };
  KvCNeedsUpdateManager::needsUpdateFor(&a);
  KvCNeedsUpdateManager::needsUpdateFor(&b);
  drain(b.updates, 1);
  EXPECT_EQ(log, (QStringList{QStringLiteral("a"), QStringLiteral("c"), QStringLiteral("b")}));

  // The outer pass is still running after the inner one ended: an object queued now waits.
  b.duringUpdate = [&] {
    if (b.updates != 2) return;
    KvCNeedsUpdateManager::needsUpdateFor(&c);
    EXPECT_THROW(KvCNeedsUpdateManager::cancelUpdateFor(&c),
                 KvCNeedsUpdateManager::CancelUpdateWhilePerformingUpdatesException);
  };
  // Resetting the count lets a's hook pass its guard again. Since c has one update already, the
  // inner wait must now ask for two.
  a.updates = 0;
  updatesOfCWanted = 2;
  KvCNeedsUpdateManager::needsUpdateFor(&a);
  KvCNeedsUpdateManager::needsUpdateFor(&b);
  // The third update of c is the one queued by b. It comes after the outer pass, hence the final
  // "b c" in the log.
  drain(c.updates, 3);
  EXPECT_EQ(b.updates, 2);
  EXPECT_EQ(log.join(QLatin1Char(' ')), QStringLiteral("a c b a c b c"));
}

}  // namespace
