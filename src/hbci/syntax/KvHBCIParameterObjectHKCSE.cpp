#include "KvHBCIParameterObjectHKCSE.h"

KvHBCIParameterObjectHKCSE::KvHBCIParameterObjectHKCSE(
    const std::optional<QVariantMap>& parameterDict, quint32 segmentVersion)
    : KvHBCIParameterObject(parameterDict, segmentVersion) {
  if (!parameterDict) return;
  minimaleVorlaufzeit_ =
      numberValue(parameterDict->value(QStringLiteral("HICSES_MinimaleVorlaufzeit")));
  maximaleVorlaufzeit_ =
      numberValue(parameterDict->value(QStringLiteral("HICSES_MaximaleVorlaufzeit")));
}
