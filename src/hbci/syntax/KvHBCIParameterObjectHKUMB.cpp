/*
 * Lets the HKUEB constructor read the HIUEBS entries first and then overwrites both values from
 * HIUMBS.
 */
#include "KvHBCIParameterObjectHKUMB.h"

#include "KvHBCIKeys.h"

KvHBCIParameterObjectHKUMB::KvHBCIParameterObjectHKUMB(
    const std::optional<QVariantMap>& parameterDict, quint32 segmentVersion)
    : KvHBCIParameterObjectHKUEB(parameterDict, segmentVersion) {
  if (!parameterDict) return;
  // Replaces the value unconditionally, even if the HIUMBS key is missing.
  setMaxAnzahlVerwendungszweckzeilen(
      numberValue(parameterDict->value(KV_HBCI_KEY(HIUMBS_Verwendungszweckzeilen))));
  setZulaessigeTextschluessel(
      textListValue(parameterDict->value(KV_HBCI_KEY(HIUMBS_ZulaessigeTextschluesselArray))));
}
