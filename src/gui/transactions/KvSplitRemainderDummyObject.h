#pragma once

#include <optional>

#include "Decimal.h"

class KvCDEntry;

// The list object behind the remainder row of an expanded entry: the part of the entry's amount
// that its splits do not cover yet, computed once and cached until reset or a new entry. The
// entry is not owned (the list drops its remainder objects on every rebuild).
class KvSplitRemainderDummyObject {
 public:
  explicit KvSplitRemainderDummyObject(KvCDEntry* entry = nullptr) : entry_(entry) {}

  KvCDEntry* representedEntry() const { return entry_; }
  void setRepresentedEntry(KvCDEntry* entry);
  const std::optional<kvp::Decimal>& cachedRemainderValue() const { return cached_; }
  // The cached value, computed first when none is cached; none without an entry.
  std::optional<kvp::Decimal> remainderAmount();
  // The remainder as the rows show it: with the entry's sign, as its splits show theirs.
  std::optional<kvp::Decimal> shownRemainderAmount();
  void reset() { cached_.reset(); }

 private:
  KvCDEntry* entry_ = nullptr;
  std::optional<kvp::Decimal> cached_;
};
