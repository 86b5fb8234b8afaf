#include "KvHBCIParameterObjectHKCDE.h"

KvHBCIParameterObjectHKCDE::KvHBCIParameterObjectHKCDE(
    const std::optional<QVariantMap>& parameterDict, quint32 segmentVersion)
    : KvHBCIParameterObject(parameterDict, segmentVersion) {
  if (!parameterDict) return;
  maxAnzahlVerwendungszweckzeilen_ =
      numberValue(parameterDict->value(QStringLiteral("HICDES_Verwendungszweckzeilen")));
  minimaleVorlaufzeit_ =
      numberValue(parameterDict->value(QStringLiteral("HICDES_MinimaleVorlaufzeit")));
  maximaleVorlaufzeit_ =
      numberValue(parameterDict->value(QStringLiteral("HICDES_MaximaleVorlaufzeit")));
  turnusInMonaten_ =
      textListValue(parameterDict->value(QStringLiteral("HICDES_TurnusInMonatenArray")));
  turnusInWochen_ =
      textListValue(parameterDict->value(QStringLiteral("HICDES_TurnusInWochenArray")));
  ausfuehrungstageInMonat_ =
      textListValue(parameterDict->value(QStringLiteral("HICDES_AusfuehrungstageInMonatArray")));
  ausfuehrungstageInWoche_ =
      textListValue(parameterDict->value(QStringLiteral("HICDES_AusfuehrungstageInWocheArray")));
}
