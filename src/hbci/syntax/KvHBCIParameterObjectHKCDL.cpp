/*
 * Turns four entries of the bank's parameter dictionary into typed members, once, during
 * construction.
 */
#include "KvHBCIParameterObjectHKCDL.h"

#include "KvHBCIKeys.h"

KvHBCIParameterObjectHKCDL::KvHBCIParameterObjectHKCDL(
    const std::optional<QVariantMap>& parameterDict, quint32 segmentVersion)
    : KvHBCIParameterObject(parameterDict, segmentVersion) {
  // Without a dictionary the lead times stay empty and both flags stay false.
  if (!parameterDict) return;
  // A missing key does not fail here: value() then hands numberValue an invalid QVariant.
  minimaleVorlaufzeit_ = numberValue(parameterDict->value(KV_HBCI_KEY(HICDLS_MinTageVorlaufzeit)));
  maximaleVorlaufzeit_ = numberValue(parameterDict->value(KV_HBCI_KEY(HICDLS_MaxTageVorlaufzeit)));
  loeschungTerminierbar_ =
      flagValue(parameterDict->value(KV_HBCI_KEY(HICDLS_LoeschungTerminierbar)));
  sendenDerAuftragsdatenErforderlich_ =
      flagValue(parameterDict->value(KV_HBCI_KEY(HICDLS_SendenAuftragsdatenErforderlich)));
}
