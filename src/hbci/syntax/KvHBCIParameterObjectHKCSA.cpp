/*
 * Takes the shortest and longest lead time for changing a scheduled transfer from the HICSAS
 * entries.
 */
#include "KvHBCIParameterObjectHKCSA.h"

#include "KvHBCIKeys.h"

KvHBCIParameterObjectHKCSA::KvHBCIParameterObjectHKCSA(
    const std::optional<QVariantMap>& parameterDict, quint32 segmentVersion)
    : KvHBCIParameterObject(parameterDict, segmentVersion) {
  // Both limits stay empty without a dictionary.
  if (!parameterDict) return;
  minimaleVorlaufzeit_ = numberValue(parameterDict->value(KV_HBCI_KEY(HICSAS_MinimaleVorlaufzeit)));
  maximaleVorlaufzeit_ = numberValue(parameterDict->value(KV_HBCI_KEY(HICSAS_MaximaleVorlaufzeit)));
}
