/*
 * Checks that the map tells keys apart by address, holds its values until they are replaced or
 * removed, and does not look after the lifetime of its keys. Whoever owns a key removes its entry
 * before the key dies, since a later object could get the same address.
 */
#include <gtest/gtest.h>

#include <memory>

#include "KvMapTable.h"

namespace {

// Counts its living instances in an int of the test, which has to outlive them. A copy would lower
// the count without having raised it, so instances are built in place with make_shared.
struct Tracked {
  explicit Tracked(int v, int* alive) : value(v), alive(alive) { ++*alive; }
  ~Tracked() { --*alive; }
  int value;
  int* alive;
};

TEST(KvMapTable, KeysAreIdentitiesValuesAreOwned) {
  int alive = 0;
  auto map = KvMapTable<std::shared_ptr<Tracked>>::mapTableWithWeakToStrongObjects();
  const std::string first = "same text";
  const std::string second = "same text";  // equal, but another object
  map.setObjectForKey(std::make_shared<Tracked>(1, &alive), &first);
  map.setObjectForKey(std::make_shared<Tracked>(2, &alive), &second);
  EXPECT_EQ(map.count(), 2u);
  EXPECT_EQ(map.objectForKey(&first).value()->value, 1);
  EXPECT_EQ(map.objectForKey(&second).value()->value, 2);
  EXPECT_EQ(alive, 2);

  // Replacing releases the old value.
  map.setObjectForKey(std::make_shared<Tracked>(3, &alive), &first);
  EXPECT_EQ(alive, 2);
  EXPECT_EQ(map.objectForKey(&first).value()->value, 3);
  EXPECT_EQ(map.count(), 2u);

  // Removing releases the value and the entry is gone.
  map.removeObjectForKey(&first);
  EXPECT_EQ(alive, 1);
  EXPECT_FALSE(map.objectForKey(&first).has_value());
  EXPECT_EQ(map.count(), 1u);

  map.removeAllObjects();
  EXPECT_EQ(alive, 0);
  EXPECT_EQ(map.count(), 0u);
}

TEST(KvMapTable, AllKeysAsValues) {
  KvMapTable<int> map;
  // An empty map gives no list at all, not an empty one.
  EXPECT_FALSE(map.allKeysAsValues().has_value());
  int a = 0;
  int b = 0;
  map.setObjectForKey(10, &a);
  map.setObjectForKey(20, &b);
  const auto keys = map.allKeysAsValues();
  ASSERT_TRUE(keys.has_value());
  ASSERT_EQ(keys->size(), 2);
  EXPECT_TRUE(keys->contains(&a));
  EXPECT_TRUE(keys->contains(&b));
}

TEST(KvMapTable, OwnerRemovesEntryBeforeKeyDies) {
  KvMapTable<QString> map;
  auto key = std::make_unique<int>(7);
  // Kept only to be looked up after the key is gone; it is never dereferenced.
  const void* address = key.get();
  map.setObjectForKey(QStringLiteral("cached"), key.get());
  map.removeObjectForKey(key.get());
  key.reset();
  EXPECT_FALSE(map.objectForKey(address).has_value());
  EXPECT_EQ(map.count(), 0u);
  // A null key is ignored and adds no entry.
  map.setObjectForKey(QStringLiteral("ignored"), nullptr);
  EXPECT_EQ(map.count(), 0u);
}

}  // namespace
