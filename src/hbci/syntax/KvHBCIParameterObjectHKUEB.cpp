#include "KvHBCIParameterObjectHKUEB.h"

KvHBCIParameterObjectHKUEB::KvHBCIParameterObjectHKUEB(
    const std::optional<QVariantMap>& parameterDict, quint32 segmentVersion)
    : KvHBCIParameterObject(parameterDict, segmentVersion) {
  if (!parameterDict) return;
  maxAnzahlVerwendungszweckzeilen_ =
      numberValue(parameterDict->value(QStringLiteral("HIUEBS_Verwendungszweckzeilen")));
  zulaessigeTextschluessel_ =
      textListValue(parameterDict->value(QStringLiteral("HIUEBS_ZulaessigeTextschluesselArray")));
}
