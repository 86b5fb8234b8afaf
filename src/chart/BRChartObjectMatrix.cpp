/*
 * Reads numbers out of cells that hold arbitrary QVariant values. answersFloatValue decides which
 * types count as numeric, numericValue converts those and gives 0 for the rest, and description
 * uses both to choose between number and plain text.
 */
#include "BRChartObjectMatrix.h"

#include <QtCore/QRegularExpression>

bool BRChartObjectMatrix::answersFloatValue(const QVariant& object) {
  switch (object.metaType().id()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::QString:
      return true;
    default:
      return false;
  }
}

double BRChartObjectMatrix::numericValue(const QVariant& object) {
  if (!answersFloatValue(object)) return 0.0;
  if (object.metaType().id() != QMetaType::QString) return object.toDouble();
  // A text answers its leading number, as the platform's number reading of texts does.
  static const QRegularExpression leading(
      QStringLiteral("^\\s*([+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?)"));
  // Trailing text is ignored: "12.5 kg" gives 12.5, "-3e2x" gives -300 and "abc" gives 0.
  const auto match = leading.match(object.toString());
  return match.hasMatch() ? match.captured(1).toDouble() : 0.0;
}

QString BRChartObjectMatrix::description() const {
  return describe("BRObjectMatrix", [](const QVariant& v) {
    if (!v.isValid()) return QStringLiteral("(null)");
    // Texts count as numeric here, so the cell "abc" is printed as 0.000000.
    if (answersFloatValue(v))
      return QString::asprintf("%f", static_cast<double>(static_cast<float>(numericValue(v))));
    return v.toString();
  });
}
