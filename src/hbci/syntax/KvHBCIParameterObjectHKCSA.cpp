#include "KvHBCIParameterObjectHKCSA.h"

KvHBCIParameterObjectHKCSA::KvHBCIParameterObjectHKCSA(
    const std::optional<QVariantMap>& parameterDict, quint32 segmentVersion)
    : KvHBCIParameterObject(parameterDict, segmentVersion) {
  if (!parameterDict) return;
  minimaleVorlaufzeit_ =
      numberValue(parameterDict->value(QStringLiteral("HICSAS_MinimaleVorlaufzeit")));
  maximaleVorlaufzeit_ =
      numberValue(parameterDict->value(QStringLiteral("HICSAS_MaximaleVorlaufzeit")));
}
