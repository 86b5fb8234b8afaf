#include "KvHBCIParameterObjectHKUMB.h"

KvHBCIParameterObjectHKUMB::KvHBCIParameterObjectHKUMB(
    const std::optional<QVariantMap>& parameterDict, quint32 segmentVersion)
    : KvHBCIParameterObjectHKUEB(parameterDict, segmentVersion) {
  if (!parameterDict) return;
  setMaxAnzahlVerwendungszweckzeilen(
      numberValue(parameterDict->value(QStringLiteral("HIUMBS_Verwendungszweckzeilen"))));
  setZulaessigeTextschluessel(
      textListValue(parameterDict->value(QStringLiteral("HIUMBS_ZulaessigeTextschluesselArray"))));
}
