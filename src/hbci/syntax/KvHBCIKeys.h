#pragma once

#include <QtCore/QString>

// Every key of the answer dictionaries that more than one file reads or writes, spelled once.
// The segment declarations name their elements by these constants; readers of a dictionary use
// `KV_HBCI_KEY(name)`, which fails to compile for a name not listed here and gives the key as a
// static QString (no allocation per lookup).
#define KV_HBCI_KEYS(X)                                 \
  X(AnzahlGeschaeftsvorfallsarten)                      \
  X(BPDKomKommunikationsparameter_Array)                \
  X(BPDversion)                                         \
  X(BenutzerdefinierteSignatur_PIN)                     \
  X(BenutzerdefinierteSignatur_TAN)                     \
  X(Betrag_Waehrung)                                    \
  X(Betrag_Wert)                                        \
  X(Bezugssegment)                                      \
  X(ChallangeGueltigkeit_Datum)                         \
  X(ChallangeGueltigkeit_Uhrzeit)                       \
  X(Code)                                               \
  X(CryptedSegments_Array)                              \
  X(DEG_OeffentlicherSchluessel_BezeichnerFuerExponent) \
  X(DEG_OeffentlicherSchluessel_BezeichnerFuerModulus)  \
  X(DEG_OeffentlicherSchluessel_Operationsmodus)        \
  X(DEG_OeffentlicherSchluessel_VerfahrenBenutzer)      \
  X(DEG_OeffentlicherSchluessel_Verwendungszweck)       \
  X(DEG_OeffentlicherSchluessel_WertFuerExponent)       \
  X(DEG_OeffentlicherSchluessel_WertFuerModulus)        \
  X(DEG_SchluesselnameBenutzerkennung)                  \
  X(DEG_SchluesselnameSchluesselart)                    \
  X(DEG_SchluesselnameSchluesselnummer)                 \
  X(DEG_SchluesselnameSchluesselversion)                \
  X(DEG_ZertifikatInhalt)                               \
  X(DEG_ZertifikatTyp)                                  \
  X(DialogID)                                           \
  X(HIISA_OeffentlicherSchluesselDict)                  \
  X(HIISA_SchluesselnameDict)                           \
  X(HIISA_ZertifikatDict)                               \
  X(HISPAS_NationaleKontoverbindungErlaubt)             \
  X(HISPAS_UnterstuetzteSEPADatenformateArray)          \
  X(HISPA_SEPAKontoverbindungenArray)                   \
  X(HITABDEG_AnzahlFreieTans)                           \
  X(HITABDEG_BezeichnungDesTanMediums)                  \
  X(HITABDEG_FreigeschaltetAm)                          \
  X(HITABDEG_GueltigAb)                                 \
  X(HITABDEG_GueltigBis)                                \
  X(HITABDEG_Kartenart)                                 \
  X(HITABDEG_Kartenfolgenummer)                         \
  X(HITABDEG_Kartennummer)                              \
  X(HITABDEG_Kontoverbindung_Dict)                      \
  X(HITABDEG_LetzteBenutzung)                           \
  X(HITABDEG_Mobiltelefonnummer)                        \
  X(HITABDEG_MobiltelefonnummerVerschleiert)            \
  X(HITABDEG_SMSAbbuchungskonto_Dict)                   \
  X(HITABDEG_Status)                                    \
  X(HITABDEG_TanListennummer)                           \
  X(HITABDEG_TanMediumKlasse)                           \
  X(HITAB_TanEinsatzoption)                             \
  X(HITAB_TanMediumListe_Array)                         \
  X(HITAN_AuftragsHashwert)                             \
  X(HITAN_Auftragsreferenz)                             \
  X(HITAN_BEN)                                          \
  X(HITAN_BezeichnunDesTANMediums)                      \
  X(HITAN_Challange)                                    \
  X(HITAN_Challange_GueltigkeitsDict)                   \
  X(HITAN_Challange_HHD_UC)                             \
  X(HITAN_TANListennummer)                              \
  X(HITAN_TANProzess)                                   \
  X(HITAN_TANZusatzinformationen)                       \
  X(HKEND_DialogID)                                     \
  X(HKIDN_KreditinstitutskennungDict)                   \
  X(HKIDN_KundenID)                                     \
  X(HKIDN_KundensystemID)                               \
  X(HKIDN_KundensystemStatus)                           \
  X(HKVVB_BPDVersion)                                   \
  X(HKVVB_Dialogsprache)                                \
  X(HKVVB_Produktbezeichnung)                           \
  X(HKVVB_Produktversion)                               \
  X(HKVVB_UPDVersion)                                   \
  X(HNSHA_BenutzerdefinierteSignaturDict)               \
  X(HNSHA_Sicherheitskontrollreferenz)                  \
  X(HNSHA_Validierungsresultat)                         \
  X(KTVKontonummer)                                     \
  X(KTVUnterkontomerkmal)                               \
  X(Kommunikationsadresse)                              \
  X(Kommunikationsdienst)                               \
  X(Kontolimit_Dict)                                    \
  X(Kontoverbindung_Dict)                               \
  X(Kreditinstitutsbezeichnung)                         \
  X(Kreditinstitutskennung_Dict)                        \
  X(Land)                                               \
  X(Limit_Art)                                          \
  X(Limit_LimitTage)                                    \
  X(MaximaleNachrichtengroesse)                         \
  X(MaximalerTimeoutWert)                               \
  X(MinimalerTimeoutWert)                               \
  X(Nachrichtennummer)                                  \
  X(Nachrichtennummer_Abschluss)                        \
  X(PINTANGeschaeftsvorfaelle_Array)                    \
  X(PINTANGeschaeftsvorfallkennung)                     \
  X(PINTANMaxPINLaenge)                                 \
  X(PINTANMaxTANLaenge)                                 \
  X(PINTANMinPINLaenge)                                 \
  X(PINTANTextZurBelegungDerBenutzerkennung)            \
  X(PINTANTextZurBelegungDerKundenID)                   \
  X(PINTAN_TANErforderlich)                             \
  X(Rueckmeldungen_Array)                               \
  X(RueckmeldungsBezugsdatenElement)                    \
  X(RueckmeldungsCode)                                  \
  X(RueckmeldungsText)                                  \
  X(Rueckmeldungsparameter_Array)                       \
  X(Segmentkennung)                                     \
  X(Segmentkopf)                                        \
  X(Segmentversion)                                     \
  X(Standardsprache)                                    \
  X(Sync_SystemID)                                      \
  X(TAN_AuftragsHashwertverfahren)                      \
  X(TAN_BezeichnungDesTANMediumsErforderlich)           \
  X(TAN_ChallengeBetragErforderlich)                    \
  X(TAN_ChallengeKlasseErforderlich)                    \
  X(TAN_NameDesZweiSchrittVerfahren)                    \
  X(TAN_Prozess)                                        \
  X(TAN_SicherheitsfunktionKodiert)                     \
  X(TAN_TechnischeIdentifikationTANVerfahren)           \
  X(TAN_VerfahrensParameter_Array)                      \
  X(UPD_Benutzerkennung)                                \
  X(UPD_Benutzername)                                   \
  X(UPD_ErlaubteGeschaeftsvorfaelle_Array)              \
  X(UPD_IBAN)                                           \
  X(UPD_Kontoart)                                       \
  X(UPD_Kontoproduktbezeichnung)                        \
  X(UPD_Kontowaehrung)                                  \
  X(UPD_KundenID)                                       \
  X(UPD_NameDesKontoinhabers1)                          \
  X(UPD_NameDesKontoinhabers2)                          \
  X(UPD_Version)                                        \
  X(UPD_Verwendung)                                     \
  X(UnterstuetzteHBCIVersionen_Array)                   \
  X(UnterstuetzteSprachen_Array)

namespace KvHBCIKey {
#define KV_HBCI_KEY_CONSTANT(name) inline constexpr char name[] = #name;
KV_HBCI_KEYS(KV_HBCI_KEY_CONSTANT)
#undef KV_HBCI_KEY_CONSTANT
}  // namespace KvHBCIKey

#define KV_HBCI_KEY(name) (static_cast<void>(sizeof(KvHBCIKey::name)), QStringLiteral(#name))
