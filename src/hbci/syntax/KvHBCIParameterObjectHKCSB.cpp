#include "KvHBCIParameterObjectHKCSB.h"

KvHBCIParameterObjectHKCSB::KvHBCIParameterObjectHKCSB(
    const std::optional<QVariantMap>& parameterDict, quint32 segmentVersion)
    : KvHBCIParameterObject(parameterDict, segmentVersion) {
  if (!parameterDict) return;
  eingabeAnzahlEintraegeErlaubt_ =
      flagValue(parameterDict->value(QStringLiteral("HICSBS_EingabeAnzahlEintraegeErlaubt")));
  zeitraumMoeglich_ = flagValue(parameterDict->value(QStringLiteral("HICSBS_ZeitraumMoeglich")));
}
