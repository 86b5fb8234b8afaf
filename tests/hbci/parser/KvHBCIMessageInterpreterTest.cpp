/*
 * Drives the interpreter with hand-built segment maps, without the parser, so that each test
 * controls exactly which fields are present. Small builders make the segments, and the fixture
 * frames them with a message head and tail and runs them against a cache with a loaded context.
 * Results are then read in two places: from the interpreter for the single answer, and from the
 * cache for what outlasts it. Order within a message counts, because segments such as HIKOM or
 * HIUPD add to data that an earlier one has opened. Blocks inside one test often share the cache
 * on purpose-built data from the block before.
 */
#include "DEG_KTZ_KontoverbindungZVInternational.h"
#include "KvHBCIBPDObject.h"
#include "KvHBCICacheDataController.h"
#include "KvHBCIKeyObject.h"
#include "KvHBCIMessageInterpreter.h"
#include "KvHBCIOnlineAccountSettings.h"
#include "KvHBCIResultBankMessage.h"
#include "KvHBCITANMedien.h"
#include "KvHBCITanMedium.h"
#include "KvHBCIUPDAccountObject.h"
#include "KvHBCIUPDObject.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

const QString kDb = QStringLiteral("db");
const QString kBank = QStringLiteral("10020030");
const QString kOther = QStringLiteral("50010517");

// Adds the header to the given fields under "Segmentkopf". The map is taken by value, so the
// caller's fields stay unchanged.
QVariantMap seg(const QString& code, qint64 version = 1, QVariantMap fields = {},
                std::optional<qint64> reference = std::nullopt) {
  QVariantMap head{{QStringLiteral("Segmentkennung"), code},
                   {QStringLiteral("Segmentversion"), version}};
  // Without a reference the key is missing altogether, which the interpreter must tell apart from
  // a number: a 3040 without reference yields no continuation.
  if (reference) head.insert(QStringLiteral("Bezugssegment"), *reference);
  fields.insert(QStringLiteral("Segmentkopf"), head);
  return fields;
}

// Builds one return code and leaves out whatever was not given, so a null text, an empty parameter
// list or a null element means an absent key, not an empty value. The element reference is text,
// as the interpreter has to convert it.
QVariantMap rc(qint64 code, const QString& text = QString(), const QStringList& params = {},
               const QString& element = QString()) {
  QVariantMap m{{QStringLiteral("RueckmeldungsCode"), code}};
  if (!text.isNull()) m.insert(QStringLiteral("RueckmeldungsText"), text);
  if (!params.isEmpty())
    m.insert(QStringLiteral("Rueckmeldungsparameter_Array"), QVariant(params).toList());
  if (!element.isNull()) m.insert(QStringLiteral("RueckmeldungsBezugsdatenElement"), element);
  return m;
}

QVariantMap returnCodes(const QString& code, const QVariantList& codes,
                        std::optional<qint64> reference = std::nullopt) {
  return seg(code, 2, {{QStringLiteral("Rueckmeldungen_Array"), codes}}, reference);
}

// A null bank leaves the "Code" key in place with a null string. That is how the identifier
// without bank code is made further down. The country is text here, while bank keys are looked up
// with the integer 280.
QVariantMap kik(const QString& bank) {
  return {{QStringLiteral("Land"), QStringLiteral("280")}, {QStringLiteral("Code"), bank}};
}

// Bank, version and name can vary, because the tests tell two HIBPA segments or two banks apart by
// them. The other values are fixed and reappear in the bank data test.
QVariantMap hibpa(const QString& bank, qint64 version = 78,
                  const QString& name = QStringLiteral("Testbank")) {
  return seg(
      QStringLiteral("HIBPA"), 3,
      {{QStringLiteral("Kreditinstitutskennung_Dict"), kik(bank)},
       {QStringLiteral("BPDversion"), version},
       {QStringLiteral("Kreditinstitutsbezeichnung"), name},
       {QStringLiteral("UnterstuetzteHBCIVersionen_Array"), QVariantList{qint64(220), qint64(300)}},
       {QStringLiteral("UnterstuetzteSprachen_Array"), QVariantList{qint64(1)}},
       {QStringLiteral("AnzahlGeschaeftsvorfallsarten"), qint64(3)},
       {QStringLiteral("MaximaleNachrichtengroesse"), qint64(2048)}});
}

// Service 3 is the entry that turns on HTTPS support and supplies the address.
QVariantMap hikom(const QString& bank) {
  return seg(QStringLiteral("HIKOM"), 4,
             {{QStringLiteral("Kreditinstitutskennung_Dict"), kik(bank)},
              {QStringLiteral("Standardsprache"), qint64(1)},
              {QStringLiteral("BPDKomKommunikationsparameter_Array"),
               QVariantList{QVariantMap{{QStringLiteral("Kommunikationsdienst"), qint64(3)},
                                        {QStringLiteral("Kommunikationsadresse"),
                                         QStringLiteral("https://b.example")}}}}});
}

// The purpose is a parameter because it decides acceptance: 5 makes a key, 7 makes the whole
// answer fail. Purpose, operation mode and procedure are given as text and come out of the key as
// integers.
QVariantMap hiisa(const QString& bank, qint64 purpose = 5) {
  return seg(
      QStringLiteral("HIISA"), 3,
      {{QStringLiteral("HIISA_SchluesselnameDict"),
        QVariantMap{{QStringLiteral("Kreditinstitutskennung_Dict"), kik(bank)},
                    {QStringLiteral("DEG_SchluesselnameBenutzerkennung"), QStringLiteral("user7")},
                    {QStringLiteral("DEG_SchluesselnameSchluesselart"), QStringLiteral("V")},
                    {QStringLiteral("DEG_SchluesselnameSchluesselnummer"), qint64(1)},
                    {QStringLiteral("DEG_SchluesselnameSchluesselversion"), qint64(2)}}},
       {QStringLiteral("HIISA_OeffentlicherSchluesselDict"),
        QVariantMap{
            {QStringLiteral("DEG_OeffentlicherSchluessel_Verwendungszweck"),
             QString::number(purpose)},
            {QStringLiteral("DEG_OeffentlicherSchluessel_Operationsmodus"), QStringLiteral("16")},
            {QStringLiteral("DEG_OeffentlicherSchluessel_VerfahrenBenutzer"), QStringLiteral("10")},
            {QStringLiteral("DEG_OeffentlicherSchluessel_WertFuerModulus"), QByteArray(96, 'm')},
            {QStringLiteral("DEG_OeffentlicherSchluessel_BezeichnerFuerModulus"),
             QStringLiteral("12")},
            {QStringLiteral("DEG_OeffentlicherSchluessel_WertFuerExponent"),
             QByteArray("\x01\x00\x01", 3)},
            {QStringLiteral("DEG_OeffentlicherSchluessel_BezeichnerFuerExponent"),
             QStringLiteral("13")}}}});
}

// Head and tail share the default number 2. An answer whose two numbers differ is not accepted.
QVariantMap head(qint64 number = 2) {
  return seg(QStringLiteral("HNHBK"), 3,
             {{QStringLiteral("DialogID"), QStringLiteral("D-1")},
              {QStringLiteral("Nachrichtennummer"), number}});
}
QVariantMap tail(qint64 number = 2) {
  return seg(QStringLiteral("HNHBS"), 1, {{QStringLiteral("Nachrichtennummer_Abschluss"), number}});
}

// Settings name the dialog's bank and user, and the cache has its context loaded before anything
// is interpreted. Tests make their own interpreters, since the findings of one answer stay in the
// object.
class Interpreter : public ::testing::Test {
 protected:
  void SetUp() override {
    cache = std::make_shared<KvHBCICacheDataController>();
    cache->loadContext(kDb);
    settings.country = QStringLiteral("280");
    settings.bank_id = kBank;
    settings.user_id = QStringLiteral("user7");
    settings.context_key = kDb;
  }
  // Interprets the segments framed by head and tail.
  bool run(KvHBCIMessageInterpreter& i, QList<QVariantMap> inner, bool frame = true) {
    if (frame) {
      inner.prepend(head());
      inner.append(tail());
    }
    return i.interpretMessageAccountSettings(inner, &settings);
  }
  // Asks the cache anew on each call, so a test sees a replaced object and can compare it with a
  // pointer it kept. The settings choose the entry.
  std::shared_ptr<KvHBCIUPDObject> cachedUPD() const {
    return cache->UPDForCountryCodeAndBankCodeAndUserIDContextKey(
        settings.country, settings.bank_id, settings.user_id, kDb);
  }
  std::shared_ptr<KvHBCIBPDObject> cachedBPD(const QString& bank = kBank) const {
    return cache->BPDForCountryCodeAndBankCodeContextKey(QStringLiteral("280"), bank, kDb);
  }
  std::shared_ptr<KvHBCICacheDataController> cache;
  KvHBCIOnlineAccountSettings settings;
};

}  // namespace

// Runs one return code per row and compares everything the interpreter derives from it. The rows
// also fix the limits of each rule: 9010 is an authentication error in HIRMG but not in HIRMS,
// 3938 ends the dialog without being an error, and the word PIN in a text counts for 9340 but not
// for 8999.
TEST_F(Interpreter, ReturnCodes) {
  // One bit per getter lets a single comparison also catch a flag that was set but should not be.
  enum Flag {
    Error = 1,
    Success = 2,
    Challenge = 4,
    DialogEnd = 8,
    NoData = 16,
    PinError = 32,
    Auth = 64,
    ResetSys = 128
  };
  struct Case {
    const char* name;
    const char* segment;
    std::optional<qint64> reference;
    QVariantMap code;
    int flags;
    // Empty means that no continuation was collected. It takes a 3040 in HIRMS with both a
    // reference and parameters; the entry is then filed under the referenced segment number as
    // text, here "4" with 4711.
    std::optional<QHash<QString, QStringList>> continuations;
  } cases[] = {
      {"0010", "HIRMG", {}, rc(10, QStringLiteral("Nachricht entgegengenommen")), Success, {}},
      {"0020", "HIRMS", 3, rc(20), Success, {}},
      {"0030", "HIRMS", 4, rc(30, QStringLiteral("TAN erforderlich")), Challenge, {}},
      {"0100", "HIRMG", {}, rc(100), DialogEnd, {}},
      {"3010", "HIRMS", 3, rc(3010), NoData, {}},
      {"3040 HIRMS with reference", "HIRMS", 4,
       rc(3040, QStringLiteral("Weitere"), {QStringLiteral("4711")}), 0,
       QHash<QString, QStringList>{{QStringLiteral("4"), {QStringLiteral("4711")}}}},
      {"3040 HIRMS without reference",
       "HIRMS",
       {},
       rc(3040, QString(), {QStringLiteral("4711")}),
       0,
       {}},
      {"3040 HIRMG", "HIRMG", 4, rc(3040, QString(), {QStringLiteral("4711")}), 0, {}},
      {"3040 without parameters", "HIRMS", 4, rc(3040), 0, {}},
      {"3060", "HIRMS", 3, rc(3060, QStringLiteral("Teilweise liegen Warnungen vor")), 0, {}},
      {"3938", "HIRMS", 3, rc(3938, QStringLiteral("Zugang gesperrt")), DialogEnd | Auth, {}},
      {"9010 HIRMG", "HIRMG", {}, rc(9010), Error | Auth, {}},
      {"9010 HIRMS", "HIRMS", 3, rc(9010), Error, {}},
      {"9050", "HIRMG", {}, rc(9050), Error, {}},
      {"9210", "HIRMS", 3, rc(9210), Error | ResetSys, {}},
      {"9800", "HIRMG", {}, rc(9800), Error | DialogEnd, {}},
      {"9931", "HIRMS", 3, rc(9931), Error | PinError | Auth, {}},
      {"9932", "HIRMS", 3, rc(9932), Error | PinError | Auth, {}},
      {"9942", "HIRMS", 3, rc(9942, QStringLiteral("anything")), Error | PinError | Auth, {}},
      {"9340 PIN text",
       "HIRMS",
       3,
       rc(9340, QStringLiteral("PIN ung\u00fcltig")),
       Error | PinError | Auth,
       {}},
      {"8999 with PIN", "HIRMS", 3, rc(8999, QStringLiteral("PIN")), 0, {}},
  };
  for (const Case& c : cases) {
    // A new interpreter for each row, so no flag of an earlier code can show up in a later one.
    KvHBCIMessageInterpreter i(cache);
    // The result says whether the answer could be read, not whether the bank agreed: rows with
    // error codes are true as well.
    ASSERT_TRUE(run(i, {returnCodes(QString::fromLatin1(c.segment), {c.code}, c.reference)}))
        << c.name;
    // For 9931 this gives 1 + 32 + 64 = 97, and for 9800 it gives 1 + 8 = 9.
    const int flags =
        (i.foundError() ? Error : 0) | (i.foundSuccessful() ? Success : 0) |
        (i.foundChallangeRequired() ? Challenge : 0) | (i.foundDialogEnd() ? DialogEnd : 0) |
        (i.foundNoDataAvailable() ? NoData : 0) | (i.foundPINError() ? PinError : 0) |
        (i.foundAuthanticationError() ? Auth : 0) | (i.resetSystemIDifDialogInit() ? ResetSys : 0);
    EXPECT_EQ(flags, c.flags) << c.name;
    EXPECT_EQ(i.found_Parameters_for_Segments(), c.continuations) << c.name;
    ASSERT_TRUE(i.foundMessages()) << c.name;
    ASSERT_EQ(i.foundMessages()->size(), 1) << c.name;
    const KvHBCIResultBankMessage& m = *i.foundMessages()->first();
    EXPECT_EQ(m.error_code(), c.code.value(QStringLiteral("RueckmeldungsCode")).toLongLong())
        << c.name;
    // A missing key reads as an empty string, which the next check turns into the expected absent
    // value. The parameters below work the same way.
    const QString text = c.code.value(QStringLiteral("RueckmeldungsText")).toString();
    EXPECT_EQ(m.text_message(), text.isEmpty() ? std::nullopt : std::optional<QString>(text))
        << c.name;
    const QStringList params =
        c.code.value(QStringLiteral("Rueckmeldungsparameter_Array")).toStringList();
    EXPECT_EQ(m.parameter(), params.isEmpty() ? std::nullopt : std::optional<QStringList>(params))
        << c.name;
  }

  // The data element reference becomes a number; a code without "RueckmeldungsCode" fails but
  // keeps the messages before it.
  KvHBCIMessageInterpreter i(cache);
  EXPECT_FALSE(
      run(i, {returnCodes(QStringLiteral("HIRMS"),
                          {rc(20, QStringLiteral("ok"), {}, QStringLiteral("3")),
                           QVariantMap{{QStringLiteral("RueckmeldungsText"), QStringLiteral("x")}}},
                          3)}));
  ASSERT_EQ(i.foundMessages()->size(), 1);
  EXPECT_EQ(i.foundMessages()->first()->reference_element(), 3);
  // A return code segment with no codes in it is refused as well.
  KvHBCIMessageInterpreter empty(cache);
  EXPECT_FALSE(run(empty, {returnCodes(QStringLiteral("HIRMG"), {})}));
}

// The three blocks build on each other through the cache: the first creates the user data, the
// second meets a stored favourite, and the third takes the procedures away.
TEST_F(Interpreter, AllowedTanProcedures) {
  {
    KvHBCIMessageInterpreter i(cache);
    ASSERT_TRUE(run(
        i, {returnCodes(QStringLiteral("HIRMS"),
                        {rc(3920, QStringLiteral("Zugelassene TAN-Verfahren"),
                            {QStringLiteral("942"), QStringLiteral("944"), QStringLiteral("99")})},
                        4)}));
    // The interpreter reports all codes the bank sent, but the user data keeps only 942 and 944:
    // 99 is not filed there.
    EXPECT_EQ(i.foundAllowedTANs(),
              (QStringList{QStringLiteral("942"), QStringLiteral("944"), QStringLiteral("99")}));
    ASSERT_TRUE(cachedUPD());  // made for the user who had none
    EXPECT_EQ(cachedUPD()->allowed_tan_codes(),
              (QStringList{QStringLiteral("942"), QStringLiteral("944")}));
    // No favourite was stored yet, so the first filed code becomes one.
    EXPECT_EQ(cachedUPD()->storedFavoriteTanMethod(), QStringLiteral("942"));
    EXPECT_TRUE(i.saveUPDsAfterInterpretation());
  }
  cachedUPD()->setFavoriteTanMethod(QStringLiteral("944"));
  // The counter runs on across answers, so the next block compares against this starting value.
  const int saves = cache->updSaveRequests(kDb);
  {
    KvHBCIMessageInterpreter i(cache);
    ASSERT_TRUE(run(
        i,
        {returnCodes(QStringLiteral("HIRMS"),
                     {rc(3920, QString(), {QStringLiteral("944"), QStringLiteral("942")})}, 4)}));
    EXPECT_EQ(cachedUPD()->storedFavoriteTanMethod(), QStringLiteral("944"));
    EXPECT_EQ(cache->updSaveRequests(kDb), saves + 1);  // one save at the end of the walk
  }
  {
    // A 3920 without parameters reports no procedures and also empties the list already filed for
    // the user.
    KvHBCIMessageInterpreter i(cache);
    ASSERT_TRUE(run(i, {returnCodes(QStringLiteral("HIRMS"), {rc(3920)}, 4)}));
    EXPECT_FALSE(i.foundAllowedTANs());
    EXPECT_TRUE(cachedUPD()->allowed_tan_codes().isEmpty());
  }
}

// Checks that the walk goes into encrypted containers at any depth used here, sorts what it finds
// into lists, and treats a faulty frame as a failure only after the segments have been applied.
TEST_F(Interpreter, WalkOrderCollectionsAndFrame) {
  KvHBCIMessageInterpreter i(cache);
  const QVariantMap hisal = seg(QStringLiteral("HISAL"), 6,
                                {{QStringLiteral("HISAL_Kontowaehrung"), QStringLiteral("EUR")}});
  const QVariantMap hicde = seg(QStringLiteral("HICDE"), 1, {{QStringLiteral("x"), 1}});
  const QVariantMap hikim = seg(QStringLiteral("HIKIM"), 2, {{QStringLiteral("y"), 1}});
  // Two containers, one inside the other: HISAL lies one level down and HICDE two.
  const QVariantMap nested =
      seg(QStringLiteral("HNVSD"), 1,
          {{QStringLiteral("CryptedSegments_Array"),
            QVariantList{seg(QStringLiteral("HNSHK"), 4), hisal,
                         seg(QStringLiteral("HNVSD"), 1,
                             {{QStringLiteral("CryptedSegments_Array"), QVariantList{hicde}}})}}});
  // The map without a header is passed over and does not make the answer fail.
  ASSERT_TRUE(run(i, {seg(QStringLiteral("HNVSK"), 3), nested, hikim,
                      seg(QStringLiteral("HITAN"), 6, {{QStringLiteral("t"), 1}}),
                      QVariantMap{{QStringLiteral("no header"), 1}}}));
  EXPECT_EQ(i.foundDialogID(), QStringLiteral("D-1"));
  ASSERT_TRUE(i.found_HISAL_Segments());
  EXPECT_EQ(i.found_HISAL_Segments()->first(), hisal);
  EXPECT_EQ(i.found_HITAN_Segments()->size(), 1);
  // A kind of segment that did not occur gives no list at all, not an empty one.
  EXPECT_FALSE(i.found_HIKAZ_Segments());
  // The job name leads to its answer by the matching name with HI in front: HKCDE finds HICDE,
  // even from the inner container.
  EXPECT_EQ(i.foundResultsForJobSegment(QStringLiteral("HKCDE")), QList<QVariantMap>{hicde});
  EXPECT_EQ(i.foundResultsForJobSegment(QStringLiteral("HKKIM")), QList<QVariantMap>{hikim});
  EXPECT_TRUE(
      i.foundResultsForJobSegment(QStringLiteral("HKSAL")).isEmpty());  // HISAL has its own list

  // Starting both values at 99 shows whether the call wrote them.
  std::optional<qint64> version = 99, reference = 99;
  EXPECT_EQ(KvHBCIMessageInterpreter::kennungOfSegmentDictVersionBezugssegment(
                seg(QStringLiteral("HIRMS"), 2, {}, 5), &version, &reference),
            QStringLiteral("HIRMS"));
  EXPECT_EQ(version, 2);
  EXPECT_EQ(reference, 5);
  // Without a segment code nothing is returned and the version stays 99, although the header does
  // contain a version. A null pointer for the reference is accepted.
  version = 99;
  EXPECT_FALSE(KvHBCIMessageInterpreter::kennungOfSegmentDictVersionBezugssegment(
      seg(QString()), &version, nullptr));
  EXPECT_EQ(version, 99);

  // Frame faults: every segment is still applied, the answer is NO.
  struct Frame {
    const char* name;
    QList<QVariantMap> segments;
  } frames[] = {
      {"no head", {hibpa(kBank), tail()}},
      {"no tail", {head(), hibpa(kBank)}},
      {"numbers differ", {head(2), hibpa(kBank), tail(3)}},
  };
  for (const Frame& f : frames) {
    // Reloading the context clears what the previous row filed, so the bank data found below must
    // come from this row.
    cache->unloadContext(kDb);
    cache->loadContext(kDb);
    KvHBCIMessageInterpreter j(cache);
    // Called directly, since the fixture's run would add the very head and tail that the row
    // leaves out.
    EXPECT_FALSE(j.interpretMessageAccountSettings(f.segments, &settings)) << f.name;
    EXPECT_TRUE(cachedBPD()) << f.name;
  }
  // Absent and empty segment lists are both refused.
  KvHBCIMessageInterpreter none(cache);
  EXPECT_FALSE(none.interpretMessageAccountSettings(std::nullopt, &settings));
  EXPECT_FALSE(none.interpretMessageAccountSettings(QList<QVariantMap>{}, &settings));
}

// HIBPA opens the bank data, and the segments after it fill the same object. The second part
// removes that condition, or a required field, and expects failure.
TEST_F(Interpreter, BankParameterData) {
  const QVariantMap hipins = seg(
      QStringLiteral("HIPINS"), 1,
      {{QStringLiteral("PINTANMinPINLaenge"), qint64(5)},
       {QStringLiteral("PINTANMaxPINLaenge"), qint64(20)},
       {QStringLiteral("PINTANTextZurBelegungDerBenutzerkennung"), QStringLiteral("Anmeldename")},
       {QStringLiteral("PINTANGeschaeftsvorfaelle_Array"),
        QVariantList{
            QVariantMap{{QStringLiteral("PINTANGeschaeftsvorfallkennung"), QStringLiteral("HKSAL")},
                        {QStringLiteral("PINTAN_TANErforderlich"), false}},
            QVariantMap{{QStringLiteral("PINTANGeschaeftsvorfallkennung"), QStringLiteral("HKCCS")},
                        {QStringLiteral("PINTAN_TANErforderlich"), true}}}}});
  // An empty procedure list is enough here: what counts is that the segment is stored as a
  // parameter segment.
  const QVariantMap hitans =
      seg(QStringLiteral("HITANS"), 6,
          {{QStringLiteral("TAN_VerfahrensParameter_Array"), QVariantList{}}});
  {
    KvHBCIMessageInterpreter i(cache);
    // With two HIBPA segments the later one wins, and HIKOM, HIPINS and HITANS then add to version
    // 78.
    ASSERT_TRUE(run(i, {hibpa(kBank, 70), hibpa(kBank, 78), hikom(kBank), hipins, hitans}));
    ASSERT_TRUE(i.foundBPD());
    EXPECT_EQ(i.foundBPD()->bpdVersion(), 78);  // the second HIBPA
    EXPECT_EQ(cachedBPD(), i.foundBPD());
    const KvHBCIBPDObject& b = *cachedBPD();
    EXPECT_EQ(b.bankName(), QStringLiteral("Testbank"));
    EXPECT_TRUE(b.supportsHBCI_2_2() && b.supportsHBCI_3_0() && b.supportForGermanLanguage());
    // The 3 from "AnzahlGeschaeftsvorfallsarten" is used as the limit of jobs per message, and
    // 2048 is taken over without conversion.
    EXPECT_EQ(b.maxNumOfJobsPerMessage(), 3u);
    EXPECT_EQ(b.maxMessageSizeinKB(), 2048u);
    EXPECT_TRUE(b.germanIsStandardLanguage() && b.supportsHttps() && b.supportsPIN_TAN());
    EXPECT_EQ(b.httpsAddress(), QStringLiteral("https://b.example"));
    EXPECT_EQ(b.minPINLength(), 5u);
    EXPECT_EQ(b.textForUserID(), QStringLiteral("Anmeldename"));
    EXPECT_TRUE(b.bankSupportsJobWithoutTAN(QStringLiteral("HKSAL")));
    EXPECT_TRUE(b.jobRequiresTAN(QStringLiteral("HKCCS")));
    // Parameters are found under the name of the parameter segment itself, HITANS, not under the
    // job HKTAN.
    EXPECT_TRUE(b.getParametersForJob(QStringLiteral("HITANS")));
    EXPECT_FALSE(b.getParametersForJob(QStringLiteral("HIPINS")));  // never a parameter segment
  }
  // The first three rows lack the HIBPA they depend on; the last two have a required field
  // missing, the version in HIBPA and the TAN flag of a job in HIPINS.
  struct Failure {
    const char* name;
    QList<QVariantMap> segments;
  } failures[] = {
      {"HIKOM before any BPD of its bank", {hikom(kBank)}},
      {"parameter segment before HIBPA", {hitans}},
      {"HIPINS before HIBPA", {hipins}},
      {"HIBPA without version",
       {seg(QStringLiteral("HIBPA"), 3,
            {{QStringLiteral("Kreditinstitutskennung_Dict"), kik(kBank)}})}},
      {"HIPINS job without TAN flag",
       {hibpa(kBank),
        seg(QStringLiteral("HIPINS"), 1,
            {{QStringLiteral("PINTANGeschaeftsvorfaelle_Array"),
              QVariantList{QVariantMap{{QStringLiteral("PINTANGeschaeftsvorfallkennung"),
                                        QStringLiteral("HKSAL")}}}}})}},
  };
  for (const Failure& f : failures) {
    // Needed for the HIKOM row above all: with the bank data of the first part still cached, its
    // bank would no longer be unknown.
    cache->unloadContext(kDb);
    cache->loadContext(kDb);
    KvHBCIMessageInterpreter i(cache);
    EXPECT_FALSE(run(i, f.segments)) << f.name;
  }
}

// An answer naming a bank other than the one in the settings is read and reported, yet the cache
// keeps that bank's entries as they were.
TEST_F(Interpreter, AnotherBanksAnswerChangesNoCacheEntryOfThatBank) {
  // The other bank's own entries, as its own dialogs filed them.
  auto otherBPD = KvHBCIBPDObject::initWithCountryCodeBankCode(QStringLiteral("280"), kOther);
  // Version 5 and no HTTPS support differ from what the foreign answer carries (99 and an
  // address), so any change would be visible.
  otherBPD->setBpdVersion(5);
  cache->setBPDForCountryCodeAndBankCodeContextKey(otherBPD, QStringLiteral("280"), kOther, kDb);
  KvHBCIMessageInterpreter i(cache);
  ASSERT_TRUE(run(i, {hibpa(kOther, 99, QStringLiteral("Fremd")), hikom(kOther), hiisa(kOther)}));
  ASSERT_TRUE(i.foundBPD());
  EXPECT_EQ(i.foundBPD()->bankCode(), kOther);  // the dialog still sees it
  // The same pointer shows that the entry was not replaced; the two checks after it show that it
  // was not altered in place either.
  EXPECT_EQ(cachedBPD(kOther), otherBPD);
  EXPECT_EQ(otherBPD->bpdVersion(), 5);
  EXPECT_FALSE(otherBPD->supportsHttps());
  EXPECT_TRUE(cache->publicKeysForCountryCodeAndBankCodeContextKey(280, kOther, kDb).isEmpty());
  // The foreign data is not filed under the dialog's own bank either.
  EXPECT_FALSE(cachedBPD());
  // The settings' own bank is filed; country codes compare as integers.
  settings.country = QStringLiteral("0280");
  KvHBCIMessageInterpreter own(cache);
  ASSERT_TRUE(run(own, {hibpa(kBank), hiisa(kBank)}));
  EXPECT_TRUE(cachedBPD());
  // The key is found under the integer 280 although the settings say "0280".
  EXPECT_EQ(cache->publicKeysForCountryCodeAndBankCodeContextKey(280, kBank, kDb).size(), 1);
}

// Follows one key from the segment into the cache, with its numbers converted from text, and then
// shows two values that make the whole answer fail.
TEST_F(Interpreter, BankKeys) {
  KvHBCIMessageInterpreter i(cache);
  QVariantMap withCertificate = hiisa(kBank);
  // The certificate is optional: other tests file the same key without it. When present, its type
  // is checked, and 2 is accepted.
  withCertificate.insert(QStringLiteral("HIISA_ZertifikatDict"),
                         QVariantMap{{QStringLiteral("DEG_ZertifikatTyp"), qint64(2)},
                                     {QStringLiteral("DEG_ZertifikatInhalt"), QByteArray("C")}});
  ASSERT_TRUE(run(i, {withCertificate}));
  const auto keys = cache->publicKeysForCountryCodeAndBankCodeContextKey(280, kBank, kDb);
  ASSERT_EQ(keys.size(), 1);
  EXPECT_EQ(keys[0]->key_kind(), QStringLiteral("V"));
  EXPECT_EQ(keys[0]->key_version(), 2);
  EXPECT_EQ(keys[0]->purpose_of_use(), 5);
  EXPECT_EQ(keys[0]->operationmode(), 16);
  EXPECT_EQ(keys[0]->user_mode(), 10);
  EXPECT_EQ(keys[0]->certificate_type(), 2);
  EXPECT_EQ(keys[0]->modulus(), QByteArray(96, 'm'));
  KvHBCIMessageInterpreter bad(cache);
  // Same segment as before except for purpose 7, so the purpose alone causes the refusal.
  EXPECT_FALSE(run(bad, {hiisa(kBank, 7)}));
  QVariantMap badCertificate = hiisa(kBank);
  // Type 4 is refused. The key data next to it is valid, so a bad certificate is not simply left
  // out.
  badCertificate.insert(QStringLiteral("HIISA_ZertifikatDict"),
                        QVariantMap{{QStringLiteral("DEG_ZertifikatTyp"), qint64(4)}});
  KvHBCIMessageInterpreter bad2(cache);
  EXPECT_FALSE(run(bad2, {badCertificate}));
}

// A bank identifier without bank code (optional in the group) names the bank of the dialog: the
// bank parameter data, its communication data and the bank's key are filed for it.
TEST_F(Interpreter, IdentifierWithoutBankCodeIsTheDialogsBank) {
  // All three segments carry a null bank code, so the only source for the bank is the settings.
  KvHBCIMessageInterpreter i(cache);
  ASSERT_TRUE(run(i, {hibpa(QString()), hikom(QString()), hiisa(QString())}));
  const auto bpd = cache->BPDForCountryCodeAndBankCodeContextKey(QStringLiteral("280"), kBank, kDb);
  ASSERT_TRUE(bpd);
  EXPECT_TRUE(bpd->supportsHttps());
  EXPECT_EQ(cache->publicKeysForCountryCodeAndBankCodeContextKey(280, kBank, kDb).size(), 1);
}

// Follows a user's data through its life: built up from several segments, renewed by a later
// answer, and left with three answers that must fail. The cache is kept throughout, since the
// renewal needs the earlier entry.
TEST_F(Interpreter, UserParameterDataSystemIdAndSepaAccounts) {
  // Only the version varies; it tells the first user data from its renewal.
  auto hiupa = [](qint64 version) {
    return seg(QStringLiteral("HIUPA"), 4,
               {{QStringLiteral("UPD_Benutzerkennung"), QStringLiteral("user7")},
                {QStringLiteral("UPD_Version"), version},
                {QStringLiteral("UPD_Verwendung"), qint64(0)},
                {QStringLiteral("UPD_Benutzername"), QStringLiteral("Erika")}});
  };
  // A null IBAN leaves the field out, so the account depends on HISPA for it. The limit has a kind
  // and an amount but no days.
  auto hiupd = [](const QString& number, const QString& iban) {
    QVariantMap fields{
        {QStringLiteral("Kontoverbindung_Dict"),
         QVariantMap{{QStringLiteral("KTVKontonummer"), number},
                     {QStringLiteral("Kreditinstitutskennung_Dict"), kik(kBank)}}},
        {QStringLiteral("UPD_KundenID"), QStringLiteral("user7")},
        {QStringLiteral("UPD_Kontoart"), qint64(1)},
        {QStringLiteral("Kontolimit_Dict"),
         QVariantMap{{QStringLiteral("Limit_Art"), QStringLiteral("E")},
                     {QStringLiteral("Betrag_Wert"), QStringLiteral("500,")}}},
        {QStringLiteral("UPD_ErlaubteGeschaeftsvorfaelle_Array"),
         QVariantList{QVariantMap{
             {QStringLiteral("ErlaubteGeschaeftsvorfaelle_Kennung"), QStringLiteral("HKSAL")}}}}};
    if (!iban.isNull()) fields.insert(QStringLiteral("UPD_IBAN"), iban);
    return seg(QStringLiteral("HIUPD"), 6, fields);
  };
  // SEPA accounts arrive as objects inside a QVariant, unlike the nested maps used elsewhere.
  // Account number 1234 and the bank identifier match the first HIUPD, which lets the data find
  // its account.
  auto ktz = std::make_shared<DEG_KTZ_KontoverbindungZVInternational>();
  ktz->setKontoverbindungSEPA(true);
  ktz->setIBAN(QStringLiteral("DE02100200300000001234"));
  ktz->setBIC(QStringLiteral("BANKDEFF"));
  ktz->setKontoDepotNummer(QStringLiteral("1234"));
  ktz->setKreditinstitutskennung(std::make_shared<DEG_Kreditinstitutskennung>(280, kBank));
  const QVariantMap hispa = seg(QStringLiteral("HISPA"), 1,
                                {{QStringLiteral("HISPA_SEPAKontoverbindungenArray"),
                                  QVariantList{QVariant::fromValue(ktz)}}});
  {
    KvHBCIMessageInterpreter i(cache);
    // HIUPA comes first, the accounts follow, and HISPA stands after the account it completes. The
    // third HIUPD has only a header and is passed over, so two accounts result from three
    // segments.
    ASSERT_TRUE(run(i, {hiupa(3), hiupd(QStringLiteral("1234"), QString()),
                        hiupd(QStringLiteral("5678"), QStringLiteral("DE99")),
                        seg(QStringLiteral("HIUPD"), 6), hispa,
                        seg(QStringLiteral("HISYN"), 4,
                            {{QStringLiteral("Sync_SystemID"), QStringLiteral("SYS-9")}})}));
    EXPECT_EQ(i.foundSystemID(), QStringLiteral("SYS-9"));
  }
  auto upd = cachedUPD();
  ASSERT_TRUE(upd);
  EXPECT_EQ(upd->user_name(), QStringLiteral("Erika"));
  EXPECT_EQ(upd->systemID(), QStringLiteral("SYS-9"));
  ASSERT_EQ(upd->account_definitions().size(), 2);
  const auto& first = upd->account_definitions()[0];
  // The first account had no IBAN of its own: IBAN, BIC and the SEPA mark all come from HISPA.
  EXPECT_TRUE(first->sepa_allowed);
  EXPECT_EQ(first->iban, QStringLiteral("DE02100200300000001234"));
  EXPECT_EQ(first->bic, QStringLiteral("BANKDEFF"));
  EXPECT_EQ(first->limit_kind, QStringLiteral("E"));
  EXPECT_TRUE(first->isJobAllowed(QStringLiteral("HKSAL")));
  // Gives the user data a procedure and a favourite, so the renewal has something to carry over.
  upd->addTANCode(QStringLiteral("942"));
  upd->setFavoriteTanMethod(QStringLiteral("942"));

  // A renewal keeps system identifier, TAN codes and the SEPA data of the same account.
  {
    KvHBCIMessageInterpreter i(cache);
    // Brings neither HISYN, HISPA nor return codes, so whatever of these the new user data holds
    // was taken from the old.
    ASSERT_TRUE(run(i, {hiupa(4), hiupd(QStringLiteral("1234"), QString())}));
  }
  auto renewed = cachedUPD();
  // The renewal makes a new object; a pointer kept from before goes on showing the old state.
  ASSERT_NE(renewed, upd);
  EXPECT_EQ(renewed->upd_version(), 4);
  EXPECT_EQ(renewed->systemID(), QStringLiteral("SYS-9"));
  EXPECT_EQ(renewed->allowed_tan_codes(), QStringList{QStringLiteral("942")});
  EXPECT_EQ(renewed->storedFavoriteTanMethod(), QStringLiteral("942"));
  // The account list itself is not carried over: 5678 is missing from the new answer and is gone.
  // Account 1234 is back and keeps its SEPA data.
  ASSERT_EQ(renewed->account_definitions().size(), 1);
  EXPECT_TRUE(renewed->account_definitions()[0]->sepa_allowed);
  EXPECT_EQ(renewed->account_definitions()[0]->bic, QStringLiteral("BANKDEFF"));

  // The cache is not cleared for these rows. The second one therefore shows that an HIUPD needs an
  // HIUPA in its own answer, even when user data is already cached. The empty account number is a
  // non-null string, so the field is present but unusable.
  struct Failure {
    const char* name;
    QList<QVariantMap> segments;
  } failures[] = {
      {"HISPA without accounts", {seg(QStringLiteral("HISPA"), 1, {{QStringLiteral("x"), 1}})}},
      {"HIUPD without HIUPA", {hiupd(QStringLiteral("1"), QString())}},
      {"HIUPD with an empty account number", {hiupa(5), hiupd(QString(""), QString())}},
  };
  for (const Failure& f : failures) {
    KvHBCIMessageInterpreter i(cache);
    EXPECT_FALSE(run(i, f.segments)) << f.name;
  }
}

// A system identifier creates user data where there was none, while TAN media do not. The two
// blocks differ in that one segment.
TEST_F(Interpreter, SystemIdAndTanMediaOfAUserWithoutUPD) {
  // Some fields of the medium are left out, such as the card number, to see that they stay absent
  // later.
  const QVariantMap hitab =
      seg(QStringLiteral("HITAB"), 4,
          {{QStringLiteral("HITAB_TanEinsatzoption"), qint64(1)},
           {QStringLiteral("HITAB_TanMediumListe_Array"),
            QVariantList{QVariantMap{
                {QStringLiteral("HITABDEG_TanMediumKlasse"), QStringLiteral("M")},
                {QStringLiteral("HITABDEG_Status"), QStringLiteral("1")},
                {QStringLiteral("HITABDEG_BezeichnungDesTanMediums"), QStringLiteral("Handy")},
                {QStringLiteral("HITABDEG_AnzahlFreieTans"), qint64(3)},
                {QStringLiteral("HITABDEG_SMSAbbuchungskonto_Dict"),
                 QVariantMap{{QStringLiteral("IBAN"), QStringLiteral("DE1")}}}}}}});
  {
    KvHBCIMessageInterpreter i(cache);
    ASSERT_TRUE(run(i, {hitab}));  // no UPD yet: only collected
    EXPECT_EQ(i.found_HITAB_Segments()->size(), 1);
    EXPECT_FALSE(cachedUPD());
  }
  {
    KvHBCIMessageInterpreter i(cache);
    // HISYN has to stand before the media, because it makes the user data in which they are
    // stored. The same HITAB is sent twice to show how a second list is treated.
    ASSERT_TRUE(run(i, {seg(QStringLiteral("HISYN"), 4,
                            {{QStringLiteral("Sync_SystemID"), QStringLiteral("S")}}),
                        hitab, hitab}));
  }
  auto upd = cachedUPD();
  ASSERT_TRUE(upd);
  EXPECT_EQ(upd->systemID(), QStringLiteral("S"));
  ASSERT_TRUE(upd->tan_medien());
  EXPECT_EQ(upd->tan_medien()->tan_einsatzoption(), 1);
  EXPECT_EQ(upd->tan_medien()->tan_medien()->size(), 2);  // appended, not replaced
  const auto& m = upd->tan_medien()->tan_medien()->first();
  EXPECT_EQ(m->anzahl_freie_tans(), 3);
  // The account for SMS charges is kept as the map it arrived in, so its parts are read by key.
  EXPECT_EQ(m->sms_abbuchungskonto()->value(QStringLiteral("IBAN")).toString(),
            QStringLiteral("DE1"));
  EXPECT_FALSE(m->kartennummer());
  // Both media have status 1 and the same name, and the name is listed twice: equal entries are
  // not merged.
  EXPECT_EQ(upd->namesForActiveTANMediaOfType(QStringLiteral("M")),
            QStringList(2, QStringLiteral("Handy")));
}
