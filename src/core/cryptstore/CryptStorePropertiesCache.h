#pragma once

#include "IncrementalStoreNode.h"
#include "ObjectID.h"

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QVariantMap>

#include <optional>
#include <utility>

// Attribute values of rows the store has read ahead (by fetches and one-to-many reads), so that
// touching the objects of a fetched list needs no statement per object. Normal growth stops at
// `maxSize` entries, after which the `averageSize` newest survive; one large fetch may put up
// to `maxBoostSize` entries in at once. Emptied before every save so no value older than the
// last save is served. Used only under the coordinator's lock (the store's calls), so it needs
// no lock of its own.
class CryptStorePropertiesCache {
 public:
  struct Entry {
    // The row's attribute values; NULL columns left out. A list, not a map by name: a fetch
    // makes one entry for each of thousands of rows.
    QList<kvp::IncrementalStoreNode::AttributeValue> values;
    qint64 version = 0;  // the row's Z_VERSION

    // The value of the attribute named `name` (nil when left out).
    QVariant value(const QString& name) const;
  };
  using Batch = QList<std::pair<kvp::ObjectID, Entry>>;

  static constexpr qsizetype maxSize = 500;
  static constexpr qsizetype averageSize = 100;
  // A fetch hands over the rows of up to this many objects, so that reading the objects of a
  // fetched list (an account's entries: thousands to tens of thousands) costs no statement per
  // object. It bounds memory: an entry holds only the row's non-NULL values (a few hundred bytes
  // for the largest entities), so one fetch keeps a few tens of megabytes at most, until the next
  // single insertion thins the cache or the next save empties it.
  static constexpr qsizetype maxBoostSize = 50000;

  std::optional<Entry> entryForID(const kvp::ObjectID& id) const;
  // The entry itself, valid until the cache next changes; null when absent.
  const Entry* find(const kvp::ObjectID& id) const;
  bool contains(const kvp::ObjectID& id) const { return m_entries.contains(id); }
  // Adds one entry (a present ID moves to the newest place); thins a full cache first.
  void add(const Entry& entry, const kvp::ObjectID& id);
  // Adds the entries of a fetch, in their order: a batch of `averageSize` or more that does
  // not fit below `maxSize` replaces the cache; smaller ones are added one by one.
  void addBatch(const Batch& batch);
  // Adds rows read ahead for the objects of a fetched list beside what the cache holds, so that
  // reading such objects in any order reads each row once; empties the cache first when the
  // whole would pass `maxBoostSize`.
  void addReadAhead(const Batch& batch);
  // Keeps the `averageSize` newest entries.
  void clean();
  void clear();

  qsizetype size() const { return m_entries.size(); }
  bool isPresent() const { return m_present; }
  // IDs oldest first (for tests).
  const QList<kvp::ObjectID>& order() const { return m_order; }

 private:
  bool m_present = false;  // absent until the first entry, and again after `clear()`
  QHash<kvp::ObjectID, Entry> m_entries;
  QList<kvp::ObjectID> m_order;
};

// A fetch gathers thousands of entries in a growing list: moved as bytes, not copied one by one.
Q_DECLARE_TYPEINFO(CryptStorePropertiesCache::Entry, Q_RELOCATABLE_TYPE);
