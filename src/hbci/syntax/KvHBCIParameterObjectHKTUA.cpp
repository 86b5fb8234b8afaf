/*
 * Reads four HITUAS entries: the number of purpose lines, both lead times and the list of text
 * keys. The base class receives the dictionary first, and without one the constructor body ends
 * before any entry is read.
 */
#include "KvHBCIParameterObjectHKTUA.h"

#include "KvHBCIKeys.h"

KvHBCIParameterObjectHKTUA::KvHBCIParameterObjectHKTUA(
    const std::optional<QVariantMap>& parameterDict, quint32 segmentVersion)
    : KvHBCIParameterObject(parameterDict, segmentVersion) {
  if (!parameterDict) return;
  maxAnzahlVerwendungszweckzeilen_ =
      numberValue(parameterDict->value(KV_HBCI_KEY(HITUAS_Verwendungszweckzeilen)));
  minimaleVorlaufzeit_ = numberValue(parameterDict->value(KV_HBCI_KEY(HITUAS_MinimaleVorlaufzeit)));
  maximaleVorlaufzeit_ = numberValue(parameterDict->value(KV_HBCI_KEY(HITUAS_MaximaleVorlaufzeit)));
  zulaessigeTextschluessel_ =
      textListValue(parameterDict->value(KV_HBCI_KEY(HITUAS_ZulaessigeTextschluesselArray)));
}
