#pragma once

// Decimal values in the object graph. Kept apart so that the graph depends on the decimal
// type in one place only.

#include <QtCore/QString>
#include <QtCore/QVariant>

#include <optional>

namespace kvp::decimal {

bool isDecimal(const QVariant& value);
QVariant fromString(const QString& text);  // nil for text that is no number
QVariant fromDouble(double value);
QVariant fromInteger(qint64 value);
double toDouble(const QVariant& value);
// Three-way comparison of two numbers of which at least one is a decimal; nullopt when one
// is no number.
std::optional<int> compareNumbers(const QVariant& a, const QVariant& b);

}  // namespace kvp::decimal
