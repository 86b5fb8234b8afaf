/*
 * Reads from the HICSLS entries whether a deletion must send the order's data along.
 */
#include "KvHBCIParameterObjectHKCSL.h"

#include "KvHBCIKeys.h"

KvHBCIParameterObjectHKCSL::KvHBCIParameterObjectHKCSL(
    const std::optional<QVariantMap>& parameterDict, quint32 segmentVersion)
    : KvHBCIParameterObject(parameterDict, segmentVersion) {
  // The flag stays false without a dictionary.
  if (!parameterDict) return;
  sendenDerAuftragsdatenErforderlich_ =
      flagValue(parameterDict->value(KV_HBCI_KEY(HICSLS_SendenDerAuftragsdatenErforderlich)));
}
