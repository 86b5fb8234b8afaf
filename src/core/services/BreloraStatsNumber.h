#pragma once

#include <QtCore/QString>
#include <QtCore/QtGlobal>

// One named value of the usage statistics: a yes/no, floating-point, signed or unsigned integer
// number. The three value fields are independent: each accessor reads only its own field, so it
// answers zero for a number made from another kind. A value type.
class BreloraStatsNumber {
 public:
  enum Kind : qint32 { Bool = 3, Double = 4, Signed = 5, Unsigned = 6 };

  BreloraStatsNumber() = default;
  static BreloraStatsNumber numberWithBool(bool value);
  static BreloraStatsNumber numberWithDouble(double value);
  static BreloraStatsNumber numberWithLongLong(qint64 value);
  static BreloraStatsNumber numberWithUnsignedLongLong(quint64 value);

  qint32 statsType() const { return m_statsType; }
  bool boolValue() const { return m_llValue > 0; }
  qint64 longLongValue() const { return m_llValue; }
  quint64 unsignedLongLongValue() const { return m_ullValue; }
  double doubleValue() const { return m_dValue; }
  // "YES"/"NO", "%f", "%lli" or "%llu" by kind; "?" for any other kind.
  QString description() const;

 private:
  qint32 m_statsType = 0;
  double m_dValue = 0;
  qint64 m_llValue = 0;
  quint64 m_ullValue = 0;
};
