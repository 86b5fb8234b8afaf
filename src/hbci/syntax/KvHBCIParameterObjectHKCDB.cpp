#include "KvHBCIParameterObjectHKCDB.h"

KvHBCIParameterObjectHKCDB::KvHBCIParameterObjectHKCDB(
    const std::optional<QVariantMap>& parameterDict, quint32 segmentVersion)
    : KvHBCIParameterObject(parameterDict, segmentVersion) {
  if (!parameterDict) return;
  eingabeAnzahlEintraegeErlaubt_ =
      flagValue(parameterDict->value(QStringLiteral("HICDBS_EingabeAnzahlEintraegeErlaubt")));
}
