#include "KvHBCIParameterObjectHKTUE.h"

KvHBCIParameterObjectHKTUE::KvHBCIParameterObjectHKTUE(
    const std::optional<QVariantMap>& parameterDict, quint32 segmentVersion)
    : KvHBCIParameterObject(parameterDict, segmentVersion) {
  if (!parameterDict) return;
  maxAnzahlVerwendungszweckzeilen_ =
      numberValue(parameterDict->value(QStringLiteral("HITUES_Verwendungszweckzeilen")));
  minimaleVorlaufzeit_ =
      numberValue(parameterDict->value(QStringLiteral("HITUES_MinimaleVorlaufzeit")));
  maximaleVorlaufzeit_ =
      numberValue(parameterDict->value(QStringLiteral("HITUES_MaximaleVorlaufzeit")));
  zulaessigeTextschluessel_ =
      textListValue(parameterDict->value(QStringLiteral("HITUES_ZulaessigeTextschluesselArray")));
}
