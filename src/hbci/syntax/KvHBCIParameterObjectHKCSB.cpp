/*
 * Reads from the HICSBS entries which filters the list of scheduled transfers accepts.
 */
#include "KvHBCIParameterObjectHKCSB.h"

#include "KvHBCIKeys.h"

KvHBCIParameterObjectHKCSB::KvHBCIParameterObjectHKCSB(
    const std::optional<QVariantMap>& parameterDict, quint32 segmentVersion)
    : KvHBCIParameterObject(parameterDict, segmentVersion) {
  // Without a dictionary neither filter counts as allowed.
  if (!parameterDict) return;
  eingabeAnzahlEintraegeErlaubt_ =
      flagValue(parameterDict->value(KV_HBCI_KEY(HICSBS_EingabeAnzahlEintraegeErlaubt)));
  zeitraumMoeglich_ = flagValue(parameterDict->value(KV_HBCI_KEY(HICSBS_ZeitraumMoeglich)));
}
