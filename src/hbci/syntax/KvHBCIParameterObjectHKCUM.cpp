/*
 * Reads the permitted purpose codes and the supported SEPA formats from the HICUMS entries.
 */
#include "KvHBCIParameterObjectHKCUM.h"

#include "KvHBCIKeys.h"

KvHBCIParameterObjectHKCUM::KvHBCIParameterObjectHKCUM(
    const std::optional<QVariantMap>& parameterDict, quint32 segmentVersion)
    : KvHBCIParameterObject(parameterDict, segmentVersion) {
  if (!parameterDict) return;
  // Kept as one text, while the formats below become a list.
  zulaessigePurposeCodes_ = textValue(parameterDict->value(KV_HBCI_KEY(HICUMS_PurposeCodes)));
  unterstuetzteSepaDatenformate_ =
      textListValue(parameterDict->value(KV_HBCI_KEY(HICUMS_UnterstuetzteSEPADatenformateArray)));
}
