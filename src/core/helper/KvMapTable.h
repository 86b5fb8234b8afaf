#pragma once

#include <QtCore/QList>
#include <cstddef>
#include <optional>
#include <unordered_map>

// A map from objects it does not own, compared by address, to values it owns (stored by value:
// a replaced or removed value is destroyed with the entry). Managers, the merge and the
// analyses keep per-object caches in it while they work.
//
// The map never keeps a key object alive and never notices its end: an owner removes its
// entries (or empties the map) before a key object is destroyed, otherwise a stale entry stays
// behind and a new object at the same address would find it.
//
// One thread at a time; no lock.
template <typename Value>
class KvMapTable {
 public:
  using Key = const void*;

  KvMapTable() = default;
  static KvMapTable mapTableWithWeakToStrongObjects() { return KvMapTable(); }

  // The value of `key`, none when there is none.
  std::optional<Value> objectForKey(Key key) const {
    const auto found = dict_.find(key);
    if (found == dict_.end()) return std::nullopt;
    return found->second;
  }
  // Stores `value` for `key`, replacing an existing one. A null key is ignored.
  void setObjectForKey(Value value, Key key) {
    if (!key) return;
    dict_.insert_or_assign(key, std::move(value));
  }
  void removeObjectForKey(Key key) { dict_.erase(key); }
  void removeAllObjects() { dict_.clear(); }
  std::size_t count() const { return dict_.size(); }

  // Every key as a pointer value, in the map's iteration order; none when the map is empty.
  std::optional<QList<Key>> allKeysAsValues() const {
    if (dict_.empty()) return std::nullopt;
    QList<Key> keys;
    keys.reserve(static_cast<qsizetype>(dict_.size()));
    for (const auto& entry : dict_) keys.append(entry.first);
    return keys;
  }

 private:
  std::unordered_map<Key, Value> dict_;
};
