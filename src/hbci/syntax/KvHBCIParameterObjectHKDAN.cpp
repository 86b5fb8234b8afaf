#include "KvHBCIParameterObjectHKDAN.h"

KvHBCIParameterObjectHKDAN::KvHBCIParameterObjectHKDAN(
    const std::optional<QVariantMap>& parameterDict, quint32 segmentVersion)
    : KvHBCIParameterObject(parameterDict, segmentVersion) {
  if (!parameterDict) return;
  maxAnzahlVerwendungszweckzeilen_ =
      numberValue(parameterDict->value(QStringLiteral("HIDANS_MaxAnzahlVerwendungszweckzeilen")));
  minimaleVorlaufzeit_ =
      numberValue(parameterDict->value(QStringLiteral("HIDANS_MinimaleVorlaufzeit")));
  maximaleVorlaufzeit_ =
      numberValue(parameterDict->value(QStringLiteral("HIDANS_MaximaleVorlaufzeit")));
  turnusInMonaten_ = textListValue(parameterDict->value(QStringLiteral("HIDANS_TurnusInMonaten")));
  turnusInWochen_ = textListValue(parameterDict->value(QStringLiteral("HIDANS_TurnusInWochen")));
  ausfuehrungstageInMonat_ =
      textListValue(parameterDict->value(QStringLiteral("HIDANS_AusfuehrungstageProMonat")));
  ausfuehrungstageInWoche_ =
      textListValue(parameterDict->value(QStringLiteral("HIDANS_AusfuehrungstageProWoche")));
  zulaessigeTextschluessel_ =
      textListValue(parameterDict->value(QStringLiteral("HIDANS_ZulaessigeTextschluesselArray")));
  anzahlTerminierterAenderungen_ =
      numberValue(parameterDict->value(QStringLiteral("HIDANS_AnzahlTerminierterAenderungen")));
  kontoverbindungEmpfaengerAenderbar_ =
      flagValue(parameterDict->value(QStringLiteral("HIDANS_KontoverbindungEmpfaengerAenderbar")));
  empfaengerNameAenderbar_ =
      flagValue(parameterDict->value(QStringLiteral("HIDANS_EmpfaengerNameAenderbar")));
  betragAenderbar_ = flagValue(parameterDict->value(QStringLiteral("HIDANS_BetragAenderbar")));
  textschluesslUndErgaenzungAenderbar_ = flagValue(
      parameterDict->value(QStringLiteral("HIDANS_TextschluesselUndErgaenzungAenderbar")));
  verwendungszweckAenderbar_ =
      flagValue(parameterDict->value(QStringLiteral("HIDANS_VerwendungszweckAenderbar")));
  erstesAusfuehrungsdatumAenderbar_ =
      flagValue(parameterDict->value(QStringLiteral("HIDANS_ErstesAusfuehrungsDatumAenderbar")));
  zeiteinheitAenderbar_ =
      flagValue(parameterDict->value(QStringLiteral("HIDANS_ZeiteinheitAenderbar")));
  turnusAenderbar_ = flagValue(parameterDict->value(QStringLiteral("HIDANS_TurnusAenderbar")));
  ausfuehrungstagAenderbar_ =
      flagValue(parameterDict->value(QStringLiteral("HIDANS_AusfuehrungstagAenderbar")));
  letztesAusfuehrungsdatumAenderbar_ =
      flagValue(parameterDict->value(QStringLiteral("HIDANS_LetztesAusfuehrungsdatumAenderbar")));
}
