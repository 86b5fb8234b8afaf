#include "KvHBCIParameterObjectHKDAE.h"

KvHBCIParameterObjectHKDAE::KvHBCIParameterObjectHKDAE(
    const std::optional<QVariantMap>& parameterDict, quint32 segmentVersion)
    : KvHBCIParameterObject(parameterDict, segmentVersion) {
  if (!parameterDict) return;
  maxAnzahlVerwendungszweckzeilen_ =
      numberValue(parameterDict->value(QStringLiteral("HIDAES_Verwendungszweckzeilen")));
  minimaleVorlaufzeit_ =
      numberValue(parameterDict->value(QStringLiteral("HIDAES_MinimaleVorlaufzeit")));
  maximaleVorlaufzeit_ =
      numberValue(parameterDict->value(QStringLiteral("HIDAES_MaximaleVorlaufzeit")));
  turnusInMonaten_ =
      textListValue(parameterDict->value(QStringLiteral("HIDAES_TurnusInMonatenArray")));
  turnusInWochen_ =
      textListValue(parameterDict->value(QStringLiteral("HIDAES_TurnusInWochenArray")));
  ausfuehrungstageInMonat_ =
      textListValue(parameterDict->value(QStringLiteral("HIDAES_AusfuehrungstageInMonatArray")));
  ausfuehrungstageInWoche_ =
      textListValue(parameterDict->value(QStringLiteral("HIDAES_AusfuehrungstageInWocheArray")));
  zulaessigeTextschluessel_ =
      textListValue(parameterDict->value(QStringLiteral("HIDAES_ZulaessigeTextschluesselArray")));
}
