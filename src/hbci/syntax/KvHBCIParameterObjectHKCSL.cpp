#include "KvHBCIParameterObjectHKCSL.h"

KvHBCIParameterObjectHKCSL::KvHBCIParameterObjectHKCSL(
    const std::optional<QVariantMap>& parameterDict, quint32 segmentVersion)
    : KvHBCIParameterObject(parameterDict, segmentVersion) {
  if (!parameterDict) return;
  sendenDerAuftragsdatenErforderlich_ =
      flagValue(parameterDict->value(QStringLiteral("HICSLS_SendenDerAuftragsdatenErforderlich")));
}
