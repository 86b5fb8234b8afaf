#include "KvHBCIParameterObjectHKCUM.h"

KvHBCIParameterObjectHKCUM::KvHBCIParameterObjectHKCUM(
    const std::optional<QVariantMap>& parameterDict, quint32 segmentVersion)
    : KvHBCIParameterObject(parameterDict, segmentVersion) {
  if (!parameterDict) return;
  zulaessigePurposeCodes_ = textValue(parameterDict->value(QStringLiteral("HICUMS_PurposeCodes")));
  unterstuetzteSepaDatenformate_ = textListValue(
      parameterDict->value(QStringLiteral("HICUMS_UnterstuetzteSEPADatenformateArray")));
}
