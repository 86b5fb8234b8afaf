/*
 * Checks how a cache of property entries keyed by object ID orders, replaces and discards its
 * entries. The IDs are made from an entity of a test model, so no store is opened. Single
 * insertions and batches are tested apart, because a single insertion thins a cache that already
 * holds 500 entries, while a batch may leave it larger than that.
 */
#include "CryptStorePropertiesCache.h"

#include "AttributeDescription.h"
#include "EntityDescription.h"
#include "ManagedObjectModel.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

namespace {

class CryptStorePropertiesCacheTest : public ::testing::Test {
 protected:
  kvp::ObjectID id(qint64 key) const { return kvp::ObjectID::permanentID(m_entity, nullptr, key); }
  const kvp::AttributeDescription* name() const {
    return static_cast<const kvp::AttributeDescription*>(
        m_entity->propertyNamed(QStringLiteral("name")));
  }

  CryptStorePropertiesCache::Batch batch(qint64 first, qint64 count) const {
    CryptStorePropertiesCache::Batch entries;
    for (qint64 key = first; key < first + count; ++key)
      entries.append({id(key), CryptStorePropertiesCache::Entry{{{name(), key}}, 1}});
    return entries;
  }

  // Must stay declared before m_entity, whose initializer reads it.
  std::shared_ptr<const kvp::ManagedObjectModel> m_model =
      kvp::ManagedObjectModel::fromFile(kvtest::fixturePath(QStringLiteral("TestModel.json")));
  const kvp::EntityDescription* m_entity = m_model->entityNamed(QStringLiteral("Tag"));
};

}  // namespace

TEST_F(CryptStorePropertiesCacheTest, AddingToAFullCacheKeepsTheNewestHundred) {
  CryptStorePropertiesCache cache;
  EXPECT_FALSE(cache.isPresent());
  for (qint64 key = 1; key <= 500; ++key) cache.add({{}, key}, id(key));
  EXPECT_EQ(cache.size(), 500);
  // The cache now holds 500 entries, so this insertion thins it to keys 401 to 500 and adds 501,
  // which makes 101.
  cache.add({{}, 501}, id(501));
  EXPECT_EQ(cache.size(), 101);
  EXPECT_EQ(cache.order().first(), id(401));
  EXPECT_FALSE(cache.entryForID(id(400)).has_value());
  EXPECT_EQ(cache.entryForID(id(501))->version, 501);
}

TEST_F(CryptStorePropertiesCacheTest, ReaddedEntryMovesToTheNewestPlace) {
  CryptStorePropertiesCache cache;
  cache.add({{}, 1}, id(1));
  cache.add({{}, 2}, id(2));
  // The same ID replaces its entry and moves to the end, so the ID is not listed twice in the
  // order.
  cache.add({{}, 3}, id(1));
  EXPECT_EQ(cache.order(), (QList<kvp::ObjectID>{id(2), id(1)}));
  EXPECT_EQ(cache.entryForID(id(1))->version, 3);
}

TEST_F(CryptStorePropertiesCacheTest, BatchesAreMergedOrReplaceTheCache) {
  CryptStorePropertiesCache merged;
  merged.add({{}, 1}, id(100000));
  merged.addBatch(batch(1, 150));
  EXPECT_EQ(merged.size(), 151);

  CryptStorePropertiesCache replaced;
  replaced.add({{}, 1}, id(100000));
  // A batch of 600 pushes out the older entry instead of merging with it, yet is itself kept
  // whole.
  replaced.addBatch(batch(1, 600));
  EXPECT_EQ(replaced.size(), 600);
  EXPECT_FALSE(replaced.entryForID(id(100000)).has_value());
  EXPECT_EQ(replaced.order().first(), id(1));
  // The next single insertion thins the large cache.
  replaced.add({{}, 1}, id(100001));
  EXPECT_EQ(replaced.size(), 101);

  CryptStorePropertiesCache unchanged;
  // An empty batch does not count as content.
  unchanged.addBatch({});
  EXPECT_FALSE(unchanged.isPresent());
  unchanged.add({{}, 1}, id(1));
  unchanged.clear();
  EXPECT_FALSE(unchanged.isPresent());
  EXPECT_EQ(unchanged.size(), 0);
}
