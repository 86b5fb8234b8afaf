#include "KvHBCIParameterObjectHKCDN.h"

KvHBCIParameterObjectHKCDN::KvHBCIParameterObjectHKCDN(
    const std::optional<QVariantMap>& parameterDict, quint32 segmentVersion)
    : KvHBCIParameterObject(parameterDict, segmentVersion) {
  if (!parameterDict) return;
  anzahlTerminierterAenderungen_ =
      numberValue(parameterDict->value(QStringLiteral("HICDNS_AnzahlTerminierterAenderungen")));
  minimaleVorlaufzeit_ =
      numberValue(parameterDict->value(QStringLiteral("HICDNS_MinimaleVorlaufzeit")));
  maximaleVorlaufzeit_ =
      numberValue(parameterDict->value(QStringLiteral("HICDNS_MaximaleVorlaufzeit")));
  creditorAccountAgentAenderbar_ =
      flagValue(parameterDict->value(QStringLiteral("HICDNS_KontoverbindungEmpfaengerAenderbar")));
  creditorAenderbar_ =
      flagValue(parameterDict->value(QStringLiteral("HICDNS_EmpfaengerNameAenderbar")));
  remittanceInformationeAenderbar_ =
      flagValue(parameterDict->value(QStringLiteral("HICDNS_VerwendungszweckAenderbar")));
  instructedAmountAenderbar_ =
      flagValue(parameterDict->value(QStringLiteral("HICDNS_BetragAenderbar")));
  erstesAusfuehrungsdatumAenderbar_ =
      flagValue(parameterDict->value(QStringLiteral("HICDNS_ErstesAusfuehrungsDatumAenderbar")));
  zeiteinheitAenderbar_ =
      flagValue(parameterDict->value(QStringLiteral("HICDNS_ZeiteinheitAenderbar")));
  turnusAenderbar_ = flagValue(parameterDict->value(QStringLiteral("HICDNS_TurnusAenderbar")));
  ausfuehrungstagAenderbar_ =
      flagValue(parameterDict->value(QStringLiteral("HICDNS_AusfuehrungstagAenderbar")));
  letztesAusfuehrungsdatumAenderbar_ =
      flagValue(parameterDict->value(QStringLiteral("HICDNS_LetztesAusfuehrungsdatumAenderbar")));
  turnusInMonaten_ = textListValue(parameterDict->value(QStringLiteral("HICDNS_TurnusInMonaten")));
  turnusInWochen_ = textListValue(parameterDict->value(QStringLiteral("HICDNS_TurnusInWochen")));
  ausfuehrungstageProMonat_ =
      textListValue(parameterDict->value(QStringLiteral("HICDNS_AusfuehrungstageProMonat")));
  ausfuehrungstageProWoche_ =
      textListValue(parameterDict->value(QStringLiteral("HICDNS_AusfuehrungstageProWoche")));
}
