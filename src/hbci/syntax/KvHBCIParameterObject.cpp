/*
 * Reads general job parameters from a dictionary through typed readers that its subclasses use as
 * well. Each reader checks the stored type before converting, because QVariant would otherwise
 * convert freely, such as the text "3" to a number. A missing key gives an invalid variant and so
 * reads like a value of the wrong kind.
 */
#include "KvHBCIParameterObject.h"

#include "KvHBCIKeys.h"

#include <cmath>
#include <limits>

KvHBCIParameterObject::KvHBCIParameterObject(const std::optional<QVariantMap>& parameterDict,
                                             quint32 segmentVersion) {
  if (!parameterDict) return;
  segmentVersion_ = segmentVersion;
  maxAnzahlAuftraege_ =
      numberValue(parameterDict->value(KV_HBCI_KEY(StdParameterMaxAnzahlAuftraege)));
  minAnzahlSignaturen_ =
      numberValue(parameterDict->value(KV_HBCI_KEY(StdParameterMinAnzahlSignaturen)));
  sicherheitsklasse_ =
      numberValue(parameterDict->value(KV_HBCI_KEY(StdParameterSicherheitsklasse)));
}

KvHBCIParameterObject::~KvHBCIParameterObject() = default;

std::optional<qint64> KvHBCIParameterObject::numberValue(const QVariant& value) {
  switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::UShort:
      return value.toLongLong();
    case QMetaType::ULongLong: {
      const qulonglong n = value.toULongLong();
      // A larger value would turn negative in the cast.
      if (n > qulonglong(std::numeric_limits<qint64>::max())) return std::nullopt;
      return qint64(n);
    }
    case QMetaType::Double:
    case QMetaType::Float: {
      const double d = value.toDouble();
      // The bound lies below the qint64 limit of about 9.22e18, so the cast is always defined; 3.0
      // gives 3, while 2.5, infinity and NaN give nothing.
      if (!std::isfinite(d) || d != std::trunc(d) || std::fabs(d) > 9.0e18) return std::nullopt;
      return qint64(d);
    }
    default:
      return std::nullopt;
  }
}

std::optional<QString> KvHBCIParameterObject::textValue(const QVariant& value) {
  if (value.typeId() != QMetaType::QString) return std::nullopt;
  return value.toString();
}

std::optional<QStringList> KvHBCIParameterObject::textListValue(const QVariant& value) {
  if (value.typeId() == QMetaType::QStringList) return value.toStringList();
  if (value.typeId() != QMetaType::QVariantList) return std::nullopt;
  QStringList list;
  for (const QVariant& entry : value.toList()) {
    // One entry of another kind discards the whole list rather than shortening it; an empty list
    // stays a valid, empty list.
    if (entry.typeId() != QMetaType::QString) return std::nullopt;
    list.append(entry.toString());
  }
  return list;
}

bool KvHBCIParameterObject::flagValue(const QVariant& value) {
  // Without the type test, toBool() would read a text such as "N" as true.
  return value.typeId() == QMetaType::Bool && value.toBool();
}
