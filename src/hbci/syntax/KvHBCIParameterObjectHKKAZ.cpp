/*
 * Reads the statement parameters, which sit one level deeper than in the sibling classes: in a map
 * nested inside the parameter dictionary.
 */
#include "KvHBCIParameterObjectHKKAZ.h"

#include "KvHBCIKeys.h"

KvHBCIParameterObjectHKKAZ::KvHBCIParameterObjectHKKAZ(
    const std::optional<QVariantMap>& parameterDict, quint32 segmentVersion)
    : KvHBCIParameterObject(parameterDict, segmentVersion) {
  if (!parameterDict) return;
  const QVariant nested = parameterDict->value(KV_HBCI_KEY(HKKAZ_Parameter_Dict));
  // A missing key gives an invalid QVariant, so it leaves here too, with the defaults kept.
  if (nested.typeId() != QMetaType::QVariantMap) return;
  const QVariantMap kaz = nested.toMap();
  speicherzeitraum_ = numberValue(kaz.value(KV_HBCI_KEY(PKZ_Speicherzeitraum)));
  eingabeAnzahlEintraegeErlaubt_ =
      flagValue(kaz.value(KV_HBCI_KEY(PKZ_EingabeAnzahlEintraegeErlaubt)));
  alleKontenErlaubt_ = flagValue(kaz.value(KV_HBCI_KEY(PKZ_AlleKontenErlaubt)));
}
