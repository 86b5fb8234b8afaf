/*
 * Describes the wire layout of FinTS segments and data-element groups as constant tables, so that
 * the parser and the writer can follow data instead of having code for each segment. Element rows
 * form groups, groups are nested in other rows by pointer, and the segment rows in `kSegments` tie
 * a code and a version range to one element list. Which elements a given version has follows from
 * the ranges in the rows, filtered in wire order. The functions at the end hand out these tables:
 * by fixed index, by a search for the code, or as whole lists joined with the answer tables on
 * first use. Most rows are positional initialisers, so the field order of the structs is part of
 * what they mean.
 */
#include "KvHBCIDeclarations.h"

#include "KvHBCIAnswerDeclarations.h"
#include "KvHBCIKeys.h"

#include <algorithm>
#include <array>
#include <limits>
#include <string_view>
#include <vector>

// Kinds, lengths and presence follow the FinTS 3.0 formal description of each element; the
// abort reasons are the answer parser's.

namespace KvHBCIDeclarationTables {

using E = KvHBCIElementDeclaration;
using K = KvHBCIElementDeclaration::Kind;
// Shorthand for the rows below. `presence` has no default in the struct, so a row with named
// fields that left it out would be value-initialised to Optional, the enumerator with value 0; the
// rows therefore state it.
constexpr auto kRequired = KvHBCIElementDeclaration::Required;
constexpr auto kOptional = KvHBCIElementDeclaration::Optional;

// --- groups ---

constexpr E kBenutzerdefinierteSignaturElements[] = {
    {KvHBCIKey::BenutzerdefinierteSignatur_PIN, K::Text, 99, kRequired,
     "parseHNSHASegment without correct \"PIN\""},
    {KvHBCIKey::BenutzerdefinierteSignatur_TAN, K::Text, 99, kOptional,
     "parseHNSHASegment without correct \"TAN\""},
};
// The `{1}` is the trim rule: trailing empty elements are dropped until one remains. A signature
// with a PIN and no TAN is thus written as the PIN alone, without a closing ":".
constexpr KvHBCIGroupDeclaration kBenutzerdefinierteSignatur{
    "BenutzerdefinierteSignatur", kBenutzerdefinierteSignaturElements, {1}};

// Both elements are required, although HITAN declares the group itself as optional: a bank may
// leave the validity out entirely, but a date without a time ends the parse with the time's
// reason. Both stay text, so a time such as "093000" keeps its leading zero.
constexpr E kChallengeGueltigkeitElements[] = {
    {KvHBCIKey::ChallangeGueltigkeit_Datum, K::Date, 8, kRequired,
     "parseHITANSegment without correct \"Challange Gültigkeitsdatum\""},
    {KvHBCIKey::ChallangeGueltigkeit_Uhrzeit, K::Time, 6, kRequired,
     "parseHITANSegment without correct \"Challange Gültigkeitsuhrzeit\""},
};
// An empty `{}` as trim rule is not the same as `{0}`. It leaves `keepAtLeast` at kNoTrim (-1), so
// trailing empty elements stay on the wire, while `{0}` lets all of them fall away.
constexpr KvHBCIGroupDeclaration kChallengeGueltigkeit{
    "GueltigkeitsdatumUndUhrzeitFuerChallenge", kChallengeGueltigkeitElements, {}};

// The strict form: the country must be there and the bank code may be missing.
// `kReadKreditinstitutskennung` further down is the tolerant form for what banks send, so a change
// here does not reach the key name of the security heads.
constexpr E kKreditinstitutskennungElements[] = {
    {KvHBCIKey::Land, K::Digits, 3, kRequired,
     "Kreditinstitutskennung without correct country code"},
    {KvHBCIKey::Code, K::Alphanumeric, 30, kOptional,
     "Kreditinstitutskennung without correct bank id definition"},
};
// Other groups refer to this one by address. That works in constant tables because a
// namespace-scope constant has static storage, and it is why a group has to be declared ahead of
// the rows that nest it.
constexpr KvHBCIGroupDeclaration kKreditinstitutskennung{
    "Kreditinstitutskennung", kKreditinstitutskennungElements, {}};

// The nested bank identification has no brackets of its own on the wire; its elements simply
// continue the ":" list. Account 123456 at a German bank is "123456:280:12345678", three positions
// from two rows.
constexpr E kKontoverbindungKTOElements[] = {
    {KvHBCIKey::KTVKontonummer, K::Identifier, 30, kRequired, "Kontoverbindung without account ID"},
    {KvHBCIKey::Kreditinstitutskennung_Dict, K::Group, 0, kRequired,
     "Kontoverbindung without bank identification", &kKreditinstitutskennung},
};
constexpr KvHBCIGroupDeclaration kKontoverbindungKTO{
    "Kontoverbindung", kKontoverbindungKTOElements, {}};

// Differs from the KTO form by the sub-account between account and bank. When it is absent its
// position stays, as in "123456::280:12345678", so the two layouts cannot be swapped: read with
// the KTO rows, the empty position would be taken for the required country.
constexpr E kKontoverbindungKTVElements[] = {
    {KvHBCIKey::KTVKontonummer, K::Identifier, 30, kRequired, "Kontoverbindung without account ID"},
    {KvHBCIKey::KTVUnterkontomerkmal, K::Identifier, 30, kOptional,
     "Kontoverbindung without sub account property"},
    {KvHBCIKey::Kreditinstitutskennung_Dict, K::Group, 0, kRequired,
     "Kontoverbindung without bank identification", &kKreditinstitutskennung},
};
constexpr KvHBCIGroupDeclaration kKontoverbindungKTV{
    "KontoverbindungMitUnterkontomerkmal", kKontoverbindungKTVElements, {}};

// Nothing is required at this level, so a connection may be given by IBAN and BIC or by national
// account and bank. The table cannot demand that one of the two is complete; that is up to the
// code filling the dictionary. Inside the bank identification the country remains required.
constexpr E kKontoverbindungKTIElements[] = {
    {KvHBCIKey::KTI_IBAN, K::Alphanumeric, 34, kOptional, "parseDEG_kti could not parse IBAN"},
    {KvHBCIKey::KTI_BIC, K::Alphanumeric, 11, kOptional, "parseDEG_kti could not parse BIC"},
    {KvHBCIKey::KTI_Kontonummer, K::Identifier, 30, kOptional, "parseDEG_kti without account ID"},
    {KvHBCIKey::KTI_Unterkontomerkmal, K::Identifier, 30, kOptional,
     "parseDEG_kti without sub account property"},
    {KvHBCIKey::KTI_Kreditinstitutskennung_Dict, K::Group, 0, kOptional,
     "parseDEG_kti without bank identification", &kKreditinstitutskennung},
};
// Shared by the SEPA orders and lists, by HKSPA and by both account elements of HKTAN, so a
// changed length or order here changes all of these requests at once.
constexpr KvHBCIGroupDeclaration kKontoverbindungKTI{
    "KontoverbindungInternational", kKontoverbindungKTIElements, {}};

// Up to nine parameters; the writer writes each one given.
constexpr E kParameterChallengeKlasseElements[] = {
    {KvHBCIKey::ParameterChallengeKlasse_1, K::Alphanumeric, 999, kOptional,
     "ParameterChallengeKlasse without parameter 1"},
    {KvHBCIKey::ParameterChallengeKlasse_2, K::Alphanumeric, 999, kOptional,
     "ParameterChallengeKlasse without parameter 2"},
    {KvHBCIKey::ParameterChallengeKlasse_3, K::Alphanumeric, 999, kOptional,
     "ParameterChallengeKlasse without parameter 3"},
    {KvHBCIKey::ParameterChallengeKlasse_4, K::Alphanumeric, 999, kOptional,
     "ParameterChallengeKlasse without parameter 4"},
    {KvHBCIKey::ParameterChallengeKlasse_5, K::Alphanumeric, 999, kOptional,
     "ParameterChallengeKlasse without parameter 5"},
    {KvHBCIKey::ParameterChallengeKlasse_6, K::Alphanumeric, 999, kOptional,
     "ParameterChallengeKlasse without parameter 6"},
    {KvHBCIKey::ParameterChallengeKlasse_7, K::Alphanumeric, 999, kOptional,
     "ParameterChallengeKlasse without parameter 7"},
    {KvHBCIKey::ParameterChallengeKlasse_8, K::Alphanumeric, 999, kOptional,
     "ParameterChallengeKlasse without parameter 8"},
    {KvHBCIKey::ParameterChallengeKlasse_9, K::Alphanumeric, 999, kOptional,
     "ParameterChallengeKlasse without parameter 9"},
};
// The parameters are nine rows with keys of their own rather than one repeated element. That keeps
// positions meaningful: parameter 3 can be given while 2 is empty, where an empty repeat of a
// plain repeated element would end the parse.
constexpr KvHBCIGroupDeclaration kParameterChallengeKlasse{
    "ParameterChallengeKlasse", kParameterChallengeKlasseElements, {}};

// The value is kept as text with its decimal comma, so "12,50:EUR" gives the texts "12,50" and
// "EUR" and no binary rounding can creep in. Both are required: an amount without a currency ends
// the parse.
constexpr E kBetragElements[] = {
    {KvHBCIKey::Betrag_Wert, K::Amount, 18, kRequired, "Betrag without value"},
    {KvHBCIKey::Betrag_Waehrung, K::Code, 3, kRequired, "Betrag without currency"},
};
// Nested in the body of the national transfers. The suspension group near the end repeats the two
// keys as flat optional rows instead of nesting this one, because there the amount may be missing.
constexpr KvHBCIGroupDeclaration kBetrag{"Betrag", kBetragElements, {}};

// Up to fourteen purpose lines; the writer leaves out empty lines before the first one given.
constexpr E kVerwendungszweckElements[] = {
    {KvHBCIKey::Verwendungszweck_Zeile01, K::Alphanumeric, 27, kOptional,
     "Verwendungszweck without line 1"},
    {KvHBCIKey::Verwendungszweck_Zeile02, K::Alphanumeric, 27, kOptional,
     "Verwendungszweck without line 2"},
    {KvHBCIKey::Verwendungszweck_Zeile03, K::Alphanumeric, 27, kOptional,
     "Verwendungszweck without line 3"},
    {KvHBCIKey::Verwendungszweck_Zeile04, K::Alphanumeric, 27, kOptional,
     "Verwendungszweck without line 4"},
    {KvHBCIKey::Verwendungszweck_Zeile05, K::Alphanumeric, 27, kOptional,
     "Verwendungszweck without line 5"},
    {KvHBCIKey::Verwendungszweck_Zeile06, K::Alphanumeric, 27, kOptional,
     "Verwendungszweck without line 6"},
    {KvHBCIKey::Verwendungszweck_Zeile07, K::Alphanumeric, 27, kOptional,
     "Verwendungszweck without line 7"},
    {KvHBCIKey::Verwendungszweck_Zeile08, K::Alphanumeric, 27, kOptional,
     "Verwendungszweck without line 8"},
    {KvHBCIKey::Verwendungszweck_Zeile09, K::Alphanumeric, 27, kOptional,
     "Verwendungszweck without line 9"},
    {KvHBCIKey::Verwendungszweck_Zeile10, K::Alphanumeric, 27, kOptional,
     "Verwendungszweck without line 10"},
    {KvHBCIKey::Verwendungszweck_Zeile11, K::Alphanumeric, 27, kOptional,
     "Verwendungszweck without line 11"},
    {KvHBCIKey::Verwendungszweck_Zeile12, K::Alphanumeric, 27, kOptional,
     "Verwendungszweck without line 12"},
    {KvHBCIKey::Verwendungszweck_Zeile13, K::Alphanumeric, 27, kOptional,
     "Verwendungszweck without line 13"},
    {KvHBCIKey::Verwendungszweck_Zeile14, K::Alphanumeric, 27, kOptional,
     "Verwendungszweck without line 14"},
};
// Fourteen lines of 27 characters hold at most 378 characters of purpose. The group has no trim
// rule of its own; the job parameters read further down tell how many lines a bank accepts for a
// job.
constexpr KvHBCIGroupDeclaration kVerwendungszweck{
    "Verwendungszweck", kVerwendungszweckElements, {}};

// The details that make a transfer a standing order. Time unit "M", interval 1 and execution day
// 15 mean monthly on the 15th. Interval and day are read as numbers, so "01" becomes 1, while the
// dates stay text in the form JJJJMMTT. The last execution may be missing for an order without an
// end.
constexpr E kDauerauftragdetailsElements[] = {
    {KvHBCIKey::Dauerauftrag_ErstmaligeAusfuehrung, K::Date, 8, kRequired,
     "Dauerauftragsdetails without first execution"},
    {KvHBCIKey::Dauerauftrag_Zeiteinheit, K::Code, 1, kRequired,
     "Dauerauftragsdetails without time unit"},
    {KvHBCIKey::Dauerauftrag_Turnus, K::Number, 2, kRequired,
     "Dauerauftragsdetails without interval"},
    {KvHBCIKey::Dauerauftrag_Ausfuehrungstag, K::Number, 2, kRequired,
     "Dauerauftragsdetails without execution day"},
    {KvHBCIKey::Dauerauftrag_LetztmaligeAusfuehrung, K::Date, 8, kOptional,
     "Dauerauftragsdetails without last execution"},
};
// The same group serves national and SEPA standing orders. It is the last element in both, and
// having no trim rule it keeps the position of an absent last execution.
constexpr KvHBCIGroupDeclaration kDauerauftragdetails{
    "Dauerauftragsdetails", kDauerauftragdetailsElements, {}};

// --- security envelope ---

// A group as an element of its container: a missing group fails like its first element.
constexpr E groupElement(const char* key, const KvHBCIGroupDeclaration& group,
                         KvHBCIElementDeclaration::Presence presence, quint16 firstVersion = 0,
                         quint16 lastVersion = 0) {
  // The address of `group` is stored, so the argument has to be a namespace-scope constant, and
  // its element list must not be empty since `front()` is taken. For `kSicherheitsprofil` with
  // first version 3 the row gets the reason "parseDEG_Sicherheitsprofil missing
  // Sicherheitsverfahren, Code" and exists from version 3 on. The 0 is `maxLength`, which groups
  // do not use.
  return {key,    K::Group,     0,          presence, group.elements.front().failText,
          &group, firstVersion, lastVersion};
}

// The bank identification as a bank sends it: the country may be empty, a bank code longer than
// the standard allows ends the parse.
constexpr E kReadKreditinstitutskennungElements[] = {
    {KvHBCIKey::Land, K::Digits, 3, kOptional,
     "Kreditinstitutskennung without correct country code"},
    {KvHBCIKey::Code, K::Alphanumeric, 30, kOptional,
     "Kreditinstitutskennung without correct bank id definition", nullptr, 0, 0, 0, 0, 0,
     "parseKreditinstitutskennung: bankCode is too large"},
};
// Carries the same name text as the strict group, so the name does not tell the two apart; use the
// accessor for the one you mean. In its second row the zeros fill the fields between the group
// pointer and `tooLongText`, which is what turns a bank code of more than 30 characters into an
// abort with its own reason.
constexpr KvHBCIGroupDeclaration kReadKreditinstitutskennung{
    "Kreditinstitutskennung", kReadKreditinstitutskennungElements, {}};

// "PIN:1" reads as the text "PIN" and the number 1. The first element's reason matters twice,
// because `groupElement` also uses it for a segment in which the whole group is missing.
constexpr E kSicherheitsprofilElements[] = {
    {KvHBCIKey::DEG_SicherheitsprofilCode, K::Code, 3, kRequired,
     "parseDEG_Sicherheitsprofil missing Sicherheitsverfahren, Code"},
    {KvHBCIKey::DEG_SicherheitsprofilVerfahrensversion, K::Number, 3, kRequired,
     "parseDEG_Sicherheitsprofil missing Version des Sicherheitsverfahrens"},
};
// Both security heads take this group, but from different versions: the encryption head from
// version 3 and the signature head from version 4. In the version before, the segment starts with
// the security function instead.
constexpr KvHBCIGroupDeclaration kSicherheitsprofil{
    "Sicherheitsprofil", kSicherheitsprofilElements, {}};

// The card ID in the middle is optional but holds its position. "1::0" therefore gives the code
// "1", no card ID and "0" as the identification of the party; with one ":" less, "0" would be read
// as the binary and fail.
constexpr E kSicherheitsidentifikationElements[] = {
    {KvHBCIKey::DEG_SicherheitsidentifikationBezeichner, K::Code, 3, kRequired,
     "DEG_Sicherheitsidentifikation missing bezeichnerSicherheitspartei"},
    {KvHBCIKey::DEG_SicherheitsidentifikationCID, K::Binary, 256, kOptional,
     "DEG_Sicherheitsidentifikation could not parse CID"},
    {KvHBCIKey::DEG_SicherheitsidentifikationIdentifizierungDerPartei, K::Identifier, 30, kOptional,
     "DEG_Sicherheitsidentifikation missing Identifizierung der Partei"},
};
// Used in both security heads under different keys. The limit of 256 for the card ID counts bytes
// of a binary, the limit of 30 for the party counts characters.
constexpr KvHBCIGroupDeclaration kSicherheitsidentifikation{
    "SicherheitsidentifikationDetails", kSicherheitsidentifikationElements, {}};

// Only the code is required, so a bank may send "1" alone or with date and time after it. Both are
// read as text, which keeps leading zeros that a number would lose.
constexpr E kSicherheitsDatumUhrzeitElements[] = {
    {KvHBCIKey::DEG_SicherheitsDatumUhrzeitCode, K::Code, 3, kRequired,
     "DEG_SicherheitsDatumUhrzeit missing Datum- und Zeitbezeichner, kodiert"},
    {KvHBCIKey::DEG_SicherheitsDatumUhrzeitDatum, K::Date, 8, kOptional,
     "DEG_SicherheitsDatumUhrzeit could not parse date"},
    {KvHBCIKey::DEG_SicherheitsDatumUhrzeitUhrzeit, K::Time, 6, kOptional,
     "DEG_SicherheitsDatumUhrzeit could not parse time"},
};
// Used by both security heads as a required group; since its code is required, a head with this
// place empty fails with the code's reason.
constexpr KvHBCIGroupDeclaration kSicherheitsDatumUhrzeit{
    "SicherheitsdatumUndUhrzeit", kSicherheitsDatumUhrzeitElements, {}};

// The initialisation value is checked but not kept: nothing reads it.
constexpr E kVerschluesselungsalgorithmusElements[] = {
    {KvHBCIKey::DEG_VerschluesselungVerwendung, K::Code, 3, kRequired,
     "parseDEG_Verschluesselungsalgorithmus missing Verwendung des Verschlüsselungsalgorithmus, "
     "kodiert"},
    {KvHBCIKey::DEG_VerschluesselungOperationsmodus, K::Code, 3, kRequired,
     "parseDEG_Verschluesselungsalgorithmus missing Operationsmodus, kodiert"},
    {KvHBCIKey::DEG_VerschluesselungAlgorithmusCodiert, K::Code, 3, kRequired,
     "parseDEG_Verschluesselungsalgorithmus missing Verschlüsselungsalgorithmus, kodiert"},
    {KvHBCIKey::DEG_VerschluesselungWertAlgoParameterSchluessel, K::Binary, 512, kRequired,
     "parseDEG_Verschluesselungsalgorithmus could not parse Wert des Algorithmusparameters, "
     "Schlüssel"},
    {KvHBCIKey::DEG_VerschluesselungBezeichnerAlgoParameter, K::Code, 3, kRequired,
     "parseDEG_Verschluesselungsalgorithmus missing Bezeichner für Algorithmusparameter, "
     "Schlüssel"},
    {KvHBCIKey::DEG_VerschluesselungBezeichnerAlgoParameterIV, K::Code, 3, kRequired,
     "parseDEG_Verschluesselungsalgorithmus missing Bezeichner für Algorithmusparameter, IV"},
    {nullptr, K::Binary, 512, kOptional,
     "parseDEG_Verschluesselungsalgorithmus could not parse Wert des Algorithmusparameters, "
     "IV"},
};
// The fourth position and the last are binaries: after "@8@" exactly eight bytes belong to the
// value, whatever they are, so a ":" or "+" among them does not end the element. The null key of
// the last row means a value that cannot be read still ends the parse even though it is not
// stored.
constexpr KvHBCIGroupDeclaration kVerschluesselungsalgorithmus{
    "Verschluesselungsalgorithmus", kVerschluesselungsalgorithmusElements, {}};

// Five rows but six positions, since the bank identification lies flat inside:
// "280:12345678:user:V:0:0" gives country, bank code, user, key kind, key number and key version.
// The tolerant bank identification is nested here, so an empty country is accepted in a key name.
constexpr E kSchluesselnameElements[] = {
    groupElement(KvHBCIKey::Kreditinstitutskennung_Dict, kReadKreditinstitutskennung, kRequired),
    {KvHBCIKey::DEG_SchluesselnameBenutzerkennung, K::Identifier, 30, kRequired,
     "DEG_Schluesselname missing Benutzerkennung"},
    {KvHBCIKey::DEG_SchluesselnameSchluesselart, K::Code, 1, kRequired,
     "DEG_Schluesselname missing Schluesselart"},
    {KvHBCIKey::DEG_SchluesselnameSchluesselnummer, K::Number, 3, kRequired,
     "DEG_Schluesselname missing Schlüsselnummer"},
    {KvHBCIKey::DEG_SchluesselnameSchluesselversion, K::Number, 3, kRequired,
     "DEG_Schluesselname missing Schlüsselversion"},
};
// Shared by the encryption head, the signature head and the bank's key in HIISA. Each holds it
// under a key of its own, and the group's dictionary has the same keys in all three.
constexpr KvHBCIGroupDeclaration kSchluesselname{"Schluesselname", kSchluesselnameElements, {}};

// Both elements are required once a certificate is sent, while the three segments that hold the
// group make it optional. The content has no length limit (0).
constexpr E kZertifikatElements[] = {
    {KvHBCIKey::DEG_ZertifikatTyp, K::Number, 1, kRequired,
     "parseDEG_Zertifikat missing Zertifikatstyp"},
    {KvHBCIKey::DEG_ZertifikatInhalt, K::Binary, 0, kRequired,
     "parseDEG_Zertifikat missing Zertifikatsinhalt"},
};
constexpr KvHBCIGroupDeclaration kZertifikat{"Zertifikat", kZertifikatElements, {}};

// "1:999:1" is complete: three codes and no parameter value. The value is the single optional
// element and comes last, so leaving it out does not shift anything after it.
constexpr E kHashalgorithmusElements[] = {
    {KvHBCIKey::DEG_HashalgorithmusVerwendung, K::Code, 3, kRequired,
     "parseDEG_Hashalgorithmus missing \"Verwendung des Hashalgorithmus, kodiert\""},
    {KvHBCIKey::DEG_HashalgorithmusKodiert, K::Code, 3, kRequired,
     "parseDEG_Hashalgorithmus missing \"Hashalgorithmus, kodiert\""},
    {KvHBCIKey::DEG_HashalgorithmusParameterBezeichner, K::Code, 3, kRequired,
     "parseDEG_Hashalgorithmus missing \"Bezeichner für Hashalgorithmusparameter\""},
    {KvHBCIKey::DEG_HashalgorithmusParameterWert, K::Binary, 512, kOptional,
     "parseDEG_Hashalgorithmus incorrect defiend \"Wert des Hashalgorithmusparameters\""},
};
// Used by the signature head, where it stands between the date and the signature algorithm. As a
// group of its own it can end after the third code without disturbing the "+" positions that
// follow.
constexpr KvHBCIGroupDeclaration kHashalgorithmus{"Hashalgorithmus", kHashalgorithmusElements, {}};

// Three codes read as text, such as "6:10:16". All are required, so a group cut short ends the
// parse with the reason of the first element missing.
constexpr E kSignaturalgorithmusElements[] = {
    {KvHBCIKey::DEG_SignaturalgorithmusVerwendung, K::Code, 3, kRequired,
     "parseDEG_Signaturalgorithmus missing \"Verwendung des Signaturalgorithmus, kodiert\""},
    {KvHBCIKey::DEG_SignaturalgorithmusKodiert, K::Code, 3, kRequired,
     "parseDEG_Signaturalgorithmus missing \"Signaturalgorithmus, kodiert\""},
    {KvHBCIKey::DEG_SignaturalgorithmusOperationsmodusKodiert, K::Code, 3, kRequired,
     "parseDEG_Signaturalgorithmus missing \"Operationsmodus, kodiert\""},
};
constexpr KvHBCIGroupDeclaration kSignaturalgorithmus{
    "Signaturalgorithmus", kSignaturalgorithmusElements, {}};

// The bank's encryption head; a certificate after the compression is read but not kept.
constexpr E kHNVSKElements[] = {
    groupElement(KvHBCIKey::HNVSK_SicherheitsprofilDict, kSicherheitsprofil, kRequired, 3),
    {KvHBCIKey::HNVSK_Sicherheitsfunktion, K::Code, 3, kRequired,
     "parseHNVSKSegment no parameter for security function"},
    {KvHBCIKey::HNVSK_RolleSicherheitslieferanten, K::Code, 3, kRequired,
     "parseHNVSKSegment no parameter for security function"},
    groupElement(KvHBCIKey::HNVSK_SicherheitsidentifikationDict, kSicherheitsidentifikation,
                 kRequired),
    groupElement(KvHBCIKey::HNVSK_SicherheitsDatumUhrzeitDict, kSicherheitsDatumUhrzeit, kRequired),
    groupElement(KvHBCIKey::HNVSK_VerschluesselungsAlgoDict, kVerschluesselungsalgorithmus,
                 kRequired),
    groupElement(KvHBCIKey::HNVSK_SchluesselnameDict, kSchluesselname, kRequired),
    {KvHBCIKey::HNVSK_Komprimierungsfunktion, K::Code, 3, kRequired,
     "parseHNVSKSegment no parameter for compress function"},
    groupElement(nullptr, kZertifikat, kOptional),
};

// The encrypted data: segments of their own, sent as one binary that ends the segment; the
// client writes its signed segments (or their encryption) the same way.
constexpr E kHNVSDElements[] = {
    {.key = KvHBCIKey::CryptedSegments_Array,
     .kind = K::Binary,
     .presence = kRequired,
     .failText = "missing @ char in HNVSD segment",
     .tooLongText = "could not find end of binary data in HNVSD segment",
     .notNumberText = "could not parse binary length in HNVSD segment",
     .nestedSegments = true},
};

// The bank's signature head.
constexpr E kHNSHKElements[] = {
    groupElement(KvHBCIKey::HNSHK_SicherheitsprofilDict, kSicherheitsprofil, kRequired, 4),
    {KvHBCIKey::HNSHK_Sicherheitsfunktion, K::Code, 3, kRequired,
     "parseHNSHKSegment without correct defiend \"Sicherheitsfunktion, kodiert\""},
    {KvHBCIKey::HNSHK_Sicherheitskontrollreferenz, K::Alphanumeric, 14, kRequired,
     "parseHNSHKSegment without correct \"Sicherheitskontrollreferenz\""},
    {KvHBCIKey::HNSHK_BereichDerSicherheitsapplikation, K::Code, 3, kRequired,
     "parseHNSHKSegment without correct \"Bereich der Sicherheitsapplikation, kodiert\""},
    {KvHBCIKey::HNSHK_RolleSicherheitslieferanten, K::Code, 3, kRequired,
     "parseHNSHKSegment without correct \"Rolle des Sicherheitslieferanten, kodiert\""},
    groupElement(KvHBCIKey::HNSHK_SicherheitsidentifikationDict, kSicherheitsidentifikation,
                 kRequired),
    {KvHBCIKey::HNSHK_Sicherheitsreferenznummer, K::Digits, 16, kRequired,
     "parseHNSHKSegment without correct \"Sicherheitsreferenznummer\""},
    groupElement(KvHBCIKey::HNSHK_SicherheitsDatumUhrzeitDict, kSicherheitsDatumUhrzeit, kRequired),
    groupElement(KvHBCIKey::HNSHK_HashalgorithmusDict, kHashalgorithmus, kRequired),
    groupElement(KvHBCIKey::HNSHK_SignaturalgorithmusDict, kSignaturalgorithmus, kRequired),
    groupElement(KvHBCIKey::HNSHK_SchluesselnameDict, kSchluesselname, kRequired),
    groupElement(KvHBCIKey::HNSHK_ZertifikatDict, kZertifikat, kOptional),
};

// --- the bank's public key ---

// An element that may hold one value only.
constexpr E withOnlyValue(E element, const char* value) {
  // Works on a copy, since `element` is passed by value, and returns it with the one field
  // changed. Written in the row itself, the value would need eight placeholders for the fields
  // between the reason and `onlyValue`. The pointer is kept as it is, so pass a literal. A
  // deviating value fails with the row's own reason.
  element.onlyValue = value;
  return element;
}

// Modulus and exponent are each followed by the code that names them. They are binaries because
// key bytes may contain separator characters. 512 bytes is the longest value accepted, which
// corresponds to a modulus of 4096 bits. All seven elements are required.
constexpr E kOeffentlicherSchluesselElements[] = {
    {KvHBCIKey::DEG_OeffentlicherSchluessel_Verwendungszweck, K::Code, 3, kRequired,
     "parseDEGOeffentlicherSchluessel without correct \"Verwendungszweck für öffentlichen "
     "Schlüssel\""},
    {KvHBCIKey::DEG_OeffentlicherSchluessel_Operationsmodus, K::Code, 3, kRequired,
     "parseDEGOeffentlicherSchluessel without correct \"Operationsmodus\""},
    {KvHBCIKey::DEG_OeffentlicherSchluessel_VerfahrenBenutzer, K::Code, 3, kRequired,
     "parseDEGOeffentlicherSchluessel without correct \"Verfahren Benutzer\""},
    {KvHBCIKey::DEG_OeffentlicherSchluessel_WertFuerModulus, K::Binary, 512, kRequired,
     "parseDEGOeffentlicherSchluessel without correct \"Wert für Modulus\""},
    {KvHBCIKey::DEG_OeffentlicherSchluessel_BezeichnerFuerModulus, K::Code, 3, kRequired,
     "parseDEGOeffentlicherSchluessel without correct \"Bezeichner für Modulus\""},
    {KvHBCIKey::DEG_OeffentlicherSchluessel_WertFuerExponent, K::Binary, 512, kRequired,
     "parseDEGOeffentlicherSchluessel without correct \"Wert für Exponent\""},
    {KvHBCIKey::DEG_OeffentlicherSchluessel_BezeichnerFuerExponent, K::Code, 3, kRequired,
     "parseDEGOeffentlicherSchluessel without correct \"Bezeichner für Exponent\""},
};
// Nested as a required group in HIISA, after the key name: the name says which key it is, this
// group carries its numbers.
constexpr KvHBCIGroupDeclaration kOeffentlicherSchluessel{
    "OeffentlicherSchluessel", kOeffentlicherSchluesselElements, {}};

// The bank's key: an answer to a key request (relation 1) with the public key (function 224).
constexpr E kHIISAElements[] = {
    withOnlyValue({KvHBCIKey::HIISA_Nachrichtenbeziehung, K::Code, 1, kRequired,
                   "HIISA without correct Nachrichtenbeziehung"},
                  "1"),
    {KvHBCIKey::HIISA_Austauschkontrollreferenz, K::Identifier, 30, kRequired,
     "HIISA without Austauschkontrollreferenz"},
    {KvHBCIKey::HIISA_Nachrichtenreferenznummer, K::Number, 4, kRequired,
     "HIISA without correct Nachrichtenreferenznummer"},
    withOnlyValue({KvHBCIKey::HIISA_BezeichnerFuerFunktionstyp, K::Number, 3, kRequired,
                   "HIISA without correct \"Bezeichner fuer Funktionstyp\""},
                  "224"),
    groupElement(KvHBCIKey::HIISA_SchluesselnameDict, kSchluesselname, kRequired),
    groupElement(KvHBCIKey::HIISA_OeffentlicherSchluesselDict, kOeffentlicherSchluessel, kRequired),
    groupElement(KvHBCIKey::HIISA_ZertifikatDict, kZertifikat, kOptional),
};

// --- user parameter data ---

// The user's parameter data head; from version 3 on the user's name and extensions follow.
constexpr E kHIUPAElements[] = {
    {KvHBCIKey::UPD_Benutzerkennung, K::Identifier, 30, kRequired,
     "parseHIUPASegment could not parse user id"},
    {KvHBCIKey::UPD_Version, K::Number, 3, kRequired,
     "parseHIUPASegment could not parse upd version"},
    {KvHBCIKey::UPD_Verwendung, K::Number, 1, kRequired,
     "parseHIUPASegment could not parse upd usage defintion"},
    {KvHBCIKey::UPD_Benutzername, K::Alphanumeric, 35, kOptional,
     "parseHIUPASegment could not parse user name", nullptr, 3},
    {KvHBCIKey::UPD_Erweiterungen_Array, K::Alphanumeric, 2048, kOptional,
     "parseHIUPASegment could not parse UPD extensions", nullptr, 3, 0, 0, 99},
};

// --- segments ---

constexpr E kHNSHAElements[] = {
    {KvHBCIKey::HNSHA_Sicherheitskontrollreferenz, K::Text, 14, kRequired,
     "parseHNSHASegment without correct \"Sicherheitskontrollreferenz\""},
    {KvHBCIKey::HNSHA_Validierungsresultat, K::Binary, 512, kOptional,
     "parseHNSHASegment without correct \"Validierungsresultat\""},
    {KvHBCIKey::HNSHA_BenutzerdefinierteSignaturDict, K::Group, 0, kOptional,
     "parseHNSHASegment without correct \"PIN\"", &kBenutzerdefinierteSignatur},
};

// The dialog ID uses the same dictionary key as the message head. HKEND is written and not read,
// as its row in `kSegments` says; the reason is filled in because the row type carries one for
// each element.
constexpr E kHKENDElements[] = {
    {KvHBCIKey::DialogID, K::Identifier, 30, kRequired, "HKEND without dialog ID"},
};

// The bank identification is one group and therefore one "+" position: after the segment's head an
// HKIDN body looks like "280:12345678+customer+0+1". All four elements are required, so a system
// ID that is not known yet still needs a value in its place.
constexpr E kHKIDNElements[] = {
    {KvHBCIKey::HKIDN_KreditinstitutskennungDict, K::Group, 0, kRequired,
     "HKIDN without bank identification", &kKreditinstitutskennung},
    {KvHBCIKey::HKIDN_KundenID, K::Identifier, 30, kRequired, "HKIDN without customer ID"},
    {KvHBCIKey::HKIDN_KundensystemID, K::Identifier, 30, kRequired,
     "HKIDN without customer system ID"},
    {KvHBCIKey::HKIDN_KundensystemStatus, K::Number, 1, kRequired,
     "HKIDN without customer system status"},
};

// Versions 2 and 3 have the same elements, so no row has a version range. The two parameter data
// versions are numbers of up to three digits; product name and version are limited to 25 and 5
// characters.
constexpr E kHKVVBElements[] = {
    {KvHBCIKey::HKVVB_BPDVersion, K::Number, 3, kRequired, "HKVVB without BPD version"},
    {KvHBCIKey::HKVVB_UPDVersion, K::Number, 3, kRequired, "HKVVB without UPD version"},
    {KvHBCIKey::HKVVB_Dialogsprache, K::Number, 3, kRequired, "HKVVB without dialog language"},
    {KvHBCIKey::HKVVB_Produktbezeichnung, K::Alphanumeric, 25, kRequired,
     "HKVVB without product name"},
    {KvHBCIKey::HKVVB_Produktversion, K::Alphanumeric, 5, kRequired,
     "HKVVB without product version"},
};

// Four rows have ranges, and the positions move with them. Version 1 has seven elements and ends
// with the additional TAN information. Version 2 drops that for BEN, version 3 adds the TAN
// medium, and from version 4 the HHD_UC binary sits between challenge and validity, giving nine. A
// wrong range would make the elements after it read from the wrong place.
constexpr E kHITANElements[] = {
    {KvHBCIKey::HITAN_TANProzess, K::Number, 1, kRequired,
     "parseHITANSegment without correct \"TAN-Prozess\""},
    {KvHBCIKey::HITAN_AuftragsHashwert, K::Binary, 256, kOptional,
     "parseHITANSegment without correct \"Auftrags-Hashwert\""},
    {KvHBCIKey::HITAN_Auftragsreferenz, K::Alphanumeric, 35, kOptional,
     "parseHITANSegment without correct \"Auftragsreferenz\""},
    {KvHBCIKey::HITAN_Challange, K::Alphanumeric, 2048, kOptional,
     "parseHITANSegment without correct \"Challange\""},
    {KvHBCIKey::HITAN_Challange_HHD_UC, K::Binary, 0, kOptional,
     "parseHITANSegment without correct \"Challange HHD UC\"", nullptr, 4},
    {KvHBCIKey::HITAN_Challange_GueltigkeitsDict, K::Group, 0, kOptional,
     "parseHITANSegment without correct \"Challange Gültigkeitsdatum\"", &kChallengeGueltigkeit},
    {KvHBCIKey::HITAN_TANListennummer, K::Identifier, 20, kOptional,
     "parseHITANSegment without correct \"TAN-Listennummer\""},
    {KvHBCIKey::HITAN_BEN, K::Alphanumeric, 99, kOptional,
     "parseHITANSegment without correct \"BEN\"", nullptr, 2},
    {KvHBCIKey::HITAN_BezeichnunDesTANMediums, K::Alphanumeric, 32, kOptional,
     "parseHITANSegment without correct \"Bezeichnung des TAN-Mediums\"", nullptr, 3},
    {KvHBCIKey::HITAN_TANZusatzinformationen, K::Alphanumeric, 256, kOptional,
     "parseHITANSegment without correct \"TAN-Zusatzinformationen\"", nullptr, 1, 1},
};

// --- message frame ---

namespace {

// The FinTS version of a message head, kept under the key the interpreter reads it by. Only the
// versions this client speaks are read: the reason of any other names it.
QString readFinTSVersion(const KvHBCIElementDeclaration& /*element*/, const QString& text,
                         QMap<QString, QVariant>& dict) {
  // An exact text comparison, so "0300" is refused like any unknown version. Returning before the
  // insert leaves the dictionary untouched. The reason is built from the text sent, which is why
  // this check is a function and not an `onlyValue` or `oneOf` in the row.
  if (text != QLatin1String("220") && text != QLatin1String("300"))
    return QStringLiteral("HBCI version %1 is not supported").arg(text);
  // The text is "220" or "300" at this point, so the conversion cannot fail. The number is stored
  // under a fixed key and not under the key of the element, which is why the element parameter
  // stays unnamed.
  dict.insert(KV_HBCI_SPELLED_KEY(HBCI_Version), text.toLongLong());
  return {};
}

// A message number, read from its leading digits ("1a" is message 1): one smaller than 1, none
// or too large for 64 bits among them, ends the parse with `notNumberText`.
QString readMessageNumber(const KvHBCIElementDeclaration& element, const QString& text,
                          QMap<QString, QVariant>& dict) {
  // Starts at 0, which doubles as "no digits seen": an empty text or one that begins with a letter
  // leaves it unchanged and is caught by the check after the loop.
  qint64 number = 0;
  for (const QChar c : text) {
    // Stops at the first character that is not an ASCII digit and keeps what was read so far:
    // "12a" gives 12, "a12" gives 0.
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) break;
    const int digit = c.unicode() - u'0';
    // Tests before multiplying, because overflow of a signed integer is undefined. With digit 7
    // the bound is (9223372036854775807 - 7) / 10 = 922337203685477580, so the largest 64-bit
    // value still passes; with digit 8 the bound is one lower and the same prefix is refused.
    // Elements made by `messageNumber` are limited to four characters and do not get near it.
    if (number > (std::numeric_limits<qint64>::max() - digit) / 10)
      return QString::fromUtf8(element.notNumberText);
    number = number * 10 + digit;
  }
  // Catches "0", "000" and a text without leading digits in one test, all with the same reason.
  if (number < 1) return QString::fromUtf8(element.notNumberText);
  // Stored under the element's own key, unlike the version above. That lets one function serve the
  // message head, the message end and the reference message; an element using it needs a key.
  dict.insert(QString::fromLatin1(element.key), number);
  // An empty reason tells the reader to go on. The dictionary changes on this path alone, so a
  // refused number leaves no trace in it.
  return {};
}

}  // namespace

// A message number of at most four characters as sent; `reason` is the abort of one too long or
// missing, `belowOne` that of one smaller than 1.
constexpr E messageNumber(const char* key, const char* reason, const char* belowOne) {
  // With `readText` set the reader does not use the kind, but the writer still needs Number to
  // write the element. Of the texts sent, "7" is stored as 7, "0" ends the parse with `belowOne`,
  // and "12345" or an empty place ends it with `reason`. Fields not named keep the defaults of the
  // struct.
  return {.key = key,
          .kind = K::Number,
          .maxLength = 4,
          .presence = kRequired,
          .failText = reason,
          .notNumberText = belowOne,
          .readText = readMessageNumber};
}

// Dialog ID and message number of the message being answered. Both are required here, so a
// reference that starts must also be complete; whether there is a reference at all is decided by
// the optional row in the message head.
constexpr E kBezugsnachrichtElements[] = {
    {KvHBCIKey::Bezugs_DialogID, K::Identifier, 30, kRequired,
     "Reference DialogID could not be parsed!"},
    messageNumber(KvHBCIKey::Bezugs_Nachrichtennummer, "Wrong reference message number length",
                  "Reference Message number is smaller than 1"),
};
// Has no trim rule and no check of its own: the rules for a reference that is empty or stands in
// the wrong place are in the row of the message head that nests it.
constexpr KvHBCIGroupDeclaration kBezugsnachricht{
    "DEG_Bezugsnachricht", kBezugsnachrichtElements, {}};

// The head of every message, read whatever its segment version. Its size is twelve digits (the
// writer fills them in once the message is complete). A head without a reference message ends
// after its number: the reference sent empty is refused.
constexpr E kHNHBKElements[] = {
    {.key = KvHBCIKey::Nachrichtengroesse,
     .kind = K::Number,
     .maxLength = 12,
     .presence = kRequired,
     .failText = "Error in message size element of segment HNHBK",
     .tooLongText = "Error in message size element of segment HNHBK",
     .fixedWidth = true,
     .notNumberText = "Message size element of segment HNHBK in wrong format"},
    {.key = KvHBCIKey::HNHBK_HBCIVersion,
     .kind = K::Number,
     .maxLength = 3,
     .presence = kRequired,
     .failText = "Wrong HBCI version length",
     .readText = readFinTSVersion},
    {KvHBCIKey::DialogID, K::Identifier, 30, kRequired, "DialogID could not be parsed!"},
    messageNumber(KvHBCIKey::Nachrichtennummer, "Wrong message number length in HNHBK segment",
                  "Message number is smaller than 1 in HNHBK segment"),
    // Sent empty, it is a reference without a dialog; after a ":" the message number went on.
    {.key = KvHBCIKey::Bezugsnachricht,
     .kind = K::Group,
     .presence = kOptional,
     .failText = "Reference DialogID could not be parsed!",
     .group = &kBezugsnachricht,
     .misplacedText = "HNHBK: the segment could not be read to its end",
     .failsWhenEmpty = true},
};

// The end of every message, read whatever its segment version.
constexpr E kHNHBSElements[] = {
    messageNumber(KvHBCIKey::Nachrichtennummer_Abschluss,
                  "Wrong message number length in HNHBS segment",
                  "Message number is smaller than 1 in HNHBS segment"),
};

// --- dialog requests ---

constexpr E kHKSYNElements[] = {
    {KvHBCIKey::HKSYN_Synchronisierungsmodus, K::Number, 1, kRequired,
     "HKSYN without synchronisation mode"},
};

// The class has first version 4, so versions 1 to 3 of HKTAB carry the kind alone. The null before
// the 4 fills the group pointer, which a plain element does not use.
constexpr E kHKTABElements[] = {
    {KvHBCIKey::HKTAB_TANMediumArt, K::Code, 1, kRequired, "HKTAB without TAN medium kind"},
    {KvHBCIKey::HKTAB_TANMediumKlasse, K::Code, 1, kOptional, "HKTAB without TAN medium class",
     nullptr, 4},
};

// Declared as Text rather than Alphanumeric because Text is the kind escaped on the wire: a new
// PIN may contain "+" or ":", which would otherwise end the element early.
constexpr E kHKPAEElements[] = {
    {KvHBCIKey::HKPAE_NeuePIN, K::Text, 99, kRequired, "HKPAE without new PIN"},
};

// --- balance and statement requests ---

constexpr E kHKSALElements[] = {
    {KvHBCIKey::Auftrag_KontoverbindungKTO_Dict, K::Group, 0, kRequired, "HKSAL without account",
     &kKontoverbindungKTO, 0, 4},
    {KvHBCIKey::Auftrag_KontoverbindungKTV_Dict, K::Group, 0, kRequired, "HKSAL without account",
     &kKontoverbindungKTV, 5},
    {KvHBCIKey::Liste_AlleKonten, K::YesNo, 1, kRequired, "HKSAL without all accounts flag"},
    {KvHBCIKey::Liste_Kontowaehrung, K::Code, 3, kOptional, "HKSAL without currency", nullptr, 0,
     4},
    {KvHBCIKey::Liste_MaximaleAnzahlEintraege, K::Number, 4, kOptional,
     "HKSAL without maximum number of entries"},
    {KvHBCIKey::Liste_Aufsetzpunkt, K::Alphanumeric, 35, kOptional,
     "HKSAL without continuation reference"},
};

// Currency and all-accounts flag take turns in the second position. Version 4 is account (KTO),
// currency, from, to, maximum, continuation; version 5 is account (KTV), flag, from, to, maximum,
// continuation. The segment's trim rule `{2}` keeps the first two, so a version 5 request without
// dates or limits ends after the flag.
constexpr E kHKKAZElements[] = {
    {KvHBCIKey::Auftrag_KontoverbindungKTO_Dict, K::Group, 0, kRequired, "HKKAZ without account",
     &kKontoverbindungKTO, 0, 4},
    {KvHBCIKey::Auftrag_KontoverbindungKTV_Dict, K::Group, 0, kRequired, "HKKAZ without account",
     &kKontoverbindungKTV, 5},
    {KvHBCIKey::Liste_Kontowaehrung, K::Code, 3, kOptional, "HKKAZ without currency", nullptr, 0,
     4},
    {KvHBCIKey::Liste_AlleKonten, K::YesNo, 1, kRequired, "HKKAZ without all accounts flag",
     nullptr, 5},
    {KvHBCIKey::Liste_VonDatum, K::Date, 8, kOptional, "HKKAZ without from date"},
    {KvHBCIKey::Liste_BisDatum, K::Date, 8, kOptional, "HKKAZ without to date"},
    {KvHBCIKey::Liste_MaximaleAnzahlEintraege, K::Number, 4, kOptional,
     "HKKAZ without maximum number of entries"},
    {KvHBCIKey::Liste_Aufsetzpunkt, K::Alphanumeric, 35, kOptional,
     "HKKAZ without continuation reference"},
};

// --- national transfers and standing orders ---

// The parts of a declaration shared by several families, joined into one element list.
template <std::size_t... N>
constexpr auto joined(const std::array<E, N>&... parts) {
  // The size is the sum of the sizes of the parts, worked out at compile time. The array is
  // initialised with `{}` because the copying below happens in a constant expression on top of
  // these default rows.
  std::array<E, (N + ...)> out{};
  // Offset of the next free row. The fold over the comma operator runs the parts from left to
  // right, copying each to `at` and then moving on by its length, so wire order is argument order.
  // For `joined(transferAccounts(4), kTransferBody)` the accounts fill rows 0 to 3 and the body
  // rows 4 to 9.
  std::size_t at = 0;
  ((std::copy(parts.begin(), parts.end(), out.begin() + at), at += N), ...);
  // Returned by value, while a segment row holds just a span of its elements. The result therefore
  // has to be stored in a namespace-scope constant, as the callers below do; a temporary passed
  // straight into a row would leave the span dangling.
  return out;
}

// Ordering and recipient account: without sub-account feature before version `ktvFrom`, with it
// from there on.
constexpr std::array<E, 4> transferAccounts(quint16 ktvFrom) {
  // Four rows of which two apply to a version. With `ktvFrom` 4 the KTO rows run through version 3
  // and the KTV rows start at 4. `ktvFrom` has to be at least 2: with 1, the last version would be
  // 0, which means "no upper limit" and would give version 1 both forms. The cast is needed since
  // the subtraction yields an int and braces do not allow narrowing.
  return {{
      {KvHBCIKey::Ueberweisung_AuftraggeberKTO_Dict, K::Group, 0, kRequired,
       "Transfer without ordering account", &kKontoverbindungKTO, 0,
       static_cast<quint16>(ktvFrom - 1)},
      {KvHBCIKey::Ueberweisung_AuftraggeberKTV_Dict, K::Group, 0, kRequired,
       "Transfer without ordering account", &kKontoverbindungKTV, ktvFrom},
      {KvHBCIKey::Ueberweisung_EmpfaengerKTO_Dict, K::Group, 0, kRequired,
       "Transfer without recipient account", &kKontoverbindungKTO, 0,
       static_cast<quint16>(ktvFrom - 1)},
      {KvHBCIKey::Ueberweisung_EmpfaengerKTV_Dict, K::Group, 0, kRequired,
       "Transfer without recipient account", &kKontoverbindungKTV, ktvFrom},
  }};
}

// Both accounts always with sub-account feature.
constexpr std::array<E, 2> kTransferAccountsKTV{{
    {KvHBCIKey::Ueberweisung_AuftraggeberKTV_Dict, K::Group, 0, kRequired,
     "Transfer without ordering account", &kKontoverbindungKTV},
    {KvHBCIKey::Ueberweisung_EmpfaengerKTV_Dict, K::Group, 0, kRequired,
     "Transfer without recipient account", &kKontoverbindungKTV},
}};

// The six elements after the accounts.
constexpr std::array<E, 6> kTransferBody{{
    {KvHBCIKey::Ueberweisung_NameEmpfaenger1, K::Alphanumeric, 27, kRequired,
     "Transfer without recipient name"},
    {KvHBCIKey::Ueberweisung_NameEmpfaenger2, K::Alphanumeric, 27, kOptional,
     "Transfer without second recipient name"},
    {KvHBCIKey::Ueberweisung_Betrag_Dict, K::Group, 0, kRequired, "Transfer without amount",
     &kBetrag},
    {KvHBCIKey::Ueberweisung_Textschluessel, K::Digits, 2, kRequired, "Transfer without text key"},
    {KvHBCIKey::Ueberweisung_Textschluesselergaenzung, K::Digits, 3, kOptional,
     "Transfer without text key extension"},
    {KvHBCIKey::Ueberweisung_Verwendungszweck_Dict, K::Group, 0, kOptional,
     "Transfer without purpose", &kVerwendungszweck},
}};

// Has no version range, so it belongs to all declared versions of the families that use it. HKDAE,
// which has the date in part of its versions, spells out a row of its own with a range.
constexpr E kAusfuehrungsdatum{KvHBCIKey::Auftrag_Ausfuehrungsdatum, K::Date, 8, kOptional,
                               "Order without execution date"};
// Names an order the bank already holds. Besides the changes and deletions it is also used in two
// list requests, HKDAB and HKCDB, where it is optional as well.
constexpr E kAuftragsidentifikation{KvHBCIKey::Auftrag_Auftragsidentifikation, K::Alphanumeric, 35,
                                    kOptional, "Order without order identification"};
// Required, since an order without its details would be an ordinary transfer. The SEPA families
// HKCDN and HKCDL use the same key but a row of their own in which the group is optional.
constexpr E kDauerauftragsdetails{KvHBCIKey::Dauerauftrag_Details_Dict,
                                  K::Group,
                                  0,
                                  kRequired,
                                  "Standing order without details",
                                  &kDauerauftragdetails};

// Ten rows, eight per version: two accounts and the six body elements. HKUEB is declared for
// versions 3 to 5, so version 3 uses the KTO accounts and 4 and 5 the KTV ones.
constexpr auto kHKUEBElements = joined(transferAccounts(4), kTransferBody);
// No version switch for the accounts: both HKUMB versions, 1 and 2, use the form with sub-account,
// so all eight rows apply to each.
constexpr auto kHKUMBElements = joined(kTransferAccountsKTV, kTransferBody);
// Date and order identification have last version 4. Versions 2 to 4 thus have eleven elements,
// and version 5 has nine with the details directly after the purpose. The details row is shared
// because it applies to all versions.
constexpr auto kHKDAEElements =
    joined(transferAccounts(4), kTransferBody,
           std::array<E, 3>{{{KvHBCIKey::Auftrag_Ausfuehrungsdatum, K::Date, 8, kOptional,
                              "Order without execution date", nullptr, 0, 4},
                             {KvHBCIKey::Auftrag_Auftragsidentifikation, K::Alphanumeric, 35,
                              kOptional, "Order without order identification", nullptr, 0, 4},
                             kDauerauftragsdetails}});
// Like HKDAE, but date and identification stay in version 5 too, so the shared rows without ranges
// fit and each version has eleven elements.
constexpr auto kHKDANElements =
    joined(transferAccounts(4), kTransferBody,
           std::array<E, 3>{{kAusfuehrungsdatum, kAuftragsidentifikation, kDauerauftragsdetails}});
// The same elements as HKDAN with the accounts changing one version earlier: HKDAL is declared for
// versions 1 to 4 and uses KTV accounts from version 3.
constexpr auto kHKDALElements =
    joined(transferAccounts(3), kTransferBody,
           std::array<E, 3>{{kAusfuehrungsdatum, kAuftragsidentifikation, kDauerauftragsdetails}});
// A scheduled transfer is the plain transfer plus an execution date, nine elements per version.
// The shared date row is optional, so a missing date has to be caught where the order is filled
// in, not by this table.
constexpr auto kHKTUEElements =
    joined(transferAccounts(3), kTransferBody, std::array<E, 1>{{kAusfuehrungsdatum}});
// The change of a scheduled transfer adds the identification of the order to be changed after the
// date, ten elements per version.
constexpr auto kHKTUAElements =
    joined(transferAccounts(3), kTransferBody,
           std::array<E, 2>{{kAusfuehrungsdatum, kAuftragsidentifikation}});
// The same layout as the change, but the KTV accounts start at version 2. That leaves the KTO form
// to version 1 of HKTUL alone.
constexpr auto kHKTULElements =
    joined(transferAccounts(2), kTransferBody,
           std::array<E, 2>{{kAusfuehrungsdatum, kAuftragsidentifikation}});

// --- list requests ---

constexpr E kListeMaximaleAnzahlEintraege{KvHBCIKey::Liste_MaximaleAnzahlEintraege, K::Number, 4,
                                          kOptional, "List request without maximum entries"};
// The mark from which the bank continues a list that did not fit into one answer. It comes last in
// the lists that use it, so on a first request it is empty and falls to the trim rule of the
// segment.
constexpr E kListeAufsetzpunkt{KvHBCIKey::Liste_Aufsetzpunkt, K::Alphanumeric, 35, kOptional,
                               "List request without continuation reference"};
// Date rows without a version range, shared by HKTUB, DKKKU and HKCSB. HKKAZ has rows of its own
// because its reasons name the segment.
constexpr E kListeVonDatum{KvHBCIKey::Liste_VonDatum, K::Date, 8, kOptional,
                           "List request without from date"};
constexpr E kListeBisDatum{KvHBCIKey::Liste_BisDatum, K::Date, 8, kOptional,
                           "List request without to date"};

// KTO through version 2 and KTV from 3, so one account applies to each version. Trim `{1}` keeps
// the account. A request that sets just the continuation still needs the two empty positions
// before it: "account+++mark".
constexpr E kHKDABElements[] = {
    {KvHBCIKey::Auftrag_KontoverbindungKTO_Dict, K::Group, 0, kRequired, "HKDAB without account",
     &kKontoverbindungKTO, 0, 2},
    {KvHBCIKey::Auftrag_KontoverbindungKTV_Dict, K::Group, 0, kRequired, "HKDAB without account",
     &kKontoverbindungKTV, 3},
    kAuftragsidentifikation,
    kListeMaximaleAnzahlEintraege,
    kListeAufsetzpunkt,
};

// The KTO account belongs to version 1 alone. Compared with HKDAB, a period of two dates takes the
// place of the order identification; with no limits given, trim `{1}` leaves the account by
// itself.
constexpr E kHKTUBElements[] = {
    {KvHBCIKey::Auftrag_KontoverbindungKTO_Dict, K::Group, 0, kRequired, "HKTUB without account",
     &kKontoverbindungKTO, 0, 1},
    {KvHBCIKey::Auftrag_KontoverbindungKTV_Dict, K::Group, 0, kRequired, "HKTUB without account",
     &kKontoverbindungKTV, 2},
    kListeVonDatum,
    kListeBisDatum,
    kListeMaximaleAnzahlEintraege,
    kListeAufsetzpunkt,
};

// --- credit cards ---

constexpr E kDKKKSElements[] = {
    {KvHBCIKey::Auftrag_KontoverbindungKTV_Dict, K::Group, 0, kRequired, "DKKKS without account",
     &kKontoverbindungKTV},
    {KvHBCIKey::DKKKU_Kreditkartennummer, K::Identifier, 30, kRequired,
     "DKKKS without card number"},
};

// Version 1 has eight elements and version 2 seven, because the customer number ends with version
// 1 and the dates move up by one place. The segment's trim rule is `{0}`, so nothing is held by
// count; account and card number remain because they are required and filled.
constexpr E kDKKKUElements[] = {
    {KvHBCIKey::Auftrag_KontoverbindungKTV_Dict, K::Group, 0, kRequired, "DKKKU without account",
     &kKontoverbindungKTV},
    {KvHBCIKey::DKKKU_Kreditkartennummer, K::Identifier, 30, kRequired,
     "DKKKU without card number"},
    {KvHBCIKey::DKKKU_Kreditkartenkontonummer, K::Identifier, 30, kOptional,
     "DKKKU without card account number"},
    {KvHBCIKey::DKKKU_Kundennummer, K::Identifier, 30, kOptional, "DKKKU without customer number",
     nullptr, 0, 1},
    kListeVonDatum,
    kListeBisDatum,
    kListeMaximaleAnzahlEintraege,
    kListeAufsetzpunkt,
};

// --- SEPA account connections and orders ---

// Versions 2-3 may name accounts; this client names none and only ever continues a list.
constexpr E kHKSPAElements[] = {
    {KvHBCIKey::HKSPA_Kontoverbindung_Dict, K::Group, 0, kOptional, "HKSPA without account",
     &kKontoverbindungKTI, 2},
    {KvHBCIKey::Liste_MaximaleAnzahlEintraege, K::Number, 4, kOptional,
     "HKSPA without maximum entries", nullptr, 2},
    {KvHBCIKey::Liste_Aufsetzpunkt, K::Alphanumeric, 35, kOptional,
     "HKSPA without continuation reference", nullptr, 2},
};

// One row for the ordering account of all SEPA orders and of the lists HKCSB and HKCDB, so these
// requests store the account under one key.
constexpr E kSepaKontoverbindung{KvHBCIKey::SEPA_KontoverbindungKTI_Dict,
                                 K::Group,
                                 0,
                                 kRequired,
                                 "SEPA order without account",
                                 &kKontoverbindungKTI};
// The start common to the SEPA orders. The document is declared as a binary without a limit: its
// length is sent ahead, so separators and apostrophes inside the document need no escaping. The
// descriptor tells which format the document has.
constexpr std::array<E, 3> kSepaOrder{{
    kSepaKontoverbindung,
    {KvHBCIKey::SEPA_Descriptor, K::Alphanumeric, 256, kOptional, "SEPA order without descriptor"},
    {KvHBCIKey::SEPA_PainMessage, K::Binary, 0, kOptional, "SEPA order without document"},
}};

// The three common elements with nothing added. The rows of HKCCS, HKCSE and HKCUM in `kSegments`
// all use this list, so the requests differ in their code and a change here affects all three.
constexpr auto kHKCCSElements = kSepaOrder;
// Used by HKCSA and HKCSL alike: changing and deleting a scheduled SEPA transfer both name the
// order after the document.
constexpr auto kHKCSAElements = joined(kSepaOrder, std::array<E, 1>{{kAuftragsidentifikation}});
// The details follow the document directly, since a new order has no identification yet. They are
// required here, as in the national HKDAE.
constexpr auto kHKCDEElements = joined(kSepaOrder, std::array<E, 1>{{kDauerauftragsdetails}});
// Six elements, the last three optional. The details need a row of their own because the shared
// one is required. With the segment's trim rule `{1}`, a request without date, identification and
// details ends after the last element given.
constexpr auto kHKCDNElements = joined(
    kSepaOrder, std::array<E, 3>{{kAusfuehrungsdatum,
                                  kAuftragsidentifikation,
                                  {KvHBCIKey::Dauerauftrag_Details_Dict, K::Group, 0, kOptional,
                                   "Standing order without details", &kDauerauftragdetails}}});
// A copy of the HKCDN list. Deleting takes the same six elements as changing; if one of the two
// has to differ later, split them here and not in the shared rows.
constexpr auto kHKCDLElements = kHKCDNElements;

// One text of up to 256 characters and not a repeated element, so it takes a single position in
// the two lists that follow.
constexpr E kSepaPainMessages{KvHBCIKey::SEPA_UnterstuetztePainMessages, K::Alphanumeric, 256,
                              kOptional, "SEPA list without formats"};
// Six elements with the account as the only required one. Trim `{1}` lets a request without
// formats, period and limits shrink to the account.
constexpr E kHKCSBElements[] = {
    kSepaKontoverbindung,          kSepaPainMessages,  kListeVonDatum, kListeBisDatum,
    kListeMaximaleAnzahlEintraege, kListeAufsetzpunkt,
};
// Five elements: an optional order identification where HKCSB has its two dates, because standing
// orders are asked for by order and not by period.
constexpr E kHKCDBElements[] = {
    kSepaKontoverbindung,          kSepaPainMessages,  kAuftragsidentifikation,
    kListeMaximaleAnzahlEintraege, kListeAufsetzpunkt,
};

// --- TAN ---

// Any version outside 1-5 writes the TAN process alone.
constexpr E kHKTANElements[] = {
    {KvHBCIKey::HKTAN_TANProzess, K::Code, 1, kRequired, "HKTAN without TAN process"},
    {KvHBCIKey::HKTAN_Segmentkennung, K::Alphanumeric, 6, kOptional, "HKTAN without segment code",
     nullptr, 5, 5},
    {KvHBCIKey::HKTAN_KontoverbindungAuftraggeber_Dict, K::Group, 0, kOptional,
     "HKTAN without ordering account", &kKontoverbindungKTI, 5, 5},
    {KvHBCIKey::HKTAN_AuftragsHashwert, K::Binary, 256, kOptional, "HKTAN without order hash",
     nullptr, 1, 5},
    {KvHBCIKey::HKTAN_Auftragsreferenz, K::Alphanumeric, 35, kOptional,
     "HKTAN without order reference", nullptr, 1, 5},
    {KvHBCIKey::HKTAN_TANListennummer, K::Alphanumeric, 20, kOptional,
     "HKTAN without TAN list number", nullptr, 1, 5},
    {KvHBCIKey::HKTAN_WeitereTANFolgt, K::YesNo, 1, kOptional, "HKTAN without further TAN flag",
     nullptr, 1, 5},
    {KvHBCIKey::HKTAN_AuftragStornieren, K::YesNo, 1, kOptional, "HKTAN without cancel flag",
     nullptr, 2, 5},
    {KvHBCIKey::HKTAN_SMSAbbuchungskonto_Dict, K::Group, 0, kOptional,
     "HKTAN without SMS charge account", &kKontoverbindungKTI, 4, 5},
    {KvHBCIKey::HKTAN_ChallengeKlasse, K::Number, 2, kOptional, "HKTAN without challenge class",
     nullptr, 2, 5},
    {KvHBCIKey::HKTAN_ParameterChallengeKlasse_Dict, K::Group, 0, kOptional,
     "HKTAN without challenge class parameters", &kParameterChallengeKlasse, 2, 5},
    {KvHBCIKey::HKTAN_BezeichnungDesTANMediums, K::Alphanumeric, 32, kOptional,
     "HKTAN without TAN medium name", nullptr, 3, 5},
};

// --- job parameters of the bank parameter data ---

// The head of every job's parameters: the maximum number of orders, the minimum number of
// signatures and, from version `securityFrom` of a family on, the security class.
constexpr std::array<E, 3> jobParameterHead(quint16 securityFrom) {
  // Writes `securityFrom` into the class row as its first version. With 4, version 3 of a segment
  // has two head elements and version 4 has three; with 0 the class is there in all versions. A
  // wrong value shifts everything after the head by one position, so the class would be read from
  // the job's own parameters or the other way round.
  return {{
      {KvHBCIKey::StdParameterMaxAnzahlAuftraege, K::Number, 3, kRequired,
       "parseStdParameterMaxJobMinSigAndSecurityLevel can't parse max jobs"},
      {KvHBCIKey::StdParameterMinAnzahlSignaturen, K::Number, 1, kRequired,
       "parseStdParameterMaxJobMinSigAndSecurityLevel can't parse min num of signatures"},
      {KvHBCIKey::StdParameterSicherheitsklasse, K::Number, 1, kRequired,
       "parseStdParameterMaxJobMinSigAndSecurityLevel can't parse security level", nullptr,
       securityFrom},
  }};
}

// A job's own parameters follow the head as one group, read into the segment's dictionary. The
// group's element takes the reason of its first element, which is what a missing group fails on.
constexpr E parameterGroup(const KvHBCIGroupDeclaration& group) {
  // The groups passed here all set `intoContainer`, so their keys go straight into the segment's
  // dictionary and "Parameter" does not hold a dictionary of its own. Jobs whose group is optional
  // or kept under its own key, such as HICUMS and HIKAZS, build their row by hand instead.
  return {"Parameter", K::Group, 0, kRequired, group.elements.front().failText, &group};
}

constexpr E kHITUBSParameterElements[] = {
    {KvHBCIKey::HITUBS_ZeitraumMoeglich, K::YesNo, 1, kRequired,
     "parseHITUBSSegment can't parse Zeitraum Möglich"},
};
// The `true` after the trim rule is `intoContainer`: the flag lands beside the number of orders
// and signatures in the segment's dictionary. Leaving it out would put it one dictionary deeper,
// where code looking in the segment would not find it.
constexpr KvHBCIGroupDeclaration kHITUBSParameter{
    "ParameterBestandTerminierterUeberweisungen", kHITUBSParameterElements, {}, true};

// The order of the two flags matters, as both are a bare "J" or "N" and a swap would read without
// an error: "J:N" means a number of entries may be given, a period may not.
constexpr E kHICSBSParameterElements[] = {
    {KvHBCIKey::HICSBS_EingabeAnzahlEintraegeErlaubt, K::YesNo, 1, kRequired,
     "parseHICSBSSegment can't parse \"Eingabe Anzahl Eintraege Erlaubt\""},
    {KvHBCIKey::HICSBS_ZeitraumMoeglich, K::YesNo, 1, kRequired,
     "parseHICSBSSegment can't parse \"Zeitraum Moeglich\""},
};
constexpr KvHBCIGroupDeclaration kHICSBSParameter{
    "ParameterBestandTerminierterSEPAUeberweisungen", kHICSBSParameterElements, {}, true};

// A single flag. The scheduled transfers above have a second one for the period, which matches
// HKCDB having no dates.
constexpr E kHICDBSParameterElements[] = {
    {KvHBCIKey::HICDBS_EingabeAnzahlEintraegeErlaubt, K::YesNo, 1, kRequired,
     "parseHICDBSSegment can't parse \"Eingabe Anzahl Eintraege Erlaubt\""},
};
constexpr KvHBCIGroupDeclaration kHICDBSParameter{
    "ParameterBestandSEPADauerauftraege", kHICDBSParameterElements, {}, true};

// Whether a deletion must send the order data again. It is the whole group, so a segment without
// it fails with this reason.
constexpr E kHICSLSParameterElements[] = {
    {KvHBCIKey::HICSLS_SendenDerAuftragsdatenErforderlich, K::YesNo, 1, kRequired,
     "parseHICSLSSegment can't parse SendenDerAuftragsdatenErforderlich"},
};
constexpr KvHBCIGroupDeclaration kHICSLSParameter{
    "ParameterTerminierteSEPAUeberweisungLoeschen", kHICSLSParameterElements, {}, true};

// Lead times in days, read as numbers of at most four digits. The table checks that both are
// there, not that the minimum is below the maximum.
constexpr E kHICSESParameterElements[] = {
    {KvHBCIKey::HICSES_MinimaleVorlaufzeit, K::Number, 4, kRequired,
     "parseHICSESSegment can't parse Minimale Vorlaufzeit"},
    {KvHBCIKey::HICSES_MaximaleVorlaufzeit, K::Number, 4, kRequired,
     "parseHICSESSegment can't parse Maximale Vorlaufzeit"},
};
constexpr KvHBCIGroupDeclaration kHICSESParameter{
    "ParameterTerminierteSEPAUeberweisungEinreichen", kHICSESParameterElements, {}, true};

// The same two positions as for submitting, but with keys and reasons of their own, so the limits
// for changing an order are not mistaken for those for submitting one.
constexpr E kHICSASParameterElements[] = {
    {KvHBCIKey::HICSAS_MinimaleVorlaufzeit, K::Number, 4, kRequired,
     "parseHICSASSegment can't parse MinimaleVorlaufzeit"},
    {KvHBCIKey::HICSAS_MaximaleVorlaufzeit, K::Number, 4, kRequired,
     "parseHICSASSegment can't parse MaximaleVorlaufzeit"},
};
constexpr KvHBCIGroupDeclaration kHICSASParameter{
    "ParameterTerminierteSEPAUeberweisungAendern", kHICSASParameterElements, {}, true};

// The three rows share one reason, so an abort tells that HIDALS was at fault and not which of its
// elements.
constexpr E kHIDALSParameterElements[] = {
    {KvHBCIKey::HIDALS_MinTageVorlaufzeit, K::Number, 4, kRequired,
     "Error parsing HIDALS segment."},
    {KvHBCIKey::HIDALS_MaxTageVorlaufzeit, K::Number, 4, kRequired,
     "Error parsing HIDALS segment."},
    {KvHBCIKey::HIDALS_LoeschungTerminierbar, K::YesNo, 1, kRequired,
     "Error parsing HIDALS segment."},
};
constexpr KvHBCIGroupDeclaration kHIDALSParameter{
    "ParameterDauerauftragLoeschen", kHIDALSParameterElements, {}, true};

// HIDALS plus a fourth flag at the end, again with one reason for all. "1:365:J:N" gives the lead
// times 1 and 365, deletion can be scheduled, and the order data need not be sent.
constexpr E kHICDLSParameterElements[] = {
    {KvHBCIKey::HICDLS_MinTageVorlaufzeit, K::Number, 4, kRequired,
     "Error parsing HICDLS segment."},
    {KvHBCIKey::HICDLS_MaxTageVorlaufzeit, K::Number, 4, kRequired,
     "Error parsing HICDLS segment."},
    {KvHBCIKey::HICDLS_LoeschungTerminierbar, K::YesNo, 1, kRequired,
     "Error parsing HICDLS segment."},
    {KvHBCIKey::HICDLS_SendenAuftragsdatenErforderlich, K::YesNo, 1, kRequired,
     "Error parsing HICDLS segment."},
};
constexpr KvHBCIGroupDeclaration kHICDLSParameter{
    "ParameterSEPADauerauftragLoeschen", kHICDLSParameterElements, {}, true};

// Scheduled transfers and their changes: lead times, purpose lines and the text keys allowed.
#define KV_SCHEDULED_TRANSFER_PARAMETERS(CODE, MIN_LEAD, MAX_LEAD, LINES, TEXT_KEYS)           \
  constexpr E k##CODE##ParameterElements[] = {                                                 \
      {MIN_LEAD, K::Number, 4, kRequired,                                                      \
       "parse" #CODE "Segment can't parse Minimale Vorlaufzeit"},                              \
      {MAX_LEAD, K::Number, 4, kRequired,                                                      \
       "parse" #CODE "Segment can't parse Maximale Vorlaufzeit"},                              \
      {LINES, K::Number, 2, kRequired,                                                         \
       "parse" #CODE "Segment can't parse Maximale Anzahl Verwendungszweckzeilen"},            \
      {TEXT_KEYS, K::Digits, 2, kOptional, "parse" #CODE "Segment can't parse Textschluessel", \
       nullptr, 0, 0, 0, 99, 0, nullptr, true},                                                \
  };                                                                                           \
  constexpr KvHBCIGroupDeclaration k##CODE##Parameter{                                         \
      #CODE "Parameter", k##CODE##ParameterElements, {3}, true};
// Each use defines two constants, here `kHITUESParameterElements` and `kHITUESParameter`, and puts
// the code into the reasons. "1:365:14:04:05" reads as lead times 1 and 365, 14 purpose lines and
// the text keys "04" and "05". The text keys repeat up to 99 times to the end of the group and
// step over empty repeats, so they have to stay last. Trim `{3}` keeps the three numbers.
KV_SCHEDULED_TRANSFER_PARAMETERS(HITUES, KvHBCIKey::HITUES_MinimaleVorlaufzeit,
                                 KvHBCIKey::HITUES_MaximaleVorlaufzeit,
                                 KvHBCIKey::HITUES_Verwendungszweckzeilen,
                                 KvHBCIKey::HITUES_ZulaessigeTextschluesselArray)
KV_SCHEDULED_TRANSFER_PARAMETERS(HITUAS, KvHBCIKey::HITUAS_MinimaleVorlaufzeit,
                                 KvHBCIKey::HITUAS_MaximaleVorlaufzeit,
                                 KvHBCIKey::HITUAS_Verwendungszweckzeilen,
                                 KvHBCIKey::HITUAS_ZulaessigeTextschluesselArray)
#undef KV_SCHEDULED_TRANSFER_PARAMETERS

// Standing-order changes: what may be changed, the lead times and the periods and days allowed
// (each a run of two-digit numbers, the week days of one-digit ones).
constexpr E kHIDANSParameterElements[] = {
    {KvHBCIKey::HIDANS_AnzahlTerminierterAenderungen, K::Number, 1, kRequired,
     "parseHIDANSSegment can't parse \"Anzahl terminierter Änderungen\""},
    {KvHBCIKey::HIDANS_MinimaleVorlaufzeit, K::Number, 4, kRequired,
     "parseHIDANSSegment can't parse \"Minimale Vorlaufzeit\""},
    {KvHBCIKey::HIDANS_MaximaleVorlaufzeit, K::Number, 4, kRequired,
     "parseHIDANSSegment can't parse \"Maximale Vorlaufzeit\""},
    {KvHBCIKey::HIDANS_KontoverbindungEmpfaengerAenderbar, K::YesNo, 1, kRequired,
     "parseHIDANSSegment can't parse \"Kontoverbindung Empfänger änderbar\""},
    {KvHBCIKey::HIDANS_EmpfaengerNameAenderbar, K::YesNo, 1, kRequired,
     "parseHIDANSSegment can't parse \"Empfängername änderbar\""},
    {KvHBCIKey::HIDANS_BetragAenderbar, K::YesNo, 1, kRequired,
     "parseHIDANSSegment can't parse \"Betrag änderbar\""},
    {KvHBCIKey::HIDANS_TextschluesselUndErgaenzungAenderbar, K::YesNo, 1, kRequired,
     "parseHIDANSSegment can't parse \"Textschlüssel und -ergänzung änderbar\""},
    {KvHBCIKey::HIDANS_VerwendungszweckAenderbar, K::YesNo, 1, kRequired,
     "parseHIDANSSegment can't parse \"Verwendungszweck änderbar\""},
    {KvHBCIKey::HIDANS_ErstesAusfuehrungsDatumAenderbar, K::YesNo, 1, kRequired,
     "parseHIDANSSegment can't parse \"Erstes Ausführungsdatum änderbar\""},
    {KvHBCIKey::HIDANS_ZeiteinheitAenderbar, K::YesNo, 1, kRequired,
     "parseHIDANSSegment can't parse \"Zeiteinheit änderbar\""},
    {KvHBCIKey::HIDANS_TurnusAenderbar, K::YesNo, 1, kRequired,
     "parseHIDANSSegment can't parse \"Turnus änderbar\""},
    {KvHBCIKey::HIDANS_AusfuehrungstagAenderbar, K::YesNo, 1, kRequired,
     "parseHIDANSSegment can't parse \"Ausführungstag änderbar\""},
    {KvHBCIKey::HIDANS_LetztesAusfuehrungsdatumAenderbar, K::YesNo, 1, kRequired,
     "parseHIDANSSegment can't parse \"Letztes Ausführungsdatum änderbar\""},
    {KvHBCIKey::HIDANS_MaxAnzahlVerwendungszweckzeilen, K::Number, 2, kRequired,
     "parseHIDANSSegment can't parse \"Maximale Anzahl Verwendungszweckzeilen\""},
    {KvHBCIKey::HIDANS_TurnusInMonaten, K::Digits, 24, kRequired,
     "parseHIDANSSegment can't parse \"Turnus in Monaten\"", nullptr, 0, 0, 0, 0, 2},
    {KvHBCIKey::HIDANS_AusfuehrungstageProMonat, K::Digits, 62, kRequired,
     "parseHIDANSSegment can't parse \"Ausführungstage pro Monat\"", nullptr, 0, 0, 0, 0, 2},
    {KvHBCIKey::HIDANS_TurnusInWochen, K::Digits, 104, kOptional,
     "parseHIDANSSegment can't parse \"Turnus in Wochen\"", nullptr, 0, 0, 0, 0, 2},
    {KvHBCIKey::HIDANS_AusfuehrungstageProWoche, K::Digits, 7, kOptional,
     "parseHIDANSSegment can't parse \"Ausführungstage pro Woche\"", nullptr, 0, 0, 0, 0, 1},
    {KvHBCIKey::HIDANS_ZulaessigeTextschluesselArray, K::Digits, 2, kOptional,
     "parseHIDANSSegment can't parse Textschluessel", nullptr, 0, 0, 0, 99, 0, nullptr, true},
};
// Trim `{16}` equals the number of required elements; adding or removing a required row means
// changing it too. The last initialiser of the four run rows is `split`: "010306" becomes "01",
// "03", "06", and a run whose length does not divide evenly gives no pieces. The limits follow
// from it: 24 characters are 12 months, 62 are 31 days, 104 are 52 weeks and 7 single digits are
// the week days.
constexpr KvHBCIGroupDeclaration kHIDANSParameter{
    "HIDANSParameter", kHIDANSParameterElements, {16}, true};

// The SEPA counterpart of HIDANS without the three elements about text keys and purpose lines: no
// flag for changing the text key, no maximum of lines and no list of keys at the end. The
// positions after the amount flag therefore differ, and the two lists cannot share rows by index.
constexpr E kHICDNSParameterElements[] = {
    {KvHBCIKey::HICDNS_AnzahlTerminierterAenderungen, K::Number, 1, kRequired,
     "parseHICDNSSegment can't parse \"Anzahl terminierter Änderungen\""},
    {KvHBCIKey::HICDNS_MinimaleVorlaufzeit, K::Number, 4, kRequired,
     "parseHICDNSSegment can't parse \"Minimale Vorlaufzeit\""},
    {KvHBCIKey::HICDNS_MaximaleVorlaufzeit, K::Number, 4, kRequired,
     "parseHICDNSSegment can't parse \"Maximale Vorlaufzeit\""},
    {KvHBCIKey::HICDNS_KontoverbindungEmpfaengerAenderbar, K::YesNo, 1, kRequired,
     "parseHICDNSSegment can't parse \"Kontoverbindung Empfänger änderbar\""},
    {KvHBCIKey::HICDNS_EmpfaengerNameAenderbar, K::YesNo, 1, kRequired,
     "parseHICDNSSegment can't parse \"Empfängername änderbar\""},
    {KvHBCIKey::HICDNS_BetragAenderbar, K::YesNo, 1, kRequired,
     "parseHICDNSSegment can't parse \"Betrag änderbar\""},
    {KvHBCIKey::HICDNS_VerwendungszweckAenderbar, K::YesNo, 1, kRequired,
     "parseHICDNSSegment can't parse \"Verwendungszweck änderbar\""},
    {KvHBCIKey::HICDNS_ErstesAusfuehrungsDatumAenderbar, K::YesNo, 1, kRequired,
     "parseHICDNSSegment can't parse \"Erstes Ausführungsdatum änderbar\""},
    {KvHBCIKey::HICDNS_ZeiteinheitAenderbar, K::YesNo, 1, kRequired,
     "parseHICDNSSegment can't parse \"Zeiteinheit änderbar\""},
    {KvHBCIKey::HICDNS_TurnusAenderbar, K::YesNo, 1, kRequired,
     "parseHICDNSSegment can't parse \"Turnus änderbar\""},
    {KvHBCIKey::HICDNS_AusfuehrungstagAenderbar, K::YesNo, 1, kRequired,
     "parseHICDNSSegment can't parse \"Ausführungstag änderbar\""},
    {KvHBCIKey::HICDNS_LetztesAusfuehrungsdatumAenderbar, K::YesNo, 1, kRequired,
     "parseHICDNSSegment can't parse \"Letztes Ausführungsdatum änderbar\""},
    {KvHBCIKey::HICDNS_TurnusInMonaten, K::Digits, 24, kRequired,
     "parseHICDNSSegment can't parse \"Turnus in Monaten\"", nullptr, 0, 0, 0, 0, 2},
    {KvHBCIKey::HICDNS_AusfuehrungstageProMonat, K::Digits, 62, kRequired,
     "parseHICDNSSegment can't parse \"Ausführungstage pro Monat\"", nullptr, 0, 0, 0, 0, 2},
    {KvHBCIKey::HICDNS_TurnusInWochen, K::Digits, 104, kOptional,
     "parseHICDNSSegment can't parse \"Turnus in Wochen\"", nullptr, 0, 0, 0, 0, 2},
    {KvHBCIKey::HICDNS_AusfuehrungstageProWoche, K::Digits, 7, kOptional,
     "parseHICDNSSegment can't parse \"Ausführungstage pro Woche\"", nullptr, 0, 0, 0, 0, 1},
};
// Fourteen required elements, so trim `{14}`. The two weekly runs after them are the ones that may
// be dropped when empty.
constexpr KvHBCIGroupDeclaration kHICDNSParameter{
    "HICDNSParameter", kHICDNSParameterElements, {14}, true};

// SEPA account connections: what a request may ask, then the SEPA formats the bank takes, each
// version with one more element before them.
constexpr const char* kHISPASFail =
    "parseHISPASSegment can't parse Parameter SEPA-Kontoverbindung anfordern";
// First of the rows that the three versions of the parameter group are built from. They have no
// version ranges; the version decides which group is taken, not which row.
constexpr E kHISPASEinzelkontenabruf{KvHBCIKey::HISPAS_EinzelkontenabrufErlaubt, K::YesNo, 1,
                                     kRequired, kHISPASFail};
constexpr E kHISPASNationaleKontoverbindung{KvHBCIKey::HISPAS_NationaleKontoverbindungErlaubt,
                                            K::YesNo, 1, kRequired, kHISPASFail};
constexpr E kHISPASStrukturierterVerwendungszweck{
    KvHBCIKey::HISPAS_StrukturierterVerwendungszweckErlaubt, K::YesNo, 1, kRequired, kHISPASFail};
// Added in the second group, between the flag for structured purposes and the formats, and kept in
// the third.
constexpr E kHISPASEingabeAnzahlEintraege{KvHBCIKey::HISPAS_EingabeAnzahlEintraegeErlaubt, K::YesNo,
                                          1, kRequired, kHISPASFail};
// Added in the third group alone. It is a number between flags and texts, so reading a version 3
// answer with the version 2 group would take it for the first format.
constexpr E kHISPASReservierteStellen{KvHBCIKey::HISPAS_AnzahlReservierterVerwendungszweckstellen,
                                      K::Number, 2, kRequired, kHISPASFail};
// The final 99 is `maxCount`, which makes this a list running to the end of the group; it has to
// be the last row wherever it is used. Being required it yields an empty list when no format is
// sent, so the key exists either way. An empty format inside the list ends the parse.
constexpr E kHISPASFormate{KvHBCIKey::HISPAS_UnterstuetzteSEPADatenformateArray,
                           K::Alphanumeric,
                           256,
                           kRequired,
                           kHISPASFail,
                           nullptr,
                           0,
                           0,
                           0,
                           99};
// Three flags, then the formats: "J:N:N:" followed by the formats is a version 1 group.
constexpr E kHISPASParameter1Elements[] = {kHISPASEinzelkontenabruf,
                                           kHISPASNationaleKontoverbindung,
                                           kHISPASStrukturierterVerwendungszweck, kHISPASFormate};
// Four flags before the formats. Putting the new element ahead of the list is what forces separate
// groups or ranges, since nothing can follow an element that runs to the end.
constexpr E kHISPASParameter2Elements[] = {
    kHISPASEinzelkontenabruf, kHISPASNationaleKontoverbindung,
    kHISPASStrukturierterVerwendungszweck, kHISPASEingabeAnzahlEintraege, kHISPASFormate};
// Four flags and the number of reserved places, then the formats.
constexpr E kHISPASParameter3Elements[] = {kHISPASEinzelkontenabruf,
                                           kHISPASNationaleKontoverbindung,
                                           kHISPASStrukturierterVerwendungszweck,
                                           kHISPASEingabeAnzahlEintraege,
                                           kHISPASReservierteStellen,
                                           kHISPASFormate};
// All three groups write into the segment's dictionary under the same keys, so code asking for the
// formats does not need to know the version. The newer keys are simply absent for older versions.
constexpr KvHBCIGroupDeclaration kHISPASParameter1{
    "HISPASParameter1", kHISPASParameter1Elements, {}, true};
constexpr KvHBCIGroupDeclaration kHISPASParameter2{
    "HISPASParameter2", kHISPASParameter2Elements, {}, true};
constexpr KvHBCIGroupDeclaration kHISPASParameter3{
    "HISPASParameter3", kHISPASParameter3Elements, {}, true};
// Three head elements and three group rows, of which one applies to a version: the last two
// numbers of each row are its first and last version, so version 2 takes `Parameter2`. A new
// version needs a row here and a higher last version in `kSegments`; until then it is kept as an
// unknown segment.
constexpr auto kHISPASElements =
    joined(jobParameterHead(0),
           std::array<E, 3>{{
               {"Parameter1", K::Group, 0, kRequired, kHISPASFail, &kHISPASParameter1, 1, 1},
               {"Parameter2", K::Group, 0, kRequired, kHISPASFail, &kHISPASParameter2, 2, 2},
               {"Parameter3", K::Group, 0, kRequired, kHISPASFail, &kHISPASParameter3, 3, 3},
           }});

// Families without a parameter group of their own, the head alone.
constexpr auto kHITULSElements = jobParameterHead(3);
// HIDABS is declared for versions 1 to 5: 1 to 3 carry two numbers, 4 and 5 the security class as
// well.
constexpr auto kHIDABSElements = jobParameterHead(4);
// From here on, 0 as argument means that the class belongs to all versions of the family.
constexpr auto kHICCSSElements = jobParameterHead(0);
constexpr auto kHITABSElements = jobParameterHead(0);
// Version 2 reads "3+1+J" as orders, signatures and the period flag; version 3 expects the class
// before the flag, as in "3+1+1+J".
constexpr auto kHITUBSElements =
    joined(jobParameterHead(3), std::array<E, 1>{{parameterGroup(kHITUBSParameter)}});
constexpr auto kHICSBSElements =
    joined(jobParameterHead(0), std::array<E, 1>{{parameterGroup(kHICSBSParameter)}});
constexpr auto kHICDBSElements =
    joined(jobParameterHead(0), std::array<E, 1>{{parameterGroup(kHICDBSParameter)}});
constexpr auto kHICSLSElements =
    joined(jobParameterHead(0), std::array<E, 1>{{parameterGroup(kHICSLSParameter)}});
constexpr auto kHICSESElements =
    joined(jobParameterHead(0), std::array<E, 1>{{parameterGroup(kHICSESParameter)}});
constexpr auto kHICSASElements =
    joined(jobParameterHead(0), std::array<E, 1>{{parameterGroup(kHICSASParameter)}});
// The class comes with version 4 of HIDALS. In versions 1 to 3 the lead times follow directly
// after the signatures.
constexpr auto kHIDALSElements =
    joined(jobParameterHead(4), std::array<E, 1>{{parameterGroup(kHIDALSParameter)}});
constexpr auto kHICDLSElements =
    joined(jobParameterHead(0), std::array<E, 1>{{parameterGroup(kHICDLSParameter)}});
// Declared for versions 2 to 4, so the class is there in version 4 alone; the same holds for
// HITUAS below.
constexpr auto kHITUESElements =
    joined(jobParameterHead(4), std::array<E, 1>{{parameterGroup(kHITUESParameter)}});
constexpr auto kHITUASElements =
    joined(jobParameterHead(4), std::array<E, 1>{{parameterGroup(kHITUASParameter)}});
// HIDANS gets the class in version 5, the last one declared, one version later than the deletion
// in HIDALS.
constexpr auto kHIDANSElements =
    joined(jobParameterHead(5), std::array<E, 1>{{parameterGroup(kHIDANSParameter)}});
constexpr auto kHICDNSElements =
    joined(jobParameterHead(0), std::array<E, 1>{{parameterGroup(kHICDNSParameter)}});

// PIN/TAN: the job parameters' head, then, read loosely whatever separators the bank puts
// between them, the PIN and TAN lengths, the texts for the user and customer IDs and the pairs of
// job code (up to six characters) and whether it needs a TAN, to the segment's end.
constexpr E kPinTanJobElements[] = {
    {.key = KvHBCIKey::PINTANGeschaeftsvorfallkennung,
     .kind = K::Code,
     .maxLength = 6,
     .presence = kOptional,
     .failText = "PIN/TAN job code",
     .loose = true},
    {.key = KvHBCIKey::PINTAN_TANErforderlich,
     .kind = K::YesNo,
     .maxLength = 1,
     .presence = kOptional,
     .failText = "PIN/TAN TAN required",
     .loose = true},
};
// A dictionary per job, not merged into the segment: with `intoContainer` the pairs would share
// two keys and overwrite one another.
constexpr KvHBCIGroupDeclaration kPinTanJob{"PinTanGeschaeftsvorfall", kPinTanJobElements, {}};
// Turns "HKUEB:J:HKSAL:N" into a list of two dictionaries. A loose group repeats up to the
// segment's apostrophe, at most 255 times here, and being required it is kept even as an empty
// list. Code reading the jobs should expect entries that lack a key, since a loose element that is
// empty or unreadable is left out.
constexpr E kPinTanJobs{.key = KvHBCIKey::PINTANGeschaeftsvorfaelle_Array,
                        .kind = K::RepeatedGroup,
                        .presence = kRequired,
                        .failText = "PIN/TAN jobs",
                        .group = &kPinTanJob,
                        .maxCount = 255,
                        .loose = true};
// Builds a row whose failure does not end the parse: a value that is empty, not readable or longer
// than `maxLength` is read and left out of the dictionary. A PIN length sent with three characters
// is dropped that way. 0 as length means no limit and is used for the two texts.
constexpr E loosePinTan(const char* key, K kind, quint16 maxLength) {
  return {.key = key,
          .kind = kind,
          .maxLength = maxLength,
          .presence = kOptional,
          .failText = "PIN/TAN parameter",
          .loose = true};
}
// The head stays strict and is followed by the loose rows. The job list has to be last because it
// takes everything up to the apostrophe.
constexpr auto kHIPINSElements =
    joined(jobParameterHead(0),
           std::array<E, 6>{{
               loosePinTan(KvHBCIKey::PINTANMinPINLaenge, K::Number, 2),
               loosePinTan(KvHBCIKey::PINTANMaxPINLaenge, K::Number, 2),
               loosePinTan(KvHBCIKey::PINTANMaxTANLaenge, K::Number, 2),
               loosePinTan(KvHBCIKey::PINTANTextZurBelegungDerBenutzerkennung, K::Alphanumeric, 0),
               loosePinTan(KvHBCIKey::PINTANTextZurBelegungDerKundenID, K::Alphanumeric, 0),
               kPinTanJobs,
           }});
// Takes the first two rows of the head and leaves out the security class. The argument 0 makes no
// difference, since it affects just the third row. Unlike HIPINS there are no lengths and no
// texts; the jobs follow the signatures directly.
constexpr auto kDIPINSElements =
    joined(std::array<E, 2>{{jobParameterHead(0)[0], jobParameterHead(0)[1]}},
           std::array<E, 1>{{kPinTanJobs}});

// Two-step TAN procedures: the job parameters' head, then one group of the bank's rules for
// TANs (one-step allowed, several TAN jobs per message, the order hash procedure and, in version
// 1, the bank signature profile for HITAN) that ends with the procedures, to the segment's end.
// Each procedure follows whatever separator ends the one before, as do its elements; a version
// without elements (0) steps over one byte per procedure.
constexpr E tanProcedureText(const char* key, const char* what, quint16 firstVersion = 1,
                             quint16 lastVersion = 0) {
  // The first version defaults to 1 and not to 0 on purpose: HITANS is declared from version 0,
  // and a row starting at 0 would belong to that version as well, where a procedure has no
  // elements.
  return {.key = key,
          .kind = K::Alphanumeric,
          .maxLength = 99,
          .presence = kRequired,
          .failText = what,
          .firstVersion = firstVersion,
          .lastVersion = lastVersion};
}
// The same defaults for flags: from version 1, with no upper end. Flags that came or went later
// pass their range, for example 4, 4 for the SMS account in its yes/no form.
constexpr E tanProcedureYesNo(const char* key, const char* what, quint16 firstVersion = 1,
                              quint16 lastVersion = 0) {
  return {.key = key,
          .kind = K::YesNo,
          .maxLength = 1,
          .presence = kRequired,
          .failText = what,
          .firstVersion = firstVersion,
          .lastVersion = lastVersion};
}
// Shared by the two rows for the return value's length, which differ in their limit: three digits
// through version 4, four from version 5.
constexpr const char* kTanReturnLengthFail =
    "parseHITANSSegment could not find \"max length for return value in two step process\" "
    "definition";
// Procedures follow each other without a mark of their own, so the number of elements per version
// decides where the next one starts: eleven in version 1, twenty-two in version 5. One wrong range
// misreads all procedures after the first. Elements that changed their form have two rows side by
// side with ranges that do not overlap, such as the SMS account as a flag in version 4 and as a
// code under another key from version 5.
constexpr E kTanProcedureElements[] = {
    tanProcedureText(KvHBCIKey::TAN_SicherheitsfunktionKodiert,
                     "parseHITANSSegment could not find \"security function code\" definition"),
    tanProcedureText(KvHBCIKey::TAN_Prozess,
                     "parseHITANSSegment could not find \"TAN process\" definition"),
    tanProcedureText(KvHBCIKey::TAN_TechnischeIdentifikationTANVerfahren,
                     "parseHITANSSegment could not find \"tech ID TAN process\" definition"),
    {.key = KvHBCIKey::TAN_ZKATANVerfahren,
     .kind = K::Alphanumeric,
     .maxLength = 32,
     .presence = kOptional,
     .failText = "parseHITANSSegment could not find \"ZKA TAN procedure\" definition",
     .firstVersion = 4},
    {.key = KvHBCIKey::TAN_VersionZKATANVerfahren,
     .kind = K::Alphanumeric,
     .maxLength = 10,
     .presence = kOptional,
     .failText = "parseHITANSSegment could not find \"ZKA TAN procedure version\" definition",
     .firstVersion = 4},
    tanProcedureText(KvHBCIKey::TAN_NameDesZweiSchrittVerfahren,
                     "parseHITANSSegment could not find \"name of two step process\" definition"),
    {.key = KvHBCIKey::TAN_MaxLaengeDerTANEingabeInZweiSchritt,
     .kind = K::Number,
     .maxLength = 2,
     .presence = kRequired,
     .failText = "parseHITANSSegment could not find \"max length for TAN input value in two step "
                 "process\" definition",
     .firstVersion = 1},
    tanProcedureText(
        KvHBCIKey::TAN_ErlaubtesFormatImZweiSchrittVerfahren,
        "parseHITANSSegment could not find \"allowed format in two step process\" definition"),
    tanProcedureText(KvHBCIKey::TAN_TextZurBelegungDesRueckgabewertesImZweiSchrittVerfahren,
                     "parseHITANSSegment could not find \"text for return value in two step "
                     "process\" definition"),
    {.key = KvHBCIKey::TAN_MaxLaengeDesRueckgabewertZweiSchritt,
     .kind = K::Number,
     .maxLength = 3,
     .presence = kRequired,
     .failText = kTanReturnLengthFail,
     .firstVersion = 1,
     .lastVersion = 4},
    {.key = KvHBCIKey::TAN_MaxLaengeDesRueckgabewertZweiSchritt,
     .kind = K::Number,
     .maxLength = 4,
     .presence = kRequired,
     .failText = kTanReturnLengthFail,
     .firstVersion = 5},
    {.key = KvHBCIKey::TAN_AnzahlUnterstuetzterAktiverTANListen,
     .kind = K::Number,
     .maxLength = 1,
     .presence = kOptional,
     .failText = "parseHITANSSegment error parsing \"num of supported, active TAN lists\" "
                 "definition",
     .firstVersion = 1},
    tanProcedureYesNo(KvHBCIKey::TAN_MehrfachTANErlaubt,
                      "parseHITANSSegment error parsing \"multible TAN allowed\" definition"),
    tanProcedureYesNo(
        KvHBCIKey::TAN_ZeitversetztUndDialoguebergreifensErlaubt,
        "parseHITANSSegment error parsing \"TAN time delay / dialog crossing allowed\" definition",
        1, 1),
    tanProcedureText(KvHBCIKey::TAN_ZeitUndDialogbezug,
                     "parseHITANSSegment could not find \"TAN time and dialog mapping\" definition",
                     2),
    tanProcedureText(KvHBCIKey::TAN_TANListennummerErforderlich,
                     "parseHITANSSegment could not find \"TAN list number required\" definition",
                     2),
    tanProcedureYesNo(KvHBCIKey::TAN_AuftragsstornoErlaubt,
                      "parseHITANSSegment error parsing \"storno allowed\" definition", 2),
    tanProcedureYesNo(KvHBCIKey::TAN_SMSAbbuchungskontoErforderlich,
                      "parseHITANSSegment error parsing \"sms account needed\" definition", 4, 4),
    tanProcedureText(
        KvHBCIKey::TAN_SMSAbbuchungskontoErforderlichV5,
        "parseHITANSSegment could not find \"sms account needed version 5\" definition", 5),
    tanProcedureText(KvHBCIKey::TAN_AuftraggeberkontoErforderlich,
                     "parseHITANSSegment could not find \"payee account needed\" definition", 5),
    tanProcedureYesNo(KvHBCIKey::TAN_ChallengeKlasseErforderlich,
                      "parseHITANSSegment error parsing \"challange class needed\" definition", 2),
    tanProcedureYesNo(KvHBCIKey::TAN_ChallengeBetragErforderlich,
                      "parseHITANSSegment error parsing \"challange amount needed\" definition", 2,
                      4),
    tanProcedureYesNo(KvHBCIKey::TAN_ChallengeStrukturiert,
                      "parseHITANSSegment error parsing \"challange structured\" definition", 4),
    tanProcedureText(KvHBCIKey::TAN_Initialisierungsmodus,
                     "parseHITANSSegment could not find \"init modus\" definition", 3),
    tanProcedureText(
        KvHBCIKey::TAN_BezeichnungDesTANMediumsErforderlich,
        "parseHITANSSegment could not find \"name for TAN medium required\" definition", 3),
    // Sent empty ("::") when another procedure follows; after a "+" the procedure has ended.
    {.key = KvHBCIKey::TAN_AnzahlUnterstuetzterAktiverTANMedien,
     .kind = K::Number,
     .maxLength = 1,
     .presence = kOptional,
     .failText = "parseHITANSSegment error parsing \"num of supported active tan medias\" "
                 "definition",
     .firstVersion = 3,
     .colonOnly = true},
};
// One dictionary per procedure, collected in a list by the last row of the rules below. Its
// elements are not loose themselves, so a missing required one ends the parse.
constexpr KvHBCIGroupDeclaration kTanProcedure{
    "VerfahrensparameterZweiSchrittVerfahren", kTanProcedureElements, {}};
// The rules come once and the procedures follow in the same group. From version 2 on, three rules
// precede the list; version 1 has the signature profile as a fourth. The list is required and
// loose and takes the rest of the segment, so no row may be added after it.
constexpr E kTanRuleElements[] = {
    {.key = KvHBCIKey::TAN_EinschrittverfahrenErlaubt,
     .kind = K::YesNo,
     .maxLength = 1,
     .presence = kRequired,
     .failText = "parseHITANSSegment could not find \"one step operation allowed\" definition"},
    {.key = KvHBCIKey::TAN_MehrAlsEinTANPflichtigerAuftragProNachrichtErlaubt,
     .kind = K::YesNo,
     .maxLength = 1,
     .presence = kRequired,
     .failText = "parseHITANSSegment could not find \"more than one TAN job per message "
                 "allowed\" definition"},
    {.key = KvHBCIKey::TAN_AuftragsHashwertverfahren,
     .kind = K::Code,
     .maxLength = 1,
     .presence = kRequired,
     .failText = "parseHITANSSegment could not find \"job hash operation\" definition"},
    {.key = KvHBCIKey::TAN_SicherheitsprofilBankenSignaturBeiHITAN,
     .kind = K::Alphanumeric,
     .maxLength = 99,
     .presence = kRequired,
     .failText = "parseHITANSSegment could not find \"security profil bank signature for "
                 "HITAN\" definition",
     .firstVersion = 1,
     .lastVersion = 1},
    {.key = KvHBCIKey::TAN_VerfahrensParameter_Array,
     .kind = K::RepeatedGroup,
     .presence = kRequired,
     .failText = "parseHITANSSegment could not find \"security function code\" definition",
     .group = &kTanProcedure,
     .maxCount = 255,
     .loose = true},
};
// With `intoContainer` set, the rules and the list of procedures become keys of the segment's
// dictionary, next to the numbers of its head.
constexpr KvHBCIGroupDeclaration kTanRules{
    "ParameterZweiSchrittTANEinreichung", kTanRuleElements, {}, true};
// The security class is read in all versions of HITANS, 0 included, ahead of the rules.
constexpr auto kHITANSElements =
    joined(jobParameterHead(0), std::array<E, 1>{{parameterGroup(kTanRules)}});

// SEPA transfers to one payee account: the purpose codes allowed and the SEPA data formats, both
// optional; the group itself may be left out, and is kept as an empty dictionary when sent empty.
constexpr const char* kHICUMSFail =
    "parseDEG_ParameterSEPAUEberweisungAufEinEmpfaengerkonto could not parse sepaFormatString";
// Purpose codes are one text, the formats a list of up to 255 that runs to the group's end. Empty
// formats are skipped and not stored, so "codes::a:b" gives two formats. Both rows share one
// reason.
constexpr E kHICUMSParameterElements[] = {
    {.key = KvHBCIKey::HICUMS_PurposeCodes,
     .kind = K::Alphanumeric,
     .maxLength = 4096,
     .presence = kOptional,
     .failText = kHICUMSFail},
    {.key = KvHBCIKey::HICUMS_UnterstuetzteSEPADatenformateArray,
     .kind = K::Alphanumeric,
     .maxLength = 256,
     .presence = kOptional,
     .failText = kHICUMSFail,
     .maxCount = 255,
     .dropsEmptyRepeats = true},
};
// Does not merge into the segment: the optional group keeps a dictionary of its own, so code can
// tell a bank that sent no parameters from one that sent them empty.
constexpr KvHBCIGroupDeclaration kHICUMSParameter{
    "ParameterSEPAUeberweisungAufEinEmpfaengerkonto", kHICUMSParameterElements, {}};
// Written out instead of using `parameterGroup`, which would make the group required. `keepsEmpty`
// is what stores an empty dictionary for a group sent empty. The segment's trim rule `{3}` matches
// the three head elements.
constexpr auto kHICUMSElements =
    joined(jobParameterHead(0), std::array<E, 1>{{{.key = KvHBCIKey::HICUMS_Parameter_Dict,
                                                   .kind = K::Group,
                                                   .presence = kOptional,
                                                   .failText = kHICUMSFail,
                                                   .group = &kHICUMSParameter,
                                                   .keepsEmpty = true}}});

// Transfers and standing orders: the purpose lines, for standing orders the lead times and the
// periods and days allowed, then the text keys allowed, read from the split rest of the segment.
#define KV_SPLIT_NUMBER(KEY, CODE, LENGTH, POSITION) \
  { KEY, K::Number, LENGTH, kRequired, "parse" #CODE "Segment can't parse parameter " #POSITION }
// The last argument goes to `split`. LENGTH 24 with PIECE 2 allows twelve months; LENGTH 7 with
// PIECE 1 the seven week days. The rows are optional, so a position standing empty is accepted.
#define KV_SPLIT_PIECES(KEY, CODE, LENGTH, POSITION, PIECE)                                      \
  {                                                                                              \
    KEY, K::Digits, LENGTH, kOptional, "parse" #CODE "Segment can't parse parameter " #POSITION, \
        nullptr, 0, 0, 0, 0, PIECE                                                               \
  }
// `maxCount` 99 and no `split`: in the split form such a repeated element takes the pieces left
// over as a list, so it belongs in the last position.
#define KV_SPLIT_TEXT_KEYS(KEY, CODE, POSITION)                                             \
  {                                                                                         \
    KEY, K::Digits, 2, kOptional, "parse" #CODE "Segment can't parse parameter " #POSITION, \
        nullptr, 0, 0, 0, 99                                                                \
  }
// Defines the pieces demanded and the two reasons for a segment, one for a missing apostrophe and
// one for too few pieces. The constant has to exist before the group that points to it.
#define KV_SPLIT_REMAINDER(CODE, PIECES)                         \
  constexpr KvHBCIRemainderSplit k##CODE##Remainder{             \
      "parse" #CODE "Segment can't find the end of the segment", \
      "parse" #CODE "Segment has too few parameters", PIECES};
// Defines elements, remainder and group for a segment with purpose lines and text keys. "14:04:05"
// is split into three pieces: 14 lines and the keys "04" and "05". One piece is enough, so a bank
// may send no text keys.
#define KV_TRANSFER_REMAINDER(CODE, LINES, TEXT_KEYS)  \
  constexpr E k##CODE##ParameterElements[] = {         \
      KV_SPLIT_NUMBER(LINES, CODE, 2, 1),              \
      KV_SPLIT_TEXT_KEYS(TEXT_KEYS, CODE, 2),          \
  };                                                   \
  KV_SPLIT_REMAINDER(CODE, 1)                          \
  constexpr KvHBCIGroupDeclaration k##CODE##Parameter{ \
      #CODE "Parameter", k##CODE##ParameterElements, {}, true, &k##CODE##Remainder};
// Defines `kHIUEBSParameter`, which `kHIUEBSElements` uses below, and likewise for HIUMBS. The
// macros are undefined again after the last use so that their names do not reach further.
KV_TRANSFER_REMAINDER(HIUEBS, KvHBCIKey::HIUEBS_Verwendungszweckzeilen,
                      KvHBCIKey::HIUEBS_ZulaessigeTextschluesselArray)
KV_TRANSFER_REMAINDER(HIUMBS, KvHBCIKey::HIUMBS_Verwendungszweckzeilen,
                      KvHBCIKey::HIUMBS_ZulaessigeTextschluesselArray)
// The weekly period and week days are optional: they may stand empty or fall away at the end.
constexpr E kHIDAESParameterElements[] = {
    KV_SPLIT_NUMBER(KvHBCIKey::HIDAES_Verwendungszweckzeilen, HIDAES, 2, 1),
    KV_SPLIT_NUMBER(KvHBCIKey::HIDAES_MinimaleVorlaufzeit, HIDAES, 4, 2),
    KV_SPLIT_NUMBER(KvHBCIKey::HIDAES_MaximaleVorlaufzeit, HIDAES, 4, 3),
    KV_SPLIT_PIECES(KvHBCIKey::HIDAES_TurnusInMonatenArray, HIDAES, 24, 4, 2),
    KV_SPLIT_PIECES(KvHBCIKey::HIDAES_AusfuehrungstageInMonatArray, HIDAES, 62, 5, 2),
    KV_SPLIT_PIECES(KvHBCIKey::HIDAES_TurnusInWochenArray, HIDAES, 104, 6, 2),
    KV_SPLIT_PIECES(KvHBCIKey::HIDAES_AusfuehrungstageInWocheArray, HIDAES, 7, 7, 1),
    KV_SPLIT_TEXT_KEYS(KvHBCIKey::HIDAES_ZulaessigeTextschluesselArray, HIDAES, 8)};
// Five pieces are demanded: the three numbers and the monthly runs. "14:1:365:010306:0115" is
// complete, giving the months "01", "03", "06" and the days "01", "15"; the weekly runs and the
// text keys are absent. Four pieces end the parse with "parseHIDAESSegment has too few
// parameters".
KV_SPLIT_REMAINDER(HIDAES, 5)
constexpr KvHBCIGroupDeclaration kHIDAESParameter{
    "HIDAESParameter", kHIDAESParameterElements, {}, true, &kHIDAESRemainder};
// The first seven positions of HIDAES under keys of their own. There is no eighth, because the
// SEPA order has no text keys.
constexpr E kHICDESParameterElements[] = {
    KV_SPLIT_NUMBER(KvHBCIKey::HICDES_Verwendungszweckzeilen, HICDES, 2, 1),
    KV_SPLIT_NUMBER(KvHBCIKey::HICDES_MinimaleVorlaufzeit, HICDES, 4, 2),
    KV_SPLIT_NUMBER(KvHBCIKey::HICDES_MaximaleVorlaufzeit, HICDES, 4, 3),
    KV_SPLIT_PIECES(KvHBCIKey::HICDES_TurnusInMonatenArray, HICDES, 24, 4, 2),
    KV_SPLIT_PIECES(KvHBCIKey::HICDES_AusfuehrungstageInMonatArray, HICDES, 62, 5, 2),
    KV_SPLIT_PIECES(KvHBCIKey::HICDES_TurnusInWochenArray, HICDES, 104, 6, 2),
    KV_SPLIT_PIECES(KvHBCIKey::HICDES_AusfuehrungstageInWocheArray, HICDES, 7, 7, 1)};
// The same five pieces as for HIDAES, since the elements missing here and the optional weekly ones
// all come after the fifth.
KV_SPLIT_REMAINDER(HICDES, 5)
constexpr KvHBCIGroupDeclaration kHICDESParameter{
    "HICDESParameter", kHICDESParameterElements, {}, true, &kHICDESRemainder};
#undef KV_TRANSFER_REMAINDER
#undef KV_SPLIT_REMAINDER
#undef KV_SPLIT_TEXT_KEYS
#undef KV_SPLIT_PIECES
#undef KV_SPLIT_NUMBER
// The head is read element by element as usual; the split starts with what is left after it. That
// makes the class version matter here too: with a wrong one, the class would be part of the text
// to be split. HIUEBS has it from version 5.
constexpr auto kHIUEBSElements =
    joined(jobParameterHead(5), std::array<E, 1>{{parameterGroup(kHIUEBSParameter)}});
// HIUMBS has the class in version 2, the last of its two versions.
constexpr auto kHIUMBSElements =
    joined(jobParameterHead(2), std::array<E, 1>{{parameterGroup(kHIUMBSParameter)}});
// The class from version 5, as for HIUEBS, so versions 2 to 4 go from the signatures straight to
// the split part.
constexpr auto kHIDAESElements =
    joined(jobParameterHead(5), std::array<E, 1>{{parameterGroup(kHIDAESParameter)}});
// One version is declared for HICDES and it has the class.
constexpr auto kHICDESElements =
    joined(jobParameterHead(0), std::array<E, 1>{{parameterGroup(kHICDESParameter)}});

// Balances and credit-card balances: the head alone, the security class from version 6 of the
// balance parameters on.
constexpr auto kHISALSElements = jobParameterHead(6);
// The card balances are declared for versions 1 to 3 and have the class in all of them.
constexpr auto kDIKKSSElements = jobParameterHead(0);

// The statement parameters: the days kept and whether a number of entries may be asked for,
// from version 5 on whether all accounts may be asked at once; the security class from version 6.
constexpr E kHIKAZSParameterElements[] = {
    {KvHBCIKey::PKZ_Speicherzeitraum, K::Number, 4, kRequired,
     "parseDEG_ParameterKontoumsaetze_Zeitraum without save period definition"},
    {KvHBCIKey::PKZ_EingabeAnzahlEintraegeErlaubt, K::YesNo, 1, kRequired,
     "parseDEG_ParameterKontoumsaetze_Zeitraum without num of entries allowed parameter"},
    {KvHBCIKey::PKZ_AlleKontenErlaubt, K::YesNo, 1, kRequired,
     "parseDEG_ParameterKontoumsaetze_Zeitraum without all accounts paramter", nullptr, 5},
};
// Keeps its own dictionary, since `intoContainer` is left at false; the row below stores it under
// a key of its own.
constexpr KvHBCIGroupDeclaration kHIKAZSParameter{
    "ParameterKontoumsaetzeZeitraum", kHIKAZSParameterElements, {}};
// Class and all-accounts flag start in different versions. Version 4 is "3+1+90:J", version 5
// "3+1+90:J:N" and version 6 "3+1+1+90:J:N". The reason comes from the group's first element, as
// in `parameterGroup`, so a missing group and a missing storage period report the same.
constexpr auto kHIKAZSElements =
    joined(jobParameterHead(6),
           std::array<E, 1>{{{KvHBCIKey::HKKAZ_Parameter_Dict, K::Group, 0, kRequired,
                              kHIKAZSParameterElements[0].failText, &kHIKAZSParameter}}});

// The credit-card statement parameters: one group of its own after the head.
constexpr E kDIKKUSParameterElements[] = {
    {KvHBCIKey::DKKKU_Speicherzeitraum, K::Number, 4, kRequired,
     "parseDEG_ParameterKreditkartenumsaetze without save period definition"},
    {KvHBCIKey::DKKKU_EingabeAnzahlEintraegeErlaubt, K::YesNo, 1, kRequired,
     "parseDEG_ParameterKreditkartenumsaetze without num of entries allowed parameter"},
    {KvHBCIKey::DKKKU_AngabeZeitraumErlaubt, K::YesNo, 1, kRequired,
     "parseDEG_ParameterKreditkartenumsaetze without time period allowed parameter"},
};
// Like the statement group, but its third flag allows a period to be given and belongs to all
// versions.
constexpr KvHBCIGroupDeclaration kDIKKUSParameter{
    "ParameterKreditkartenumsaetze", kDIKKUSParameterElements, {}};
// The class is in both versions of DIKKUS. The group is stored under its own key and not merged
// into the segment.
constexpr auto kDIKKUSElements =
    joined(jobParameterHead(0),
           std::array<E, 1>{{{KvHBCIKey::DKKKU_Parameter_Dict, K::Group, 0, kRequired,
                              kDIKKUSParameterElements[0].failText, &kDIKKUSParameter}}});

// --- answer groups the writer also writes (their holders' data and logs) ---

// The account connection of a SEPA account answer: the SEPA flag, then the international
// account connection's elements with the bank identification as one group.
constexpr E kKontoverbindungZVInternationalElements[] = {
    {KvHBCIKey::KTZ_KontoverbindungSEPA, K::YesNo, 1, kRequired,
     "Error parsing DEG 'Kontoverbindung ZV international'."},
    {KvHBCIKey::KTI_IBAN, K::Alphanumeric, 34, kOptional,
     "Error parsing DEG 'Kontoverbindung ZV international'."},
    {KvHBCIKey::KTI_BIC, K::Alphanumeric, 11, kOptional,
     "Error parsing DEG 'Kontoverbindung ZV international'."},
    {KvHBCIKey::KTI_Kontonummer, K::Identifier, 30, kOptional,
     "Error parsing DEG 'Kontoverbindung ZV international'."},
    {KvHBCIKey::KTI_Unterkontomerkmal, K::Identifier, 30, kOptional,
     "Error parsing DEG 'Kontoverbindung ZV international'."},
    {KvHBCIKey::KTI_Kreditinstitutskennung_Dict, K::Group, 0, kOptional,
     "Error parsing DEG 'Kontoverbindung ZV international'.", &kKreditinstitutskennung},
};
// Seven positions: the flag, the four elements of the connection and the two of the bank
// identification, which continues the ":" list. The keys after the flag are those of
// `kKontoverbindungKTI`, so the dictionary can be used like one read with that group.
constexpr KvHBCIGroupDeclaration kKontoverbindungZVInternational{
    "KontoverbindungZVInternational", kKontoverbindungZVInternationalElements, {}};

// The suspension of a standing order. The different amount's value and currency follow flat (a
// group inside a group has no brackets of its own), so a trailing empty currency is dropped like
// every trailing empty element.
constexpr E kAussetzungElements[] = {
    {KvHBCIKey::Aussetzung_JaehrlichWiederkehrend, K::YesNo, 1, kRequired,
     "Error parsing DEG 'Aussetzung'."},
    {KvHBCIKey::Aussetzung_Von, K::Date, 8, kOptional, "Error parsing DEG 'Aussetzung'."},
    {KvHBCIKey::Aussetzung_Bis, K::Date, 8, kOptional, "Error parsing DEG 'Aussetzung'."},
    {KvHBCIKey::Aussetzung_Anzahl, K::Number, 2, kOptional, "Error parsing DEG 'Aussetzung'."},
    {KvHBCIKey::Betrag_Wert, K::Amount, 18, kOptional, "Amount without value"},
    {KvHBCIKey::Betrag_Waehrung, K::Code, 3, kOptional, "Amount without currency"},
};
// With trim `{1}` a suspension with nothing but its flag is written as "N" instead of "N" followed
// by five empty positions. If the amount is given, the empty dates and count before it keep their
// places, since trimming works from the end.
constexpr KvHBCIGroupDeclaration kAussetzung{"Aussetzung", kAussetzungElements, {1}};

// The positional fields are code, first and last version, elements, trim rule, written, read and,
// where given, `parameterData`. The order of the first 37 rows has to match `SegmentIndex`; later
// rows are found by code and may be moved. The trim numbers equal the leading elements that must
// survive, such as `{2}` for HKSAL with account and flag. HKPSP has no elements and consists of
// its head.
constexpr KvHBCISegmentDeclaration kSegments[] = {
    {.code = "HNHBS",
     .firstVersion = 1,
     .lastVersion = 1,
     .elements = kHNHBSElements,
     .written = true,
     .read = true,
     .anyVersion = true},
    {"HNSHA", 1, 2, kHNSHAElements, {}, true, true},
    {"HKEND", 1, 1, kHKENDElements, {}, true, false},
    {"HITAN", 1, 5, kHITANElements, {}, false, true},
    {"HKIDN", 2, 2, kHKIDNElements, {}, true, false},
    {"HKVVB", 2, 3, kHKVVBElements, {}, true, false},
    {.code = "HNHBK",
     .firstVersion = 3,
     .lastVersion = 3,
     .elements = kHNHBKElements,
     .trim = {4},
     .written = true,
     .read = true,
     .anyVersion = true},
    {"HKSYN", 2, 3, kHKSYNElements, {}, true, false},
    {"HKTAB", 1, 4, kHKTABElements, {}, true, false},
    {"HKPAE", 1, 1, kHKPAEElements, {}, true, false},
    {"HKPSP", 1, 1, {}, {}, true, false},
    {"HKSAL", 3, 6, kHKSALElements, {2}, true, false},
    {"HKKAZ", 3, 6, kHKKAZElements, {2}, true, false},
    {"HKUEB", 3, 5, kHKUEBElements, {}, true, false},
    {"HKUMB", 1, 2, kHKUMBElements, {}, true, false},
    {"HKDAE", 2, 5, kHKDAEElements, {}, true, false},
    {"HKDAN", 2, 5, kHKDANElements, {}, true, false},
    {"HKDAL", 1, 4, kHKDALElements, {}, true, false},
    {"HKTUE", 2, 4, kHKTUEElements, {}, true, false},
    {"HKTUA", 2, 4, kHKTUAElements, {}, true, false},
    {"HKTUL", 1, 3, kHKTULElements, {}, true, false},
    {"HKDAB", 1, 5, kHKDABElements, {1}, true, false},
    {"HKTUB", 1, 4, kHKTUBElements, {1}, true, false},
    {"DKKKS", 1, 3, kDKKKSElements, {}, true, false},
    {"DKKKU", 1, 2, kDKKKUElements, {0}, true, false},
    {"HKSPA", 1, 3, kHKSPAElements, {}, true, false},
    {"HKCCS", 1, 1, kHKCCSElements, {}, true, false},
    {"HKCSE", 1, 1, kHKCCSElements, {}, true, false},
    {"HKCSA", 1, 1, kHKCSAElements, {}, true, false},
    {"HKCSB", 1, 1, kHKCSBElements, {1}, true, false},
    {"HKCSL", 1, 1, kHKCSAElements, {}, true, false},
    {"HKCDE", 1, 1, kHKCDEElements, {}, true, false},
    {"HKCDN", 1, 1, kHKCDNElements, {1}, true, false},
    {"HKCDL", 1, 1, kHKCDLElements, {1}, true, false},
    {"HKCDB", 1, 1, kHKCDBElements, {1}, true, false},
    {"HKCUM", 1, 1, kHKCCSElements, {}, true, false},
    {"HKTAN", 1, 5, kHKTANElements, {1}, true, false},
    {"HITULS", 1, 3, kHITULSElements, {}, false, true, true},
    {"HIDABS", 1, 5, kHIDABSElements, {}, false, true, true},
    {"HICCSS", 1, 1, kHICCSSElements, {}, false, true, true},
    {"HITUBS", 1, 4, kHITUBSElements, {}, false, true, true},
    {"HICSBS", 1, 1, kHICSBSElements, {}, false, true, true},
    {"HICDBS", 1, 1, kHICDBSElements, {}, false, true, true},
    {"HICSLS", 1, 1, kHICSLSElements, {}, false, true, true},
    {"HICSES", 1, 1, kHICSESElements, {}, false, true, true},
    {"HICSAS", 1, 1, kHICSASElements, {}, false, true, true},
    {"HIDALS", 1, 5, kHIDALSElements, {}, false, true, true},
    {"HICDLS", 1, 1, kHICDLSElements, {}, false, true, true},
    {"HITUES", 2, 4, kHITUESElements, {}, false, true, true},
    {"HITUAS", 2, 4, kHITUASElements, {}, false, true, true},
    {"HIDANS", 2, 5, kHIDANSElements, {}, false, true, true},
    {"HICDNS", 1, 1, kHICDNSElements, {}, false, true, true},
    {"HICUMS", 1, 1, kHICUMSElements, {3}, false, true, true},
    {"HITANS", 0, 5, kHITANSElements, {}, false, true, true},
    {"HIPINS", 1, 1, kHIPINSElements, {}, false, true, true},
    {"DIPINS", 1, 1, kDIPINSElements, {}, false, true, true},
    {"HISPAS", 1, 3, kHISPASElements, {}, false, true, true},
    {"HITABS", 1, 4, kHITABSElements, {}, false, true, true},
    {"HISALS", 3, 7, kHISALSElements, {}, false, true, true},
    {"DIKKSS", 1, 3, kDIKKSSElements, {}, false, true, true},
    {"DIKKUS", 1, 2, kDIKKUSElements, {}, false, true, true},
    {"HIKAZS", 3, 7, kHIKAZSElements, {}, false, true, true},
    {"HIUEBS", 2, 5, kHIUEBSElements, {}, false, true, true},
    {"HIUMBS", 1, 2, kHIUMBSElements, {}, false, true, true},
    {"HIDAES", 2, 5, kHIDAESElements, {}, false, true, true},
    {"HICDES", 1, 1, kHICDESElements, {}, false, true, true},
    {"HNVSK", 2, 3, kHNVSKElements, {}, true, true},
    {"HNSHK", 3, 4, kHNSHKElements, {}, true, true},
    {"HNVSD", 1, 1, kHNVSDElements, {}, true, true, false, nullptr, true},
    {"HIUPA", 2, 4, kHIUPAElements, {3}, false, true},
    {"HIISA", 2, 3, kHIISAElements, {}, false, true},
};

// Sized by its list: a group added here cannot leave a null entry.
constexpr const KvHBCIGroupDeclaration* kGroups[] = {
    &kBenutzerdefinierteSignatur,
    &kChallengeGueltigkeit,
    &kKreditinstitutskennung,
    &kKontoverbindungKTO,
    &kKontoverbindungKTV,
    &kBetrag,
    &kVerwendungszweck,
    &kDauerauftragdetails,
    &kKontoverbindungKTI,
    &kBezugsnachricht,
    &kParameterChallengeKlasse,
    &kHITUBSParameter,
    &kHICSBSParameter,
    &kHICDBSParameter,
    &kHICSLSParameter,
    &kHICSESParameter,
    &kHICSASParameter,
    &kHIDALSParameter,
    &kHICDLSParameter,
    &kHITUESParameter,
    &kHITUASParameter,
    &kHIDANSParameter,
    &kHICDNSParameter,
    &kHICUMSParameter,
    &kPinTanJob,
    &kTanProcedure,
    &kTanRules,
    &kHISPASParameter1,
    &kHISPASParameter2,
    &kHISPASParameter3,
    &kReadKreditinstitutskennung,
    &kSicherheitsprofil,
    &kSicherheitsidentifikation,
    &kSicherheitsDatumUhrzeit,
    &kVerschluesselungsalgorithmus,
    &kSchluesselname,
    &kZertifikat,
    &kHashalgorithmus,
    &kSignaturalgorithmus,
    &kOeffentlicherSchluessel,
    &kDIKKUSParameter,
    &kHIKAZSParameter,
    &kHIUEBSParameter,
    &kHIUMBSParameter,
    &kHIDAESParameter,
    &kHICDESParameter,
};

// Positions in `kSegments`, so that the accessors need no search. The enumerators count up from 0
// in the order of the rows; a row inserted among the first 37 needs its enumerator at the same
// place and a term in the assertion below.
enum SegmentIndex {
  kHNHBS,
  kHNSHA,
  kHKEND,
  kHITAN,
  kHKIDN,
  kHKVVB,
  kHNHBK,
  kHKSYN,
  kHKTAB,
  kHKPAE,
  kHKPSP,
  kHKSAL,
  kHKKAZ,
  kHKUEB,
  kHKUMB,
  kHKDAE,
  kHKDAN,
  kHKDAL,
  kHKTUE,
  kHKTUA,
  kHKTUL,
  kHKDAB,
  kHKTUB,
  kDKKKS,
  kDKKKU,
  kHKSPA,
  kHKCCS,
  kHKCSE,
  kHKCSA,
  kHKCSB,
  kHKCSL,
  kHKCDE,
  kHKCDN,
  kHKCDL,
  kHKCDB,
  kHKCUM,
  // Index 36 and the last one with an enumerator. The rows after HKTAN are reached by their code,
  // which is why a new row is least trouble when added behind this one.
  kHKTAN,
};

// Compares the characters through a `string_view`; `==` on two `const char*` would compare
// addresses. Evaluated at compile time, an index beyond the table is a compile error and not a bad
// read.
constexpr bool codeAt(int index, const char* code) {
  return std::string_view(kSegments[index].code) == code;
}
// Pairs each enumerator with the code it must point to. A row inserted, removed or swapped on one
// side alone stops the build here, where otherwise an accessor such as `hksal()` would quietly
// return the layout of another segment.
static_assert(codeAt(kHNHBS, "HNHBS") && codeAt(kHNSHA, "HNSHA") && codeAt(kHKEND, "HKEND") &&
              codeAt(kHITAN, "HITAN") && codeAt(kHKIDN, "HKIDN") && codeAt(kHKVVB, "HKVVB") &&
              codeAt(kHNHBK, "HNHBK") && codeAt(kHKSYN, "HKSYN") && codeAt(kHKTAB, "HKTAB") &&
              codeAt(kHKPAE, "HKPAE") && codeAt(kHKPSP, "HKPSP") && codeAt(kHKSAL, "HKSAL") &&
              codeAt(kHKKAZ, "HKKAZ") && codeAt(kHKUEB, "HKUEB") && codeAt(kHKUMB, "HKUMB") &&
              codeAt(kHKDAE, "HKDAE") && codeAt(kHKDAN, "HKDAN") && codeAt(kHKDAL, "HKDAL") &&
              codeAt(kHKTUE, "HKTUE") && codeAt(kHKTUA, "HKTUA") && codeAt(kHKTUL, "HKTUL") &&
              codeAt(kHKDAB, "HKDAB") && codeAt(kHKTUB, "HKTUB") && codeAt(kDKKKS, "DKKKS") &&
              codeAt(kDKKKU, "DKKKU") && codeAt(kHKSPA, "HKSPA") && codeAt(kHKCCS, "HKCCS") &&
              codeAt(kHKCSE, "HKCSE") && codeAt(kHKCSA, "HKCSA") && codeAt(kHKCSB, "HKCSB") &&
              codeAt(kHKCSL, "HKCSL") && codeAt(kHKCDE, "HKCDE") && codeAt(kHKCDN, "HKCDN") &&
              codeAt(kHKCDL, "HKCDL") && codeAt(kHKCDB, "HKCDB") && codeAt(kHKCUM, "HKCUM") &&
              codeAt(kHKTAN, "HKTAN"));

}  // namespace KvHBCIDeclarationTables

using namespace KvHBCIDeclarationTables;

// Built on the first call and kept for the life of the program; the initialisation of a static
// local is thread-safe. The vector holds copies of the rows, so a pointer from here or from `find`
// differs from the address of the reference returned by an accessor such as `hnhbs()`. Compare
// codes, not addresses. The copies still share the same element tables.
std::span<const KvHBCISegmentDeclaration> KvHBCIDeclarations::segments() {
  // This table's segments, then the answer segments declared in their own file.
  static const std::vector<KvHBCISegmentDeclaration> all = [] {
    // The rows of this table go in first. `find` returns the first match, so they take precedence
    // over an answer row with the same code.
    std::vector<KvHBCISegmentDeclaration> v(std::begin(kSegments), std::end(kSegments));
    // Held in a local so that `begin()` and `end()` below belong to the same object and not to the
    // results of two separate calls.
    const auto answers = KvHBCIAnswerDeclarations::segments();
    v.insert(v.end(), answers.begin(), answers.end());
    return v;
  }();
  // The vector converts to a span, a view without a copy. It stays valid because nothing changes
  // the vector after it was built.
  return all;
}

// Works like `segments()`, but the list holds pointers. The groups are not copied, so an entry has
// the same address as the reference returned by its accessor, `betrag()` for example.
std::span<const KvHBCIGroupDeclaration* const> KvHBCIDeclarations::groups() {
  static const std::vector<const KvHBCIGroupDeclaration*> all = [] {
    // Copies the pointers of `kGroups`. Being in this list does not affect how a segment is read,
    // as segment rows reach their groups through their own pointers; it decides what code walking
    // the groups gets to see.
    std::vector<const KvHBCIGroupDeclaration*> v(std::begin(kGroups), std::end(kGroups));
    const auto answers = KvHBCIAnswerDeclarations::groups();
    v.insert(v.end(), answers.begin(), answers.end());
    return v;
  }();
  // As with the segments, a view of a list that lives as long as the program.
  return all;
}

// Searches the rows one after another and returns a pointer into the list of `segments()`, valid
// for the life of the program. It looks at the code alone: whether the version is declared has to
// be asked of the result with `hasVersion`, taking `anyVersion` into account.
const KvHBCISegmentDeclaration* KvHBCIDeclarations::find(QStringView code) {
  for (const KvHBCISegmentDeclaration& s : segments()) {
    // Compares whole codes with regard to case, so "HITAN" does not match "HITANS". The view wraps
    // the constant without building a QString for each row.
    if (code == QLatin1StringView(s.code)) {
      return &s;
    }
  }
  // A code in neither table gives null, so callers handing in a code received from a bank have to
  // test the result.
  return nullptr;
}

// Returns the row inside `kSegments` itself. The accessors with an index below work the same way
// and depend on the compile-time check of `SegmentIndex`; they build nothing and can be called at
// any time.
const KvHBCISegmentDeclaration& KvHBCIDeclarations::hnhbs() { return kSegments[kHNHBS]; }

const KvHBCISegmentDeclaration& KvHBCIDeclarations::hnsha() { return kSegments[kHNSHA]; }

const KvHBCISegmentDeclaration& KvHBCIDeclarations::hkend() { return kSegments[kHKEND]; }

const KvHBCISegmentDeclaration& KvHBCIDeclarations::hkidn() { return kSegments[kHKIDN]; }

const KvHBCISegmentDeclaration& KvHBCIDeclarations::hkvvb() { return kSegments[kHKVVB]; }

// The strict form with a required country. For what a bank sends inside a key name,
// `readKreditinstitutskennung()` gives the tolerant one.
const KvHBCIGroupDeclaration& KvHBCIDeclarations::kreditinstitutskennung() {
  return kKreditinstitutskennung;
}

const KvHBCIGroupDeclaration& KvHBCIDeclarations::benutzerdefinierteSignatur() {
  return kBenutzerdefinierteSignatur;
}

// One row for both directions. The writer uses its trim rule `{4}`, which drops an absent
// reference message and keeps the four elements before it; the reader accepts it whatever the
// segment version.
const KvHBCISegmentDeclaration& KvHBCIDeclarations::hnhbk() { return kSegments[kHNHBK]; }

const KvHBCISegmentDeclaration& KvHBCIDeclarations::hksyn() { return kSegments[kHKSYN]; }

const KvHBCISegmentDeclaration& KvHBCIDeclarations::hktab() { return kSegments[kHKTAB]; }

const KvHBCISegmentDeclaration& KvHBCIDeclarations::hkpae() { return kSegments[kHKPAE]; }

const KvHBCISegmentDeclaration& KvHBCIDeclarations::hkpsp() { return kSegments[kHKPSP]; }

const KvHBCISegmentDeclaration& KvHBCIDeclarations::hksal() { return kSegments[kHKSAL]; }

const KvHBCISegmentDeclaration& KvHBCIDeclarations::hkkaz() { return kSegments[kHKKAZ]; }

// The form without sub-account. Which of this and the KTV form a request takes depends on its
// segment version, as the ranges in its rows say.
const KvHBCIGroupDeclaration& KvHBCIDeclarations::kontoverbindungKTO() {
  return kKontoverbindungKTO;
}

const KvHBCIGroupDeclaration& KvHBCIDeclarations::kontoverbindungKTV() {
  return kKontoverbindungKTV;
}

const KvHBCISegmentDeclaration& KvHBCIDeclarations::hkueb() { return kSegments[kHKUEB]; }

const KvHBCISegmentDeclaration& KvHBCIDeclarations::hkumb() { return kSegments[kHKUMB]; }

const KvHBCISegmentDeclaration& KvHBCIDeclarations::hkdae() { return kSegments[kHKDAE]; }

const KvHBCISegmentDeclaration& KvHBCIDeclarations::hkdan() { return kSegments[kHKDAN]; }

const KvHBCISegmentDeclaration& KvHBCIDeclarations::hkdal() { return kSegments[kHKDAL]; }

const KvHBCISegmentDeclaration& KvHBCIDeclarations::hktue() { return kSegments[kHKTUE]; }

const KvHBCISegmentDeclaration& KvHBCIDeclarations::hktua() { return kSegments[kHKTUA]; }

const KvHBCISegmentDeclaration& KvHBCIDeclarations::hktul() { return kSegments[kHKTUL]; }

const KvHBCIGroupDeclaration& KvHBCIDeclarations::betrag() { return kBetrag; }

const KvHBCIGroupDeclaration& KvHBCIDeclarations::verwendungszweck() { return kVerwendungszweck; }

const KvHBCIGroupDeclaration& KvHBCIDeclarations::parameterChallengeKlasse() {
  return kParameterChallengeKlasse;
}

const KvHBCIGroupDeclaration& KvHBCIDeclarations::dauerauftragdetails() {
  return kDauerauftragdetails;
}

const KvHBCISegmentDeclaration& KvHBCIDeclarations::hkdab() { return kSegments[kHKDAB]; }

const KvHBCISegmentDeclaration& KvHBCIDeclarations::hktub() { return kSegments[kHKTUB]; }

const KvHBCISegmentDeclaration& KvHBCIDeclarations::dkkks() { return kSegments[kDKKKS]; }

const KvHBCISegmentDeclaration& KvHBCIDeclarations::dkkku() { return kSegments[kDKKKU]; }

const KvHBCISegmentDeclaration& KvHBCIDeclarations::hkspa() { return kSegments[kHKSPA]; }

// Has the same element list as `hkcse()` and `hkcum()`. Choosing the wrong one of the three gives
// a well-formed segment for a different job, so the code is the thing to check.
const KvHBCISegmentDeclaration& KvHBCIDeclarations::hkccs() { return kSegments[kHKCCS]; }

const KvHBCISegmentDeclaration& KvHBCIDeclarations::hkcse() { return kSegments[kHKCSE]; }

// Shares its elements with `hkcsl()`: one changes a scheduled SEPA transfer and the other deletes
// it, with the same four elements.
const KvHBCISegmentDeclaration& KvHBCIDeclarations::hkcsa() { return kSegments[kHKCSA]; }

const KvHBCISegmentDeclaration& KvHBCIDeclarations::hkcsb() { return kSegments[kHKCSB]; }

const KvHBCISegmentDeclaration& KvHBCIDeclarations::hkcsl() { return kSegments[kHKCSL]; }

const KvHBCISegmentDeclaration& KvHBCIDeclarations::hkcde() { return kSegments[kHKCDE]; }

// `hkcdl()` has an equal list and the same trim rule; again the code alone separates changing from
// deleting.
const KvHBCISegmentDeclaration& KvHBCIDeclarations::hkcdn() { return kSegments[kHKCDN]; }

const KvHBCISegmentDeclaration& KvHBCIDeclarations::hkcdl() { return kSegments[kHKCDL]; }

const KvHBCISegmentDeclaration& KvHBCIDeclarations::hkcdb() { return kSegments[kHKCDB]; }

const KvHBCISegmentDeclaration& KvHBCIDeclarations::hkcum() { return kSegments[kHKCUM]; }

const KvHBCIGroupDeclaration& KvHBCIDeclarations::kontoverbindungKTI() {
  return kKontoverbindungKTI;
}

// Its trim rule `{1}` keeps the TAN process when the optional elements after it are empty,
// whatever number of them the version has.
const KvHBCISegmentDeclaration& KvHBCIDeclarations::hktan() { return kSegments[kHKTAN]; }

// This row has no enumerator, so it is searched by code once and the reference is kept in a
// static. The result of `find` is dereferenced directly, which relies on an HNVSK row being in the
// table: renaming or removing it has to go along with this function. The reference points into the
// list of `segments()`, not into `kSegments`.
const KvHBCISegmentDeclaration& KvHBCIDeclarations::hnvsk() {
  static const KvHBCISegmentDeclaration& declaration = *find(u"HNVSK");
  return declaration;
}

// As for HNVSK: one search on the first call, and the HNSHK row must exist.
const KvHBCISegmentDeclaration& KvHBCIDeclarations::hnshk() {
  static const KvHBCISegmentDeclaration& declaration = *find(u"HNSHK");
  return declaration;
}

// As for HNVSK. The single element of this row is the binary with the nested segments, so changes
// to it concern both the writing of signed segments and the reading of the bank's encrypted data.
const KvHBCISegmentDeclaration& KvHBCIDeclarations::hnvsd() {
  static const KvHBCISegmentDeclaration& declaration = *find(u"HNVSD");
  return declaration;
}

// The form with an optional country and an abort for a bank code that is too long. Its name text
// equals that of the strict group, so this accessor is the way to get it for certain.
const KvHBCIGroupDeclaration& KvHBCIDeclarations::readKreditinstitutskennung() {
  return kReadKreditinstitutskennung;
}

const KvHBCIGroupDeclaration& KvHBCIDeclarations::sicherheitsprofil() { return kSicherheitsprofil; }

const KvHBCIGroupDeclaration& KvHBCIDeclarations::sicherheitsidentifikation() {
  return kSicherheitsidentifikation;
}

const KvHBCIGroupDeclaration& KvHBCIDeclarations::sicherheitsDatumUhrzeit() {
  return kSicherheitsDatumUhrzeit;
}

const KvHBCIGroupDeclaration& KvHBCIDeclarations::verschluesselungsalgorithmus() {
  return kVerschluesselungsalgorithmus;
}

const KvHBCIGroupDeclaration& KvHBCIDeclarations::schluesselname() { return kSchluesselname; }

const KvHBCIGroupDeclaration& KvHBCIDeclarations::hashalgorithmus() { return kHashalgorithmus; }

const KvHBCIGroupDeclaration& KvHBCIDeclarations::signaturalgorithmus() {
  return kSignaturalgorithmus;
}

// For code that needs the layout outside a segment, such as writing back an account connection
// read from an answer. Its first element is the SEPA flag, so it cannot stand in for
// `kontoverbindungKTI()`.
const KvHBCIGroupDeclaration& KvHBCIDeclarations::kontoverbindungZVInternational() {
  return kKontoverbindungZVInternational;
}

// The amount of this group lies flat in its dictionary under the keys for value and currency, not
// in a nested dictionary as with the transfers.
const KvHBCIGroupDeclaration& KvHBCIDeclarations::aussetzung() { return kAussetzung; }
