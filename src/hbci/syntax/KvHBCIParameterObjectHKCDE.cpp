/*
 * Adds the limits for a SEPA standing order, lead times, purpose lines and permitted intervals and
 * days, to the general parameters the base constructor has read before.
 */
#include "KvHBCIParameterObjectHKCDE.h"

#include "KvHBCIKeys.h"

KvHBCIParameterObjectHKCDE::KvHBCIParameterObjectHKCDE(
    const std::optional<QVariantMap>& parameterDict, quint32 segmentVersion)
    : KvHBCIParameterObject(parameterDict, segmentVersion) {
  // An empty optional must not be dereferenced below. With a dictionary each field is read on its
  // own, so one missing or mistyped entry empties only its own field.
  if (!parameterDict) return;
  maxAnzahlVerwendungszweckzeilen_ =
      numberValue(parameterDict->value(KV_HBCI_KEY(HICDES_Verwendungszweckzeilen)));
  minimaleVorlaufzeit_ = numberValue(parameterDict->value(KV_HBCI_KEY(HICDES_MinimaleVorlaufzeit)));
  maximaleVorlaufzeit_ = numberValue(parameterDict->value(KV_HBCI_KEY(HICDES_MaximaleVorlaufzeit)));
  turnusInMonaten_ = textListValue(parameterDict->value(KV_HBCI_KEY(HICDES_TurnusInMonatenArray)));
  turnusInWochen_ = textListValue(parameterDict->value(KV_HBCI_KEY(HICDES_TurnusInWochenArray)));
  ausfuehrungstageInMonat_ =
      textListValue(parameterDict->value(KV_HBCI_KEY(HICDES_AusfuehrungstageInMonatArray)));
  ausfuehrungstageInWoche_ =
      textListValue(parameterDict->value(KV_HBCI_KEY(HICDES_AusfuehrungstageInWocheArray)));
}
