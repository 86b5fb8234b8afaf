#include "KvHBCIParameterObjectHKTUA.h"

KvHBCIParameterObjectHKTUA::KvHBCIParameterObjectHKTUA(
    const std::optional<QVariantMap>& parameterDict, quint32 segmentVersion)
    : KvHBCIParameterObject(parameterDict, segmentVersion) {
  if (!parameterDict) return;
  maxAnzahlVerwendungszweckzeilen_ =
      numberValue(parameterDict->value(QStringLiteral("HITUAS_Verwendungszweckzeilen")));
  minimaleVorlaufzeit_ =
      numberValue(parameterDict->value(QStringLiteral("HITUAS_MinimaleVorlaufzeit")));
  maximaleVorlaufzeit_ =
      numberValue(parameterDict->value(QStringLiteral("HITUAS_MaximaleVorlaufzeit")));
  zulaessigeTextschluessel_ =
      textListValue(parameterDict->value(QStringLiteral("HITUAS_ZulaessigeTextschluesselArray")));
}
