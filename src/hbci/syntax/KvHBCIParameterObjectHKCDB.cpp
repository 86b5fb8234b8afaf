/*
 * Adds one flag to the general parameters; it stays false without a dictionary, without the key or
 * for a non-boolean value.
 */
#include "KvHBCIParameterObjectHKCDB.h"

#include "KvHBCIKeys.h"

KvHBCIParameterObjectHKCDB::KvHBCIParameterObjectHKCDB(
    const std::optional<QVariantMap>& parameterDict, quint32 segmentVersion)
    : KvHBCIParameterObject(parameterDict, segmentVersion) {
  if (!parameterDict) return;
  eingabeAnzahlEintraegeErlaubt_ =
      flagValue(parameterDict->value(KV_HBCI_KEY(HICDBS_EingabeAnzahlEintraegeErlaubt)));
}
