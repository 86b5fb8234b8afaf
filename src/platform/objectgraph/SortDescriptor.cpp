/*
 * Leaves the three-way ordering of sort values to values::compare.
 */
#include "SortDescriptor.h"

#include "ValueComparison.h"

namespace kvp {

int SortDescriptor::compareValues(const QVariant& a, const QVariant& b) {
  return values::compare(a, b, 0);
}

}  // namespace kvp
