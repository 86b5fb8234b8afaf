/*
 * Reads two lead-time numbers from the HICSES entries, after the base class has received the same
 * dictionary and segment version.
 */
#include "KvHBCIParameterObjectHKCSE.h"

#include "KvHBCIKeys.h"

KvHBCIParameterObjectHKCSE::KvHBCIParameterObjectHKCSE(
    const std::optional<QVariantMap>& parameterDict, quint32 segmentVersion)
    : KvHBCIParameterObject(parameterDict, segmentVersion) {
  if (!parameterDict) return;
  minimaleVorlaufzeit_ = numberValue(parameterDict->value(KV_HBCI_KEY(HICSES_MinimaleVorlaufzeit)));
  maximaleVorlaufzeit_ = numberValue(parameterDict->value(KV_HBCI_KEY(HICSES_MaximaleVorlaufzeit)));
}
