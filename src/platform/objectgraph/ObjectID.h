#pragma once

#include <QtCore/QHashFunctions>
#include <QtCore/QMetaType>
#include <QtCore/QString>
#include <QtCore/QUrl>

#include <functional>

namespace kvp {

class EntityDescription;
class IncrementalStore;

// Identity of one object of the graph: its entity, the store that keeps it and a 64-bit key.
// Temporary IDs are handed out by a context for objects not yet saved (keys unique in the
// process); permanent IDs are made by the object's store (`IncrementalStore::newObjectIDForEntity`)
// with the store's own key, for CryptStore the row's primary key.
// A plain value: cheap to copy, compared and hashed by (temporary flag, store, entity, key).
// The store pointer is not owned; an ID is only meaningful while its store is registered.
class ObjectID {
 public:
  ObjectID() = default;

  static ObjectID temporaryID(const EntityDescription* entity);
  static ObjectID permanentID(const EntityDescription* entity, IncrementalStore* store, qint64 key);

  bool isNull() const { return m_entity == nullptr; }
  bool isTemporaryID() const { return m_temporary; }
  const EntityDescription* entity() const { return m_entity; }
  IncrementalStore* persistentStore() const { return m_store; }
  // The store's key of a permanent ID (CryptStore: the primary key); the process-unique number
  // of a temporary ID.
  qint64 referenceObject() const { return m_key; }

  // "x-coredata://<store UUID>/<Entity>/p<key>" for a permanent ID,
  // "x-coredata:///<Entity>/t<number>" for a temporary one; an empty URL for a null ID.
  QUrl URIRepresentation() const;

  friend bool operator==(const ObjectID& a, const ObjectID& b) {
    return a.m_key == b.m_key && a.m_entity == b.m_entity && a.m_store == b.m_store &&
           a.m_temporary == b.m_temporary;
  }
  friend bool operator!=(const ObjectID& a, const ObjectID& b) { return !(a == b); }
  // A total order for sorted containers (not meaningful otherwise).
  friend bool operator<(const ObjectID& a, const ObjectID& b);

  size_t hash() const;

 private:
  const EntityDescription* m_entity = nullptr;  // not owned
  IncrementalStore* m_store = nullptr;          // not owned
  qint64 m_key = 0;
  bool m_temporary = false;
};

inline size_t qHash(const ObjectID& id, size_t seed = 0) { return id.hash() ^ seed; }

}  // namespace kvp

template <>
struct std::hash<kvp::ObjectID> {
  size_t operator()(const kvp::ObjectID& id) const noexcept { return id.hash(); }
};

Q_DECLARE_METATYPE(kvp::ObjectID)
