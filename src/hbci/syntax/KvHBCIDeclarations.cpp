#include "KvHBCIDeclarations.h"

#include "KvHBCIKeys.h"

#include <array>
#include <string_view>

// Kinds, lengths and presence follow the FinTS 3.0 formal description of each element; the
// abort reasons are the answer parser's.

namespace KvHBCIDeclarationTables {

using E = KvHBCIElementDeclaration;
using K = KvHBCIElementDeclaration::Kind;
constexpr auto kRequired = KvHBCIElementDeclaration::Required;
constexpr auto kOptional = KvHBCIElementDeclaration::Optional;

// --- groups ---

constexpr E kBenutzerdefinierteSignaturElements[] = {
    {KvHBCIKey::BenutzerdefinierteSignatur_PIN, K::Text, 99, kRequired,
     "parseHNSHASegment without correct \"PIN\""},
    {KvHBCIKey::BenutzerdefinierteSignatur_TAN, K::Text, 99, kOptional,
     "parseHNSHASegment without correct \"TAN\""},
};
constexpr KvHBCIGroupDeclaration kBenutzerdefinierteSignatur{
    "BenutzerdefinierteSignatur", kBenutzerdefinierteSignaturElements, {1}};

constexpr E kChallengeGueltigkeitElements[] = {
    {KvHBCIKey::ChallangeGueltigkeit_Datum, K::Date, 8, kRequired,
     "parseHITANSegment without correct \"Challange Gültigkeitsdatum\""},
    {KvHBCIKey::ChallangeGueltigkeit_Uhrzeit, K::Time, 6, kRequired,
     "parseHITANSegment without correct \"Challange Gültigkeitsuhrzeit\""},
};
constexpr KvHBCIGroupDeclaration kChallengeGueltigkeit{
    "GueltigkeitsdatumUndUhrzeitFuerChallenge", kChallengeGueltigkeitElements, {}};

constexpr E kKreditinstitutskennungElements[] = {
    {KvHBCIKey::Land, K::Digits, 3, kRequired,
     "Kreditinstitutskennung without correct country code"},
    {KvHBCIKey::Code, K::Alphanumeric, 30, kOptional,
     "Kreditinstitutskennung without correct bank id definition"},
};
constexpr KvHBCIGroupDeclaration kKreditinstitutskennung{
    "Kreditinstitutskennung", kKreditinstitutskennungElements, {}};

// --- segments ---

constexpr E kHNHBSElements[] = {
    {KvHBCIKey::Nachrichtennummer_Abschluss, K::Number, 4, kRequired,
     "Wrong message number length in HNHBS segment"},
};

constexpr E kHNSHAElements[] = {
    {KvHBCIKey::HNSHA_Sicherheitskontrollreferenz, K::Text, 14, kRequired,
     "parseHNSHASegment without correct \"Sicherheitskontrollreferenz\""},
    {KvHBCIKey::HNSHA_Validierungsresultat, K::Binary, 512, kOptional,
     "parseHNSHASegment without correct \"Validierungsresultat\""},
    {KvHBCIKey::HNSHA_BenutzerdefinierteSignaturDict, K::Group, 0, kOptional,
     "parseHNSHASegment without correct \"PIN\"", &kBenutzerdefinierteSignatur},
};

constexpr E kHKENDElements[] = {
    {KvHBCIKey::DialogID, K::Identifier, 30, kRequired, "HKEND without dialog ID"},
};

constexpr E kHKIDNElements[] = {
    {KvHBCIKey::HKIDN_KreditinstitutskennungDict, K::Group, 0, kRequired,
     "HKIDN without bank identification", &kKreditinstitutskennung},
    {KvHBCIKey::HKIDN_KundenID, K::Identifier, 30, kRequired, "HKIDN without customer ID"},
    {KvHBCIKey::HKIDN_KundensystemID, K::Identifier, 30, kRequired,
     "HKIDN without customer system ID"},
    {KvHBCIKey::HKIDN_KundensystemStatus, K::Number, 1, kRequired,
     "HKIDN without customer system status"},
};

constexpr E kHKVVBElements[] = {
    {KvHBCIKey::HKVVB_BPDVersion, K::Number, 3, kRequired, "HKVVB without BPD version"},
    {KvHBCIKey::HKVVB_UPDVersion, K::Number, 3, kRequired, "HKVVB without UPD version"},
    {KvHBCIKey::HKVVB_Dialogsprache, K::Number, 3, kRequired, "HKVVB without dialog language"},
    {KvHBCIKey::HKVVB_Produktbezeichnung, K::Alphanumeric, 25, kRequired,
     "HKVVB without product name"},
    {KvHBCIKey::HKVVB_Produktversion, K::Alphanumeric, 5, kRequired,
     "HKVVB without product version"},
};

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

constexpr KvHBCISegmentDeclaration kSegments[] = {
    {"HNHBS", 1, 1, kHNHBSElements, {}, true, true},
    {"HNSHA", 1, 2, kHNSHAElements, {}, true, true},
    {"HKEND", 1, 1, kHKENDElements, {}, true, false},
    {"HITAN", 1, 5, kHITANElements, {}, false, true},
    {"HKIDN", 2, 2, kHKIDNElements, {}, true, false},
    {"HKVVB", 2, 3, kHKVVBElements, {}, true, false},
};

constexpr std::array<const KvHBCIGroupDeclaration*, 3> kGroups{
    &kBenutzerdefinierteSignatur, &kChallengeGueltigkeit, &kKreditinstitutskennung};

enum SegmentIndex { kHNHBS, kHNSHA, kHKEND, kHITAN, kHKIDN, kHKVVB };

constexpr bool codeAt(int index, const char* code) {
  return std::string_view(kSegments[index].code) == code;
}
static_assert(codeAt(kHNHBS, "HNHBS") && codeAt(kHNSHA, "HNSHA") && codeAt(kHKEND, "HKEND") &&
              codeAt(kHITAN, "HITAN") && codeAt(kHKIDN, "HKIDN") && codeAt(kHKVVB, "HKVVB"));

}  // namespace KvHBCIDeclarationTables

using namespace KvHBCIDeclarationTables;

std::span<const KvHBCISegmentDeclaration> KvHBCIDeclarations::segments() { return kSegments; }

std::span<const KvHBCIGroupDeclaration* const> KvHBCIDeclarations::groups() { return kGroups; }

const KvHBCISegmentDeclaration* KvHBCIDeclarations::find(QStringView code) {
  for (const KvHBCISegmentDeclaration& s : kSegments) {
    if (code == QLatin1StringView(s.code)) {
      return &s;
    }
  }
  return nullptr;
}

const KvHBCISegmentDeclaration& KvHBCIDeclarations::hnhbs() { return kSegments[kHNHBS]; }

const KvHBCISegmentDeclaration& KvHBCIDeclarations::hnsha() { return kSegments[kHNSHA]; }

const KvHBCISegmentDeclaration& KvHBCIDeclarations::hkend() { return kSegments[kHKEND]; }

const KvHBCISegmentDeclaration& KvHBCIDeclarations::hitan() { return kSegments[kHITAN]; }

const KvHBCISegmentDeclaration& KvHBCIDeclarations::hkidn() { return kSegments[kHKIDN]; }

const KvHBCISegmentDeclaration& KvHBCIDeclarations::hkvvb() { return kSegments[kHKVVB]; }

const KvHBCIGroupDeclaration& KvHBCIDeclarations::kreditinstitutskennung() {
  return kKreditinstitutskennung;
}

const KvHBCIGroupDeclaration& KvHBCIDeclarations::benutzerdefinierteSignatur() {
  return kBenutzerdefinierteSignatur;
}
