/*
 * Checks a registry of controller pointers that keeps registration order and may be changed by the
 * very callbacks it is walking. A table of cases alters it during one chosen call and compares the
 * ids called; two more tests cover return values and the order left after many removals. The
 * registered objects belong to each test, so vectors get their full size before registration.
 */
#include "KvCControllerRegistry.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

// A controller that records its calls and may change the registry from inside a walk.
struct WalkedController {
  int id = 0;
  // Empty for a controller that is merely recorded; the walk clears it before running it.
  std::function<void()> onCall;
};

struct RegistryWalkCase {
  const char* name;
  // Runs inside the walk when controller `at` is called.
  int at;
  std::function<void(KvCControllerRegistry<WalkedController>&, std::vector<WalkedController>&)>
      change;
  std::vector<int> expectedCalls;
};

}  // namespace

TEST(ControllerRegistryTest, AWalkCallsExactlyTheControllersStillRegistered) {
  using Registry = KvCControllerRegistry<WalkedController>;
  using Rows = std::vector<WalkedController>;
  const std::vector<RegistryWalkCase> cases = {
      {"nothing changes", 0, [](Registry&, Rows&) {}, {0, 1, 2, 3, 4}},
      {"a later one removed", 1, [](Registry& r, Rows& c) { r.remove(&c[3]); }, {0, 1, 2, 4}},
      {"the caller removes itself",
       2,
       [](Registry& r, Rows& c) { r.remove(&c[2]); },
       {0, 1, 2, 3, 4}},
      {"an earlier one removed", 3, [](Registry& r, Rows& c) { r.remove(&c[0]); }, {0, 1, 2, 3, 4}},
      {"removed and registered again",
       0,
       [](Registry& r, Rows& c) {
         // Back before the walk reaches it, controller 2 is still called in its old place, ahead
         // of 3.
         r.remove(&c[2]);
         r.add(&c[2]);
       },
       {0, 1, 2, 3, 4}},
      {"a removal, then another after the set was built",
       0,
       [](Registry& r, Rows& c) {
         r.remove(&c[1]);
         // Set during the call of 0 and run during that of 2, so 4 goes after 1 was already
         // skipped. The captured references stay valid because registry and rows outlive the walk.
         c[2].onCall = [&r, &c] { r.remove(&c[4]); };
       },
       {0, 2, 3}},
      {"one removed, one added back later",
       0,
       [](Registry& r, Rows& c) {
         r.remove(&c[1]);
         r.remove(&c[3]);
         // Controller 3 is absent until 2 is called; added back then, it is still called ahead of
         // 4.
         c[2].onCall = [&r, &c] { r.add(&c[3]); };
       },
       {0, 2, 3, 4}},
      {"cleared", 1, [](Registry& r, Rows&) { r.clear(); }, {0, 1}},
      {"an addition is not walked", 0, [](Registry& r, Rows& c) { r.add(&c[5]); }, {0, 1, 2, 3, 4}},
  };
  for (const RegistryWalkCase& test : cases) {
    SCOPED_TRACE(test.name);
    // Six rows but five registrations: row 5 is kept for the case that adds during the walk.
    Rows controllers(6);
    for (int i = 0; i < 6; ++i) controllers[size_t(i)].id = i;
    Registry registry;
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(registry.add(&controllers[size_t(i)]));
    controllers[size_t(test.at)].onCall = [&] { test.change(registry, controllers); };
    std::vector<int> calls;
    registry.forEach([&](WalkedController* c) {
      calls.push_back(c->id);
      if (c->onCall) {
        // Moved out and cleared first, so the callback runs once and survives a change that
        // assigns this controller a new one.
        const auto run = std::move(c->onCall);
        c->onCall = nullptr;
        run();
      }
    });
    EXPECT_EQ(calls, test.expectedCalls);
  }
}

TEST(ControllerRegistryTest, HoldsEachControllerOnceAndRefusesNull) {
  KvCControllerRegistry<WalkedController> registry;
  WalkedController a, b;
  EXPECT_FALSE(registry.add(nullptr));
  EXPECT_TRUE(registry.add(&a));
  // A repeated add reports success but makes no second entry, hence the size of 2 below.
  EXPECT_TRUE(registry.add(&a));
  EXPECT_TRUE(registry.add(&b));
  EXPECT_EQ(registry.size(), 2);
  EXPECT_TRUE(registry.remove(&a));
  EXPECT_FALSE(registry.remove(&a));
  EXPECT_FALSE(registry.remove(nullptr));
  EXPECT_FALSE(registry.contains(&a));
  EXPECT_TRUE(registry.contains(&b));
}

TEST(ControllerRegistryTest, KeepsTheOrderOfRegistrationWhenManyComeAndGo) {
  // Enough removals to make the registry drop its emptied places, in and outside a walk.
  KvCControllerRegistry<WalkedController> registry;
  std::vector<WalkedController> controllers(100);
  for (int i = 0; i < 100; ++i) {
    controllers[size_t(i)].id = i;
    ASSERT_TRUE(registry.add(&controllers[size_t(i)]));
  }
  for (int i = 0; i < 100; ++i) {
    if (i % 4 != 0) ASSERT_TRUE(registry.remove(&controllers[size_t(i)]));
  }
  // With 75 of 100 removed, 0, 4 ... 96 remain; controller 1 returns at the end, not in its former
  // place.
  ASSERT_TRUE(registry.add(&controllers[1]));
  std::vector<int> expected;
  for (int i = 0; i < 100; i += 4) expected.push_back(i);
  expected.push_back(1);
  std::vector<int> calls;
  registry.forEach([&](WalkedController* c) { calls.push_back(c->id); });
  EXPECT_EQ(calls, expected);
  EXPECT_EQ(registry.size(), qsizetype(expected.size()));

  // The first one called unregisters all but the last two; the walk skips them.
  calls.clear();
  registry.forEach([&](WalkedController* c) {
    calls.push_back(c->id);
    if (c->id != 0) return;
    // expected has 26 entries, so i runs from 1 to 23 and removes 4 to 92.
    for (size_t i = 1; i + 2 < expected.size(); ++i)
      registry.remove(&controllers[size_t(expected[i])]);
  });
  EXPECT_EQ(calls, (std::vector<int>{0, 96, 1}));
  calls.clear();
  registry.forEach([&](WalkedController* c) { calls.push_back(c->id); });
  EXPECT_EQ(calls, (std::vector<int>{0, 96, 1}));
  for (const int id : {0, 96, 1}) EXPECT_TRUE(registry.contains(&controllers[size_t(id)]));
  EXPECT_FALSE(registry.contains(&controllers[4]));
}
