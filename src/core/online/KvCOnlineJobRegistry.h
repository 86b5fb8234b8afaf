#pragma once

#include <QtCore/QList>

#include <map>
#include <memory>
#include <optional>

// The running jobs of a communicator by job ID: the settings each was started with and its
// target, held weakly (a target that went away is simply not told). Main thread only.
template <typename Settings, typename Target>
class KvCOnlineJobRegistry {
 public:
  struct Entry {
    std::shared_ptr<Settings> settings;
    std::weak_ptr<Target> target;
  };

  // Nothing for job ID 0 or without settings; a second start under the same ID replaces it.
  void registerJob(quint64 jobID, const std::shared_ptr<Settings>& settings,
                   const std::shared_ptr<Target>& target) {
    if (jobID == 0 || !settings) return;
    entries_[jobID] = Entry{settings, target};
  }
  // Removes and answers the entry; none when the ID is not registered.
  std::optional<Entry> take(quint64 jobID) {
    const auto it = entries_.find(jobID);
    if (it == entries_.end()) return std::nullopt;
    Entry entry = std::move(it->second);
    entries_.erase(it);
    return entry;
  }
  const Entry* find(quint64 jobID) const {
    const auto it = entries_.find(jobID);
    return it == entries_.end() ? nullptr : &it->second;
  }
  bool contains(quint64 jobID) const { return entries_.count(jobID) != 0; }
  bool isEmpty() const { return entries_.empty(); }
  // A snapshot, in ascending order.
  QList<quint64> jobIDs() const {
    QList<quint64> ids;
    for (const auto& [id, entry] : entries_) ids.append(id);
    return ids;
  }

 private:
  std::map<quint64, Entry> entries_;
};
