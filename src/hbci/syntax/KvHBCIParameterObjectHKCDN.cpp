/*
 * Unpacks the HICDNS entries of the parameter dictionary into numbers, flags and text lists. The
 * base class supplies the conversion helpers, and one pass in the constructor does all the
 * reading; later changes come through the setters.
 */
#include "KvHBCIParameterObjectHKCDN.h"

#include "KvHBCIKeys.h"

KvHBCIParameterObjectHKCDN::KvHBCIParameterObjectHKCDN(
    const std::optional<QVariantMap>& parameterDict, quint32 segmentVersion)
    : KvHBCIParameterObject(parameterDict, segmentVersion) {
  // Leaves the numbers and lists empty and the flags false, which means that no field counts as
  // changeable.
  if (!parameterDict) return;
  anzahlTerminierterAenderungen_ =
      numberValue(parameterDict->value(KV_HBCI_KEY(HICDNS_AnzahlTerminierterAenderungen)));
  minimaleVorlaufzeit_ = numberValue(parameterDict->value(KV_HBCI_KEY(HICDNS_MinimaleVorlaufzeit)));
  maximaleVorlaufzeit_ = numberValue(parameterDict->value(KV_HBCI_KEY(HICDNS_MaximaleVorlaufzeit)));
  // The members for payee account, payee name, purpose text and amount have English names but are
  // read from keys with German ones, so match them by this assignment and not by spelling.
  creditorAccountAgentAenderbar_ =
      flagValue(parameterDict->value(KV_HBCI_KEY(HICDNS_KontoverbindungEmpfaengerAenderbar)));
  creditorAenderbar_ = flagValue(parameterDict->value(KV_HBCI_KEY(HICDNS_EmpfaengerNameAenderbar)));
  remittanceInformationeAenderbar_ =
      flagValue(parameterDict->value(KV_HBCI_KEY(HICDNS_VerwendungszweckAenderbar)));
  instructedAmountAenderbar_ = flagValue(parameterDict->value(KV_HBCI_KEY(HICDNS_BetragAenderbar)));
  erstesAusfuehrungsdatumAenderbar_ =
      flagValue(parameterDict->value(KV_HBCI_KEY(HICDNS_ErstesAusfuehrungsDatumAenderbar)));
  zeiteinheitAenderbar_ = flagValue(parameterDict->value(KV_HBCI_KEY(HICDNS_ZeiteinheitAenderbar)));
  turnusAenderbar_ = flagValue(parameterDict->value(KV_HBCI_KEY(HICDNS_TurnusAenderbar)));
  ausfuehrungstagAenderbar_ =
      flagValue(parameterDict->value(KV_HBCI_KEY(HICDNS_AusfuehrungstagAenderbar)));
  letztesAusfuehrungsdatumAenderbar_ =
      flagValue(parameterDict->value(KV_HBCI_KEY(HICDNS_LetztesAusfuehrungsdatumAenderbar)));
  // The four schedule lists are stored as the texts the helper returns; nothing here turns them
  // into numbers or checks their range.
  turnusInMonaten_ = textListValue(parameterDict->value(KV_HBCI_KEY(HICDNS_TurnusInMonaten)));
  turnusInWochen_ = textListValue(parameterDict->value(KV_HBCI_KEY(HICDNS_TurnusInWochen)));
  ausfuehrungstageProMonat_ =
      textListValue(parameterDict->value(KV_HBCI_KEY(HICDNS_AusfuehrungstageProMonat)));
  ausfuehrungstageProWoche_ =
      textListValue(parameterDict->value(KV_HBCI_KEY(HICDNS_AusfuehrungstageProWoche)));
}
