/*
 * Checks how single HBCI segments become result dictionaries, and which reason is given when a
 * segment is refused. Most tests are tables: runCases parses the bytes of a case through
 * ParseResult::of, then either compares the reason or follows paths into the first segment's
 * dictionary with valueAt. Where a result is an object held in a QVariant, or where a second
 * segment matters, the test takes the result apart by hand. Tests on order lists use the
 * OrderAnswers fixture, which installs a factory for SEPA documents before a test and removes it
 * afterwards, because that factory is shared by the whole process.
 */
#include "DEG_Aussetzung.h"
#include "DEG_Betrag.h"
#include "DEG_Dauerauftragdetails.h"
#include "DEG_KTI_KontoverbindungInternational.h"
#include "DEG_KTV_Kontoverbindung.h"
#include "DEG_KTZ_KontoverbindungZVInternational.h"
#include "KvHBCIDeclarations.h"
#include "KvHBCIParseCursor.h"
#include "KvHBCISegmentHICDB.h"
#include "KvHBCISegmentHICSB.h"
#include "KvHBCISegmentHIKIM.h"
#include "KvHBCI_ResultObject_HIDAB.h"
#include "ParseResult.h"
#include "SepaPainMessage.h"
#include "StandInPain.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>

namespace {

// As an expected value this asks that the path lead nowhere. That differs from an expected "",
// which asks that the entry exist and have an empty text. Many cases depend on the difference
// between an element that was left out and one that was kept empty.
const char* const kAbsent = "<absent>";

// The value at a "/"-separated path of keys and list indices; "#" gives a list's size.
std::optional<QVariant> valueAt(const QVariant& root, const QString& path) {
  // v is the node reached so far, and each part of the path replaces it with one of its children.
  // "Rueckmeldungen_Array/0/RueckmeldungsCode" goes from the segment's map to a list, from there
  // to the map at index 0 and then to the value. The first step that can't be taken ends the walk
  // with nullopt.
  QVariant v = root;
  for (const QString& part : path.split(QLatin1Char('/'))) {
    // Convertibility is asked for rather than the exact type, so that a QStringList is walked like
    // a QVariantList. Maps, texts and byte arrays are kept out of this branch whatever canConvert
    // says: a map must be read by key, and the other two are leaves.
    if (v.canConvert<QVariantList>() && v.typeId() != QMetaType::QVariantMap &&
        v.typeId() != QMetaType::QString && v.typeId() != QMetaType::QByteArray) {
      const QVariantList list = v.toList();
      // The size is returned at once, so anything that follows "#" in a path would not be looked
      // at.
      if (part == QLatin1String("#")) return QVariant(qint64(list.size()));
      bool ok = false;
      const int i = part.toInt(&ok);
      // In a list of two, "2" is past the end and gives nullopt, as does a part that is no number.
      // The check has to come before at(), which must not be called with an index outside the
      // list.
      if (!ok || i < 0 || i >= list.size()) return std::nullopt;
      v = list.at(i);
    } else {
      // toMap() gives an empty map for a leaf, so a path that goes on below a text or a number
      // ends in nullopt instead of failing in some other way.
      const QVariantMap map = v.toMap();
      // The key is looked for first because value() returns an invalid QVariant for a missing one;
      // its text is empty, and a missing entry would then pass for an empty one.
      if (!map.contains(part)) return std::nullopt;
      v = map.value(part);
    }
  }
  return v;
}

// One row of a table. It holds pointers and an initializer_list, none of which own what they refer
// to. The rows are written directly in the call of runCases, so the lists behind them last until
// that call returns; a row kept for longer would refer to arrays that are gone.
struct SegmentCase {
  // Read as a C string, so a case can't hold a zero byte. Segments are written out with their
  // closing quote, since the parser needs it to see where a segment ends.
  const char* bytes;
  const char* reason;  // empty: the parse succeeds
  // Pairs of a path for valueAt and the expected text of the value found there. Values are
  // compared by their text: a bool reads "true" or "false", and the return code 0010 is expected
  // as "10". The pairs are not looked at when a reason is given.
  std::initializer_list<std::pair<const char*, const char*>> checks;
};

// A failed ASSERT in here ends runCases, so the rows after it are not run, while the calling test
// goes on behind the call. A failed EXPECT lets the remaining rows run. The bytes are part of the
// messages because the rows have no names of their own.
void runCases(std::initializer_list<SegmentCase> cases) {
  for (const SegmentCase& c : cases) {
    const ParseResult r = ParseResult::of(QByteArray(c.bytes));
    // A refused message must give no segments at all and exactly this reason. Both sides are
    // compared as QString after reading the literal as UTF-8, since some reasons hold umlauts, as
    // in "Verfügbarer Betrag".
    if (*c.reason) {
      EXPECT_FALSE(r.segments) << c.bytes;
      EXPECT_EQ(r.reason, QString::fromUtf8(c.reason)) << c.bytes;
      continue;
    }
    ASSERT_TRUE(r.segments) << c.bytes << " → " << r.reason.toStdString();
    // Paths start at the first segment. A row with a second segment serves to show where the first
    // one stops; what the second one holds is checked in tests that don't use the table.
    const QVariant root = QVariant(r.first());
    for (const auto& [path, expected] : c.checks) {
      const std::optional<QVariant> v = valueAt(root, QString::fromUtf8(path));
      // Wrapping the pointer in a QByteArray compares the characters; comparing two char pointers
      // would compare addresses.
      if (QByteArray(expected) == kAbsent) {
        EXPECT_FALSE(v) << c.bytes << " " << path;
      } else {
        // Has to be an ASSERT, because the next line dereferences the optional.
        ASSERT_TRUE(v) << c.bytes << " " << path;
        EXPECT_EQ(v->toString(), QString::fromUtf8(expected)) << c.bytes << " " << path;
      }
    }
  }
}

// Return codes have four digits: 392 and 00a0 are refused. The reference behind the code may have
// seven characters, as 1234567, but not eight, and HIRMG refuses any reference where HIRMS takes
// one. What follows the text becomes a list of parameters: 942:944 gives two entries, while the
// escaped "ref?:1" stays one entry and reads "ref:1". An empty text is refused. HIKIM without a
// message still gives its list, with no entries in it.
TEST(KvHBCIMessageParserSegments, ReturnCodesAndBankParameters) {
  // Names of 60 and 61 letters stand on the two sides of the limit for the bank name. If the limit
  // moves, one of the two checks below fails.
  const QByteArray name60(60, 'B');
  const QByteArray name61(61, 'B');
  const QByteArray hibpa60 = "HIBPA:5:3:3+12+280:12345678+" + name60 + "+3+1+300'";
  const QByteArray hibpa61 = "HIBPA:5:3:3+12+280:12345678+" + name61 + "+3+1+300'";
  // The length of the stored name is checked, so that a name accepted but cut short would be
  // noticed.
  EXPECT_EQ(ParseResult::of(hibpa60).first().value("Kreditinstitutsbezeichnung").toString().size(),
            60);
  EXPECT_EQ(ParseResult::of(hibpa61).reason, "parseHIBPASegment bank name is too large");
  // Languages and HBCI versions in HIBPA are lists within one element, so "220:300" has 300 at
  // index 1. A language of four digits, a version such as "3a" and a bank code of 31 characters
  // are refused, while an empty bank code is left out. A maximum size of 0 is a value and is kept,
  // unlike an empty one. The address in HIKOM loses its escape character: "banking.example?:443"
  // becomes "banking.example:443". In HIPINS and DIPINS the jobs come as pairs, so
  // "HKUEB:J:HKSAL:N" gives two entries, the second without a TAN.
  runCases({
      {"HIRMG:2:2+0010::Nachricht entgegengenommen+3060::Bitte beachten'",
       "",
       {{"Rueckmeldungen_Array/#", "2"},
        {"Rueckmeldungen_Array/0/RueckmeldungsCode", "10"},
        {"Rueckmeldungen_Array/1/RueckmeldungsCode", "3060"},
        {"Rueckmeldungen_Array/0/RueckmeldungsBezugsdatenElement", kAbsent}}},
      {"HIRMG:2:2+0010:4:Text'",
       "Error in parseRueckmeldung element. Bezugselement is not empty in HIRMG",
       {}},
      {"HIRMS:3:2:4+3920::Zugelassene Verfahren::942:944'",
       "",
       {{"Rueckmeldungen_Array/0/Rueckmeldungsparameter_Array/#", "2"},
        {"Rueckmeldungen_Array/0/Rueckmeldungsparameter_Array/0", "942"},
        {"Rueckmeldungen_Array/0/Rueckmeldungsparameter_Array/1", "944"}}},
      {"HIRMS:3:2:4+3040::Weitere Daten:ref?:1'",
       "",
       {{"Rueckmeldungen_Array/0/Rueckmeldungsparameter_Array/0", "ref:1"}}},
      {"HIRMS:3:2+392:ref:Text'", "Error in callback code for segment HIRMS", {}},
      {"HIRMS:3:2+392::Text'", "Wrong format for callback code in segment HIRMS", {}},
      {"HIRMS:3:2+00a0::Text'", "Wrong format for callback code in segment HIRMS", {}},
      {"HIRMS:3:2+0010:12345678:T'", "Referenced elemnt is to large in segment HIRMS", {}},
      {"HIRMS:3:2+0010:1234567:T'",
       "",
       {{"Rueckmeldungen_Array/0/RueckmeldungsBezugsdatenElement", "1234567"}}},
      {"HIRMS:3:2+0010:4:'", "Missing description text in HIRMS", {}},
      {"HIKIM:4:2+Betreff+Frei?+text'",
       "",
       {{"MessageParserKreditinstitutsmeldungenArray/#", "1"}}},
      {"HIKIM:4:2'", "", {{"MessageParserKreditinstitutsmeldungenArray/#", "0"}}},
      {"HIBPA:5:3:3+12+280:12345678+Testbank+3+1+300'",
       "",
       {{"BPDversion", "12"},
        {"Kreditinstitutskennung_Dict/Land", "280"},
        {"Kreditinstitutskennung_Dict/Code", "12345678"},
        {"UnterstuetzteSprachen_Array/0", "1"},
        {"UnterstuetzteHBCIVersionen_Array/0", "300"},
        {"MaximaleNachrichtengroesse", kAbsent}}},
      {"HIBPA:5:3:3+12+280:12345678+Testbank+3+1:2+220:300+0+60+120'",
       "",
       {{"UnterstuetzteHBCIVersionen_Array/1", "300"},
        {"MaximaleNachrichtengroesse", "0"},
        {"MaximalerTimeoutWert", "120"}}},
      // The maximum message size and both timeouts are optional: empty is absent, the rest still
      // reads.
      {"HIBPA:5:3:3+12+280:12345678+Testbank+3+1+300++60+120'",
       "",
       {{"MaximaleNachrichtengroesse", kAbsent},
        {"MinimalerTimeoutWert", "60"},
        {"MaximalerTimeoutWert", "120"}}},
      {"HIBPA:4:3+161+280:12345678+Testbank+446+1+201:220+++1934'",
       "",
       {{"MaximaleNachrichtengroesse", kAbsent},
        {"MinimalerTimeoutWert", kAbsent},
        {"MaximalerTimeoutWert", "1934"}}},
      {"HIBPA:4:3+161+280:12345678+Testbank+446+1+220+4459++9740'",
       "",
       {{"MaximaleNachrichtengroesse", "4459"},
        {"MinimalerTimeoutWert", kAbsent},
        {"MaximalerTimeoutWert", "9740"}}},
      {"HIBPA:4:3+161+280:12345678+Testbank+446+1+220+++'",
       "",
       {{"MaximalerTimeoutWert", kAbsent}}},
      {"HIBPA:4:3+161+280:12345678+Testbank+446+1+220+x+1+2'",
       "parseHIBPASegment can't parse max message size",
       {}},
      {"HIBPA:5:3:3+12+280:"
       "1234567890123456789012345678901+Testbank+3+1+300'",
       "parseKreditinstitutskennung: bankCode is too large",
       {}},
      {"HIBPA:5:3:3+12+280:+Testbank+3+1+300'",
       "",
       {{"Kreditinstitutskennung_Dict/Code", kAbsent}}},
      {"HIBPA:5:3:3+12+280:1+Testbank+3+1234+300'",
       "parseUnterstuetzteSprachen: language def too large",
       {}},
      {"HIBPA:5:3:3+12+280:1+Testbank+3+1+3a'",
       "parseUnterstuetzteHBCIVersionen: version is not a Number",
       {}},
      {"HIKOM:4:4:3+280:12345678+1+3:banking.example?:443::MIM:1+2:10.0.0.1'",
       "",
       {{"Standardsprache", "1"},
        {"BPDKomKommunikationsparameter_Array/#", "2"},
        {"BPDKomKommunikationsparameter_Array/0/Kommunikationsadresse", "banking.example:443"},
        {"BPDKomKommunikationsparameter_Array/0/Kommunikationsadressenzusatz", kAbsent},
        {"BPDKomKommunikationsparameter_Array/0/Filterfunktion", "MIM"},
        {"BPDKomKommunikationsparameter_Array/0/VersionDerFilterfunktion", "1"}}},
      {"HIKOM:4:4:3+280:12345678+1'", "parseKommunikationsparameter: no parameter found", {}},
      {"HISHV:4:3:3+N+PIN:1+RDH:5:10'",
       "",
       {{"SicherheitsverfahrenMischungZulaessig", "false"},
        {"Sicherheitsverfahren_Array/1/SicherheitsverfahrenCode", "RDH"},
        {"Sicherheitsverfahren_Array/1/SicherheitsverfahrenVersionen_Array/1", "10"}}},
      {"HISHV:4:3:3+JA+PIN:1'", "Error in \"mixture allowed\" of segment HISHV", {}},
      {"HISHV:4:3:3+X+PIN:1'", "\"mixture allowed\" of segment HISHV in wrong format", {}},
      {"HISHV:4:3:3+J+PIN'", "parseSicherheitsverfahren: version definition is missing", {}},
      {"HISHV:4:3:3+J+PINX:1'", "parseSicherheitsverfahren: could not parse Parameter", {}},
      // Lower case is read, versions that are empty, no number or too long are stepped over.
      {"HISHV:4:3:3+j+PIN::x:1234:2'",
       "",
       {{"SicherheitsverfahrenMischungZulaessig", "true"},
        {"Sicherheitsverfahren_Array/0/SicherheitsverfahrenVersionen_Array/#", "1"},
        {"Sicherheitsverfahren_Array/0/SicherheitsverfahrenVersionen_Array/0", "2"}}},
      {"HISHV:4:3:3+J+'", "parseSicherheitsverfahren: no parameter found", {}},
      {"HISHV:4:3:3+J++PIN:1'", "parseSicherheitsverfahren: version definition is missing", {}},
      // An empty bank identification is kept empty; a filter version that is no number is not.
      {"HIKOM:4:4:3++1+3:host:::x'",
       "",
       {{"Kreditinstitutskennung_Dict", ""},
        {"Kreditinstitutskennung_Dict/Land", kAbsent},
        {"BPDKomKommunikationsparameter_Array/0/Kommunikationsadresse", "host"},
        {"BPDKomKommunikationsparameter_Array/0/Filterfunktion", kAbsent},
        {"BPDKomKommunikationsparameter_Array/0/VersionDerFilterfunktion", kAbsent}}},
      {"DIPINS:5:1:3+1+1+HKUEB:J:HKSAL:N'",
       "",
       {{"PINTANGeschaeftsvorfaelle_Array/#", "2"},
        {"PINTANGeschaeftsvorfaelle_Array/0/PINTANGeschaeftsvorfallkennung", "HKUEB"},
        {"PINTANGeschaeftsvorfaelle_Array/0/PINTAN_TANErforderlich", "true"},
        {"PINTANGeschaeftsvorfaelle_Array/1/PINTAN_TANErforderlich", "false"}}},
      {"HIPINS:6:1:3+1+1+0+5:20:6:Benutzer ID:Kunden ID:HKTAN:N:HKSAL:J'",
       "",
       {{"StdParameterSicherheitsklasse", "0"},
        {"PINTANMaxPINLaenge", "20"},
        {"PINTANTextZurBelegungDerKundenID", "Kunden ID"},
        {"PINTANGeschaeftsvorfaelle_Array/1/PINTANGeschaeftsvorfallkennung", "HKSAL"}}},
      {"HITANS:170:5:4+1+1+1+J:N:0:910:2:HHD1.3.0:::chipTAN "
       "manuell:6:1:TAN-Nummer:3::J:2:0:N:0:0:N:N:00:0:1'",
       "",
       {{"TAN_EinschrittverfahrenErlaubt", "true"},
        {"TAN_VerfahrensParameter_Array/#", "1"},
        {"TAN_VerfahrensParameter_Array/0/TAN_SicherheitsfunktionKodiert", "910"},
        {"TAN_VerfahrensParameter_Array/0/TAN_ZKATANVerfahren", kAbsent},
        {"TAN_VerfahrensParameter_Array/0/TAN_VersionZKATANVerfahren", kAbsent},
        {"TAN_VerfahrensParameter_Array/0/TAN_NameDesZweiSchrittVerfahren", "chipTAN manuell"},
        {"TAN_VerfahrensParameter_Array/0/TAN_AuftraggeberkontoErforderlich", "0"},
        {"TAN_VerfahrensParameter_Array/0/TAN_AnzahlUnterstuetzterAktiverTANMedien", "1"}}},
      {"HITANS:171:2:4+1+1+1+J:N:0:920:2:BestSign:BestSign:6:2:Freigabecode:99::J:2:0:N:N:N:921:2:"
       "X:Y:6:2:Z:99::J:2:0:N:N:J'",
       "",
       {{"TAN_VerfahrensParameter_Array/#", "2"},
        {"TAN_VerfahrensParameter_Array/0/TAN_ChallengeBetragErforderlich", "false"},
        {"TAN_VerfahrensParameter_Array/1/TAN_SicherheitsfunktionKodiert", "921"},
        {"TAN_VerfahrensParameter_Array/1/TAN_ChallengeBetragErforderlich", "true"}}},
      {"HITANS:171:0:4+1+1+1+J:N:0:x:y'", "", {{"TAN_VerfahrensParameter_Array/#", "4"}}},
      {"HITANS:171:2:4+1+1+1+J:N:0::2'",
       "parseHITANSSegment could not find \"security function code\" definition",
       {}},
  });
}

// Which places a HIUPD has depends on its version, and these cases guard the shifts. Version 3
// writes the account as "1234567:280:12345678", later ones keep a place for the sub-account and
// write "1234567::280:12345678". Version 4 goes from the customer ID straight to the currency,
// version 5 puts the account kind between them, and version 6 adds the IBAN between account and
// customer ID. An element read under the wrong version would land under its neighbour's key.
TEST(KvHBCIMessageParserSegments, SecurityKeysAndUserParameters) {
  QByteArray emptySlots;
  // Three filled jobs and these 996 empty places make 999, the number of places the reader takes
  // for allowed jobs. The element after them is then the extension text.
  for (int i = 0; i < 996; ++i) emptySlots += "+";
  // Before the jobs come the account, an empty IBAN, the customer ID, the account kind, the
  // currency, the holder's name, an empty place, "Giro" and an empty limit. The empty places have
  // to be written, or the jobs would be read as one of those elements.
  const QByteArray hiupd999 =
      "HIUPD:7:6:4+1234567::280:12345678++kunde+1+EUR+Max++Giro++HKUEB:1+HKSAL:1+HKKAZ:1" +
      emptySlots + "+Erweiterung'";
  const ParsedSegmentDict upd = ParseResult::of(hiupd999).first();
  // Empty places count towards the 999 but leave no entry, so the three filled ones are all that
  // is in the list.
  EXPECT_EQ(upd.value("UPD_ErlaubteGeschaeftsvorfaelle_Array").toList().size(), 3);
  EXPECT_EQ(upd.value("UPD_ErweiterungKontobezogen").toString(), "Erweiterung");
  const QByteArray hiupd1000 =
      "HIUPD:7:6:4+1234567::280:12345678++kunde+1+EUR+Max++Giro++HKUEB:1+HKSAL:1+HKKAZ:1" +
      emptySlots + "+HKTAN:1'";
  // A 1000th allowed job is no extension text: the segment cannot be read whole and is refused.
  EXPECT_EQ(ParseResult::of(hiupd1000).reason, "HIUPD: the segment could not be read to its end");
  // "@8@12345678" is a key of eight bytes, and the "@2@iv" behind it may be left out. "@9@iv"
  // would take in "iv+280:12" and end in the middle of the bank code, so it is refused. In a
  // limit, "Z:-100,81:EUR:49" is kind, value, currency and days; "Z:30" is a value of 30, whereas
  // "T::164" skips the amount with one empty place and gives 164 days. HNVSD with "@12@" holds
  // "HNHBS:2:1+7'", 12 bytes with the quote, and the second quote then ends HNVSD itself.
  runCases({
      {"HNVSK:998:3+PIN:2+998+1+1::sysid+1:20240101:120000+2:2:13:@8@12345678:5:1+280:12345678:"
       "user:V:0:0+0'",
       "",
       {{"HNVSK_SicherheitsprofilDict/DEG_SicherheitsprofilCode", "PIN"},
        {"HNVSK_SicherheitsidentifikationDict/"
         "DEG_SicherheitsidentifikationIdentifizierungDerPartei",
         "sysid"},
        {"HNVSK_SicherheitsidentifikationDict/DEG_SicherheitsidentifikationCID", kAbsent},
        {"HNVSK_SicherheitsDatumUhrzeitDict/DEG_SicherheitsDatumUhrzeitUhrzeit", "120000"},
        {"HNVSK_VerschluesselungsAlgoDict/DEG_VerschluesselungWertAlgoParameterSchluessel",
         "12345678"},
        {"HNVSK_SchluesselnameDict/DEG_SchluesselnameSchluesselart", "V"},
        {"HNVSK_Komprimierungsfunktion", "0"}}},
      {"HNVSK:998:3+PIN:2+998+1+1::sysid+1:20240101:120000+2:2:13:@8@12345678:5:1:@2@iv+280:"
       "12345678:user:V:0:0+0'",
       "",
       {{"HNVSK_Komprimierungsfunktion", "0"}}},
      {"HNVSK:998:3+PIN:2+998+1+1::sysid+1:20240101:120000+2:2:13:@8@12345678:5:1:@9@iv+280:"
       "12345678:user:V:0:0+0'",
       "parseDEG_Verschluesselungsalgorithmus could not parse Wert des Algorithmusparameters, IV",
       {}},
      {"HNSHK:2:4+PIN:2+999+1234+1+1+2::sysid+1+1:20240101:120000+1:999:1+6:10:16+280:12345678:"
       "user:S:0:0'",
       "",
       {{"HNSHK_Sicherheitskontrollreferenz", "1234"},
        {"HNSHK_HashalgorithmusDict/DEG_HashalgorithmusParameterBezeichner", "1"},
        {"HNSHK_SignaturalgorithmusDict/DEG_SignaturalgorithmusOperationsmodusKodiert", "16"},
        {"HNSHK_ZertifikatDict", kAbsent}}},
      {"HNSHA:5:2+12345'",
       "",
       {{"HNSHA_Sicherheitskontrollreferenz", "12345"},
        {"HNSHA_BenutzerdefinierteSignaturDict", kAbsent}}},
      {"HNSHA:5:2+12345++geheim:123456'",
       "",
       {{"HNSHA_BenutzerdefinierteSignaturDict/BenutzerdefinierteSignatur_PIN", "geheim"},
        {"HNSHA_BenutzerdefinierteSignaturDict/BenutzerdefinierteSignatur_TAN", "123456"}}},
      {"HIISA:5:3:4+1+ref+1+224+280:12345678:user:V:1:1+5:16:10:@2@ab:12:@3@abc:13'",
       "",
       {{"HIISA_OeffentlicherSchluesselDict/DEG_OeffentlicherSchluessel_WertFuerModulus", "ab"},
        {"HIISA_OeffentlicherSchluesselDict/DEG_OeffentlicherSchluessel_WertFuerExponent", "abc"},
        {"HIISA_SchluesselnameDict/DEG_SchluesselnameSchluesselnummer", "1"}}},
      {"HIISA:5:3:4+1+ref+1+225+280:12345678:user:V:1:1+5:16:10:@2@ab:12:@3@abc:13'",
       "HIISA without correct \"Bezeichner fuer Funktionstyp\"",
       {}},
      {"HIISA:5:3:4+2+ref+1+224+280:12345678:user:V:1:1+5:16:10:@2@ab:12:@3@abc:13'",
       "HIISA without correct Nachrichtenbeziehung",
       {}},
      {"HIUPA:6:3:4+user+3+0+'",
       "",
       {{"UPD_Benutzername", kAbsent}, {"UPD_Erweiterungen_Array", kAbsent}}},
      {"HIUPA:6:4:4+user+3+0+Max+a+b'",
       "",
       {{"UPD_Benutzername", "Max"}, {"UPD_Erweiterungen_Array/1", "b"}}},
      {"HIUPA:6:3:4+user+3+0+Name+a++b'", "parseHIUPASegment could not parse UPD extensions", {}},
      {"HIUPA:6:2:4+user+3+0'", "", {{"UPD_Version", "3"}}},
      {"HIUPD:7:6:4++DE02120300000000202051+kunde+1+EUR+Max Muster'",
       "",
       {{"UPD_IBAN", "DE02120300000000202051"},
        {"Kontoverbindung_Dict", kAbsent},
        {"UPD_Kontoart", "1"}}},
      // The account limit is kind, amount, days in every version; days go with kind Z.
      {"HIUPD:7:5:4+1234567::280:12345678+kunde+1+EUR+Max++Giro+Z:::30+HKUEB:1:E:1000,:EUR'",
       "",
       {{"Kontolimit_Dict/Limit_LimitTage", "30"},
        {"Kontolimit_Dict/Betrag_Wert", kAbsent},
        {"Kontoverbindung_Dict/KTVKontonummer", "1234567"},
        {"UPD_ErlaubteGeschaeftsvorfaelle_Array/0/Betrag_Wert", "1000,"},
        {"UPD_ErlaubteGeschaeftsvorfaelle_Array/0/Limit_Art", "E"}}},
      {"HIUPD:7:5:4+1234567::280:12345678+kunde+1+EUR+Max++Giro+Z:-100,81:EUR:49+HKUEB:1'",
       "",
       {{"Kontolimit_Dict/Limit_Art", "Z"},
        {"Kontolimit_Dict/Betrag_Wert", "-100,81"},
        {"Kontolimit_Dict/Betrag_Waehrung", "EUR"},
        {"Kontolimit_Dict/Limit_LimitTage", "49"},
        {"UPD_ErlaubteGeschaeftsvorfaelle_Array/0/ErlaubteGeschaeftsvorfaelle_Kennung", "HKUEB"}}},
      {"HIUPD:7:4:4+1234567::280:12345678+kunde+EUR+Max++Giro+Z:-100,81:EUR:49+HKUEB:1'",
       "",
       {{"Kontolimit_Dict/Betrag_Wert", "-100,81"}, {"Kontolimit_Dict/Limit_LimitTage", "49"}}},
      // Days with a limit of another kind: still read whole, every allowed job kept.
      {"HIUPD:7:5:4+1234567::280:12345678+kunde+1+EUR+Max++Giro+W:1398,76:EUR:501+a?:b "
       "SM:3::327,73:EUR+HKSAL:1'",
       "",
       {{"Kontolimit_Dict/Limit_Art", "W"},
        {"Kontolimit_Dict/Limit_LimitTage", "501"},
        {"UPD_ErlaubteGeschaeftsvorfaelle_Array/#", "2"},
        {"UPD_ErlaubteGeschaeftsvorfaelle_Array/0/ErlaubteGeschaeftsvorfaelle_Kennung", "a:b SM"},
        {"UPD_ErlaubteGeschaeftsvorfaelle_Array/0/Betrag_Wert", "327,73"},
        {"UPD_ErlaubteGeschaeftsvorfaelle_Array/1/ErlaubteGeschaeftsvorfaelle_Kennung", "HKSAL"}}},
      // Value, currency and days are each optional; hbci4java writes an absent amount as one empty
      // component before the days.
      {"HIUPD:7:5:4+1234567::280:12345678+kunde+1+EUR+Max++Giro+Z:30+HKUEB:1'",
       "",
       {{"Kontolimit_Dict/Betrag_Wert", "30"},
        {"Kontolimit_Dict/Betrag_Waehrung", kAbsent},
        {"Kontolimit_Dict/Limit_LimitTage", kAbsent}}},
      {"HIUPD:7:5:4+1234567::280:12345678+kunde+1+EUR+Max++Giro+T::164+HKUEB:1:W::12'",
       "",
       {{"Kontolimit_Dict/Betrag_Wert", kAbsent},
        {"Kontolimit_Dict/Limit_LimitTage", "164"},
        {"UPD_ErlaubteGeschaeftsvorfaelle_Array/0/Limit_Art", "W"},
        {"UPD_ErlaubteGeschaeftsvorfaelle_Array/0/Limit_LimitTage", "12"}}},
      {"HIUPD:7:5:4+1234567::280:12345678+kunde+1+EUR+Max++Giro+Z::E+HKUEB:1'",
       "Kontolimit without correct currency definition",
       {}},
      {"HIUPD:7:5:4+1234567::280:12345678+kunde+1+EUR+Max++Giro+Z:1:EUR:9:9+HKUEB:1'",
       "HIUPD: the segment could not be read to its end",
       {}},
      {"HIUPD:7:5:4+1234567::280:12345678+kunde+1+EUR+Max++Giro+Z:::x+HKUEB:1'",
       "Kontolimit without correct limit days definition",
       {}},
      {"HIUPD:7:6:4+1234567::280:12345678++kunde+1+EUR+Max++Giro+Z:30:EUR+HKUEB:1'",
       "",
       {{"Kontolimit_Dict/Betrag_Wert", "30"}, {"Kontolimit_Dict/Limit_LimitTage", kAbsent}}},
      {"HIUPD:7:4:4+1234567::280:12345678+kunde+EUR+Max'",
       "",
       {{"UPD_NameDesKontoinhabers1", "Max"}, {"UPD_ErlaubteGeschaeftsvorfaelle_Array", kAbsent}}},
      {"HIUPD:7:4:4+1234567::280:12345678+kunde+EUR+'",
       "parseHIUPDSegment could not parse account holder name 1",
       {}},
      // Encrypted data: its binary must be there, with a length, and end the segment.
      {"HNVSD:999:1'", "missing @ char in HNVSD segment", {}},
      {"HNVSD:999:1+@x@ab'", "could not find end of binary data in HNVSD segment", {}},
      {"HNVSD:999:1+@@ab'", "could not parse binary length in HNVSD segment", {}},
      {"HNVSD:999:1+@12@HNHBS:2:1+7''",
       "",
       {{"BinaryDataLength", "12"},
        {"CryptedSegments_Array/#", "1"},
        {"CryptedSegments_Array/0/Nachrichtennummer_Abschluss", "7"}}},
      // Version 3 has no sub-account; every version's account needs its bank.
      {"HIUPD:7:3:4+1234567:280:12345678+kunde+EUR+Max'",
       "",
       {{"Kontoverbindung_Dict/KTVKontonummer", "1234567"},
        {"Kontoverbindung_Dict/KTVUnterkontomerkmal", kAbsent},
        {"Kontoverbindung_Dict/Kreditinstitutskennung_Dict/Code", "12345678"}}},
      {"HIUPD:7:4:4+1234567+kunde+EUR+Max'",
       "Kreditinstitutskennung without correct country code",
       {}},
      // One-digit days after one empty place; empty job places are stepped over, the list kept.
      {"HIUPD:7:5:4+1234567::280:12345678+kunde+1+EUR+Max++Giro+T::1+HKUEB:1'",
       "",
       {{"Kontolimit_Dict/Limit_LimitTage", "1"}, {"Kontolimit_Dict/Betrag_Waehrung", kAbsent}}},
      {"HIUPD:7:5:4+1234567::280:12345678+kunde+1+EUR+Max++Giro+++'",
       "",
       {{"UPD_ErlaubteGeschaeftsvorfaelle_Array/#", "0"}, {"Kontolimit_Dict", kAbsent}}},
      {"HIUPD:7:5:4+1234567::280:12345678+kunde+1+EUR+Max++Giro+Z:1:E+HKUEB:1'",
       "Kontolimit without correct currency definition",
       {}},
      {"HIUPD:7:5:4+1234567::280:12345678+kunde+1+EUR+Max++Giro++HKUEB:1:ZZ'",
       "ErlaubteGeschaeftsvorfaelle without limit kind",
       {}},
  });
}

// The account in HISAL follows the version: 4 has no place for a sub-account, 5 has one, and 7
// starts with IBAN and BIC and carries the national account behind them. Amounts stay text with
// their decimal comma, so "1234,56" comes back unchanged and "500," keeps its bare comma. A
// balance needs C or D in front; X is refused, with a reason that tells the booked balance from
// the earmarked one.
TEST(KvHBCIMessageParserSegments, BalancesSynchronisationAndTan) {
  // In version 7 the row of plus signs behind "500,:EUR" holds the places of elements not sent, so
  // that the booking time and the due date are still found. A message number of 0 in HISYN is
  // refused, while an empty one is absent. HITAN reads version 5 but not 6, and a process such as
  // "12" is refused. "@9@ab" announces nine bytes where three are left, counting the quote. A
  // validity date in HITAN needs its time, unlike the booking time in HISAL, which may be empty.
  runCases({
      {"HISAL:3:5:3+1234567::280:12345678+Giro+EUR+C:1234,56:EUR:20240101'",
       "",
       {{"HISAL_KontoverbindungAuftraggeber_Dict/KTVKontonummer", "1234567"},
        {"HISAL_KontoverbindungAuftraggeber_Dict/KTVUnterkontomerkmal", kAbsent},
        {"HISAL_KontoverbindungAuftraggeber_Dict/Kreditinstitutskennung_Dict/Code", "12345678"},
        {"HISAL_GebuchterSaldo_Dict/Saldo_Wert", "1234,56"},
        {"HISAL_GebuchterSaldo_Dict/Saldo_Uhrzeit", kAbsent},
        {"HISAL_VorgemerkterSaldo_Dict", kAbsent}}},
      {"HISAL:3:4:3+1234567:280:12345678+Giro+EUR+D:1,:EUR:20240101:120000'",
       "",
       {{"HISAL_KontoverbindungAuftraggeber_Dict/Kreditinstitutskennung_Dict/Land", "280"},
        {"HISAL_GebuchterSaldo_Dict/Saldo_SollHabenKennzeichen", "D"},
        {"HISAL_GebuchterSaldo_Dict/Saldo_Uhrzeit", "120000"}}},
      {"HISAL:3:7:3+DE02120300000000202051:BYLADEM1001:1234567::280:12345678+Giro+EUR+C:1,:EUR:"
       "20240101++500,:EUR++++"
       "20240102:101010+20240105'",
       "",
       {{"HISAL_KontoverbindungAuftraggeber_Dict/KTI_IBAN", "DE02120300000000202051"},
        {"HISAL_KontoverbindungAuftraggeber_Dict/KTI_Kreditinstitutskennung_Dict/Code", "12345678"},
        {"HISAL_Kreditlinie_Dict/Betrag_Wert", "500,"},
        {"HISAL_Buchungszeitpunkt_Dict/Zeitstempel_Uhrzeit", "101010"},
        {"HISAL_Faelligkeitsdatum", "20240105"}}},
      {"HISAL:3:5:3+1234567::280:12345678+Giro+EUR+C:1:EUR:20240101++1000'",
       "parseHISALSegment could not parse credit line",
       {}},
      {"HISAL:3:5:3+1234567::280:12345678+Giro+EUR+X:1:EUR:20240101'",
       "parseHISALSegment could not parse account amount",
       {}},
      {"HISAL:3:5:3+1234567::280:12345678+Giro+EUR+C:1:EUR:20240101+X:1:EUR:20240101'",
       "parseHISALSegment could not parse earmarked account amount",
       {}},
      {"HISALS:4:6:4+1+1+2'", "", {{"StdParameterSicherheitsklasse", "2"}}},
      {"HISALS:4:5:4+1+1'", "", {{"StdParameterSicherheitsklasse", kAbsent}}},
      {"HISYN:4:4:5+sysid'", "", {{"Sync_SystemID", "sysid"}, {"Sync_Nachrichtennummer", kAbsent}}},
      {"HISYN:4:4:5+sysid+0'", "parseHISYNSegment could not parse message number", {}},
      // Each synchronisation element answers one mode; the others stand empty.
      {"HISYN:4:4:5++5'", "", {{"Sync_SystemID", kAbsent}, {"Sync_Nachrichtennummer", "5"}}},
      {"HISYN:4:4:5+++ref1'",
       "",
       {{"Sync_SystemID", kAbsent},
        {"Sync_Nachrichtennummer", kAbsent},
        {"Sync_Sicherheitsreferenznummer", "ref1"}}},
      // Booking times are optional: empty is absent.
      {"HISAL:3:5:3+1234567::280:12345678+Giro+EUR+C:1234,56:EUR:20240101:'",
       "",
       {{"HISAL_GebuchterSaldo_Dict/Saldo_Datum", "20240101"},
        {"HISAL_GebuchterSaldo_Dict/Saldo_Uhrzeit", kAbsent}}},
      {"HISAL:3:7:3+DE02120300000000202051:BYLADEM1001:1234567::280:12345678+Giro+EUR+C:1,:EUR:"
       "20240101++500,:EUR++++"
       "20240102:+20240105'",
       "",
       {{"HISAL_Buchungszeitpunkt_Dict/Zeitstempel_Datum", "20240102"},
        {"HISAL_Buchungszeitpunkt_Dict/Zeitstempel_Uhrzeit", kAbsent},
        {"HISAL_Faelligkeitsdatum", "20240105"}}},
      {"HISYN:4:4:5+sysid+5+ref1+ref2'",
       "",
       {{"Sync_Nachrichtennummer", "5"},
        {"Sync_SicherheitsreferenznummerFueDigitaleSignatur", "ref2"}}},
      {"HITAN:4:6:3+4'", "parseHITANSegment does not support segment version 6", {}},
      {"HITAN:4:5:3+4++ref+challenge'",
       "",
       {{"HITAN_TANProzess", "4"},
        {"HITAN_AuftragsHashwert", kAbsent},
        {"HITAN_Auftragsreferenz", "ref"},
        {"HITAN_Challange", "challenge"}}},
      {"HITAN:4:5:3+4+@2@ab+ref+ch+@3@hhd+20240101:120000+list+ben+Medium'",
       "",
       {{"HITAN_AuftragsHashwert", "ab"},
        {"HITAN_Challange_HHD_UC", "hhd"},
        {"HITAN_Challange_GueltigkeitsDict/ChallangeGueltigkeit_Uhrzeit", "120000"},
        {"HITAN_BezeichnunDesTANMediums", "Medium"}}},
      {"HITAN:4:5:3+12'", "parseHITANSegment without correct \"TAN-Prozess\"", {}},
      {"HITAN:4:5:3+4+@9@ab'", "parseHITANSegment without correct \"Auftrags-Hashwert\"", {}},
      {"HITAN:4:5:3+4++ref+ch++20240101'",
       "parseHITANSegment without correct \"Challange Gültigkeitsuhrzeit\"",
       {}},
  });
  // The group reader is called directly here, without a segment around it, to see what it gives
  // for a group that stops early.
  KvHBCIMessageParser parser;
  // An empty IBAN, then BIC and account number, an empty sub-account, and "+" where the bank
  // identification would begin.
  const QByteArray kti(":BYLADEM1001:1234:+");
  std::shared_ptr<DEG_KTI_KontoverbindungInternational> object;
  parser.parseDEG_ktiStartPositionResult(KvHBCIParseCursor(kti), 0, &object);
  // object starts out null, so this shows that the call filled it although the IBAN is empty.
  ASSERT_TRUE(object);
  EXPECT_EQ(object->bic(), "BYLADEM1001");
  EXPECT_EQ(object->kontonummer(), "1234");
  // A bank identification that was never reached is absent, not an object with empty fields.
  EXPECT_FALSE(object->kreditinstitutskennung());
}

// The card statement's transactions end their segment: a repeat past the most the reader takes
// would otherwise pass for a trailing element the parser does not read, and be dropped unseen.
TEST(KvHBCIMessageParserSegments, CardStatementWithMoreTransactionsThanReadIsRefused) {
  // Tries both sides of the limit: 65535 transactions are read in full and 65536 are refused as a
  // whole. A shortened list would look like a complete statement to the caller.
  const QByteArray tx = "M:20240102:20240103::::1,00:EUR:D";
  // Behind the balance come two empty places, for the elements between it and the transactions.
  // The head ends with the second of these plus signs, and the loop puts another in front of each
  // transaction.
  const auto statement = [&](int count) {
    QByteArray bytes = "DIKKU:5:2:3+4711++C:1:EUR:20240101++";
    // Each transaction adds its own bytes and one "+", and the last 1 is for the closing quote.
    // Reserving the room first avoids growing the array again and again over some 65000 appends.
    bytes.reserve(bytes.size() + count * (tx.size() + 1) + 1);
    for (int i = 0; i < count; ++i) bytes += "+" + tx;
    return bytes + "'";
  };
  const ParseResult whole = ParseResult::of(statement(65535));
  ASSERT_TRUE(whole.segments) << whole.reason.toStdString();
  // The count is compared too, because a parse that succeeds does not by itself show that nothing
  // was dropped.
  EXPECT_EQ(whole.first().value("DIKKU_UmsaetzeArray").toList().size(), 65535);
  const ParseResult over = ParseResult::of(statement(65536));
  EXPECT_FALSE(over.segments);
  // Only this part of the reason is fixed here; the words around it may change without breaking
  // the test.
  EXPECT_TRUE(over.reason.contains("more transactions than can be read"))
      << over.reason.toStdString();
}

// Reads one transaction with many gaps and one with its texts filled, side by side in a single
// statement. The table behind them covers turnovers, balances and the less common ends of a
// transaction.
TEST(KvHBCIMessageParserSegments, StatementsAndCreditCards) {
  // An amount that is not sent takes one empty component, not the three of value, currency and
  // sign. The three empty places before "12,00" are therefore the third date, the original amount
  // and the figure behind it. The seven after "Grund1" fill up four pairs of text and addition,
  // which puts "DE" in the place of the country and "J" in that of the settled mark.
  const QByteArray tx1 = "Max:20240102:20240103::::12,00:EUR:D:Grund1::::::::DE:J";
  // Here the original amount 10,00 USD is present with all three components, followed by 1,2 and
  // the booked amount of 9,00 EUR. The transaction ends after its fourth addition, so the country
  // behind it is never reached.
  const QByteArray tx2 =
      "Eva:20240104:20240105:20240106:10,00:USD:D:1,2:9,00:EUR:D:G1:Z1:G2:Z2:G3:Z3:G4:Z4";
  // The balance is followed by two empty places and then the transactions, so the date of the last
  // settlement, which is one of the two, must not appear in the result.
  const QByteArray dikku = "DIKKU:5:2:3+4711+4712+C:12,5:EUR:20240101+++" + tx1 + "+" + tx2 + "'";
  const ParseResult r = ParseResult::of(dikku);
  ASSERT_TRUE(r.segments) << r.reason.toStdString();
  const QVariantList tx = r.first().value("DIKKU_UmsaetzeArray").toList();
  ASSERT_EQ(tx.size(), 2);
  const QVariantMap t1 = tx.at(0).toMap();
  EXPECT_EQ(t1.value("DIKKU_Umsatz_Laenderkennzeichen").toString(), "DE");
  EXPECT_TRUE(t1.value("DIKKU_Umsatz_Abgerechnet").toBool());
  EXPECT_EQ(t1.value("DIKKU_Umsatz_Transaktionbeschreibung_Grundtext_1").toString(), "Grund1");
  // The empty place leaves no key behind, so a caller can tell a missing original amount by
  // contains().
  EXPECT_FALSE(t1.contains("DIKKU_Umsatz_OriginalBetragDict"));
  EXPECT_EQ(t1.value("DIKKU_Umsatz_BuchungsbetragDict").toMap().value("Betrag_Wert").toString(),
            "12,00");
  // The bytes of the transaction are kept without the separators around it, which lets them be
  // compared with what was put in.
  EXPECT_EQ(t1.value("DIKKU_Umsatz_Original_Data").toByteArray(), tx1);
  const QVariantMap t2 = tx.at(1).toMap();
  EXPECT_EQ(t2.value("DIKKU_Umsatz_OriginalBetragDict").toMap().value("Betrag_Waehrung").toString(),
            "USD");
  EXPECT_EQ(t2.value("DIKKU_Umsatz_Transaktionbeschreibung_Zusatz_4").toString(), "Z4");
  // Ending early counts as absent, the same as an empty place would.
  EXPECT_FALSE(t2.contains("DIKKU_Umsatz_Laenderkennzeichen"));
  EXPECT_FALSE(r.first().contains("DIKKU_DatumDerLetztenAbrechnung"));
  // Colons inside "@5@:20:X" belong to the binary and separate nothing. In HIKAZS the version
  // decides what must follow: 4 ends after "90:J", 5 also needs the mark for all accounts and is
  // refused without it, and 6 puts a security class in front. In DIKKS "100,:EUR" lacks its C or D
  // and is refused where "100,:EUR:C" is read. DIKKS and DIKKU of version 1 carry the customer
  // number as a third element; in version 2 of DIKKS the balance follows the card account
  // directly.
  runCases({
      {"HIKAZ:5:5:3+@5@:20:X'",
       "",
       {{"HIKAZ_GebuchteUmsaetzeAsString", ":20:X"},
        {"HIKAZ_NichtGebuchteUmsaetze_Data", kAbsent}}},
      {"HIKAZ:5:5:3+@5@:20:X+@2@ab'", "", {{"HIKAZ_NichtGebuchteUmsaetzeAsString", "ab"}}},
      {"HIKAZ:5:5:3+@0@'", "parseHIKAZSegment could not parse transactions", {}},
      {"HIKAZS:5:4:4+1+1+90:J'",
       "",
       {{"StdParameterSicherheitsklasse", kAbsent},
        {"HKKAZ_Parameter_Dict/PKZ_Speicherzeitraum", "90"},
        {"HKKAZ_Parameter_Dict/PKZ_AlleKontenErlaubt", kAbsent}}},
      {"HIKAZS:5:5:4+1+1+90:J:N'",
       "",
       {{"StdParameterSicherheitsklasse", kAbsent},
        {"HKKAZ_Parameter_Dict/PKZ_AlleKontenErlaubt", "false"}}},
      {"HIKAZS:5:6:4+1+1+0+90:J:N'",
       "",
       {{"StdParameterSicherheitsklasse", "0"},
        {"HKKAZ_Parameter_Dict/PKZ_AlleKontenErlaubt", "false"}}},
      {"HIKAZS:5:5:4+1+1+90:J'",
       "parseDEG_ParameterKontoumsaetze_Zeitraum without all accounts paramter",
       {}},
      {"DIKKS:5:2:3+4711+C:12,5:EUR:20240101'",
       "",
       {{"DIKKS_AktuellerSaldoDict/Saldo_Wert", "12,5"}}},
      {"DIKKS:5:1:3+4711+acc+cust+C:12,5:EUR:20240101+100,:EUR:C++5000,:EUR+20240201'",
       "",
       {{"DIKKS_Kundennummer", "cust"},
        {"DIKKS_VerfuegbarerBetragKreditkarteDict/Betrag_SollHabenKennzeichen", "C"},
        {"DIKKS_SummeOffnerAutorisierungenDict", kAbsent},
        {"DIKKS_VerfuegungsrahmenDict/Betrag_Wert", "5000,"},
        {"DIKKS_VorraussichtlichesAbrechnungsdatum", "20240201"}}},
      {"DIKKS:5:3:3+4711++C:12,5:EUR:20240101+100,:EUR'",
       "parseDIKKSSegment could not parse Verfügbarer Betrag Kreditkarte",
       {}},
      {"DIKKU:5:1:3+4711+acc+cust+D:1,:EUR:20240101+20240115+20240215'",
       "",
       {{"DIKKU_Kundennummer", "cust"},
        {"DIKKU_VoraussichlichesAbrechungsdatum", "20240215"},
        {"DIKKU_UmsaetzeArray", kAbsent}}},
      {"DIKKUS:5:2:4+1+1+0+90:J:N'",
       "",
       {{"DKKKU_Parameter_Dict/DKKKU_AngabeZeitraumErlaubt", "false"}}},
      {"DIKKU:5:2:3+4711++C:1:EUR:20240101+++M:1:2::::5:EUR:C:::::::::DE:J:ref:fee:X:a:b:c'",
       "",
       {{"DIKKU_UmsaetzeArray/0/DIKKU_Umsatz_Abrechnungskennzeichen", "X"},
        {"DIKKU_UmsaetzeArray/0/DIKKU_Umsatz_Heandlerart", kAbsent},
        {"DIKKU_UmsaetzeArray/0/DIKKU_Umsatz_GAA_BAR_Entgeld_Buchungsreferenz", "b"},
        {"DIKKU_UmsaetzeArray/0/DIKKU_Umsatz_AEE_Buchungsreferenz", "c"}}},
      {"DIKKU:5:2:3+4711++C:1:EUR:20240101+++M:1:2::::5:EUR:C:::::::::DE:J:ref:fee:X:a:b::+x'",
       "parseUmsatzKreditkartenkontoDEGInData without correct defined \"AEE+Buchungsreferenz\"",
       {}},
      // A transaction keeps its bytes as sent, escapes included; one cut short before its booked
      // amount is refused.
      {"DIKKU:5:2:3+4711++C:1:EUR:20240101+++A?:B:1:2::::5:EUR:C+M:3:4::::6:EUR:D'",
       "",
       {{"DIKKU_UmsaetzeArray/#", "2"},
        {"DIKKU_UmsaetzeArray/0/DIKKU_Umsatz_GetaetigtVon", "A:B"},
        {"DIKKU_UmsaetzeArray/0/DIKKU_Umsatz_Original_Data", "A?:B:1:2::::5:EUR:C"},
        {"DIKKU_UmsaetzeArray/1/DIKKU_Umsatz_Original_Data", "M:3:4::::6:EUR:D"},
        {"DIKKU_UmsaetzeArray/1/DIKKU_Umsatz_Transaktionbeschreibung_Grundtext_1", kAbsent}}},
      {"DIKKU:5:2:3+4711++C:1:EUR:20240101+++M:1:2:::'",
       "parseUmsatzKreditkartenkontoDEGInData without correct defined Buchungsbetrag",
       {}},
  });
}

// A segment or group may end after its last element present, but not before one it must hold,
// however many optional ones came first.
TEST(KvHBCIMessageParserSegments, EndingBeforeARequiredElementIsRefused) {
  // The first three rows stop at different places but give the same reason, since the elements
  // between the card account and the balance may be missing and the balance may not. Within the
  // balance, "C:12,5" lacks the currency and "C:12,5:EUR" the date, while the time at its end may
  // fall away, as the last row shows. HITUB is refused with its 15 purpose lines although every
  // required element is there.
  runCases({
      {"DIKKS:5:1:3+4711+acc'", "parseDIKKSSegment could not parse credit card amount", {}},
      {"DIKKS:5:1:3+4711+acc+cust'", "parseDIKKSSegment could not parse credit card amount", {}},
      {"DIKKS:5:2:3+4711'", "parseDIKKSSegment could not parse credit card amount", {}},
      {"DIKKS:5:2:3+4711+C:12,5'", "parseDEG_sdo without currency", {}},
      {"DIKKS:5:2:3+4711+C:12,5:EUR'", "parseDEG_sdo without date", {}},
      {"DIKKS:5:1:3+4711+acc+cust+C:12,5:EUR:20240101+100,:EUR'",
       "parseDIKKSSegment could not parse Verfügbarer Betrag Kreditkarte",
       {}},
      // A national account needs its bank.
      {"HISAL:3:5:3+1234567+Giro+EUR+C:1:EUR:20240101'",
       "Kreditinstitutskennung without correct country code",
       {}},
      {"HISAL:3:5:3+1234567::280:12345678+Giro'",
       "parseHISALSegment could not parse account currency",
       {}},
      {"HICSB:5:1:3'", "parseHICSBSegment: can't parse 'Kontoverbindung International'", {}},
      {"HICSB:5:1:3+DE02:BIC+urn'", "parseHICSBSegment: can't parse 'Sepa Pain Message'", {}},
      // More purpose lines than an order holds.
      {"HITUB:5:2:3+1234::280:10020030+5678::280:10020040+Empf+"
       "+1,:EUR+51++1:2:3:4:5:6:7:8:9:10:11:12:13:14:15+20240105+ID1'",
       "Error parsing HITUB segment.",
       {}},
      // Ending after the last required element is fine.
      {"DIKKS:5:1:3+4711+acc+cust+C:12,5:EUR:20240101'",
       "",
       {{"DIKKS_AktuellerSaldoDict/Saldo_Datum", "20240101"},
        {"DIKKS_AktuellerSaldoDict/Saldo_Uhrzeit", kAbsent}}},
  });
}

// Every declared answer segment that must hold an element is refused when it ends right after its
// head's "+": where its first element may be empty, the reason names the segment and the element
// it lacks. An empty optional element before the required ones is still read.
TEST(KvHBCIMessageParserSegments, EveryDeclaredSegmentEndingBeforeItsRequiredElementsIsRefused) {
  // Counts the cases in which the exact reason was compared. Without it, a change to the
  // declarations could leave that comparison unreached and the test would still pass.
  int optionalFirst = 0;
  // The segments come from the parser's own declarations, so a newly declared one is covered
  // without touching this test.
  for (const KvHBCISegmentDeclaration& declaration : KvHBCIDeclarations::segments()) {
    if (!declaration.read) continue;
    // Both ends of the range count. Each version is looked at by itself, because isIn() can give
    // it other elements than its neighbours have.
    for (quint32 version = declaration.firstVersion; version <= declaration.lastVersion;
         ++version) {
      // first is the element that stands right after the head in this version, whatever its kind.
      // required is the first one whose absence must lead to a refusal; loose and repeated
      // elements are passed over when looking for it, even if they are declared as required. The
      // two can be the same element.
      const KvHBCIElementDeclaration* first = nullptr;
      const KvHBCIElementDeclaration* required = nullptr;
      for (const KvHBCIElementDeclaration& e : declaration.elements) {
        if (!e.isIn(version)) continue;
        if (!first) first = &e;
        if (!required && e.required() && !e.loose && !e.repeatedSimple() &&
            e.kind != KvHBCIElementDeclaration::Kind::RepeatedGroup)
          required = &e;
      }
      // A version without such an element may end after its head, so there is no refusal to
      // expect.
      if (!required) continue;
      // For HIUPD in version 6 this gives "HIUPD:5:6:3+'": a full head, one "+" and then the end,
      // which leaves the first element empty.
      const QByteArray bytes =
          QByteArray(declaration.code) + ":5:" + QByteArray::number(version) + ":3+'";
      // Adds the message to any failure below; the assertions alone would not tell which of the
      // many segments and versions it was.
      SCOPED_TRACE(bytes.constData());
      const ParseResult r = ParseResult::of(bytes);
      EXPECT_FALSE(r.segments);
      EXPECT_FALSE(r.reason.isEmpty());
      // If the first element is itself required, the refusal comes from reading it, and the
      // wording is its own. Then it is enough that there is a reason at all.
      if (first->required()) continue;
      ++optionalFirst;
      // The element is named by its key or, where it has none, by the name of its group.
      EXPECT_EQ(r.reason,
                QStringLiteral("%1: the segment ends before its element %2.")
                    .arg(QLatin1String(declaration.code),
                         QLatin1String(required->key ? required->key : required->group->name)));
    }
  }
  EXPECT_GT(optionalFirst, 0);
  // Account and IBAN may both be empty in version 6. With one "+" the segment ends after the
  // account, and the reason names the customer ID as not reached. With two, the refusal comes from
  // the customer ID itself. With three, the ID is filled and the two empty elements in front of it
  // are absent from the result.
  runCases({
      {"HIUPD:7:6:4+'", "HIUPD: the segment ends before its element UPD_KundenID.", {}},
      {"HIUPD:7:6:4++'", "parseHIUPDSegment could not parse customer ID", {}},
      {"HIUPD:7:6:4+++kunde+1+EUR+Max'",
       "",
       {{"Kontoverbindung_Dict", kAbsent}, {"UPD_IBAN", kAbsent}, {"UPD_KundenID", "kunde"}}},
  });
}

// The bank's two-step procedures follow one another after whatever separator; the number of
// active media is read only after a ":", and a procedure cut short by the segment's end is refused
// rather than read on into the next segment.
TEST(KvHBCIMessageParserSegments, TanProceduresFollowAnySeparator) {
  // In the first row the "+" after "00:1" ends a procedure, so 911 starts the next one and is not
  // taken for the number of active media; the second procedure has ":2" there and gets 2. In
  // version 1 "PRF" follows the count in the same element, and without procedures the list is
  // still there but empty. Of the refused rows, the one with "920" is followed by HNHBS, whose
  // bytes must not fill the places missing in front of the quote.
  runCases({
      {"HITANS:5:3:4+1+1+1+J:N:0:910:1:T:N:6:F:R:3::J:2:0:N:N:N:00:1+"
       "911:1:T2:N2:6:F:R:3::J:2:0:N:N:N:00:1:2'",
       "",
       {{"TAN_VerfahrensParameter_Array/#", "2"},
        {"TAN_VerfahrensParameter_Array/0/TAN_BezeichnungDesTANMediumsErforderlich", "1"},
        {"TAN_VerfahrensParameter_Array/0/TAN_AnzahlUnterstuetzterAktiverTANMedien", kAbsent},
        {"TAN_VerfahrensParameter_Array/0/TAN_AnzahlUnterstuetzterAktiverTANListen", kAbsent},
        {"TAN_VerfahrensParameter_Array/1/TAN_SicherheitsfunktionKodiert", "911"},
        {"TAN_VerfahrensParameter_Array/1/TAN_AnzahlUnterstuetzterAktiverTANMedien", "2"}}},
      {"HITANS:5:1:4+1+1+1+J:N:0:PRF'",
       "",
       {{"TAN_SicherheitsprofilBankenSignaturBeiHITAN", "PRF"},
        {"TAN_VerfahrensParameter_Array/#", "0"}}},
      {"HITANS:5:3:4+1+1+1+J:N:0:910:1:T:N:6:F:R:3::J:2:0:N:N:x:00:1'",
       "parseHITANSSegment error parsing \"challange amount needed\" definition",
       {}},
      {"HITANS:5:2:4+1+1+1+J:N:0:920'HNHBS:6:1+1'",
       "parseHITANSSegment could not find \"TAN process\" definition",
       {}},
      {"HITANS:5:2:4+1+1+1'",
       "parseHITANSSegment could not find \"one step operation allowed\" definition",
       {}},
  });
}

// "@0@" is a binary of no bytes: an empty value where one may be empty.
TEST(KvHBCIMessageParserSegments, EmptyBinariesAreEmptyValues) {
  // The place for unbooked transactions takes a binary of no bytes and keeps the key with an empty
  // value, while the same "@0@" in the booked place is refused in StatementsAndCreditCards. A
  // binary has to be followed by a separator or the segment's end, so "@0@+x" is read and "@0@x"
  // is not.
  runCases({
      {"HIKAZ:5:5:3+@5@:20:X+@0@'",
       "",
       {{"HIKAZ_GebuchteUmsaetzeAsString", ":20:X"},
        {"HIKAZ_NichtGebuchteUmsaetze_Data", ""},
        {"HIKAZ_NichtGebuchteUmsaetzeAsString", ""}}},
      {"HIKAZ:5:5:3+@5@:20:X+@0@+x'", "", {{"HIKAZ_NichtGebuchteUmsaetze_Data", ""}}},
      {"HIKAZ:5:5:3+@5@:20:X+@0@x'", "parseHIKAZSegment could not parse unbooked transactions", {}},
  });
  // The quote directly behind "@0@" has to end the segment. If it were taken as part of the
  // binary, HNHBS would not be found as a segment of its own.
  const ParseResult r = ParseResult::of(QByteArray("HIKAZ:5:5:3+@2@ab+@0@'HNHBS:6:1+1'"));
  ASSERT_TRUE(r.segments) << r.reason.toStdString();
  // An ASSERT, since at(1) below needs the second segment.
  ASSERT_EQ(r.segments->size(), 2);
  EXPECT_TRUE(r.first().value("HIKAZ_NichtGebuchteUmsaetze_Data").toByteArray().isEmpty());
  EXPECT_EQ(r.segments->at(1).value("Nachrichtennummer_Abschluss").toLongLong(), 1);
}

// Several parameters pack a list into one run of digits. Months and days of the month are cut into
// pairs: "010203" gives 01, 02 and 03, and "0115" gives 01 and 15. Days of the week are cut into
// single digits, so "135" gives 1, 3 and 5, and "1234567" gives seven entries. A run that doesn't
// divide evenly, such as "010" for the months, gives an empty list and does not refuse the
// segment.
TEST(KvHBCIMessageParserSegments, OrderParameters) {
  // Empty entries in a list are stepped over: "51::53" gives two text keys, with 53 at index 1.
  // Without any key HITUES has no list at all, while HIUEBS has an empty one, so callers have to
  // expect both. The version decides about extra places: HITULS has its security class from 3 on
  // and HIDABS from 4 on. HISPAS in version 3 has a number before its formats, here 20, and
  // refuses an empty format behind it, whereas version 1 without formats gives an empty list.
  runCases({
      {"HITULS:5:2:4+1+1'", "", {{"StdParameterSicherheitsklasse", kAbsent}}},
      {"HITULS:5:3:4+1+1+1'", "", {{"StdParameterSicherheitsklasse", "1"}}},
      {"HIDABS:5:3:4+1+1'", "", {{"StdParameterSicherheitsklasse", kAbsent}}},
      {"HIDABS:5:4:4+1+1+2'", "", {{"StdParameterSicherheitsklasse", "2"}}},
      {"HITUES:5:2:4+1+1+1:90:2:51::53'",
       "",
       {{"HITUES_Verwendungszweckzeilen", "2"},
        {"HITUES_ZulaessigeTextschluesselArray/#", "2"},
        {"HITUES_ZulaessigeTextschluesselArray/1", "53"}}},
      {"HITUES:5:2:4+1+1+1:90:2'", "", {{"HITUES_ZulaessigeTextschluesselArray", kAbsent}}},
      {"HITUAS:5:4:4+1+1+0+1:90:x'",
       "parseHITUASSegment can't parse Maximale Anzahl Verwendungszweckzeilen",
       {}},
      {"HITUBS:5:1:4+1+1+J'", "", {{"HITUBS_ZeitraumMoeglich", "true"}}},
      {"HITUBS:5:1:4+1+1+X'", "parseHITUBSSegment can't parse Zeitraum Möglich", {}},
      {"HICDBS:5:1:4+1+1+0+J'", "", {{"HICDBS_EingabeAnzahlEintraegeErlaubt", "true"}}},
      {"HICDLS:5:1:4+1+1+0+1:90:J:N'", "", {{"HICDLS_SendenAuftragsdatenErforderlich", "false"}}},
      {"HIDALS:5:2:4+1+1+1:90'", "Error parsing HIDALS segment.", {}},
      {"HICSES:5:1:4+1+1+0+1:90'", "", {{"HICSES_MaximaleVorlaufzeit", "90"}}},
      {"HISPAS:5:1:4+1+1+0+J:N:N'", "", {{"HISPAS_UnterstuetzteSEPADatenformateArray/#", "0"}}},
      {"HISPAS:5:2:4+1+1+0+J:N:N:J:fmt'",
       "",
       {{"HISPAS_EingabeAnzahlEintraegeErlaubt", "true"},
        {"HISPAS_UnterstuetzteSEPADatenformateArray/0", "fmt"}}},
      {"HISPAS:5:3:4+1+1+0+J:N:N:J:20:urn?:iso?:x:f2'",
       "",
       {{"HISPAS_AnzahlReservierterVerwendungszweckstellen", "20"},
        {"HISPAS_UnterstuetzteSEPADatenformateArray/0", "urn:iso:x"}}},
      {"HISPAS:5:3:4+1+1+0+J:N:N:J:20:'",
       "parseHISPASSegment can't parse Parameter SEPA-Kontoverbindung anfordern",
       {}},
      {"HIUEBS:5:4:4+1+1+14:51:53:54'",
       "",
       {{"HIUEBS_Verwendungszweckzeilen", "14"}, {"HIUEBS_ZulaessigeTextschluesselArray/2", "54"}}},
      {"HIUEBS:5:4:4+1+1+14'", "", {{"HIUEBS_ZulaessigeTextschluesselArray/#", "0"}}},
      {"HIUEBS:5:4:4+1+1+x:51'", "parseHIUEBSSegment can't parse parameter 1", {}},
      {"HIDAES:5:4:4+1+1+14:1:90:010203:0115:01:135:51:52'",
       "",
       {{"HIDAES_AusfuehrungstageInWocheArray/#", "3"},
        {"HIDAES_AusfuehrungstageInWocheArray/2", "5"},
        {"HIDAES_TurnusInMonatenArray/2", "03"},
        {"HIDAES_ZulaessigeTextschluesselArray/1", "52"}}},
      {"HIDAES:5:4:4+1+1+14:1:90:010:0115:01:135'", "", {{"HIDAES_TurnusInMonatenArray/#", "0"}}},
      {"HIDAES:5:4:4+1+1+14:1:90'", "parseHIDAESSegment has too few parameters", {}},
      // The weekly period and week days are optional: empty, or fallen away at the end.
      {"HIDAES:5:4:4+1+1+14:1:90:01:15:::51'",
       "",
       {{"HIDAES_TurnusInWochenArray/#", "0"},
        {"HIDAES_AusfuehrungstageInWocheArray/#", "0"},
        {"HIDAES_ZulaessigeTextschluesselArray/0", "51"}}},
      {"HICDES:5:1:4+1+1+1+14:1:90:01:15'",
       "",
       {{"HICDES_AusfuehrungstageInMonatArray/0", "15"},
        {"HICDES_TurnusInWochenArray/#", "0"},
        {"HICDES_AusfuehrungstageInWocheArray/#", "0"}}},
      {"HICDES:5:1:4+1+1+1+14:1:90:01'", "parseHICDESSegment has too few parameters", {}},
      {"HIDANS:5:4:4+1+1+1:1:90:J:J:J:J:J:J:J:J:J:J:99:01020304:0115'",
       "",
       {{"HIDANS_AusfuehrungstageProMonat/1", "15"},
        {"HIDANS_TurnusInWochen", kAbsent},
        {"HIDANS_ZulaessigeTextschluesselArray", kAbsent}}},
      {"HIDANS:5:5:4+1+1+1+1:1:90:J:J:J:J:J:J:J:J:J:J:99:01:01:01:1234567:51'",
       "",
       {{"HIDANS_AusfuehrungstageProWoche/#", "7"},
        {"HIDANS_ZulaessigeTextschluesselArray/0", "51"}}},
      {"HIDANS:5:4:4+1+1+x'",
       "parseHIDANSSegment can't parse \"Anzahl terminierter Änderungen\"",
       {}},
      {"HICDNS:5:1:4+1+1+1+1:1:90:J:J:J:J:J:J:J:J:J:01:01::1234567'",
       "",
       {{"HICDNS_TurnusInWochen", kAbsent}, {"HICDNS_AusfuehrungstageProWoche/#", "7"}}},
      {"HICUMS:5:1:4+1+1+0+codes:fmt1::fmt?:2'",
       "",
       {{"HICUMS_Parameter_Dict/HICUMS_PurposeCodes", "codes"},
        {"HICUMS_Parameter_Dict/HICUMS_UnterstuetzteSEPADatenformateArray/#", "2"},
        {"HICUMS_Parameter_Dict/HICUMS_UnterstuetzteSEPADatenformateArray/1", "fmt:2"},
        {"HICUMS_PurposeCodes", kAbsent}}},
      // Purpose codes and the whole parameter group are optional.
      {"HICUMS:5:1:4+1+1+0+:fmt1'",
       "",
       {{"HICUMS_Parameter_Dict/HICUMS_PurposeCodes", kAbsent},
        {"HICUMS_Parameter_Dict/HICUMS_UnterstuetzteSEPADatenformateArray/0", "fmt1"}}},
      {"HICUMS:5:1:4+1+1+0'",
       "",
       {{"HICUMS_Parameter_Dict", kAbsent}, {"StdParameterSicherheitsklasse", "0"}}},
  });
}

// The fields of a medium are found by counting colons, so these cases test mostly positions. In
// version 1 five empty places after the status lead to the number of free TANs: the 5 in the
// second row is read there, and "1234" in the same place is refused. Fields that are empty or
// beyond the end of the group have no key.
TEST(KvHBCIMessageParserSegments, TanMedia) {
  // A reply with just the usage option has no media list, not an empty one. Version 4 has a card
  // kind behind the sequence number, and the account comes after that: in
  // "M:1::::1234567::280:12345678" three empty places precede it. Media are separated by "+", so
  // in that row "G:1" ends before "M:1" begins, although it stops after its second field.
  runCases({
      {"HITAB:5:4:3+0'",
       "",
       {{"HITAB_TanEinsatzoption", "0"}, {"HITAB_TanMediumListe_Array", kAbsent}}},
      {"HITAB:5:1:3+1+G:1:123:1:20240101:20251231:list:5:20240301:20240101'",
       "",
       {{"HITAB_TanMediumListe_Array/0/HITABDEG_Kartenfolgenummer", "1"},
        {"HITAB_TanMediumListe_Array/0/HITABDEG_GueltigAb", "20240101"},
        {"HITAB_TanMediumListe_Array/0/HITABDEG_AnzahlFreieTans", "5"},
        {"HITAB_TanMediumListe_Array/0/HITABDEG_FreigeschaltetAm", "20240101"}}},
      {"HITAB:5:4:3+1+G:1:1234:1:1:::::20240101'",
       "",
       {{"HITAB_TanMediumListe_Array/0/HITABDEG_Kartenart", "1"},
        {"HITAB_TanMediumListe_Array/0/HITABDEG_Kontoverbindung_Dict", kAbsent},
        {"HITAB_TanMediumListe_Array/0/HITABDEG_GueltigAb", "20240101"}}},
      {"HITAB:5:2:3+1+G:1:::::::::::Mein Generator'",
       "",
       {{"HITAB_TanMediumListe_Array/0/HITABDEG_BezeichnungDesTanMediums", "Mein Generator"},
        {"HITAB_TanMediumListe_Array/0/HITABDEG_SMSAbbuchungskonto_Dict", kAbsent},
        {"HITAB_TanMediumListe_Array/0/HITABDEG_AnzahlFreieTans", kAbsent}}},
      {"HITAB:5:3:3+1+M:1:::::::::::Handy:0170***:::::::::'",
       "",
       {{"HITAB_TanMediumListe_Array/0/HITABDEG_MobiltelefonnummerVerschleiert", "0170***"},
        {"HITAB_TanMediumListe_Array/0/HITABDEG_LetzteBenutzung", kAbsent}}},
      {"HITAB:5:4:3+1+G:1+M:1::::1234567::280:12345678'",
       "",
       {{"HITAB_TanMediumListe_Array/#", "2"},
        {"HITAB_TanMediumListe_Array/1/HITABDEG_Kontoverbindung_Dict/KTVKontonummer", "1234567"}}},
      {"HITAB:5:1:3+1+G:1::::::1234'",
       "parseDEG_TanMediumList could not parse Anzahl freie TANs",
       {}},
      {"HITAB:5:1:3+x'", "parseHITABSegment could not parse tan usage option", {}},
  });
  // Version 3 reaching the SMS account always carries it, empty when its positions are empty.
  const ParseResult r = ParseResult::of("HITAB:5:3:3+1+M:1:::::::::::Handy:0170***:::::::'");
  // Unlike the rows above, this one has to tell an empty dictionary from a missing key, so it is
  // taken apart by hand.
  ASSERT_TRUE(r.segments) << r.reason.toStdString();
  // value(0) gives an invalid QVariant for an empty list, which then turns into an empty map. A
  // missing medium therefore fails in the ASSERT that follows and not by reading outside the list.
  const QVariantMap medium =
      r.first().value("HITAB_TanMediumListe_Array").toList().value(0).toMap();
  // In version 2 above the same key is absent. Code that looks for a usable account must check
  // what the dictionary holds and not just that it is there.
  ASSERT_TRUE(medium.contains("HITABDEG_SMSAbbuchungskonto_Dict"));
  EXPECT_TRUE(medium.value("HITABDEG_SMSAbbuchungskonto_Dict").toMap().isEmpty());
}

// Holds the factory for SEPA documents in place while a test of order lists runs. It is set
// through a static function and would otherwise stay for whichever test comes next, making results
// depend on the order of the tests. New tests whose segments carry a SEPA document belong in this
// fixture.
class OrderAnswers : public ::testing::Test {
 protected:
  // A new factory for each test, so that nothing is carried over from the one before.
  void SetUp() override { SepaPainMessageFactory::install(std::make_shared<StandInPainFactory>()); }
  void TearDown() override { SepaPainMessageFactory::install(nullptr); }
};

// The order identification is read from its own place only: in "HITUE:5:2:3++x'" that place is
// empty, and the "x" behind it must not move up.
TEST_F(OrderAnswers, ScheduledTransferAcknowledgement) {
  runCases({
      {"HITUE:5:2:3'", "", {{"HITUE_Auftragsidentifikation", kAbsent}}},
      {"HITUE:5:2:3++x'", "", {{"HITUE_Auftragsidentifikation", kAbsent}}},
      {"HITUE:5:2:3+ID1'", "", {{"HITUE_Auftragsidentifikation", "ID1"}}},
  });
}

TEST_F(OrderAnswers, ScheduledTransferList) {
  // Version 2 writes accounts with a place for the sub-account and ends with the order
  // identification. The empty place after "Empf 1" is the second name of the recipient, and the
  // one after "51" is the addition to the text key.
  const ParseResult v2 = ParseResult::of(
      "HITUB:5:2:3+1234::280:10020030+5678::280:10020040+Empf "
      "1++100,00:EUR+51++Zweck1::Zweck3+20240105+ID1'");
  ASSERT_TRUE(v2.segments) << v2.reason.toStdString();
  // The segment comes back as an object in a QVariant and not as single entries. value() gives a
  // null pointer when the type doesn't match or the key is missing, which the next line catches.
  const auto hitub =
      v2.first().value("HITUB_Segment").value<std::shared_ptr<KvHBCI_ResultObject_HITUB>>();
  ASSERT_TRUE(hitub);
  // The empty middle line of "Zweck1::Zweck3" is dropped and the others move together, so
  // positions in this list are not the positions in the segment.
  EXPECT_EQ(hitub->verwendungszweck(), QStringList({"Zweck1", "Zweck3"}));
  EXPECT_EQ(hitub->auftragsidentifikation(), QStringLiteral("ID1"));
  EXPECT_EQ(hitub->kontoverbindungEmpfaenger()->kontonummer(), "5678");
  EXPECT_EQ(hitub->betrag()->betrag(), QStringLiteral("100,00"));
  EXPECT_FALSE(hitub->nameEmpfaenger2());

  // Version 1 has no sub-account and no order identification: "1234:280:10020030" is account,
  // country and bank code. Read with the places of version 2, the bank code would end up in the
  // wrong field.
  const ParseResult v1 = ParseResult::of(
      "HITUB:5:1:3+1234:280:10020030+5678:280:10020040+Empf++100,00:EUR+51++Z+20240105'");
  ASSERT_TRUE(v1.segments) << v1.reason.toStdString();
  const auto old =
      v1.first().value("HITUB_Segment").value<std::shared_ptr<KvHBCI_ResultObject_HITUB>>();
  ASSERT_TRUE(old);
  EXPECT_FALSE(old->auftragsidentifikation());
  // Reaches the bank code through the sender's account, to show that three components are assigned
  // correctly.
  EXPECT_EQ(old->kontoverbindungAuftraggeber()->kreditinstitutskennung()->BLZ(), "10020030");
  // The amount has no currency, which is enough to refuse the whole segment. HITUB gives the same
  // general reason here as for too many purpose lines.
  EXPECT_EQ(
      ParseResult::of("HITUB:5:2:3+1234::280:1+5678::280:2+Empf++100,00+51++Z+20240105'").reason,
      "Error parsing HITUB segment.");
  // Everything after the text key may fall away at the segment's end; the next segment is not
  // taken for the rest of this one.
  const ParseResult shortest = ParseResult::of(
      "HITUB:5:1:3+1234:280:10020030+5678:280:10020040+Empf++1,00:EUR+51'HITUB:6:1:3+1:280:1+2:280:"
      "2+X++2,00:EUR+52+000'");
  ASSERT_TRUE(shortest.segments) << shortest.reason.toStdString();
  // Two entries show that the quote after "51" ended the first segment. The second one has values
  // in the places the first lacks, so reading on across the quote would show up in the checks
  // below.
  ASSERT_EQ(shortest.segments->size(), 2);
  const auto cut =
      shortest.first().value("HITUB_Segment").value<std::shared_ptr<KvHBCI_ResultObject_HITUB>>();
  ASSERT_TRUE(cut);
  EXPECT_FALSE(cut->textschluesselergaenzung());
  // No list and an empty list are both accepted here; the test just requires that no line came
  // from the next segment.
  EXPECT_TRUE(cut->verwendungszweck().value_or(QStringList()).isEmpty());
  EXPECT_FALSE(cut->ausfuehrungsdatum());
  EXPECT_FALSE(cut->auftragsidentifikation());
  // The execution date may be left open: absent, and the order identification still read.
  const ParseResult open = ParseResult::of(
      "HITUB:5:2:3+1234::280:10020030+5678::280:10020040+Empf++100,00:EUR+51++Z++ID7'");
  ASSERT_TRUE(open.segments) << open.reason.toStdString();
  const auto undated =
      open.first().value("HITUB_Segment").value<std::shared_ptr<KvHBCI_ResultObject_HITUB>>();
  ASSERT_TRUE(undated);
  EXPECT_FALSE(undated->ausfuehrungsdatum());
  EXPECT_EQ(undated->auftragsidentifikation(), QStringLiteral("ID7"));
}

// Standing orders add the schedule, a suspension and three permissions to what a scheduled
// transfer holds. The first segment fills the permissions, the second stops after the schedule,
// and the third has a schedule that can't be read.
TEST_F(OrderAnswers, StandingOrderList) {
  const ParseResult r = ParseResult::of(
      "HIDAB:5:3:3+1234::280:10020030+5678::280:10020040+Empf++100,00:EUR+51++Z+x+ID+20240101:M:1:"
      "15++J+N+J'");
  ASSERT_TRUE(r.segments) << r.reason.toStdString();
  const auto hidab =
      r.first().value("HIDAB_Segment").value<std::shared_ptr<KvHBCI_ResultObject_HIDAB>>();
  ASSERT_TRUE(hidab);
  // The empty place between the schedule and "J+N+J" is the suspension. Were it not counted, the
  // permissions would move by one.
  EXPECT_FALSE(hidab->aussetzung());
  // The permissions come in the order change, suspend, delete. The N in the middle makes a mix-up
  // with a neighbour visible.
  EXPECT_EQ(hidab->auftragAenderbar(), true);
  EXPECT_EQ(hidab->auftragAussetzbar(), false);
  EXPECT_EQ(hidab->auftragLoeschbar(), true);
  EXPECT_EQ(hidab->dauerauftragdetails()->zeiteinheit(), "M");
  // A weekly schedule with an end date and nothing behind it. Suspension and permissions may all
  // fall away together.
  const ParseResult bare = ParseResult::of(
      "HIDAB:5:3:3+1234::280:10020030+5678::280:10020040+Empf++100,00:EUR+51++Z+x+ID+20240101:W:1:"
      "3:20241231'");
  const auto plain =
      bare.first().value("HIDAB_Segment").value<std::shared_ptr<KvHBCI_ResultObject_HIDAB>>();
  ASSERT_TRUE(plain);
  EXPECT_FALSE(plain->auftragAenderbar());
  EXPECT_EQ(plain->dauerauftragdetails()->letztmaligeAusfuehrung(), "20241231");
  // M and W are read as units above, while Q is not, and an unreadable schedule refuses the
  // segment instead of leaving the schedule out.
  EXPECT_EQ(ParseResult::of(
                "HIDAB:5:3:3+1234::280:1+5678::280:2+Empf++1,:EUR+51++Z+x+ID+20240101:Q:1:15'")
                .reason,
            "Error parsing HIDAB segment.");
}

TEST_F(OrderAnswers, SepaAccountsWriteTheBytesTheyWereReadFrom) {
  // SEPA mark, IBAN, BIC, account number, empty sub-account, country and bank code. One group has
  // N as its mark, so that both values are written back.
  const QByteArray groups[] = {"J:DE02120300000000202051:BYLADEM1001:1234567::280:12030000",
                               "J:DE02500105170137075030:INGDDEFF:7654321::280:50010517",
                               "N:DE88100900001234567892:BEVODEBB:1234567892::280:10090000"};
  const ParseResult r =
      ParseResult::of("HISPA:5:1:3+" + groups[0] + "+" + groups[1] + "+" + groups[2] + "'");
  ASSERT_TRUE(r.segments) << r.reason.toStdString();
  const QVariantList accounts = r.first().value("HISPA_SEPAKontoverbindungenArray").toList();
  ASSERT_EQ(accounts.size(), 3);
  for (int i = 0; i < 3; ++i) {
    const auto ktz =
        accounts.at(i).value<std::shared_ptr<DEG_KTZ_KontoverbindungZVInternational>>();
    ASSERT_TRUE(ktz);
    // data() puts the group together again, and it must match byte for byte. That includes the
    // "::" of the empty sub-account: leaving it out would move country and bank code forward by
    // one place.
    EXPECT_EQ(ktz->data(), groups[i]);
  }
  // With no account in the answer the key is missing; there is no empty list.
  EXPECT_FALSE(
      ParseResult::of("HISPA:5:1:3'").first().contains("HISPA_SEPAKontoverbindungenArray"));
  // The mark must be J or N, and an account that can't be read refuses the whole list.
  EXPECT_EQ(ParseResult::of("HISPA:5:1:3+X:DE1'").reason,
            "parseHISPASegment parse ktz information error");
}

// A listed standing order's suspension is read with its different amount and written back as
// sent; a permission that is neither J nor N is stepped over.
TEST_F(OrderAnswers, SepaStandingOrderSuspensionAndPermissions) {
  // Eleven bytes long, which is the number in the "@11@" heads below. Both have to be changed
  // together.
  const QByteArray pain = "<Document/>";
  // The suspension "J:20240301::2:5,:EUR" has a start, an empty end, the number 2 and an amount of
  // 5 EUR. The permissions behind it are J, X and N, with X in the place for suspending.
  const ParseResult r = ParseResult::of("HICDB:5:1:3+DE02:BIC+urn+@11@" + pain +
                                        "+ID1+20240101:W:2:3:20241231+J:20240301::2:5,:EUR+J+X+N'");
  ASSERT_TRUE(r.segments) << r.reason.toStdString();
  const auto cdb =
      r.first().value("MessageParserResultSegment").value<std::shared_ptr<KvHBCISegmentHICDB>>();
  ASSERT_TRUE(cdb && cdb->aussetzung() && cdb->dauerauftragdetails());
  // The empty end date has to be written again as an empty place, or the 2 would be read as that
  // date.
  EXPECT_EQ(cdb->aussetzung()->data(), QByteArray("J:20240301::2:5,:EUR"));
  EXPECT_EQ(cdb->dauerauftragdetails()->data(), QByteArray("20240101:W:2:3:20241231"));
  EXPECT_TRUE(cdb->auftragAenderbar());
  // False for the X that was stepped over. The delete permission below is false as well, though
  // there an N was sent.
  EXPECT_FALSE(cdb->auftragAussetzbar());
  EXPECT_FALSE(cdb->auftragLoeschbar());
  // X is no unit for a schedule, and the schedule is required.
  EXPECT_EQ(ParseResult::of("HICDB:5:1:3+DE02:BIC+urn+@11@" + pain + "+ID1+20240101:X:2:3'").reason,
            "parseHICDBSegment: can't parse 'Dauerauftragdetails'");
  // The same reason when the schedule is missing altogether, so the wording does not tell a bad
  // schedule from an absent one.
  EXPECT_EQ(ParseResult::of("HICDB:5:1:3+DE02:BIC+urn+@11@" + pain + "+ID1'").reason,
            "parseHICDBSegment: can't parse 'Dauerauftragdetails'");
  // The amount in the suspension has no currency. The reason is the amount's own and does not name
  // the segment.
  EXPECT_EQ(
      ParseResult::of("HICDB:5:1:3+DE02:BIC+urn+@11@" + pain + "+ID1+20240101:W:2:3+J:::2:5,'")
          .reason,
      "Amount without currency");
}

TEST_F(OrderAnswers, SepaOrderLists) {
  const QByteArray pain = "<Document xmlns=\"urn:iso:std:iso:20022:tech:xsd:pain.001.001.03\"/>";
  // The length is taken from the document, so the text above can be changed without counting
  // bytes. The quotation marks and colons in it need no escape inside a binary.
  const QByteArray binary = "@" + QByteArray::number(pain.size()) + "@" + pain;
  const ParseResult hicsb = ParseResult::of(
      "HICSB:5:1:3+DE02120300000000202051:BYLADEM1001+urn?:iso+" + binary + "+ID1'");
  // Everything after the order identification is left out here, so both permissions must come back
  // as not given.
  ASSERT_TRUE(hicsb.segments) << hicsb.reason.toStdString();
  const auto csb = hicsb.first()
                       .value("MessageParserResultSegment")
                       .value<std::shared_ptr<KvHBCISegmentHICSB>>();
  ASSERT_TRUE(csb);
  EXPECT_FALSE(csb->auftragLoeschbar());
  EXPECT_FALSE(csb->auftragAenderbar());
  // The descriptor was sent as "urn?:iso"; the escape character is gone from the stored value.
  EXPECT_EQ(csb->sepaDescriptor(), QStringLiteral("urn:iso"));
  EXPECT_EQ(csb->kontoverbindungInternational()->iban(), "DE02120300000000202051");
  // The document comes back as the bytes that were sent, without the "@" and length in front.
  EXPECT_EQ(csb->sepaPainMessage()->data(), pain);

  // Two segments of the same kind with different contents: the first has permissions behind an
  // empty suspension, the second ends after its schedule. Numbers, identifications and permissions
  // are then checked to belong to the right one.
  const QByteArray hicdb = "HICDB:5:1:3+DE02120300000000202051:BYLADEM1001+urn+" + binary +
                           "+ID1+20240101:M:1:15++J+J+N'" +
                           "HICDB:6:1:3+DE02120300000000202051:BYLADEM1001+urn+" + binary +
                           "+ID2+20240101:M:1:15'";
  const ParseResult cdb = ParseResult::of(hicdb);
  ASSERT_TRUE(cdb.segments) << cdb.reason.toStdString();
  ASSERT_EQ(cdb.segments->size(), 2);
  const auto first = cdb.segments->at(0)
                         .value("MessageParserResultSegment")
                         .value<std::shared_ptr<KvHBCISegmentHICDB>>();
  const auto second = cdb.segments->at(1)
                          .value("MessageParserResultSegment")
                          .value<std::shared_ptr<KvHBCISegmentHICDB>>();
  ASSERT_TRUE(first && second);
  // Taken from the second part of the segment head, where 5 and 6 were written.
  EXPECT_EQ(first->segmentNumber(), 5u);
  EXPECT_EQ(second->segmentNumber(), 6u);
  EXPECT_TRUE(first->auftragAenderbar());
  EXPECT_FALSE(first->auftragLoeschbar());
  EXPECT_EQ(second->auftragsidentifikation(), QStringLiteral("ID2"));

  // The three bytes announced are all there, so the binary is complete and it is the document that
  // can't be read.
  EXPECT_EQ(ParseResult::of("HICDB:5:1:3+DE02:BIC+urn+@3@<x/+ID1+20240101:M:1:15'").reason,
            "parseHICDBSegment: can't parse 'Sepa Pain Message'");
  // HICSB refuses a permission that is neither J nor N, whereas HICDB steps over it in the test
  // above. The two must not be treated alike.
  EXPECT_EQ(ParseResult::of("HICSB:5:1:3+DE02:BIC+urn+" + binary + "+ID1+X'").reason,
            "parseHICSBSegment: can't parse 'Auftrag löschbar'");

  // Descriptor, order identification and the permissions are optional: empty is absent.
  const ParseResult bare =
      ParseResult::of("HICSB:5:1:3+DE02:BIC++" + binary + "+++J'" + "HICDB:6:1:3+DE02:BIC++" +
                      binary + "++20240101:M:1:15'");
  // Both segments lack descriptor and identification but keep the empty places, without which the
  // binary and the schedule would be looked for in the wrong element.
  ASSERT_TRUE(bare.segments) << bare.reason.toStdString();
  const auto bareCsb = bare.segments->at(0)
                           .value("MessageParserResultSegment")
                           .value<std::shared_ptr<KvHBCISegmentHICSB>>();
  const auto bareCdb = bare.segments->at(1)
                           .value("MessageParserResultSegment")
                           .value<std::shared_ptr<KvHBCISegmentHICDB>>();
  ASSERT_TRUE(bareCsb && bareCdb);
  EXPECT_FALSE(bareCsb->sepaDescriptor());
  EXPECT_FALSE(bareCsb->auftragsidentifikation());
  // Three plus signs follow the document: an empty identification, an empty delete permission and
  // then J for change. HICSB has delete before change, the other way round from HICDB, where
  // change comes first and delete last.
  EXPECT_TRUE(bareCsb->auftragAenderbar());
  EXPECT_FALSE(bareCdb->sepaDescriptor());
  EXPECT_FALSE(bareCdb->auftragsidentifikation());
  // Shows that the document was still found behind an empty descriptor.
  ASSERT_TRUE(bareCdb->sepaPainMessage());
  // An empty account group (all its elements are optional) and a list entry that ends after the
  // document, before the segment that follows.
  const ParseResult emptyAccount = ParseResult::of("HICSB:5:1:3+++" + binary + "'HICDB:6:1:3+++" +
                                                   binary + "++20240101:M:1:15'");
  ASSERT_TRUE(emptyAccount.segments) << emptyAccount.reason.toStdString();
  // The first segment ends directly after its document. HICDB behind it must be a second entry and
  // not the missing rest of the first.
  ASSERT_EQ(emptyAccount.segments->size(), 2);
  const auto noAccount = emptyAccount.first()
                             .value("MessageParserResultSegment")
                             .value<std::shared_ptr<KvHBCISegmentHICSB>>();
  // The empty group still gives an account object, here with an empty IBAN. Callers can't use a
  // null check to find out that no account was sent, unlike with the descriptor and the
  // identification, which are absent when empty.
  ASSERT_TRUE(noAccount && noAccount->kontoverbindungInternational());
  EXPECT_TRUE(noAccount->kontoverbindungInternational()->iban().isEmpty());
  EXPECT_FALSE(noAccount->auftragsidentifikation());
}

}  // namespace
