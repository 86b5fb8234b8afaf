/*
 * Computes an entry's remainder on demand and keeps it until reset or another entry.
 */
#include "KvSplitRemainderDummyObject.h"

#include "KvCDEntry.h"

void KvSplitRemainderDummyObject::setRepresentedEntry(KvCDEntry* entry) {
  if (entry == entry_) return;
  entry_ = entry;
  cached_.reset();
}

std::optional<kvp::Decimal> KvSplitRemainderDummyObject::remainderAmount() {
  if (cached_) return cached_;
  if (!entry_) return std::nullopt;
  cached_ = entry_->remainderSplitAmount();
  return cached_;
}

// For an entry of -50, a remainder of 20 is returned as -20, while the cache keeps 20.
std::optional<kvp::Decimal> KvSplitRemainderDummyObject::shownRemainderAmount() {
  const std::optional<kvp::Decimal> remainder = remainderAmount();
  if (!remainder || remainder->isZero() || !entry_ || !(entry_->amount() < kvp::Decimal::zero()))
    return remainder;
  return remainder->negated();
}
