#pragma once

// Value classes and comparisons shared by predicate evaluation and sorting, following the
// store's SQL: nil < numbers (booleans, dates and objects by their numeric value) < text < data.

#include <QtCore/QVariant>

#include <optional>

namespace kvp::values {

enum class ValueClass { Null, Number, Text, Blob, Object, Collection, Other };

ValueClass classify(const QVariant& value);
bool isNull(const QVariant& value);
// Three-way comparison in the order above; texts folded by `options` (ComparisonOption bits)
// and then compared by code point.
int compare(const QVariant& a, const QVariant& b, int options = 0);
// Equality as the store's "=" sees it (objects by identity, numbers by value).
bool equal(const QVariant& a, const QVariant& b, int options = 0);
// Members of a collection value (QVariantList or QList<ManagedObject*>).
QVariantList members(const QVariant& collection);

}  // namespace kvp::values
