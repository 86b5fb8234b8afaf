/*
 * Exercises filtering, delivery and removal of observers, with a separate center in each test so
 * that no observer carries over. The callbacks capture the test's locals by reference and have run
 * by the time post() returns, so counters can be checked right after it. The later tests change
 * the observer list at awkward moments: from within a running callback, through the end of a
 * context object, and from the destructor of something a callback holds.
 */
#include "NotificationCenter.h"

#include <QtCore/QObject>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

using kvp::Notification;
using kvp::NotificationCenter;

namespace {

TEST(NotificationCenterTest, FiltersByNameAndSender) {
  NotificationCenter center;
  // Only the addresses of these two matter: they serve as sender identities, and their values are
  // not read.
  int senderA = 0;
  int senderB = 0;
  std::vector<QString> heard;
  center.addObserver("Theme", nullptr,
                     [&](const Notification& n) { heard.push_back("any:" + n.name); });
  center.addObserver("Theme", &senderA, [&](const Notification&) { heard.push_back("fromA"); });
  center.addObserver(QString(), nullptr,
                     [&](const Notification& n) { heard.push_back("all:" + n.name); });
  center.post("Theme", &senderB, {{"ChangedKey", "ThemeKey"}});
  center.post("Theme", &senderA);
  center.post("Other");
  // Observers are called in the order they were added. The post from senderB reaches "any" and
  // "all", the one from senderA all three, and "Other" only the observer registered without a
  // name.
  const std::vector<QString> expected{"any:Theme", "all:Theme", "any:Theme",
                                      "fromA",     "all:Theme", "all:Other"};
  EXPECT_EQ(heard, expected);
}

TEST(NotificationCenterTest, DeliversUserInfo) {
  NotificationCenter center;
  QVariantMap received;
  center.addObserver("Changed", nullptr, [&](const Notification& n) { received = n.userInfo; });
  center.post("Changed", nullptr, {{"ChangedKey", "first_weekday"}});
  EXPECT_EQ(received.value("ChangedKey").toString(), "first_weekday");
}

TEST(NotificationCenterTest, ObserversMayRemoveThemselvesAndOthersWhilePosting) {
  NotificationCenter center;
  int calls1 = 0;
  int calls2 = 0;
  int calls3 = 0;
  // Declared ahead of the callbacks, which capture them by reference and so see the tokens
  // assigned later, once the post runs.
  NotificationCenter::Token t1 = 0;
  NotificationCenter::Token t3 = 0;
  t1 = center.addObserver("N", nullptr, [&](const Notification&) {
    ++calls1;
    center.removeObserver(t1);  // destroys the stored callback while it runs
    center.removeObserver(t3);  // a later observer of the same post
  });
  center.addObserver("N", nullptr, [&](const Notification&) {
    ++calls2;
    // Added during a post: first hears the next one.
    center.addObserver("N", nullptr, [&](const Notification&) { ++calls3; });
  });
  t3 = center.addObserver("N", nullptr, [&](const Notification&) { ++calls3; });
  // The first observer removes itself and the third before the third has its turn, and the one
  // added by the second has to wait, so calls3 stays 0.
  center.post("N");
  EXPECT_EQ(calls1, 1);
  EXPECT_EQ(calls2, 1);
  EXPECT_EQ(calls3, 0);
  // Now the observer added during the first post is heard, which makes calls3 1; the one added
  // during this post waits in turn.
  center.post("N");
  EXPECT_EQ(calls1, 1);
  EXPECT_EQ(calls2, 2);
  EXPECT_EQ(calls3, 1);
  center.removeObserver(12345);  // unknown tokens are ignored
}

TEST(NotificationCenterTest, ObserverGoesAwayWithItsContext) {
  NotificationCenter center;
  int calls = 0;
  auto context = std::make_unique<QObject>();
  center.addObserver(
      "N", nullptr, [&](const Notification&) { ++calls; }, context.get());
  center.post("N");
  context.reset();
  center.post("N");
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(center.observerCount(), 0);
}

// What an observer's callback holds may post or remove observers when it is released; the list
// must be whole by then, whether the observer went with its context or was removed.
TEST(NotificationCenterTest, ReleasingAnObserverMayPostAndRemoveObservers) {
  NotificationCenter center;
  int echoes = 0;
  center.addObserver("Echo", nullptr, [&](const Notification&) { ++echoes; });
  for (int i = 0; i < 8; ++i) center.addObserver("Other", nullptr, [](const Notification&) {});
  struct PostsWhenReleased {
    PostsWhenReleased(NotificationCenter* c, NotificationCenter::Token o) : center(c), other(o) {}
    NotificationCenter* center;
    NotificationCenter::Token other;
    // Runs when the last copy of the callback is released, and reenters the center from there by
    // both removing and posting.
    ~PostsWhenReleased() {
      center->removeObserver(other);
      center->post("Echo");
    }
  };
  auto context = std::make_unique<QObject>();
  std::vector<NotificationCenter::Token> removable;
  for (int i = 0; i < 3; ++i) {
    const NotificationCenter::Token other =
        center.addObserver("Other", nullptr, [](const Notification&) {});
    // Shared, so that copying the callback does not run the destructor. After the loop body the
    // callback's copies are the only owners left.
    auto holder = std::make_shared<PostsWhenReleased>(&center, other);
    // The first observer has no context and goes by its token; the other two go with the context.
    removable.push_back(center.addObserver(
        "N", nullptr, [holder](const Notification&) {}, i == 0 ? nullptr : context.get()));
  }
  context.reset();
  center.post("N");  // the two observers of the gone context go
  EXPECT_EQ(echoes, 2);
  center.removeObserver(removable.front());
  EXPECT_EQ(echoes, 3);
  // What remains is the echo observer and the eight fillers: of 15 observers, the three holders
  // and the three they remove are gone.
  EXPECT_EQ(center.observerCount(), 9);
}

}  // namespace
