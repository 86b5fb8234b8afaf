/*
 * Fills the limits for a new standing order from the HIDAES entries: numbers for purpose lines and
 * lead times, text lists for the schedule and the text keys.
 */
#include "KvHBCIParameterObjectHKDAE.h"

#include "KvHBCIKeys.h"

KvHBCIParameterObjectHKDAE::KvHBCIParameterObjectHKDAE(
    const std::optional<QVariantMap>& parameterDict, quint32 segmentVersion)
    : KvHBCIParameterObject(parameterDict, segmentVersion) {
  // Every member stays empty without a dictionary.
  if (!parameterDict) return;
  maxAnzahlVerwendungszweckzeilen_ =
      numberValue(parameterDict->value(KV_HBCI_KEY(HIDAES_Verwendungszweckzeilen)));
  minimaleVorlaufzeit_ = numberValue(parameterDict->value(KV_HBCI_KEY(HIDAES_MinimaleVorlaufzeit)));
  maximaleVorlaufzeit_ = numberValue(parameterDict->value(KV_HBCI_KEY(HIDAES_MaximaleVorlaufzeit)));
  // In this segment all the list keys end in "Array"; the HIDANS keys for the same schedule lists
  // do not, so the names cannot be carried over by changing the prefix.
  turnusInMonaten_ = textListValue(parameterDict->value(KV_HBCI_KEY(HIDAES_TurnusInMonatenArray)));
  turnusInWochen_ = textListValue(parameterDict->value(KV_HBCI_KEY(HIDAES_TurnusInWochenArray)));
  ausfuehrungstageInMonat_ =
      textListValue(parameterDict->value(KV_HBCI_KEY(HIDAES_AusfuehrungstageInMonatArray)));
  ausfuehrungstageInWoche_ =
      textListValue(parameterDict->value(KV_HBCI_KEY(HIDAES_AusfuehrungstageInWocheArray)));
  zulaessigeTextschluessel_ =
      textListValue(parameterDict->value(KV_HBCI_KEY(HIDAES_ZulaessigeTextschluesselArray)));
}
