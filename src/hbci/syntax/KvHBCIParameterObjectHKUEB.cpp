/*
 * Reads the number of purpose lines and the permitted text keys for a single transfer from the
 * HIUEBS entries.
 */
#include "KvHBCIParameterObjectHKUEB.h"

#include "KvHBCIKeys.h"

KvHBCIParameterObjectHKUEB::KvHBCIParameterObjectHKUEB(
    const std::optional<QVariantMap>& parameterDict, quint32 segmentVersion)
    : KvHBCIParameterObject(parameterDict, segmentVersion) {
  // Both values stay empty without a dictionary.
  if (!parameterDict) return;
  maxAnzahlVerwendungszweckzeilen_ =
      numberValue(parameterDict->value(KV_HBCI_KEY(HIUEBS_Verwendungszweckzeilen)));
  zulaessigeTextschluessel_ =
      textListValue(parameterDict->value(KV_HBCI_KEY(HIUEBS_ZulaessigeTextschluesselArray)));
}
