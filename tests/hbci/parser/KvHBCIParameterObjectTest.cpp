/*
 * Checks that the job parameter objects read the parser's dictionaries correctly. The parser turns
 * the recorded answers into nested dictionaries, which are gathered by segment code together with
 * their version; the factory then builds an object from each one, and a table pairs every
 * dictionary key with the getter that must return it. Both sides are rendered to short texts, so
 * one comparison serves numbers, texts, lists and flags alike. Statement parameters, which sit in
 * a nested dictionary, and values missing from the answers are tested separately, and the last
 * test feeds the value readers variants of the wrong type.
 */
#include "KvHBCIOracleAnswers.h"

#include "KvHBCIParameterObjectHKCDB.h"
#include "KvHBCIParameterObjectHKCDE.h"
#include "KvHBCIParameterObjectHKCDL.h"
#include "KvHBCIParameterObjectHKCDN.h"
#include "KvHBCIParameterObjectHKCSA.h"
#include "KvHBCIParameterObjectHKCSB.h"
#include "KvHBCIParameterObjectHKCSE.h"
#include "KvHBCIParameterObjectHKCSL.h"
#include "KvHBCIParameterObjectHKCUM.h"
#include "KvHBCIParameterObjectHKDAE.h"
#include "KvHBCIParameterObjectHKDAN.h"
#include "KvHBCIParameterObjectHKKAZ.h"
#include "KvHBCIParameterObjectHKTUA.h"
#include "KvHBCIParameterObjectHKTUE.h"
#include "KvHBCIParameterObjectHKUEB.h"
#include "KvHBCIParameterObjectHKUMB.h"
#include "KvHBCISegmentFactory.h"
#include "QtPrinting.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace {

// Selects how expected() renders a dictionary value; it has to fit the return type of the getter
// named in the same table row.
enum class Kind { Number, Text, List, Flag };

// The dictionary value as the field must hold it; "-" for empty.
QString expected(const QVariant& value, Kind kind) {
  switch (kind) {
    // toLongLong() alone would also accept the text "3" or a bool, hence the check of the stored
    // type. A double of 3.0 gives "-" here although numberValue() reads it as 3, so a dictionary
    // holding whole numbers as doubles would fail the comparison.
    case Kind::Number: {
      bool ok = false;
      const qint64 n = value.toLongLong(&ok);
      const bool integral =
          value.typeId() == QMetaType::Int || value.typeId() == QMetaType::LongLong ||
          value.typeId() == QMetaType::UInt || value.typeId() == QMetaType::ULongLong;
      return ok && integral ? QString::number(n) : QStringLiteral("-");
    }
    case Kind::Text:
      return value.typeId() == QMetaType::QString ? value.toString() : QStringLiteral("-");
    // An empty list gives an empty text, which differs from the "-" of a missing one. A mixed list
    // such as ("a", 2) would become "a|2" here, whereas textListValue() refuses it.
    case Kind::List:
      return value.typeId() == QMetaType::QStringList || value.typeId() == QMetaType::QVariantList
                 ? value.toStringList().join(QLatin1Char('|'))
                 : QStringLiteral("-");
    // A flag has no empty state: a missing key, the text "J" and false all give "NO".
    case Kind::Flag:
      return value.typeId() == QMetaType::Bool && value.toBool() ? QStringLiteral("YES")
                                                                 : QStringLiteral("NO");
  }
  return {};
}

// The shown() overloads render what a getter returned in the same notation expected() uses for the
// dictionary, with "-" for an empty optional. A change to the notation has to be made on both
// sides.
QString shown(const std::optional<qint64>& v) {
  return v ? QString::number(*v) : QStringLiteral("-");
}
QString shown(const std::optional<QString>& v) { return v ? *v : QStringLiteral("-"); }
QString shown(const std::optional<QStringList>& v) {
  return v ? v->join(QLatin1Char('|')) : QStringLiteral("-");
}
QString shown(bool v) { return v ? QStringLiteral("YES") : QStringLiteral("NO"); }

// Wraps a getter of one parameter class in a function that takes the base class, so that getters
// with different return types fit in one table; shown() is picked by the getter's return type.
// Getter is a parameter of its own because a getter inherited from a base class has that base in
// its pointer type, not T.
template <class T, class Getter>
std::function<QString(const KvHBCIParameterObject&)> field(Getter getter) {
  return [getter](const KvHBCIParameterObject& object) {
    // If the factory built another class, the cast gives null and the text returned matches no
    // number or flag, so the comparison fails with a readable message instead of a crash.
    const T* typed = dynamic_cast<const T*>(&object);
    return typed ? shown((typed->*getter)()) : QStringLiteral("<wrong class>");
  };
}

// One dictionary key, the kind of value it holds and the getter that has to return it.
struct Key {
  const char* key;
  Kind kind;
  std::function<QString(const KvHBCIParameterObject&)> read;
};

// jobCode is what the factory is asked for, segmentCode is what the answers are searched for; the
// keys are those of that segment's dictionary.
struct ClassRow {
  const char* jobCode;
  const char* segmentCode;
  std::vector<Key> keys;
};

using UEB = KvHBCIParameterObjectHKUEB;
using UMB = KvHBCIParameterObjectHKUMB;
using TUE = KvHBCIParameterObjectHKTUE;
using TUA = KvHBCIParameterObjectHKTUA;
using DAE = KvHBCIParameterObjectHKDAE;
using DAN = KvHBCIParameterObjectHKDAN;
using CSE = KvHBCIParameterObjectHKCSE;
using CSA = KvHBCIParameterObjectHKCSA;
using CSB = KvHBCIParameterObjectHKCSB;
using CSL = KvHBCIParameterObjectHKCSL;
using CDE = KvHBCIParameterObjectHKCDE;
using CDN = KvHBCIParameterObjectHKCDN;
using CDL = KvHBCIParameterObjectHKCDL;
using CDB = KvHBCIParameterObjectHKCDB;
using CUM = KvHBCIParameterObjectHKCUM;

// The rows are built once, on the first call, and shared by reference afterwards. A new parameter
// class is covered by adding a row with all its keys. HKKAZ has no row because its values lie one
// level deeper, in a nested dictionary the row loop does not look into.
const std::vector<ClassRow>& classes() {
  static const std::vector<ClassRow> rows = {
      {"HKUEB",
       "HIUEBS",
       {{"HIUEBS_Verwendungszweckzeilen", Kind::Number,
         field<UEB>(&UEB::maxAnzahlVerwendungszweckzeilen)},
        {"HIUEBS_ZulaessigeTextschluesselArray", Kind::List,
         field<UEB>(&UEB::zulaessigeTextschluessel)}}},
      {"HKUMB",
       "HIUMBS",
       {{"HIUMBS_Verwendungszweckzeilen", Kind::Number,
         field<UMB>(&UMB::maxAnzahlVerwendungszweckzeilen)},
        {"HIUMBS_ZulaessigeTextschluesselArray", Kind::List,
         field<UMB>(&UMB::zulaessigeTextschluessel)}}},
      {"HKTUE",
       "HITUES",
       {{"HITUES_Verwendungszweckzeilen", Kind::Number,
         field<TUE>(&TUE::maxAnzahlVerwendungszweckzeilen)},
        {"HITUES_MinimaleVorlaufzeit", Kind::Number, field<TUE>(&TUE::minimaleVorlaufzeit)},
        {"HITUES_MaximaleVorlaufzeit", Kind::Number, field<TUE>(&TUE::maximaleVorlaufzeit)},
        {"HITUES_ZulaessigeTextschluesselArray", Kind::List,
         field<TUE>(&TUE::zulaessigeTextschluessel)}}},
      {"HKTUA",
       "HITUAS",
       {{"HITUAS_Verwendungszweckzeilen", Kind::Number,
         field<TUA>(&TUA::maxAnzahlVerwendungszweckzeilen)},
        {"HITUAS_MinimaleVorlaufzeit", Kind::Number, field<TUA>(&TUA::minimaleVorlaufzeit)},
        {"HITUAS_MaximaleVorlaufzeit", Kind::Number, field<TUA>(&TUA::maximaleVorlaufzeit)},
        {"HITUAS_ZulaessigeTextschluesselArray", Kind::List,
         field<TUA>(&TUA::zulaessigeTextschluessel)}}},
      {"HKDAE",
       "HIDAES",
       {{"HIDAES_Verwendungszweckzeilen", Kind::Number,
         field<DAE>(&DAE::maxAnzahlVerwendungszweckzeilen)},
        {"HIDAES_MinimaleVorlaufzeit", Kind::Number, field<DAE>(&DAE::minimaleVorlaufzeit)},
        {"HIDAES_MaximaleVorlaufzeit", Kind::Number, field<DAE>(&DAE::maximaleVorlaufzeit)},
        {"HIDAES_TurnusInMonatenArray", Kind::List, field<DAE>(&DAE::turnusInMonaten)},
        {"HIDAES_TurnusInWochenArray", Kind::List, field<DAE>(&DAE::turnusInWochen)},
        {"HIDAES_AusfuehrungstageInMonatArray", Kind::List,
         field<DAE>(&DAE::ausfuehrungstageInMonat)},
        {"HIDAES_AusfuehrungstageInWocheArray", Kind::List,
         field<DAE>(&DAE::ausfuehrungstageInWoche)},
        {"HIDAES_ZulaessigeTextschluesselArray", Kind::List,
         field<DAE>(&DAE::zulaessigeTextschluessel)}}},
      {"HKDAN",
       "HIDANS",
       {{"HIDANS_MaxAnzahlVerwendungszweckzeilen", Kind::Number,
         field<DAN>(&DAN::maxAnzahlVerwendungszweckzeilen)},
        {"HIDANS_MinimaleVorlaufzeit", Kind::Number, field<DAN>(&DAN::minimaleVorlaufzeit)},
        {"HIDANS_MaximaleVorlaufzeit", Kind::Number, field<DAN>(&DAN::maximaleVorlaufzeit)},
        {"HIDANS_TurnusInMonaten", Kind::List, field<DAN>(&DAN::turnusInMonaten)},
        {"HIDANS_TurnusInWochen", Kind::List, field<DAN>(&DAN::turnusInWochen)},
        {"HIDANS_AusfuehrungstageProMonat", Kind::List, field<DAN>(&DAN::ausfuehrungstageInMonat)},
        {"HIDANS_AusfuehrungstageProWoche", Kind::List, field<DAN>(&DAN::ausfuehrungstageInWoche)},
        {"HIDANS_ZulaessigeTextschluesselArray", Kind::List,
         field<DAN>(&DAN::zulaessigeTextschluessel)},
        {"HIDANS_AnzahlTerminierterAenderungen", Kind::Number,
         field<DAN>(&DAN::anzahlTerminierterAenderungen)},
        {"HIDANS_KontoverbindungEmpfaengerAenderbar", Kind::Flag,
         field<DAN>(&DAN::kontoverbindungEmpfaengerAenderbar)},
        {"HIDANS_EmpfaengerNameAenderbar", Kind::Flag, field<DAN>(&DAN::empfaengerNameAenderbar)},
        {"HIDANS_BetragAenderbar", Kind::Flag, field<DAN>(&DAN::betragAenderbar)},
        {"HIDANS_TextschluesselUndErgaenzungAenderbar", Kind::Flag,
         field<DAN>(&DAN::textschluesslUndErgaenzungAenderbar)},
        {"HIDANS_VerwendungszweckAenderbar", Kind::Flag,
         field<DAN>(&DAN::verwendungszweckAenderbar)},
        {"HIDANS_ErstesAusfuehrungsDatumAenderbar", Kind::Flag,
         field<DAN>(&DAN::erstesAusfuehrungsdatumAenderbar)},
        {"HIDANS_ZeiteinheitAenderbar", Kind::Flag, field<DAN>(&DAN::zeiteinheitAenderbar)},
        {"HIDANS_TurnusAenderbar", Kind::Flag, field<DAN>(&DAN::turnusAenderbar)},
        {"HIDANS_AusfuehrungstagAenderbar", Kind::Flag, field<DAN>(&DAN::ausfuehrungstagAenderbar)},
        {"HIDANS_LetztesAusfuehrungsdatumAenderbar", Kind::Flag,
         field<DAN>(&DAN::letztesAusfuehrungsdatumAenderbar)}}},
      {"HKCSE",
       "HICSES",
       {{"HICSES_MinimaleVorlaufzeit", Kind::Number, field<CSE>(&CSE::minimaleVorlaufzeit)},
        {"HICSES_MaximaleVorlaufzeit", Kind::Number, field<CSE>(&CSE::maximaleVorlaufzeit)}}},
      {"HKCSA",
       "HICSAS",
       {{"HICSAS_MinimaleVorlaufzeit", Kind::Number, field<CSA>(&CSA::minimaleVorlaufzeit)},
        {"HICSAS_MaximaleVorlaufzeit", Kind::Number, field<CSA>(&CSA::maximaleVorlaufzeit)}}},
      {"HKCSB",
       "HICSBS",
       {{"HICSBS_EingabeAnzahlEintraegeErlaubt", Kind::Flag,
         field<CSB>(&CSB::eingabeAnzahlEintraegeErlaubt)},
        {"HICSBS_ZeitraumMoeglich", Kind::Flag, field<CSB>(&CSB::zeitraumMoeglich)}}},
      {"HKCSL",
       "HICSLS",
       {{"HICSLS_SendenDerAuftragsdatenErforderlich", Kind::Flag,
         field<CSL>(&CSL::sendenDerAuftragsdatenErforderlich)}}},
      {"HKCDE",
       "HICDES",
       {{"HICDES_Verwendungszweckzeilen", Kind::Number,
         field<CDE>(&CDE::maxAnzahlVerwendungszweckzeilen)},
        {"HICDES_MinimaleVorlaufzeit", Kind::Number, field<CDE>(&CDE::minimaleVorlaufzeit)},
        {"HICDES_MaximaleVorlaufzeit", Kind::Number, field<CDE>(&CDE::maximaleVorlaufzeit)},
        {"HICDES_TurnusInMonatenArray", Kind::List, field<CDE>(&CDE::turnusInMonaten)},
        {"HICDES_TurnusInWochenArray", Kind::List, field<CDE>(&CDE::turnusInWochen)},
        {"HICDES_AusfuehrungstageInMonatArray", Kind::List,
         field<CDE>(&CDE::ausfuehrungstageInMonat)},
        {"HICDES_AusfuehrungstageInWocheArray", Kind::List,
         field<CDE>(&CDE::ausfuehrungstageInWoche)}}},
      {"HKCDN",
       "HICDNS",
       {{"HICDNS_AnzahlTerminierterAenderungen", Kind::Number,
         field<CDN>(&CDN::anzahlTerminierterAenderungen)},
        {"HICDNS_MinimaleVorlaufzeit", Kind::Number, field<CDN>(&CDN::minimaleVorlaufzeit)},
        {"HICDNS_MaximaleVorlaufzeit", Kind::Number, field<CDN>(&CDN::maximaleVorlaufzeit)},
        {"HICDNS_KontoverbindungEmpfaengerAenderbar", Kind::Flag,
         field<CDN>(&CDN::creditorAccountAgentAenderbar)},
        {"HICDNS_EmpfaengerNameAenderbar", Kind::Flag, field<CDN>(&CDN::creditorAenderbar)},
        {"HICDNS_VerwendungszweckAenderbar", Kind::Flag,
         field<CDN>(&CDN::remittanceInformationeAenderbar)},
        {"HICDNS_BetragAenderbar", Kind::Flag, field<CDN>(&CDN::instructedAmountAenderbar)},
        {"HICDNS_ErstesAusfuehrungsDatumAenderbar", Kind::Flag,
         field<CDN>(&CDN::erstesAusfuehrungsdatumAenderbar)},
        {"HICDNS_ZeiteinheitAenderbar", Kind::Flag, field<CDN>(&CDN::zeiteinheitAenderbar)},
        {"HICDNS_TurnusAenderbar", Kind::Flag, field<CDN>(&CDN::turnusAenderbar)},
        {"HICDNS_AusfuehrungstagAenderbar", Kind::Flag, field<CDN>(&CDN::ausfuehrungstagAenderbar)},
        {"HICDNS_LetztesAusfuehrungsdatumAenderbar", Kind::Flag,
         field<CDN>(&CDN::letztesAusfuehrungsdatumAenderbar)},
        {"HICDNS_TurnusInMonaten", Kind::List, field<CDN>(&CDN::turnusInMonaten)},
        {"HICDNS_TurnusInWochen", Kind::List, field<CDN>(&CDN::turnusInWochen)},
        {"HICDNS_AusfuehrungstageProMonat", Kind::List, field<CDN>(&CDN::ausfuehrungstageProMonat)},
        {"HICDNS_AusfuehrungstageProWoche", Kind::List,
         field<CDN>(&CDN::ausfuehrungstageProWoche)}}},
      {"HKCDL",
       "HICDLS",
       {{"HICDLS_MinTageVorlaufzeit", Kind::Number, field<CDL>(&CDL::minimaleVorlaufzeit)},
        {"HICDLS_MaxTageVorlaufzeit", Kind::Number, field<CDL>(&CDL::maximaleVorlaufzeit)},
        {"HICDLS_LoeschungTerminierbar", Kind::Flag, field<CDL>(&CDL::loeschungTerminierbar)},
        {"HICDLS_SendenAuftragsdatenErforderlich", Kind::Flag,
         field<CDL>(&CDL::sendenDerAuftragsdatenErforderlich)}}},
      {"HKCDB",
       "HICDBS",
       {{"HICDBS_EingabeAnzahlEintraegeErlaubt", Kind::Flag,
         field<CDB>(&CDB::eingabeAnzahlEintraegeErlaubt)}}},
      {"HKCUM",
       "HICUMS",
       {{"HICUMS_PurposeCodes", Kind::Text, field<CUM>(&CUM::zulaessigePurposeCodes)},
        {"HICUMS_UnterstuetzteSEPADatenformateArray", Kind::List,
         field<CUM>(&CUM::unterstuetzteSepaDatenformate)}}},
  };
  return rows;
}

using Segments = std::multimap<QString, std::pair<quint32, QVariantMap>>;

// Files each dictionary under its segment code and then descends into the segments it carries. A
// dictionary that carries others is filed too, and one code may occur many times with different
// versions, hence the multimap.
void collect(const QList<QVariantMap>& dicts, Segments& segments) {
  for (const QVariantMap& dict : dicts) {
    const QVariantMap head = dict.value(QStringLiteral("Segmentkopf")).toMap();
    segments.emplace(head.value(QStringLiteral("Segmentkennung")).toString(),
                     std::make_pair(head.value(QStringLiteral("Segmentversion")).toUInt(), dict));
    // A dictionary without this key yields an empty list, and the call on an empty list does
    // nothing, which ends the recursion.
    QList<QVariantMap> inner;
    for (const QVariant& v : dict.value(QStringLiteral("CryptedSegments_Array")).toList())
      inner.append(v.toMap());
    collect(inner, segments);
  }
}

// Every segment of the committed answers, also those inside the encrypted data, by code:
// (version, dictionary).
Segments parameterSegments() {
  Segments segments;
  for (const OracleAnswer& answer : OracleAnswer::all()) {
    const auto parsed = parseOracleAnswer(answer.bytes, nullptr);
    // An answer that does not parse is passed over here; the parser test reports it with its
    // reason.
    if (parsed) collect(*parsed, segments);
  }
  // Guards the tests below against running on next to nothing. It has to be an EXPECT, because the
  // ASSERT macros return without a value and do not compile in a function that returns one.
  EXPECT_GT(segments.size(), 500u);
  return segments;
}

}  // namespace

// The parser's dictionaries of hbci4java's answers carry the real keys: every key a class reads
// turns up, and every field holds what its key holds.
TEST(KvHBCIParameterObject, ReadsTheParsersDictionariesOfTheOracleAnswers) {
  const auto segments = parameterSegments();
  for (const ClassRow& row : classes()) {
    SCOPED_TRACE(row.jobCode);
    const auto [first, last] = segments.equal_range(QString::fromLatin1(row.segmentCode));
    // An empty range would skip the loop below and with it every check of this class.
    ASSERT_NE(first, last) << "no " << row.segmentCode << " in the answers";
    // Counted over all segments of the class: how often a key was in the dictionary, and how often
    // its getter returned something other than "-".
    std::map<std::string, int> present;
    std::map<std::string, int> filled;
    for (auto it = first; it != last; ++it) {
      const auto& [version, dict] = it->second;
      const auto object = KvHBCISegmentFactory::parameterForJobParameterDictVersion(
          QString::fromLatin1(row.jobCode), dict, version);
      ASSERT_TRUE(object);
      EXPECT_EQ(object->segmentVersion(), version);
      // These two values come from keys without a segment prefix and are checked for every class,
      // so they are not repeated in the table.
      EXPECT_EQ(
          shown(object->maxAnzahlAuftraege()),
          expected(dict.value(QStringLiteral("StdParameterMaxAnzahlAuftraege")), Kind::Number));
      EXPECT_EQ(
          shown(object->sicherheitsklasse()),
          expected(dict.value(QStringLiteral("StdParameterSicherheitsklasse")), Kind::Number));
      for (const Key& key : row.keys) {
        // An absent key gives an invalid QVariant, which is how it is told apart from a key sent
        // with an empty value.
        const QVariant value = dict.value(QString::fromLatin1(key.key));
        if (value.isValid()) ++present[key.key];
        const QString read = key.read(*object);
        if (read != QStringLiteral("-")) ++filled[key.key];
        // Absent keys are compared as well: the getter must then return empty, or NO for a flag.
        EXPECT_EQ(read, expected(value, key.kind)) << key.key;
      }
    }
    // hbci4java's answers leave the purpose codes and data formats of HICUMS out (checked below).
    if (QLatin1String(row.jobCode) == QLatin1String("HKCUM")) continue;
    for (const Key& key : row.keys) {
      // The comparison above cannot notice a misspelled key, since both sides would read "-" or NO
      // in every segment. A key that never turns up is caught only here; operator[] supplies 0 for
      // it.
      EXPECT_GT(present[key.key], 0) << key.key << " never sent";
      // Flags are left out because they never read as "-", so their count of filled values would
      // prove nothing.
      if (key.kind != Kind::Flag) {
        EXPECT_GT(filled[key.key], 0) << key.key << " never read as a value";
      }
    }
  }
}

TEST(KvHBCIParameterObject, StatementParametersAndOwnAccountTransfers) {
  const auto segments = parameterSegments();
  const auto [first, last] = segments.equal_range(QStringLiteral("HIKAZS"));
  // As above, a missing segment must fail rather than leave the loop without a single round.
  ASSERT_NE(first, last);
  for (auto it = first; it != last; ++it) {
    const QVariantMap& dict = it->second.second;
    // The statement values are taken from this inner dictionary, while the general parameters stay
    // in the outer one.
    const QVariantMap kaz = dict.value(QStringLiteral("HKKAZ_Parameter_Dict")).toMap();
    // The factory returns the base class; the cast gives null for any other class, which the
    // ASSERT below turns into a failure.
    const auto object = std::dynamic_pointer_cast<KvHBCIParameterObjectHKKAZ>(
        KvHBCISegmentFactory::parameterForJobParameterDictVersion(QStringLiteral("HKKAZ"), dict,
                                                                  it->second.first));
    ASSERT_TRUE(object);
    // Makes sure the next comparison has something to compare: without the key both sides would be
    // "-" and agree.
    ASSERT_TRUE(kaz.contains(QStringLiteral("PKZ_Speicherzeitraum")));
    EXPECT_EQ(shown(object->speicherzeitraum()),
              expected(kaz.value(QStringLiteral("PKZ_Speicherzeitraum")), Kind::Number));
    EXPECT_EQ(shown(object->eingabeAnzahlEintraegeErlaubt()),
              expected(kaz.value(QStringLiteral("PKZ_EingabeAnzahlEintraegeErlaubt")), Kind::Flag));
    EXPECT_EQ(shown(object->alleKontenErlaubt()),
              expected(kaz.value(QStringLiteral("PKZ_AlleKontenErlaubt")), Kind::Flag));
    // Without the nested dictionary: the general parameters, no storage period, both flags NO.
    QVariantMap bare = dict;
    // Only the nested dictionary goes, and only from the copy, so the general parameters remain
    // readable for the last check of the round.
    bare.remove(QStringLiteral("HKKAZ_Parameter_Dict"));
    const KvHBCIParameterObjectHKKAZ plain(bare, 7);
    EXPECT_FALSE(plain.speicherzeitraum());
    EXPECT_FALSE(plain.eingabeAnzahlEintraegeErlaubt());
    EXPECT_FALSE(plain.alleKontenErlaubt());
    // The general parameters must not depend on the nested dictionary being there.
    EXPECT_EQ(plain.maxAnzahlAuftraege(), object->maxAnzahlAuftraege());
  }
  // The own-account transfer ends with its own values, not the single transfer's.
  const KvHBCIParameterObjectHKUMB own(
      QVariantMap{{"HIUEBS_Verwendungszweckzeilen", 14},
                  {"HIUEBS_ZulaessigeTextschluesselArray", QStringList{"51"}},
                  {"HIUMBS_Verwendungszweckzeilen", 2},
                  {"HIUMBS_ZulaessigeTextschluesselArray", QStringList{"53"}}},
      1);
  // The dictionary holds both key families with different values, so 14 here, or "51" in the next
  // line, would mean that the single transfer's keys had been read.
  EXPECT_EQ(own.maxAnzahlVerwendungszweckzeilen(), 2);
  EXPECT_EQ(own.zulaessigeTextschluessel(), QStringList{"53"});
  // The recorded answers lack both of these values, so the dictionary is written by hand to see
  // the getters return something other than empty.
  const KvHBCIParameterObjectHKCUM cum(
      QVariantMap{{"HICUMS_PurposeCodes", QStringLiteral("4Jztk")},
                  {"HICUMS_UnterstuetzteSEPADatenformateArray",
                   QStringList{"urn:iso:std:iso:20022:tech:xsd:pain.001.001.03"}}},
      1);
  EXPECT_EQ(cum.zulaessigePurposeCodes(), QStringLiteral("4Jztk"));
  EXPECT_EQ(cum.unterstuetzteSepaDatenformate()->size(), 1);
  // No dictionary: version 0 and everything empty; no class for some codes.
  const KvHBCIParameterObjectHKDAN none(std::nullopt, 5);
  // The 5 passed in is dropped, because a version means nothing without a dictionary.
  EXPECT_EQ(none.segmentVersion(), 0u);
  EXPECT_FALSE(none.maxAnzahlAuftraege());
  EXPECT_FALSE(none.betragAenderbar());
  // For these codes the factory must return an empty pointer, even though it is handed a
  // dictionary and a version.
  for (const char* code : {"HKDAL", "HKTUL", "HKSPA"})
    EXPECT_FALSE(KvHBCISegmentFactory::parameterForJobParameterDictVersion(
        QString::fromLatin1(code), QVariantMap(), 1));
}

// Passes every variant through all four readers, since a reader must accept its own kind and also
// turn down the others. No value here is readable as more than one kind.
TEST(KvHBCIParameterObject, ValuesOfAnotherKindReadAsEmpty) {
  // The expected results in the notation of shown(): "-" for empty, "|" between list entries, YES
  // or NO for the flag.
  struct Case {
    QVariant value;
    QString number, text, list, flag;
  };
  // The edge cases are these: 3.0 counts as a number because it is whole, 3.5 does not; the texts
  // "3" and "J" are not converted to a number or a flag; one entry that is not text spoils the
  // whole list. 1 << 63 is 9223372036854775808, one more than a qint64 can hold, and must read as
  // empty instead of wrapping to a negative number.
  const Case cases[] = {
      {QVariant(qint64(3)), "3", "-", "-", "NO"},
      {QVariant(3), "3", "-", "-", "NO"},
      {QVariant(3.0), "3", "-", "-", "NO"},
      {QVariant(3.5), "-", "-", "-", "NO"},
      {QVariant(QStringLiteral("3")), "-", "3", "-", "NO"},
      {QVariant(QStringLiteral("J")), "-", "J", "-", "NO"},
      {QVariant(true), "-", "-", "-", "YES"},
      {QVariant(QStringList{"a", "b"}), "-", "-", "a|b", "NO"},
      {QVariant(QVariantList{QStringLiteral("a"), 2}), "-", "-", "-", "NO"},
      {QVariant(QVariantMap{{"a", 1}}), "-", "-", "-", "NO"},
      {QVariant(qulonglong(1) << 63), "-", "-", "-", "NO"},
      {QVariant(), "-", "-", "-", "NO"},
  };
  for (const Case& c : cases) {
    // An invalid variant has no type name, so the null pointer is replaced by a word for the
    // trace. The trace names only the type: 3.0 and 3.5 both appear as double and are told apart
    // by the values in the failure message.
    SCOPED_TRACE(c.value.typeName() ? c.value.typeName() : "invalid");
    EXPECT_EQ(shown(KvHBCIParameterObject::numberValue(c.value)), c.number);
    EXPECT_EQ(shown(KvHBCIParameterObject::textValue(c.value)), c.text);
    EXPECT_EQ(shown(KvHBCIParameterObject::textListValue(c.value)), c.list);
    EXPECT_EQ(shown(KvHBCIParameterObject::flagValue(c.value)), c.flag);
  }
}
