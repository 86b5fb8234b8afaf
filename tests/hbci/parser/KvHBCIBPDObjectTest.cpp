/*
 * Tests how KvHBCIBPDObject stores job parameters, answers queries about them and survives
 * archiving. Parameters enter as parsed segment maps, built here by parameterSegment and
 * procedure, and are filed by segment code and version; lookups then use the job code, with HKSAL
 * answered from HISALS. The archive tests send an object through our own archiver and reader, have
 * plistlib examine the same bytes, and decode archives that Python or a partial writer produced.
 * Each test starts from its own object, so no state passes between them.
 */
#include "KvHBCIArchiveOracle.h"
#include "KvHBCIBPDObject.h"

#include <gtest/gtest.h>

namespace {

const QStringList kBPDClasses{QStringLiteral("KvHBCIBPDObject")};

// The head and the two marker entries go in after the caller's fields and would overwrite equal
// keys. They imitate a parsed segment, so a test can see that they are dropped on storing.
QVariantMap parameterSegment(const QString& code, qint64 version, const QVariantMap& fields = {}) {
  QVariantMap segment = fields;
  segment.insert(QStringLiteral("Segmentkopf"),
                 QVariantMap{{QStringLiteral("Segmentkennung"), code},
                             {QStringLiteral("Segmentversion"), version}});
  segment.insert(QStringLiteral("-MessageParserKnownSegment-"), true);
  segment.insert(QStringLiteral("-MessageParserGermanSegmentName-"), QStringLiteral("Name"));
  return segment;
}

// A null technical name leaves the key out altogether, which is different from storing an empty
// one. mediumRequired is the text "0" unless given; the medium tests use "2" for procedures that
// must name a medium.
QVariantMap procedure(const QString& code, const QString& name,
                      const QString& technical = QString(),
                      const QString& mediumRequired = QStringLiteral("0")) {
  QVariantMap p{{QStringLiteral("TAN_SicherheitsfunktionKodiert"), code},
                {QStringLiteral("TAN_NameDesZweiSchrittVerfahren"), name},
                {QStringLiteral("TAN_BezeichnungDesTANMediumsErforderlich"), mediumRequired}};
  if (!technical.isNull())
    p.insert(QStringLiteral("TAN_TechnischeIdentifikationTANVerfahren"), technical);
  return p;
}

std::shared_ptr<KvHBCIBPDObject> bpd() {
  return KvHBCIBPDObject::initWithCountryCodeBankCode(QStringLiteral("280"),
                                                      QStringLiteral("10020030"));
}

}  // namespace

// Covers the refusals first: no country code, no segment, a segment without a head, and a head
// with an empty code. The three accepted segments then share one code, two of them with the same
// version.
TEST(KvHBCIBPDObject, ParametersAreStoredPerCodeAndVersion) {
  auto b = bpd();
  EXPECT_FALSE(KvHBCIBPDObject::initWithCountryCodeBankCode(std::nullopt, QStringLiteral("1")));
  EXPECT_FALSE(b->addOrUpdateJobParameterWithParsedSegmentDict(std::nullopt));
  EXPECT_FALSE(
      b->addOrUpdateJobParameterWithParsedSegmentDict(QVariantMap{{QStringLiteral("x"), 1}}));
  EXPECT_FALSE(b->addOrUpdateJobParameterWithParsedSegmentDict(parameterSegment(QString(), 5)));
  EXPECT_TRUE(b->addOrUpdateJobParameterWithParsedSegmentDict(
      parameterSegment(QStringLiteral("HISALS"), 5, {{QStringLiteral("a"), 1}})));
  EXPECT_TRUE(b->addOrUpdateJobParameterWithParsedSegmentDict(
      parameterSegment(QStringLiteral("HISALS"), 5, {{QStringLiteral("a"), 2}})));
  EXPECT_TRUE(b->addOrUpdateJobParameterWithParsedSegmentDict(
      parameterSegment(QStringLiteral("HISALS"), 12)));
  // Counts codes, not versions: HISALS with versions 5 and 12 is one entry.
  EXPECT_EQ(b->numOfJobParameters(), 1);
  // Stored as HISALS but asked for as HKSAL: the lookup maps the job code to its parameter segment
  // code.
  EXPECT_EQ(b->availableParameterVersionsForJob(QStringLiteral("HKSAL")), (QSet<qint64>{5, 12}));
  const auto v5 = b->getParametersForJobForVersion(QStringLiteral("HKSAL"), 5);
  ASSERT_TRUE(v5);
  EXPECT_EQ(v5->value(QStringLiteral("a")).toInt(), 2);  // the second replaced the first
  // The stored map keeps the payload only; the head and the parser's markers have been removed.
  EXPECT_FALSE(v5->contains(QStringLiteral("Segmentkopf")));
  EXPECT_FALSE(v5->contains(QStringLiteral("-MessageParserKnownSegment-")));
  EXPECT_FALSE(v5->contains(QStringLiteral("-MessageParserGermanSegmentName-")));
  // A job without stored parameters gives no value at all, not an empty set.
  EXPECT_FALSE(b->availableParameterVersionsForJob(QStringLiteral("HKKAZ")));
  EXPECT_EQ(KvHBCIBPDObject::versionKeyFromNum(7), QStringLiteral("version_7"));
  EXPECT_FALSE(KvHBCIBPDObject::versionKeyFromNum(std::nullopt));
}

// The answer is the highest stored version that also lies within the range the software supports
// for that job, and 0 stands for no usable version. With 4, 5 and 7 stored and a range of 3 to 6,
// 7 drops out and 5 wins over 4.
TEST(KvHBCIBPDObject, HighestVersionAgainstTheSoftwaresLimits) {
  struct Case {
    const char* job;
    QList<qint64> stored;
    quint64 expected;
  } cases[] = {
      {"HKSAL", {4, 5, 7}, 5},  // HKSAL 3-6: 7 is above, 5 is the highest within
      {"HKSAL", {7}, 0},        // nothing within the limits
      {"HKSAL", {2}, 0},        // below the lowest built version
      {"HKKAZ", {6, 3}, 6},    {"DKKKS", {3, 4}, 3},  // limits 3-3
      {"HKPSP", {1}, 0},                              // no entry in the table
      {"HKTAB", {}, 0},
  };
  for (const Case& c : cases) {
    auto b = bpd();
    const QString job = QString::fromLatin1(c.job);
    // Derives the segment code from the job code: HKSAL becomes HISAL, then HISALS. DKKKS likewise
    // becomes DIKKSS.
    QString code = job;
    code[1] = QLatin1Char('I');
    code += QLatin1Char('S');
    for (const qint64 v : c.stored)
      b->addOrUpdateJobParameterWithParsedSegmentDict(parameterSegment(code, v));
    EXPECT_EQ(b->getHighestVersionForJob(job), c.expected) << c.job;
  }
}

// Stores HITANS in the order 6, 16, 5, with code 942 in all three and 912 in version 6 only. The
// last one stored is thus not the highest, and 16 has to win by number, since as text "16" sorts
// before "6".
TEST(KvHBCIBPDObject, TanProceduresNamesClassesAndMediumRules) {
  auto b = bpd();
  b->addOrUpdateJobParameterWithParsedSegmentDict(parameterSegment(
      QStringLiteral("HITANS"), 6,
      {{QStringLiteral("TAN_VerfahrensParameter_Array"),
        QVariantList{procedure(QStringLiteral("942"), QStringLiteral("mobileTAN v6"), QString(),
                               QStringLiteral("2")),
                     procedure(QStringLiteral("912"), QStringLiteral("chipTAN"))}}}));
  b->addOrUpdateJobParameterWithParsedSegmentDict(parameterSegment(
      QStringLiteral("HITANS"), 16,
      {{QStringLiteral("TAN_VerfahrensParameter_Array"),
        QVariantList{procedure(QStringLiteral("942"), QStringLiteral("mobileTAN v16"), QString(),
                               QStringLiteral("2"))}}}));
  b->addOrUpdateJobParameterWithParsedSegmentDict(parameterSegment(
      QStringLiteral("HITANS"), 5,
      {{QStringLiteral("TAN_VerfahrensParameter_Array"),
        QVariantList{procedure(QStringLiteral("942"), QStringLiteral("mobileTAN v5"))}}}));
  // The highest version answers, whatever order the versions were stored in.
  EXPECT_EQ(b->nameForTANCode(QStringLiteral("942")), QStringLiteral("mobileTAN v16"));
  // Version 16 has no 912, so the name has to come from a lower version, here 6.
  EXPECT_EQ(b->nameForTANCode(QStringLiteral("912")), QStringLiteral("chipTAN"));
  EXPECT_FALSE(b->nameForTANCode(QStringLiteral("999")));
  EXPECT_FALSE(b->nameForTANCode(QString()));
  // Version 6 also takes the procedures stored for 16 (the key ends in 6).
  EXPECT_EQ(b->tanMediumPflichtProzesseWithSegementVersion(6)->size(), 2);
  // Without a version the count is 2 as well: the 942 entries of versions 6 and 16 both carry "2"
  // and are not merged, while 912 and the 942 of version 5 carry "0" and stay out.
  EXPECT_EQ(b->tanMediumPflichtProzesseWithSegementVersion(std::nullopt)->size(), 2);
  // Version 5 exists, but its only procedure needs no medium; the result is then no value, not an
  // empty list.
  EXPECT_FALSE(b->tanMediumPflichtProzesseWithSegementVersion(5));

  // The first rows are settled by the technical name, even with an unhelpful name such as "x"
  // beside it. The rows without one fall back on the procedure name, where letter case does not
  // matter: "MOBILE tan" gives M. A name matching no class, or no data at all, gives no value.
  struct ClassCase {
    QString technical, name;
    std::optional<QString> expected;
  } classes[] = {
      {QStringLiteral("HHD1.4OPT"), QStringLiteral("x"), QStringLiteral("G")},
      {QStringLiteral("mTAN2"), QString(), QStringLiteral("M")},
      {QStringLiteral("iTAN"), QString(), QStringLiteral("L")},
      {QStringLiteral("pushTAN"), QString(), QStringLiteral("A")},
      {QStringLiteral("HHD1.5"), QStringLiteral("Smart chipTAN"), QStringLiteral("G")},
      {QString(), QStringLiteral("MOBILE tan"), QStringLiteral("M")},
      {QString(), QStringLiteral("ITAN Liste"), QStringLiteral("L")},
      {QString(), QStringLiteral("photoTAN"), std::nullopt},
      {QString(), QString(), std::nullopt},
  };
  for (const ClassCase& c : classes) {
    QVariantMap p;
    // Null stands for a key the bank did not send, so it is left out of the map instead of being
    // stored empty.
    if (!c.technical.isNull())
      p.insert(QStringLiteral("TAN_TechnischeIdentifikationTANVerfahren"), c.technical);
    if (!c.name.isNull()) p.insert(QStringLiteral("TAN_NameDesZweiSchrittVerfahren"), c.name);
    EXPECT_EQ(KvHBCIBPDObject::tanMediumClassOfTANVerfahrensParameter(p), c.expected)
        << c.technical.toStdString();
  }
}

// Sets values that differ from one another, so that mixed-up keys show, then compares the decoded
// object with the original and lets plistlib judge the same bytes. The parameter segment mixes a
// number, a boolean and raw bytes because each kind has to come back unchanged.
TEST(KvHBCIBPDObject, ArchiveRoundTripAndKindsCheckedByPlistlib) {
  auto b = bpd();
  b->setBpdVersion(78);
  b->setBankName(QStringLiteral("Testbank"));
  b->setSupportsHBCI_3_0(true);
  b->setSupportsPIN_TAN(true);
  b->setSupportForEnglishLanguage(true);
  b->setMaxMessageSizeinKB(quint64(1) << 40);  // beyond 32 bits: saturated, not wrapped
  b->setMaxNumOfJobsPerMessage(3);
  b->setMinPINLength(5);
  b->setHttpsAddress(QStringLiteral("https://bank.example/fints"));
  b->addAllowedPinTanJobThatNeedsNoTan(QStringLiteral("HKSAL"));
  b->addAllowedPinTanJobThatNeedsATan(QStringLiteral("HKCCS"));
  // Added twice on purpose: supportedJobs must still list HKCCS once.
  b->addAllowedPinTanJobThatNeedsATan(QStringLiteral("HKCCS"));
  // The raw bytes begin with a zero, so their length of 2 is given explicitly; without it the byte
  // array would end at that zero and be empty.
  b->addOrUpdateJobParameterWithParsedSegmentDict(
      parameterSegment(QStringLiteral("HIKAZS"), 6,
                       {{QStringLiteral("HIKAZS_Speicherzeitraum"), 90},
                        {QStringLiteral("Flag"), true},
                        {QStringLiteral("Raw"), QByteArray("\x00\x01", 2)}}));
  QByteArray archive;
  auto back =
      roundTrip<KvHBCIBPDObject>(b, KvHBCIBPDObject::registerArchiveClass, kBPDClasses, &archive);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->countryCode(), QStringLiteral("280"));
  EXPECT_EQ(back->bpdVersion(), 78);
  EXPECT_EQ(back->bankName(), QStringLiteral("Testbank"));
  EXPECT_TRUE(back->supportsHBCI_3_0_PIN_TAN());
  // Only the 3.0 flag was set together with PIN/TAN, so the 2.2 combination has to stay false.
  EXPECT_FALSE(back->supportsHBCI_2_2_PIN_TAN());
  EXPECT_TRUE(back->supportForEnglishLanguage());
  // 2^40 does not fit a signed 32-bit integer and comes back as its maximum, 2147483647. Keeping
  // just the low 32 bits would have given 0.
  EXPECT_EQ(back->maxMessageSizeinKB(), quint64(0x7fffffff));
  EXPECT_EQ(back->maxNumOfJobsPerMessage(), 3u);
  EXPECT_EQ(back->minPINLength(), 5u);
  EXPECT_EQ(back->httpsAddress(), QStringLiteral("https://bank.example/fints"));
  // The list joins the jobs with and without TAN; HKCCS comes first although HKSAL was added
  // before it.
  EXPECT_EQ(back->supportedJobs(), (QStringList{QStringLiteral("HKCCS"), QStringLiteral("HKSAL")}));
  EXPECT_EQ(back->geschaeftsvorfallParameterDict(), b->geschaeftsvorfallParameterDict());
  ASSERT_TRUE(back->bpdCreationDate());
  // The creation date may move by up to a millisecond on its way through the archive, so equality
  // would be too strict.
  EXPECT_LE(std::llabs(back->bpdCreationDate()->msecsTo(*b->bpdCreationDate())), 1);

  // A mistake made alike in our writer and our reader would cancel out in the round trip; an
  // independent reader exposes it.
  const ArchiveCheck check = checkArchiveWithPlistlib(archive);
  ASSERT_TRUE(check.ok) << check.complaint.toStdString();
  EXPECT_EQ(check.root.value(QStringLiteral("BPD_maxMessageSizeinKB")).toInteger(), 0x7fffffff);
  // toBool gives false for a JSON number, so this also proves that the flag was archived as a
  // boolean and not as the integer 1.
  EXPECT_TRUE(check.root.value(QStringLiteral("BPD_supportsHBCI_3_0")).toBool());
  EXPECT_EQ(check.root.value(QStringLiteral("BPD_compatible_kvhbci_version")).toString(),
            QStringLiteral("1.0.7"));
}

// Decodes two archives our own object did not write: a full one from Python and one holding only
// two keys. The first shows that layout and key names are understood, the second what missing keys
// turn into.
TEST(KvHBCIBPDObject, ArchivesOfOtherWriters) {
  auto fromPython =
      decodeArchive<KvHBCIBPDObject>(archiveWrittenByPlistlib(QStringLiteral("bpd")),
                                     KvHBCIBPDObject::registerArchiveClass, kBPDClasses);
  ASSERT_TRUE(fromPython);
  EXPECT_EQ(fromPython->compatible_kvhbci_version(),
            QStringLiteral("1.0.7"));  // whatever was stored
  EXPECT_EQ(fromPython->bankName(), QStringLiteral("Testbank"));
  EXPECT_EQ(fromPython->bpdCreationDate()->toUTC(),
            QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::UTC));
  EXPECT_EQ(fromPython->maxMessageSizeinKB(), 1024u);
  EXPECT_TRUE(fromPython->bankSupportsJobWithoutTAN(QStringLiteral("HKKAZ")));
  EXPECT_TRUE(fromPython->jobRequiresTAN(QStringLiteral("HKCCS")));
  // Goes beyond plain fields: the parameters from the archive must be usable for the version
  // choice, not merely present.
  EXPECT_EQ(fromPython->getHighestVersionForJob(QStringLiteral("HKSAL")), 5u);

  // Archives written before the job lists existed: every job query says NO, adding is ignored.
  auto partial = std::make_shared<PartialArchiveObject>(QStringLiteral("KvHBCIBPDObject"));
  partial->object(QStringLiteral("BPD_countryCode"), QStringLiteral("280"))
      .object(QStringLiteral("BPD_bankCode"), QStringLiteral("1"));
  // Written by PartialArchiveObject but read as KvHBCIBPDObject, because the archived class name
  // decides what is created.
  auto old =
      roundTrip<KvHBCIBPDObject>(partial, KvHBCIBPDObject::registerArchiveClass, kBPDClasses);
  ASSERT_TRUE(old);
  // A missing key leaves no list at all, which differs from an empty list: the add call below then
  // has nothing to add to.
  EXPECT_FALSE(old->allowedJobsWithoutTAN());
  EXPECT_FALSE(old->bankSupportsJob(QStringLiteral("HKSAL")));
  old->addAllowedPinTanJobThatNeedsATan(QStringLiteral("HKCCS"));
  EXPECT_FALSE(old->jobRequiresTAN(QStringLiteral("HKCCS")));
  EXPECT_EQ(old->numOfJobParameters(), 0);
  EXPECT_EQ(old->maxNumOfJobsPerMessage(), 0u);  // the decoder's default, not the new object's 1
}
