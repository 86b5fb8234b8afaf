/*
 * Reads the limits for a scheduled transfer from the HITUES entries: purpose lines, lead times and
 * permitted text keys.
 */
#include "KvHBCIParameterObjectHKTUE.h"

#include "KvHBCIKeys.h"

KvHBCIParameterObjectHKTUE::KvHBCIParameterObjectHKTUE(
    const std::optional<QVariantMap>& parameterDict, quint32 segmentVersion)
    : KvHBCIParameterObject(parameterDict, segmentVersion) {
  // All four limits stay empty without a dictionary.
  if (!parameterDict) return;
  maxAnzahlVerwendungszweckzeilen_ =
      numberValue(parameterDict->value(KV_HBCI_KEY(HITUES_Verwendungszweckzeilen)));
  // The two lead times are stored as read, without a check that the shortest is below the longest.
  minimaleVorlaufzeit_ = numberValue(parameterDict->value(KV_HBCI_KEY(HITUES_MinimaleVorlaufzeit)));
  maximaleVorlaufzeit_ = numberValue(parameterDict->value(KV_HBCI_KEY(HITUES_MaximaleVorlaufzeit)));
  zulaessigeTextschluessel_ =
      textListValue(parameterDict->value(KV_HBCI_KEY(HITUES_ZulaessigeTextschluesselArray)));
}
