/*
 * Reads the HIDANS entries in one pass: first the limits that a new standing order has too, then
 * the number of scheduled changes and the flags that say which fields may be altered. Each entry
 * goes through the base class helper for its kind, so a value's type is decided by the helper
 * called here.
 */
#include "KvHBCIParameterObjectHKDAN.h"

#include "KvHBCIKeys.h"

KvHBCIParameterObjectHKDAN::KvHBCIParameterObjectHKDAN(
    const std::optional<QVariantMap>& parameterDict, quint32 segmentVersion)
    : KvHBCIParameterObject(parameterDict, segmentVersion) {
  // Leaves the numbers and lists empty and all change flags false.
  if (!parameterDict) return;
  maxAnzahlVerwendungszweckzeilen_ =
      numberValue(parameterDict->value(KV_HBCI_KEY(HIDANS_MaxAnzahlVerwendungszweckzeilen)));
  minimaleVorlaufzeit_ = numberValue(parameterDict->value(KV_HBCI_KEY(HIDANS_MinimaleVorlaufzeit)));
  maximaleVorlaufzeit_ = numberValue(parameterDict->value(KV_HBCI_KEY(HIDANS_MaximaleVorlaufzeit)));
  turnusInMonaten_ = textListValue(parameterDict->value(KV_HBCI_KEY(HIDANS_TurnusInMonaten)));
  turnusInWochen_ = textListValue(parameterDict->value(KV_HBCI_KEY(HIDANS_TurnusInWochen)));
  // The key says "ProMonat" and the member "InMonat"; the weekly pair below differs in the same
  // way, while the HIDAES keys use "In" as the members do.
  ausfuehrungstageInMonat_ =
      textListValue(parameterDict->value(KV_HBCI_KEY(HIDANS_AusfuehrungstageProMonat)));
  ausfuehrungstageInWoche_ =
      textListValue(parameterDict->value(KV_HBCI_KEY(HIDANS_AusfuehrungstageProWoche)));
  // Of the list keys in this segment, only this one ends in "Array".
  zulaessigeTextschluessel_ =
      textListValue(parameterDict->value(KV_HBCI_KEY(HIDANS_ZulaessigeTextschluesselArray)));
  anzahlTerminierterAenderungen_ =
      numberValue(parameterDict->value(KV_HBCI_KEY(HIDANS_AnzahlTerminierterAenderungen)));
  // From here on the entries are permissions and not limits: they tell which fields of an existing
  // order may differ from before.
  kontoverbindungEmpfaengerAenderbar_ =
      flagValue(parameterDict->value(KV_HBCI_KEY(HIDANS_KontoverbindungEmpfaengerAenderbar)));
  empfaengerNameAenderbar_ =
      flagValue(parameterDict->value(KV_HBCI_KEY(HIDANS_EmpfaengerNameAenderbar)));
  betragAenderbar_ = flagValue(parameterDict->value(KV_HBCI_KEY(HIDANS_BetragAenderbar)));
  textschluesslUndErgaenzungAenderbar_ =
      flagValue(parameterDict->value(KV_HBCI_KEY(HIDANS_TextschluesselUndErgaenzungAenderbar)));
  verwendungszweckAenderbar_ =
      flagValue(parameterDict->value(KV_HBCI_KEY(HIDANS_VerwendungszweckAenderbar)));
  erstesAusfuehrungsdatumAenderbar_ =
      flagValue(parameterDict->value(KV_HBCI_KEY(HIDANS_ErstesAusfuehrungsDatumAenderbar)));
  zeiteinheitAenderbar_ = flagValue(parameterDict->value(KV_HBCI_KEY(HIDANS_ZeiteinheitAenderbar)));
  turnusAenderbar_ = flagValue(parameterDict->value(KV_HBCI_KEY(HIDANS_TurnusAenderbar)));
  ausfuehrungstagAenderbar_ =
      flagValue(parameterDict->value(KV_HBCI_KEY(HIDANS_AusfuehrungstagAenderbar)));
  letztesAusfuehrungsdatumAenderbar_ =
      flagValue(parameterDict->value(KV_HBCI_KEY(HIDANS_LetztesAusfuehrungsdatumAenderbar)));
}
