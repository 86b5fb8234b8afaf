/*
 * Adds child categories, which the parent then owns, and limits colour components to the range 0
 * to 1.
 */
#include "KvCCategoryImportCategoryDummyObject.h"

#include <cmath>

KvCCategoryImportCategoryDummyObject* KvCCategoryImportCategoryDummyObject::addSubcategory(
    std::unique_ptr<KvCCategoryImportCategoryDummyObject> child) {
  if (!child) return nullptr;
  subcategories_.push_back(std::move(child));
  return subcategories_.back().get();
}

double KvCCategoryImportCategoryDummyObject::clamped(double value) {
  // NaN fails both comparisons, so it needs its own test.
  if (std::isnan(value) || value < 0) return 0;
  return value > 1 ? 1 : value;
}
