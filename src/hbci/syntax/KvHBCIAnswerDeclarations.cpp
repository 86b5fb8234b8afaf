/*
 * Describes as tables how segments of a bank's answer are read, and turns several of them into
 * objects. Arrays of element declarations form groups, other elements point to those groups, and
 * kSegments ties an element array to a segment code and its versions. Some groups name a check or
 * an object function that works on their dictionary. Some segments name an answer function, which
 * takes the values read out of the segment's dictionary and puts one result back. segments() and
 * groups() hand out views of these tables.
 */
#include "KvHBCIAnswerDeclarations.h"

#include "DEG_KTZ_KontoverbindungZVInternational.h"
#include "DEG_Kreditinstitutskennung.h"
#include "KvHBCIDeclarations.h"
#include "KvHBCIKeys.h"
#include "DEG_Aussetzung.h"
#include "DEG_Betrag.h"
#include "DEG_Dauerauftragdetails.h"
#include "DEG_KTI_KontoverbindungInternational.h"
#include "DEG_KTV_Kontoverbindung.h"
#include "KvHBCISegmentHICDB.h"
#include "KvHBCISegmentHICSB.h"
#include "KvHBCISegmentHIKIM.h"
#include "KvHBCI_ResultObject_HIDAB.h"
#include "SepaPainMessage.h"

#include <algorithm>
#include <array>
#include <memory>

// Kinds, lengths and presence follow the FinTS 3.0 formal description of each element, loosened
// where banks are known to leave a required element empty; the abort reasons are the answer
// parser's.

namespace {

using E = KvHBCIElementDeclaration;
using K = KvHBCIElementDeclaration::Kind;
constexpr auto kRequired = KvHBCIElementDeclaration::Required;
constexpr auto kOptional = KvHBCIElementDeclaration::Optional;

// --- return codes ---

// One return code: the code as four digits, the element it refers to (never in a message's own
// return codes), the text and up to ten parameters (empty ones are not kept). Each segment has
// its own texts.
constexpr std::array<E, 4> returnCodeElements(const char* badCode, const char* badFormat,
                                              E reference, const char* noText) {
  // The two texts for the code split its failures: badCode is the too-long text, badFormat serves
  // both as the general failure and for a code that is no number. noText is shared by the
  // description and the parameters, so that text alone does not tell which of the two failed. The
  // reference element comes in ready-made because HIRMG and HIRMS treat it differently. Its place
  // in the braces is its place in the group, so it has to stay between the code and the text.
  return {{
      {.key = KvHBCIKey::RueckmeldungsCode,
       .kind = K::Number,
       .maxLength = 4,
       .presence = kRequired,
       .failText = badFormat,
       .tooLongText = badCode,
       .fixedWidth = true,
       .notNumberText = badFormat},
      reference,
      {.key = KvHBCIKey::RueckmeldungsText,
       .kind = K::Text,
       .maxLength = 80,
       .presence = kRequired,
       .failText = noText},
      {.key = KvHBCIKey::Rueckmeldungsparameter_Array,
       .kind = K::Alphanumeric,
       .maxLength = 35,
       .presence = kOptional,
       .failText = noText,
       .maxCount = 255,
       .dropsEmptyRepeats = true},
  }};
}

// A null key marks an element that is read for its place and not kept, as also happens in HIDAB
// behind the shared head. The dictionary of a message's own return code therefore has no reference
// entry, while the text and the parameters sit at the same places as in HIRMS.
constexpr auto kRueckmeldungHIRMGElements = returnCodeElements(
    "Error in callback code for segment HIRMG", "Wrong format for callback code in segment HIRMG",
    {.key = nullptr,
     .kind = K::Alphanumeric,
     .maxLength = 7,
     .presence = kOptional,
     .failText = "Error in parseRueckmeldung element. Bezugselement is not empty in HIRMG",
     .onlyValue = ""},
    "Missing description text in HIRMG");
// Here the reference is kept under its own key. Its limit of 7 applies to the text as sent, and
// the general failure and the too-long failure carry the same wording, so the message does not
// tell them apart.
constexpr auto kRueckmeldungHIRMSElements = returnCodeElements(
    "Error in callback code for segment HIRMS", "Wrong format for callback code in segment HIRMS",
    {.key = KvHBCIKey::RueckmeldungsBezugsdatenElement,
     .kind = K::Alphanumeric,
     .maxLength = 7,
     .presence = kOptional,
     .failText = "Referenced elemnt is to large in segment HIRMS",
     .tooLongText = "Referenced elemnt is to large in segment HIRMS",
     .limitsWire = true},
    "Missing description text in HIRMS");

// Two groups of the same shape are needed because the failure texts and the reference element
// differ between the two segments. They carry different names, and both stand in kGroups.
constexpr KvHBCIGroupDeclaration kRueckmeldungHIRMG{"Rueckmeldung", kRueckmeldungHIRMGElements, {}};
constexpr KvHBCIGroupDeclaration kRueckmeldungHIRMS{
    "RueckmeldungZuSegment", kRueckmeldungHIRMSElements, {}};

// The return codes of a message (HIRMG) or of the segments of the request (HIRMS), as many as the
// bank sends.
constexpr E kHIRMGElements[] = {
    {.key = KvHBCIKey::Rueckmeldungen_Array,
     .kind = K::RepeatedGroup,
     .presence = kOptional,
     .failText = "Error in callback code for segment HIRMG",
     .group = &kRueckmeldungHIRMG,
     .maxCount = 255},
};
constexpr E kHIRMSElements[] = {
    {.key = KvHBCIKey::Rueckmeldungen_Array,
     .kind = K::RepeatedGroup,
     .presence = kOptional,
     .failText = "Error in callback code for segment HIRMS",
     .group = &kRueckmeldungHIRMS,
     .maxCount = 255},
};

// --- SEPA accounts ---

// A SEPA account connection as the bank lists it: whether it is one, IBAN, BIC, account and sub
// account (each kept empty when sent empty, absent when the group ended before it) and the bank
// identification. Kept as a DEG_KTZ_KontoverbindungZVInternational.
const E kKontoverbindungZVElements[] = {
    {.key = KvHBCIKey::KTZ_KontoverbindungSEPA,
     .kind = K::YesNo,
     .maxLength = 1,
     .presence = kRequired,
     .failText = "Error parsing DEG 'Kontoverbindung ZV international'."},
    {.key = KvHBCIKey::KTZ_IBAN,
     .kind = K::Alphanumeric,
     .maxLength = 34,
     .presence = kOptional,
     .failText = "Error parsing DEG 'Kontoverbindung ZV international'.",
     .keepsEmpty = true},
    {.key = KvHBCIKey::KTZ_BIC,
     .kind = K::Alphanumeric,
     .maxLength = 11,
     .presence = kOptional,
     .failText = "Error parsing DEG 'Kontoverbindung ZV international'.",
     .keepsEmpty = true},
    {.key = KvHBCIKey::KTZ_KontoDepotNummer,
     .kind = K::Identifier,
     .maxLength = 30,
     .presence = kOptional,
     .failText = "Error parsing DEG 'Kontoverbindung ZV international'.",
     .keepsEmpty = true},
    {.key = KvHBCIKey::KTZ_Unterkontomerkmal,
     .kind = K::Identifier,
     .maxLength = 30,
     .presence = kOptional,
     .failText = "Error parsing DEG 'Kontoverbindung ZV international'.",
     .keepsEmpty = true},
    {.key = KvHBCIKey::KTZ_Kreditinstitutskennung_Dict,
     .kind = K::Group,
     .presence = kOptional,
     .failText = "Error parsing DEG 'Kontoverbindung ZV international'.",
     .group = &KvHBCIDeclarations::readKreditinstitutskennung()},
};

// Builds the account object from the dictionary of one group. A missing yes/no entry would read as
// false, since value() gives an invalid QVariant for it and toBool() of that is false; the element
// is declared required, so a group as declared has the entry.
QVariant kontoverbindungZVObject(const QMap<QString, QVariant>& group) {
  auto ktz = std::make_shared<DEG_KTZ_KontoverbindungZVInternational>();
  ktz->setKontoverbindungSEPA(group.value(KV_HBCI_KEY(KTZ_KontoverbindungSEPA)).toBool());
  // Keeps a missing entry apart from an empty one: constFind reaching the end gives nullopt, an
  // entry holding "" gives an optional with an empty string. A plain value(key).toString() would
  // give an empty string for both, and the keepsEmpty flags on the four text elements above would
  // then have no effect on the object.
  const auto text = [&](const QString& key) -> std::optional<QString> {
    const auto it = group.constFind(key);
    return it == group.constEnd() ? std::nullopt : std::optional<QString>(it->toString());
  };
  ktz->setIBAN(text(KV_HBCI_KEY(KTZ_IBAN)));
  ktz->setBIC(text(KV_HBCI_KEY(KTZ_BIC)));
  ktz->setKontoDepotNummer(text(KV_HBCI_KEY(KTZ_KontoDepotNummer)));
  ktz->setUnterkontomerkmal(text(KV_HBCI_KEY(KTZ_Unterkontomerkmal)));
  // toMap() of a missing entry is an empty map, so an account without a bank leaves the bank unset
  // instead of pointing to an object with country 0 and no code. orderAccount further down makes
  // the other choice and builds a bank object in either case.
  const QVariantMap kik = group.value(KV_HBCI_KEY(KTZ_Kreditinstitutskennung_Dict)).toMap();
  if (!kik.isEmpty()) {
    // The country passes through text: a stored "280" becomes 280, and a text that is no number
    // becomes 0, because QString::toLongLong returns 0 on failure and its ok flag is not asked for
    // here.
    ktz->setKreditinstitutskennung(std::make_shared<DEG_Kreditinstitutskennung>(
        kik.value(KV_HBCI_KEY(Land)).toString().toLongLong(),
        kik.value(KV_HBCI_KEY(Code)).toString()));
  }
  // A QVariant remembers the exact type it was given, here a shared pointer to a non-const
  // DEG_KTZ_KontoverbindungZVInternational. Code that takes the account out has to name that same
  // type; with another one it gets a null pointer unless a conversion is registered.
  return QVariant::fromValue(ktz);
}

// The object function makes an entry of the HISPA list an object in place of a dictionary. The
// element table and kontoverbindungZVObject meet through the key names alone, so a key changed in
// one of them has to be changed in the other, or the value is silently missing from the object.
const KvHBCIGroupDeclaration kKontoverbindungZV{.name = "KontoverbindungZVInternational",
                                                .elements = kKontoverbindungZVElements,
                                                .object = kontoverbindungZVObject};

// The SEPA accounts of the customer, as many as the bank lists.
constexpr E kHISPAElements[] = {
    {.key = KvHBCIKey::HISPA_SEPAKontoverbindungenArray,
     .kind = K::RepeatedGroup,
     .presence = kOptional,
     .failText = "parseHISPASegment parse ktz information error",
     .group = &kKontoverbindungZV,
     .maxCount = 255,
     .failsAsWhole = true},
};

// --- order acknowledgements ---

// The identification of a scheduled transfer the bank accepted; a bank that does not assign one
// leaves it out.
constexpr E kHITUEElements[] = {
    {.key = KvHBCIKey::HITUE_Auftragsidentifikation,
     .kind = K::Identifier,
     .maxLength = 99,
     .presence = kOptional,
     .failText = "parseHITUESegment could not parse Auftragsidentifikation"},
};

// --- dialog ---

// Each element answers one synchronisation mode and stays empty for the others; the dialog that
// asked for a value reports it missing.
constexpr E kHISYNElements[] = {
    {.key = KvHBCIKey::Sync_SystemID,
     .kind = K::Identifier,
     .maxLength = 30,
     .presence = kOptional,
     .failText = "parseHISYNSegment could not parse customer system ID"},
    {.key = KvHBCIKey::Sync_Nachrichtennummer,
     .kind = K::Number,
     .maxLength = 4,
     .presence = kOptional,
     .failText = "parseHISYNSegment could not parse message number",
     .minValue = 1,
     .misplacedText = "parseHISYNSegment error reading message number"},
    {.key = KvHBCIKey::Sync_Sicherheitsreferenznummer,
     .kind = K::Digits,
     .maxLength = 16,
     .presence = kOptional,
     .failText = "parseHISYNSegment could not parse security reference number",
     .tooLongText = "parseHISYNSegment could not parse security reference number",
     .limitsWire = true,
     .misplacedText = "parseHISYNSegment error reading security reference number"},
    {.key = KvHBCIKey::Sync_SicherheitsreferenznummerFueDigitaleSignatur,
     .kind = K::Digits,
     .maxLength = 16,
     .presence = kOptional,
     .failText = "parseHISYNSegment could not parse security reference number for digital "
                 "signature",
     .tooLongText = "parseHISYNSegment could not parse security reference number for digital "
                    "signature",
     .limitsWire = true,
     .misplacedText = "parseHISYNSegment error reading security reference number for digital "
                      "signature"},
};

// --- communication access ---

// One way to reach the bank: the service, its address (limited as sent) and the optional
// address addition, filter and filter version (a version that is no number is stepped over).
constexpr E kKommunikationsparameterElements[] = {
    {.key = KvHBCIKey::Kommunikationsdienst,
     .kind = K::Number,
     .maxLength = 4,
     .presence = kRequired,
     .failText = "parseSingleKommunikationsparameter can't parse communication service"},
    {.key = KvHBCIKey::Kommunikationsadresse,
     .kind = K::Alphanumeric,
     .maxLength = 512,
     .presence = kRequired,
     .failText = "parseSingleKommunikationsparameter adress parameter",
     .tooLongText = "parseSingleKommunikationsparameter address is to long",
     .limitsWire = true},
    {.key = KvHBCIKey::Kommunikationsadressenzusatz,
     .kind = K::Alphanumeric,
     .maxLength = 512,
     .presence = kOptional,
     .failText = "parseSingleKommunikationsparameter adress parameter"},
    {.key = KvHBCIKey::Filterfunktion,
     .kind = K::Alphanumeric,
     .maxLength = 3,
     .presence = kOptional,
     .failText = "parseSingleKommunikationsparameter adress parameter"},
    {.key = KvHBCIKey::VersionDerFilterfunktion,
     .kind = K::Number,
     .maxLength = 3,
     .presence = kOptional,
     .failText = "parseSingleKommunikationsparameter adress parameter",
     .dropsUnreadable = true},
};

// Used by HIKOM for up to 255 repeats. Service and address are required in a repeat; the three
// elements behind them are optional and stand at the end, so a repeat may stop right after the
// address.
constexpr KvHBCIGroupDeclaration kKommunikationsparameter{
    "Kommunikationsparameter", kKommunikationsparameterElements, {}};

// The bank (kept as an empty dictionary when sent empty), its default language and the ways to
// reach it, at least one.
const E kHIKOMElements[] = {
    {.key = KvHBCIKey::Kreditinstitutskennung_Dict,
     .kind = K::Group,
     .presence = kRequired,
     .failText = "Kreditinstitutskennung without correct country code",
     .group = &KvHBCIDeclarations::readKreditinstitutskennung(),
     .keepsEmpty = true},
    {.key = KvHBCIKey::Standardsprache,
     .kind = K::Number,
     .maxLength = 4,
     .presence = kRequired,
     .failText = "parseHIKOMSegment can't parse standard language"},
    {.key = KvHBCIKey::BPDKomKommunikationsparameter_Array,
     .kind = K::RepeatedGroup,
     .presence = kRequired,
     .failText = "parseKommunikationsparameter: no parameter found",
     .group = &kKommunikationsparameter,
     .maxCount = 255,
     .noRepeatText = "parseKommunikationsparameter: no parameter found"},
};

// --- security procedures ---

// One security procedure the bank supports: its three-character code and its versions. Versions
// that are empty or not numbers are stepped over; a procedure without any is refused.
constexpr E kSicherheitsverfahrenElements[] = {
    {.key = KvHBCIKey::SicherheitsverfahrenCode,
     .kind = K::Code,
     .maxLength = 3,
     .presence = kOptional,
     .failText = "parseSicherheitsverfahren: could not parse Parameter"},
    {.key = KvHBCIKey::SicherheitsverfahrenVersionen_Array,
     .kind = K::Number,
     .maxLength = 3,
     .presence = kRequired,
     .failText = "parseSicherheitsverfahren: version definition is missing",
     .maxCount = 255,
     .dropsEmptyRepeats = true},
};

// Works on the dictionary of one procedure after its elements were read and returns a failure
// text, or null when the procedure is accepted. It is needed beside the element table because the
// code is declared optional there, and because dropped versions can leave a list with nothing in
// it.
const char* checkSicherheitsverfahren(QMap<QString, QVariant>& group) {
  // The versions are tested before the code, so a procedure lacking both is reported for its
  // versions. toList() of a missing entry is an empty list, which lets one test cover an absent
  // array and one whose repeats were dropped.
  if (group.value(KV_HBCI_KEY(SicherheitsverfahrenVersionen_Array)).toList().isEmpty())
    return "parseSicherheitsverfahren: version definition is missing";
  // The element table limits the code to 3 characters from above; the lower limit is here. "RDH"
  // has size 3 and goes through, while "RD", or a missing code with size 0, is refused.
  if (group.value(KV_HBCI_KEY(SicherheitsverfahrenCode)).toString().size() != 3)
    return "parseSicherheitsverfahren: could not parse Parameter";
  return nullptr;
}

constexpr KvHBCIGroupDeclaration kSicherheitsverfahren{.name = "Sicherheitsverfahren",
                                                       .elements = kSicherheitsverfahrenElements,
                                                       .check = checkSicherheitsverfahren};

// Whether the customer may mix procedures (one character, "J" or "N"), then the procedures.
constexpr E kHISHVElements[] = {
    {.key = KvHBCIKey::SicherheitsverfahrenMischungZulaessig,
     .kind = K::YesNo,
     .maxLength = 1,
     .presence = kRequired,
     .failText = "\"mixture allowed\" of segment HISHV in wrong format",
     .tooLongText = "Error in \"mixture allowed\" of segment HISHV",
     .fixedWidth = true},
    {.key = KvHBCIKey::Sicherheitsverfahren_Array,
     .kind = K::RepeatedGroup,
     .presence = kRequired,
     .failText = "parseSicherheitsverfahren: no parameter found",
     .group = &kSicherheitsverfahren,
     .maxCount = 255,
     .noRepeatText = "parseSicherheitsverfahren: no parameter found"},
};

// --- statements ---

// The booked transactions (never sent empty) and, when the bank sends them, the ones not booked
// yet, each an MT 940 text sent as binary.
constexpr E kHIKAZElements[] = {
    {.key = KvHBCIKey::HIKAZ_GebuchteUmsaetze_Data,
     .kind = K::Binary,
     .presence = kRequired,
     .failText = "parseHIKAZSegment could not parse transactions",
     .minValue = 1,
     .textKey = KvHBCIKey::HIKAZ_GebuchteUmsaetzeAsString},
    {.key = KvHBCIKey::HIKAZ_NichtGebuchteUmsaetze_Data,
     .kind = K::Binary,
     .presence = kOptional,
     .failText = "parseHIKAZSegment could not parse unbooked transactions",
     .textKey = KvHBCIKey::HIKAZ_NichtGebuchteUmsaetzeAsString},
};

// --- accounts as read ---

// An account (KTV): number, optional sub-account and the bank, kept even when sent empty.
const E kReadKontoverbindungKTVElements[] = {
    {.key = KvHBCIKey::KTVKontonummer,
     .kind = K::Identifier,
     .maxLength = 30,
     .presence = kRequired,
     .failText = "Kontoverbindung without account ID"},
    {.key = KvHBCIKey::KTVUnterkontomerkmal,
     .kind = K::Identifier,
     .maxLength = 30,
     .presence = kOptional,
     .failText = "Kontoverbindung without sub account property"},
    {.key = KvHBCIKey::Kreditinstitutskennung_Dict,
     .kind = K::Group,
     .presence = kOptional,
     .failText = "Kreditinstitutskennung without correct country code",
     .group = &KvHBCIDeclarations::readKreditinstitutskennung(),
     .keepsEmpty = true},
};
// The account inside a TAN medium. When a medium leaves it out, its four places, number,
// sub-account and the bank's country and code, are still sent empty, and
// HITABDEG_Kontoverbindung_Dict counts them with absentPositions = 4. If an element is added or
// removed here, that number has to follow, or the validity dates and what comes after them are
// read from shifted places. The bank is optional in this form, whereas orderAccountElements and
// kHISALKontoElements require it.
const KvHBCIGroupDeclaration kReadKontoverbindungKTV{
    "KontoverbindungKTV", kReadKontoverbindungKTVElements, {}};

// An international account (KTI): IBAN, BIC, account, sub-account and the bank, each optional.
const E kReadKontoverbindungKTIElements[] = {
    {.key = KvHBCIKey::KTI_IBAN,
     .kind = K::Identifier,
     .maxLength = 34,
     .presence = kOptional,
     .failText = "parseDEG_kti could not parse IBAN"},
    {.key = KvHBCIKey::KTI_BIC,
     .kind = K::Identifier,
     .maxLength = 11,
     .presence = kOptional,
     .failText = "parseDEG_kti could not parse BIC"},
    {.key = KvHBCIKey::KTI_Kontonummer,
     .kind = K::Identifier,
     .maxLength = 30,
     .presence = kOptional,
     .failText = "parseDEG_kti without account ID"},
    {.key = KvHBCIKey::KTI_Unterkontomerkmal,
     .kind = K::Identifier,
     .maxLength = 30,
     .presence = kOptional,
     .failText = "parseDEG_kti without sub account property"},
    {.key = KvHBCIKey::KTI_Kreditinstitutskennung_Dict,
     .kind = K::Group,
     .presence = kOptional,
     .failText = "Kreditinstitutskennung without correct country code",
     .group = &KvHBCIDeclarations::readKreditinstitutskennung()},
};
// The SMS charge account of a TAN medium. kSepaOrderKonto below reads the same five keys in the
// same order but keeps BIC, account and sub-account when they are sent empty; here they carry no
// such flag. The two tables are therefore not interchangeable, although a consumer finds the
// values under the same names in both.
const KvHBCIGroupDeclaration kReadKontoverbindungKTI{
    "KontoverbindungKTI", kReadKontoverbindungKTIElements, {}};

// --- general bank parameters ---

// The version of the bank parameters, the bank (kept even when sent empty), its name, the number
// of jobs, the languages and FinTS versions supported (each a list in one element) and the
// optional message size and timeouts.
const E kHIBPAElements[] = {
    {.key = KvHBCIKey::BPDversion,
     .kind = K::Number,
     .maxLength = 3,
     .presence = kRequired,
     .failText = "parseHIBPASegment missing bpd version"},
    {.key = KvHBCIKey::Kreditinstitutskennung_Dict,
     .kind = K::Group,
     .presence = kRequired,
     .failText = "Kreditinstitutskennung without correct country code",
     .group = &KvHBCIDeclarations::readKreditinstitutskennung(),
     .keepsEmpty = true},
    {.key = KvHBCIKey::Kreditinstitutsbezeichnung,
     .kind = K::Alphanumeric,
     .maxLength = 60,
     .presence = kRequired,
     .failText = "parseHIBPASegment missing bank name",
     .tooLongText = "parseHIBPASegment bank name is too large",
     .limitsWire = true},
    {.key = KvHBCIKey::AnzahlGeschaeftsvorfallsarten,
     .kind = K::Number,
     .maxLength = 3,
     .presence = kRequired,
     .failText = "parseHIBPASegment num of jobs missing"},
    {.key = KvHBCIKey::UnterstuetzteSprachen_Array,
     .kind = K::Code,
     .maxLength = 3,
     .presence = kRequired,
     .failText = "parseUnterstuetzteSprachen: empty language",
     .tooLongText = "parseUnterstuetzteSprachen: language def too large",
     .noRepeatText = "parseUnterstuetzteSprachen: no language found",
     .listInElement = true},
    {.key = KvHBCIKey::UnterstuetzteHBCIVersionen_Array,
     .kind = K::Number,
     .maxLength = 3,
     .presence = kRequired,
     .failText = "parseUnterstuetzteHBCIVersionen: empty version",
     .tooLongText = "parseUnterstuetzteHBCIVersionen: version def too large",
     .noRepeatText = "parseUnterstuetzteHBCIVersionen: no version found",
     .listInElement = true,
     .notNumberText = "parseUnterstuetzteHBCIVersionen: version is not a Number"},
    {.key = KvHBCIKey::MaximaleNachrichtengroesse,
     .kind = K::Number,
     .maxLength = 4,
     .presence = kOptional,
     .failText = "parseHIBPASegment can't parse max message size"},
    {.key = KvHBCIKey::MinimalerTimeoutWert,
     .kind = K::Number,
     .maxLength = 4,
     .presence = kOptional,
     .failText = "parseHIBPASegment can't parse min timeout value"},
    {.key = KvHBCIKey::MaximalerTimeoutWert,
     .kind = K::Number,
     .maxLength = 4,
     .presence = kOptional,
     .failText = "parseHIBPASegment can't parse max timeout value"},
};

// --- balances and amounts as read ---

// A balance: credit or debit, amount, currency, date and the optional time.
constexpr E kSaldoElements[] = {
    {.key = KvHBCIKey::Saldo_SollHabenKennzeichen,
     .kind = K::Code,
     .maxLength = 1,
     .presence = kRequired,
     .failText = "parseDEG_sdo without correct credit/debit symbol",
     .oneOf = "CD"},
    {.key = KvHBCIKey::Saldo_Wert,
     .kind = K::Amount,
     .maxLength = 15,
     .presence = kRequired,
     .failText = "parseDEG_sdo without amount"},
    {.key = KvHBCIKey::Saldo_Waehrung,
     .kind = K::Code,
     .maxLength = 3,
     .presence = kRequired,
     .failText = "parseDEG_sdo without currency"},
    {.key = KvHBCIKey::Saldo_Datum,
     .kind = K::Date,
     .maxLength = 8,
     .presence = kRequired,
     .failText = "parseDEG_sdo without date"},
    {.key = KvHBCIKey::Saldo_Uhrzeit,
     .kind = K::Time,
     .maxLength = 6,
     .presence = kOptional,
     .failText = "parseDEG_sdo without date"},
};
// Shared by four elements: the balances of DIKKS and DIKKU and the booked and the earmarked
// balance of HISAL. A change here reaches all of them. The direction is a letter of its own, C or
// D, beside the amount, so Saldo_Wert must not be used without Saldo_SollHabenKennzeichen. For the
// code kind, oneOf lists the letters that are accepted.
constexpr KvHBCIGroupDeclaration kSaldo{"Saldo", kSaldoElements, {}};

// An amount: value and currency (at least two characters as sent).
constexpr E kReadBetragElements[] = {
    {.key = KvHBCIKey::Betrag_Wert,
     .kind = K::Amount,
     .maxLength = 15,
     .presence = kRequired,
     .failText = "Amount without value"},
    {.key = KvHBCIKey::Betrag_Waehrung,
     .kind = K::Code,
     .maxLength = 3,
     .presence = kRequired,
     .failText = "Amount without currency",
     .minValue = 2},
};
// Shared by the credit card, balance, suspension and order list tables. On the currency, minValue
// is a lower limit on the length: "EU" is long enough, "E" is not. limitElements reads the same
// two keys without that limit, because there a one-digit text may turn out to be a number of days;
// settleLimit makes up for it with its own test against 2.
constexpr KvHBCIGroupDeclaration kReadBetrag{"Betrag", kReadBetragElements, {}};

// An amount with its sign: value, currency and credit or debit.
constexpr E kBetragMitVorzeichenElements[] = {
    {.key = KvHBCIKey::Betrag_Wert,
     .kind = K::Amount,
     .maxLength = 15,
     .presence = kRequired,
     .failText = "Amount without value"},
    {.key = KvHBCIKey::Betrag_Waehrung,
     .kind = K::Code,
     .maxLength = 3,
     .presence = kRequired,
     .failText = "Amount without currency"},
    {.key = KvHBCIKey::Betrag_SollHabenKennzeichen,
     .kind = K::Code,
     .maxLength = 1,
     .presence = kRequired,
     .failText = "Amount debit/credit sign"},
};
// Uses the same keys for value and currency as kReadBetrag, so a consumer can read both kinds of
// amount alike, and adds Betrag_SollHabenKennzeichen as a third place. That extra place is why the
// two groups cannot stand in for each other: an amount read with the wrong one leaves a place over
// or takes one too many, and the elements behind it shift.
constexpr KvHBCIGroupDeclaration kBetragMitVorzeichen{
    "BetragMitVorzeichen", kBetragMitVorzeichenElements, {}};

// --- credit cards ---

// The card, by version its account and customer numbers, the balance (required, its own
// failures reported as they are) and the optional amounts, each failing as a whole, and the
// next statement date.
constexpr E kDIKKSElements[] = {
    {.key = KvHBCIKey::DIKKS_Kreditkartennummer,
     .kind = K::Identifier,
     .maxLength = 30,
     .presence = kRequired,
     .failText = "parseDIKKSSegment could not parse credit card number"},
    {.key = KvHBCIKey::DIKKS_Kreditkartenkontonummer,
     .kind = K::Identifier,
     .maxLength = 30,
     .presence = kOptional,
     .failText = "parseDIKKSSegment could not parse credit card account number",
     .firstVersion = 1,
     .lastVersion = 1},
    {.key = KvHBCIKey::DIKKS_Kundennummer,
     .kind = K::Identifier,
     .maxLength = 30,
     .presence = kOptional,
     .failText = "parseDIKKSSegment could not parse customer number",
     .firstVersion = 1,
     .lastVersion = 1},
    {.key = KvHBCIKey::DIKKS_Kreditkartenkontonummer_Kundenumme,
     .kind = K::Identifier,
     .maxLength = 30,
     .presence = kOptional,
     .failText = "parseDIKKSSegment could not parse credit card account number / customer number",
     .firstVersion = 3,
     .lastVersion = 3},
    {.key = KvHBCIKey::DIKKS_AktuellerSaldoDict,
     .kind = K::Group,
     .presence = kRequired,
     .failText = "parseDIKKSSegment could not parse credit card amount",
     .group = &kSaldo,
     .failsWhenEmpty = true},
    {.key = KvHBCIKey::DIKKS_VerfuegbarerBetragKreditkarteDict,
     .kind = K::Group,
     .presence = kOptional,
     .failText = "parseDIKKSSegment could not parse Verfügbarer Betrag Kreditkarte",
     .group = &kBetragMitVorzeichen,
     .failsAsWhole = true},
    {.key = KvHBCIKey::DIKKS_SummeOffnerAutorisierungenDict,
     .kind = K::Group,
     .presence = kOptional,
     .failText = "parseDIKKSSegment could not parse Summe offner Autorisierungen",
     .group = &kReadBetrag,
     .failsAsWhole = true},
    {.key = KvHBCIKey::DIKKS_VerfuegungsrahmenDict,
     .kind = K::Group,
     .presence = kOptional,
     .failText = "parseDIKKSSegment could not parse verfuegungsrahmen",
     .group = &kReadBetrag,
     .failsAsWhole = true},
    {.key = KvHBCIKey::DIKKS_VorraussichtlichesAbrechnungsdatum,
     .kind = K::Date,
     .maxLength = 8,
     .presence = kOptional,
     .failText = "parseDIKKSSegment could not parse Vorraussichtliches Abrechnungsdatum"},
};

// --- credit card transactions ---

// A text of a card transaction, each optional.
constexpr E cardText(const char* key, const char* failText, quint16 firstVersion = 0,
                     quint16 lastVersion = 0) {
  // DIKKU is declared for versions 1 and 2. With the default bounds of 0 a text belongs to both;
  // the merchant kind passes 1 and 1 and so drops out in version 2. A version 1 transaction thus
  // has 24 places in the table below, a version 2 transaction 23, and what follows the merchant
  // kind moves up by one.
  return {.key = key,
          .kind = K::Alphanumeric,
          .maxLength = 35,
          .presence = kOptional,
          .failText = failText,
          .firstVersion = firstVersion,
          .lastVersion = lastVersion};
}
// One text for all eight description elements, so a failure report says that a description was
// wrong but not which of the four pairs it was in.
constexpr const char* kCardDescriptionText =
    "parseUmsatzKreditkartenkontoDEGInData without correct defined description";

// A card transaction: who made it, the receipt and booking dates, the optional value date, the
// original amount with the exchange rate (an absent amount takes one place), the booked amount,
// four pairs of description texts, then the optional country, settlement and references (the
// merchant kind in version 1 only). The place after the cash-fee reference is given twice, the
// second one kept; the last element, sent empty, may not be followed by more. The transaction's
// bytes as sent are kept too.
constexpr E kUmsatzKreditkartenkontoElements[] = {
    {.key = KvHBCIKey::DIKKU_Umsatz_GetaetigtVon,
     .kind = K::Alphanumeric,
     .maxLength = 35,
     .presence = kRequired,
     .failText = "parseUmsatzKreditkartenkontoDEGInData without umsatz getaetigt von"},
    {.key = KvHBCIKey::DIKKU_Umsatz_Belegdatum,
     .kind = K::Date,
     .maxLength = 8,
     .presence = kRequired,
     .failText = "parseUmsatzKreditkartenkontoDEGInData without Belegdatum"},
    {.key = KvHBCIKey::DIKKU_Umsatz_Buchungsdatum,
     .kind = K::Date,
     .maxLength = 8,
     .presence = kRequired,
     .failText = "parseUmsatzKreditkartenkontoDEGInData without Buchungsdatum"},
    {.key = KvHBCIKey::DIKKU_Umsatz_Wertstellungsdatum,
     .kind = K::Date,
     .maxLength = 8,
     .presence = kOptional,
     .failText =
         "parseUmsatzKreditkartenkontoDEGInData without correct defined wertstellungsdatum"},
    {.key = KvHBCIKey::DIKKU_Umsatz_OriginalBetragDict,
     .kind = K::Group,
     .presence = kOptional,
     .failText = "parseUmsatzKreditkartenkontoDEGInData without correct defined Originalbetrag",
     .group = &kBetragMitVorzeichen,
     .failsAsWhole = true},
    {.key = KvHBCIKey::DIKKU_Umsatz_Umrechnungskurs,
     .kind = K::Amount,
     .maxLength = 15,
     .presence = kOptional,
     .failText = "parseUmsatzKreditkartenkontoDEGInData without correct defined umrechnungskurs"},
    {.key = KvHBCIKey::DIKKU_Umsatz_BuchungsbetragDict,
     .kind = K::Group,
     .presence = kRequired,
     .failText = "parseUmsatzKreditkartenkontoDEGInData without correct defined Buchungsbetrag",
     .group = &kBetragMitVorzeichen,
     .failsAsWhole = true},
    cardText(KvHBCIKey::DIKKU_Umsatz_Transaktionbeschreibung_Grundtext_1, kCardDescriptionText),
    cardText(KvHBCIKey::DIKKU_Umsatz_Transaktionbeschreibung_Zusatz_1, kCardDescriptionText),
    cardText(KvHBCIKey::DIKKU_Umsatz_Transaktionbeschreibung_Grundtext_2, kCardDescriptionText),
    cardText(KvHBCIKey::DIKKU_Umsatz_Transaktionbeschreibung_Zusatz_2, kCardDescriptionText),
    cardText(KvHBCIKey::DIKKU_Umsatz_Transaktionbeschreibung_Grundtext_3, kCardDescriptionText),
    cardText(KvHBCIKey::DIKKU_Umsatz_Transaktionbeschreibung_Zusatz_3, kCardDescriptionText),
    cardText(KvHBCIKey::DIKKU_Umsatz_Transaktionbeschreibung_Grundtext_4, kCardDescriptionText),
    cardText(KvHBCIKey::DIKKU_Umsatz_Transaktionbeschreibung_Zusatz_4, kCardDescriptionText),
    {.key = KvHBCIKey::DIKKU_Umsatz_Laenderkennzeichen,
     .kind = K::Code,
     .maxLength = 3,
     .presence = kOptional,
     .failText = "parseUmsatzKreditkartenkontoDEGInData without correct defined country id"},
    {.key = KvHBCIKey::DIKKU_Umsatz_Abgerechnet,
     .kind = K::YesNo,
     .maxLength = 1,
     .presence = kOptional,
     .failText = "parseUmsatzKreditkartenkontoDEGInData without correct defined \"Umsatz "
                 "abgerechnet\""},
    cardText(KvHBCIKey::DIKKU_Umsatz_Buchungsreferenz,
             "parseUmsatzKreditkartenkontoDEGInData without correct defined \"Buchungsreferenz\""),
    cardText(KvHBCIKey::DIKKU_Umsatz_Gebuehrenschluessel,
             "parseUmsatzKreditkartenkontoDEGInData without correct defined "
             "\"Gebührenschlüssel\""),
    cardText(KvHBCIKey::DIKKU_Umsatz_Heandlerart,
             "parseUmsatzKreditkartenkontoDEGInData without correct defined \"Händlerart\"", 1, 1),
    cardText(KvHBCIKey::DIKKU_Umsatz_Abrechnungskennzeichen,
             "parseUmsatzKreditkartenkontoDEGInData without correct defined "
             "\"Abrechnungskennzeichen\""),
    cardText(KvHBCIKey::DIKKU_Umsatz_GAA_BAR_Entgeld_Buchungsreferenz,
             "parseUmsatzKreditkartenkontoDEGInData without correct defined "
             "\"GAA/-BAR-Entgeld+Buchungsreferenz\""),
    cardText(KvHBCIKey::DIKKU_Umsatz_GAA_BAR_Entgeld_Buchungsreferenz,
             "parseUmsatzKreditkartenkontoDEGInData without correct defined "
             "\"GAA/-BAR-Entgeld+Buchungsreferenz\""),
    {.key = KvHBCIKey::DIKKU_Umsatz_AEE_Buchungsreferenz,
     .kind = K::Alphanumeric,
     .maxLength = 35,
     .presence = kOptional,
     .failText = "parseUmsatzKreditkartenkontoDEGInData without correct defined "
                 "\"AEE+Buchungsreferenz\"",
     .endsGroup = true},
};
// The key for the raw bytes is named on the group and not in its element list, as it takes no
// place on the wire; the bytes end up beside the values read from them. The cash-fee reference
// stands twice in the list because the wire has two places for it. Removing the seemingly double
// entry would make the last reference read the wrong place.
constexpr KvHBCIGroupDeclaration kUmsatzKreditkartenkonto{
    .name = "UmsatzKreditkartenkonto",
    .elements = kUmsatzKreditkartenkontoElements,
    .rawKey = KvHBCIKey::DIKKU_Umsatz_Original_Data};

// The card's transactions: the card, its account and (version 1) the customer number, the balance
// (required, its own failures reported as they are), the last and the next statement date and the
// transactions, as many as the bank sends.
constexpr E kDIKKUElements[] = {
    {.key = KvHBCIKey::DIKKU_Kreditkartennummer,
     .kind = K::Identifier,
     .maxLength = 30,
     .presence = kRequired,
     .failText = "parseDIKKUSegment without credit card number"},
    {.key = KvHBCIKey::DIKKU_Kreditkartenkontonummer,
     .kind = K::Identifier,
     .maxLength = 30,
     .presence = kOptional,
     .failText = "parseDIKKUSegment without correct defined credit card account number"},
    {.key = KvHBCIKey::DIKKU_Kundennummer,
     .kind = K::Identifier,
     .maxLength = 30,
     .presence = kOptional,
     .failText = "parseDIKKUSegment without correct defined customer number",
     .firstVersion = 1,
     .lastVersion = 1},
    {.key = KvHBCIKey::DIKKU_AktuellerSaldoDict,
     .kind = K::Group,
     .presence = kRequired,
     .failText = "parseDIKKUSegment could not parse credit card balance",
     .group = &kSaldo,
     .failsWhenEmpty = true},
    {.key = KvHBCIKey::DIKKU_DatumDerLetztenAbrechnung,
     .kind = K::Date,
     .maxLength = 8,
     .presence = kOptional,
     .failText = "parseDIKKUSegment without correct defined last final payment date"},
    {.key = KvHBCIKey::DIKKU_VoraussichlichesAbrechungsdatum,
     .kind = K::Date,
     .maxLength = 8,
     .presence = kOptional,
     .failText = "parseDIKKUSegment without correct defined next final payment date"},
    {.key = KvHBCIKey::DIKKU_UmsaetzeArray,
     .kind = K::RepeatedGroup,
     .presence = kOptional,
     .failText = "parseUmsatzKreditkartenkontoDEGInData without umsatz getaetigt von",
     .group = &kUmsatzKreditkartenkonto,
     .maxCount = 65535,
     .tooManyText = "parseDIKKUSegment with more transactions than can be read"},
};

// --- account balances ---

// The account a balance is for, by version: number and bank (3 and 4), number, optional
// sub-account and bank (5 and 6), or the international account's optional IBAN, BIC, number,
// sub-account and bank (7). The bank of a national account is kept even when sent empty; that of
// an international one only when it holds something.
const E kHISALKontoElements[] = {
    {.key = KvHBCIKey::KTVKontonummer,
     .kind = K::Identifier,
     .maxLength = 30,
     .presence = kRequired,
     .failText = "Kontoverbindung without account ID",
     .lastVersion = 6},
    {.key = KvHBCIKey::KTVUnterkontomerkmal,
     .kind = K::Identifier,
     .maxLength = 30,
     .presence = kOptional,
     .failText = "Kontoverbindung without sub account property",
     .firstVersion = 5,
     .lastVersion = 6},
    {.key = KvHBCIKey::Kreditinstitutskennung_Dict,
     .kind = K::Group,
     .presence = kRequired,
     .failText = "Kreditinstitutskennung without correct country code",
     .group = &KvHBCIDeclarations::readKreditinstitutskennung(),
     .lastVersion = 6,
     .keepsEmpty = true},
    {.key = KvHBCIKey::KTI_IBAN,
     .kind = K::Identifier,
     .maxLength = 34,
     .presence = kOptional,
     .failText = "parseDEG_kti could not parse IBAN",
     .firstVersion = 7},
    {.key = KvHBCIKey::KTI_BIC,
     .kind = K::Identifier,
     .maxLength = 11,
     .presence = kOptional,
     .failText = "parseDEG_kti could not parse BIC",
     .firstVersion = 7},
    {.key = KvHBCIKey::KTI_Kontonummer,
     .kind = K::Identifier,
     .maxLength = 30,
     .presence = kOptional,
     .failText = "parseDEG_kti without account ID",
     .firstVersion = 7},
    {.key = KvHBCIKey::KTI_Unterkontomerkmal,
     .kind = K::Identifier,
     .maxLength = 30,
     .presence = kOptional,
     .failText = "parseDEG_kti without sub account property",
     .firstVersion = 7},
    {.key = KvHBCIKey::KTI_Kreditinstitutskennung_Dict,
     .kind = K::Group,
     .presence = kOptional,
     .failText = "Kreditinstitutskennung without correct country code",
     .group = &KvHBCIDeclarations::readKreditinstitutskennung(),
     .firstVersion = 7},
};
// The dictionary has different keys by version: up to 6 the KTV number and
// Kreditinstitutskennung_Dict, from 7 on the KTI keys. Whoever reads
// HISAL_KontoverbindungAuftraggeber_Dict has to look for both sets. The bounds 6 and 7 meet
// without a gap or an overlap, and they must be moved together, since a version that matched both
// sets would expect two accounts in one group.
const KvHBCIGroupDeclaration kHISALKonto{"KontoverbindungSaldo", kHISALKontoElements, {}};

// A time stamp: date and the optional time.
constexpr E kZeitstempelElements[] = {
    {.key = KvHBCIKey::Zeitstempel_Datum,
     .kind = K::Date,
     .maxLength = 8,
     .presence = kRequired,
     .failText = "parseDEG_tsp could not parse date"},
    {.key = KvHBCIKey::Zeitstempel_Uhrzeit,
     .kind = K::Time,
     .maxLength = 6,
     .presence = kOptional,
     .failText = "parseDEG_tsp could not parse date"},
};
// Used by HISAL for the booking time from version 6 on, where it takes over from the separate date
// and time texts that end with version 5. The time may be missing, so a consumer cannot count on
// Zeitstempel_Uhrzeit being in the dictionary.
constexpr KvHBCIGroupDeclaration kZeitstempel{"Zeitstempel", kZeitstempelElements, {}};

// An optional group of the balance answer: its failures, wherever inside it, are the segment's.
constexpr E balanceGroup(const char* key, const KvHBCIGroupDeclaration& group, const char* failText,
                         quint16 firstVersion = 0) {
  // The group is kept by address, so the argument has to be one of the static groups of this file;
  // a temporary would leave a dangling pointer in the table. failText is stored as a pointer too,
  // which suits string literals. With failsAsWhole the text given here replaces the texts of the
  // inner elements, so a bad currency in the credit line is reported as a bad credit line and not
  // as "Amount without currency".
  return {.key = key,
          .kind = K::Group,
          .presence = kOptional,
          .failText = failText,
          .group = &group,
          .firstVersion = firstVersion,
          .failsAsWhole = true};
}
// An optional text of the balance answer with an upper version bound, the counterpart to
// balanceGroup with its lower one. The booking date and time pass 5 and end there, while the
// overdraft amount and the time stamp begin with 6, so a version has one form of the booking time
// or the other. The due date passes no bound and stands at the end in all versions.
constexpr E balanceText(const char* key, const char* failText, quint16 lastVersion = 0) {
  // The kind is Alphanumeric, so the booking date, the booking time and the due date reach the
  // dictionary as texts of up to 8 characters and are not read as a date or time. Saldo_Datum, by
  // contrast, is declared as K::Date. A consumer has to interpret these three itself.
  return {.key = key,
          .kind = K::Alphanumeric,
          .maxLength = 8,
          .presence = kOptional,
          .failText = failText,
          .lastVersion = lastVersion};
}

// The account, its product name and currency, the booked balance (required, failing as a whole),
// then the optional balances, amounts and dates its version has.
const E kHISALElements[] = {
    {.key = KvHBCIKey::HISAL_KontoverbindungAuftraggeber_Dict,
     .kind = K::Group,
     .presence = kRequired,
     .failText = "Kontoverbindung without account ID",
     .group = &kHISALKonto,
     .keepsEmpty = true},
    {.key = KvHBCIKey::HISAL_Kontoproduktbezeichnung,
     .kind = K::Alphanumeric,
     .maxLength = 35,
     .presence = kRequired,
     .failText = "parseHISALSegment could not parse account product name"},
    {.key = KvHBCIKey::HISAL_Kontowaehrung,
     .kind = K::Code,
     .maxLength = 3,
     .presence = kRequired,
     .failText = "parseHISALSegment could not parse account currency"},
    {.key = KvHBCIKey::HISAL_GebuchterSaldo_Dict,
     .kind = K::Group,
     .presence = kRequired,
     .failText = "parseHISALSegment could not parse account amount",
     .group = &kSaldo,
     .failsAsWhole = true,
     .failsWhenEmpty = true},
    balanceGroup(KvHBCIKey::HISAL_VorgemerkterSaldo_Dict, kSaldo,
                 "parseHISALSegment could not parse earmarked account amount"),
    balanceGroup(KvHBCIKey::HISAL_Kreditlinie_Dict, kReadBetrag,
                 "parseHISALSegment could not parse credit line"),
    balanceGroup(KvHBCIKey::HISAL_VerfuegbarerBetrag_Dict, kReadBetrag,
                 "parseHISALSegment could not parse available amount"),
    balanceGroup(KvHBCIKey::HISAL_BereitsVerfuegterBetrag_Dict, kReadBetrag,
                 "parseHISALSegment could not parse used amount"),
    balanceGroup(KvHBCIKey::HISAL_UeberziehungsBetragDict, kReadBetrag,
                 "parseHISALSegment could not parse overdraft amount", 6),
    balanceGroup(KvHBCIKey::HISAL_Buchungszeitpunkt_Dict, kZeitstempel,
                 "parseHISALSegment could not parse booking timestamp", 6),
    balanceText(KvHBCIKey::HISAL_BuchungsdatumDesSaldos,
                "parseHISALSegment could not parse saldo booking date", 5),
    balanceText(KvHBCIKey::HISAL_BuchungsuhrzeitDesSaldos,
                "parseHISALSegment could not parse saldo booking time", 5),
    balanceText(KvHBCIKey::HISAL_Faelligkeitsdatum,
                "parseHISALSegment could not parse payment date"),
};

// --- TAN media ---

// One TAN medium as the bank lists it; which elements a version has follows the segment's
// version. An absent account takes its four empty positions; the SMS charge account is kept even
// when sent empty.
constexpr E tanMediumText(const char* key, const char* failText, quint16 firstVersion = 0) {
  // Dates of a TAN medium that go through this helper, such as HITABDEG_GueltigAb or
  // HITABDEG_LetzteBenutzung, are kept as plain text of up to 99 characters and not read as
  // K::Date. With the default bound of 0 an element belongs to all versions HITAB is declared for,
  // 1 to 4.
  return {.key = key,
          .kind = K::Alphanumeric,
          .maxLength = 99,
          .presence = kOptional,
          .failText = failText,
          .firstVersion = firstVersion};
}
// By version: 1 has ten of the sixteen elements; 2 adds the card kind, the account, the name of
// the medium and the SMS charge account and has fourteen; 3 adds the masked mobile number; 4 adds
// the full one and has all sixteen. An element missing from a version takes no place, so a wrong
// bound makes everything behind it read its neighbour's value.
const E kTanMediumElements[] = {
    {.key = KvHBCIKey::HITABDEG_TanMediumKlasse,
     .kind = K::Code,
     .maxLength = 1,
     .presence = kRequired,
     .failText = "parseDEG_TanMediumList could not parse TAN-Medium-Klasse"},
    {.key = KvHBCIKey::HITABDEG_Status,
     .kind = K::Code,
     .maxLength = 1,
     .presence = kRequired,
     .failText = "parseDEG_TanMediumList could not parse Status"},
    tanMediumText(KvHBCIKey::HITABDEG_Kartennummer,
                  "parseDEG_TanMediumList could not parse Kartennummer"),
    tanMediumText(KvHBCIKey::HITABDEG_Kartenfolgenummer,
                  "parseDEG_TanMediumList could not parse Kartenfolgenummer"),
    {.key = KvHBCIKey::HITABDEG_Kartenart,
     .kind = K::Number,
     .maxLength = 2,
     .presence = kOptional,
     .failText = "parseDEG_TanMediumList could not parse Kartenart",
     .firstVersion = 2},
    {.key = KvHBCIKey::HITABDEG_Kontoverbindung_Dict,
     .kind = K::Group,
     .presence = kOptional,
     .failText = "Kontoverbindung without account ID",
     .group = &kReadKontoverbindungKTV,
     .firstVersion = 2,
     .absentPositions = 4},
    tanMediumText(KvHBCIKey::HITABDEG_GueltigAb,
                  "parseDEG_TanMediumList could not parse Gueltig ab"),
    tanMediumText(KvHBCIKey::HITABDEG_GueltigBis,
                  "parseDEG_TanMediumList could not parse Gueltig bis"),
    tanMediumText(KvHBCIKey::HITABDEG_TanListennummer,
                  "parseDEG_TanMediumList could not parse TAN-Listennummer"),
    tanMediumText(KvHBCIKey::HITABDEG_BezeichnungDesTanMediums,
                  "parseDEG_TanMediumList could not parse Bezeichnung des TAN-Mediums", 2),
    tanMediumText(KvHBCIKey::HITABDEG_MobiltelefonnummerVerschleiert,
                  "parseDEG_TanMediumList could not parse Mobiltelefonnummer verschleiert", 3),
    tanMediumText(KvHBCIKey::HITABDEG_Mobiltelefonnummer,
                  "parseDEG_TanMediumList could not parse Mobiltelefonnummer", 4),
    {.key = KvHBCIKey::HITABDEG_SMSAbbuchungskonto_Dict,
     .kind = K::Group,
     .presence = kOptional,
     .failText = "parseDEG_kti could not parse IBAN",
     .group = &kReadKontoverbindungKTI,
     .firstVersion = 2,
     .keepsEmpty = true},
    {.key = KvHBCIKey::HITABDEG_AnzahlFreieTans,
     .kind = K::Number,
     .maxLength = 3,
     .presence = kOptional,
     .failText = "parseDEG_TanMediumList could not parse Anzahl freie TANs"},
    tanMediumText(KvHBCIKey::HITABDEG_LetzteBenutzung,
                  "parseDEG_TanMediumList could not parse Letzte Benutzung"),
    tanMediumText(KvHBCIKey::HITABDEG_FreigeschaltetAm,
                  "parseDEG_TanMediumList could not parse Freigeschaltet am"),
};
// Repeated up to 255 times in HITAB. With no object function and no answer function on the
// segment, a medium stays a dictionary, and a consumer has to test for a key before using it, as
// fourteen of the elements are optional and six depend on the version.
const KvHBCIGroupDeclaration kTanMedium{"TanMediumListe", kTanMediumElements, {}};

// The TAN usage option and the media, as many as the bank lists; the segment must end after them.
const E kHITABElements[] = {
    {.key = KvHBCIKey::HITAB_TanEinsatzoption,
     .kind = K::Number,
     .maxLength = 1,
     .presence = kRequired,
     .failText = "parseHITABSegment could not parse tan usage option"},
    {.key = KvHBCIKey::HITAB_TanMediumListe_Array,
     .kind = K::RepeatedGroup,
     .presence = kOptional,
     .failText = "parseDEG_TanMediumList could not parse TAN-Medium-Klasse",
     .group = &kTanMedium,
     .maxCount = 255},
};

// --- bank messages ---

// A message from the bank: subject and free text, kept as one KvHBCISegmentHIKIM in a list (empty
// for a segment of its head alone).
constexpr E kHIKIMElements[] = {
    {.key = KvHBCIKey::HIKIM_Betreff,
     .kind = K::Alphanumeric,
     .maxLength = 35,
     .presence = kOptional,
     .failText = "parseHIKIMSegment could not parse subject"},
    {.key = KvHBCIKey::HIKIM_Freitextmeldung,
     .kind = K::Text,
     .maxLength = 2048,
     .presence = kOptional,
     .failText = "parseHIKIMSegment could not parse text",
     // The subject went on as a group: the segment cannot be read to its end.
     .misplacedText = "HIKIM: the segment could not be read to its end"},
};

// bodyPresent tells a segment with content behind its head from one of the head alone. The list is
// inserted in both cases, so a consumer finds the key with an empty list instead of no key. The
// return value is the place for a failure text; nothing can fail here, so it is a null string.
QString hikimAnswer(QMap<QString, QVariant>& dict, bool bodyPresent) {
  QVariantList messages;
  if (bodyPresent) {
    auto message = std::make_shared<KvHBCISegmentHIKIM>();
    const QString subject = KV_HBCI_KEY(HIKIM_Betreff);
    const QString text = KV_HBCI_KEY(HIKIM_Freitextmeldung);
    // take() hands the value over and removes the entry in one step, so the text is not left in
    // the dictionary beside the object. The contains() test keeps a missing subject unset in the
    // object instead of setting it to an empty text; the next line does the same for the free
    // text.
    if (dict.contains(subject)) message->setBetreff(dict.take(subject).toString());
    if (dict.contains(text)) message->setFreitextmeldung(dict.take(text).toString());
    messages.append(QVariant::fromValue(message));
  }
  dict.insert(KV_HBCI_KEY(MessageParserKreditinstitutsmeldungenArray), messages);
  return {};
}

// --- SEPA order lists ---

// The account of a listed SEPA order: IBAN (absent when empty), BIC, account and sub-account (each
// kept empty when sent empty, absent when the group ended before it) and the bank, kept when it
// holds something.
const E kSepaOrderKontoElements[] = {
    {.key = KvHBCIKey::KTI_IBAN,
     .kind = K::Identifier,
     .maxLength = 34,
     .presence = kOptional,
     .failText = "parseDEG_kti could not parse IBAN"},
    {.key = KvHBCIKey::KTI_BIC,
     .kind = K::Identifier,
     .maxLength = 11,
     .presence = kOptional,
     .failText = "parseDEG_kti could not parse BIC",
     .keepsEmpty = true},
    {.key = KvHBCIKey::KTI_Kontonummer,
     .kind = K::Identifier,
     .maxLength = 30,
     .presence = kOptional,
     .failText = "parseDEG_kti without account ID",
     .keepsEmpty = true},
    {.key = KvHBCIKey::KTI_Unterkontomerkmal,
     .kind = K::Identifier,
     .maxLength = 30,
     .presence = kOptional,
     .failText = "parseDEG_kti without sub account property",
     .keepsEmpty = true},
    {.key = KvHBCIKey::KTI_Kreditinstitutskennung_Dict,
     .kind = K::Group,
     .presence = kOptional,
     .failText = "Kreditinstitutskennung without correct country code",
     .group = &KvHBCIDeclarations::readKreditinstitutskennung()},
};
// Shared by HICSB and HICDB and turned into an object by sepaOrderAccount. The IBAN has no
// keepsEmpty, so an IBAN sent empty reaches the object as nullopt, while a BIC, account or
// sub-account sent empty reaches it as an optional holding an empty text.
const KvHBCIGroupDeclaration kSepaOrderKonto{
    "KontoverbindungInternational", kSepaOrderKontoElements, {}};

// A listed scheduled SEPA transfer: the account (kept even when sent empty), the optional
// descriptor, the SEPA document, the optional order identification and the two permissions.
const E kHICSBElements[] = {
    {.key = KvHBCIKey::SEPA_KontoverbindungKTI_Dict,
     .kind = K::Group,
     .presence = kRequired,
     .failText = "parseHICSBSegment: can't parse 'Kontoverbindung International'",
     .group = &kSepaOrderKonto,
     .keepsEmpty = true},
    {.key = KvHBCIKey::SEPA_Descriptor,
     .kind = K::Alphanumeric,
     .maxLength = 256,
     .presence = kOptional,
     .failText = "parseHICSBSegment: can't parse 'SEPA Descriptor'"},
    {.key = KvHBCIKey::SEPA_PainMessage,
     .kind = K::Binary,
     .presence = kRequired,
     .failText = "parseHICSBSegment: can't parse 'Sepa Pain Message'"},
    {.key = KvHBCIKey::Auftrag_Auftragsidentifikation,
     .kind = K::Identifier,
     .maxLength = 99,
     .presence = kOptional,
     .failText = "parseHICSBSegment: can't parse 'Auftragsidentifikation'"},
    {.key = KvHBCIKey::Auftrag_Loeschbar,
     .kind = K::YesNo,
     .maxLength = 1,
     .presence = kOptional,
     .failText = "parseHICSBSegment: can't parse 'Auftrag löschbar'"},
    {.key = KvHBCIKey::Auftrag_Aenderbar,
     .kind = K::YesNo,
     .maxLength = 1,
     .presence = kOptional,
     .failText = "parseHICSBSegment: can't parse 'Auftrag änderbar'"},
};

// The account object of a listed SEPA order from its group as read.
std::shared_ptr<const DEG_KTI_KontoverbindungInternational> sepaOrderAccount(
    const QVariantMap& group) {
  // The same lookup as in kontoverbindungZVObject: no entry gives nullopt, an entry gives its text
  // even when that is empty. The keepsEmpty flags in kSepaOrderKontoElements rely on it.
  const auto text = [&](const QString& key) -> std::optional<QString> {
    const auto it = group.constFind(key);
    return it == group.constEnd() ? std::nullopt : std::optional<QString>(it->toString());
  };
  // Stays null when the group holds no bank, and the null pointer is handed to the account as it
  // is. Readers of the account must therefore expect a missing bank, which is usual for an account
  // given by its IBAN.
  std::shared_ptr<const DEG_Kreditinstitutskennung> kik;
  const QVariantMap bank = group.value(KV_HBCI_KEY(KTI_Kreditinstitutskennung_Dict)).toMap();
  if (!bank.isEmpty()) {
    kik = std::make_shared<DEG_Kreditinstitutskennung>(
        bank.value(KV_HBCI_KEY(Land)).toString().toLongLong(),
        bank.value(KV_HBCI_KEY(Code)).toString());
  }
  // The arguments follow the order IBAN, BIC, account, sub-account, bank. The first four have the
  // same type, so the compiler would not notice two of them being swapped.
  return std::make_shared<DEG_KTI_KontoverbindungInternational>(
      text(KV_HBCI_KEY(KTI_IBAN)), text(KV_HBCI_KEY(KTI_BIC)), text(KV_HBCI_KEY(KTI_Kontonummer)),
      text(KV_HBCI_KEY(KTI_Unterkontomerkmal)), kik);
}

// The listed order as its object, the SEPA document read by the installed reader (the reader's
// reason, when it gives one, follows the segment's); the elements read are taken out.
QString hicsbAnswer(QMap<QString, QVariant>& dict, bool) {
  const QString painFail = QString::fromUtf8("parseHICSBSegment: can't parse 'Sepa Pain Message'");
  // The document comes first: when no message can be created or its parse fails, the function
  // returns before a result object exists, so the dictionary gets no half-filled result. A failed
  // parse has already taken SEPA_PainMessage out, while the account, the descriptor and the
  // identification are still in the dictionary.
  const std::shared_ptr<SepaPainMessage> message =
      SepaPainMessage::createWithTransactionTypeSepaDataFormats(0, std::nullopt);
  if (!message) return painFail;
  if (!message->parseFromData(dict.take(KV_HBCI_KEY(SEPA_PainMessage)).toByteArray())) {
    // The reason is asked for after the failed parse, from the same message object. With a reason
    // "x" the result reads "parseHICSBSegment: can't parse 'Sepa Pain Message': x"; without one
    // the colon is left off as well. The returned text is what marks the segment as failed, so it
    // must not be empty here.
    const QString why = message->parseError();
    return why.isEmpty() ? painFail : painFail + QStringLiteral(": ") + why;
  }
  // take() of a missing key gives an invalid QVariant whose text is empty, so a missing and an
  // empty entry both become nullopt, and the key is gone afterwards either way. textIn below
  // differs on both points: it leaves the entry where it is and reports an empty text as present.
  const auto optionalText = [&](const QString& key) -> std::optional<QString> {
    const QString text = dict.take(key).toString();
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
  };
  // The head is read with value() and not with take(), so it stays in the dictionary beside the
  // result. Its numbers are read as 64-bit integers and then cut to 32 bits. A missing head gives
  // an empty map, which ends as an empty identifier and 0 for number and version.
  const QVariantMap head = dict.value(KV_HBCI_KEY(Segmentkopf)).toMap();
  auto result = std::make_shared<KvHBCISegmentHICSB>();
  result->setIdentifier(head.value(KV_HBCI_KEY(Segmentkennung)).toString());
  result->setSegmentNumber(quint32(head.value(KV_HBCI_KEY(Segmentnummer)).toLongLong()));
  result->setSegmentVersion(quint32(head.value(KV_HBCI_KEY(Segmentversion)).toLongLong()));
  result->setSepaPainMessage(message);
  // The account is declared with keepsEmpty, so its map may have nothing in it. sepaOrderAccount
  // then still returns an object, with four unset texts and a null bank, and the result has an
  // account in either case.
  result->setKontoverbindungInternational(
      sepaOrderAccount(dict.take(KV_HBCI_KEY(SEPA_KontoverbindungKTI_Dict)).toMap()));
  result->setSepaDescriptor(optionalText(KV_HBCI_KEY(SEPA_Descriptor)));
  result->setAuftragsidentifikation(optionalText(KV_HBCI_KEY(Auftrag_Auftragsidentifikation)));
  // A permission the bank did not send ends as false, because take() returns an invalid QVariant
  // and toBool() of that is false. The setter gets the same value as for a sent N, so an unknown
  // permission counts as refused.
  result->setAuftragLoeschbar(dict.take(KV_HBCI_KEY(Auftrag_Loeschbar)).toBool());
  result->setAuftragAenderbar(dict.take(KV_HBCI_KEY(Auftrag_Aenderbar)).toBool());
  // hicdbAnswer uses the same key for its own result type. Code that takes the result out has to
  // go by the type the QVariant holds, or by the segment, before it asks for a KvHBCISegmentHICSB.
  dict.insert(KV_HBCI_KEY(MessageParserResultSegment), QVariant::fromValue(result));
  return {};
}

// The execution of a listed standing order: first execution, unit (month or week), interval, day
// and the optional last execution.
constexpr E kReadDauerauftragdetailsElements[] = {
    {.key = KvHBCIKey::Dauerauftrag_ErstmaligeAusfuehrung,
     .kind = K::Date,
     .maxLength = 8,
     .presence = kRequired,
     .failText = "Error parsing element 1 of 'Dauerauftragsdetails'"},
    {.key = KvHBCIKey::Dauerauftrag_Zeiteinheit,
     .kind = K::Code,
     .maxLength = 1,
     .presence = kRequired,
     .failText = "Error parsing element 2 of 'Dauerauftragsdetails'. Value must be 'M' or 'W'.",
     .oneOf = "MW"},
    {.key = KvHBCIKey::Dauerauftrag_Turnus,
     .kind = K::Number,
     .maxLength = 2,
     .presence = kRequired,
     .failText = "Error parsing element 3 of 'Dauerauftragsdetails'"},
    {.key = KvHBCIKey::Dauerauftrag_Ausfuehrungstag,
     .kind = K::Number,
     .maxLength = 2,
     .presence = kRequired,
     .failText = "Error parsing element 4 of 'Dauerauftragsdetails'"},
    {.key = KvHBCIKey::Dauerauftrag_LetztmaligeAusfuehrung,
     .kind = K::Date,
     .maxLength = 8,
     .presence = kOptional,
     .failText = "Error parsing element 5 of 'Dauerauftragsdetails'"},
};
// Shared by HICDB and HIDAB. Both refer to it with failsAsWhole, so a bad interval is reported
// with the text of the referring element, and the numbered texts above do not reach the caller
// from these two segments. The unit accepts M and W, and the meaning of the execution day depends
// on it, so the two values belong together.
constexpr KvHBCIGroupDeclaration kReadDauerauftragdetails{
    "Dauerauftragsdetails", kReadDauerauftragdetailsElements, {}};

// The suspension of a listed standing order: yearly or not, from and to (each kept empty when sent
// empty), the count (stepped over when it is no number) and a different amount.
constexpr E kReadAussetzungElements[] = {
    {.key = KvHBCIKey::Aussetzung_JaehrlichWiederkehrend,
     .kind = K::YesNo,
     .maxLength = 1,
     .presence = kRequired,
     .failText = "Error parsing DEG 'Aussetzung'."},
    {.key = KvHBCIKey::Aussetzung_Von,
     .kind = K::Date,
     .maxLength = 8,
     .presence = kOptional,
     .failText = "Error parsing DEG 'Aussetzung'.",
     .keepsEmpty = true},
    {.key = KvHBCIKey::Aussetzung_Bis,
     .kind = K::Date,
     .maxLength = 8,
     .presence = kOptional,
     .failText = "Error parsing DEG 'Aussetzung'.",
     .keepsEmpty = true},
    {.key = KvHBCIKey::Aussetzung_Anzahl,
     .kind = K::Number,
     .maxLength = 2,
     .presence = kOptional,
     .failText = "Error parsing DEG 'Aussetzung'.",
     .dropsUnreadable = true},
    {.key = KvHBCIKey::Aussetzung_Betrag_Dict,
     .kind = K::Group,
     .presence = kOptional,
     .failText = "Amount without value",
     .group = &kReadBetrag},
};
// Shared by HICDB and HIDAB. Unlike the execution, it is referred to without failsAsWhole, so
// failures inside it keep their own texts, including those of the nested amount such as "Amount
// without currency". A count that is no number is stepped over and leaves no entry, which
// standingOrderSuspension passes on as an unset count.
constexpr KvHBCIGroupDeclaration kReadAussetzung{"Aussetzung", kReadAussetzungElements, {}};

// A permission of a listed standing order, kept when it reads as J or N.
constexpr E permission(const char* key, const char* failText) {
  // Used for the three permissions at the end of HICDB and HIDAB. An unreadable value leaves no
  // entry, and the two answer functions deal with that differently: hicdbAnswer passes false to
  // the setter, hidabAnswer does not call the setter at all. HICSB declares its two permissions
  // directly and without dropsUnreadable.
  return {.key = key,
          .kind = K::YesNo,
          .maxLength = 1,
          .presence = kOptional,
          .failText = failText,
          .dropsUnreadable = true};
}

// A listed SEPA standing order: the account (kept even when sent empty), the optional descriptor,
// the SEPA document, the optional order identification, the execution (failing as a whole), the
// optional suspension and the permissions to change, suspend and delete it.
const E kHICDBElements[] = {
    {.key = KvHBCIKey::SEPA_KontoverbindungKTI_Dict,
     .kind = K::Group,
     .presence = kRequired,
     .failText = "parseHICDBSegment: can't parse 'Kontoverbindung International'",
     .group = &kSepaOrderKonto,
     .keepsEmpty = true},
    {.key = KvHBCIKey::SEPA_Descriptor,
     .kind = K::Alphanumeric,
     .maxLength = 256,
     .presence = kOptional,
     .failText = "parseHICDBSegment: can't parse 'SEPA Descriptor'"},
    {.key = KvHBCIKey::SEPA_PainMessage,
     .kind = K::Binary,
     .presence = kRequired,
     .failText = "parseHICDBSegment: can't parse 'Sepa Pain Message'"},
    {.key = KvHBCIKey::Auftrag_Auftragsidentifikation,
     .kind = K::Identifier,
     .maxLength = 99,
     .presence = kOptional,
     .failText = "parseHICDBSegment: can't parse 'Auftragsidentifikation'"},
    {.key = KvHBCIKey::Dauerauftrag_Details_Dict,
     .kind = K::Group,
     .presence = kRequired,
     .failText = "parseHICDBSegment: can't parse 'Dauerauftragdetails'",
     .group = &kReadDauerauftragdetails,
     .failsAsWhole = true},
    {.key = KvHBCIKey::Dauerauftrag_Aussetzung_Dict,
     .kind = K::Group,
     .presence = kOptional,
     .failText = "Error parsing DEG 'Aussetzung'.",
     .group = &kReadAussetzung},
    permission(KvHBCIKey::Auftrag_Aenderbar, "parseHICDBSegment: can't parse 'Auftrag änderbar'"),
    permission(KvHBCIKey::Auftrag_Aussetzbar,
               "parseHICDBSegment: can't parse 'Auftrag aussetzbar'"),
    permission(KvHBCIKey::Auftrag_Loeschbar, "parseHICDBSegment: can't parse 'Auftrag löschbar'"),
};

// The text of `key` in a group as read, none when the group has none.
std::optional<QString> textIn(const QVariantMap& group, const QString& key) {
  // An entry with an empty text counts as present and gives an optional holding "". That matters
  // for the dates of a suspension, which are declared with keepsEmpty. The group is not changed,
  // so callers working on a segment's dictionary have to remove the entry themselves, as
  // hitubAnswer does.
  const auto it = group.constFind(key);
  return it == group.constEnd() ? std::nullopt : std::optional<QString>(it->toString());
}

// A standing order's execution as its object.
std::shared_ptr<const DEG_Dauerauftragdetails> standingOrderDetails(const QVariantMap& details) {
  // The first four values come from required elements and are passed as plain values; one that is
  // missing would turn into an empty text or 0. The last execution is optional and passed as such,
  // so an order without an end arrives with nullopt and not with an empty date.
  return std::make_shared<DEG_Dauerauftragdetails>(
      details.value(KV_HBCI_KEY(Dauerauftrag_ErstmaligeAusfuehrung)).toString(),
      details.value(KV_HBCI_KEY(Dauerauftrag_Zeiteinheit)).toString(),
      details.value(KV_HBCI_KEY(Dauerauftrag_Turnus)).toLongLong(),
      details.value(KV_HBCI_KEY(Dauerauftrag_Ausfuehrungstag)).toLongLong(),
      textIn(details, KV_HBCI_KEY(Dauerauftrag_LetztmaligeAusfuehrung)));
}

// A standing order's suspension as its object.
std::shared_ptr<const DEG_Aussetzung> standingOrderSuspension(const QVariantMap& suspension) {
  // The count is set when its key is present, which keeps a count of 0 apart from no count.
  // Reading it with value().toLongLong() alone would turn an absent or dropped count into 0.
  std::optional<qint64> count;
  if (suspension.contains(KV_HBCI_KEY(Aussetzung_Anzahl)))
    count = suspension.value(KV_HBCI_KEY(Aussetzung_Anzahl)).toLongLong();
  // Stays null unless the group holds something, so a suspension without a different amount has no
  // amount object. An object with an empty value and currency would look like a real amount to the
  // reader of the suspension.
  std::shared_ptr<const DEG_Betrag> amount;
  const QVariantMap betrag = suspension.value(KV_HBCI_KEY(Aussetzung_Betrag_Dict)).toMap();
  if (!betrag.isEmpty()) {
    amount = std::make_shared<DEG_Betrag>(betrag.value(KV_HBCI_KEY(Betrag_Wert)).toString(),
                                          betrag.value(KV_HBCI_KEY(Betrag_Waehrung)).toString());
  }
  // Expects the group of a suspension that was sent. For an empty map it would still return an
  // object, not yearly, with unset dates, count and amount, which is why both callers test for the
  // key first.
  return std::make_shared<DEG_Aussetzung>(
      suspension.value(KV_HBCI_KEY(Aussetzung_JaehrlichWiederkehrend)).toBool(),
      textIn(suspension, KV_HBCI_KEY(Aussetzung_Von)),
      textIn(suspension, KV_HBCI_KEY(Aussetzung_Bis)), count, amount);
}

// The listed standing order as its object, like hicsbAnswer.
QString hicdbAnswer(QMap<QString, QVariant>& dict, bool) {
  const QString painFail = QString::fromUtf8("parseHICDBSegment: can't parse 'Sepa Pain Message'");
  // The order of steps is that of hicsbAnswer: create, parse, and build the result after both have
  // worked. The difference is the factory, which is called without a transaction type here. A null
  // message ends the function before the dictionary is touched.
  const std::shared_ptr<SepaPainMessage> message = SepaPainMessage::create();
  if (!message) return painFail;
  if (!message->parseFromData(dict.take(KV_HBCI_KEY(SEPA_PainMessage)).toByteArray())) {
    const QString why = message->parseError();
    return why.isEmpty() ? painFail : painFail + QStringLiteral(": ") + why;
  }
  const auto optionalText = [&](const QString& key) -> std::optional<QString> {
    const QString text = dict.take(key).toString();
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
  };
  const QVariantMap head = dict.value(KV_HBCI_KEY(Segmentkopf)).toMap();
  auto result = std::make_shared<KvHBCISegmentHICDB>();
  result->setIdentifier(head.value(KV_HBCI_KEY(Segmentkennung)).toString());
  result->setSegmentNumber(quint32(head.value(KV_HBCI_KEY(Segmentnummer)).toLongLong()));
  result->setSegmentVersion(quint32(head.value(KV_HBCI_KEY(Segmentversion)).toLongLong()));
  result->setSepaPainMessage(message);
  result->setKontoverbindungInternational(
      sepaOrderAccount(dict.take(KV_HBCI_KEY(SEPA_KontoverbindungKTI_Dict)).toMap()));
  result->setSepaDescriptor(optionalText(KV_HBCI_KEY(SEPA_Descriptor)));
  result->setAuftragsidentifikation(optionalText(KV_HBCI_KEY(Auftrag_Auftragsidentifikation)));
  // The group is required and taken whole, then read by the same helper hidabAnswer uses, so a
  // change in the keys of the execution has one place in the answer functions to follow it.
  result->setDauerauftragdetails(
      standingOrderDetails(dict.take(KV_HBCI_KEY(Dauerauftrag_Details_Dict)).toMap()));
  // The key is tested before the helper is called, because standingOrderSuspension returns an
  // object even for an empty map. Without the test an order that is not suspended would get a
  // suspension that merely has nothing in it.
  const QString suspensionKey = KV_HBCI_KEY(Dauerauftrag_Aussetzung_Dict);
  if (dict.contains(suspensionKey))
    result->setAussetzung(standingOrderSuspension(dict.take(suspensionKey).toMap()));
  // All three permissions are set whether or not they were sent; a missing or unreadable one
  // becomes false through the invalid QVariant that take() returns. After these lines the entries
  // are gone, so the object is the one place that holds them.
  result->setAuftragAenderbar(dict.take(KV_HBCI_KEY(Auftrag_Aenderbar)).toBool());
  result->setAuftragAussetzbar(dict.take(KV_HBCI_KEY(Auftrag_Aussetzbar)).toBool());
  result->setAuftragLoeschbar(dict.take(KV_HBCI_KEY(Auftrag_Loeschbar)).toBool());
  dict.insert(KV_HBCI_KEY(MessageParserResultSegment), QVariant::fromValue(result));
  return {};
}

// Element lists joined into one.
template <std::size_t... N>
constexpr auto concatenated(const std::array<E, N>&... parts) {
  // The size is the sum of the part sizes and known at compile time: 8 and 2 give 10 elements for
  // HITUB, 8 and 7 give 15 for HIDAB, 2 and 4 give 6 for an allowed job. The elements are copied,
  // so the parts may be temporaries. What the elements point to, their groups and texts, is not
  // copied and has to live on.
  std::array<E, (N + ...)> out{};
  // The offset of the next free place. The fold over the comma operator runs from left to right,
  // copying one part and then moving the offset on by its size, so the elements end up in the
  // order of the arguments. That order is the order on the wire.
  std::size_t at = 0;
  ((std::copy(parts.begin(), parts.end(), out.begin() + at), at += N), ...);
  return out;
}

// --- scheduled transfer and standing order lists ---

// An account of a listed order: number, from `subFrom` on the optional sub-account, and the bank,
// kept even when sent empty.
std::array<E, 3> orderAccountElements(quint16 subFrom) {
  // subFrom ends up as the firstVersion of the sub-account, so a version below it has two places
  // in the group, number and bank, and a version from it on has three. The bank is required as a
  // group but may be empty, and orderAccount builds its bank object from such an empty dictionary
  // too.
  return {{
      {.key = KvHBCIKey::KTVKontonummer,
       .kind = K::Identifier,
       .maxLength = 30,
       .presence = kRequired,
       .failText = "Kontoverbindung without account ID"},
      {.key = KvHBCIKey::KTVUnterkontomerkmal,
       .kind = K::Identifier,
       .maxLength = 30,
       .presence = kOptional,
       .failText = "Kontoverbindung without sub account property",
       .firstVersion = subFrom},
      {.key = KvHBCIKey::Kreditinstitutskennung_Dict,
       .kind = K::Group,
       .presence = kRequired,
       .failText = "Kreditinstitutskennung without correct country code",
       .group = &KvHBCIDeclarations::readKreditinstitutskennung(),
       .keepsEmpty = true},
  }};
}
// HITUB is declared for versions 1 to 4 and has the sub-account from 2 on, so version 1 is the one
// without it; for HIDAB, declared for 2 to 5, that is version 2. The arrays are results of an
// ordinary function call and so are filled while the program starts up, not by the compiler. Code
// that runs before that, such as a static initialiser in another file, must not read them.
const auto kHITUBKontoElements = orderAccountElements(2);
const auto kHIDABKontoElements = orderAccountElements(3);
// The group keeps a view of the array above and does not copy it. That is why the result of
// orderAccountElements is stored in a named constant first; a view of the temporary would dangle.
const KvHBCIGroupDeclaration kHITUBKonto{
    "KontoverbindungTerminierteUeberweisung", kHITUBKontoElements, {}};
const KvHBCIGroupDeclaration kHIDABKonto{"KontoverbindungDauerauftrag", kHIDABKontoElements, {}};

// What both order lists begin with: the ordering and the payee account, the payee's names, the
// amount, the text key and its addition and the purpose lines; each failure (inside the accounts
// and the amount too) ends the parse with `failText`.
std::array<E, 8> orderListHead(const KvHBCIGroupDeclaration& account, const char* failText) {
  // Both accounts point to the group passed in, so it has to be a static one that outlives the
  // tables. The purpose lines come last on purpose lists of either kind, and the segment's own
  // first element follows directly; both segments give that element a misplacedText, because
  // surplus purpose lines would show up at its place. An element added to the end of the head
  // would come between the two and break this.
  return {{
      {.key = KvHBCIKey::Ueberweisung_AuftraggeberKTV_Dict,
       .kind = K::Group,
       .presence = kRequired,
       .failText = failText,
       .group = &account,
       .failsAsWhole = true},
      {.key = KvHBCIKey::Ueberweisung_EmpfaengerKTV_Dict,
       .kind = K::Group,
       .presence = kRequired,
       .failText = failText,
       .group = &account,
       .failsAsWhole = true},
      {.key = KvHBCIKey::Ueberweisung_NameEmpfaenger1,
       .kind = K::Alphanumeric,
       .maxLength = 27,
       .presence = kRequired,
       .failText = failText},
      {.key = KvHBCIKey::Ueberweisung_NameEmpfaenger2,
       .kind = K::Alphanumeric,
       .maxLength = 27,
       .presence = kOptional,
       .failText = failText},
      {.key = KvHBCIKey::Ueberweisung_Betrag_Dict,
       .kind = K::Group,
       .presence = kRequired,
       .failText = failText,
       .group = &kReadBetrag,
       .failsAsWhole = true},
      {.key = KvHBCIKey::Ueberweisung_Textschluessel,
       .kind = K::Digits,
       .maxLength = 2,
       .presence = kRequired,
       .failText = failText},
      {.key = KvHBCIKey::Ueberweisung_Textschluesselergaenzung,
       .kind = K::Digits,
       .maxLength = 3,
       .presence = kOptional,
       .failText = failText},
      {.key = KvHBCIKey::Ueberweisung_Verwendungszweck_Dict,
       .kind = K::Group,
       .presence = kOptional,
       .failText = failText,
       .group = &KvHBCIDeclarations::verwendungszweck()},
  }};
}

// A listed scheduled transfer: the head, the execution date and the order identification. More
// purpose lines than the group holds are refused, not read as the date.
const auto kHITUBElements =
    concatenated(orderListHead(kHITUBKonto, "Error parsing HITUB segment."),
                 std::array<E, 2>{{{.key = KvHBCIKey::Auftrag_Ausfuehrungsdatum,
                                    .kind = K::Date,
                                    .maxLength = 8,
                                    .presence = kOptional,
                                    .failText = "Error parsing HITUB segment.",
                                    .misplacedText = "Error parsing HITUB segment."},
                                   {.key = KvHBCIKey::Auftrag_Auftragsidentifikation,
                                    .kind = K::Identifier,
                                    .maxLength = 99,
                                    .presence = kOptional,
                                    .failText = "Error parsing HITUB segment."}}});

// A listed standing order: the head, an element read and not kept, the order identification, the
// execution (failing as a whole), the optional suspension and the three permissions.
const auto kHIDABElements =
    concatenated(orderListHead(kHIDABKonto, "Error parsing HIDAB segment."),
                 std::array<E, 7>{{
                     {.key = nullptr,
                      .kind = K::Alphanumeric,
                      .maxLength = 99,
                      .presence = kOptional,
                      .failText = "Error parsing HIDAB segment.",
                      .misplacedText = "Error parsing HIDAB segment."},
                     {.key = KvHBCIKey::Auftrag_Auftragsidentifikation,
                      .kind = K::Identifier,
                      .maxLength = 99,
                      .presence = kOptional,
                      .failText = "Error parsing HIDAB segment."},
                     {.key = KvHBCIKey::Dauerauftrag_Details_Dict,
                      .kind = K::Group,
                      .presence = kRequired,
                      .failText = "Error parsing HIDAB segment.",
                      .group = &kReadDauerauftragdetails,
                      .failsAsWhole = true},
                     {.key = KvHBCIKey::Dauerauftrag_Aussetzung_Dict,
                      .kind = K::Group,
                      .presence = kOptional,
                      .failText = "Error parsing DEG 'Aussetzung'.",
                      .group = &kReadAussetzung},
                     permission(KvHBCIKey::Auftrag_Aenderbar, "Error parsing HIDAB segment."),
                     permission(KvHBCIKey::Auftrag_Aussetzbar, "Error parsing HIDAB segment."),
                     permission(KvHBCIKey::Auftrag_Loeschbar, "Error parsing HIDAB segment."),
                 }});

// --- user parameter data ---

// The account of the user parameter data: number, from version 4 on the optional sub-account, and
// the bank, kept even when sent empty.
const auto kHIUPDKontoElements = orderAccountElements(4);
// HIUPD is declared for versions 3 to 6, so with the sub-account beginning at 4, version 3 is the
// one with two places in this group. Kontoverbindung_Dict refers to it without failsAsWhole, so
// the texts of the inner elements, such as "Kontoverbindung without account ID", are reported as
// they are.
const KvHBCIGroupDeclaration kHIUPDKonto{"KontoverbindungUPD", kHIUPDKontoElements, {}};

// A limit's kind, the value and currency of its amount and its days, each optional but the kind of
// the account's limit. The kind is one character as sent.
constexpr std::array<E, 4> limitElements(KvHBCIElementDeclaration::Presence kindPresence,
                                         const char* kindText, const char* currencyText,
                                         const char* daysText) {
  // The amount is not a group of its own: value and currency stand directly beside kind and days,
  // under the keys kReadBetrag uses too. Both of them report currencyText. The currency may have
  // any length up to 3 as far as the table goes, since a short text there can be misplaced days;
  // settleLimit decides that once the elements are read. A limit table built from these elements
  // therefore needs a check that calls it.
  return {{
      {.key = KvHBCIKey::Limit_Art,
       .kind = K::Code,
       .maxLength = 1,
       .presence = kindPresence,
       .failText = kindText,
       .tooLongText = kindText,
       .limitsWire = true},
      {.key = KvHBCIKey::Betrag_Wert,
       .kind = K::Amount,
       .maxLength = 15,
       .presence = kOptional,
       .failText = currencyText},
      {.key = KvHBCIKey::Betrag_Waehrung,
       .kind = K::Code,
       .maxLength = 3,
       .presence = kOptional,
       .failText = currencyText},
      {.key = KvHBCIKey::Limit_LimitTage,
       .kind = K::Number,
       .maxLength = 3,
       .presence = kOptional,
       .failText = daysText},
  }};
}

// Settles a limit's amount and days: some senders write an absent amount as one empty place
// instead of two, so an amount without value whose currency holds only digits, with no days after
// it, is the days. A currency has at least two characters.
const char* settleLimit(QMap<QString, QVariant>& limit, const char* currencyText,
                        const char* daysText) {
  // Takes the dictionary of a limit, or of a job whose limit lies flat in it, and changes it in
  // place. Traced: no value, "30" as currency and no days becomes days 30 with no currency; "EUR"
  // stays as it is; "E" is refused with currencyText. The return value is the failure text, or
  // null when the limit is settled.
  const QString currencyKey = KV_HBCI_KEY(Betrag_Waehrung);
  const QString daysKey = KV_HBCI_KEY(Limit_LimitTage);
  const auto currency = limit.constFind(currencyKey);
  // With no entry for the currency there is nothing to move and no length to test, so a limit
  // given by its kind alone, or a job without a limit, passes here.
  if (currency == limit.constEnd()) return nullptr;
  // A copy and not a reference, because the entry is removed from the map further down while the
  // text is still needed for the days.
  const QString text = currency->toString();
  const bool digits = std::all_of(text.cbegin(), text.cend(), [](QChar c) {
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
  });
  // All three conditions are needed to call the text days. A value in front shows that the amount
  // has both its places, and days behind it show that nothing has shifted; in those two cases the
  // text stays the currency and goes on to the length test.
  if (digits && !limit.contains(KV_HBCI_KEY(Betrag_Wert)) && !limit.contains(daysKey)) {
    // Days have at most three digits, the limit the element table sets for Limit_LimitTage. The
    // value did not go through that element, so its limit is repeated here: "365" is taken over,
    // "1000" is refused with the text for the days.
    if (text.size() > 3) return daysText;
    // The currency entry goes before the days are added, so a consumer does not see the same
    // number in both roles. The days are stored as a 64-bit number and not as text, in line with
    // an element declared as K::Number.
    limit.remove(currencyKey);
    limit.insert(daysKey, text.toLongLong());
    return nullptr;
  }
  // The lower limit the element table leaves open. One character is too short for a currency, two
  // or three pass; the upper limit of 3 is the table's.
  return text.size() < 2 ? currencyText : nullptr;
}

// These texts have names because they are needed twice, in the element table and in the check that
// runs after it. With both using the same constant, a wrong currency reads the same whether the
// table or settleLimit finds it.
constexpr const char* kKontolimitCurrencyText = "Kontolimit without correct currency definition";
constexpr const char* kKontolimitDaysText = "Kontolimit without correct limit days definition";
constexpr const char* kJobLimitCurrencyText =
    "ErlaubteGeschaeftsvorfaelle without correct currency definition";
constexpr const char* kJobLimitDaysText =
    "ErlaubteGeschaeftsvorfaelle without correct limit days definition";

// The account's limit requires its kind, whereas an allowed job passes kOptional for it. The
// reason lies in the layout: here the limit is a group that can be absent as a whole, there its
// places belong to the job and have to be allowed to stay empty one by one.
constexpr auto kKontolimitElements = limitElements(kRequired, "Kontolimit without kind",
                                                   kKontolimitCurrencyText, kKontolimitDaysText);
// A check receives just the dictionary, so this wrapper supplies the texts of the account's limit.
// settleJobLimit does the same for an allowed job.
const char* settleKontolimit(QMap<QString, QVariant>& limit) {
  return settleLimit(limit, kKontolimitCurrencyText, kKontolimitDaysText);
}
// The check belongs to the group, so it works on the limit's own dictionary and not on that of the
// segment. Without it, days sent in the place of the currency would stay under Betrag_Waehrung.
constexpr KvHBCIGroupDeclaration kKontolimit{
    .name = "Kontolimit", .elements = kKontolimitElements, .check = settleKontolimit};

// An allowed job: its code, the signatures it needs and its optional limit, laid out in place.
const auto kErlaubterGeschaeftsvorfallElements =
    concatenated(std::array<E, 2>{{
                     {.key = KvHBCIKey::ErlaubteGeschaeftsvorfaelle_Kennung,
                      .kind = K::Alphanumeric,
                      .maxLength = 6,
                      .presence = kRequired,
                      .failText = "ErlaubteGeschaeftsvorfaelle without identifier"},
                     {.key = KvHBCIKey::ErlaubteGeschaeftsvorfaelle_AnzahlBenoetigterSignaturen,
                      .kind = K::Number,
                      .maxLength = 2,
                      .presence = kRequired,
                      .failText = "ErlaubteGeschaeftsvorfaelle without num of signatures"},
                 }},
                 limitElements(kOptional, "ErlaubteGeschaeftsvorfaelle without limit kind",
                               kJobLimitCurrencyText, kJobLimitDaysText));
// The dictionary passed in is that of the whole job, as the limit's elements were joined to the
// job's own. This works because settleLimit touches the currency, value and days keys and leaves
// the job's code and number of signatures alone.
const char* settleJobLimit(QMap<QString, QVariant>& job) {
  return settleLimit(job, kJobLimitCurrencyText, kJobLimitDaysText);
}
// Used by HIUPD for up to 999 places. A job has six elements, its code and number of signatures
// and then the four of the limit. A consumer finds Limit_Art and the amount directly in the job's
// dictionary, while the account's own limit is nested under Kontolimit_Dict.
const KvHBCIGroupDeclaration kErlaubterGeschaeftsvorfall{
    .name = "ErlaubteGeschaeftsvorfaelle",
    .elements = kErlaubterGeschaeftsvorfallElements,
    .check = settleJobLimit};

// An account of the user: the account (from version 5 on it may be left out, from 6 on for the
// IBAN), the customer, by version the account's kind, the currency, the holder's names, the
// product, the limit, up to 999 allowed jobs (empty places stepped over; kept, empty too, once the
// segment reaches them) and from version 5 on the extension, after all 999 places.
const E kHIUPDElements[] = {
    {.key = KvHBCIKey::Kontoverbindung_Dict,
     .kind = K::Group,
     .presence = kOptional,
     .failText = "Kontoverbindung without account ID",
     .group = &kHIUPDKonto},
    {.key = KvHBCIKey::UPD_IBAN,
     .kind = K::Identifier,
     .maxLength = 34,
     .presence = kOptional,
     .failText = "parseHIUPDSegment could not parse IBAN",
     .firstVersion = 6},
    {.key = KvHBCIKey::UPD_KundenID,
     .kind = K::Identifier,
     .maxLength = 30,
     .presence = kRequired,
     .failText = "parseHIUPDSegment could not parse customer ID"},
    {.key = KvHBCIKey::UPD_Kontoart,
     .kind = K::Number,
     .maxLength = 2,
     .presence = kOptional,
     .failText = "parseHIUPDSegment could not parse account kind",
     .firstVersion = 5},
    {.key = KvHBCIKey::UPD_Kontowaehrung,
     .kind = K::Code,
     .maxLength = 3,
     .presence = kOptional,
     .failText = "parseHIUPDSegment could not parse account currency"},
    {.key = KvHBCIKey::UPD_NameDesKontoinhabers1,
     .kind = K::Alphanumeric,
     .maxLength = 27,
     .presence = kRequired,
     .failText = "parseHIUPDSegment could not parse account holder name 1"},
    {.key = KvHBCIKey::UPD_NameDesKontoinhabers2,
     .kind = K::Alphanumeric,
     .maxLength = 27,
     .presence = kOptional,
     .failText = "parseHIUPDSegment could not parse account holder name 2"},
    {.key = KvHBCIKey::UPD_Kontoproduktbezeichnung,
     .kind = K::Alphanumeric,
     .maxLength = 30,
     .presence = kOptional,
     .failText = "parseHIUPDSegment could not parse account product name"},
    {.key = KvHBCIKey::Kontolimit_Dict,
     .kind = K::Group,
     .presence = kOptional,
     .failText = "Kontolimit without kind",
     .group = &kKontolimit},
    {.key = KvHBCIKey::UPD_ErlaubteGeschaeftsvorfaelle_Array,
     .kind = K::RepeatedGroup,
     .presence = kRequired,
     .failText = "ErlaubteGeschaeftsvorfaelle without identifier",
     .group = &kErlaubterGeschaeftsvorfall,
     .maxCount = 999,
     .dropsEmptyRepeats = true},
    {.key = KvHBCIKey::UPD_ErweiterungKontobezogen,
     .kind = K::Text,
     .maxLength = 2048,
     .presence = kOptional,
     .failText = "parseHIUPDSegment could not parse account addition",
     .firstVersion = 5,
     // An allowed job went on as a group: the segment cannot be read to its end.
     .misplacedText = "HIUPD: the segment could not be read to its end"},
};

// An account of a listed order as its object.
std::shared_ptr<const DEG_KTV_Kontoverbindung> orderAccount(const QVariantMap& group) {
  // A bank sent empty gives an empty map here, and the account still gets a bank object, with
  // country 0 and an empty code. Readers of a listed order can therefore use the bank without a
  // null test, unlike those of a SEPA order, where sepaOrderAccount leaves it null.
  const QVariantMap bank = group.value(KV_HBCI_KEY(Kreditinstitutskennung_Dict)).toMap();
  // The sub-account goes through textIn, so a version without that place gives nullopt. The number
  // is passed as plain text, as its element is required in the table.
  return std::make_shared<DEG_KTV_Kontoverbindung>(
      group.value(KV_HBCI_KEY(KTVKontonummer)).toString(),
      textIn(group, KV_HBCI_KEY(KTVUnterkontomerkmal)),
      std::make_shared<DEG_Kreditinstitutskennung>(
          bank.value(KV_HBCI_KEY(Land)).toString().toLongLong(),
          bank.value(KV_HBCI_KEY(Code)).toString()));
}

// Fills what both lists share from the elements read, taking them out.
void fillOrderListHead(QMap<QString, QVariant>& dict, KvHBCI_ResultObject_HITUB& result) {
  // Empties and absences are treated alike: both end as nullopt, and the entry is removed. It
  // serves the second name, the text key addition and the order identification, which are the
  // optional single texts both lists have in common.
  const auto optionalText = [&](const QString& key) -> std::optional<QString> {
    const QString text = dict.take(key).toString();
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
  };
  // The result is taken as a KvHBCI_ResultObject_HITUB, and hidabAnswer passes its own result
  // type, so that type has to stay derived from it. Values of one list alone, the execution date
  // or the standing order's details, are left in the dictionary for the caller.
  result.setKontoverbindungAuftraggeber(
      orderAccount(dict.take(KV_HBCI_KEY(Ueberweisung_AuftraggeberKTV_Dict)).toMap()));
  result.setKontoverbindungEmpfaenger(
      orderAccount(dict.take(KV_HBCI_KEY(Ueberweisung_EmpfaengerKTV_Dict)).toMap()));
  result.setNameEmpfaenger1(dict.take(KV_HBCI_KEY(Ueberweisung_NameEmpfaenger1)).toString());
  result.setNameEmpfaenger2(optionalText(KV_HBCI_KEY(Ueberweisung_NameEmpfaenger2)));
  // The amount is a required group, so an amount object is built without asking whether the map
  // holds anything. The value stays text on its way into DEG_Betrag, which spares it any rounding
  // through a floating-point number.
  const QVariantMap amount = dict.take(KV_HBCI_KEY(Ueberweisung_Betrag_Dict)).toMap();
  result.setBetrag(
      std::make_shared<DEG_Betrag>(amount.value(KV_HBCI_KEY(Betrag_Wert)).toString(),
                                   amount.value(KV_HBCI_KEY(Betrag_Waehrung)).toString()));
  result.setTextschluessel(dict.take(KV_HBCI_KEY(Ueberweisung_Textschluessel)).toString());
  result.setTextschluesselergaenzung(
      optionalText(KV_HBCI_KEY(Ueberweisung_Textschluesselergaenzung)));
  // The lines sent, in order; empty ones are none.
  QStringList purpose;
  const QVariantMap lines = dict.take(KV_HBCI_KEY(Ueberweisung_Verwendungszweck_Dict)).toMap();
  // The loop goes over the declared elements and not over the map, since a QMap is sorted by key
  // and would put a key ending in 10 before one ending in 2. The declaration gives the order on
  // the wire. Lines "A", "" and "B" become a list of two, so a position in the list is not the
  // line's number as sent.
  for (const KvHBCIElementDeclaration& line : KvHBCIDeclarations::verwendungszweck().elements) {
    const QString text = lines.value(QLatin1String(line.key)).toString();
    if (!text.isEmpty()) purpose.append(text);
  }
  result.setVerwendungszweck(purpose);
  // The identification is not part of orderListHead, but both segments declare it under the same
  // key behind their own first element, so it can be taken here for both.
  result.setAuftragsidentifikation(optionalText(KV_HBCI_KEY(Auftrag_Auftragsidentifikation)));
}

// Replaces the values of one scheduled transfer by a single object under HITUB_Segment. Values are
// moved out one by one, so an element added to kHITUBElements stays in the dictionary until it is
// taken here or in fillOrderListHead. The function has no failure of its own and returns a null
// string.
QString hitubAnswer(QMap<QString, QVariant>& dict, bool) {
  auto result = std::make_shared<KvHBCI_ResultObject_HITUB>();
  fillOrderListHead(dict, *result);
  // textIn reads without removing, hence the remove() that follows; the other values are taken in
  // one step. It has to come after the read, as nothing else holds the date.
  result->setAusfuehrungsdatum(textIn(dict, KV_HBCI_KEY(Auftrag_Ausfuehrungsdatum)));
  dict.remove(KV_HBCI_KEY(Auftrag_Ausfuehrungsdatum));
  dict.insert(KV_HBCI_KEY(HITUB_Segment), QVariant::fromValue(result));
  return {};
}

// Shares the head with hitubAnswer and adds the execution, the suspension and the permissions of a
// standing order. The element with the null key in kHIDABElements has no entry in the dictionary,
// so there is nothing to take out for it.
QString hidabAnswer(QMap<QString, QVariant>& dict, bool) {
  auto result = std::make_shared<KvHBCI_ResultObject_HIDAB>();
  fillOrderListHead(dict, *result);
  const QVariantMap details = dict.take(KV_HBCI_KEY(Dauerauftrag_Details_Dict)).toMap();
  result->setDauerauftragdetails(standingOrderDetails(details));
  const QString suspensionKey = KV_HBCI_KEY(Dauerauftrag_Aussetzung_Dict);
  // As in hicdbAnswer, the helper is called for a suspension that was sent, because it returns an
  // object for an empty map as well. An order without one keeps the suspension unset.
  if (dict.contains(suspensionKey))
    result->setAussetzung(standingOrderSuspension(dict.take(suspensionKey).toMap()));
  // Pairs a key with the member function that receives its value, so the three permissions share
  // one loop. A further permission needs a line here and one in kHIDABElements.
  const struct {
    const char* key;
    void (KvHBCI_ResultObject_HIDAB::*set)(bool);
  } permissions[] = {
      {KvHBCIKey::Auftrag_Aenderbar, &KvHBCI_ResultObject_HIDAB::setAuftragAenderbar},
      {KvHBCIKey::Auftrag_Aussetzbar, &KvHBCI_ResultObject_HIDAB::setAuftragAussetzbar},
      {KvHBCIKey::Auftrag_Loeschbar, &KvHBCI_ResultObject_HIDAB::setAuftragLoeschbar}};
  for (const auto& p : permissions) {
    const QString key = QLatin1String(p.key);
    // The setter is called when the permission was sent and readable; otherwise the object keeps
    // the value it was created with. hicdbAnswer sets false in that case, so the two lists do not
    // treat a missing permission in the same way. The doubled parentheses are required, as a call
    // binds tighter than the member pointer operator.
    if (dict.contains(key)) ((*result).*(p.set))(dict.take(key).toBool());
  }
  dict.insert(KV_HBCI_KEY(HIDAB_Segment), QVariant::fromValue(result));
  return {};
}

// The version range of a segment and the bounds on its elements work together. DIKKS is declared
// for 1 to 3, its account and customer numbers are bound to 1 and the combined number to 3, so
// version 2 has none of them and the balance follows the card number directly. Widening a range
// here makes elements without an upper bound apply to the new version too. An entry without an
// answer function leaves its values in the dictionary as read. All entries are for reading and
// none for writing.
const KvHBCISegmentDeclaration kSegments[] = {
    {.code = "HIRMG",
     .firstVersion = 2,
     .lastVersion = 2,
     .elements = kHIRMGElements,
     .trim = {.keepAtLeast = 0},
     .written = false,
     .read = true,
     .anyVersion = true},
    {.code = "HIRMS",
     .firstVersion = 2,
     .lastVersion = 2,
     .elements = kHIRMSElements,
     .trim = {.keepAtLeast = 0},
     .written = false,
     .read = true,
     .anyVersion = true},
    {.code = "HISPA",
     .firstVersion = 1,
     .lastVersion = 3,
     .elements = kHISPAElements,
     .trim = {.keepAtLeast = 0},
     .written = false,
     .read = true},
    {.code = "HITUE",
     .firstVersion = 2,
     .lastVersion = 4,
     .elements = kHITUEElements,
     .written = false,
     .read = true},
    {.code = "HISYN",
     .firstVersion = 3,
     .lastVersion = 4,
     .elements = kHISYNElements,
     .written = false,
     .read = true},
    {.code = "HIKOM",
     .firstVersion = 2,
     .lastVersion = 4,
     .elements = kHIKOMElements,
     .written = false,
     .read = true},
    {.code = "HISHV",
     .firstVersion = 2,
     .lastVersion = 3,
     .elements = kHISHVElements,
     .written = false,
     .read = true},
    {.code = "HIKAZ",
     .firstVersion = 3,
     .lastVersion = 7,
     .elements = kHIKAZElements,
     .written = false,
     .read = true},
    {.code = "HISAL",
     .firstVersion = 3,
     .lastVersion = 7,
     .elements = kHISALElements,
     .written = false,
     .read = true},
    {.code = "HITAB",
     .firstVersion = 1,
     .lastVersion = 4,
     .elements = kHITABElements,
     .trim = {.keepAtLeast = 1},
     .written = false,
     .read = true,
     .endText = "parseHITABSegment could not find segmend end"},
    {.code = "DIKKS",
     .firstVersion = 1,
     .lastVersion = 3,
     .elements = kDIKKSElements,
     .trim = {.keepAtLeast = 2},
     .written = false,
     .read = true},
    {.code = "HIBPA",
     .firstVersion = 2,
     .lastVersion = 3,
     .elements = kHIBPAElements,
     .trim = {.keepAtLeast = 6},
     .written = false,
     .read = true},
    {.code = "HICSB",
     .firstVersion = 1,
     .lastVersion = 1,
     .elements = kHICSBElements,
     .written = false,
     .read = true,
     .answer = hicsbAnswer},
    {.code = "HICDB",
     .firstVersion = 1,
     .lastVersion = 1,
     .elements = kHICDBElements,
     .written = false,
     .read = true,
     .answer = hicdbAnswer},
    {.code = "HITUB",
     .firstVersion = 1,
     .lastVersion = 4,
     .elements = kHITUBElements,
     .written = false,
     .read = true,
     .answer = hitubAnswer},
    {.code = "HIDAB",
     .firstVersion = 2,
     .lastVersion = 5,
     .elements = kHIDABElements,
     .written = false,
     .read = true,
     .answer = hidabAnswer},
    {.code = "DIKKU",
     .firstVersion = 1,
     .lastVersion = 2,
     .elements = kDIKKUElements,
     .trim = {.keepAtLeast = 0},
     .written = false,
     .read = true},
    {.code = "HIUPD",
     .firstVersion = 3,
     .lastVersion = 6,
     .elements = kHIUPDElements,
     .written = false,
     .read = true},
    {.code = "HIKIM",
     .firstVersion = 2,
     .lastVersion = 2,
     .elements = kHIKIMElements,
     .written = false,
     .read = true,
     .answer = hikimAnswer,
     .anyVersion = true},
};

// Holds addresses, so an entry is the same object an element refers to through its group field,
// not a copy of it. Some entries, such as kKontolimit, carry a check and kKontoverbindungZV
// carries an object function, which anyone walking this list gets along with the elements.
const KvHBCIGroupDeclaration* const kGroups[] = {&kRueckmeldungHIRMG,
                                                 &kRueckmeldungHIRMS,
                                                 &kKontoverbindungZV,
                                                 &kSicherheitsverfahren,
                                                 &kKommunikationsparameter,
                                                 &kReadKontoverbindungKTV,
                                                 &kReadKontoverbindungKTI,
                                                 &kTanMedium,
                                                 &kHISALKonto,
                                                 &kZeitstempel,
                                                 &kSepaOrderKonto,
                                                 &kReadDauerauftragdetails,
                                                 &kReadAussetzung,
                                                 &kHITUBKonto,
                                                 &kHIDABKonto,
                                                 &kHIUPDKonto,
                                                 &kKontolimit,
                                                 &kErlaubterGeschaeftsvorfall,
                                                 &kUmsatzKreditkartenkonto};

}  // namespace

// Returns a view of a static table, so the caller owns nothing and may keep the span for as long
// as the program runs. Some element arrays behind it are filled at start-up, so it should not be
// used from static initialisers in other files.
std::span<const KvHBCISegmentDeclaration> KvHBCIAnswerDeclarations::segments() { return kSegments; }

// A view like that of segments(), here of pointers; neither the pointers nor the groups behind
// them can be changed through it, and none of the pointers is null.
std::span<const KvHBCIGroupDeclaration* const> KvHBCIAnswerDeclarations::groups() {
  return kGroups;
}
