#include "KvHBCIParameterObjectHKCDL.h"

KvHBCIParameterObjectHKCDL::KvHBCIParameterObjectHKCDL(
    const std::optional<QVariantMap>& parameterDict, quint32 segmentVersion)
    : KvHBCIParameterObject(parameterDict, segmentVersion) {
  if (!parameterDict) return;
  minimaleVorlaufzeit_ =
      numberValue(parameterDict->value(QStringLiteral("HICDLS_MinTageVorlaufzeit")));
  maximaleVorlaufzeit_ =
      numberValue(parameterDict->value(QStringLiteral("HICDLS_MaxTageVorlaufzeit")));
  loeschungTerminierbar_ =
      flagValue(parameterDict->value(QStringLiteral("HICDLS_LoeschungTerminierbar")));
  sendenDerAuftragsdatenErforderlich_ =
      flagValue(parameterDict->value(QStringLiteral("HICDLS_SendenAuftragsdatenErforderlich")));
}
