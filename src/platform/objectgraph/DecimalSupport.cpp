#include "DecimalSupport.h"

namespace kvp::decimal {

// Until the platform's decimal type is available decimals are held as doubles.

bool isDecimal(const QVariant&) {
    return false;
}

QVariant fromString(const QString& text) {
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    return ok ? QVariant(value) : QVariant();
}

QVariant fromDouble(double value) {
    return value;
}

QVariant fromInteger(qint64 value) {
    return double(value);
}

double toDouble(const QVariant& value) {
    return value.toDouble();
}

std::optional<int> compare(const QVariant& a, const QVariant& b) {
    bool okA = false;
    bool okB = false;
    const double x = a.toDouble(&okA);
    const double y = b.toDouble(&okB);
    if (!okA || !okB) return std::nullopt;
    return x < y ? -1 : (x > y ? 1 : 0);
}

}  // namespace kvp::decimal
