#pragma once

#include "Decimal.h"

class KvCDCategory;

// One segment of a split transaction's pie: a category, the sum of its split amounts and its
// share of the ring (1 is the whole ring). A plain value; the category is not owned.
class KvSplitEntryArcObjects {
 public:
  KvSplitEntryArcObjects() = default;
  explicit KvSplitEntryArcObjects(KvCDCategory* category) : category_(category) {}

  float percent() const { return percent_; }
  void setPercent(float percent) { percent_ = percent; }
  const kvp::Decimal& sum() const { return sum_; }
  void setSum(const kvp::Decimal& sum) { sum_ = sum; }
  KvCDCategory* category() const { return category_; }
  void setCategory(KvCDCategory* category) { category_ = category; }

 private:
  float percent_ = 0;
  kvp::Decimal sum_;
  KvCDCategory* category_ = nullptr;
};
