/*
 * Builds tagged numbers and turns them into text; each factory sets the tag together with the one
 * field that belongs to it, and readers choose the field by the tag.
 */
#include "BreloraStatsNumber.h"

BreloraStatsNumber BreloraStatsNumber::numberWithBool(bool value) {
  BreloraStatsNumber number;
  number.m_statsType = Bool;
  // Booleans share the signed field, as 1 or 0.
  number.m_llValue = value ? 1 : 0;
  return number;
}

BreloraStatsNumber BreloraStatsNumber::numberWithDouble(double value) {
  BreloraStatsNumber number;
  number.m_statsType = Double;
  number.m_dValue = value;
  return number;
}

BreloraStatsNumber BreloraStatsNumber::numberWithLongLong(qint64 value) {
  BreloraStatsNumber number;
  number.m_statsType = Signed;
  number.m_llValue = value;
  return number;
}

BreloraStatsNumber BreloraStatsNumber::numberWithUnsignedLongLong(quint64 value) {
  BreloraStatsNumber number;
  number.m_statsType = Unsigned;
  number.m_ullValue = value;
  return number;
}

QString BreloraStatsNumber::description() const {
  // Booleans read YES or NO here, while the statistics file writes Y or N through
  // csvStringFromStatsNumber, so the two texts are not interchangeable.
  switch (m_statsType) {
    case Bool:
      return boolValue() ? QStringLiteral("YES") : QStringLiteral("NO");
    case Double:
      return QString::asprintf("%f", m_dValue);
    case Signed:
      return QString::asprintf("%lli", static_cast<long long>(m_llValue));
    case Unsigned:
      return QString::asprintf("%llu", static_cast<unsigned long long>(m_ullValue));
    default:
      return QStringLiteral("?");
  }
}
